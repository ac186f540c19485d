// The work of the runs, on their worker thread: the one sweep loop that
// measurement and recording share, and the play loop.

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "core/analyzer_source.h"
#include "core/file_source.h"
#include "core/recording_loop.h"
#include "core/run_link.h"
#include "core/sft_sink.h"

namespace core {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxFailedSweepsInARow = 3;   // a measurement then gives up on the analyzer
constexpr auto kSleepSlice = std::chrono::milliseconds(20);
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Reads one sweep, telling the controller when it is due to end.
AnalyzerSource::Sweep ReadSweep(RunController::Link& link, AnalyzerSource& source, int64_t number,
                                const sft::SectionTime& stamp) {
    const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(source.setup().sweepTimeS()));
    link.run().sweepDueNs = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    AnalyzerSource::Sweep sweep = source.next(number, stamp);
    link.run().sweepDueNs = 0;
    return sweep;
}

// Sleeps in short slices so that a stop ends the wait at once; the length may
// change while it sleeps (the play delay follows the speed slide).
template <typename Seconds>
void SleepUnlessStopped(RunController::Link& link, Seconds seconds) {
    const Clock::time_point start = Clock::now();
    while (!link.stopRequested()) {
        const double left = seconds() - SecondsSince(start);
        if (left <= 0) break;
        std::this_thread::sleep_for(std::min<Clock::duration>(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(left)), kSleepSlice));
    }
}

// Opens the session when the run has none, then configures the analyzer.
// Returns false (the run ends) when it cannot sweep.
bool Prepare(RunController::Link& link, const Settings& settings, ConfigurationKind kind,
             std::unique_ptr<AnalyzerConnection>& connection, DriverCheck& check, SweepSetup* setup) {
    if (!connection) {
        connection = AnalyzerConnection::Open(settings, check);
        if (!connection) return false;
        link.connected(connection->identity(), connection->session());
    }
    check.setSession(connection->session());
    link.run().session = connection->session();
    *setup = ConfigureAnalyzer(*connection, settings, kind, check);
    if (!setup->ok || check.lost()) return false;
    link.configured(*setup);
    return true;
}

// Ends a run that used the analyzer: a lost (or aborted) session is closed,
// so that the next run connects anew; otherwise it goes back to the controller.
void EndAnalyzerRun(RunController::Link& link, RunSummary& summary, std::unique_ptr<AnalyzerConnection> connection,
                    const DriverCheck& check) {
    summary.connectionLost = check.lost();
    summary.stoppedByUser = link.stopRequested();
    summary.aborted = link.run().aborted;
    if (connection && (summary.connectionLost || summary.aborted)) {
        connection->close();
        connection.reset();
    }
    link.run().session = 0;
    link.ended(summary, std::move(connection));
}

// The measurement loop's and the recorder's answer to a failed read. Returns
// true when the run must end.
bool LostOrAborted(DriverCheck& check, const AnalyzerSource::Sweep& sweep) {
    if (sweep.result != AnalyzerSource::Sweep::Result::Lost) return false;
    // After a Stop that had to abort the analyzer's I/O this stays quiet.
    check.connectionLost(sweep.status);
    return true;
}

class ProgressReport {
public:
    ProgressReport(RunController::Link& link, RunKind kind) : link_(link) { progress_.kind = kind; }
    RunProgress& progress() { return progress_; }
    void send(bool now = false) {
        progress_.elapsedS = SecondsSince(start_);
        if (!now && Clock::now() - last_ < kProgressInterval) return;
        last_ = Clock::now();
        progress_.sweepsPerSecond = progress_.elapsedS > 0 ? progress_.sweeps / progress_.elapsedS : 0;
        link_.progress(progress_);
    }
    double elapsed() const { return SecondsSince(start_); }

private:
    RunController::Link& link_;
    RunProgress progress_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_{};
};

// The window's side of a recording: Stop, the sweep Stop waits for, the
// progress on the status line and each section's frame for the views.
class WindowRecording : public RecordingHost {
public:
    WindowRecording(RunController::Link& link, double durationS)
        : link_(link), report_(link, RunKind::Recording), durationS_(durationS) {}

    bool stopRequested() override { return link_.stopRequested(); }
    void sweepStarted(Clock::time_point due) override {
        link_.run().sweepDueNs = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    }
    void sweepEnded() override { link_.run().sweepDueNs = 0; }
    bool sweepRecorded(const AnalyzerSource::Sweep& sweep, const RecordingCounts& counts) override {
        RunProgress& progress = report_.progress();
        progress.sweeps = counts.sections;
        progress.failedSweeps = counts.failedSweeps;
        progress.lastFailure = counts.lastFailure;
        progress.remainingS = durationS_ - counts.elapsedS;
        const bool ok = sweep.frame != nullptr;
        report_.send(!ok);
        return !ok || link_.frame(sweep.frame);
    }

private:
    RunController::Link& link_;
    ProgressReport report_;
    double durationS_;
};

}  // namespace

