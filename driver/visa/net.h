// Blocking TCP helpers with a deadline on every call, shared by the VISA
// transports and the simulated analyzer.
#pragma once

#include "visa.h"

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tivarel::net {

// A point in time after which an I/O call gives up. Built from a VISA
// time-out in milliseconds; VI_TMO_INFINITE never expires.
class Deadline {
public:
    static Deadline afterMs(ViUInt32 timeoutMs);
    static Deadline never() { return Deadline(); }
    bool infinite() const { return infinite_; }
    bool expired() const;
    // Milliseconds left, clamped to what poll() accepts; -1 for infinite.
    int pollTimeoutMs() const;
    // Milliseconds left as a VISA time-out value (VI_TMO_INFINITE for infinite).
    ViUInt32 remainingMs() const;

private:
    bool infinite_ = true;
    std::chrono::steady_clock::time_point end_{};
};

// Connects to host:port; returns the socket or -1 with status set
// (VI_ERROR_RSRC_NFOUND for an unknown host or a refused connection,
// VI_ERROR_TMO when the deadline passes).
int connectTcp(const std::string& host, unsigned port, const Deadline& deadline, ViStatus& status);

// Sends all bytes. VI_ERROR_TMO, VI_ERROR_CONN_LOST or VI_ERROR_IO on failure.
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

// Listening socket on the loopback or any address; port 0 picks a free one.
// Returns -1 when the port cannot be bound.
int listenTcp(const std::string& address, unsigned port, unsigned& boundPort);

void closeSocket(int& fd);
// Wakes up every thread blocked on fd (used to abort I/O); the descriptor
// stays valid until closeSocket.
void shutdownSocket(int fd);
void setNoDelay(int fd);

}  // namespace tivarel::net
