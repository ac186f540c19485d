// bench_live: the measurement loop's own cost.
//
// For 501, 1001 and 32001 trace points the simulated analyzer answers every
// sweep at once (zero sweep time) over HiSLIP on loopback. The program
//  1. reads traces with the driver alone (sweep, wait, fetch) for a while,
//  2. runs a continuous measurement in the headless window with the history
//     diagram on for the same while, and
//  3. clicks Stop during that run and times how long the run takes to end,
//  4. runs the measurement again with the trace mode "Average" on.
// It prints sweeps per second of both, their ratio (the application's
// overhead), the Stop latencies, and the window's rate with "Average" against
// the rate with "Clear/Write". About eight seconds in all.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/startup.h"
#include "ui/window.h"
#include "ui/callbacks.h"
#include "bench/live/live_bench.h"
#include "simulator.h"
#include "toolkit/headless.h"
#include "ui/panel_ids.h"

namespace {

using namespace live_bench;

constexpr double kMeasureSeconds = 0.8;
constexpr int kStopClicks = 3;

bool RunEnded() {
    int dimmed = 1;
    GetCtrlAttribute(g_hMN, MN_TEST_START, ATTR_DIMMED, &dimmed);
    return !ui::Runs().workerActive() && dimmed == 0;
}

// Driver only: sweeps per second on its own session.
double DriverRate(const std::string& resource, int points) {
    ViSession vi = 0;
    if (vkspecan_init(resource.c_str(), VI_FALSE, VI_FALSE, &vi) < 0) return 0;
    vkspecan_SetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, points);
    vkspecan_ConfigureAcquisition(vi, 1, VI_FALSE, 1);
    std::vector<double> trace(points);
    ViInt32 actual = 0;
    vkspecan_ReadYTrace(vi, 1, 1, 5000, points, &actual, trace.data());   // warm up
    int sweeps = 0;
    const double start = Timer();
    while (Timer() - start < kMeasureSeconds) {
        if (vkspecan_ReadYTrace(vi, 1, 1, 5000, points, &actual, trace.data()) < 0) break;
        ++sweeps;
    }
    const double rate = sweeps / (Timer() - start);
    vkspecan_close(vi);
    return rate;
}

struct ApplicationFigures {
    double rate = 0;
    std::vector<double> stopLatencies;
};

ApplicationFigures ApplicationRun(tivarel::sim::Instrument& instrument) {
    ApplicationFigures figures;
    for (int click = 0; click < kStopClicks; ++click) {
        headless::Press(g_hMN, MN_TEST_START);
        // Past the set-up: the first sweeps are drawn.
        const int before = CountTraceQueries(instrument);
        headless::ProcessUntil([&] { return CountTraceQueries(instrument) >= before + 2; }, 20.0);
        if (click == 0) {
            const int first = CountTraceQueries(instrument);
            const double start = Timer();
            headless::ProcessFor(kMeasureSeconds);
            figures.rate = (CountTraceQueries(instrument) - first) / (Timer() - start);
        } else {
            headless::ProcessFor(0.1);
        }
        const double clicked = Timer();
        headless::Press(g_hMN, MN_STOP);
        headless::ProcessUntil(RunEnded, 20.0);
        figures.stopLatencies.push_back((Timer() - clicked) * 1000.0);
    }
    return figures;
}

// Sweeps per second of a continuous run with the trace mode at index mode.
double RateWithTraceMode(tivarel::sim::Instrument& instrument, int mode) {
    headless::ChooseIndex(g_hFS, FS_TRACEMODE, mode);
    headless::Press(g_hMN, MN_TEST_START);
    const int before = CountTraceQueries(instrument);
    headless::ProcessUntil([&] { return CountTraceQueries(instrument) >= before + 2; }, 20.0);
    const int first = CountTraceQueries(instrument);
    const double start = Timer();
    headless::ProcessFor(kMeasureSeconds);
    const double rate = (CountTraceQueries(instrument) - first) / (Timer() - start);
    headless::Press(g_hMN, MN_STOP);
    headless::ProcessUntil(RunEnded, 20.0);
    headless::ChooseIndex(g_hFS, FS_TRACEMODE, 0);
    return rate;
}

}  // namespace

int main() {
    const std::string directory = EnterFolder("tivarel-bench-live");
    if (directory.empty()) return 1;

    std::printf("%-8s %14s %14s %10s %22s %15s %9s\n", "points", "driver [1/s]", "window [1/s]", "win/drv",
                "Stop latency [ms]", "Average [1/s]", "Avg/C-W");
    bool allWithinTarget = true;
    for (int points : {501, 1001, 32001}) {
        const std::unique_ptr<tivarel::sim::Simulator> analyzer = StartAnalyzer("bench_live");
        if (!analyzer) return 1;
        tivarel::sim::Simulator& simulator = *analyzer;
        const std::string address = Address(simulator);
        const double driverRate = DriverRate("TCPIP::" + address + "::INSTR", points);

        if (!OpenWindow(directory, address)) return 1;
        headless::Press(g_hMN, MN_SPECDIAGCHECK);
        headless::ProcessFor(0.15);
        const ApplicationFigures figures = ApplicationRun(simulator.instrument());
        // Clear/Write and Average measured back to back, so that both meet the same load.
        const double clearWriteRate = RateWithTraceMode(simulator.instrument(), 0);
        const double averageRate = RateWithTraceMode(simulator.instrument(), 3);
        const int shown = ui::Window().shownFrame ? ui::Window().shownFrame->points() : 0;
        ui::Runs().stop();
        headless::ProcessUntil([] { return !ui::Runs().workerActive(); }, 20.0);
        CloseAnalyzerSession();
        EndTivarel();

        std::string latencies;
        for (double ms : figures.stopLatencies) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.1f", latencies.empty() ? "" : " ", ms);
            latencies += text;
            if (ms > 100.0) allWithinTarget = false;
        }
        std::printf("%-8d %14.1f %14.1f %10.2f %22s %15.1f %9.2f%s\n", points, driverRate, figures.rate,
                    driverRate > 0 ? figures.rate / driverRate : 0.0, latencies.c_str(), averageRate,
                    clearWriteRate > 0 ? averageRate / clearWriteRate : 0.0,
                    shown == points ? "" : "  (analyzer points not taken over)");
    }
    std::printf("win/drv: sweeps per second of the window's run (history on) / the driver's alone "
                "(target >= 0.9); Stop target 100 ms: %s\n",
                allWithinTarget ? "met" : "MISSED");
    std::printf("Avg/C-W: the window's sweeps per second with the trace mode \"Average\" / with \"Clear/Write\", "
                "measured back to back (target >= 0.9)\n");
    return 0;
}
