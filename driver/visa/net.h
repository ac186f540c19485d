// Blocking TCP helpers with a deadline on every call, shared by the VISA
// transports and the simulated analyzer.
#pragma once

#include "visa.h"

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tivarel::net {

// Lets another thread end every wait of the I/O calls whose deadline names
// it: they return VI_ERROR_ABORT from the moment trigger() is called until
// reset(). An event descriptor that poll() watches beside the socket, so a
// wait with no time limit ends at once as well.
class Interrupter {
public:
    Interrupter();
    ~Interrupter();
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

    void trigger();  // thread-safe, async-signal-safe
    void reset();
    bool pending() const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A point in time after which an I/O call gives up, and optionally an
// interrupter that ends it sooner. Built from a VISA time-out in
// milliseconds; VI_TMO_INFINITE never expires.
class Deadline {
public:
    static Deadline afterMs(ViUInt32 timeoutMs, const Interrupter* interrupter = nullptr);
    static Deadline never(const Interrupter* interrupter = nullptr)
    {
        Deadline d;
        d.interrupter_ = interrupter;
        return d;
    }
    bool infinite() const { return infinite_; }
    bool expired() const;
    // Milliseconds left, clamped to what poll() accepts; -1 for infinite.
    int pollTimeoutMs() const;
    // Milliseconds left as a VISA time-out value (VI_TMO_INFINITE for infinite).
    ViUInt32 remainingMs() const;
    const Interrupter* interrupter() const { return interrupter_; }
    bool interrupted() const { return interrupter_ && interrupter_->pending(); }
    // The same deadline moved graceMs later (an infinite one stays infinite).
    Deadline extendedByMs(ViUInt32 graceMs) const;
    // The sooner of this deadline and limitMs from now.
    Deadline cappedAtMs(ViUInt32 limitMs) const;

private:
    bool infinite_ = true;
    std::chrono::steady_clock::time_point end_{};
    const Interrupter* interrupter_ = nullptr;
};

// Connects to host:port (a name, an IPv4 or an IPv6 address); returns the
// socket or -1 with status set: VI_ERROR_RSRC_NFOUND for an unknown host or
// a refused connection, VI_ERROR_TMO when the deadline passes,
// VI_ERROR_ABORT when interrupted. failure, when given, receives the reason
// in words ("192.0.2.7 port 5025 refused the connection").
// A host name is looked up within the same deadline (VI_ERROR_TMO when the
// system resolver takes longer); an address in digits is never looked up.
int connectTcp(const std::string& host, unsigned port, const Deadline& deadline, ViStatus& status,
               std::string* failure = nullptr);

// What connectTcp looks host names up with: getaddrinfo, or for tests a
// function with its signature (a slow name server); nullptr restores it.
using HostLookup = int (*)(const char* host, const char* service, const addrinfo* hints, addrinfo** list);
void setHostLookupForTests(HostLookup lookup);

// Sends all bytes. VI_ERROR_TMO, VI_ERROR_ABORT, VI_ERROR_CONN_LOST or
// VI_ERROR_IO on failure.
ViStatus sendAll(int fd, const void* data, std::size_t size, const Deadline& deadline);
// Sends the parts one after the other, as one send where the socket takes
// them: a header and its payload without copying them together.
ViStatus sendAll(int fd, std::initializer_list<std::string_view> parts, const Deadline& deadline);
// The same for count parts (at most 8).
ViStatus sendAll(int fd, const std::string_view* parts, std::size_t count, const Deadline& deadline);

// Waits until fd has something to read (or is closed). VI_ERROR_TMO when the deadline passes first.
ViStatus waitReadable(int fd, const Deadline& deadline);

// Receives between 1 and size bytes.
ViStatus receiveSome(int fd, void* data, std::size_t size, std::size_t& received, const Deadline& deadline);

// Receives exactly size bytes.
ViStatus receiveExact(int fd, void* data, std::size_t size, const Deadline& deadline);

// Listening socket on a numeric IPv4 or IPv6 address ("127.0.0.1", "::1",
// "0.0.0.0", "::"); port 0 picks a free one. Returns -1 when the port cannot
// be bound.
int listenTcp(const std::string& address, unsigned port, unsigned& boundPort);
// The socket address of a numeric IPv4 or IPv6 address; false for other text.
bool socketAddress(const std::string& address, unsigned port, sockaddr_storage& storage, socklen_t& length);

void closeSocket(int& fd);
// Wakes up every thread blocked on fd (used to abort I/O); the descriptor
// stays valid until closeSocket.
void shutdownSocket(int fd);
void setNoDelay(int fd);

}  // namespace tivarel::net
