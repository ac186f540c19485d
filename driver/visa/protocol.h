// Wire formats of the LAN instrument protocols: HiSLIP message headers, and
// ONC RPC with XDR for VXI-11 (record marking, call and reply messages).
// Used by the VISA transports (client side) and the simulated analyzer
// (server side). Parsers check every length against the data they hold.
#pragma once

#include "net.h"
#include "visa.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tivarel::proto {

// ---------------------------------------------------------------- HiSLIP
namespace hislip {
inline constexpr unsigned kDefaultPort = 4880;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint16_t kProtocolVersion = 0x0100;  // 1.0
inline constexpr std::uint32_t kFirstMessageId = 0xFFFFFF00u;

enum MessageType : std::uint8_t {
    Initialize = 0,
    InitializeResponse = 1,
    FatalError = 2,
    Error = 3,
    AsyncLock = 4,
    AsyncLockResponse = 5,
    Data = 6,
    DataEnd = 7,
    DeviceClearComplete = 8,
    DeviceClearAcknowledge = 9,
    AsyncRemoteLocalControl = 10,
    AsyncRemoteLocalResponse = 11,
    Trigger = 12,
    Interrupted = 13,
    AsyncInterrupted = 14,
    AsyncMaximumMessageSize = 15,
    AsyncMaximumMessageSizeResponse = 16,
    AsyncInitialize = 17,
    AsyncInitializeResponse = 18,
    AsyncDeviceClear = 19,
    AsyncServiceRequest = 20,
    AsyncStatusQuery = 21,
    AsyncStatusResponse = 22,
    AsyncDeviceClearAcknowledge = 23,
    AsyncLockInfo = 24,
    AsyncLockInfoResponse = 25,
};

struct Header {
    std::uint8_t type = 0;
    std::uint8_t control = 0;
    std::uint32_t parameter = 0;
    std::uint64_t payloadLength = 0;
};

void encodeHeader(const Header& header, unsigned char out[kHeaderSize]);
// False when the prologue is not "HS".
bool decodeHeader(const unsigned char in[kHeaderSize], Header& header);

ViStatus send(int fd, const Header& header, std::string_view payload, const net::Deadline& deadline);
// Receives one message; a payload longer than maxPayload is refused with
// VI_ERROR_IO (the connection is then out of step and must be closed).
ViStatus receive(int fd, Header& header, std::string& payload, std::size_t maxPayload,
                 const net::Deadline& deadline);

// Receives the messages of one channel with few reads: a short message
// comes with its header in one read, a long payload goes straight into the
// caller's container. Bytes of a message cut off by a time-out are kept, so
// the next call receives it whole and the channel stays in step.
class Receiver {
public:
    // Bytes: a contiguous byte container with resize() and data().
    template <typename Bytes>
    ViStatus receive(int fd, Header& h, Bytes& payload, std::size_t maxPayload, const net::Deadline& deadline);
    void clear() { buffered_.clear(); }

private:
    ViStatus fill(int fd, const net::Deadline& deadline);
    std::string buffered_;
};

template <typename Bytes>
ViStatus Receiver::receive(int fd, Header& h, Bytes& payload, std::size_t maxPayload, const net::Deadline& deadline)
{
    while (buffered_.size() < kHeaderSize) {
        ViStatus s = fill(fd, deadline);
        if (s != VI_SUCCESS)
            return s;
    }
    if (!decodeHeader(reinterpret_cast<const unsigned char*>(buffered_.data()), h) || h.payloadLength > maxPayload)
        return VI_ERROR_IO;
    auto length = static_cast<std::size_t>(h.payloadLength);
    std::size_t here = std::min(length, buffered_.size() - kHeaderSize);
    payload.resize(length);
    std::copy_n(buffered_.data() + kHeaderSize, here, payload.data());
    for (std::size_t got = here; got < length;) {
        std::size_t n = 0;
        ViStatus s = net::receiveSome(fd, payload.data() + got, length - got, n, deadline);
        if (s != VI_SUCCESS) {
            buffered_.append(payload.data() + here, got - here);
            return s;
        }
        got += n;
    }
    buffered_.erase(0, kHeaderSize + here);
    return VI_SUCCESS;
}
}  // namespace hislip

