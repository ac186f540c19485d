// bench_stop: how long Stop takes to end a run against an analyzer that has
// stopped answering, with an infinite time-out: the window's headless run
// against the simulated analyzer (HiSLIP on loopback, 1 ms sweeps), which
// goes silent in the middle of a continuous measurement. Prints each
// latency and whether all stayed within one second.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "simulator.h"
#include "toolkit/headless.h"
#include "ui/panel_ids.h"
#include "ui/startup.h"
#include "ui/window.h"

namespace {

constexpr int kRounds = 3;

int CountTraceQueries(tivarel::sim::Instrument& instrument) {
    int count = 0;
    for (const auto& message : instrument.traffic())
        if (message.find("TRAC1? TRACE1") != std::string::npos) ++count;
    return count;
}

bool RunEnded() { return !ui::Runs().workerActive(); }

}  // namespace

int main() {
    const std::string directory = (std::filesystem::temp_directory_path() / "tivarel-bench-stop").string();
    std::filesystem::create_directories(directory);
    if (chdir(directory.c_str()) != 0) return 1;
    std::filesystem::remove("defaults.set");

    tivarel::sim::Options options;
    options.address = "127.0.0.1";
    options.hislipPort = 0;
    options.socketPort = -1;
    options.vxi11Port = -1;
    options.sweepTimeScale = 0;
    tivarel::sim::Simulator simulator(options);
    std::string error;
    if (!simulator.start(error)) {
        std::fprintf(stderr, "bench_stop: %s\n", error.c_str());
        return 1;
    }
    ui::ResetWindowState();
    if (headless::Init() != 0 || StartTivarelWindow() != 0) return 1;
    ui::Window().projectDir = directory;
    headless::EnterValue(g_hMN, MN_CONN_SET, 1);
    headless::EnterValue(g_hMN, MN_TCP, "127.0.0.1::hislip0," + std::to_string(simulator.ports().hislip));
    headless::EnterValue(g_hMN, MN_MEAS_MODE, 1);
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
