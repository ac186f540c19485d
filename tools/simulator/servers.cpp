// The simulated analyzer's network side: raw SCPI socket, HiSLIP
// (synchronous and asynchronous channels), VXI-11 core channel and an ONC
// RPC port mapper that answers for the VXI-11 program.
#include "simulator.h"

#include "protocol.h"

#include <poll.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <set>
#include <utility>

namespace tivarel::sim {

namespace {

using tivarel::net::Deadline;
namespace hislip = tivarel::proto::hislip;
namespace rpc = tivarel::proto::rpc;
namespace vxi11 = tivarel::proto::vxi11;

// Upper bound on a single received HiSLIP or VXI-11 message (1 << 20 = 1048576 bytes). It is also
// the size advertised to clients in create_link and in the HiSLIP maximum-message-size reply, and
// the starting value of each session's clientMaxMessage.
constexpr std::size_t kMaxMessage = 1 << 20;
// Cap on a program message assembled from several pieces (16 MiB). When a partial message grows
// past it, the partial message is thrown away rather than grown further.
constexpr std::size_t kMaxProgramMessage = 16 << 20;
// Every send on a connection gives up after ten seconds, so a client that stops reading cannot
// block a server thread forever.
constexpr ViUInt32 kSendTimeoutMs = 10000;

// Strips every trailing CR and LF, not just one. For example, "*IDN?\r\n" becomes "*IDN?" and
// "\n\n" becomes an empty string. The argument is taken by value so callers can pass a temporary.
std::string withoutTerminator(std::string message)
{
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

}  // namespace

// Shared state of all server threads: the listening sockets, every spawned thread, the accepted
// sockets that stop must wake, the live HiSLIP sessions and the registry of VXI-11 links.
struct Simulator::Impl {
    explicit Impl(Instrument& instrument) : instrument(instrument) {}

    Instrument& instrument;
    // Set once by stop. The accept loop and the UDP port mapper poll in 100 ms slices, so they
    // notice it within about that time.
    std::atomic<bool> stopping{false};
    // Guards threads, openSockets, hislipSessions, nextSessionId and vxi11Links, which connection
    // threads and stop touch concurrently.
    std::mutex mutex;
    // Every thread started through spawn. stop swaps this out and joins it repeatedly until no new
    // thread has appeared.
    std::vector<std::thread> threads;
    // Accepted connection sockets still in use. stop shuts them down so that receives waiting with
    // Deadline::never return.
    std::set<int> openSockets;
    std::vector<int> listeners;
    // The port the port mapper reports for the VXI-11 core program. start sets it before any
    // server thread runs.
    unsigned vxi11Port = 0;

    // The two channels of one HiSLIP session run on their own threads and end
    // in either order. A socket number is closed by the thread that accepted
    // it and may be reused at once for a new connection, so the other thread
    // reaches the asynchronous socket only under asyncMutex while it is open,
    // and the client only under clientMutex while it exists.
    struct HislipSession {
        // Set before the client is created. The accept thread closes it after serveHislipSync
        // returns, which happens only after the client has been destroyed.
        int syncFd = -1;
        std::mutex asyncMutex;
        int asyncFd = -1;  // -1 before the asynchronous channel opens and once it is done
        // Serializes frames on the synchronous channel between the client's thread (responses) and
        // the session thread (clear acknowledgements, errors), so frames never interleave.
        std::mutex sendMutex;
        // Atomic because the asynchronous thread writes it while the client's thread reads it to
        // size Data frames.
        std::atomic<std::size_t> clientMaxMessage{kMaxMessage};
        // The ID of the newest message received on the synchronous channel.
        // A status query names the newest message the client sent, which may
        // still be on its way there: the answer waits for it.
        std::mutex receivedMutex;
        std::condition_variable receivedChanged;
        // Two below the first message ID, so a status query that names the first ID keeps waiting
        // until that message has arrived.
        std::uint32_t receivedId = hislip::kFirstMessageId - 2;
        bool cleared = false;  // a device clear came after the last message: IDs start over
        bool syncOpen = true;
        std::mutex clientMutex;
        std::unique_ptr<Client> client;  // last: destroyed (and joined) first

        // Runs under asyncMutex so the shutdown cannot hit a socket number that the asynchronous
        // thread has already given up and that has been reused.
        void shutdownAsync()
        {
            std::lock_guard lock(asyncMutex);
            tivarel::net::shutdownSocket(asyncFd);
        }
        // Drops the frame silently when no asynchronous channel is open, for example a service
        // request before AsyncInitialize arrives.
        void sendAsync(const hislip::Header& h, std::string_view payload)
        {
            std::lock_guard lock(asyncMutex);
            if (asyncFd >= 0)
                hislip::send(asyncFd, h, payload, Deadline::afterMs(kSendTimeoutMs));
        }
        // Records the newest ID, ends the cleared state and wakes any status query waiting in
        // awaitMessage.
        void received(std::uint32_t id)
        {
            {
                std::lock_guard lock(receivedMutex);
                receivedId = id;
                cleared = false;
            }
            receivedChanged.notify_all();
        }
        // Puts the ID back to its starting value. While cleared is set, awaitMessage returns at
        // once, because IDs from before the clear will not arrive.
        void deviceCleared()
        {
            std::lock_guard lock(receivedMutex);
            receivedId = hislip::kFirstMessageId - 2;
            cleared = true;
        }
        // Releases every waiter for good once the synchronous channel has ended.
        void syncClosed()
        {
            {
                std::lock_guard lock(receivedMutex);
                syncOpen = false;
            }
            receivedChanged.notify_all();
        }
        // Waits (a bounded while) until the message with this ID has arrived.
        void awaitMessage(std::uint32_t id)
        {
            // The wait ends after two seconds even if the message never arrives, and the status is
            // then answered anyway.
            std::unique_lock lock(receivedMutex);
            receivedChanged.wait_for(lock, std::chrono::seconds(2), [&] {
                // The signed difference survives wraparound. With receivedId 3 and id 1 it is -2,
                // so the wait is done. With receivedId 0xFFFFFFFF and id 1 it is 2, so the query
                // keeps waiting.
                return !syncOpen || cleared || static_cast<std::int32_t>(id - receivedId) <= 0;
            });
        }
        // The status of every command received before: executed, or waiting for its sweep.
        std::uint8_t statusByte(Instrument& instrument, std::uint32_t newestSent)
        {
            // Order matters: first wait until the named message has been submitted, then let the
            // client settle, and only then read the status, so the byte covers that message.
            awaitMessage(newestSent);
            {
                // The client may be moved out and destroyed by the session thread at any moment,
                // so it is touched only under clientMutex.
                std::lock_guard lock(clientMutex);
                if (client)
                    client->settle();
            }
            // Passes false here, where the VXI-11 read_stb path passes whether an answer is
            // queued.
            return instrument.statusByte(false);
        }
        void clearClient(bool waitForResponse)
        {
            std::lock_guard lock(clientMutex);
            if (client)
                client->clear(waitForResponse);
        }
    };
    // Sessions by the ID handed out in InitializeResponse. The asynchronous channel finds its
    // session here, and the shared_ptr keeps the session alive for that thread after the
    // synchronous side has ended.
    std::map<std::uint16_t, std::shared_ptr<HislipSession>> hislipSessions;
    // Wraps from 65535 back to 1, skipping 0.
    std::uint16_t nextSessionId = 1;

