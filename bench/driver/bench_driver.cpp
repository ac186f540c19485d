// Trace rate of vkspecan_ReadYTrace against the simulated analyzer (zero
// sweep time) on each transport, beside a bare query loop that moves the
// same trace with plain VISA calls; and the cost of converting a block.
#include "simulator.h"
#include "vkspecan.h"
#include "vkspecan_internal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMeasureTime = std::chrono::milliseconds(250);

// Runs step repeatedly for about kMeasureTime; returns runs per second (0 on failure).
double rate(const std::function<bool()>& step)
{
    if (!step())  // warm-up, and a check that the step works at all
        return 0;
    int runs = 0;
    auto start = Clock::now();
    auto end = start + kMeasureTime;
    while (Clock::now() < end) {
        if (!step())
            return 0;
        ++runs;
    }
    return runs / std::chrono::duration<double>(Clock::now() - start).count();
}

class MemorySource final : public tivarel::vkspecan::ByteSource {
public:
    explicit MemorySource(const std::string& data) : data_(data) {}
    ViStatus read(char* buffer, ViUInt32 count, ViUInt32& received) override
    {
        std::size_t n = std::min<std::size_t>(count, data_.size() - position_);
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        received = static_cast<ViUInt32>(n);
        return position_ == data_.size() ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
    }
    ViStatus discardLine() override
    {
        position_ = data_.size();
        return VI_SUCCESS;
    }

private:
    const std::string& data_;
    std::size_t position_ = 0;
};

}  // namespace

int main()
{
    tivarel::sim::Options options;
    options.socketPort = 0;
    options.hislipPort = 0;
    options.vxi11Port = 0;
    options.portmapperPort = 0;
    options.sweepTimeScale = 0;
    tivarel::sim::Simulator simulator(options);
    std::string error;
    if (!simulator.start(error)) {
        std::fprintf(stderr, "bench_driver: %s\n", error.c_str());
        return 1;
    }
    tivarel::sim::Ports ports = simulator.ports();
    ::setenv("TIVAREL_VXI11_PORTMAPPER_PORT", std::to_string(ports.portmapper).c_str(), 1);
    struct Transport {
        const char* name;
        std::string resource;
    };
    const Transport transports[] = {
        {"socket", "TCPIP::127.0.0.1::" + std::to_string(ports.socket) + "::SOCKET"},
        {"hislip", "TCPIP::127.0.0.1::hislip0," + std::to_string(ports.hislip) + "::INSTR"},
        {"vxi11", "TCPIP::127.0.0.1::inst0::INSTR"},
    };
    const ViInt32 sizes[] = {501, 1001, 32001};

    std::printf("vkspecan_ReadYTrace against the simulated analyzer, zero sweep time\n");
    std::printf("%-8s %7s %14s %14s %8s %12s\n", "link", "points", "driver tr/s", "bare tr/s", "ratio", "bare *STB?/s");
    double receive32001 = 0;
    for (const Transport& t : transports) {
        ViSession vi = VI_NULL;
        ViStatus st = vkspecan_init(t.resource.c_str(), VI_FALSE, VI_FALSE, &vi);
        if (st < 0) {
            std::printf("%-8s cannot open: 0x%08X\n", t.name, static_cast<unsigned>(st));
            continue;
        }
        vkspecan_ConfigureAcquisition(vi, 1, VI_FALSE, 1);
        ViSession io = vi;  // the driver handle is the VISA instrument session
        double stbRate = rate([&] {
            ViUInt32 count = 0;
            char answer[32];
            return viWrite(io, reinterpret_cast<ViConstBuf>("*STB?\n"), 6, &count) >= 0 &&
                   viRead(io, reinterpret_cast<ViPBuf>(answer), sizeof answer, &count) >= 0;
        });
        for (ViInt32 points : sizes) {
            vkspecan_ConfigureSweepPoints(vi, 1, points);
            std::vector<ViReal64> values(static_cast<std::size_t>(points));
            ViInt32 actual = 0;
            double driverRate = rate([&] {
                return vkspecan_ReadYTrace(vi, 1, 1, 5000, points, &actual, values.data()) >= 0 && actual == points;
            });
            std::vector<char> block(static_cast<std::size_t>(points) * 4 + 64);
            viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_FALSE);
            double bareRate = rate([&] {
                static const char query[] = ":TRAC1? TRACE1\n";
                ViUInt32 count = 0;
                if (viWrite(io, reinterpret_cast<ViConstBuf>(query), sizeof query - 1, &count) < 0)
                    return false;
                // The whole answer: header, block and terminator.
                std::size_t expected = std::to_string(points * 4).size() + 2 + static_cast<std::size_t>(points) * 4 + 1;
                std::size_t total = 0;
                while (total < expected) {
                    if (viRead(io, reinterpret_cast<ViPBuf>(block.data()), static_cast<ViUInt32>(expected - total), &count) < 0)
                        return false;
                    total += count;
                }
                return true;
            });
            viSetAttribute(io, VI_ATTR_TERMCHAR_EN, VI_TRUE);
            if (points == 32001 && bareRate > 0 && t.name == std::string("hislip"))
                receive32001 = 1.0 / bareRate;
            std::printf("%-8s %7d %14.0f %14.0f %8.2f %12.0f\n", t.name, points, driverRate, bareRate,
                        driverRate > 0 ? bareRate / driverRate : 0.0, stbRate);
        }
        vkspecan_close(vi);
    }

    // Conversion alone: a 32001-point block from memory.
    const ViInt32 points = 32001;
    std::string answer = "#6128004" + std::string(static_cast<std::size_t>(points) * 4, '\x42') + "\n";
    std::vector<ViReal64> values(points);
    double convertRate = rate([&] {
        MemorySource source(answer);
        ViInt32 actual = 0;
        return tivarel::vkspecan::readTraceData(source, points, &actual, values.data()) == VI_SUCCESS && actual == points;
    });
    std::printf("converting a 32001-point block: %.1f us", convertRate > 0 ? 1e6 / convertRate : 0.0);
    if (receive32001 > 0)
        std::printf(" (receiving it over HiSLIP: %.1f us)", receive32001 * 1e6);
    std::printf("\n");
    simulator.stop();
    return 0;
}
