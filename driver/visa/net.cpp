#include "net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tivarel::net {

using Clock = std::chrono::steady_clock;

Deadline Deadline::afterMs(ViUInt32 timeoutMs)
{
    Deadline d;
    if (timeoutMs == VI_TMO_INFINITE)
        return d;
    d.infinite_ = false;
    d.end_ = Clock::now() + std::chrono::milliseconds(timeoutMs);
    return d;
}

bool Deadline::expired() const
{
    return !infinite_ && Clock::now() >= end_;
}

int Deadline::pollTimeoutMs() const
{
    if (infinite_)
        return -1;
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

static ViStatus waitFor(int fd, short events, const Deadline& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, deadline.pollTimeoutMs());
        if (r > 0)
            return VI_SUCCESS;
        if (r == 0)
            return VI_ERROR_TMO;
        if (errno != EINTR)
            return VI_ERROR_IO;
    }
}

int connectTcp(const std::string& host, unsigned port, const Deadline& deadline, ViStatus& status)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
        status = VI_ERROR_RSRC_NFOUND;
        return -1;
    }
    status = VI_ERROR_RSRC_NFOUND;
    int fd = -1;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            ViStatus w = waitFor(fd, POLLOUT, deadline);
            if (w == VI_SUCCESS) {
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                r = err == 0 ? 0 : -1;
            } else {
                status = w;
                r = -1;
            }
        }
        if (r == 0) {
            ::fcntl(fd, F_SETFL, flags);
            setNoDelay(fd);
            status = VI_SUCCESS;
            break;
        }
        ::close(fd);
        fd = -1;
        if (status == VI_ERROR_TMO)
            break;
    }
    ::freeaddrinfo(list);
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
    iovec vectors[kMaxParts];
    std::size_t count = 0;
    for (std::size_t i = 0; i < partCount; ++i) {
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
        ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return VI_SUCCESS;
        }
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
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    boundPort = ntohs(sa.sin_port);
    return fd;
}

void closeSocket(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void shutdownSocket(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void setNoDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace tivarel::net
