/*
 * Runs each measurement, recording or playback on one worker thread while all state changes stay
 * on the user-interface thread. A start call moves the held connection into the job, and launch
 * starts the worker with a Link bound to a fresh Run. The worker calls Link methods, which post
 * lambdas to the event channel; ended posts finished, which joins the worker, takes the connection
 * back and settles the state, or starts a recording that waited for a measurement. Stop, pause and
 * quit only raise the Run's stop flag, and tick aborts the analyzer's I/O once the grace time is
 * past.
 */
#include "core/run_controller.h"

#include <utility>

#include "core/run_link.h"

namespace core {

namespace {
// How long after Stop, or after the end its sweep was due, a run may take
// to end before its analyzer I/O is aborted.
constexpr auto kAbortGrace = std::chrono::milliseconds(400);
}  // namespace

// ------------------------------------------------------------------ the worker's side

void RunController::Link::message(const std::string& title, const std::string& text) {
    // The posted lambda reads quitting_ on the user-interface thread, so a message that arrives
    // after beginQuit is dropped.
    RunController* c = controller_;
    channel_->post([c, title, text] {
        if (!c->quitting_) c->observer_.onMessage(title, text);
    });
}

void RunController::Link::connected(const AnalyzerIdentity& identity, ViSession session) {
    // The handle is stored at once from the worker, in the Run and in the controller's atomic, so
    // tick and the destructor can abort it before the posted identity arrives.
    run_->session = session;
    controller_->session_ = session;
    RunController* c = controller_;
    channel_->post([c, identity] {
        c->identity_ = identity;
        c->observer_.onConnected(identity);
    });
}

void RunController::Link::configured(const SweepSetup& setup) {
    RunController* c = controller_;
    const RunKind kind = run_->kind;
    channel_->post([c, kind, setup] { c->observer_.onConfigured(kind, setup); });
}

void RunController::Link::playbackFileOpened() {
    RunController* c = controller_;
    channel_->post([c] { c->lastShown_ = RP_STATUS_PLAYING; });
}

void RunController::Link::playbackOpened(const PlaybackHeader& header, const std::string& fileName) {
    RunController* c = controller_;
    channel_->post([c, header, fileName] { c->observer_.onPlaybackOpened(header, fileName); });
}

bool RunController::Link::frame(const FramePtr& frame) {
    RunController* c = controller_;
    const RunKind kind = run_->kind;
    return channel_->postFrame(
        [c, kind, frame] {
            // A playback remembers the section after the one shown: a frame with sweepNumber 41
            // sets nextSection_ to 42, where a paused playback goes on.
            if (kind == RunKind::Playback) c->nextSection_ = frame->sweepNumber + 1;
            c->observer_.onFrame(kind, frame);
        },
        run_->stop);
}

void RunController::Link::progress(const RunProgress& progress) {
    RunController* c = controller_;
    channel_->post([c, progress] { c->observer_.onProgress(progress); });
}

void RunController::Link::ended(const RunSummary& summary, std::unique_ptr<AnalyzerConnection> connection) {
    RunController* c = controller_;
    // The move-only connection is wrapped in a shared_ptr so the lambda that carries it back to
    // the user-interface thread stays copyable.
    auto handedBack = std::make_shared<std::unique_ptr<AnalyzerConnection>>(std::move(connection));
    channel_->post([c, summary, handedBack] { c->finished(summary, std::move(*handedBack)); });
}

// ------------------------------------------------------------------ the controller

RunController::RunController(UiPoster poster, RunObserver& observer)
    : observer_(observer), channel_(std::make_shared<EventChannel>(std::move(poster))) {}

// A worker still running is stopped, woken and joined before the members it posts to are
// destroyed.
RunController::~RunController() {
    if (run_) run_->stop = true;
    if (worker_.joinable()) {
        // A worker blocked in analyzer I/O is woken up; one waiting for the
        // window gives up once the channel is closed.
        channel_->close();
        if (ViSession session = run_ ? run_->session.load() : 0) tivarelViAbort(session);
        worker_.join();
    }
    // Closes the channel also when no worker ran.
    channel_->close();
    connection_.reset();
}

void RunController::setState(RunState state) {
    // Setting the same state again reaches no observer.
    if (state == state_) return;
    const RunState from = state_;
    state_ = state;
    // Leaving Stopping clears the stop time, which turns tick into a no-op.
    if (state != RunState::Stopping) stopRequestedAt_.reset();
    observer_.onStateChanged(from, state);
}

std::unique_ptr<AnalyzerConnection> RunController::takeConnection() { return std::move(connection_); }

bool RunController::launch(RunKind kind, std::function<void(Link&)> job) {
    // A new Run per launch, so a stop or abort flag of the previous run never carries over.
    if (worker_.joinable()) return false;
    run_ = std::make_shared<Run>();
    run_->kind = kind;
    run_->continuous = runSettings_.continuous();
    run_->playSpeed = playSpeed_;
    run_->session = session_.load();
    activeKind_ = kind;
    auto link = std::make_shared<Link>(*this, channel_, run_, timing_);
    try {
        // Starting the thread can throw; then the run is undone and the caller puts the connection
        // back.
        worker_ = std::thread([link, job = std::move(job)] { job(*link); });
    } catch (const std::system_error&) {
        run_.reset();
        activeKind_ = RunKind::None;
        return false;
    }
    return true;
}

bool RunController::startMeasurement(const Settings& settings) {
    // One run at a time; a playback keeps the window's graphs.
    if (worker_.joinable() || pendingRecording_) return false;
    runSettings_ = settings;
    closeRequested_ = false;
    quitting_ = false;
    // The connection is held in a shared_ptr outside the job so that, when launch fails, it can be
    // restored below.
    auto connection = std::make_shared<std::unique_ptr<AnalyzerConnection>>(takeConnection());
    const Settings copy = settings;
    if (!launch(RunKind::Measurement,
                [copy, connection](Link& link) { MeasurementJob(link, copy, std::move(*connection)); })) {
        connection_ = std::move(*connection);
        return false;
    }
    setState(RunState::Measuring);
    return true;
}

bool RunController::startRecording(const Settings& settings, const std::string& path) {
    // A second recording request, or one while a recording waits, is refused.
    if (state_ == RunState::Recording || pendingRecording_) return false;
    if (worker_.joinable()) {
        // A running measurement hands the analyzer over after its sweep.
        if (activeKind_ != RunKind::Measurement) return false;
        pendingRecording_ = PendingRecording{settings, path};
        // The measurement ends after its sweep; finished then launches the pending recording, and
        // the state already shows Recording.
        run_->stop = true;
        setState(RunState::Recording);
        return true;
    }
    if (!launchRecording(settings, path)) return false;
    setState(RunState::Recording);
    return true;
}

// Sets no state: startRecording does, and a handover from finished keeps the Recording state set
// earlier.
bool RunController::launchRecording(const Settings& settings, const std::string& path) {
    runSettings_ = settings;
    closeRequested_ = false;
    quitting_ = false;
    auto connection = std::make_shared<std::unique_ptr<AnalyzerConnection>>(takeConnection());
    const Settings copy = settings;
    if (!launch(RunKind::Recording, [copy, path, connection](Link& link) {
            RecordingJob(link, copy, path, std::move(*connection));
        })) {
        connection_ = std::move(*connection);
        return false;
    }
    return true;
}

bool RunController::startPlayback(const std::string& path, const Settings& shown, int64_t fromSection, bool resumed) {
    if (worker_.joinable() || pendingRecording_) return false;
    runSettings_ = shown;
    quitting_ = false;
    // Sections count from 1: a fromSection of 0 or less starts at section 1.
    nextSection_ = std::max<int64_t>(fromSection, 1);
    const int64_t from = nextSection_;
    if (!launch(RunKind::Playback, [path, shown, from](Link& link) { PlaybackJob(link, path, shown, from); }))
        return false;
    setState(resumed ? RunState::Resumed : RunState::Playing);
    return true;
}

void RunController::stop() {
    // A stop also cancels a recording that waited for the measurement.
    pendingRecording_.reset();
    if (run_) run_->stop = true;
    if (worker_.joinable()) {
        // Only the first Stop sets the time, so pressing Stop again does not move tick's deadline.
        if (!stopRequestedAt_) stopRequestedAt_ = std::chrono::steady_clock::now();
        setState(RunState::Stopping);
    } else {
        setState(RunState::Idle);
    }
}

void RunController::pause() {
    // Paused makes finished leave the state as it is, so the player waits at the section reached.
    if (state_ != RunState::Playing && state_ != RunState::Resumed) return;
    if (run_) run_->stop = true;
    setState(RunState::Paused);
}

void RunController::holdPlayback() {
    if (!worker_.joinable()) setState(RunState::Paused);
}

void RunController::setContinuous(bool continuous) {
    runSettings_.measMode = continuous ? kMeasModeContinuous : kMeasModeSingle;
    if (run_) run_->continuous = continuous;
}

void RunController::setPlaySpeed(int speed) {
    playSpeed_ = speed;
    if (run_) run_->playSpeed = speed;
    timing_->playDelay = PlayDelayFor(timing_->captureDelay, speed, timing_->playDelay);
}

void RunController::tick() {
    if (!stopRequestedAt_ || !worker_.joinable() || !run_) return;
    // A sweep under way ends first (Stop does not cut it short); an analyzer
    // that has not delivered it by then is not answering.
    const auto due = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(run_->sweepDueNs.load()));
    // The later of Stop and the sweep's due end, plus 400 ms: Stop at t with the sweep due at t+1
    // s aborts at t+1.4 s.
    const auto deadline = std::max(*stopRequestedAt_, due) + kAbortGrace;
    if (std::chrono::steady_clock::now() < deadline) return;
    const ViSession session = run_->session;
    // The run then ends on VI_ERROR_ABORT and closes the session (a kept
    // abort ends its next operation, so it cannot be lost between two).
    if (session != 0 && !run_->aborted.exchange(true)) vkspecan_AbortIO(session);
}