    void spawn(std::function<void()> work)
    {
        // The thread is recorded under the lock, so stop joins it even if it starts while stop is
        // draining the list.
        std::lock_guard lock(mutex);
        threads.emplace_back(std::move(work));
    }

    void track(int fd)
    {
        std::lock_guard lock(mutex);
        openSockets.insert(fd);
    }

    // The socket is removed from the set before it is closed, so stop's shutdown pass never
    // reaches the number after it may have been reused by a new connection.
    void untrackAndClose(int& fd)
    {
        {
            std::lock_guard lock(mutex);
            openSockets.erase(fd);
        }
        tivarel::net::closeSocket(fd);
    }

    // Polls in 100 ms slices so stopping is noticed. A failed accept is skipped. Each connection
    // runs the given serve member on its own thread and is closed when that returns.
    void acceptLoop(int listener, void (Impl::*serve)(int))
    {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Disables Nagle's algorithm so short replies are not delayed.
            tivarel::net::setNoDelay(fd);
            // Tracked before the thread starts, so stop can shut the socket down even before serve
            // begins.
            track(fd);
            spawn([this, fd, serve] {
                // A mutable copy, because untrackAndClose takes the descriptor by reference.
                int own = fd;
                (this->*serve)(own);
                untrackAndClose(own);
            });
        }
    }

    // ------------------------------------------------------- raw socket
    void serveSocket(int fd)
    {
        // Shared by the copies of the send callback so that whole responses go out one after
        // another.
        auto sendMutex = std::make_shared<std::mutex>();
        // The raw socket has no message IDs, so the second callback argument is ignored. The
        // shutdown callback only shuts the socket down, which ends the receive loop below.
        Client client(
            instrument,
            [fd, sendMutex](const std::string& response, std::uint32_t) {
                std::lock_guard lock(*sendMutex);
                tivarel::net::sendAll(fd, response.data(), response.size(), Deadline::afterMs(kSendTimeoutMs));
            },
            [fd] { tivarel::net::shutdownSocket(fd); });
        // Bytes received but not yet ended by a newline. For example, "A\r\nB" submits "A" and
        // keeps "B" for the next receive.
        std::string pending;
        std::vector<char> buffer(65536);
        for (;;) {
            std::size_t got = 0;
            // With no deadline the loop ends only on error, when the peer closes, or when stop
            // shuts the socket down.
            if (tivarel::net::receiveSome(fd, buffer.data(), buffer.size(), got, Deadline::never()) != VI_SUCCESS)
                return;
            pending.append(buffer.data(), got);
            std::size_t newline;
            while ((newline = pending.find('\n')) != std::string::npos) {
                client.submit(withoutTerminator(pending.substr(0, newline)));
                pending.erase(0, newline + 1);
            }
            // A line longer than the program-message cap with no newline yet is discarded, and the
            // bytes after it start a new line.
            if (pending.size() > kMaxProgramMessage)
                pending.clear();
        }
    }

    // ----------------------------------------------------------- HiSLIP
    void serveHislip(int fd)
    {
        hislip::Header h;
        std::string payload;
        // The first message decides the channel's role and must arrive within ten seconds with at
        // most 4096 payload bytes.
        if (hislip::receive(fd, h, payload, 4096, Deadline::afterMs(10000)) != VI_SUCCESS)
            return;
        if (h.type == hislip::Initialize)
            serveHislipSync(fd, payload);
        else if (h.type == hislip::AsyncInitialize)
            serveHislipAsync(fd, static_cast<std::uint16_t>(h.parameter & 0xFFFF));
        else {
            hislip::Header fatal;
            fatal.type = hislip::FatalError;
            fatal.control = 3;  // invalid initialization sequence
            hislip::send(fd, fatal, "Expected Initialize", Deadline::afterMs(1000));
        }
    }

    // An answer carries the message ID of the message that held its query.
    void sendHislipResponse(HislipSession& session, const std::string& response, std::uint32_t messageId)
    {
        std::lock_guard lock(session.sendMutex);
        // Chunk size is the client's announced maximum, but never below 256 bytes.
        std::size_t limit = std::max<std::size_t>(256, session.clientMaxMessage.load());
        std::size_t offset = 0;
        // The do-while loop means an empty response still sends a single DataEnd with no payload.
        // With limit 256, a 600-byte answer goes out as Data 256, Data 256, DataEnd 88, each frame
        // carrying the query's message ID. A failed send abandons the remaining frames.
        do {
            std::size_t n = std::min(limit, response.size() - offset);
            hislip::Header h;
            h.type = offset + n == response.size() ? hislip::DataEnd : hislip::Data;
            h.parameter = messageId;
            if (hislip::send(session.syncFd, h, std::string_view(response).substr(offset, n),
                             Deadline::afterMs(kSendTimeoutMs)) != VI_SUCCESS)
                return;
            offset += n;
        } while (offset < response.size());
    }

