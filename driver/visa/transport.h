// One backend per LAN transport behind a common interface, chosen when an
// instrument session opens: HiSLIP, VXI-11 and raw SCPI sockets.
#pragma once

#include "net.h"
#include "visa.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tivarel::visa {

// A parsed VISA resource descriptor.
struct Resource {
    enum class Kind { Instr, Socket, Gpib, Vkib, Serial, Unknown };
    enum class Protocol { Vxi11, Hislip, RawSocket, None };
    Kind kind = Kind::Unknown;
    Protocol protocol = Protocol::None;
    std::string host;
    std::string deviceName;  // "inst0", "hislip0"
    unsigned port = 0;       // explicit port, 0 = protocol default
    int boardNumber = 0;
    std::string canonical;   // the name in the standard's canonical form
};

// Bytes received from an instrument. Growing it leaves the new bytes
// uninitialised: a receive overwrites them at once, so clearing them first
// would only cost time (128 KB per trace at 32001 points).
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ByteBuffer = std::vector<char, UninitialisedAllocator<char>>;

// Parses TCPIP[n]::host[::device]::INSTR, TCPIP[n]::host::port::SOCKET,
// GPIB[n]::addr[::INSTR], VKIB::host::INSTR and ASRLn::INSTR. The host of a
// TCPIP resource may be an IPv6 address in brackets ("TCPIP::[::1]::INSTR");
// Resource::host holds it without them. Returns VI_ERROR_INV_RSRC_NAME for
// text that is no resource descriptor.
ViStatus parseResource(const std::string& text, Resource& resource);

class Transport {
public:
    virtual ~Transport() = default;

    virtual ViStatus write(const char* data, std::size_t size, bool end, const net::Deadline& deadline) = 0;
    // Copies up to size bytes of the instrument's output. Stops after the
    // byte that ends a message (VI_SUCCESS), after termChar when termChar is
    // 0..255 (VI_SUCCESS_TERM_CHAR), or when size bytes are read
    // (VI_SUCCESS_MAX_CNT).
    ViStatus read(char* dest, std::size_t size, int termChar, std::size_t& received, const net::Deadline& deadline);
    virtual ViStatus readStatusByte(ViUInt16& statusByte, const net::Deadline& deadline) = 0;
    // Device clear: the instrument drops its input and output queues.
    virtual ViStatus clear(const net::Deadline& deadline) = 0;
    // Brings the session back in step after an exchange the caller gave up
    // on (a time-out, an abort, an answer not read to its end), so that the
    // next answer read is the answer to the next query: whatever is still
    // due from the instrument is dropped, with the service requests received
    // so far. Device clear unless the transport needs more.
    virtual ViStatus resync(const net::Deadline& deadline) { return clear(deadline); }
    // Every wait of this transport's I/O ends with VI_ERROR_ABORT while it is
    // triggered; callers build their deadlines with it.
    net::Interrupter& interrupter() { return interrupter_; }
    // Service requests of the instrument, where the transport carries them
    // (HiSLIP's asynchronous channel, VXI-11's interrupt channel). Enabling
    // fails when the transport or the instrument cannot deliver them. They
    // stay enabled across resync, also where it takes a new connection.
    virtual ViStatus enableServiceRequests(const net::Deadline&) { return VI_ERROR_INV_EVENT; }
    // Forgets the service requests received so far.
    virtual void discardServiceRequests() {}
    // VI_SUCCESS when a service request has arrived (since the last discard),
    // VI_ERROR_TMO when none arrives before the deadline, VI_ERROR_ABORT when
    // the interrupter ends the wait. A notice cut off by either stays
    // received in part: the channel stays in frame.
    virtual ViStatus waitForServiceRequest(const net::Deadline&) { return VI_ERROR_NENABLED; }
    // True when a read ends only on the termination character or a count
    // (a raw socket carries no END indication).
    virtual bool streamOnly() const { return false; }
    void discardInput()
    {
        pending_.clear();
        position_ = 0;
    }
    std::size_t bufferedBytes() const { return pending_.size() - position_; }
    // True when the last read stopped inside a message: the rest of it is
    // still due from the instrument (on a raw socket: up to the line feed).
    bool midMessage() const { return midMessage_; }

protected:
    // Receives the next piece of instrument output, at least one byte.
    // wanted is a hint of how many bytes the caller still needs.
    virtual ViStatus fetch(std::size_t wanted, ByteBuffer& chunk, bool& endsMessage,
                           const net::Deadline& deadline) = 0;
    // Receives straight into the caller's memory, at least one byte, when
    // the transport can (a stream without message framing): saves a copy of
    // a long answer. VI_ERROR_NSUP_OPER when it cannot.
    virtual ViStatus fetchInto(char*, std::size_t, std::size_t&, const net::Deadline&) { return VI_ERROR_NSUP_OPER; }
    // Called after a message's last byte has been handed to the caller.
    virtual void messageConsumed() {}

    void setMidMessage(bool value) { midMessage_ = value; }

    // Where the output starts in the chunk of the last fetch, when the
    // transport received it with its framing in front.
    std::size_t chunkStart_ = 0;
private:
    ViStatus readMessagePart(char* dest, std::size_t size, int termChar, std::size_t& received,
                             const net::Deadline& deadline);

    ByteBuffer pending_;
    std::size_t position_ = 0;
    bool pendingEndsMessage_ = false;
    bool midMessage_ = false;
    net::Interrupter interrupter_;
};

// Opens the transport for a TCPIP resource. The VXI-11 port mapper is asked
// on port 111, or on the port named by the environment variable
// TIVAREL_VXI11_PORTMAPPER_PORT (for test set-ups without root rights).
// Failures: VI_ERROR_RSRC_NFOUND (unknown host, refused connection, no
// VXI-11 service or device), VI_ERROR_TMO (no answer in time),
// VI_ERROR_RSRC_BUSY (the instrument takes no more clients),
// VI_ERROR_RSRC_LOCKED (VXI-11 device locked), VI_ERROR_IO (the peer
// broke the protocol or ended the HiSLIP session with a fatal error);
// failure receives the reason in words.
ViStatus openTransport(const Resource& resource, const net::Deadline& deadline, std::unique_ptr<Transport>& out,
                       std::string& failure);

}  // namespace tivarel::visa
