#include "transport.h"

#include "protocol.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

namespace tivarel::visa {

namespace {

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
    for (;;) {
        if (position_ == pending_.size()) {
            pending_.clear();
            position_ = 0;
            bool ends = false;
            ViStatus s = fetch(size - received, pending_, ends, deadline);
            if (s < 0) {
                pending_.clear();
                return s;
            }
            pendingEndsMessage_ = ends;
            if (pending_.empty() && ends) {  // an empty message: END without data
                messageConsumed();
                return VI_SUCCESS;
            }
        }
        std::size_t available = pending_.size() - position_;
        std::size_t n = std::min(available, size - received);
        bool termHit = false;
        if (termChar >= 0 && termChar <= 255) {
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
        if (end && size > 0 && data[size - 1] != '\n') {
            std::string line(data, size);
            line += '\n';
            return net::sendAll(fd_, line.data(), line.size(), deadline);
        }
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
    ViStatus fetch(std::size_t wanted, std::vector<char>& chunk, bool& ends, const net::Deadline& deadline) override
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
            s = receive(async_, h, payload, 4096, deadline);
            if (s < 0)
                break;
            if (h.type == AsyncStatusResponse) {
                stb = h.control;
                return VI_SUCCESS;
            }
            if (h.type == FatalError)
                return VI_ERROR_IO;
            // Service requests and other asynchronous notices are skipped.
        }
        return s;
    }