    // The Initialize payload is not used.
    void serveHislipSync(int fd, const std::string&)
    {
        auto session = std::make_shared<HislipSession>();
        session->syncFd = fd;
        // The callbacks capture a raw pointer because capturing the shared_ptr would make the
        // session own itself through its client. The client is destroyed at the end of this
        // function while the session is still alive.
        HislipSession* raw = session.get();
        session->client = std::make_unique<Client>(
            instrument,
            [this, raw](const std::string& response, std::uint32_t messageId) {
                sendHislipResponse(*raw, response, messageId);
            },
            [raw] {
                // Shuts down both channels of the session, which ends both receive loops.
                tivarel::net::shutdownSocket(raw->syncFd);
                raw->shutdownAsync();
            },
            [raw](std::uint8_t statusByte) {
                // A service request carries the status byte in its control field and goes out on
                // the asynchronous channel, or nowhere if that channel is not open.
                hislip::Header request;
                request.type = hislip::AsyncServiceRequest;
                request.control = statusByte;
                raw->sendAsync(request, {});
            });
        std::uint16_t id;
        {
            // ID allocation and registration happen under the lock so the asynchronous channel can
            // find the session as soon as the response is sent.
            std::lock_guard lock(mutex);
            id = nextSessionId++;
            if (nextSessionId == 0)
                nextSessionId = 1;
            hislipSessions[id] = session;
        }
        hislip::Header h;
        h.type = hislip::InitializeResponse;
        h.control = 0;  // synchronized mode
        // Protocol version in the upper 16 bits and session ID in the lower 16. Session 5 gives
        // (version << 16) | 5.
        h.parameter = (std::uint32_t(hislip::kProtocolVersion) << 16) | id;
        if (hislip::send(fd, h, {}, Deadline::afterMs(kSendTimeoutMs)) == VI_SUCCESS) {
            std::string message;
            std::string payload;
            hislip::Receiver receiver;
            for (;;) {
                // Blocks without a deadline, so the loop ends only on error, peer close, or stop's
                // shutdown.
                if (receiver.receive(fd, h, payload, kMaxMessage, Deadline::never()) != VI_SUCCESS)
                    break;
                if (h.type == hislip::Data || h.type == hislip::DataEnd) {
                    // Data frames are concatenated until a DataEnd completes the program message.
                    message += payload;
                    if (message.size() > kMaxProgramMessage)
                        message.clear();
                    if (h.type == hislip::DataEnd) {
                        // The DataEnd's message ID goes to the client so the answer can echo it.
                        session->client->submit(withoutTerminator(message), h.parameter);
                        message.clear();
                    }
                    // Called after submit, for Data frames too, so a status query naming this ID
                    // finds the message already handed to the client when it settles.
                    session->received(h.parameter);
                } else if (h.type == hislip::DeviceClearComplete) {
                    // No answer from before the clear may follow its acknowledgement.
                    message.clear();
                    // The ID state is reset first, so a status query that is still waiting returns
                    // at once.
                    session->deviceCleared();
                    session->clearClient(true);
                    hislip::Header ack;
                    ack.type = hislip::DeviceClearAcknowledge;
                    // The acknowledgement echoes only the low bit of the request's control field.
                    ack.control = h.control & 1;
                    // Held so the acknowledgement does not interleave with a response frame the
                    // client thread may be sending.
                    std::lock_guard lock(session->sendMutex);
                    hislip::send(fd, ack, {}, Deadline::afterMs(kSendTimeoutMs));
                } else if (h.type == hislip::Trigger) {
                    // Triggers are accepted without effect and without a reply.
                    continue;
                } else {
                    hislip::Header error;
                    error.type = hislip::Error;
                    error.control = 1;  // unrecognized message type
                    std::lock_guard lock(session->sendMutex);
                    hislip::send(fd, error, {}, Deadline::afterMs(kSendTimeoutMs));
                }
            }
        }
        {
            // The session leaves the map first, so a late AsyncInitialize gets "Unknown session"
            // instead of joining a session that is ending.
            std::lock_guard lock(mutex);
            hislipSessions.erase(id);
        }
        // Wakes status queries waiting for messages that will now never arrive, then ends the
        // asynchronous channel's receive.
        session->syncClosed();
        session->shutdownAsync();
        // The client is moved out under the lock but destroyed outside it. Joining while holding
        // clientMutex would block the asynchronous thread's status and clear requests for the
        // whole join; after the move they see no client.
        std::unique_ptr<Client> client;
        {
            std::lock_guard lock(session->clientMutex);
            client = std::move(session->client);
        }
        client.reset();  // joins the client's thread, which may still be sending on this channel
    }

