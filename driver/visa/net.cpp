/*
 * Implements the deadline-bounded socket calls on Linux. Every wait goes through waitFor, which
 * polls the socket together with the eventfd of the Deadline's Interrupter, so readiness, the time
 * limit or an abort from another thread ends it. Sends and receives first try a non-blocking call
 * and wait only when the socket is full or empty. connectTcp resolves the host through lookUpHost,
 * which hands name look-ups to a detached thread that shares a PendingLookup with the waiter, and
 * then tries each address with a non-blocking connect under the same deadline.
 */
#include "net.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tivarel::net {

using Clock = std::chrono::steady_clock;

// The eventfd is non-blocking, so reset() on an untriggered interrupter returns at once instead of
// hanging.
Interrupter::Interrupter() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Interrupter::~Interrupter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Interrupter::trigger()
{
    std::uint64_t one = 1;
    // Adds one to the eventfd counter, which makes it readable for every poll() watching it.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Interrupter::reset()
{
    std::uint64_t count = 0;
    // One read returns the whole counter and sets it back to zero, so a single reset clears any
    // number of triggers.
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool Interrupter::pending() const
{
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

Deadline Deadline::afterMs(ViUInt32 timeoutMs, const Interrupter* interrupter)
{
    Deadline d;
    d.interrupter_ = interrupter;
    if (timeoutMs == VI_TMO_INFINITE)
        return d;
    d.infinite_ = false;
    d.end_ = Clock::now() + std::chrono::milliseconds(timeoutMs);
    return d;
}

Deadline Deadline::extendedByMs(ViUInt32 graceMs) const
{
    Deadline d = *this;
    // A deadline ending at t+100 ms, extended by 50, ends at t+150 ms.
    if (!infinite_)
        d.end_ += std::chrono::milliseconds(graceMs);
    return d;
}

Deadline Deadline::cappedAtMs(ViUInt32 limitMs) const
{
    // The cap keeps this deadline's interrupter. With 5000 ms left and limitMs 1000, the capped
    // deadline wins; with limitMs VI_TMO_INFINITE the cap is infinite and *this is kept.
    Deadline capped = afterMs(limitMs, interrupter_);
    if (infinite_ || (!capped.infinite_ && capped.end_ < end_))
        return capped;
    return *this;
}

bool Deadline::expired() const
{
    return !infinite_ && Clock::now() >= end_;
}

int Deadline::pollTimeoutMs() const
{
    if (infinite_)
        return -1;
    // The cast truncates, so 0.9 ms left reads as 0 and poll() returns at once; the clamp is
    // needed because poll() takes an int.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

ViUInt32 Deadline::remainingMs() const
{
    if (infinite_)
        return VI_TMO_INFINITE;
    return static_cast<ViUInt32>(pollTimeoutMs());
}

// Waits until fd is ready for events, the deadline passes (VI_ERROR_TMO) or
// the deadline's interrupter is triggered (VI_ERROR_ABORT).
static ViStatus waitFor(int fd, short events, const Deadline& deadline)
{
    if (fd < 0)
        return VI_ERROR_CONN_LOST;  // a connection given up (poll() would wait on it forever)
    const Interrupter* interrupter = deadline.interrupter();
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {interrupter ? interrupter->fd() : -1, POLLIN, 0}};
        // The timeout is recomputed on each pass, so a retry after EINTR still ends at the same
        // moment.
        int r = ::poll(p, interrupter ? 2 : 1, deadline.pollTimeoutMs());
        if (r > 0)
            return (p[1].revents & POLLIN) && interrupter ? VI_ERROR_ABORT : VI_SUCCESS;
        if (r == 0)
            return VI_ERROR_TMO;
        if (errno != EINTR)
            return VI_ERROR_IO;
    }
}

namespace {
// Read once per look-up and copied into the thread, so a swap affects only look-ups started later.
std::atomic<HostLookup> g_hostLookup{&::getaddrinfo};

// A look-up handed to a thread of its own. Whoever comes last frees it: the
// waiter when the answer came in time, the thread when the waiter gave up.
struct PendingLookup {
    // Guards every field below. Both the thread's final step and the waiter's checks run under it,
    // so exactly one of them ends up owning list.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int result = EAI_FAIL;
    int error = 0;
    addrinfo* list = nullptr;
};

// Resolves host and service as getaddrinfo does. A numeric address is taken
// at once; a name is looked up on another thread, because the system
// resolver waits as long as it likes (a name server that does not answer
// holds it for tens of seconds), and the wait for it ends with the deadline
// (waited = VI_ERROR_TMO) or its interrupter (VI_ERROR_ABORT).
int lookUpHost(const std::string& host, const std::string& service, const Deadline& deadline, addrinfo** list,
               int& error, ViStatus& waited)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    waited = VI_SUCCESS;
    int numeric = ::getaddrinfo(host.c_str(), service.c_str(), &hints, list);
    // EAI_NONAME under AI_NUMERICHOST means the text is not an address in digits; success and
    // every other error end here without a name look-up.
    if (numeric != EAI_NONAME) {
        error = errno;
        return numeric;
    }
    hints.ai_flags = AI_NUMERICSERV;
    // The shared state stays alive for whichever side finishes last, and host, service and hints
    // are copied into the lambda for the same reason.
    auto pending = std::make_shared<PendingLookup>();
    HostLookup lookup = g_hostLookup.load();
    try {
        std::thread([pending, lookup, host, service, hints] {
            addrinfo* found = nullptr;
            int result = lookup(host.c_str(), service.c_str(), &hints, &found);
            int error = errno;
            std::lock_guard lock(pending->mutex);
            if (pending->abandoned) {
                // The waiter gave up and will never take the list, so the thread frees it.
                if (found)
                    ::freeaddrinfo(found);
                return;
            }
            pending->result = result;
            pending->error = error;
            pending->list = found;
            pending->done = true;
            pending->finished.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        // Starting a thread can throw; that failure is reported like a system error of
        // getaddrinfo.
        error = e.code().value();
        return EAI_SYSTEM;
    }
    // The interrupter is a file descriptor, not a condition: it is looked at
    // in short steps.
    constexpr int kStepMs = 20;
    std::unique_lock lock(pending->mutex);
    for (;;) {
        if (pending->done) {
            *list = pending->list;
            error = pending->error;
            return pending->result;
        }
        if (deadline.interrupted() || deadline.expired()) {
            waited = deadline.interrupted() ? VI_ERROR_ABORT : VI_ERROR_TMO;
            pending->abandoned = true;
            // list is not set on this path; the caller checks waited before anything else.
            return EAI_AGAIN;
        }
        int left = deadline.pollTimeoutMs();
        int step = left < 0 ? kStepMs : std::min(left, kStepMs);
        // Waits at least 1 ms, so 0.5 ms left, which reads as 0, does not spin on zero-length
        // waits.
        pending->finished.wait_for(lock, std::chrono::milliseconds(std::max(step, 1)));
    }
}
}  // namespace

void setHostLookupForTests(HostLookup lookup)
{
    g_hostLookup = lookup ? lookup : &::getaddrinfo;
}

int connectTcp(const std::string& host, unsigned port, const Deadline& deadline, ViStatus& status,
               std::string* failure)
{
    // An IPv6 address is bracketed in messages, so "::1" with port 5025 reads "[::1] port 5025".
    std::string place = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + " port " +
                        std::to_string(port);
    auto fail = [&](ViStatus s, const std::string& why) {
        status = s;
        if (failure)
            *failure = why;
        return -1;
    };
    if (deadline.interrupted())
        return fail(VI_ERROR_ABORT, "Connecting to " + place + " was aborted.");
    addrinfo* list = nullptr;
    int lookupErrno = 0;
    ViStatus waited = VI_SUCCESS;
    int lookup = lookUpHost(host, std::to_string(port), deadline, &list, lookupErrno, waited);
    if (waited == VI_ERROR_ABORT)
        return fail(VI_ERROR_ABORT, "Connecting to " + place + " was aborted.");
    if (waited == VI_ERROR_TMO)
        return fail(VI_ERROR_TMO, "The host name \"" + host + "\" was not looked up within the time-out.");
    if (lookup != 0 || !list)
        return fail(VI_ERROR_RSRC_NFOUND, "The host name \"" + host + "\" is not known (" +
                                              (lookup == EAI_SYSTEM ? std::strerror(lookupErrno)
                                                                    : ::gai_strerror(lookup)) +
                                              ").");
    // The status that remains when every address fails without setting another one.
    status = VI_ERROR_RSRC_NFOUND;
    std::string why;
    int fd = -1;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            why = std::string("No socket for ") + place + ": " + std::strerror(errno) + ".";
            continue;
        }
        int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        int err = r == 0 ? 0 : errno;
        if (r != 0 && err == EINPROGRESS) {
            ViStatus w = waitFor(fd, POLLOUT, deadline);
            if (w == VI_SUCCESS) {
                socklen_t len = sizeof err;
                err = 0;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                r = err == 0 ? 0 : -1;
            } else {
                status = w;
                why = w == VI_ERROR_TMO    ? place + " did not accept the connection within the time-out."
                      : w == VI_ERROR_ABORT ? "Connecting to " + place + " was aborted."
                                            : "Waiting for the connection to " + place + " failed.";
                r = -1;
            }
        }
        if (r == 0) {
            ::fcntl(fd, F_SETFL, flags);
            setNoDelay(fd);
            status = VI_SUCCESS;
            break;
        }
        if (status != VI_ERROR_TMO && status != VI_ERROR_ABORT)
            why = err == ECONNREFUSED ? place + " refused the connection (nothing listens on that port)."
                                      : "Connecting to " + place + " failed: " + std::strerror(err) + ".";
        ::close(fd);
        fd = -1;
        // A time-out or an abort belongs to the shared deadline, so no further address is tried;
        // any other failure moves on to the next address.
        if (status == VI_ERROR_TMO || status == VI_ERROR_ABORT)
            break;
    }
    ::freeaddrinfo(list);
    // failure gets the reason from the last address tried.
    if (fd < 0 && failure)
        *failure = why;
    return fd;
}

ViStatus sendAll(int fd, const void* data, std::size_t size, const Deadline& deadline)
{
    return sendAll(fd, {std::string_view(static_cast<const char*>(data), size)}, deadline);
}

ViStatus sendAll(int fd, std::initializer_list<std::string_view> parts, const Deadline& deadline)
{
    return sendAll(fd, parts.begin(), parts.size(), deadline);
}

ViStatus sendAll(int fd, const std::string_view* parts, std::size_t partCount, const Deadline& deadline)
{
    constexpr std::size_t kMaxParts = 8;
    // The send below waits only when the socket is full: an abort made
    // before it must be seen here.
    if (deadline.interrupted())
        return VI_ERROR_ABORT;
    iovec vectors[kMaxParts];
    std::size_t count = 0;
    for (std::size_t i = 0; i < partCount; ++i) {
        // Empty parts are dropped before the limit is counted, so they take no slot.
        if (parts[i].empty())
            continue;
        if (count == kMaxParts)
            return VI_ERROR_INV_PARAMETER;
        vectors[count++] = {const_cast<char*>(parts[i].data()), parts[i].size()};
    }
    iovec* next = vectors;
    // The socket usually has room: the wait comes only when it has none.
    while (count > 0) {
        msghdr message{};
        message.msg_iov = next;
        message.msg_iovlen = count;
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE, and
        // MSG_DONTWAIT keeps the call from blocking.
        ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                ViStatus w = waitFor(fd, POLLOUT, deadline);
                if (w != VI_SUCCESS)
                    return w;
                continue;
            }
            if (errno == EINTR)
                continue;
            return (errno == EPIPE || errno == ECONNRESET) ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
        }
        auto sent = static_cast<std::size_t>(n);
        // Drops the vectors sent in full and moves into the one sent in part. With parts of 16 and
        // 100 bytes and n = 20, the first is dropped and the second starts 4 bytes in with 96
        // left. Only the local iovec copies change.
        while (count > 0 && sent >= next->iov_len) {
            sent -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + sent;
            next->iov_len -= sent;
        }
    }
    return VI_SUCCESS;
}

