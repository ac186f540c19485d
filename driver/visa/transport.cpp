#include "transport.h"

#include "protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

namespace tivarel::visa {

namespace {

// A read at least this long goes straight into the caller's memory where the transport allows it.
constexpr std::size_t kDirectReadMinimum = 16 * 1024;

// Splits at "::", except inside the brackets of an IPv6 address.
std::vector<std::string> splitResource(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t from = start;
        if (from < text.size() && text[from] == '[') {
            std::size_t close = text.find(']', from);
            from = close == std::string::npos ? text.size() : close;
        }
        std::size_t at = text.find("::", from);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 2;
    }
    return parts;
}

// A host part: a name, an IPv4 address or an IPv6 address in brackets,
// which are taken off. False for brackets around anything but an IPv6
// address, and for an IPv6 address without them.
bool parseHost(const std::string& part, std::string& host)
{
    if (part.front() == '[') {
        if (part.size() < 4 || part.back() != ']')
            return false;
        host = part.substr(1, part.size() - 2);
        std::size_t zone = host.find('%');  // a link-local address names its interface: "fe80::1%eth0"
        std::string address = host.substr(0, zone);
        return address.find(':') != std::string::npos &&
               address.find_first_not_of("0123456789abcdefABCDEF:.") == std::string::npos &&
               (zone == std::string::npos || zone + 1 < host.size());
    }
    host = part;
    return host.find_first_of(":[]") == std::string::npos;
}

std::string hostPart(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

// Board number after an interface name ("TCPIP0" -> 0); false when the rest is not digits.
bool boardNumber(const std::string& head, std::size_t nameLength, int& board)
{
    std::string digits = head.substr(nameLength);
    if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return false;
    board = digits.empty() ? 0 : std::atoi(digits.c_str());
    return true;
}

bool parsePort(const std::string& text, unsigned& port)
{
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return false;
    unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<unsigned>(value);
    return true;
}

}  // namespace

ViStatus parseResource(const std::string& text, Resource& r)
{
    r = Resource{};
    std::vector<std::string> parts = splitResource(text);
    if (parts.empty() || parts[0].empty())
        return VI_ERROR_INV_RSRC_NAME;
    for (const std::string& p : parts)
        if (p.empty())
            return VI_ERROR_INV_RSRC_NAME;
    std::string head = upper(parts[0]);
    std::string last = upper(parts.back());

    if (startsWith(head, "TCPIP")) {
        if (!boardNumber(head, 5, r.boardNumber) || parts.size() < 2 || !parseHost(parts[1], r.host))
            return VI_ERROR_INV_RSRC_NAME;
        if (last == "SOCKET") {
            if (parts.size() != 4 || !parsePort(parts[2], r.port))
                return VI_ERROR_INV_RSRC_NAME;
            r.kind = Resource::Kind::Socket;
            r.protocol = Resource::Protocol::RawSocket;
            r.canonical = "TCPIP" + std::to_string(r.boardNumber) + "::" + hostPart(r.host) + "::" + parts[2] + "::SOCKET";
            return VI_SUCCESS;
        }
        std::size_t count = parts.size();
        if (last == "INSTR")
            --count;
        if (count == 2)
            r.deviceName = "inst0";
        else if (count == 3)
            r.deviceName = parts[2];
        else
            return VI_ERROR_INV_RSRC_NAME;
        r.kind = Resource::Kind::Instr;
        std::string device = upper(r.deviceName);
        if (startsWith(device, "HISLIP")) {
            r.protocol = Resource::Protocol::Hislip;
            std::size_t comma = r.deviceName.find(',');
            if (comma != std::string::npos) {
                if (!parsePort(r.deviceName.substr(comma + 1), r.port))
                    return VI_ERROR_INV_RSRC_NAME;
                r.deviceName.resize(comma);
            }
        } else {
            r.protocol = Resource::Protocol::Vxi11;
        }
        r.canonical = "TCPIP" + std::to_string(r.boardNumber) + "::" + hostPart(r.host) + "::" + r.deviceName +
                      (r.port ? "," + std::to_string(r.port) : "") + "::INSTR";
        return VI_SUCCESS;
    }
    if (startsWith(head, "GPIB")) {
        if (!boardNumber(head, 4, r.boardNumber) || parts.size() < 2)
            return VI_ERROR_INV_RSRC_NAME;
        r.kind = Resource::Kind::Gpib;
        r.canonical = text;
        return VI_SUCCESS;
    }
    if (startsWith(head, "VKIB")) {
        r.kind = Resource::Kind::Vkib;
        r.canonical = text;
        return parts.size() >= 2 ? VI_SUCCESS : VI_ERROR_INV_RSRC_NAME;
    }
    if (startsWith(head, "ASRL")) {
        r.kind = Resource::Kind::Serial;
        r.canonical = text;
        return VI_SUCCESS;
    }
    return VI_ERROR_INV_RSRC_NAME;
}

ViStatus Transport::read(char* dest, std::size_t size, int termChar, std::size_t& received,
                         const net::Deadline& deadline)
{
    received = 0;
    if (size == 0)
        return VI_SUCCESS_MAX_CNT;
    ViStatus status = readMessagePart(dest, size, termChar, received, deadline);
    if (status == VI_SUCCESS)
        midMessage_ = false;
    else if (streamOnly() && received > 0)
        midMessage_ = dest[received - 1] != '\n';
    else if (received > 0 || status >= 0)
        midMessage_ = true;
    return status;
}

ViStatus Transport::readMessagePart(char* dest, std::size_t size, int termChar, std::size_t& received,
                                    const net::Deadline& deadline)
{
    bool stopsAtTermChar = termChar >= 0 && termChar <= 255;
    for (;;) {
        if (position_ == pending_.size()) {
            pending_.clear();
            position_ = 0;
            if (!stopsAtTermChar && size - received >= kDirectReadMinimum) {
                std::size_t got = 0;
                ViStatus s = fetchInto(dest + received, size - received, got, deadline);
                if (s != VI_ERROR_NSUP_OPER) {
                    if (s < 0)
                        return s;
                    received += got;
                    if (received == size)
                        return VI_SUCCESS_MAX_CNT;
                    continue;
                }
            }
            bool ends = false;
            ViStatus s = fetch(size - received, pending_, ends, deadline);
            position_ = std::exchange(chunkStart_, 0);
            if (s < 0) {
                pending_.clear();
                position_ = 0;
                return s;
            }
            pendingEndsMessage_ = ends;
            if (position_ == pending_.size() && ends) {  // an empty message: END without data
                messageConsumed();
                return VI_SUCCESS;
            }
        }
        std::size_t available = pending_.size() - position_;
        std::size_t n = std::min(available, size - received);
        bool termHit = false;
        if (stopsAtTermChar) {
            const void* hit = std::memchr(pending_.data() + position_, termChar, n);
            if (hit) {
                n = static_cast<std::size_t>(static_cast<const char*>(hit) - (pending_.data() + position_)) + 1;
                termHit = true;
            }
        }
        std::memcpy(dest + received, pending_.data() + position_, n);
        received += n;
        position_ += n;
        if (position_ == pending_.size() && pendingEndsMessage_) {
            messageConsumed();
            return VI_SUCCESS;
        }
        if (termHit)
            return VI_SUCCESS_TERM_CHAR;
        if (received == size)
            return VI_SUCCESS_MAX_CNT;
    }
}

namespace {

constexpr std::size_t kReadAhead = 64 * 1024;
constexpr std::size_t kMaxChunk = 1 << 20;

// ------------------------------------------------------------ raw socket
class SocketTransport final : public Transport {
public:
    SocketTransport(const Resource& r, int fd) : host_(r.host), port_(r.port), fd_(fd) {}
    ~SocketTransport() override { net::closeSocket(fd_); }