    void serveHislipAsync(int fd, std::uint16_t sessionId)
    {
        // Found under the shared mutex. The copy keeps the session alive for this thread even
        // after the synchronous side has erased it.
        std::shared_ptr<HislipSession> session;
        {
            std::lock_guard lock(mutex);
            auto it = hislipSessions.find(sessionId);
            if (it != hislipSessions.end())
                session = it->second;
        }
        hislip::Header h;
        if (!session) {
            h.type = hislip::FatalError;
            h.control = 2;  // channels not established
            hislip::send(fd, h, "Unknown session", Deadline::afterMs(1000));
            return;
        }
        {
            // Published under asyncMutex so the client's thread and shutdownAsync see either -1 or
            // this open socket.
            std::lock_guard lock(session->asyncMutex);
            session->asyncFd = fd;
        }
        // The caller closes fd on return: the session forgets it first.
        struct Forget {
            HislipSession& session;
            // Runs on every return path below, so the number is dropped before the accept thread
            // closes the socket.
            ~Forget()
            {
                std::lock_guard lock(session.asyncMutex);
                session.asyncFd = -1;
            }
        } forget{*session};
        h.type = hislip::AsyncInitializeResponse;
        h.parameter = ('V' << 8) | 'K';
        if (hislip::send(fd, h, {}, Deadline::afterMs(kSendTimeoutMs)) != VI_SUCCESS)
            return;
        std::string payload;
        hislip::Receiver receiver;
        for (;;) {
            // Asynchronous requests carry at most 4096 payload bytes.
            if (receiver.receive(fd, h, payload, 4096, Deadline::never()) != VI_SUCCESS)
                return;
            hislip::Header reply;
            std::string replyPayload;
            switch (h.type) {
            case hislip::AsyncMaximumMessageSize: {
                // Reads the payload as a big-endian integer. For example, eight bytes ending 01 00
                // 00 give 65536.
                std::uint64_t v = 0;
                for (unsigned char c : payload)
                    v = (v << 8) | c;
                // Accepted only if the payload is exactly 8 bytes and the value is at least 256,
                // then clamped to 16 MiB. Otherwise the previous limit stays, but a reply is still
                // sent.
                if (payload.size() == 8 && v >= 256)
                    session->clientMaxMessage = static_cast<std::size_t>(std::min<std::uint64_t>(v, kMaxProgramMessage));
                reply.type = hislip::AsyncMaximumMessageSizeResponse;
                replyPayload.assign(8, '\0');
                // The reply always announces kMaxMessage as 8 big-endian bytes, most significant
                // first: 1048576 becomes 00 00 00 00 00 10 00 00.
                for (int i = 0; i < 8; ++i)
                    replyPayload[i] = static_cast<char>(std::uint64_t(kMaxMessage) >> (56 - 8 * i));
                break;
            }
            case hislip::AsyncStatusQuery:
                reply.type = hislip::AsyncStatusResponse;
                // May block up to two seconds waiting for the named message on the synchronous
                // channel.
                reply.control = session->statusByte(instrument, h.parameter);
                break;
            case hislip::AsyncDeviceClear:
                // Not waiting for an answer being sent: the client reads the
                // synchronous channel only after this acknowledgement.
                session->clearClient(false);
                reply.type = hislip::AsyncDeviceClearAcknowledge;
                break;
            case hislip::AsyncLock:
                reply.type = hislip::AsyncLockResponse;
                reply.control = 1;  // granted
                break;
            case hislip::AsyncRemoteLocalControl:
                // Remote/local control and lock info are answered without changing anything.
                reply.type = hislip::AsyncRemoteLocalResponse;
                break;
            case hislip::AsyncLockInfo:
                reply.type = hislip::AsyncLockInfoResponse;
                break;
            default:
                reply.type = hislip::Error;
                reply.control = 1;
                break;
            }
            // Service requests go out on this channel from the client's thread too.
            std::lock_guard lock(session->asyncMutex);
            // A failed send ends the channel. Forget then clears asyncFd before the socket is
            // closed.
            if (hislip::send(fd, reply, replyPayload, Deadline::afterMs(kSendTimeoutMs)) != VI_SUCCESS)
                return;
        }
    }

    // ----------------------------------------------------------- VXI-11
    // The interrupt channel of one core connection: the client's own RPC
    // server (create_intr_chan), which the instrument calls with
    // device_intr_srq when a link with service requests enabled requests service.
    struct InterruptChannel {
        std::mutex mutex;
        // Set by create_intr_chan and cleared by destroy_intr_chan or close. requestService does
        // nothing while it is false.
        bool established = false;
        std::string host;
        unsigned port = 0;
        // Connected on the first service request, not when the channel is created.
        int fd = -1;
        // Transaction ID of each device_intr_srq call, counted up for every call.
        std::uint32_t xid = 1;

        ~InterruptChannel() { tivarel::net::closeSocket(fd); }
        void close()
        {
            std::lock_guard lock(mutex);
            established = false;
            tivarel::net::closeSocket(fd);
        }
        // Runs on the client's thread. The connect and the send are each bounded by one second and
        // made under mutex, so close cannot race them.
        void requestService(const std::string& handle)
        {
            std::lock_guard lock(mutex);
            if (!established)
                return;
            if (fd < 0) {
                ViStatus status = VI_SUCCESS;
                fd = tivarel::net::connectTcp(host, port, Deadline::afterMs(1000), status);
                if (fd < 0)
                    return;
            }
            // The call is one-way; replies a client sends anyway are dropped.
            char sink[4096];
            // Non-blocking reads empty whatever the client has sent back, so unread replies do not
            // pile up on the socket.
            while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
            tivarel::proto::XdrWriter w;
            w.opaque(handle);
            rpc::Call call{xid++, vxi11::kInterruptProgram, vxi11::kInterruptVersion, vxi11::DeviceIntrSrq, w.bytes()};
            // On a failed send the socket is closed, and no retry is made for this request.
            if (rpc::sendRecord(fd, rpc::encodeCall(call), Deadline::afterMs(1000)) != VI_SUCCESS)
                tivarel::net::closeSocket(fd);
        }
    };

    struct Link {
        // Guards responses, served, reading, abortRequested and the service-request fields, which
        // the client's thread, the connection thread and the abort channel all touch.
        std::mutex mutex;
        std::condition_variable ready;
        // Answers in the order the client produced them. device_read serves them front first.
        std::deque<std::string> responses;
        std::size_t served = 0;  // bytes of the first response already read
        // Pieces of a program message from device_write calls without the END flag. Only the
        // connection thread touches it.
        std::string writeBuffer;
        bool reading = false;        // a device_read waits for an answer
        bool abortRequested = false; // device_abort came for that read
        bool serviceRequests = false;  // device_enable_srq
        std::string serviceHandle;
        std::unique_ptr<Client> client;  // last: destroyed (and joined) first
    };
    // Every open link by its ID, for device_abort, which comes on another connection.
    std::map<std::uint32_t, std::weak_ptr<Link>> vxi11Links;
    // Sent to clients in create_link. start sets it, and it stays 0 when no abort listener runs.
    unsigned vxi11AbortPort = 0;

