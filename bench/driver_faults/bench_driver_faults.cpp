// How long the driver takes to give up on a faulty analyzer, on each
// transport against the simulated one: an abort of a read blocked on a
// silent analyzer with no time limit (the figure behind a Stop button), a
// close in the same state, each broken trace answer against a 400 ms I/O
// time-out, and the first query after a time-out (the cost of getting back
// in step). These are the figures the unit tests no longer bound.
#include "simulator.h"
#include "vkspecan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures summarize(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

bool trafficHas(tivarel::sim::Instrument& instrument, const std::string& message)
{
    auto traffic = instrument.traffic();
    return std::find(traffic.begin(), traffic.end(), message) != traffic.end();
}

// A read blocked on the silent analyzer, ended by another thread with
// end(vi); the time from that call until the read returns.
double blockedReadEndedBy(tivarel::sim::Simulator& simulator, const std::string& resource, bool close)
{
    ViSession vi = VI_NULL;
    if (vkspecan_init(resource.c_str(), VI_FALSE, VI_FALSE, &vi) < 0)
        return -1;
    vkspecan_SetIOTimeout(vi, VKSPECAN_TIMEOUT_INFINITE);
    simulator.instrument().clearTraffic();
    simulator.instrument().setTraceFault(tivarel::sim::TraceFault::Silent);
    Clock::time_point returned{};
    std::thread worker([&] {
        std::vector<ViReal64> values(625);
        ViInt32 actual = 0;
        vkspecan_FetchYTrace(vi, 1, 1, 625, &actual, values.data());
        returned = Clock::now();
    });
    while (!trafficHas(simulator.instrument(), ":FORM REAL,32;*CLS;:TRAC1? TRACE1"))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker is in poll() by now
    Clock::time_point asked = Clock::now();
    if (close)
        vkspecan_close(vi);
    else
        vkspecan_AbortIO(vi);
    worker.join();
    double result = milliseconds(returned - asked);
    if (!close)
        vkspecan_close(vi);
    return result;
}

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
        std::fprintf(stderr, "bench_driver_faults: %s\n", error.c_str());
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
    constexpr int kRounds = 15;

    std::printf("Ending a read blocked on a silent analyzer (no time-out), %d rounds: ms from the call to the read's return\n",
                kRounds);
    std::printf("%-8s %18s %18s\n", "link", "AbortIO med/max", "close med/max");
    for (const Transport& t : transports) {
        std::vector<double> aborts, closes;
        for (int i = 0; i < kRounds; ++i) {
            aborts.push_back(blockedReadEndedBy(simulator, t.resource, false));
            closes.push_back(blockedReadEndedBy(simulator, t.resource, true));
        }
        Figures a = summarize(aborts), c = summarize(closes);
        std::printf("%-8s %8.2f / %7.2f %8.2f / %7.2f\n", t.name, a.median, a.worst, c.median, c.worst);
    }

    std::printf("\nA broken trace answer with a 400 ms I/O time-out: ms until vkspecan_FetchYTrace returns, then\n"
                "the first query after it (which brings the session back in step first)\n");
    struct Fault {
        const char* name;
        tivarel::sim::TraceFault fault;
    };
    const Fault faults[] = {
        {"short", tivarel::sim::TraceFault::Short},         {"malformed", tivarel::sim::TraceFault::Malformed},
        {"huge", tivarel::sim::TraceFault::Huge},           {"silent", tivarel::sim::TraceFault::Silent},
        {"indefinite", tivarel::sim::TraceFault::Indefinite}, {"late", tivarel::sim::TraceFault::Late},
    };
    std::printf("%-8s", "link");
    for (const Fault& f : faults)
        std::printf(" %17s", f.name);
    std::printf("\n");
    for (const Transport& t : transports) {
        std::printf("%-8s", t.name);
        for (const Fault& f : faults) {
            ViSession vi = VI_NULL;
            if (vkspecan_init(t.resource.c_str(), VI_FALSE, VI_FALSE, &vi) < 0) {
                std::printf(" %17s", "-");
                continue;
            }
            vkspecan_SetIOTimeout(vi, 400);
            simulator.instrument().setTraceFault(f.fault);
            std::vector<ViReal64> values(625);
            ViInt32 actual = 0;
            Clock::time_point start = Clock::now();
            vkspecan_FetchYTrace(vi, 1, 1, 625, &actual, values.data());
            Clock::time_point failed = Clock::now();
            ViInt32 points = 0;
            vkspecan_GetAttributeViInt32(vi, "Win1", VKSPECAN_ATTR_SWEEP_POINTS, &points);
            Clock::time_point next = Clock::now();
            std::printf(" %8.1f + %6.1f", milliseconds(failed - start), milliseconds(next - failed));
            vkspecan_close(vi);
        }
        std::printf("\n");
    }
    simulator.stop();
    return 0;
}