ViStatus waitReadable(int fd, const Deadline& deadline)
{
    return waitFor(fd, POLLIN, deadline);
}

ViStatus receiveSome(int fd, void* data, std::size_t size, std::size_t& received, const Deadline& deadline)
{
    received = 0;
    for (;;) {
        ViStatus w = waitFor(fd, POLLIN, deadline);
        if (w != VI_SUCCESS)
            return w;
        // poll() reported readiness, but recv() may still find nothing; that case goes back to
        // waiting.
        ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return VI_SUCCESS;
        }
        // Zero bytes from recv() means the peer closed its end.
        if (n == 0)
            return VI_ERROR_CONN_LOST;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        return errno == ECONNRESET ? VI_ERROR_CONN_LOST : VI_ERROR_IO;
    }
}

ViStatus receiveExact(int fd, void* data, std::size_t size, const Deadline& deadline)
{
    auto p = static_cast<char*>(data);
    while (size > 0) {
        std::size_t got = 0;
        // Every pass uses the same deadline, so the limit covers the whole transfer, not each
        // piece.
        ViStatus s = receiveSome(fd, p, size, got, deadline);
        if (s != VI_SUCCESS)
            return s;
        p += got;
        size -= got;
    }
    return VI_SUCCESS;
}

int listenTcp(const std::string& address, unsigned port, unsigned& boundPort)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (!socketAddress(address, port, storage, length))
        return -1;
    int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (storage.ss_family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    auto* sa = reinterpret_cast<sockaddr*>(&storage);
    if (::bind(fd, sa, length) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    ::getsockname(fd, sa, &length);
    boundPort = storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(sa)->sin6_port)
                                              : ntohs(reinterpret_cast<sockaddr_in*>(sa)->sin_port);
    return fd;
}

bool socketAddress(const std::string& address, unsigned port, sockaddr_storage& storage, socklen_t& length)
{
    storage = sockaddr_storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
        return true;
    }
    if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
        return true;
    }
    return false;
}

void closeSocket(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // Setting -1 makes a second call do nothing.
    fd = -1;
}

void shutdownSocket(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void setNoDelay(int fd)
{
    // Turns off Nagle's algorithm, so a short command leaves at once instead of waiting to be
    // joined with later bytes.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace tivarel::net