    // Results made of one XDR error code, for procedures whose reply holds nothing else.
    static std::string errorOnly(std::int32_t error)
    {
        tivarel::proto::XdrWriter w;
        w.i32(error);
        return w.bytes();
    }

    void serveVxi11(int fd)
    {
        // Shared with the service-request callbacks of this connection's links, which may run on
        // client threads.
        auto interrupt = std::make_shared<InterruptChannel>();
        std::map<std::uint32_t, std::shared_ptr<Link>> links;  // after interrupt: its clients are destroyed first
        // Static, so link IDs are unique across all connections, as the shared vxi11Links and the
        // abort channel need.
        static std::atomic<std::uint32_t> nextLink{1};
        rpc::RecordReceiver receiver;
        std::string message;
        std::string results;  // keeps its memory from call to call
        std::string data;     // an answer's bytes, sent after the results
        for (;;) {
            // Allows a full kMaxMessage of device_write data plus room for the call header and the
            // other arguments.
            if (receiver.receive(fd, message, kMaxMessage + 4096, Deadline::never()) != VI_SUCCESS)
                return;
            rpc::Call call;
            // A record that does not decode as a call ends the connection without a reply.
            if (!rpc::decodeCall(message, call))
                return;
            std::string reply;
            data.clear();
            if (call.program != vxi11::kCoreProgram || call.version != vxi11::kCoreVersion) {
                // Error 1 for a foreign program, 2 for the right program with the wrong version.
                reply = rpc::encodeReplyError(call.xid, call.program != vxi11::kCoreProgram ? 1 : 2);
                results.clear();
            } else {
                if (!handleVxi11(fd, call, links, nextLink, interrupt, results, data)) {
                    // Error 4 when the arguments do not decode (results empty), 3 for an unknown
                    // procedure (results "x").
                    reply = rpc::encodeReplyError(call.xid, results.empty() ? 4 : 3);
                    results.clear();
                    data.clear();
                } else {
                    reply = rpc::encodeReply(call.xid, {});  // the reply header; the results follow it
                }
            }
            static const char kPadding[4] = {};
            // Pads the opaque to a multiple of four bytes. Five data bytes get three padding
            // bytes; eight get none.
            std::string_view padding(kPadding, (4 - data.size() % 4) % 4);  // XDR pads an opaque to four bytes
            // Header, results, data and padding go out as one record without being joined first.
            if (rpc::sendRecord(fd, {reply, results, data, padding}, Deadline::afterMs(kSendTimeoutMs)) != VI_SUCCESS)
                return;
        }
    }

