/*
 * Encodes and decodes two wire formats over the net helpers: HiSLIP messages and ONC RPC over TCP.
 * A HiSLIP message is a 16-byte big-endian header beginning with "HS", followed by its payload. An
 * RPC call or reply is written in XDR and carried in record-marked fragments. Senders build the
 * header in a local buffer and pass it with the payload as separate parts to net::sendAll, so both
 * go out in one gather write without being copied together. Receivers either read one whole
 * message, or append up to 4 KB to a Receiver or RecordReceiver buffer on each fill.
 */
#include "protocol.h"

#include <algorithm>
#include <cstring>

namespace tivarel::proto {

namespace {
// Appends what the socket has (up to 4 KB, waiting until something came)
// to a receiver's buffer.
ViStatus appendReceived(int fd, std::string& buffer, const net::Deadline& deadline)
{
    char chunk[4096];
    std::size_t got = 0;
    ViStatus s = net::receiveSome(fd, chunk, sizeof chunk, got, deadline);
    if (s == VI_SUCCESS)
        buffer.append(chunk, got);
    return s;
}
}  // namespace

namespace hislip {

void encodeHeader(const Header& h, unsigned char out[kHeaderSize])
{
    out[0] = 'H';
    out[1] = 'S';
    out[2] = h.type;
    out[3] = h.control;
    // Big-endian: parameter 0x01020304 becomes bytes 01 02 03 04 at offsets 4 to 7, and the 64-bit
    // payload length fills offsets 8 to 15.
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<unsigned char>(h.parameter >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i)
        out[8 + i] = static_cast<unsigned char>(h.payloadLength >> (56 - 8 * i));
}

bool decodeHeader(const unsigned char in[kHeaderSize], Header& h)
{
    if (in[0] != 'H' || in[1] != 'S')
        return false;
    h.type = in[2];
    h.control = in[3];
    h.parameter = 0;
    for (int i = 0; i < 4; ++i)
        h.parameter = (h.parameter << 8) | in[4 + i];
    h.payloadLength = 0;
    for (int i = 0; i < 8; ++i)
        h.payloadLength = (h.payloadLength << 8) | in[8 + i];
    return true;
}

ViStatus send(int fd, const Header& header, std::string_view payload, const net::Deadline& deadline)
{
    Header h = header;
    // The length comes from the payload itself, so the caller's value is ignored.
    h.payloadLength = payload.size();
    unsigned char encoded[kHeaderSize];
    encodeHeader(h, encoded);
    return net::sendAll(fd, {std::string_view(reinterpret_cast<const char*>(encoded), kHeaderSize), payload}, deadline);
}

ViStatus receive(int fd, Header& header, std::string& payload, std::size_t maxPayload,
                 const net::Deadline& deadline)
{
    unsigned char raw[kHeaderSize];
    ViStatus s = net::receiveExact(fd, raw, sizeof raw, deadline);
    if (s != VI_SUCCESS)
        return s;
    // The limit is checked before resizing, so a length sent by the peer cannot make this allocate
    // more than the caller allows.
    if (!decodeHeader(raw, header) || header.payloadLength > maxPayload)
        return VI_ERROR_IO;
    payload.resize(static_cast<std::size_t>(header.payloadLength));
    if (payload.empty())
        return VI_SUCCESS;
    return net::receiveExact(fd, payload.data(), payload.size(), deadline);
}

ViStatus Receiver::fill(int fd, const net::Deadline& deadline)
{
    return appendReceived(fd, buffered_, deadline);
}

}  // namespace hislip

void XdrWriter::u32(std::uint32_t v)
{
    char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                 static_cast<char>(v)};
    out_.append(b, 4);
}

void XdrWriter::opaque(std::string_view bytes)
{
    u32(static_cast<std::uint32_t>(bytes.size()));
    out_.append(bytes);
    // Pads with zeros to a multiple of four: 5 bytes get 3, 8 bytes get none.
    out_.append((4 - bytes.size() % 4) % 4, '\0');
}