// -------------------------------------------------------------- XDR/RPC
class XdrWriter {
public:
    void u32(std::uint32_t value);
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    XdrWriter() = default;
    // Writes into the memory of out (its content is dropped): a writer made
    // for every call then needs no new memory.
    explicit XdrWriter(std::string&& out) : out_(std::move(out)) { out_.clear(); }
    void opaque(std::string_view bytes);  // variable-length opaque / string
    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class XdrReader {
public:
    explicit XdrReader(std::string_view in) : in_(in) {}
    bool u32(std::uint32_t& value);
    bool i32(std::int32_t& value);
    // Variable-length opaque; refuses lengths above maxLength or beyond the data.
    bool opaque(std::string& value, std::size_t maxLength);
    // The same, as a view into the data read.
    bool opaque(std::string_view& value, std::size_t maxLength);
    std::size_t remaining() const { return in_.size() - pos_; }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

namespace rpc {
inline constexpr std::uint32_t kPortmapperProgram = 100000;
inline constexpr std::uint32_t kPortmapperVersion = 2;
inline constexpr std::uint32_t kPortmapperGetPort = 3;
inline constexpr unsigned kPortmapperPort = 111;
inline constexpr std::uint32_t kIpProtocolTcp = 6;

struct Call {
    std::uint32_t xid = 0;
    std::uint32_t program = 0;
    std::uint32_t version = 0;
    std::uint32_t procedure = 0;
    std::string arguments;
};

std::string encodeCall(const Call& call);
// The call message up to its arguments, which follow it on the wire.
std::string encodeCallHeader(const Call& call);
// Parses a call message; false when it is not a well-formed RPC version 2 call.
bool decodeCall(std::string_view message, Call& call);
// A successful reply carrying results.
std::string encodeReply(std::uint32_t xid, std::string_view results);
// A reply with accept status PROG_UNAVAIL (1), PROC_UNAVAIL (3) or GARBAGE_ARGS (4).
std::string encodeReplyError(std::uint32_t xid, std::uint32_t acceptStatus);
// Checks a reply for xid and success; the results follow at resultOffset.
ViStatus decodeReply(std::string_view message, std::uint32_t xid, std::string& results);
// The same, with the results as a view into message.
ViStatus decodeReply(std::string_view message, std::uint32_t xid, std::string_view& results);

// Record marking over TCP (RFC 5531, section 11).
ViStatus sendRecord(int fd, std::string_view message, const net::Deadline& deadline);
// One record of head and body, sent without joining them first.
ViStatus sendRecord(int fd, std::string_view head, std::string_view body, const net::Deadline& deadline);
// One record of up to seven parts, sent without joining them first.
ViStatus sendRecord(int fd, std::initializer_list<std::string_view> parts, const net::Deadline& deadline);
ViStatus receiveRecord(int fd, std::string& message, std::size_t maxSize, const net::Deadline& deadline);

// Receives records from one connection with as few reads as it can: the
// record mark and what follows it come in one read, a long record's body
// goes straight into the message. Bytes after a record are kept for the next.
class RecordReceiver {
public:
    // Bytes: a contiguous byte container with size(), resize(), data() and clear().
    template <typename Bytes>
    ViStatus receive(int fd, Bytes& message, std::size_t maxSize, const net::Deadline& deadline);
    void clear() { buffered_.clear(); }

private:
    ViStatus fill(int fd, const net::Deadline& deadline);
    std::string buffered_;
};

template <typename Bytes>
ViStatus RecordReceiver::receive(int fd, Bytes& message, std::size_t maxSize, const net::Deadline& deadline)
{
    message.clear();
    for (;;) {
        while (buffered_.size() < 4) {
            ViStatus s = fill(fd, deadline);
            if (s != VI_SUCCESS)
                return s;
        }
        auto mark = reinterpret_cast<const unsigned char*>(buffered_.data());
        std::uint32_t word = (std::uint32_t(mark[0]) << 24) | (std::uint32_t(mark[1]) << 16) |
                             (std::uint32_t(mark[2]) << 8) | mark[3];
        std::size_t length = word & 0x7FFFFFFFu;
        if (length > maxSize - message.size())
            return VI_ERROR_IO;
        std::size_t here = std::min(length, buffered_.size() - 4);
        std::size_t old = message.size();
        message.resize(old + length);
        std::copy_n(buffered_.data() + 4, here, message.data() + old);
        for (std::size_t got = here; got < length;) {
            std::size_t n = 0;
            ViStatus s = net::receiveSome(fd, message.data() + old + got, length - got, n, deadline);
            if (s != VI_SUCCESS) {
                // The fragment's mark stays buffered with what came of it,
                // so the next call receives the fragment whole.
                buffered_.append(message.data() + old + here, got - here);
                message.clear();
                return s;
            }
            got += n;
        }
        buffered_.erase(0, 4 + here);
        if (word & 0x80000000u)
            return VI_SUCCESS;
    }
}
}  // namespace rpc

// ---------------------------------------------------------------- VXI-11
namespace vxi11 {
inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kCoreVersion = 1;
enum Procedure : std::uint32_t {
    CreateLink = 10,
    DeviceWrite = 11,
    DeviceRead = 12,
    DeviceReadStb = 13,
    DeviceTrigger = 14,
    DeviceClear = 15,
    DeviceRemote = 16,
    DeviceLocal = 17,
    DestroyLink = 23,
    DeviceEnableSrq = 20,
    CreateIntrChan = 25,
    DestroyIntrChan = 26,
};
// The interrupt channel: an RPC server of the client, called by the
// instrument (one-way) when a link with service requests enabled requests service.
inline constexpr std::uint32_t kInterruptProgram = 0x0607B1;
inline constexpr std::uint32_t kInterruptVersion = 1;
inline constexpr std::uint32_t DeviceIntrSrq = 30;
inline constexpr std::uint32_t kFamilyTcp = 0;
inline constexpr std::uint32_t kFlagWaitLock = 0x01;
inline constexpr std::uint32_t kFlagEnd = 0x08;
inline constexpr std::uint32_t kFlagTermCharSet = 0x80;
inline constexpr std::uint32_t kReasonRequestCount = 0x01;
inline constexpr std::uint32_t kReasonTermChar = 0x02;
inline constexpr std::uint32_t kReasonEnd = 0x04;
enum Error : std::int32_t {
    NoError = 0,
    SyntaxError = 1,
    DeviceNotAccessible = 3,
    InvalidLinkIdentifier = 4,
    ParameterError = 5,
    OperationNotSupported = 8,
    OutOfResources = 9,
    DeviceLocked = 11,
    IoTimeout = 15,
    IoError = 17,
    Abort = 23,
    ChannelNotEstablished = 6,
    ChannelAlreadyEstablished = 29,
};
// The abort channel: its own program on the port create_link names.
inline constexpr std::uint32_t kAsyncProgram = 0x0607B0;
inline constexpr std::uint32_t kAsyncVersion = 1;
inline constexpr std::uint32_t DeviceAbort = 1;
}  // namespace vxi11

}  // namespace tivarel::proto
