/*
 * Runs an unattended recording. RunRecording connects through Connect, opens the first file
 * through RecordFiles and hands sweeps to core::RecordingLoop, whose end value decides what
 * follows: a due rotation finishes one file and opens the next, a lost connection clears the
 * session and reconnects with growing waits, and a write failure or the end of the time leaves the
 * loop. The StopSwitch is shared with the signal-watching thread, which reads the session and the
 * due time of the sweep under way, so both are set and cleared around each session and sweep.
 * EventLog writes events and the progress line to one stream under its mutex.
 */
#include "unattended.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "core/analyzer_configuration.h"
#include "core/analyzer_connection.h"
#include "core/analyzer_source.h"
#include "core/recording_loop.h"
#include "core/sft_sink.h"

namespace record_tool {

namespace {

using Clock = std::chrono::steady_clock;

// The progress line is redrawn at most this often unless a redraw is forced.
constexpr auto kStatusInterval = std::chrono::milliseconds(250);
// The longest single sleep while waiting, so a stop or the end of the recording time is noticed
// within about this long.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// Reconnection waits start at 1 s and double after each failed attempt up to 60 s: 1, 2, 4, 8, 16,
// 32, 60, 60 ...
constexpr double kFirstRetryS = 1.0;
constexpr double kLongestRetryS = 60.0;
// Size rotation reserves this for a section's line besides its 4 bytes per point.
constexpr int kSectionLineBytes = 32;   // a section line is shorter than this
// The sweeps-per-second figure covers about this many seconds.
constexpr double kRateWindowS = 5.0;

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r, since events are also logged from the signal-watching thread.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string ElapsedText(double seconds) {
    // Truncated to whole seconds and hours are not wrapped: 3725.9 gives "1:02:05".
    const auto total = static_cast<int64_t>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(total / 3600),
                  static_cast<int>(total / 60 % 60), static_cast<int>(total % 60));
    return text;
}

std::string SizeText(int64_t bytes) {
    char text[32];
    // Below 1 MiB as KiB, below 1 GiB as MiB, else GiB: 1536 gives "1.5 KiB".
    if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    else if (bytes < 1024LL * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    else std::snprintf(text, sizeof text, "%.2f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
    return text;
}

std::string FrequencyText(double hz) {
    char text[32];
    // %g drops trailing zeros: 95500000 gives "95.5 MHz".
    if (hz >= 1e9) std::snprintf(text, sizeof text, "%g GHz", hz / 1e9);
    else if (hz >= 1e6) std::snprintf(text, sizeof text, "%g MHz", hz / 1e6);
    else if (hz >= 1e3) std::snprintf(text, sizeof text, "%g kHz", hz / 1e3);
    else std::snprintf(text, sizeof text, "%g Hz", hz);
    return text;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    // A file that cannot be stat'ed counts as 0 bytes.
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int TerminalWidth(FILE* out) {
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    // 80 columns when the stream is no terminal or reports no width.
    return 80;
}

// Where a session's reports go: to the log, or, while a reconnection is
// only attempted, kept (the first one) for one line of the log.
class LinkReporter : public core::RunReporter {
public:
    LinkReporter(core::RunReporter& log, bool quiet) : log_(log), quiet_(quiet) {}
    void message(const std::string& title, const std::string& text) override {
        // While quiet only the first report is kept, flattened to one line; later ones are
        // dropped.
        if (!quiet_) log_.message(title, text);
        else if (first_.empty()) first_ = OneLine(title + " " + text);
    }
    // Called once the session is configured, so its later reports reach the log.
    void speak() { quiet_ = false; }
    const std::string& first() const { return first_; }

private:
    core::RunReporter& log_;
    bool quiet_;
    std::string first_;
};

// An open session, configured, with its source of sweeps.
struct AnalyzerLink {
    // Members are built in declaration order, so reporter exists when check takes a reference to
    // it.
    AnalyzerLink(core::RunReporter& log, bool quiet) : reporter(log, quiet), check(reporter) {}
    LinkReporter reporter;   // before check, which reports to it
    core::DriverCheck check;
    std::unique_ptr<core::AnalyzerConnection> connection;
    core::SweepSetup setup;
    std::unique_ptr<core::AnalyzerSource> source;
};

// Opens, sets the points and configures the analyzer, as the window's
// recorder does. Null on failure; *reason then holds the first report when
// quiet. Single sweeps begin after the header was read (BeginSweeps).
std::unique_ptr<AnalyzerLink> Connect(const RecordOptions& options, core::RunReporter& log, StopSwitch& stop,
                                      bool quiet, std::string* reason = nullptr) {
    auto link = std::make_unique<AnalyzerLink>(log, quiet);
    auto failed = [&]() -> std::unique_ptr<AnalyzerLink> {
        // Only a quiet link collects a first report; otherwise reason stays empty and Reconnect
        // logs "no answer".
        if (reason) *reason = link->reporter.first();
        return nullptr;
    };
    // The check gets the flag that the watcher sets before it aborts the session's I/O.
    link->check.watchAbort(&stop.aborted);
    link->connection = core::AnalyzerConnection::OpenResource(options.resource, options.settings, link->check);
    if (!link->connection) return failed();
    // Points are set only when --points was given; 0 leaves the analyzer's own.
    if (options.points > 0 && !link->connection->setSweepPoints(options.points, link->check)) return failed();
    link->setup =
        core::ConfigureAnalyzer(*link->connection, options.settings, core::ConfigurationKind::Recording, link->check);
    // A configuration reported ok still fails when the check saw the connection lost.
    if (!link->setup.ok || link->check.lost()) return failed();
    link->source = std::make_unique<core::AnalyzerSource>(*link->connection, link->setup, link->check);
    // Both happen only after every step succeeded; until then stop.session stays 0 and the watcher
    // aborts nothing.
    link->reporter.speak();
    stop.session = link->connection->session();
    return link;
}

// The header of the files of this connection, then single sweeps.
sft::HeaderSettings BeginSweeps(AnalyzerLink& link, const RecordOptions& options) {
    // The header is read before source->begin() starts single sweeps; RunRecording keeps it for
    // later files of the same connection.
    sft::HeaderSettings header = core::RecordingHeader(*link.connection, options.settings, link.setup, link.check);
    link.source->begin();
    return header;
}

// Closes a session that is gone; the watchdog no longer aborts it.
void Disconnect(std::unique_ptr<AnalyzerLink>& link, StopSwitch& stop) {
    // The session is cleared before the link is destroyed, so the watcher, which skips a zero
    // session, cannot abort one being closed.
    stop.session = 0;
    link.reset();
}

std::string DescribeSetup(const AnalyzerLink& link, const RecordOptions& options) {
    const core::SweepSetup& setup = link.setup;
    std::string text = link.connection->identity().model + ", " + std::to_string(setup.points) + " points, ";
    if (setup.zeroSpan) text += "zero span at " + FrequencyText(setup.startHz);
    else text += FrequencyText(setup.startHz) + " to " + FrequencyText(setup.stopHz);
    // A bandwidth the model lacks fell back to 10 MHz, as in the window.
    text += ", RBW " + FrequencyText(g_ResBW[std::clamp(setup.rbw, 0, 19)]);
    if (setup.rbw != options.settings.rbw)
        text += " instead of " + FrequencyText(g_ResBW[std::clamp(options.settings.rbw, 0, 19)]) + ", which this model lacks";
    text += ", VBW " + FrequencyText(g_VidBW[std::clamp(setup.vbw, 0, 19)]);
    if (setup.vbw != options.settings.vbw)
        text += " instead of " + FrequencyText(g_VidBW[std::clamp(options.settings.vbw, 0, 19)]) + ", which this model lacks";
    char sweep[64];
    // sweepTimeS() is in seconds and is shown in ms.
    std::snprintf(sweep, sizeof sweep, ", sweep time %g ms%s", setup.sweepTimeS() * 1000.0,
                  setup.sweepTimeManual ? "" : " (auto)");
    text += sweep;
    if (setup.fftMode) text += ", FFT mode";
    return text;
}

// The files of a recording: one, or one per rotation with time-stamped names.
class RecordFiles {
public:
    RecordFiles(const RecordOptions& options, EventLog& log) : options_(options), log_(log) {}

    // Starts the next file with the header. stamped: a time-stamped name even
    // without rotation (a file that cannot go on in the one before).
    bool open(const sft::HeaderSettings& header, bool stamped) {
        const bool rotating = options_.rotation.kind != Rotation::Kind::None;
        // Rotating files, and a file opened with stamped, get a free time-stamped name; otherwise
        // OUT.sft itself is created.
        path_ = rotating || stamped ? FreeStampedName() : options_.output;
        sink_ = std::make_unique<core::SftSink>();
        sft::HeaderSettings dated = header;
        // Each file's header gets the date on which it is opened; the header passed in stays
        // unchanged for later files.
        sft::SetDateToday(&dated);
        // On failure the sink is finished and dropped, so sink() returns null and failed() true,
        // which RunRecording turns into exit status 1.
        if (!sink_->Create(path_) || !sink_->WriteHeader(dated)) {
            log_.event("cannot write the record file: " + sink_->error());
            sink_->Finish();
            sink_.reset();
            failed_ = true;
            return false;
        }
        // The point count serves the size estimate and the comparison after a reconnection.
        points_ = header.points;
        opened_ = Clock::now();
        ++files_;
        log_.event("recording into " + path_);
        return true;
    }

    // Finishes the file: its first line counts its complete sections. A file
    // that got no section before a rotation or a lost connection is removed
    // unless keepIfEmpty: it would only be an empty recording among the others.
    void finish(bool keepIfEmpty) {
        // Without a sink this does nothing, so a second call is harmless.
        if (!sink_) return;
        const bool ok = sink_->Finish();
        const uint32_t sections = sink_->completeSections();
        // Only a file finished without error is removed when empty; files_ drops with it, so the
        // summary counts kept files.
        if (ok && sections == 0 && !keepIfEmpty) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
            log_.event("removed " + path_ + ": it holds no section");
            --files_;
            sink_.reset();
            return;
        }
        std::string text = "finished " + path_ + ": " + std::to_string(sections) + (sections == 1 ? " section, " : " sections, ") +
                           SizeText(FileSize(path_));
        // A failed finish or a sink error is added to the line and marks the recording failed.
        if (!ok || !sink_->error().empty()) {
            text += " (" + sink_->error() + ")";
            failed_ = true;
        }
        log_.event(text);
        sink_.reset();
    }

    bool newFileDue() const {
        switch (options_.rotation.kind) {
        case Rotation::Kind::None: return false;
        case Rotation::Kind::Time:
            // Measured from the moment this file was opened.
            return std::chrono::duration<double>(Clock::now() - opened_).count() >= options_.rotation.seconds;
        case Rotation::Kind::Size: {
            // Example: 1001 points give 32 + 4004 + 1 = 4037 bytes; a new file is due when the
            // current size plus that would pass the limit.
            const int64_t section = kSectionLineBytes + static_cast<int64_t>(points_) * 4 + 1;
            return FileSize(path_) + section > options_.rotation.bytes;
        }
        }
        return false;
    }

    core::SftSink* sink() { return sink_.get(); }
    const std::string& path() const { return path_; }
    int points() const { return points_; }
    int files() const { return files_; }
    bool failed() const { return failed_; }

private:
    std::string FreeStampedName() const {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::error_code error;
        // The local time is read once and the counter rises until no file of that name exists, so
        // files started within the same second get "-2", "-3" and so on.
        for (int counter = 1;; ++counter) {
            std::string name = StampedFileName(options_.output, local, counter);
            // With the error_code overload, a path whose existence cannot be checked counts as
            // free.
            if (!std::filesystem::exists(name, error)) return name;
        }
    }

    const RecordOptions& options_;
    EventLog& log_;
    std::unique_ptr<core::SftSink> sink_;
    std::string path_;
    int points_ = 0;
    int files_ = 0;
    bool failed_ = false;
    Clock::time_point opened_{};
};

// The command line's side of the recording loop.
class CommandLineHost : public core::RecordingHost {
public:
    CommandLineHost(StopSwitch& stop, EventLog& log, RecordFiles& files) : stop_(stop), log_(log), files_(files) {}

    bool stopRequested() override { return stop_.requested(); }
    void sweepStarted(Clock::time_point due) override {
        // Stored as nanoseconds since the steady clock's epoch; the watcher rebuilds the time
        // point from it to judge whether the sweep is overdue.
        stop_.sweepDueNs = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    }
    // Zero tells the watcher that no sweep is under way, so it aborts nothing between sweeps.
    void sweepEnded() override { stop_.sweepDueNs = 0; }

    bool sweepRecorded(const core::AnalyzerSource::Sweep& sweep, const core::RecordingCounts& counts) override {
        // A lasting fault is told once, and again when sweeps come back.
        if (!sweep.frame) {
            // Only the first failure in a row is logged with its reason; failedInARow_ counts the
            // rest until a sweep arrives again, which is logged with that count.
            if (failedInARow_++ == 0) log_.event("a sweep failed and is not recorded: " + OneLine(sweep.failure));
        } else if (failedInARow_ > 0) {
            log_.event("sweeps are delivered again after " + std::to_string(failedInARow_) + " failed");
            failedInARow_ = 0;
        }
        counts_ = counts;
        showStatus("");
        return true;
    }

    // Whether a new file is due is decided by RecordFiles from the rotation option.
    bool newFileDue(const core::SftSink&) override { return files_.newFileDue(); }

    void showStatus(const std::string& note, bool now = false) {
        // Without a terminal there is no progress line to keep up to date.
        if (!log_.terminal()) return;
        const Clock::time_point t = Clock::now();
        // Throttled to kStatusInterval unless now is set.
        if (!now && t - lastShown_ < kStatusInterval) return;
        lastShown_ = t;
        rates_.emplace_back(t, counts_.sections);
        // Each redraw adds a sample; older ones are dropped while the second is more than
        // kRateWindowS old, so at least two remain and the front one is the newest from beyond the
        // window.
        while (rates_.size() > 2 && std::chrono::duration<double>(t - rates_[1].first).count() > kRateWindowS)
            rates_.pop_front();
        EventLog::Status status;
        status.elapsedS = counts_.elapsedS;
        status.sections = counts_.sections;
        status.failedSweeps = counts_.failedSweeps;
        const double span = std::chrono::duration<double>(t - rates_.front().first).count();
        // Example: front sample 5.2 s ago at 100 sections, now 152, gives 52 / 5.2 = 10 per
        // second; right after the first sample the span is 0 and the rate shows 0.
        status.sweepsPerSecond = span > 0 ? (counts_.sections - rates_.front().second) / span : 0;
        // Between a finished file and the next there is no sink, so no file name or size is shown.
        status.file = files_.sink() ? files_.path() : "";
        status.fileBytes = files_.sink() ? FileSize(files_.path()) : 0;
        status.note = note;
        // Forced, since this method has already throttled.
        log_.status(status, true);
    }
    // RunRecording sets the counts after each run of the loop, so the line drawn while
    // reconnecting shows the latest totals.
    void setCounts(const core::RecordingCounts& counts) { counts_ = counts; }

private:
    StopSwitch& stop_;
    EventLog& log_;
    RecordFiles& files_;
    core::RecordingCounts counts_;
    int failedInARow_ = 0;
    std::deque<std::pair<Clock::time_point, int64_t>> rates_;   // sections recorded at the last redraws
    Clock::time_point lastShown_{};
};

// Waits until the time has passed; false when a stop or the end of the recording time came first.
bool WaitUnlessEnded(double seconds, const StopSwitch& stop, const core::RecordingLoop& loop,
                     CommandLineHost& host, const std::string& note) {
    // The deadline is computed once and does not move.
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        if (stop.requested() || loop.durationPassed()) return false;
        host.showStatus(note);
        // Sleeps at most kWaitSlice, less when the end is nearer.
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), kWaitSlice));
    }
    // A stop or the end of the recording time that came during the last sleep also makes it false.
    return !stop.requested() && !loop.durationPassed();
}