    ViStatus write(const char* data, std::size_t size, bool end, const net::Deadline& deadline) override
    {
        if (fd_ < 0)
            return VI_ERROR_CONN_LOST;
        // A raw socket has no END indication: a message ends with its line
        // feed, so one is added where the caller's text lacks it.
        if (end && size > 0 && data[size - 1] != '\n')
            return net::sendAll(fd_, {std::string_view(data, size), std::string_view("\n", 1)}, deadline);
        return net::sendAll(fd_, data, size, deadline);
    }
    ViStatus readStatusByte(ViUInt16& stb, const net::Deadline& deadline) override
    {
        // A raw socket has no out-of-band status: ask with the common query.
        static const char query[] = "*STB?\n";
        ViStatus s = write(query, sizeof query - 1, true, deadline);
        if (s < 0)
            return s;
        char line[64] = {};
        std::size_t got = 0;
        s = read(line, sizeof line - 1, '\n', got, deadline);
        if (s < 0)
            return s;
        char* end = nullptr;
        long value = std::strtol(line, &end, 10);
        if (end == line || value < 0 || value > 255)
            return VI_ERROR_IO;
        stb = static_cast<ViUInt16>(value);
        return VI_SUCCESS;
    }
    ViStatus clear(const net::Deadline& deadline) override
    {
        // A raw socket has no device clear, and the rest of an abandoned
        // answer may arrive at any time later: no quiet spell proves it is
        // over. A new connection is sure to carry only new answers; the
        // instrument drops whatever it still had for the old one.
        discardInput();
        setMidMessage(false);
        net::closeSocket(fd_);
        ViStatus s = VI_SUCCESS;
        fd_ = net::connectTcp(host_, port_, deadline, s);
        return fd_ < 0 ? s : VI_SUCCESS;
    }
    bool streamOnly() const override { return true; }

protected:
    ViStatus fetch(std::size_t wanted, ByteBuffer& chunk, bool& ends, const net::Deadline& deadline) override
    {
        ends = false;
        if (fd_ < 0)
            return VI_ERROR_CONN_LOST;
        chunk.resize(std::clamp(wanted, kReadAhead, kMaxChunk));
        std::size_t got = 0;
        ViStatus s = net::receiveSome(fd_, chunk.data(), chunk.size(), got, deadline);
        chunk.resize(got);
        return s;
    }
    ViStatus fetchInto(char* dest, std::size_t size, std::size_t& got, const net::Deadline& deadline) override
    {
        got = 0;
        if (fd_ < 0)
            return VI_ERROR_CONN_LOST;
        return net::receiveSome(fd_, dest, size, got, deadline);
    }

private:
    std::string host_;
    unsigned port_;
    int fd_;
};

// ---------------------------------------------------------------- HiSLIP
class HislipTransport final : public Transport {
public:
    ~HislipTransport() override
    {
        net::closeSocket(sync_);
        net::closeSocket(async_);
    }

    ViStatus open(const Resource& r, const net::Deadline& deadline, std::string& failure)
    {
        using namespace proto::hislip;
        resource_ = r;
        unsigned port = r.port ? r.port : kDefaultPort;
        std::string place = hostPart(r.host) + " port " + std::to_string(port);
        ViStatus s = VI_SUCCESS;
        sync_ = net::connectTcp(r.host, port, deadline, s, &failure);
        if (sync_ < 0)
            return s;
        Header h;
        h.type = Initialize;
        h.parameter = (std::uint32_t(kProtocolVersion) << 16) | ('T' << 8) | 'V';
        std::string payload;
        if ((s = send(sync_, h, r.deviceName, deadline)) < 0 || (s = receive(sync_, h, payload, 4096, deadline)) < 0)
            return initializationFailed(s, place, "Initialize", failure);
        if (h.type != InitializeResponse)
            return refused(h, payload, place, "Initialize", failure);
        std::uint16_t sessionId = static_cast<std::uint16_t>(h.parameter & 0xFFFF);
        async_ = net::connectTcp(r.host, port, deadline, s, &failure);
        if (async_ < 0)
            return s;
        h = Header{};
        h.type = AsyncInitialize;
        h.parameter = sessionId;
        if ((s = send(async_, h, {}, deadline)) < 0 || (s = receive(async_, h, payload, 4096, deadline)) < 0)
            return initializationFailed(s, place, "AsyncInitialize", failure);
        if (h.type != AsyncInitializeResponse)
            return refused(h, payload, place, "AsyncInitialize", failure);
        // Tell the server the largest message we take, learn the largest it takes.
        h = Header{};
        h.type = AsyncMaximumMessageSize;
        std::string size(8, '\0');
        for (int i = 0; i < 8; ++i)
            size[i] = static_cast<char>(std::uint64_t(kMaxMessage) >> (56 - 8 * i));
        if ((s = send(async_, h, size, deadline)) < 0 || (s = receive(async_, h, payload, 4096, deadline)) < 0)
            return initializationFailed(s, place, "AsyncMaximumMessageSize", failure);
        if (h.type == AsyncMaximumMessageSizeResponse && payload.size() == 8) {
            std::uint64_t v = 0;
            for (unsigned char c : payload)
                v = (v << 8) | c;
            serverMaxMessage_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(v, 256, kMaxMessage));
        }
        return VI_SUCCESS;
    }

