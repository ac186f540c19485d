// The cost of the trace analysis at 1001 and 32001 points: one step of each
// trace mode (max hold, min hold, average), and recolouring a full history
// diagram of 250 lines after a palette change, drawn by the Qt front end
// (offscreen) in the real window. Each case runs for a bounded time and
// prints its median and worst figure.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "core/trace_processing.h"
#include "ui/callbacks.h"
#include "ui/history_view.h"
#include "ui/panel_ids.h"
#include "ui/startup.h"
#include "ui/window.h"

namespace {

struct Figures {
    double median, worst;
    int runs;
};

// Runs fn until seconds have passed (at least 3 times); milliseconds per run.
Figures Measure(const std::function<void()>& fn, double seconds) {
    std::vector<double> ms;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (ms.size() < 3 || std::chrono::steady_clock::now() < end) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back(), static_cast<int>(ms.size())};
}

std::vector<double> Sweep(int points, std::mt19937& random) {
    std::normal_distribution<double> noise(-95.0, 3.0);
    std::vector<double> levels(points);
    for (int i = 0; i < points; ++i) levels[i] = noise(random) + 60.0 * std::exp(-std::pow((i - points / 3.0) / 20.0, 2));
    return levels;
}

void Steps(int points) {
    std::mt19937 random(7);
    // A few different sweeps in turn, as a run brings them.
    std::vector<std::vector<double>> sweeps;
    for (int k = 0; k < 8; ++k) sweeps.push_back(Sweep(points, random));
    std::vector<double> held = sweeps[0], power(points, 1e-9), out(points);
    size_t k = 0;
    const Figures max = Measure([&] { core::MaxHoldStep(sweeps[k++ % 8].data(), held.data(), points); }, 0.5);
    const Figures min = Measure([&] { core::MinHoldStep(sweeps[k++ % 8].data(), held.data(), points); }, 0.5);
    const Figures average =
        Measure([&] { core::AverageStep(sweeps[k++ % 8].data(), power.data(), out.data(), points, 0.1); }, 0.5);
    // Through the processor: the step and the processed frame it hands on.
    core::TraceProcessor processor;
    processor.setMode(core::TraceMode::Average);
    std::vector<core::FramePtr> frames;
    for (const auto& s : sweeps) {
        auto frame = std::make_shared<core::TraceFrame>();
        frame->levels = s;
        frame->xStart = 80e6;
        frame->xStep = 30e6 / (points - 1);
        frames.push_back(frame);
    }
    const Figures processed = Measure([&] { processor.add(frames[k++ % 8]); }, 0.5);
    std::printf("%6d points: max hold step %.4f ms, min hold step %.4f ms, average step %.4f ms "
                "(median; worst %.4f ms); TraceProcessor::add (average) %.4f ms (target: step < 0.1 ms at 32001)\n",
                points, max.median, min.median, average.median, average.worst, processed.median);
}

void Recolour(int points) {
    ui::ResetWindowState();
    static char name[] = "bench_trace_analysis";
    static char* argv[] = {name, nullptr};
    if (StartTivarel(1, argv) != 0) {
        std::printf("the window did not start: %s\n", StartupErrorText().c_str());
        return;
    }
    SetCtrlVal(g_hCC, CC_NUMLINE, 250);
    CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0);
    ui::Window().history.setScrollMode(true);
    SetCtrlVal(g_hMN, MN_START_FRQ, 80.0);
    SetCtrlVal(g_hMN, MN_STOP_FRQ, 110.0);
    StartHistory();
    std::mt19937 random(3);
    for (int line = 0; line < 250; ++line) {
        auto frame = std::make_shared<core::TraceFrame>();
        frame->levels = Sweep(points, random);
        frame->xStart = 80e6;
        frame->xStep = 30e6 / (points - 1);
        AddHistoryLine(frame, "line", line);
    }
    EasyTab_SetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, g_hSG);
    ProcessSystemEvents();
    ProcessDrawEvents();
    int palette = 0;
    // A palette change as the user makes it: the colour bars, the 250 lines
    // drawn anew from their levels, and the diagram rendered.
    const Figures f = Measure(
        [&] {
            palette = (palette + 1) % 5;
            SetCtrlVal(g_hCC, CC_PALETTE, palette);
            CB_ColorChange(g_hCC, CC_PALETTE, EVENT_COMMIT, nullptr, 0, 0);
            ProcessSystemEvents();
            ProcessDrawEvents();
        },
        2.0);
    std::printf("%6d points: recolouring 250 history lines after a palette change %.1f ms (median; worst %.1f ms, "
                "%d runs; target < 50 ms at 1001)\n",
                points, f.median, f.worst, f.runs);
    EndTivarel();
}

}  // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    for (int points : {1001, 32001}) Steps(points);
    for (int points : {1001, 32001}) Recolour(points);
    return 0;
}
