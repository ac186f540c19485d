#pragma once
// The one owner of the run state. The window asks it to measure, record,
// play, pause or stop; it decides, starts the run's worker and tells the
// window (a RunObserver) what happened, always on the user-interface thread
// and in order: state changes, messages, the analyzer's identity, the set-up
// of the sweeps, frames, progress and the end of the run.
//
// Threads: every call below comes from the user-interface thread, and every
// observer call happens there. A run's worker talks to the controller only
// through its event channel and a few atomic switches of its own run (stop,
// continuous, the play delay). The analyzer session is handed to the worker
// when a run starts and handed back when it ends, so it is never used by two
// threads at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/analyzer_configuration.h"
#include "core/analyzer_connection.h"
#include "core/event_channel.h"
#include "core/file_source.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/trace_frame.h"

namespace core {

struct RunProgress {
    RunKind kind = RunKind::None;
    int64_t sweeps = 0;             // sweeps read (a measurement), sections written (a recording)
    int64_t failedSweeps = 0;       // sweeps whose trace could not be read
    double elapsedS = 0;
    double sweepsPerSecond = 0;
    double remainingS = 0;          // a recording's time left
    std::string lastFailure;        // what went wrong with the last failed sweep
};

struct RunSummary {
    RunKind kind = RunKind::None;
    bool started = false;           // false: refused before the first sweep (connection, configuration, file)
    bool connectionLost = false;
    bool stoppedByUser = false;
    bool aborted = false;           // the analyzer did not answer; Stop cut its I/O short
    int64_t sweeps = 0;
    int64_t failedSweeps = 0;
    uint32_t completeSections = 0;  // a recording's sections in the file
    std::string writeError;         // a recording that stopped because its file could not be written
    std::string path;               // the record file
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void onStateChanged(RunState from, RunState to) = 0;
    virtual void onMessage(const std::string& title, const std::string& text) = 0;
    // A session was opened (a run that reuses one does not say so again).
    virtual void onConnected(const AnalyzerIdentity& identity) = 0;
    virtual void onConfigured(RunKind kind, const SweepSetup& setup) = 0;
    virtual void onPlaybackOpened(const PlaybackHeader& header, const std::string& fileName) = 0;
    virtual void onFrame(RunKind kind, const FramePtr& frame) = 0;
    virtual void onProgress(const RunProgress& progress) = 0;
    virtual void onRunEnded(const RunSummary& summary) = 0;
};

class RunController {
public:
    RunController(UiPoster poster, RunObserver& observer);
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    RunState state() const { return state_; }
    int statusCode() const { return StatusCode(state_); }
    // The run whose worker is active (None when no worker runs).
    RunKind activeRun() const { return worker_.joinable() ? activeKind_ : RunKind::None; }
    bool workerActive() const { return worker_.joinable(); }
    // What the history diagram last showed: RP_STATUS_MEASURING after a
    // measurement, RP_STATUS_RECORDING after a recording, RP_STATUS_PLAYING
    // once a play file was opened; 0 before any.
    int lastShown() const { return lastShown_; }

    // Each returns false when refused: another run holds the analyzer, a
    // playback runs, or the worker could not start.
    bool startMeasurement(const Settings& settings);
    // During a measurement the recording takes over once its sweep is done.
    bool startRecording(const Settings& settings, const std::string& path);
    bool startPlayback(const std::string& path, const Settings& shown, int64_t fromSection, bool resumed);

    // Ends any run after its current sweep or section (and any playback's pause).
    void stop();
    // A playing run pauses after its current section.
    void pause();
    // The player shows one section without a run (the history's jump): it is paused then.
    void holdPlayback();
    // The measurement mode switch: a run in single mode ends after its sweep.
    void setContinuous(bool continuous);
    // Called every 0.1 s by the window: a run that has not stopped within
    // half a second of Stop has its analyzer I/O aborted, so that Stop ends a
    // run within a second even when the analyzer does not answer.
    void tick();

    // ---- the player's timing
    // The play delay at speed 1 (the recording's capture interval) and the delay in force.
    float captureDelay() const { return timing_->captureDelay; }
    void setCaptureDelay(float seconds) { timing_->captureDelay = seconds; }
    float playDelay() const { return timing_->playDelay; }
    void setPlayDelay(float seconds) { timing_->playDelay = seconds; }
    void setPlaySpeed(int speed);
    // The section the next playback starts from (after a pause: the one after the last shown).
    int64_t nextSection() const { return nextSection_; }
    void setNextSection(int64_t section) { nextSection_ = section; }

    // ---- the analyzer session
    bool sessionOpen() const { return session_ != 0; }
    // The session's handle while one is open (held here or lent to a run).
    ViSession session() const { return session_; }
    const AnalyzerIdentity* identity() const { return identity_ ? &*identity_ : nullptr; }
    // Whether a session that is open, or being opened by a run, was opened
    // for other connection settings.
    bool sessionDiffersFrom(const Settings& settings) const;
    // Closes the session now when no run holds it, otherwise when the run
    // ends. A failing close is reported.
    void requestSessionClose();
    // Quit: nothing more is reported; the caller then waits for the worker.
    void beginQuit();
    // Closes the session at once (quit). Returns the driver's status.
    ViStatus closeSession();

    // The worker's side of a run (core/run_link.h).
    struct Timing {
        std::atomic<float> captureDelay{0.0f};
        std::atomic<float> playDelay{0.0f};
    };
    struct Run;
    class Link;

private:
    friend class Link;

    void setState(RunState state);
    bool launch(RunKind kind, std::function<void(Link&)> job);
    bool launchRecording(const Settings& settings, const std::string& path);
    void finished(const RunSummary& summary, std::unique_ptr<AnalyzerConnection> connection);
    std::unique_ptr<AnalyzerConnection> takeConnection();
    void closeHeldConnection(bool report);

    RunObserver& observer_;
    std::shared_ptr<EventChannel> channel_;
    std::shared_ptr<Timing> timing_ = std::make_shared<Timing>();
    RunState state_ = RunState::Idle;
    RunKind activeKind_ = RunKind::None;
    std::thread worker_;
    std::shared_ptr<Run> run_;
    std::unique_ptr<AnalyzerConnection> connection_;   // held between runs
    std::optional<AnalyzerIdentity> identity_;
    std::atomic<ViSession> session_{0};
    Settings runSettings_;              // the settings of the run in progress
    bool closeRequested_ = false;
    bool quitting_ = false;
    int lastShown_ = 0;
    int64_t nextSection_ = 1;
    std::optional<std::chrono::steady_clock::time_point> stopRequestedAt_;
    int playSpeed_ = 1;
    // A recording that waits for the measurement to hand over the analyzer.
    struct PendingRecording {
        Settings settings;
        std::string path;
    };
    std::optional<PendingRecording> pendingRecording_;
};

}  // namespace core
