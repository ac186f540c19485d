/*
 * Holds the panel handles, the single WindowState and a run controller built on first use; the
 * rest of the window reaches them through Window() and Runs(). ResetWindowState drops the
 * controller, replaces the state and zeroes every handle, so start-up can build afresh. The
 * controller gets a callback that hands its calls to PostDeferredCall. WhenRunEnds and
 * WaitForRunEnd take their cue from the controller's workerActive().
 */
#include "ui/window.h"

#include <memory>

#include "ui/run_view.h"

int g_hMN = 0;
int g_hRP = 0;
int g_hCC = 0;
int g_hSG = 0;
int g_hFS = 0;
int g_hMenuS = 0;
int g_hMenuM = 0;
int tabCtrl = 0;

namespace ui {

namespace {
std::unique_ptr<WindowState> g_window = std::make_unique<WindowState>();
std::unique_ptr<core::RunController> g_runs;
}  // namespace

WindowState& Window() { return *g_window; }

core::RunController& Runs() {
    // The controller is built again on the next call after EndRuns or ResetWindowState.
    if (!g_runs)
        g_runs = std::make_unique<core::RunController>([](std::function<void()> call) { PostDeferredCall(std::move(call)); },
                                                       WindowObserver());
    return *g_runs;
}

void EndRuns() { g_runs.reset(); }

void ResetWindowState() {
    // The controller goes before the state is replaced.
    g_runs.reset();
    g_window = std::make_unique<WindowState>();
    g_hMN = g_hRP = g_hCC = g_hSG = g_hFS = g_hMenuS = g_hMenuM = tabCtrl = 0;
}

void WhenRunEnds(std::function<void()> action) {
    if (!Runs().workerActive()) {
        action();
        return;
    }
    Window().whenRunEnds.push_back(std::move(action));
}

bool WaitForRunEnd(double seconds) {
    const double end = Timer() + seconds;
    // Polls every 5 ms, ticking the controller; events are processed only on the user-interface
    // thread. Returns false when the time runs out with the worker still active.
    while (Runs().workerActive() && Timer() < end) {
        Runs().tick();
        if (IsUserInterfaceThread()) ProcessSystemEvents();
        Delay(0.005);
    }
    return !Runs().workerActive();
}

}  // namespace ui
