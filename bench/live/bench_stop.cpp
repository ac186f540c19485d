// bench_stop: how long Stop takes to end a run against an analyzer that has
// stopped answering, with an infinite time-out: the window's headless run
// against the simulated analyzer (HiSLIP on loopback, sweeps answered at once), which
// goes silent in the middle of a continuous measurement. Prints each
// latency and whether all stayed within one second.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/live/live_bench.h"
#include "simulator.h"
#include "toolkit/headless.h"
#include "ui/panel_ids.h"
#include "ui/startup.h"
#include "ui/window.h"

namespace {

using namespace live_bench;

constexpr int kRounds = 3;

bool RunEnded() { return !ui::Runs().workerActive(); }

}  // namespace

int main() {
    const std::string directory = EnterFolder("tivarel-bench-stop");
    if (directory.empty()) return 1;
    const std::unique_ptr<tivarel::sim::Simulator> analyzer = StartAnalyzer("bench_stop");
    if (!analyzer) return 1;
    tivarel::sim::Simulator& simulator = *analyzer;
    if (!OpenWindow(directory, Address(simulator))) return 1;
    ui::Window().infiniteTimeout = true;

    bool allWithin = true;
    std::printf("Stop against a silent analyzer (infinite time-out), ms:");
    for (int round = 0; round < kRounds; ++round) {
        simulator.instrument().setTraceFault(tivarel::sim::TraceFault::None);
        headless::Press(g_hMN, MN_TEST_START);
        headless::ProcessUntil([&] { return CountTraceQueries(simulator.instrument()) >= 3 * (round + 1); }, 20.0);
        simulator.instrument().setTraceFault(tivarel::sim::TraceFault::Silent);
        const int before = CountTraceQueries(simulator.instrument());
        headless::ProcessUntil([&] { return CountTraceQueries(simulator.instrument()) > before; }, 20.0);
        const double clicked = Timer();
        headless::Press(g_hMN, MN_STOP);
        headless::ProcessUntil(RunEnded, 20.0);
        const double ms = (Timer() - clicked) * 1000.0;
        allWithin = allWithin && ms < 1000.0;
        std::printf(" %.0f", ms);
    }
    std::printf("; within one second: %s\n", allWithin ? "yes" : "NO");
    EndTivarel();
    return 0;
}