// Connects again, waiting longer after each failed attempt. Null when a stop
// or the end of the recording time came first.
std::unique_ptr<AnalyzerLink> Reconnect(const RecordOptions& options, EventLog& log, StopSwitch& stop,
                                        const core::RecordingLoop& loop, CommandLineHost& host) {
    double wait = kFirstRetryS;
    std::string lastReason;
    for (int attempt = 1;; ++attempt) {
        // Checked before every attempt, the first one included.
        if (stop.requested() || loop.durationPassed()) return nullptr;
        std::string reason;
        // Each attempt connects quietly, so a failure yields one reason instead of a stream of
        // reports.
        if (std::unique_ptr<AnalyzerLink> link = Connect(options, log, stop, true, &reason)) return link;
        if (reason.empty()) reason = "no answer";
        char next[64];
        std::snprintf(next, sizeof next, "; next attempt in %g s", wait);
        // A reason told once is not repeated on a terminal, where the progress line shows the waiting.
        if (reason != lastReason)
            log.event("reconnection attempt " + std::to_string(attempt) + " failed: " + reason + next);
        else if (!log.terminal())
            log.event("reconnection attempt " + std::to_string(attempt) + " failed as before" + next);
        lastReason = reason;
        if (!WaitUnlessEnded(wait, stop, loop, host, "reconnecting")) return nullptr;
        // Doubles the wait up to kLongestRetryS.
        wait = std::min(wait * 2, kLongestRetryS);
    }
}

}  // namespace