void MeasurementJob(RunController::Link& link, const Settings& settings,
                    std::unique_ptr<AnalyzerConnection> connection) {
    RunSummary summary;
    summary.kind = RunKind::Measurement;
    DriverCheck check(link);
    check.watchAbort(&link.run().aborted);
    SweepSetup setup;
    if (!Prepare(link, settings, ConfigurationKind::Measurement, connection, check, &setup)) {
        EndAnalyzerRun(link, summary, std::move(connection), check);
        return;
    }
    AnalyzerSource source(*connection, setup, check);
    source.begin();
    summary.started = true;

    ProgressReport report(link, RunKind::Measurement);
    int failedInARow = 0;
    for (int64_t sweep = 0;; ++sweep) {
        const AnalyzerSource::Sweep result = ReadSweep(link, source, sweep, sft::LocalSectionTime());
        if (LostOrAborted(check, result)) break;
        RunProgress& progress = report.progress();
        if (result.result == AnalyzerSource::Sweep::Result::Failed) {
            ++summary.failedSweeps;
            ++progress.failedSweeps;
            progress.lastFailure = result.failure;
            // The first failure is shown; a lasting fault then ends the run
            // instead of repeating the same report every sweep.
            if (failedInARow++ == 0) {
                if (result.status < 0) check(result.status);
                else link.message("ERROR", result.failure);
            }
            report.send(true);
            if (failedInARow >= kMaxFailedSweepsInARow) {
                link.message("ERROR",
                             "The analyzer did not deliver a trace in three sweeps in a row; "
                             "the measurement ends.\nCheck the analyzer and press Start again.");
                // The session is closed: the next Start connects anew.
                check.markLost();
                break;
            }
        } else {
            failedInARow = 0;
            ++summary.sweeps;
            ++progress.sweeps;
            progress.lastFailure.clear();
            if (!link.frame(result.frame)) break;
            report.send();
        }
        if (link.stopRequested() || !link.run().continuous) break;
    }
    report.send(true);
    // An analyzer whose I/O Stop had to abort gets no more commands.
    if (!link.run().aborted) source.end();
    EndAnalyzerRun(link, summary, std::move(connection), check);
}

void RecordingJob(RunController::Link& link, const Settings& settings, const std::string& path,
                  std::unique_ptr<AnalyzerConnection> connection) {
    RunSummary summary;
    summary.kind = RunKind::Recording;
    summary.path = path;
    DriverCheck check(link);
    check.watchAbort(&link.run().aborted);
    SweepSetup setup;
    if (!Prepare(link, settings, ConfigurationKind::Recording, connection, check, &setup)) {
        EndAnalyzerRun(link, summary, std::move(connection), check);
        return;
    }
    SftSink sink;
    if (!sink.Create(path)) {
        link.message("!Notice:", "could not open File \n" + sink.error());
        EndAnalyzerRun(link, summary, std::move(connection), check);
        return;
    }
    summary.started = true;
    sink.WriteHeader(RecordingHeader(*connection, settings, setup, check));
    AnalyzerSource source(*connection, setup, check);
    source.begin();

    WindowRecording host(link, settings.durationSeconds());
    RecordingLoop loop(settings.durationSeconds(), RecordingInterval(settings));
    loop.run(source, sink, check, host);
    summary.sweeps = loop.counts().sections;
    summary.failedSweeps = loop.counts().failedSweeps;

    if (!link.run().aborted) source.end();
    sink.Finish();
    summary.completeSections = sink.completeSections();
    summary.writeError = sink.error();
    if (!summary.writeError.empty())
        link.message("Error:", "The recording stopped: " + summary.writeError + "\n" +
                                   std::to_string(summary.completeSections) + " complete sections are kept.");
    EndAnalyzerRun(link, summary, std::move(connection), check);
}

void PlaybackJob(RunController::Link& link, const std::string& path, const Settings& shown, int64_t fromSection) {
    RunSummary summary;
    summary.kind = RunKind::Playback;
    FileSource source;
    auto fail = [&] {
        const sft::Failure& failure = source.failure();
        if (failure.kind != sft::Failure::None) link.message(failure.title, failure.text);
        summary.stoppedByUser = link.stopRequested();
        link.ended(summary, nullptr);
    };
    if (!source.OpenFile(path)) return fail();
    link.playbackFileOpened();
    if (!source.ReadHeader(shown)) return fail();

    RunController::Timing& timing = link.timing();
    timing.captureDelay = source.header().captureDelayS;
    timing.playDelay = PlayDelayFor(timing.captureDelay, link.run().playSpeed, timing.playDelay);
    link.playbackOpened(source.header(), source.fileName());
    if (!source.Seek(fromSection)) return fail();
    summary.started = true;

    while (!link.stopRequested()) {
        FramePtr frame;
        if (source.Read(&frame) != FileSource::Next::Frame) {
            if (source.failure().kind != sft::Failure::None)
                link.message(source.failure().title, source.failure().text);
            break;
        }
        ++summary.sweeps;
        if (!link.frame(frame)) break;
        SleepUnlessStopped(link, [&timing] { return static_cast<double>(timing.playDelay.load()); });
    }
    summary.stoppedByUser = link.stopRequested();
    link.ended(summary, nullptr);
}

}  // namespace core
