// Trace rate of vkspecan_ReadYTrace against the simulated analyzer (zero
// sweep time) on each transport, beside a bare query loop that moves the
// same trace with plain VISA calls; and the cost of converting a block.
//
// A driver trace read starts a sweep, learns that it completed and fetches
// the trace; the bare loop only asks for the trace (one round trip). The
// driver runs as Tivarel runs it (the instrument status check after each
// operation off, as core/analyzer_connection.cpp sets it: two status reads, the
// sweep command, the operation-complete wait, the trace query), and with the
// driver's default status check (two "*STB?" queries more). All are
// measured in short slices taken in turn, round after round, so that the
// machine's changing load falls on all alike; a ratio is the median of the
// ratios of the rounds, from one run.
//
//   bench_driver [--rounds N] [--slice-ms MS]   (default 12 rounds of 50 ms slices)
#include "simulator.h"
#include "vkspecan.h"
#include "vkspecan_internal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
    long runs = 0;
    double seconds = 0;
    std::vector<double> rounds;  // the rate of each round
    bool failed = false;
    double rate() const { return failed || seconds <= 0 ? 0.0 : runs / seconds; }
};

// Runs step repeatedly for about one slice and adds to the tally.
void measure(Tally& tally, std::chrono::milliseconds slice, const std::function<bool()>& step)
{
    if (tally.failed)
        return;
    if (!step()) {  // warm-up, and a check that the step works at all
        tally.failed = true;
        return;
    }
    auto start = Clock::now();
    auto end = start + slice;
    long runs = 0;
    while (Clock::now() < end) {
        if (!step()) {
            tally.failed = true;
            return;
        }
        ++runs;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tally.runs += runs;
    tally.seconds += seconds;
    tally.rounds.push_back(runs / seconds);
}

// The median over the rounds of a's rate divided by b's.
double medianRatio(const Tally& a, const Tally& b)
{
    if (a.failed || b.failed || a.rounds.size() != b.rounds.size() || a.rounds.empty())
        return 0;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.rounds.size(); ++i)
        ratios.push_back(b.rounds[i] > 0 ? a.rounds[i] / b.rounds[i] : 0.0);
    std::sort(ratios.begin(), ratios.end());
    std::size_t n = ratios.size();
    return n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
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

// One query of the trace with plain VISA calls, read to its end.
bool bareTraceQuery(ViSession io, ViInt32 points, std::vector<char>& block)
{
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
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 12;
    int sliceMs = 50;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--slice-ms") == 0 && i + 1 < argc)
            sliceMs = std::max(10, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_driver [--rounds N] [--slice-ms MS]\n");
            return 2;
        }
    }
    const auto slice = std::chrono::milliseconds(sliceMs);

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
    struct Link {
        const char* name;
        std::string resource;
        ViSession vi = VI_NULL;
    };
    Link links[] = {
        {"socket", "TCPIP::127.0.0.1::" + std::to_string(ports.socket) + "::SOCKET"},
        {"hislip", "TCPIP::127.0.0.1::hislip0," + std::to_string(ports.hislip) + "::INSTR"},
        {"vxi11", "TCPIP::127.0.0.1::inst0::INSTR"},
    };
    constexpr ViInt32 kSizes[] = {501, 32001};
    constexpr double kTargets[] = {0.4, 0.8};
    constexpr double kServingTarget = 5000;  // traces of 32001 points per second to the bare loop
    for (Link& link : links) {
        ViStatus st = vkspecan_init(link.resource.c_str(), VI_FALSE, VI_FALSE, &link.vi);
        if (st < 0) {
            std::printf("%-8s cannot open: 0x%08X\n", link.name, static_cast<unsigned>(st));
            link.vi = VI_NULL;
            continue;
        }
        vkspecan_ConfigureAcquisition(link.vi, 1, VI_FALSE, 1);
    }

    Tally driver[3][2], checked[3][2], bare[3][2];
    std::vector<ViReal64> values(32001);
    std::vector<char> block(32001 * 4 + 64);
    for (int round = 0; round < rounds; ++round) {
        for (int l = 0; l < 3; ++l) {
            ViSession vi = links[l].vi;  // the driver handle is the VISA instrument session
            if (vi == VI_NULL)
                continue;
            for (int k = 0; k < 2; ++k) {
                ViInt32 points = kSizes[k];
                vkspecan_ConfigureSweepPoints(vi, 1, points);
                ViInt32 actual = 0;
                auto readTrace = [&] {
                    return vkspecan_ReadYTrace(vi, 1, 1, 5000, points, &actual, values.data()) >= 0 &&
                           actual == points;
                };
                vkspecan_setCheckStatus(vi, VI_FALSE);
                measure(driver[l][k], slice, readTrace);
                vkspecan_setCheckStatus(vi, VI_TRUE);
                measure(checked[l][k], slice, readTrace);
                viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_FALSE);
                measure(bare[l][k], slice, [&] { return bareTraceQuery(vi, points, block); });
                viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
            }
        }
    }
    for (Link& link : links)
        if (link.vi != VI_NULL)
            vkspecan_close(link.vi);

    std::printf("vkspecan_ReadYTrace against the simulated analyzer, zero sweep time: %d interleaved rounds of "
                "%d ms slices\n",
                rounds, sliceMs);
    std::printf("driver: as Tivarel reads (no status check); checked: with the driver's default status check\n");
    std::printf("%-8s %7s %12s %12s %12s %12s %14s %8s\n", "link", "points", "driver", "checked", "bare",
                "driver/bare", "checked/bare", "target");
    bool allMet = true;
    for (int l = 0; l < 3; ++l)
        for (int k = 0; k < 2; ++k) {
            double ratio = medianRatio(driver[l][k], bare[l][k]);
            bool met = ratio >= kTargets[k];
            allMet = allMet && met;
            std::printf("%-8s %7d %12.0f %12.0f %12.0f %12.2f %14.2f   >=%.1f %s\n", links[l].name, kSizes[k],
                        driver[l][k].rate(), checked[l][k].rate(), bare[l][k].rate(), ratio,
                        medianRatio(checked[l][k], bare[l][k]), kTargets[k], met ? "met" : "MISSED");
        }
    std::printf("(rates in traces per second over the whole run; ratios: median of the rounds' ratios)\n");
    std::printf("simulator serving 32001 points to the bare loop [tr/s]:");
    bool servingMet = true;
    for (int l = 0; l < 3; ++l) {
        std::printf(" %s %.0f", links[l].name, bare[l][1].rate());
        servingMet = servingMet && bare[l][1].rate() >= kServingTarget;
    }
    std::printf(" (target >= %.0f: %s)\n", kServingTarget, servingMet ? "met" : "MISSED");

    // Conversion alone: a 32001-point block from memory.
    const ViInt32 points = 32001;
    std::string answer = "#6128004" + std::string(static_cast<std::size_t>(points) * 4, '\x42') + "\n";
    Tally convert;
    measure(convert, slice, [&] {
        MemorySource source(answer);
        ViInt32 actual = 0;
        return tivarel::vkspecan::readTraceData(source, points, &actual, values.data()) == VI_SUCCESS &&
               actual == points;
    });
    std::printf("converting a 32001-point block: %.1f us\n", convert.rate() > 0 ? 1e6 / convert.rate() : 0.0);
    std::printf("driver/bare targets: %s\n", allMet ? "met" : "MISSED");
    simulator.stop();
    return 0;
}