// Collapses every run of spaces, tabs, CR and LF into one space and drops them at both ends: "
// a\n\tb  " gives "a b".
std::string OneLine(const std::string& text) {
    std::string line;
    bool blank = false;
    for (char c : text) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (space) {
            blank = !line.empty();
            continue;
        }
        if (blank) line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

// ------------------------------------------------------------------ EventLog

void EventLog::eraseStatusLocked() {
    // Carriage return plus the ANSI erase-line sequence clears the progress line; the Locked
    // methods expect mutex_ to be held by the caller.
    if (statusShown_) std::fputs("\r\033[K", out_);
    statusShown_ = false;
}

void EventLog::drawStatusLocked() {
    if (statusLine_.empty()) return;
    const int width = TerminalWidth(out_);
    std::string line = statusLine_;
    // A line that wraps could not be redrawn in place.
    if (static_cast<int>(line.size()) >= width) line.resize(static_cast<size_t>(std::max(width - 1, 0)));
    std::fputs("\r\033[K", out_);
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
    statusShown_ = true;
}

void EventLog::event(const std::string& text) {
    std::lock_guard lock(mutex_);
    eraseStatusLocked();
    // The progress line is erased first so the event gets a line of its own, starting with the
    // local time.
    std::fprintf(out_, "%s %s\n", LocalTimeText().c_str(), text.c_str());
    // The progress line is drawn again below the event only on a terminal.
    if (terminal_) drawStatusLocked();
    std::fflush(out_);
}

void EventLog::message(const std::string& title, const std::string& text) {
    std::string heading = title;
    while (!heading.empty() && (heading.back() == ':' || heading.back() == '!')) heading.pop_back();
    while (!heading.empty() && (heading.front() == '!')) heading.erase(heading.begin());
    event(OneLine(heading + ": " + text));
}

void EventLog::status(const Status& status, bool now) {
    std::lock_guard lock(mutex_);
    // Without a terminal status lines are ignored; events alone are written.
    if (!terminal_) return;
    const Clock::time_point t = Clock::now();
    // Throttled to kStatusInterval unless now is set.
    if (!now && t - lastDraw_ < kStatusInterval) return;
    lastDraw_ = t;
    char text[160];
    std::snprintf(text, sizeof text, "%s  %lld sections  %.1f sweeps/s  %lld failed  %s", ElapsedText(status.elapsedS).c_str(),
                  static_cast<long long>(status.sections), status.sweepsPerSecond,
                  static_cast<long long>(status.failedSweeps), SizeText(status.fileBytes).c_str());
    statusLine_ = text;
    if (!status.note.empty()) statusLine_ += "  " + status.note;
    // Only the file's name is shown, not its directory.
    if (!status.file.empty()) statusLine_ += "  " + std::filesystem::path(status.file).filename().string();
    drawStatusLocked();
}

void EventLog::endStatus() {
    std::lock_guard lock(mutex_);
    // The progress line is erased and forgotten, so later events are not followed by a stale one.
    eraseStatusLocked();
    statusLine_.clear();
    std::fflush(out_);
}

// ------------------------------------------------------------------ the recording

int RunRecording(const RecordOptions& options, EventLog& log, StopSwitch& stop) {
    const bool rotating = options.rotation.kind != Rotation::Kind::None;
    std::error_code error;
    // Without rotation OUT.sft itself is created, so an existing file is refused unless
    // --overwrite; rotating files get free stamped names and never replace one.
    if (!rotating && !options.overwrite && std::filesystem::exists(options.output, error)) {
        log.event(options.output + " exists; --overwrite replaces it");
        return kExitUsage;
    }

    log.event("connecting to " + options.resource);
    // The first connection is not quiet: its reports go straight to the log.
    std::unique_ptr<AnalyzerLink> link = Connect(options, log, stop, false);
    if (!link) {
        log.event("the analyzer at " + options.resource + " could not be reached or configured");
        return kExitAnalyzer;
    }
    log.event("connected: " + OneLine(link->connection->identity().idn));
    log.event(DescribeSetup(*link, options));

    // Later files of the same connection take this header with their own date.
    sft::HeaderSettings header = BeginSweeps(*link, options);
    RecordFiles files(options, log);
    // Single sweeps already began, so the source is ended before returning.
    if (!files.open(header, false)) {
        link->source->end();
        return kExitFile;
    }

    // Without --duration the loop runs until stopped.
    core::RecordingLoop loop(options.untilStopped ? core::RecordingLoop::kUntilStopped : options.durationS,
                             core::RecordingInterval(options.settings));
    CommandLineHost host(stop, log, files);
    int status = kExitOk;
    for (;;) {
        // files.sink() is set here: every path that comes back to this line has an open file.
        const core::RecordingLoop::End end = loop.run(*link->source, *files.sink(), link->check, host);
        host.setCounts(loop.counts());
        if (end == core::RecordingLoop::End::NewFileDue) {
            // A file ended by rotation is kept even when it holds no section.
            files.finish(true);
            if (!files.open(header, false)) {
                status = kExitFile;
                break;
            }
            continue;
        }
        // A connection lost after a stop ends the recording like any other end.
        if (end == core::RecordingLoop::End::ConnectionLost && !stop.requested()) {
            const Clock::time_point lostAt = Clock::now();
            log.event("--- gap: the connection to the analyzer is lost after section " +
                      std::to_string(files.sink()->completeSections()) + " of " + files.path() +
                      "; reconnecting");
            Disconnect(link, stop);
            // A rotating recording keeps each file in one piece.
            if (rotating) files.finish(false);
            link = Reconnect(options, log, stop, loop, host);
            // Null means a stop or the end of the recording time; only the latter gives exit
            // status 4.
            if (!link) {
                if (!stop.requested()) {
                    log.event("the recording time ended before the analyzer could be reached again");
                    status = kExitConnectionLost;
                }
                break;
            }
            // The new connection's header replaces the old one, so later rotated files take it.
            header = BeginSweeps(*link, options);
            char gap[64];
            std::snprintf(gap, sizeof gap, "%.1f s", std::chrono::duration<double>(Clock::now() - lostAt).count());
            // The same file goes on only when it is still open (no rotation) and the point count
            // is unchanged; otherwise a new stamped file starts, so no file mixes traces of
            // different lengths.
            if (!files.sink() || header.points != files.points()) {
                if (files.sink()) {
                    log.event("the analyzer now delivers " + std::to_string(header.points) +
                              " points per sweep: the recording goes on in a new file");
                    files.finish(false);
                }
                if (!files.open(header, true)) {
                    status = kExitFile;
                    break;
                }
            }
            log.event("--- gap ends: reconnected after " + std::string(gap) + "; the recording goes on in " +
                      files.path() + " from section " + std::to_string(files.sink()->completeSections() + 1));
            continue;
        }
        // A write failure gives status 1; the other ends leave the status as it is.
        if (end == core::RecordingLoop::End::WriteFailed) {
            log.event("the recording stops: " + files.sink()->error());
            status = kExitFile;
        }
        break;
    }

    const core::RecordingCounts counts = loop.counts();
    const double elapsed = loop.elapsed();
    if (stop.requested()) log.event("stopped by a signal");
    log.endStatus();
    // The source is not ended when the watcher aborted the session's I/O.
    if (link && !stop.aborted) link->source->end();
    // The last file is kept even when empty only if it is the only one, so every recording leaves
    // at least one file.
    files.finish(files.files() <= 1);
    // A file failure turns only an otherwise successful end into status 1; statuses 3 and 4 stay.
    if (files.failed() && status == kExitOk) status = kExitFile;
    char summary[200];
    std::snprintf(summary, sizeof summary, "end: %lld section%s in %d file%s, %lld failed sweeps, %.1f s, %.2f sections/s",
                  static_cast<long long>(counts.sections), counts.sections == 1 ? "" : "s", files.files(),
                  files.files() == 1 ? "" : "s",
                  static_cast<long long>(counts.failedSweeps), elapsed, elapsed > 0 ? counts.sections / elapsed : 0.0);
    log.event(summary);
    // The session is cleared before the link is released; link may already be null here.
    Disconnect(link, stop);
    return status;
}

}  // namespace record_tool