    // False for arguments that do not decode (results empty) or an unknown procedure (results "x").
    // data: the bytes of an opaque that ends the results (its length is in
    // them), sent as they are rather than copied into the results.
    bool handleVxi11(int fd, const rpc::Call& call, std::map<std::uint32_t, std::shared_ptr<Link>>& links,
                     std::atomic<std::uint32_t>& nextLink, const std::shared_ptr<InterruptChannel>& interrupt,
                     std::string& results, std::string& data)
    {
        tivarel::proto::XdrReader r(call.arguments);
        // The writer takes over the results buffer so its capacity is reused. The moved-from
        // string is then cleared so the error paths leave it empty.
        tivarel::proto::XdrWriter w(std::move(results));
        results.clear();  // empty unless a case below sets it
        std::uint32_t lid = 0, a = 0, b = 0, flags = 0;
        // Looks only in this connection's links, so a link ID from another connection is reported
        // as invalid.
        auto findLink = [&](std::uint32_t id) -> std::shared_ptr<Link> {
            auto it = links.find(id);
            return it == links.end() ? nullptr : it->second;
        };
        switch (call.procedure) {
        case vxi11::CreateLink: {
            std::int32_t clientId = 0;
            std::string device;
            // The two words read into a and b are not used. The device name is limited to 256
            // bytes.
            if (!r.i32(clientId) || !r.u32(a) || !r.u32(b) || !r.opaque(device, 256))
                return false;
            auto link = std::make_shared<Link>();
            Link* raw = link.get();
            link->client = std::make_unique<Client>(
                instrument,
                [raw](const std::string& response, std::uint32_t) {
                    {
                        std::lock_guard lock(raw->mutex);
                        raw->responses.push_back(response);
                    }
                    raw->ready.notify_all();
                },
                [fd] { tivarel::net::shutdownSocket(fd); },
                [raw, interrupt](std::uint8_t) {
                    std::string handle;
                    {
                        std::lock_guard lock(raw->mutex);
                        if (!raw->serviceRequests)
                            return;
                        handle = raw->serviceHandle;
                    }
                    interrupt->requestService(handle);
                });
            std::uint32_t id = nextLink++;
            links[id] = link;
            {
                std::lock_guard lock(mutex);
                // Links of closed connections are pruned here, before the new one is registered.
                std::erase_if(vxi11Links, [](const auto& entry) { return entry.second.expired(); });
                vxi11Links[id] = link;
            }
            // Results: error code, link ID, abort port and the largest device_write the client may
            // send.
            w.i32(vxi11::NoError);
            w.u32(id);
            w.u32(vxi11AbortPort);  // 0: no abort channel
            w.u32(static_cast<std::uint32_t>(kMaxMessage));
            break;
        }
        case vxi11::DeviceWrite: {
            std::uint32_t ioTimeout = 0, lockTimeout = 0;
            std::string data;
            if (!r.u32(lid) || !r.u32(ioTimeout) || !r.u32(lockTimeout) || !r.u32(flags) || !r.opaque(data, kMaxMessage))
                return false;
            auto link = findLink(lid);
            if (!link) {
                w.i32(vxi11::InvalidLinkIdentifier);
                w.u32(0);
                break;
            }
            // Data from earlier calls without END is kept. If the total passes 16 MiB, everything
            // so far is dropped.
            link->writeBuffer += data;
            if (link->writeBuffer.size() > kMaxProgramMessage)
                link->writeBuffer.clear();
            if (flags & vxi11::kFlagEnd) {
                link->client->submit(withoutTerminator(link->writeBuffer));
                link->writeBuffer.clear();
            }
            w.i32(vxi11::NoError);
            // Reports every byte of this call as accepted, even when the buffer was just dropped.
            w.u32(static_cast<std::uint32_t>(data.size()));
            break;
        }
        case vxi11::DeviceRead: {
            std::uint32_t requestSize = 0, ioTimeout = 0, lockTimeout = 0, termChar = 0;
            if (!r.u32(lid) || !r.u32(requestSize) || !r.u32(ioTimeout) || !r.u32(lockTimeout) || !r.u32(flags) ||
                !r.u32(termChar))
                return false;
            auto link = findLink(lid);
            if (!link) {
                w.i32(vxi11::InvalidLinkIdentifier);
                w.u32(0);
                w.opaque({});
                break;
            }
            std::unique_lock lock(link->mutex);
            // The I/O timeout is capped at one hour. The wait runs in 100 ms slices so stopping
            // and an abort are noticed between notifications.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min<std::uint32_t>(ioTimeout, 3600000));
            // Marks a read in progress, so the abort channel only flags reads that are actually
            // waiting.
            link->reading = true;
            while (link->responses.empty() && !stopping && !link->abortRequested && std::chrono::steady_clock::now() < deadline)
                link->ready.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));
            link->reading = false;
            // The abort flag is cleared as it is read, so it ends only this one read.
            if (std::exchange(link->abortRequested, false)) {
                w.i32(vxi11::Abort);
                w.u32(0);
                w.opaque({});
                break;
            }
            if (link->responses.empty()) {
                w.i32(vxi11::IoTimeout);
                w.u32(0);
                w.opaque({});
                break;
            }
            // The unread rest of the first response; what was served stays
            // in place until the response is done.
            std::string_view rest = std::string_view(link->responses.front()).substr(link->served);
            // At least one byte is served even when 0 is requested. For example, with "1.5\n" and
            // 2 requested: n is 2, so "1." goes out with the request-count reason and served
            // becomes 2. The next read with 100 requested gets "5\n" with END. With the term char
            // '\n' set and 100 requested, n is 4 and the reasons are term char and END.
            std::size_t n = std::min<std::size_t>(std::max<std::uint32_t>(requestSize, 1), rest.size());
            std::uint32_t reason = 0;
            if (flags & vxi11::kFlagTermCharSet) {
                std::size_t at = rest.find(static_cast<char>(termChar & 0xFF));
                if (at != std::string::npos && at < n) {
                    n = at + 1;
                    reason |= vxi11::kReasonTermChar;
                }
            }
            w.i32(vxi11::NoError);
            // END is reported only when the rest of the first response is used up. The response is
            // then removed and the offset reset.
            if (n == rest.size()) {
                w.u32(reason | vxi11::kReasonEnd);
                w.u32(static_cast<std::uint32_t>(n));
                if (link->served == 0)
                    data = std::move(link->responses.front());  // the whole answer: no copy
                else
                    data.assign(rest);
                link->responses.pop_front();
                link->served = 0;
            } else {
                // A read cut short by a term character reports only that reason, not request count
                // as well.
                if (!(reason & vxi11::kReasonTermChar))
                    reason |= vxi11::kReasonRequestCount;
                w.u32(reason);
                w.u32(static_cast<std::uint32_t>(n));
                data.assign(rest.substr(0, n));
                link->served += n;
            }
            break;
        }
        case vxi11::DeviceReadStb: {
            if (!r.u32(lid))
                return false;
            auto link = findLink(lid);
            if (!link) {
                w.i32(vxi11::InvalidLinkIdentifier);
                w.u32(0);
                break;
            }
            // Settling first means the status byte covers every command written before this call.
            link->client->settle();  // the status of every command written before
            bool available;
            {
                std::lock_guard lock(link->mutex);
                // Whether an answer is queued is passed on to the status byte.
                available = !link->responses.empty();
            }
            w.i32(vxi11::NoError);
            w.u32(instrument.statusByte(available));
            break;
        }
        case vxi11::DeviceClear: {
            if (!r.u32(lid))
                return false;
            auto link = findLink(lid);
            if (!link) {
                // Sets results directly and returns true, skipping the writer.
                results = errorOnly(vxi11::InvalidLinkIdentifier);
                return true;
            }
            // After the client is cleared, queued answers, the partial-read offset and any
            // unfinished write are dropped under the link's lock.
            link->client->clear();
            std::lock_guard lock(link->mutex);
            link->responses.clear();
            link->served = 0;
            link->writeBuffer.clear();
            w.i32(vxi11::NoError);
            break;
        }
        case vxi11::DeviceEnableSrq: {
            std::uint32_t enable = 0;
            std::string handle;
            // The handle is limited to 40 bytes and is passed back in each device_intr_srq.
            if (!r.u32(lid) || !r.u32(enable) || !r.opaque(handle, 40))
                return false;
            auto link = findLink(lid);
            if (!link) {
                w.i32(vxi11::InvalidLinkIdentifier);
                break;
            }
            {
                std::lock_guard lock(link->mutex);
                // A zero enable turns requests off but still stores the handle sent.
                link->serviceRequests = enable != 0;
                link->serviceHandle = handle;
            }
            w.i32(vxi11::NoError);
            break;
        }
        case vxi11::CreateIntrChan: {
            std::uint32_t address = 0, port = 0, program = 0, version = 0, family = 0;
            if (!r.u32(address) || !r.u32(port) || !r.u32(program) || !r.u32(version) || !r.u32(family))
                return false;
            std::lock_guard lock(interrupt->mutex);
            // At most one interrupt channel per core connection.
            if (interrupt->established) {
                w.i32(vxi11::ChannelAlreadyEstablished);
            } else if (!instrument.deliversServiceRequests() || program != vxi11::kInterruptProgram ||
                       version != vxi11::kInterruptVersion || family != vxi11::kFamilyTcp || port == 0 ||
                       port > 65535) {
                // Refused when the instrument does not deliver service requests, or for another
                // program, version or family, or for a port outside 1 to 65535.
                w.i32(vxi11::OperationNotSupported);
            } else {
                in_addr a{};
                a.s_addr = htonl(address);
                char text[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &a, text, sizeof text);
                interrupt->host = text;
                interrupt->port = port;
                interrupt->established = true;
                w.i32(vxi11::NoError);
            }
            break;
        }
        case vxi11::DestroyIntrChan: {
            bool established;
            {
                std::lock_guard lock(interrupt->mutex);
                established = interrupt->established;
            }
            // Closes the channel whether or not it was established, but reports an error in the
            // second case.
            interrupt->close();
            w.i32(established ? vxi11::NoError : vxi11::ChannelNotEstablished);
            break;
        }
        case vxi11::DeviceTrigger:
        case vxi11::DeviceRemote:
        case vxi11::DeviceLocal:
        case 18:  // device_lock
        case 19:  // device_unlock
            if (!r.u32(lid))
                return false;
            // These procedures only check that the link exists. They have no other effect.
            w.i32(findLink(lid) ? vxi11::NoError : vxi11::InvalidLinkIdentifier);
            break;
        case vxi11::DestroyLink:
            if (!r.u32(lid))
                return false;
            // Dropping the connection's reference destroys the link, and with it joins its client,
            // once no abort thread holds it. The registry entry then expires.
            w.i32(links.erase(lid) ? vxi11::NoError : vxi11::InvalidLinkIdentifier);
            break;
        case 22:  // device_docmd
            w.i32(vxi11::OperationNotSupported);
            break;
        default:
            // Marks an unknown procedure so serveVxi11 answers with error 3.
            results = "x";
            return false;
        }
        // Hands the writer's buffer back as the results, keeping its memory for the next call.
        results = w.take();
        return true;
    }

    // The abort channel: device_abort ends a device_read that waits.
    void serveVxi11Abort(int fd)
    {
        // Each record is one device_abort call. Anything that does not decode ends the connection.
        for (;;) {
            std::string message;
            if (rpc::receiveRecord(fd, message, 65536, Deadline::never()) != VI_SUCCESS)
                return;
            rpc::Call call;
            if (!rpc::decodeCall(message, call))
                return;
            std::string reply;
            tivarel::proto::XdrReader r(call.arguments);
            std::uint32_t lid = 0;
            if (call.program != vxi11::kAsyncProgram || call.version != vxi11::kAsyncVersion) {
                // Same error codes as the core channel: 1 and 2 for program and version, 3 for
                // another procedure, 4 for undecodable arguments.
                reply = rpc::encodeReplyError(call.xid, call.program != vxi11::kAsyncProgram ? 1 : 2);
            } else if (call.procedure != vxi11::DeviceAbort) {
                reply = rpc::encodeReplyError(call.xid, 3);
            } else if (!r.u32(lid)) {
                reply = rpc::encodeReplyError(call.xid, 4);
            } else {
                std::shared_ptr<Link> link;
                {
                    // The link may belong to any connection, so it is found in the shared
                    // registry. An expired entry counts as unknown.
                    std::lock_guard lock(mutex);
                    auto it = vxi11Links.find(lid);
                    if (it != vxi11Links.end())
                        link = it->second.lock();
                }
                if (link) {
                    std::lock_guard lock(link->mutex);
                    // Only a read in progress is marked, so an abort that arrives between reads
                    // does not end the next one.
                    if (link->reading)
                        link->abortRequested = true;
                    link->ready.notify_all();
                }
                // The reply holds only an error code.
                reply = rpc::encodeReply(call.xid, errorOnly(link ? vxi11::NoError : vxi11::InvalidLinkIdentifier));
            }
            if (rpc::sendRecord(fd, reply, Deadline::afterMs(kSendTimeoutMs)) != VI_SUCCESS)
                return;
        }
    }

    // ------------------------------------------------------ port mapper
    std::string portmapperReply(const std::string& message, bool& ok)
    {
        rpc::Call call;
        // ok is false only when the message does not decode as a call. The callers then send
        // nothing.
        ok = rpc::decodeCall(message, call);
        if (!ok)
            return {};
        if (call.program != rpc::kPortmapperProgram)
            return rpc::encodeReplyError(call.xid, 1);
        if (call.version != rpc::kPortmapperVersion)
            return rpc::encodeReplyError(call.xid, 2);
        // Procedure 0 is the null procedure and gets an empty successful reply.
        if (call.procedure == 0)
            return rpc::encodeReply(call.xid, {});
        if (call.procedure != rpc::kPortmapperGetPort)
            return rpc::encodeReplyError(call.xid, 3);
        tivarel::proto::XdrReader r(call.arguments);
        std::uint32_t program = 0, version = 0, protocol = 0, port = 0;
        if (!r.u32(program) || !r.u32(version) || !r.u32(protocol) || !r.u32(port))
            return rpc::encodeReplyError(call.xid, 4);
        tivarel::proto::XdrWriter w;
        // Only the VXI-11 core program and version over TCP are known. Everything else gets port
        // 0.
        bool ours = program == vxi11::kCoreProgram && version == vxi11::kCoreVersion && protocol == rpc::kIpProtocolTcp;
        w.u32(ours ? vxi11Port : 0);
        return rpc::encodeReply(call.xid, w.bytes());
    }

    // Many ONC RPC clients ask the port mapper over UDP.
    void servePortmapperUdp(int fd)
    {
        // Each datagram is one call. Buffers above 9000 bytes are not needed here, since longer
        // datagrams are cut to this size.
        std::vector<char> buffer(9000);
        while (!stopping) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            sockaddr_storage peer{};
            socklen_t peerLength = sizeof peer;
            ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
            if (n <= 0)
                continue;
            bool ok = false;
            std::string reply = portmapperReply(std::string(buffer.data(), static_cast<std::size_t>(n)), ok);
            // The reply goes back to the address the call came from. Datagrams that do not decode
            // get no answer.
            if (ok)
                ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
        }
    }

    void servePortmapper(int fd)
    {
        for (;;) {
            std::string message;
            // A connection that sends nothing for 30 seconds is closed.
            if (rpc::receiveRecord(fd, message, 65536, Deadline::afterMs(30000)) != VI_SUCCESS)
                return;
            bool ok = false;
            std::string reply = portmapperReply(message, ok);
            // An undecodable call ends the connection.
            if (!ok)
                return;
            if (rpc::sendRecord(fd, reply, Deadline::afterMs(kSendTimeoutMs)) != VI_SUCCESS)
                return;
        }
    }
};