bool RunController::sessionDiffersFrom(const Settings& settings) const {
    // While a measurement or recording runs, the identity names the session only once session_ is
    // set; before that the run's own settings do.
    if (worker_.joinable() && activeKind_ != RunKind::Playback) {
        // Open, or being opened by the run: the settings it started with name it.
        const AnalyzerIdentity* id = identity_ ? &*identity_ : nullptr;
        const std::string& address = id && session_ != 0 ? id->addressText : runSettings_.address;
        const int pad = id && session_ != 0 ? id->primaryAddress : runSettings_.primaryAddress;
        return settings.address != address || settings.primaryAddress != pad;
    }
    // With no worker and no held connection nothing is open, so nothing differs.
    if (!connection_) return false;
    const AnalyzerIdentity& id = connection_->identity();
    return settings.address != id.addressText || settings.primaryAddress != id.primaryAddress;
}

void RunController::closeHeldConnection(bool report) {
    if (!connection_) return;
    const ViStatus status = connection_->close();
    connection_.reset();
    session_ = 0;
    // A failing close is reported only when asked for and not while quitting.
    if (status < 0 && report && !quitting_) {
        char text[1024] = {};
        vkspecan_error_message(VI_NULL, status, text);
        observer_.onMessage("ERROR", text);
    }
}