bool XdrReader::u32(std::uint32_t& v)
{
    // With fewer than four bytes left the position stays where it was.
    if (remaining() < 4)
        return false;
    auto p = reinterpret_cast<const unsigned char*>(in_.data() + pos_);
    v = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    pos_ += 4;
    return true;
}

bool XdrReader::i32(std::int32_t& v)
{
    std::uint32_t u = 0;
    if (!u32(u))
        return false;
    v = static_cast<std::int32_t>(u);
    return true;
}

bool XdrReader::opaque(std::string& value, std::size_t maxLength)
{
    std::string_view view;
    if (!opaque(view, maxLength))
        return false;
    value.assign(view);
    return true;
}

bool XdrReader::opaque(std::string_view& value, std::size_t maxLength)
{
    std::uint32_t length = 0;
    // Once the length word is read the position has moved past it, even if a later check fails.
    if (!u32(length) || length > maxLength || length > remaining())
        return false;
    // A length of 5 takes 8 bytes, so it fails when only 6 remain.
    std::size_t padded = length + (4 - length % 4) % 4;
    if (padded > remaining())
        return false;
    value = in_.substr(pos_, length);
    pos_ += padded;
    return true;
}

namespace rpc {

// ONC RPC message types CALL and REPLY, the MSG_ACCEPTED reply status and the SUCCESS accept
// status.
constexpr std::uint32_t kCall = 0;
constexpr std::uint32_t kReply = 1;
constexpr std::uint32_t kMsgAccepted = 0;
constexpr std::uint32_t kSuccess = 0;

std::string encodeCall(const Call& call)
{
    return encodeCallHeader(call) + call.arguments;
}

std::string encodeCallHeader(const Call& call)
{
    XdrWriter w;
    w.u32(call.xid);
    w.u32(kCall);
    w.u32(2);  // RPC version
    w.u32(call.program);
    w.u32(call.version);
    w.u32(call.procedure);
    w.u32(0);  // credentials: AUTH_NONE
    w.u32(0);
    w.u32(0);  // verifier: AUTH_NONE
    w.u32(0);
    return w.take();
}

bool decodeCall(std::string_view message, Call& call)
{
    XdrReader r(message);
    std::uint32_t type = 0, version = 0, flavor = 0;
    std::string body;
    if (!r.u32(call.xid) || !r.u32(type) || type != kCall || !r.u32(version) || version != 2 ||
        !r.u32(call.program) || !r.u32(call.version) || !r.u32(call.procedure))
        return false;
    // Each is a flavor followed by an opaque body of at most 400 bytes; both are skipped whatever
    // their flavor.
    for (int i = 0; i < 2; ++i)  // credentials and verifier
        if (!r.u32(flavor) || !r.opaque(body, 400))
            return false;
    // Whatever follows the header is taken as the procedure's arguments, unchanged.
    call.arguments.assign(message.substr(message.size() - r.remaining()));
    return true;
}

static std::string replyHeader(std::uint32_t xid, std::uint32_t acceptStatus)
{
    XdrWriter w;
    w.u32(xid);
    w.u32(kReply);
    w.u32(kMsgAccepted);
    w.u32(0);  // verifier AUTH_NONE
    w.u32(0);
    w.u32(acceptStatus);
    return w.bytes();
}

std::string encodeReply(std::uint32_t xid, std::string_view results)
{
    return replyHeader(xid, kSuccess) + std::string(results);
}

std::string encodeReplyError(std::uint32_t xid, std::uint32_t acceptStatus)
{
    std::string reply = replyHeader(xid, acceptStatus);
    if (acceptStatus == 2) {  // PROG_MISMATCH carries the supported range
        XdrWriter w;
        // Reports version 1 as both the lowest and the highest supported.
        w.u32(1);
        w.u32(1);
        reply += w.bytes();
    }
    return reply;
}

ViStatus decodeReply(std::string_view message, std::uint32_t xid, std::string& results)
{
    std::string_view view;
    ViStatus s = decodeReply(message, xid, view);
    if (s == VI_SUCCESS)
        results.assign(view);
    return s;
}

ViStatus decodeReply(std::string_view message, std::uint32_t xid, std::string_view& results)
{
    XdrReader r(message);
    std::uint32_t gotXid = 0, type = 0, replyStatus = 0, flavor = 0, acceptStatus = 0;
    std::string verifier;
    if (!r.u32(gotXid) || !r.u32(type) || type != kReply || !r.u32(replyStatus))
        return VI_ERROR_IO;
    // A reply to another call and a reply the server denied both read as an I/O error.
    if (gotXid != xid || replyStatus != kMsgAccepted)
        return VI_ERROR_IO;
    if (!r.u32(flavor) || !r.opaque(verifier, 400) || !r.u32(acceptStatus))
        return VI_ERROR_IO;
    // An accepted reply without success, such as an unknown procedure, maps to VI_ERROR_NSUP_OPER.
    if (acceptStatus != kSuccess)
        return VI_ERROR_NSUP_OPER;
    // The results are a view into message and are valid only as long as message is.
    results = message.substr(message.size() - r.remaining());
    return VI_SUCCESS;
}

ViStatus sendRecord(int fd, std::string_view message, const net::Deadline& deadline)
{
    return sendRecord(fd, message, {}, deadline);
}

ViStatus sendRecord(int fd, std::string_view head, std::string_view body, const net::Deadline& deadline)
{
    return sendRecord(fd, {head, body}, deadline);
}

ViStatus sendRecord(int fd, std::initializer_list<std::string_view> parts, const net::Deadline& deadline)
{
    // Seven parts plus the record mark fill the eight slots net::sendAll accepts.
    constexpr std::size_t kMostParts = 7;
    if (parts.size() > kMostParts)
        return VI_ERROR_INV_PARAMETER;
    std::size_t length = 0;
    for (std::string_view part : parts)
        length += part.size();
    // All parts go out as a single fragment marked last: the top bit flags the last fragment and
    // the low 31 bits hold the length, so 28 bytes give 0x8000001C.
    std::uint32_t mark = 0x80000000u | static_cast<std::uint32_t>(length);
    char framed[4];
    for (int i = 0; i < 4; ++i)
        framed[i] = static_cast<char>(mark >> (24 - 8 * i));
    std::string_view all[kMostParts + 1] = {std::string_view(framed, 4)};
    std::copy(parts.begin(), parts.end(), all + 1);
    return net::sendAll(fd, all, parts.size() + 1, deadline);
}

ViStatus receiveRecord(int fd, std::string& message, std::size_t maxSize, const net::Deadline& deadline)
{
    message.clear();
    for (;;) {
        unsigned char mark[4];
        ViStatus s = net::receiveExact(fd, mark, 4, deadline);
        if (s != VI_SUCCESS)
            return s;
        std::uint32_t word = (std::uint32_t(mark[0]) << 24) | (std::uint32_t(mark[1]) << 16) |
                             (std::uint32_t(mark[2]) << 8) | mark[3];
        std::size_t length = word & 0x7FFFFFFFu;
        // Written as a subtraction so the sum cannot overflow; message never grows past maxSize.
        // With maxSize 1000 and 600 bytes held, a 500-byte fragment fails.
        if (length > maxSize - message.size())
            return VI_ERROR_IO;
        std::size_t old = message.size();
        message.resize(old + length);
        if (length > 0) {
            s = net::receiveExact(fd, message.data() + old, length, deadline);
            if (s != VI_SUCCESS)
                return s;
        }
        // Fragments are joined until one carries the last-fragment bit; empty fragments are
        // accepted.
        if (word & 0x80000000u)
            return VI_SUCCESS;
    }
}

ViStatus RecordReceiver::fill(int fd, const net::Deadline& deadline)
{
    return appendReceived(fd, buffered_, deadline);
}

}  // namespace rpc
}  // namespace tivarel::proto