    ViStatus clear(const net::Deadline& deadline) override
    {
        using namespace proto::hislip;
        std::scoped_lock lock(syncMutex_, asyncMutex_);
        Header h;
        h.type = AsyncDeviceClear;
        ViStatus s = send(async_, h, {}, deadline);
        std::string payload;
        while (s >= 0) {
            s = receive(async_, h, payload, kMaxMessage, deadline);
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
        lastSentId_ = kFirstMessageId - 2;
        rmtDelivered_ = false;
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
        using namespace proto::hislip;
        for (;;) {
            if (incoming_.size() >= kHeaderSize) {
                if (!decodeHeader(reinterpret_cast<const unsigned char*>(incoming_.data()), h) ||
                    h.payloadLength > kMaxMessage)
                    return VI_ERROR_IO;
                std::size_t total = kHeaderSize + static_cast<std::size_t>(h.payloadLength);
                if (incoming_.size() >= total) {
                    payload.assign(incoming_, kHeaderSize, total - kHeaderSize);
                    incoming_.erase(0, total);
                    return VI_SUCCESS;
                }
            }
            char buffer[65536];
            std::size_t got = 0;
            ViStatus s = net::receiveSome(sync_, buffer, sizeof buffer, got, deadline);
            if (s < 0)
                return s;
            incoming_.append(buffer, got);
        }
    }

    ViStatus fetch(std::size_t, std::vector<char>& chunk, bool& ends, const net::Deadline& deadline) override
    {
        using namespace proto::hislip;
        std::lock_guard lock(syncMutex_);
        for (;;) {
            Header h;
            std::string payload;
            ViStatus s = receiveMessage(h, payload, deadline);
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
                if (payload.empty() && h.type == Data)
                    continue;
                chunk.assign(payload.begin(), payload.end());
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
    int sync_ = -1;
    int async_ = -1;
    std::mutex syncMutex_;
    std::mutex asyncMutex_;
    std::uint32_t messageId_ = proto::hislip::kFirstMessageId;
    std::uint32_t lastSentId_ = proto::hislip::kFirstMessageId - 2;
    std::atomic<bool> rmtDelivered_{false};
    std::size_t serverMaxMessage_ = kMaxMessage;
    std::string incoming_;  // received bytes of the synchronous channel not yet taken
};

// ---------------------------------------------------------------- VXI-11
class Vxi11Transport final : public Transport {
public:
    ~Vxi11Transport() override
    {
        // A link whose channel still waits for the reply of an abandoned call
        // is left to the instrument, which ends it with the connection.
        if (fd_ >= 0 && linkOpen_ && !callPending_) {
            proto::XdrWriter w;
            w.u32(link_);
            std::string results;
            call(proto::vxi11::DestroyLink, w.bytes(), results, net::Deadline::afterMs(1000), 0);
        }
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
        return error ? deviceError(error) : VI_SUCCESS;
    }

protected:
    ViStatus fetch(std::size_t wanted, std::vector<char>& chunk, bool& ends, const net::Deadline& deadline) override
    {
        for (;;) {
            proto::XdrWriter w;
            w.u32(link_);
            w.u32(static_cast<std::uint32_t>(std::clamp(wanted, std::size_t(4096), kMaxChunk)));
            w.u32(ioTimeout(deadline));
            w.u32(0);
            w.u32(0);  // flags: no termination character at the device
            w.u32(0);
            std::string results;
            ViStatus s = call(proto::vxi11::DeviceRead, w.bytes(), results, deadline, kReplyGrace);
            if (s < 0)
                return s;
            proto::XdrReader rd(results);
            std::int32_t error = 0;
            std::uint32_t reason = 0;
            std::string data;
            if (!rd.i32(error) || !rd.u32(reason) || !rd.opaque(data, kMaxChunk))
                return VI_ERROR_IO;
            if (error != 0)
                return deviceError(error);
            ends = (reason & proto::vxi11::kReasonEnd) != 0;
            if (data.empty() && !ends)
                continue;
            chunk.assign(data.begin(), data.end());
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
            std::string results;
            ViStatus s = rpcCall(abortFd_, proto::vxi11::kAsyncProgram, proto::vxi11::kAsyncVersion,
                                 proto::vxi11::DeviceAbort, w.bytes(), results, deadline, 0);
            if (s < 0) {
                if (s != VI_ERROR_ABORT)
                    net::closeSocket(abortFd_);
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
            std::string reply;
            ViStatus s = proto::rpc::receiveRecord(fd_, reply, kMaxChunk + 4096, deadline);
            if (s == VI_ERROR_IO)
                net::closeSocket(fd_);
            if (s < 0)
                return s;
            proto::XdrReader rd(reply);
            std::uint32_t xid = 0;
            if (rd.u32(xid) && xid == pendingXid_)
                callPending_ = false;
        }
        return VI_SUCCESS;
    }

    // A new core channel and link in place of one that is out of step.
    ViStatus reconnect(const net::Deadline& deadline)
    {
        net::closeSocket(fd_);
        net::closeSocket(abortFd_);
        linkOpen_ = false;
        callPending_ = false;
        discardInput();
        setMidMessage(false);
        std::string failure;
        ViStatus s = open(resource_, deadline, failure);
        if (s < 0)
            net::closeSocket(fd_);
        return s < 0 ? (s == VI_ERROR_ABORT || s == VI_ERROR_TMO ? s : VI_ERROR_CONN_LOST) : VI_SUCCESS;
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
        return rpcCall(fd_, proto::vxi11::kCoreProgram, proto::vxi11::kCoreVersion, procedure, arguments, results,
                       deadline, graceMs);
    }

    ViStatus rpcCall(int fd, std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                     const std::string& arguments, std::string& results, const net::Deadline& deadline,
                     ViUInt32 graceMs)
    {
        if (fd < 0)
            return VI_ERROR_CONN_LOST;
        proto::rpc::Call c;
        c.xid = ++xid_;
        c.program = program;
        c.version = version;
        c.procedure = procedure;
        c.arguments = arguments;
        // Until its reply is read, the core channel is busy with this call.
        bool core = fd == fd_;
        if (core) {
            callPending_ = true;
            pendingXid_ = c.xid;
        }
        ViStatus s = proto::rpc::sendRecord(fd, proto::rpc::encodeCall(c), deadline);
        if (s < 0) {
            // Part of the record may have gone out: the channel is out of
            // frame, and only a new link puts it right.
            if (core)
                net::closeSocket(fd_);
            return s;
        }
        net::Deadline replyDeadline = deadline.extendedByMs(graceMs);
        for (;;) {
            std::string reply;
            s = proto::rpc::receiveRecord(fd, reply, kMaxChunk + 4096, replyDeadline);
            if (s == VI_ERROR_IO && core)
                net::closeSocket(fd_);  // a record too long to be ours: out of frame
            if (s < 0)
                return s;
            s = proto::rpc::decodeReply(reply, c.xid, results);
            if (core) {
                proto::XdrReader rd(reply);
                std::uint32_t xid = 0;
                if (rd.u32(xid) && xid == c.xid)
                    callPending_ = false;
            }
            if (s == VI_ERROR_IO && reply.size() >= 4 && reply.compare(0, 4, std::string(4, '\0')) != 0) {
                // A late reply to an earlier, timed-out call: skip it.
                proto::XdrReader rd(reply);
                std::uint32_t xid = 0;
                if (rd.u32(xid) && xid < c.xid)
                    continue;
            }
            return s;
        }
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
        std::string results;
        s = rpcCall(fd, proto::rpc::kPortmapperProgram, proto::rpc::kPortmapperVersion,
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

    Resource resource_;
    int fd_ = -1;
    int abortFd_ = -1;
    std::uint32_t link_ = 0;
    std::uint32_t maxReceive_ = 4096;
    std::uint32_t xid_ = 0x54560000;
    bool linkOpen_ = false;
    bool callPending_ = false;
    std::uint32_t pendingXid_ = 0;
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
