// A simulated analyzer on free loopback ports for the driver tests, and the
// resource descriptor of each transport.
#pragma once

#include "simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace tivarel::test {

enum class Transport { Socket, Hislip, Vxi11 };

inline std::string transportName(const testing::TestParamInfo<Transport>& info)
{
    switch (info.param) {
    case Transport::Socket:
        return "Socket";
    case Transport::Hislip:
        return "Hislip";
    case Transport::Vxi11:
        return "Vxi11";
    }
    return "Unknown";
}

class SimulatedAnalyzer {
public:
    explicit SimulatedAnalyzer(sim::Options options = {})
    {
        options.socketPort = 0;
        options.hislipPort = 0;
        options.vxi11Port = 0;
        options.portmapperPort = 0;  // never the system's port 111 in tests
        options.portmapperFallbackPort = 0;
        if (options.sweepTimeScale == 1.0)
            options.sweepTimeScale = 0;
        simulator_ = std::make_unique<sim::Simulator>(options);
        std::string error;
        if (!simulator_->start(error))
            ADD_FAILURE() << error;
    }

    std::string resource(Transport transport) const
    {
        sim::Ports p = simulator_->ports();
        switch (transport) {
        case Transport::Socket:
            return "TCPIP::127.0.0.1::" + std::to_string(p.socket) + "::SOCKET";
        case Transport::Hislip:
            return "TCPIP::127.0.0.1::hislip0," + std::to_string(p.hislip) + "::INSTR";
        case Transport::Vxi11:
            ::setenv("TIVAREL_VXI11_PORTMAPPER_PORT", std::to_string(p.portmapper).c_str(), 1);
            return "TCPIP::127.0.0.1::inst0::INSTR";
        }
        return {};
    }

    sim::Instrument& instrument() { return simulator_->instrument(); }
    sim::Ports ports() const { return simulator_->ports(); }
    // The messages received so far. A message written just before may still
    // be on its way through the loopback: wait until nothing more arrives.
    std::vector<std::string> traffic()
    {
        std::vector<std::string> last = instrument().traffic();
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::vector<std::string> now = instrument().traffic();
            if (now == last)
                break;
            last = std::move(now);
        }
        return last;
    }
    void clearTraffic() { instrument().clearTraffic(); }

private:
    std::unique_ptr<sim::Simulator> simulator_;
};

}  // namespace tivarel::test