    ViStatus write(const char* data, std::size_t size, bool end, const net::Deadline& deadline) override
    {
        using namespace proto::hislip;
        std::lock_guard lock(syncMutex_);
        if (deadline.interrupted())
            return VI_ERROR_ABORT;  // nothing sent: the channel stays in frame
        std::size_t limit = serverMaxMessage_;
        do {
            std::size_t n = std::min(size, limit);
            bool last = n == size;
            Header h;
            h.type = (last && end) ? DataEnd : Data;
            h.control = rmtDelivered_ ? 1 : 0;
            h.parameter = messageId_;
            rmtDelivered_ = false;
            ViStatus s = send(sync_, h, std::string_view(data, n), deadline);
            if (s < 0) {
                broken_ = true;  // part of a message may have gone out: the channel is out of frame
                return s;
            }
            lastSentId_ = messageId_;
            messageId_ += 2;
            data += n;
            size -= n;
        } while (size > 0);
        return VI_SUCCESS;
    }

    ViStatus readStatusByte(ViUInt16& stb, const net::Deadline& deadline) override
    {
        using namespace proto::hislip;
        std::lock_guard lock(asyncMutex_);
        Header h;
        h.type = AsyncStatusQuery;
        h.control = rmtDelivered_ ? 1 : 0;
        h.parameter = lastSentId_;
        ViStatus s = send(async_, h, {}, deadline);
        if (s < 0)
            broken_ = true;
        std::string payload;
        while (s >= 0) {
            s = receiveNotice(h, payload, deadline);
            if (s < 0)
                break;
            if (h.type == AsyncStatusResponse) {
                stb = h.control;
                return VI_SUCCESS;
            }
            if (h.type == FatalError)
                return VI_ERROR_IO;
            if (h.type == AsyncServiceRequest && serviceRequests_)
                ++pendingServiceRequests_;
            // Other asynchronous notices are skipped.
        }
        return s;
    }

    // The server announces every service request on the asynchronous channel.
    ViStatus enableServiceRequests(const net::Deadline&) override
    {
        std::lock_guard lock(asyncMutex_);
        serviceRequests_ = true;
        return VI_SUCCESS;
    }

    void discardServiceRequests() override
    {
        std::lock_guard lock(asyncMutex_);
        dropNotices();
    }

    ViStatus waitForServiceRequest(const net::Deadline& deadline) override
    {
        using namespace proto::hislip;
        std::lock_guard lock(asyncMutex_);
        if (!serviceRequests_)
            return VI_ERROR_NENABLED;
        for (;;) {
            if (pendingServiceRequests_ > 0) {
                --pendingServiceRequests_;
                return VI_SUCCESS;
            }
            // A notice cut off by the deadline or an abort stays in the
            // receiver, so the channel stays in frame.
            Header h;
            std::string payload;
            ViStatus s = receiveNotice(h, payload, deadline);
            if (s < 0)
                return s;
            if (h.type == AsyncServiceRequest)
                ++pendingServiceRequests_;
            else if (h.type == FatalError)
                return VI_ERROR_IO;
        }
    }

    ViStatus clear(const net::Deadline& deadline) override
    {
        using namespace proto::hislip;
        std::scoped_lock lock(syncMutex_, asyncMutex_);
        Header h;
        h.type = AsyncDeviceClear;
        ViStatus s = send(async_, h, {}, deadline);
        if (s < 0)
            broken_ = true;
        std::string payload;
        while (s >= 0) {
            // Service requests and status answers before the acknowledgement
            // belong to what the clear ends: skipped.
            s = receiveNotice(h, payload, deadline);
            if (s >= 0 && h.type == AsyncDeviceClearAcknowledge)
                break;
        }
        if (s < 0)
            return s;
        std::uint8_t feature = h.control;
        h = Header{};
        h.type = DeviceClearComplete;
        h.control = feature;
        s = send(sync_, h, {}, deadline);
        while (s >= 0) {
            s = receiveMessage(h, payload, deadline);
            if (s >= 0 && h.type == DeviceClearAcknowledge)
                break;
        }
        if (s < 0)
            return s;
        discardInput();
        setMidMessage(false);
        messageId_ = kFirstMessageId;
        lastSentId_ = kFirstMessageId - 2;  // a status query names no message until the next one
        rmtDelivered_ = false;
        pendingServiceRequests_ = 0;
        return VI_SUCCESS;
    }

    ViStatus resync(const net::Deadline& deadline) override
    {
        if (!broken_)
            return clear(deadline);
        // A send cut short leaves the server reading our next bytes as the
        // rest of a message: only a new session is in frame again.
        net::closeSocket(sync_);
        net::closeSocket(async_);
        incoming_.clear();
        asyncIncoming_.clear();
        {
            std::lock_guard lock(asyncMutex_);
            pendingServiceRequests_ = 0;  // the new session's requests are announced anew; still enabled
        }
        discardInput();
        setMidMessage(false);
        messageId_ = proto::hislip::kFirstMessageId;
        lastSentId_ = proto::hislip::kFirstMessageId - 2;
        rmtDelivered_ = false;
        std::string failure;
        ViStatus s = open(resource_, deadline, failure);
        if (s < 0)
            return s == VI_ERROR_ABORT || s == VI_ERROR_TMO ? s : VI_ERROR_CONN_LOST;
        broken_ = false;
        return VI_SUCCESS;
    }

protected:
    // Receives the next whole message of the synchronous channel. Bytes of a
    // message cut off by a time-out are kept, so the channel stays in step.
    ViStatus receiveMessage(proto::hislip::Header& h, std::string& payload, const net::Deadline& deadline)
    {
        return receiveInto(h, payload, deadline);
    }

