// Replay at full speed (no play delay) with the history diagram on: sections
// per second for 501 and 32001 values per section, on the headless window
// (the toolkit keeps every plot as it would for the screen) and on the Qt
// window drawn off screen. For comparison the rate of the reader alone on the
// same file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/startup.h"
#include "ui/history_view.h"
#include "ui/window.h"
#include "ui/callbacks.h"
#include "ui/play_panel.h"
#include "record/sft_file.h"
#include "toolkit/headless.h"
#include "tools/sftgen/generate.h"
#include "ui/panel_ids.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Measures only the loop that reads sections in order, from section 1 until ReadSection fails;
// opening the file and reading the header happen before the clock starts.
double ReaderRate(const std::string& path) {
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    reader.Open(path);
    reader.ReadFirstLine(&count);
    reader.ReadHeader(&items);
    // One buffer sized from the header's point count, reused for every section.
    std::vector<double> values(reader.points());
    sft::Section s;
    auto start = Clock::now();
    int n = 0;
    while (reader.ReadSection(n + 1, &s, values.data())) ++n;
    return n / Seconds(Clock::now() - start);
}

// The point count is part of the file name, so the 501- and 32001-value recordings sit side by
// side in one folder. The path is returned even when writing fails, after the error is printed.
std::string MakeRecording(const std::string& folder, int points, int sections) {
    sftgen::Options o;
    o.points = points;
    o.sections = sections;
    o.intervalS = 0.5;
    const std::string path = folder + "/replay-" + std::to_string(points) + ".sft";
    std::string error;
    if (!sftgen::WriteRecording(path, o, &error)) std::printf("cannot write %s: %s\n", path.c_str(), error.c_str());
    return path;
}

void Replay(const std::string& folder, const std::string& path, int points, int sections, bool drawn) {
    // Replay runs four times in one process, so the window state is cleared before each start.
    ui::ResetWindowState();
    if (drawn) {
        // The variable has to be set before InitToolkit so that Qt starts without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char name[] = "bench_replay";
        char* argv[] = {name, nullptr};
        if (InitToolkit(1, argv) < 0) {
            std::printf("the Qt front end cannot start here\n");
            return;
        }
    } else {
        headless::Init();
    }
    StartTivarelWindow();
    ui::Window().projectDir = folder;
    // The value alone changes nothing until the configuration callback commits it, as pressing OK
    // would.
    SetCtrlVal(g_hCC, CC_NUMLINE, 50);
    CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0);
    ui::Window().history.setScrollMode(true);
    SetCtrlVal(g_hMN, MN_SPECDIAGCHECK, 1);
    SetCtrlVal(g_hMN, MN_RPCHECK, 1);
    // As with the spectrum settings, the replay check box takes effect only through its callback.
    CB_RPCheck(g_hMN, MN_RPCHECK, EVENT_COMMIT, nullptr, 0, 0);
    // Speed 0 keeps the delay in force, which is set to none.
    SetCtrlVal(g_hMN, MN_RPSPEEDSLIDE, 0);
    ui::Runs().setPlayDelay(0.0f);
    ui::Window().playFile = path;
    // The clock starts before Play, so the time includes opening the recording.
    auto start = Clock::now();
    CB_RPPlay(g_hMN, MN_RPPLAY, EVENT_COMMIT, nullptr, 0, 0);
    const double limit = Timer() + 60;
    // Replay counts as finished only when the play status is idle and the worker has also ended;
    // the wait is capped at 60 s.
    while ((ui::RPStatus() != RP_STATUS_IDLE || ui::Runs().workerActive()) && Timer() < limit) {
        ProcessSystemEvents();
        Delay(0.001);
    }
    // One more pass lets events posted by the last section reach the history before its line count
    // is read.
    ProcessSystemEvents();
    const double seconds = Seconds(Clock::now() - start);
    // Read before EndTivarel, which ends the window.
    const int lines = HistoryCurLine();
    EndTivarel();
    std::printf("%-8s %5d values: replay with the history on %8.1f sections/s (%d sections, %d history lines, %.2f s); "
                "reader alone %8.1f sections/s\n",
                drawn ? "Qt" : "headless", points, sections / seconds, sections, lines, seconds, ReaderRate(path));
}

}  // namespace

int main() {
    const std::string folder = std::filesystem::temp_directory_path() / "tivarel-bench-replay";
    std::filesystem::create_directories(folder);
    const std::string small = MakeRecording(folder, 501, 5000);
    const std::string large = MakeRecording(folder, 32001, 100);
    Replay(folder, small, 501, 5000, false);
    Replay(folder, large, 32001, 100, false);
    // The Qt runs follow the headless ones on the same two files.
    Replay(folder, small, 501, 5000, true);
    Replay(folder, large, 32001, 100, true);
    std::filesystem::remove_all(folder);
    return 0;
}
