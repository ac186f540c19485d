// A small TCP server on a loopback port for tests that need a peer that
// misbehaves in one exact way (refuses a session, stays silent, trickles a
// trace). Each accepted connection runs the handler on its own thread; the
// destructor wakes handlers blocked on their socket and joins them.
#pragma once

#include "net.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tivarel::test {

class HostileServer {
public:
    using Handler = std::function<void(int fd)>;

    explicit HostileServer(Handler handler, const std::string& address = "127.0.0.1")
        : handler_(std::move(handler)), listener_(net::listenTcp(address, 0, port_))
    {
        if (listener_ >= 0)
            acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~HostileServer()
    {
        stopping_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_)
                net::shutdownSocket(fd);
        }
        for (std::thread& t : threads_)
            t.join();
        net::closeSocket(listener_);
    }

    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    bool listening() const { return listener_ >= 0; }
    unsigned port() const { return port_; }
    int connections() const { return connections_; }

private:
    void acceptLoop()
    {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++connections_;
            std::lock_guard lock(mutex_);
            open_.insert(fd);
            threads_.emplace_back([this, fd] {
                handler_(fd);
                std::lock_guard lock(mutex_);
                open_.erase(fd);
                int own = fd;
                net::closeSocket(own);
            });
        }
    }

    Handler handler_;
    unsigned port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::set<int> open_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// Reads one line (without its line feed) from fd; false when the peer closes.
inline bool receiveLine(int fd, std::string& line, std::string& buffer)
{
    for (;;) {
        std::size_t newline = buffer.find('\n');
        if (newline != std::string::npos) {
            line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            return true;
        }
        char chunk[4096];
        std::size_t got = 0;
        if (net::receiveSome(fd, chunk, sizeof chunk, got, net::Deadline::afterMs(30000)) != VI_SUCCESS)
            return false;
        buffer.append(chunk, got);
    }
}

// Polls condition until it holds or timeout passes: for events the test can
// observe but not be told of (the analyzer received a message). The time-out
// only keeps a broken build from hanging; it orders nothing.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace tivarel::test
