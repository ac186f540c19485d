// One backend per LAN transport behind a common interface, chosen when an
// instrument session opens: HiSLIP, VXI-11 and raw SCPI sockets.
#pragma once

#include "net.h"
#include "visa.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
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
    // due from the instrument is dropped. Device clear unless the transport
    // needs more.
    virtual ViStatus resync(const net::Deadline& deadline) { return clear(deadline); }
    // Every wait of this transport's I/O ends with VI_ERROR_ABORT while it is
    // triggered; callers build their deadlines with it.
    net::Interrupter& interrupter() { return interrupter_; }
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
    virtual ViStatus fetch(std::size_t wanted, std::vector<char>& chunk, bool& endsMessage,
                           const net::Deadline& deadline) = 0;
    // Called after a message's last byte has been handed to the caller.
    virtual void messageConsumed() {}

    void setMidMessage(bool value) { midMessage_ = value; }

private:
    ViStatus readMessagePart(char* dest, std::size_t size, int termChar, std::size_t& received,
                             const net::Deadline& deadline);

    std::vector<char> pending_;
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
