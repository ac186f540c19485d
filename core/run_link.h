#pragma once
// The worker's side of a run: what a job may tell the controller (through
// the run's event channel) and the switches the controller sets for it.
// Private to core/run_controller.cpp and core/run_jobs.cpp.

#include <atomic>
#include <memory>
#include <string>

#include "core/run_controller.h"

namespace core {

// The switches of one run, shared by the controller and the run's worker.
struct RunController::Run {
    RunKind kind = RunKind::None;
    std::atomic<bool> stop{false};
    std::atomic<bool> continuous{false};
    std::atomic<bool> aborted{false};      // Stop aborted the analyzer's I/O
    std::atomic<ViSession> session{0};     // the session the worker uses, for an abort
    std::atomic<int> playSpeed{1};
    // When the sweep under way is due to end (steady clock, ns; 0: none is
    // under way), so that Stop lets a healthy sweep finish before it aborts.
    std::atomic<int64_t> sweepDueNs{0};
};

class RunController::Link : public RunReporter {
public:
    Link(RunController& controller, std::shared_ptr<EventChannel> channel, std::shared_ptr<Run> run,
         std::shared_ptr<Timing> timing)
        : controller_(&controller), channel_(std::move(channel)), run_(std::move(run)), timing_(std::move(timing)) {}

    Run& run() { return *run_; }
    Timing& timing() { return *timing_; }
    bool stopRequested() const { return run_->stop; }

    void message(const std::string& title, const std::string& text) override;
    void connected(const AnalyzerIdentity& identity, ViSession session);
    void configured(const SweepSetup& setup);
    void playbackFileOpened();
    void playbackOpened(const PlaybackHeader& header, const std::string& fileName);
    // Waits while the window is behind; false once the window closed.
    bool frame(const FramePtr& frame);
    void progress(const RunProgress& progress);
    // The last event of a run: hands the connection back (nullptr: none, or closed).
    void ended(const RunSummary& summary, std::unique_ptr<AnalyzerConnection> connection);

private:
    RunController* controller_;   // used only inside events, on the user-interface thread
    std::shared_ptr<EventChannel> channel_;
    std::shared_ptr<Run> run_;
    std::shared_ptr<Timing> timing_;
};

// The jobs, run on the worker thread.
void MeasurementJob(RunController::Link& link, const Settings& settings,
                    std::unique_ptr<AnalyzerConnection> connection);
void RecordingJob(RunController::Link& link, const Settings& settings, const std::string& path,
                  std::unique_ptr<AnalyzerConnection> connection);
void PlaybackJob(RunController::Link& link, const std::string& path, const Settings& shown, int64_t fromSection);

}  // namespace core
