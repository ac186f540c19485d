// What the benchmarks of the window's live run share: a simulated analyzer
// on a free HiSLIP port of loopback, answering every sweep at once, and the
// headless window connected to it, its settings in a folder of its own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "simulator.h"
#include "toolkit/headless.h"
#include "ui/panel_ids.h"
#include "ui/startup.h"
#include "ui/window.h"

namespace live_bench {

inline int CountTraceQueries(tivarel::sim::Instrument& instrument) {
    int count = 0;
    for (const auto& message : instrument.traffic())
        if (message.find("TRAC1? TRACE1") != std::string::npos) ++count;
    return count;
}

// Makes FOLDER in the temporary directory the working directory, without a
// "defaults.set" from an earlier run. Returns its path, or "" on failure.
inline std::string EnterFolder(const char* name) {
    const std::string directory = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::create_directories(directory);
    if (chdir(directory.c_str()) != 0) return {};
    std::filesystem::remove("defaults.set");
    return directory;
}

// The simulated analyzer; nullptr after a message on standard error.
inline std::unique_ptr<tivarel::sim::Simulator> StartAnalyzer(const char* program) {
    tivarel::sim::Options options;
    options.address = "127.0.0.1";
    options.hislipPort = 0;
    options.socketPort = -1;
    options.vxi11Port = -1;
    options.sweepTimeScale = 0;
    auto simulator = std::make_unique<tivarel::sim::Simulator>(options);
    std::string error;
    if (!simulator->start(error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return nullptr;
    }
    return simulator;
}

// The analyzer's address as the window's LAN field takes it.
inline std::string Address(tivarel::sim::Simulator& simulator) {
    return "127.0.0.1::hislip0," + std::to_string(simulator.ports().hislip);
}

// The headless window, connected over LAN to address, measuring
// continuously. False when it does not start.
inline bool OpenWindow(const std::string& directory, const std::string& address) {
    ui::ResetWindowState();
    if (headless::Init() != 0 || StartTivarelWindow() != 0) return false;
    ui::Window().projectDir = directory;
    headless::EnterValue(g_hMN, MN_CONN_SET, 1);
    headless::EnterValue(g_hMN, MN_TCP, address);
    headless::EnterValue(g_hMN, MN_MEAS_MODE, 1);
    return true;
}

}  // namespace live_bench