// Impl keeps a reference to instrument_, so the instrument must outlive it.
Simulator::Simulator(const Options& options) : options_(options), instrument_(options), impl_(std::make_unique<Impl>(instrument_))
{
}

// Stops the servers and joins every thread before the members are destroyed.
Simulator::~Simulator() { stop(); }

bool Simulator::start(std::string& error)
{
    // A negative port turns a service off: no socket is opened and no error is set. On failure the
    // error text names the service. bound receives the port number that listenTcp reports.
    auto listen = [&](int port, const char* what, unsigned& bound) -> int {
        if (port < 0)
            return -1;
        int fd = tivarel::net::listenTcp(options_.address, static_cast<unsigned>(port), bound);
        if (fd < 0)
            error = std::string("cannot listen on ") + options_.address + " port " + std::to_string(port) + " (" + what + ")";
        return fd;
    };
    int socketFd = listen(options_.socketPort, "raw socket", ports_.socket);
    // Each failure closes the listeners opened so far before returning false.
    if (options_.socketPort >= 0 && socketFd < 0)
        return false;
    int hislipFd = listen(options_.hislipPort, "HiSLIP", ports_.hislip);
    if (options_.hislipPort >= 0 && hislipFd < 0) {
        tivarel::net::closeSocket(socketFd);
        return false;
    }
    int vxiFd = listen(options_.vxi11Port, "VXI-11", ports_.vxi11);
    int abortFd = -1;
    // The abort channel is opened only together with the VXI-11 core channel.
    if (vxiFd >= 0 && options_.vxi11AbortPort >= 0) {
        abortFd = listen(options_.vxi11AbortPort, "VXI-11 abort channel", ports_.vxi11Abort);
        if (abortFd < 0) {
            tivarel::net::closeSocket(socketFd);
            tivarel::net::closeSocket(hislipFd);
            tivarel::net::closeSocket(vxiFd);
            return false;
        }
    }
    int mapperFd = -1;
    if (vxiFd >= 0) {
        // The configured port mapper port (a negative value becomes 0) is tried first without
        // setting an error. The fallback port is tried only if that fails.
        mapperFd = tivarel::net::listenTcp(options_.address, static_cast<unsigned>(std::max(0, options_.portmapperPort)), ports_.portmapper);
        if (mapperFd < 0 && options_.portmapperFallbackPort >= 0)
            mapperFd = listen(options_.portmapperFallbackPort, "port mapper", ports_.portmapper);
        if (mapperFd < 0) {
            tivarel::net::closeSocket(socketFd);
            tivarel::net::closeSocket(hislipFd);
            tivarel::net::closeSocket(vxiFd);
            tivarel::net::closeSocket(abortFd);
            return false;
        }
    } else if (options_.vxi11Port >= 0) {
        tivarel::net::closeSocket(socketFd);
        tivarel::net::closeSocket(hislipFd);
        return false;
    }
    // Copied before any thread starts, so server threads read stable values.
    impl_->vxi11Port = ports_.vxi11;
    impl_->vxi11AbortPort = ports_.vxi11Abort;
    // Skips services without a listener. Otherwise the listener is recorded so stop can close it,
    // and an accept loop is started for it.
    auto run = [this](int fd, void (Impl::*serve)(int)) {
        if (fd < 0)
            return;
        impl_->listeners.push_back(fd);
        impl_->spawn([this, fd, serve] { impl_->acceptLoop(fd, serve); });
    };
    run(socketFd, &Impl::serveSocket);
    run(hislipFd, &Impl::serveHislip);
    run(vxiFd, &Impl::serveVxi11);
    run(abortFd, &Impl::serveVxi11Abort);
    run(mapperFd, &Impl::servePortmapper);
    sockaddr_storage sa{};
    socklen_t length = 0;
    // The UDP port mapper is opened only alongside a TCP one. A bind failure is not an error.
    if (mapperFd >= 0 && tivarel::net::socketAddress(options_.address, ports_.portmapper, sa, length)) {
        // The UDP port mapper shares the TCP one's port number, when that is free.
        int udp = ::socket(sa.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (udp >= 0 && ::bind(udp, reinterpret_cast<sockaddr*>(&sa), length) == 0) {
            impl_->listeners.push_back(udp);
            impl_->spawn([this, udp] { impl_->servePortmapperUdp(udp); });
        } else {
            tivarel::net::closeSocket(udp);
        }
    }
    return true;
}

void Simulator::stop()
{
    // Runs at most once. The exchange also stops every polling loop.
    if (!impl_ || impl_->stopping.exchange(true))
        return;
    // Commands still queued are executed as connections end; none waits for a sweep now.
    instrument_.halt();
    {
        // Shuts down every accepted socket so receives blocked without a deadline return.
        std::lock_guard lock(impl_->mutex);
        for (int fd : impl_->openSockets)
            tivarel::net::shutdownSocket(fd);
    }
    // Threads may still start connection threads until their accept loop ends.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(impl_->mutex);
            threads.swap(impl_->threads);
            for (int fd : impl_->openSockets)
                tivarel::net::shutdownSocket(fd);
        }
        if (threads.empty())
            break;
        for (std::thread& t : threads)
            t.join();
    }
    // Listeners are closed only after every thread has been joined, so no accept loop polls a
    // closed descriptor.
    for (int& fd : impl_->listeners)
        tivarel::net::closeSocket(fd);
}

}  // namespace tivarel::sim
