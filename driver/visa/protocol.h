// Wire formats of the LAN instrument protocols: HiSLIP message headers, and
// ONC RPC with XDR for VXI-11 (record marking, call and reply messages).
// Used by the VISA transports (client side) and the simulated analyzer
// (server side). Parsers check every length against the data they hold.
#pragma once

#include "net.h"
#include "visa.h"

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
}  // namespace hislip

// -------------------------------------------------------------- XDR/RPC
class XdrWriter {
public:
    void u32(std::uint32_t value);
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void opaque(std::string_view bytes);  // variable-length opaque / string
    const std::string& bytes() const { return out_; }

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
// Parses a call message; false when it is not a well-formed RPC version 2 call.
bool decodeCall(std::string_view message, Call& call);
// A successful reply carrying results.
std::string encodeReply(std::uint32_t xid, std::string_view results);
// A reply with accept status PROG_UNAVAIL (1), PROC_UNAVAIL (3) or GARBAGE_ARGS (4).
std::string encodeReplyError(std::uint32_t xid, std::uint32_t acceptStatus);
// Checks a reply for xid and success; the results follow at resultOffset.
ViStatus decodeReply(std::string_view message, std::uint32_t xid, std::string& results);

// Record marking over TCP (RFC 5531, section 11).
ViStatus sendRecord(int fd, std::string_view message, const net::Deadline& deadline);
ViStatus receiveRecord(int fd, std::string& message, std::size_t maxSize, const net::Deadline& deadline);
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
};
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
};
// The abort channel: its own program on the port create_link names.
inline constexpr std::uint32_t kAsyncProgram = 0x0607B0;
inline constexpr std::uint32_t kAsyncVersion = 1;
inline constexpr std::uint32_t DeviceAbort = 1;
}  // namespace vxi11

}  // namespace tivarel::proto