    // The same into any byte container: a long payload is received straight into it.
    template <typename Bytes>
    ViStatus receiveInto(proto::hislip::Header& h, Bytes& payload, const net::Deadline& deadline)
    {
        return incoming_.receive(sync_, h, payload, kMaxMessage, deadline);
    }

    ViStatus fetch(std::size_t, ByteBuffer& chunk, bool& ends, const net::Deadline& deadline) override
    {
        using namespace proto::hislip;
        std::lock_guard lock(syncMutex_);
        for (;;) {
            Header h;
            ViStatus s = receiveInto(h, chunk, deadline);
            if (s < 0)
                return s;
            switch (h.type) {
            case Data:
            case DataEnd:
                // An answer carries the message ID of its query. One that
                // names no message sent since the last device clear is a
                // late answer to a query given up on before it: dropped.
                if (!sentSinceClear(h.parameter))
                    continue;
                if (chunk.empty() && h.type == Data)
                    continue;
                ends = h.type == DataEnd;
                return VI_SUCCESS;
            case FatalError:
                return VI_ERROR_IO;
            case Error:
                return VI_ERROR_IO;
            default:
                continue;  // Interrupted and other notices
            }
        }
    }
    void messageConsumed() override { rmtDelivered_ = true; }

private:
    static constexpr std::size_t kMaxMessage = 1 << 20;

    bool sentSinceClear(std::uint32_t id) const
    {
        using proto::hislip::kFirstMessageId;
        if (lastSentId_ == kFirstMessageId - 2)
            return false;
        return id - kFirstMessageId <= lastSentId_ - kFirstMessageId;
    }

    static ViStatus initializationFailed(ViStatus s, const std::string& place, const char* step, std::string& failure)
    {
        failure = s == VI_ERROR_TMO ? place + " did not answer the HiSLIP " + step + " within the time-out."
                  : s == VI_ERROR_CONN_LOST
                      ? place + " closed the connection at the HiSLIP " + step + " (is it a HiSLIP server?)."
                      : place + " gave no valid answer to the HiSLIP " + step + " (is it a HiSLIP server?).";
        return s == VI_ERROR_TMO ? VI_ERROR_TMO : s == VI_ERROR_CONN_LOST ? VI_ERROR_RSRC_NFOUND : VI_ERROR_IO;
    }

    // The server answered an initialization step with something else: a
    // fatal error (with its text), an error, or a message out of place.
    static ViStatus refused(const proto::hislip::Header& h, const std::string& payload, const std::string& place,
                            const char* step, std::string& failure)
    {
        using namespace proto::hislip;
        static const char* const kFatalCodes[] = {
            "unidentified error", "poorly formed message header", "attempt to use a connection without both channels",
            "invalid initialization sequence", "server refused the connection: maximum number of clients exceeded"};
        std::string text;
        for (unsigned char c : payload.substr(0, 200))
            text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        if (h.type == FatalError || h.type == Error) {
            const char* meaning = h.type == FatalError && h.control < std::size(kFatalCodes) ? kFatalCodes[h.control]
                                                                                             : "server-defined";
            failure = "The HiSLIP server at " + place + " answered the " + step + " with " +
                      (h.type == FatalError ? "fatal error " : "error ") + std::to_string(h.control) + " (" + meaning +
                      ")" + (text.empty() ? "." : ": \"" + text + "\".");
            return h.type == FatalError && h.control == 4 ? VI_ERROR_RSRC_BUSY : VI_ERROR_IO;
        }
        failure = "The HiSLIP server at " + place + " answered the " + step + " with message type " +
                  std::to_string(h.type) + ".";
        return VI_ERROR_IO;
    }

    Resource resource_;
    bool broken_ = false;  // a send failed: only a new session is in step
    static constexpr int kMaxNoticesDropped = 64;

    // The next message of the asynchronous channel. A garbled one leaves
    // the channel out of frame: only a new session is in step.
    ViStatus receiveNotice(proto::hislip::Header& h, std::string& payload, const net::Deadline& deadline)
    {
        ViStatus s = asyncIncoming_.receive(async_, h, payload, 4096, deadline);
        if (s == VI_ERROR_IO || s == VI_ERROR_CONN_LOST)
            broken_ = true;
        return s;
    }

    // Drops the notices already received, under asyncMutex_: service
    // requests so far are old news, and a late status answer goes with them.
    void dropNotices()
    {
        pendingServiceRequests_ = 0;
        for (int i = 0; i < kMaxNoticesDropped; ++i) {
            proto::hislip::Header h;
            std::string payload;
            if (receiveNotice(h, payload, net::Deadline::afterMs(0, &interrupter())) != VI_SUCCESS)
                return;
        }
    }
    int sync_ = -1;
    int async_ = -1;
    std::mutex syncMutex_;
    std::mutex asyncMutex_;
    std::uint32_t messageId_ = proto::hislip::kFirstMessageId;
    std::uint32_t lastSentId_ = proto::hislip::kFirstMessageId - 2;
    std::atomic<bool> rmtDelivered_{false};
    std::size_t serverMaxMessage_ = kMaxMessage;
    proto::hislip::Receiver incoming_;       // the synchronous channel
    proto::hislip::Receiver asyncIncoming_;  // the asynchronous channel, under asyncMutex_
    bool serviceRequests_ = false;            // under asyncMutex_
    unsigned pendingServiceRequests_ = 0;     // under asyncMutex_
};

// ---------------------------------------------------------------- VXI-11
class Vxi11Transport final : public Transport {
public:
    ~Vxi11Transport() override
    {
        // A link whose channel still waits for the reply of an abandoned call
        // is left to the instrument, which ends it with the connection.
        if (fd_ >= 0 && linkOpen_ && !callPending_) {
            std::string results;
            if (interruptChannel_)
                call(proto::vxi11::DestroyIntrChan, {}, results, net::Deadline::afterMs(1000), 0);
            proto::XdrWriter w;
            w.u32(link_);
            call(proto::vxi11::DestroyLink, w.bytes(), results, net::Deadline::afterMs(1000), 0);
        }
        net::closeSocket(interruptFd_);
        net::closeSocket(interruptListener_);
        net::closeSocket(fd_);
        net::closeSocket(abortFd_);
    }