void RunController::requestSessionClose() {
    // A playback holds no session, so the held one can be closed during it.
    if (worker_.joinable() && activeKind_ != RunKind::Playback) {
        closeRequested_ = true;   // also a session the run is still opening
        return;
    }
    closeHeldConnection(true);
}

void RunController::beginQuit() {
    quitting_ = true;
    pendingRecording_.reset();
    if (run_) run_->stop = true;
    // Starting the stop clock lets tick abort a worker that does not answer while the caller waits
    // for it.
    if (worker_.joinable() && !stopRequestedAt_) stopRequestedAt_ = std::chrono::steady_clock::now();
}

ViStatus RunController::closeSession() {
    if (!connection_) return VI_SUCCESS;
    const ViStatus status = connection_->close();
    connection_.reset();
    session_ = 0;
    return status;
}

void RunController::finished(const RunSummary& summary, std::unique_ptr<AnalyzerConnection> connection) {
    // Runs on the user-interface thread after the worker posted its end, so the join waits at most
    // for the worker to return.
    if (worker_.joinable()) worker_.join();
    const RunKind kind = activeKind_;
    activeKind_ = RunKind::None;
    run_.reset();

    // The session comes back unless the run closed it (a lost connection).
    if (kind != RunKind::Playback) {
        // A playback was never given the connection, so the held one stays as it was.
        connection_ = std::move(connection);
        if (!connection_) session_ = 0;
        if (closeRequested_) {
            closeRequested_ = false;
            // A close after a lost connection is not reported.
            closeHeldConnection(!summary.connectionLost);
        }
    }
    if (summary.started) {
        if (kind == RunKind::Measurement) lastShown_ = RP_STATUS_MEASURING;
        if (kind == RunKind::Recording) lastShown_ = RP_STATUS_RECORDING;
    }

    // The handover: the measurement's end is reported first, then the recording starts with the
    // state left at Recording; if it cannot start the state goes to Idle.
    if (kind == RunKind::Measurement && pendingRecording_ && !quitting_) {
        PendingRecording pending = std::move(*pendingRecording_);
        pendingRecording_.reset();
        observer_.onRunEnded(summary);
        // The recording takes over the window as it is (already showing the recording).
        if (!launchRecording(pending.settings, pending.path)) setState(RunState::Idle);
        return;
    }

    switch (state_) {
        case RunState::Paused:
            break;   // a paused player waits for the user
        case RunState::Resumed:
            break;   // a resumed run stays in play at the end of the file, until Stop
        default:
            setState(RunState::Idle);
            break;
    }
    observer_.onRunEnded(summary);
}

}  // namespace core