    ViStatus open(const Resource& r, const net::Deadline& deadline, std::string& failure)
    {
        resource_ = r;
        unsigned port = 0;
        ViStatus s = lookUpPort(r.host, deadline, port, failure);
        if (s < 0)
            return s;
        std::string place = hostPart(r.host) + " port " + std::to_string(port);
        fd_ = net::connectTcp(r.host, port, deadline, s, &failure);
        if (fd_ < 0) {
            failure = "The VXI-11 core channel the port mapper named: " + failure;
            return s;
        }
        proto::XdrWriter w;
        w.i32(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(this) & 0x7FFFFFFF));
        w.u32(0);  // no lock
        w.u32(0);  // lock time-out
        w.opaque(r.deviceName);
        std::string results;
        if ((s = call(proto::vxi11::CreateLink, w.bytes(), results, deadline, 0)) < 0) {
            failure = s == VI_ERROR_TMO ? place + " did not answer the VXI-11 create_link within the time-out."
                                        : place + " gave no valid answer to the VXI-11 create_link.";
            return s == VI_ERROR_TMO ? VI_ERROR_TMO : VI_ERROR_IO;
        }
        proto::XdrReader rd(results);
        std::int32_t error = 0;
        std::uint32_t abortPort = 0;
        if (!rd.i32(error) || !rd.u32(link_) || !rd.u32(abortPort) || !rd.u32(maxReceive_)) {
            failure = place + " answered the VXI-11 create_link with a reply too short to read.";
            return VI_ERROR_IO;
        }
        if (error != 0) {
            failure = "The instrument at " + place + " refused the VXI-11 link to \"" + r.deviceName + "\": error " +
                      std::to_string(error) + " (" + errorText(error) + ").";
            return error == proto::vxi11::OutOfResources ? VI_ERROR_RSRC_BUSY
                   : error == proto::vxi11::DeviceLocked ? VI_ERROR_RSRC_LOCKED
                                                         : VI_ERROR_RSRC_NFOUND;
        }
        linkOpen_ = true;
        maxReceive_ = std::clamp<std::uint32_t>(maxReceive_, 64, kMaxChunk);
        // The abort channel ends a call the core channel is blocked in (a
        // device_read waiting for a silent instrument). Without one, such a
        // link can only be given up for a new one.
        if (abortPort > 0 && abortPort < 65536) {
            ViStatus ignored = VI_SUCCESS;
            abortFd_ = net::connectTcp(r.host, abortPort, deadline, ignored);
        }
        return VI_SUCCESS;
    }

    ViStatus resync(const net::Deadline& deadline) override
    {
        if (callPending_ || fd_ < 0) {
            // The instrument still works on a call we gave up waiting for, and
            // serves nothing else on this channel until it ends: abort it, or
            // when that cannot be done, take a new link.
            ViStatus s = abortPending(deadline);
            if (s < 0) {
                if (s == VI_ERROR_ABORT)
                    return s;
                if ((s = reconnect(deadline)) < 0)
                    return s;
            }
        }
        return clear(deadline);
    }

    ViStatus write(const char* data, std::size_t size, bool end, const net::Deadline& deadline) override
    {
        do {
            std::size_t n = std::min<std::size_t>(size, maxReceive_);
            bool last = n == size;
            proto::XdrWriter w;
            w.u32(link_);
            w.u32(ioTimeout(deadline));
            w.u32(0);  // lock time-out
            w.u32((last && end) ? proto::vxi11::kFlagEnd : 0);
            w.opaque(std::string_view(data, n));
            std::string results;
            ViStatus s = call(proto::vxi11::DeviceWrite, w.bytes(), results, deadline, kReplyGrace);
            if (s < 0)
                return s;
            proto::XdrReader rd(results);
            std::int32_t error = 0;
            std::uint32_t written = 0;
            if (!rd.i32(error) || !rd.u32(written))
                return VI_ERROR_IO;
            if (error != 0)
                return deviceError(error);
            if (written == 0 || written > n)
                return VI_ERROR_IO;
            data += written;
            size -= written;
        } while (size > 0);
        return VI_SUCCESS;
    }

    ViStatus readStatusByte(ViUInt16& stb, const net::Deadline& deadline) override
    {
        std::string results;
        ViStatus s = call(proto::vxi11::DeviceReadStb, genericParameters(deadline), results, deadline, kReplyGrace);
        if (s < 0)
            return s;
        proto::XdrReader rd(results);
        std::int32_t error = 0;
        std::uint32_t value = 0;
        if (!rd.i32(error) || !rd.u32(value))
            return VI_ERROR_IO;
        if (error != 0)
            return deviceError(error);
        stb = static_cast<ViUInt16>(value & 0xFF);
        return VI_SUCCESS;
    }

    ViStatus clear(const net::Deadline& deadline) override
    {
        std::string results;
        ViStatus s = call(proto::vxi11::DeviceClear, genericParameters(deadline), results, deadline, kReplyGrace);
        if (s < 0)
            return s;
        proto::XdrReader rd(results);
        std::int32_t error = 0;
        if (!rd.i32(error))
            return VI_ERROR_IO;
        discardInput();
        // Service requests raised before the clear belong to what it ended.
        if (serviceRequests_)
            discardServiceRequests();
        return error ? deviceError(error) : VI_SUCCESS;
    }

    // The interrupt channel: a small RPC server of ours on the address the
    // core channel uses, which the instrument calls with device_intr_srq.
    ViStatus enableServiceRequests(const net::Deadline& deadline) override
    {
        using namespace proto::vxi11;
        serviceRequestsWanted_ = true;
        if (serviceRequests_)
            return VI_SUCCESS;
        if (interruptRefused_)
            return VI_ERROR_NSUP_MECH;
        std::string results;
        std::int32_t error = 0;
        if (!interruptChannel_) {
            // create_intr_chan carries an IPv4 address only.
            sockaddr_in local{};
            socklen_t length = sizeof local;
            char address[INET_ADDRSTRLEN] = {};
            unsigned port = 0;
            if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
                !::inet_ntop(AF_INET, &local.sin_addr, address, sizeof address) ||
                (interruptListener_ = net::listenTcp(address, 0, port)) < 0) {
                interruptRefused_ = true;
                return VI_ERROR_NSUP_MECH;
            }
            proto::XdrWriter w;
            w.u32(ntohl(local.sin_addr.s_addr));
            w.u32(port);
            w.u32(kInterruptProgram);
            w.u32(kInterruptVersion);
            w.u32(kFamilyTcp);
            ViStatus s = call(CreateIntrChan, w.bytes(), results, deadline, kReplyGrace);
            proto::XdrReader rd(results);
            if (s < 0 || !rd.i32(error) || error != NoError) {
                net::closeSocket(interruptListener_);
                if (linkFailed(s))
                    return s;  // the link failed, not the request: it may be asked again
                interruptRefused_ = true;
                return VI_ERROR_NSUP_MECH;
            }
            interruptChannel_ = true;
        }
        proto::XdrWriter w;
        w.u32(link_);
        w.u32(1);  // enable
        w.opaque("tivarel");
        ViStatus s = call(DeviceEnableSrq, w.bytes(), results, deadline, kReplyGrace);
        if (linkFailed(s))
            return s;
        proto::XdrReader rd(results);
        if (s < 0 || !rd.i32(error) || error != NoError) {
            interruptRefused_ = true;
            return VI_ERROR_NSUP_MECH;
        }
        serviceRequests_ = true;
        return VI_SUCCESS;
    }

    void discardServiceRequests() override
    {
        // Only what is there already: an abort stops the draining too.
        for (int i = 0; i < kMaxInterruptsDropped; ++i)
            if (takeInterrupts(net::Deadline::afterMs(0, &interrupter())) != VI_SUCCESS)
                break;
        pendingServiceRequests_ = 0;
    }

    ViStatus waitForServiceRequest(const net::Deadline& deadline) override
    {
        if (!serviceRequests_)
            return VI_ERROR_NENABLED;
        while (pendingServiceRequests_ == 0) {
            ViStatus s = takeInterrupts(deadline);
            if (s < 0)
                return s;
        }
        --pendingServiceRequests_;
        return VI_SUCCESS;
    }
protected:
    ViStatus fetch(std::size_t, ByteBuffer& chunk, bool& ends, const net::Deadline& deadline) override
    {
        for (;;) {
            // As much as the device has of this answer: a device_read never
            // passes the end of a message, so the rest waits here for the
            // caller's next read instead of costing another call.
            proto::XdrWriter w;
            w.u32(link_);
            w.u32(static_cast<std::uint32_t>(kMaxChunk));
            w.u32(ioTimeout(deadline));
            w.u32(0);
            w.u32(0);  // flags: no termination character at the device
            w.u32(0);
            std::string_view results;
            ViStatus s = callView(proto::vxi11::DeviceRead, w.bytes(), results, deadline, kReplyGrace);
            if (s < 0)
                return s;
            proto::XdrReader rd(results);
            std::int32_t error = 0;
            std::uint32_t reason = 0;
            std::string_view data;
            if (!rd.i32(error) || !rd.u32(reason) || !rd.opaque(data, kMaxChunk))
                return VI_ERROR_IO;
            if (error != 0)
                return deviceError(error);
            ends = (reason & proto::vxi11::kReasonEnd) != 0;
            if (data.empty() && !ends)
                continue;
            // The reply itself becomes the chunk, its data where it lies: no copy.
            chunk.swap(reply_);
            chunkStart_ = static_cast<std::size_t>(data.data() - chunk.data());
            chunk.resize(chunkStart_ + data.size());
            return VI_SUCCESS;
        }
    }

private:
    static constexpr std::size_t kMaxChunk = 1 << 20;
    // The device answers within io_timeout; the reply may take a little longer on the wire.
    static constexpr ViUInt32 kReplyGrace = 1000;
    static constexpr ViUInt32 kAbortRepeatMs = 200;

    static ViUInt32 ioTimeout(const net::Deadline& d) { return d.remainingMs(); }

    std::string genericParameters(const net::Deadline& deadline) const
    {
        proto::XdrWriter w;
        w.u32(link_);
        w.u32(0);  // flags
        w.u32(0);  // lock time-out
        w.u32(ioTimeout(deadline));
        return w.bytes();
    }

    static const char* errorText(std::int32_t error)
    {
        switch (error) {
        case proto::vxi11::SyntaxError: return "syntax error";
        case proto::vxi11::DeviceNotAccessible: return "device not accessible";
        case proto::vxi11::InvalidLinkIdentifier: return "invalid link identifier";
        case proto::vxi11::ParameterError: return "parameter error";
        case proto::vxi11::OperationNotSupported: return "operation not supported";
        case proto::vxi11::OutOfResources: return "out of resources";
        case proto::vxi11::DeviceLocked: return "device locked by another link";
        case proto::vxi11::IoTimeout: return "I/O time-out";
        case proto::vxi11::IoError: return "I/O error";
        case proto::vxi11::Abort: return "aborted";
        default: return "unknown error";
        }
    }

    // Ends the call the core channel waits on with device_abort on the abort
    // channel; its reply (the abort error) is skipped by the next call.
    ViStatus abortPending(const net::Deadline& deadline)
    {
        if (abortFd_ < 0 || fd_ < 0)
            return VI_ERROR_NSUP_OPER;
        // The abort may reach the instrument before the call it is meant for
        // (a separate connection): until that call's reply comes, it is sent
        // again now and then.
        for (;;) {
            proto::XdrWriter w;
            w.u32(link_);
            std::string_view results;
            ViStatus s = rpcCall(abortFd_, abortReceiver_, proto::vxi11::kAsyncProgram, proto::vxi11::kAsyncVersion,
                                 proto::vxi11::DeviceAbort, w.bytes(), results, deadline, 0);
            if (s < 0) {
                if (s != VI_ERROR_ABORT) {
                    net::closeSocket(abortFd_);
                    abortReceiver_.clear();
                }
                return s;
            }
            s = awaitPendingReply(deadline.cappedAtMs(kAbortRepeatMs));
            if (s != VI_ERROR_TMO || deadline.expired())
                return s;
        }
    }

    // Reads replies on the core channel up to that of the call still pending.
    ViStatus awaitPendingReply(const net::Deadline& deadline)
    {
        while (callPending_) {
            ViStatus s = receiver_.receive(fd_, reply_, kMaxChunk + 4096, deadline);
            if (s == VI_ERROR_IO)
                dropCoreChannel();
            if (s < 0)
                return s;
            proto::XdrReader rd(std::string_view(reply_.data(), reply_.size()));
            std::uint32_t xid = 0;
            if (rd.u32(xid) && xid == pendingXid_)
                callPending_ = false;
        }
        return VI_SUCCESS;
    }

    // A new core channel and link in place of one that is out of step. The
    // interrupt channel belonged to the old connection: service requests,
    // when they were asked for, are asked for again on the new link.
    ViStatus reconnect(const net::Deadline& deadline)
    {
        dropCoreChannel();
        net::closeSocket(abortFd_);
        abortReceiver_.clear();
        net::closeSocket(interruptFd_);
        net::closeSocket(interruptListener_);
        interruptReceiver_.clear();
        interruptChannel_ = false;
        interruptRefused_ = false;
        serviceRequests_ = false;
        pendingServiceRequests_ = 0;
        linkOpen_ = false;
        discardInput();
        setMidMessage(false);
        std::string failure;
        ViStatus s = open(resource_, deadline, failure);
        if (s >= 0 && serviceRequestsWanted_) {
            // Refused service requests leave the session usable (waits poll
            // instead); a link that fails here has not been put right.
            ViStatus srq = enableServiceRequests(deadline);
            if (linkFailed(srq))
                s = srq;
        }
        if (s < 0)
            dropCoreChannel();
        return s < 0 ? (s == VI_ERROR_ABORT || s == VI_ERROR_TMO ? s : VI_ERROR_CONN_LOST) : VI_SUCCESS;
    }

    // Gives up the core channel; only a new link (reconnect) serves again.
    void dropCoreChannel()
    {
        net::closeSocket(fd_);
        receiver_.clear();
        callPending_ = false;
    }

    // A failure of the link itself (the core channel given up, no answer,
    // an abort) rather than the instrument refusing the request.
    bool linkFailed(ViStatus s) const
    {
        return s == VI_ERROR_TMO || s == VI_ERROR_CONN_LOST || s == VI_ERROR_ABORT || (s < 0 && fd_ < 0);
    }

    static ViStatus deviceError(std::int32_t error)
    {
        switch (error) {
        case proto::vxi11::IoTimeout:
            return VI_ERROR_TMO;
        case proto::vxi11::InvalidLinkIdentifier:
        case proto::vxi11::DeviceNotAccessible:
            return VI_ERROR_CONN_LOST;
        case proto::vxi11::Abort:
            return VI_ERROR_ABORT;
        default:
            return VI_ERROR_IO;
        }
    }

    ViStatus call(std::uint32_t procedure, const std::string& arguments, std::string& results,
                  const net::Deadline& deadline, ViUInt32 graceMs)
    {
        std::string_view view;
        ViStatus s = callView(procedure, arguments, view, deadline, graceMs);
        results.assign(view);
        return s;
    }

    // The results stay in the reply buffer until the next call.
    ViStatus callView(std::uint32_t procedure, std::string_view arguments, std::string_view& results,
                      const net::Deadline& deadline, ViUInt32 graceMs)
    {
        return rpcCall(fd_, receiver_, proto::vxi11::kCoreProgram, proto::vxi11::kCoreVersion, procedure, arguments,
                       results, deadline, graceMs);
    }

    ViStatus rpcCall(int fd, proto::rpc::RecordReceiver& receiver, std::uint32_t program, std::uint32_t version,
                     std::uint32_t procedure, std::string_view arguments, std::string_view& results,
                     const net::Deadline& deadline, ViUInt32 graceMs)
    {
        results = {};
        if (fd < 0)
            return VI_ERROR_CONN_LOST;
        if (deadline.interrupted())
            return VI_ERROR_ABORT;  // nothing sent: the channel stays in frame
        proto::rpc::Call c;
        c.xid = ++xid_;
        c.program = program;
        c.version = version;
        c.procedure = procedure;
        // Until its reply is read, the core channel is busy with this call.
        bool core = fd == fd_;
        if (core) {
            callPending_ = true;
            pendingXid_ = c.xid;
        }
        ViStatus s = proto::rpc::sendRecord(fd, proto::rpc::encodeCallHeader(c), arguments, deadline);
        if (s < 0) {
            // Part of the record may have gone out: the channel is out of
            // frame, and only a new link puts it right.
            if (core)
                dropCoreChannel();
            return s;
        }
        net::Deadline replyDeadline = deadline.extendedByMs(graceMs);
        for (;;) {
            // A record cut off by a time-out stays in the receiver: the next
            // receive on this channel takes it whole.
            s = receiver.receive(fd, reply_, kMaxChunk + 4096, replyDeadline);
            if (s == VI_ERROR_IO && core)
                dropCoreChannel();  // a record too long to be ours: out of frame
            if (s < 0)
                return s;
            std::string_view reply(reply_.data(), reply_.size());
            s = proto::rpc::decodeReply(reply, c.xid, results);
            if (core) {
                proto::XdrReader rd(reply);
                std::uint32_t xid = 0;
                if (rd.u32(xid) && xid == c.xid)
                    callPending_ = false;
            }
            if (s == VI_ERROR_IO && reply.size() >= 4 && reply.substr(0, 4) != std::string_view("\0\0\0\0", 4)) {
                // A late reply to an earlier, timed-out call: skip it.
                proto::XdrReader rd(reply);
                std::uint32_t xid = 0;
                if (rd.u32(xid) && xid < c.xid)
                    continue;
            }
            return s;
        }
    }

    // Takes what the interrupt channel has before the deadline: the
    // instrument's connection, and its calls (each device_intr_srq counts one
    // service request). VI_ERROR_TMO when nothing came, VI_ERROR_ABORT when
    // the deadline's interrupter ends the wait.
    ViStatus takeInterrupts(const net::Deadline& deadline)
    {
        namespace rpc = proto::rpc;
        if (interruptListener_ < 0)
            return VI_ERROR_NENABLED;
        const net::Interrupter* interrupter = deadline.interrupter();
        pollfd watched[4] = {{interruptListener_, POLLIN, 0},
                             {interruptFd_, POLLIN, 0},
                             {fd_, 0, 0},
                             {interrupter ? interrupter->fd() : -1, POLLIN, 0}};
        int r = ::poll(watched, 4, deadline.pollTimeoutMs());
        if (r == 0)
            return VI_ERROR_TMO;
        if (r < 0)
            return errno == EINTR ? VI_SUCCESS : VI_ERROR_IO;
        if (watched[3].revents & POLLIN)
            return VI_ERROR_ABORT;
        if (watched[2].revents || (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return VI_ERROR_CONN_LOST;
        if (watched[0].revents & POLLIN) {
            int fd = ::accept4(interruptListener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {  // the instrument connects anew after it lost the channel
                net::closeSocket(interruptFd_);
                interruptReceiver_.clear();
                interruptFd_ = fd;
            }
        }
        if (watched[1].revents) {
            std::string message;
            rpc::Call call;
            ViStatus s = interruptReceiver_.receive(interruptFd_, message, 4096,
                                                    net::Deadline::afterMs(kReplyGrace, interrupter));
            if (s == VI_ERROR_ABORT)
                return s;  // what came of the call stays in the receiver
            if (s != VI_SUCCESS || !rpc::decodeCall(message, call)) {
                net::closeSocket(interruptFd_);  // closed or garbled: wait for a new connection
                interruptReceiver_.clear();
                return VI_SUCCESS;
            }
            bool request =
                call.program == proto::vxi11::kInterruptProgram && call.procedure == proto::vxi11::DeviceIntrSrq;
            if (request)
                ++pendingServiceRequests_;
            // The call is one-way; a void reply costs nothing and lets an
            // instrument that waits for one go on at once.
            rpc::sendRecord(interruptFd_, request ? rpc::encodeReply(call.xid, {}) : rpc::encodeReplyError(call.xid, 1),
                            net::Deadline::afterMs(kReplyGrace, interrupter));
        }
        return VI_SUCCESS;
    }

    ViStatus lookUpPort(const std::string& host, const net::Deadline& deadline, unsigned& port, std::string& failure)
    {
        unsigned mapperPort = proto::rpc::kPortmapperPort;
        if (const char* env = std::getenv("TIVAREL_VXI11_PORTMAPPER_PORT")) {
            long v = std::strtol(env, nullptr, 10);
            if (v > 0 && v < 65536)
                mapperPort = static_cast<unsigned>(v);
        }
        std::string place = hostPart(host) + " port " + std::to_string(mapperPort);
        ViStatus s = VI_SUCCESS;
        int fd = net::connectTcp(host, mapperPort, deadline, s, &failure);
        if (fd < 0) {
            failure = "No VXI-11 port mapper: " + failure;
            return s;
        }
        proto::XdrWriter w;
        w.u32(proto::vxi11::kCoreProgram);
        w.u32(proto::vxi11::kCoreVersion);
        w.u32(proto::rpc::kIpProtocolTcp);
        w.u32(0);
        std::string_view results;
        proto::rpc::RecordReceiver receiver;
        s = rpcCall(fd, receiver, proto::rpc::kPortmapperProgram, proto::rpc::kPortmapperVersion,
                    proto::rpc::kPortmapperGetPort, w.bytes(), results, deadline, 0);
        net::closeSocket(fd);
        proto::XdrReader rd(results);
        std::uint32_t value = 0;
        if (s == VI_ERROR_TMO) {
            failure = "The port mapper at " + place + " did not answer within the time-out.";
            return VI_ERROR_TMO;
        }
        if (s < 0 || !rd.u32(value)) {
            failure = "The port mapper at " + place + " gave no valid answer (is it an ONC RPC port mapper?).";
            return s == VI_ERROR_ABORT ? s : VI_ERROR_IO;
        }
        if (value == 0 || value > 65535) {
            failure = "The port mapper at " + place + " knows no VXI-11 instrument service on that host.";
            return VI_ERROR_RSRC_NFOUND;
        }
        port = value;
        return VI_SUCCESS;
    }

    static constexpr int kMaxInterruptsDropped = 64;
    Resource resource_;
    int fd_ = -1;
    int abortFd_ = -1;
    std::uint32_t link_ = 0;
    std::uint32_t maxReceive_ = 4096;
    std::uint32_t xid_ = 0x54560000;
    bool linkOpen_ = false;
    bool callPending_ = false;
    std::uint32_t pendingXid_ = 0;
    proto::rpc::RecordReceiver receiver_;       // the core channel
    proto::rpc::RecordReceiver abortReceiver_;  // the abort channel
    ByteBuffer reply_;  // the last reply of the core channel
    int interruptListener_ = -1;
    int interruptFd_ = -1;
    proto::rpc::RecordReceiver interruptReceiver_;
    bool interruptChannel_ = false;        // create_intr_chan succeeded
    bool interruptRefused_ = false;        // ... or failed: not asked again
    bool serviceRequestsWanted_ = false;   // asked for: a new link asks again
    bool serviceRequests_ = false;
    unsigned pendingServiceRequests_ = 0;
};

}  // namespace

ViStatus openTransport(const Resource& r, const net::Deadline& deadline, std::unique_ptr<Transport>& out,
                       std::string& failure)
{
    failure.clear();
    switch (r.protocol) {
    case Resource::Protocol::RawSocket: {
        ViStatus s = VI_SUCCESS;
        int fd = net::connectTcp(r.host, r.port, deadline, s, &failure);
        if (fd < 0)
            return s;
        out = std::make_unique<SocketTransport>(r, fd);
        return VI_SUCCESS;
    }
    case Resource::Protocol::Hislip: {
        auto t = std::make_unique<HislipTransport>();
        ViStatus s = t->open(r, deadline, failure);
        if (s < 0)
            return s;
        out = std::move(t);
        return VI_SUCCESS;
    }
    case Resource::Protocol::Vxi11: {
        auto t = std::make_unique<Vxi11Transport>();
        ViStatus s = t->open(r, deadline, failure);
        if (s < 0)
            return s;
        out = std::move(t);
        return VI_SUCCESS;
    }
    case Resource::Protocol::None:
        break;
    }
    failure = "No built-in transport serves " + r.canonical + ".";
    return VI_ERROR_RSRC_NFOUND;
}

}  // namespace tivarel::visa
