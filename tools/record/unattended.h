#pragma once
// The unattended recording of tivarel-record: connection (and reconnection
// with back-off), the record files (and their rotation) around the recording
// loop of the core, and what it tells the user: a progress line on a
// terminal, one line per event otherwise.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "core/run_report.h"
#include "record_options.h"
#include "visa.h"

namespace record_tool {

// What ends a recording from outside, and what a watchdog needs to cut a
// sweep short that does not end: shared by the recording thread and the
// signal thread.
struct StopSwitch {
    std::atomic<int> signal{0};            // the last signal received (0: none)
    std::atomic<int> signals{0};           // how many
    std::atomic<int64_t> sweepDueNs{0};    // steady clock; 0: no sweep under way
    std::atomic<ViSession> session{0};     // the session a sweep runs on
    std::atomic<bool> aborted{false};      // the watchdog aborted the analyzer's I/O
    bool requested() const { return signals.load() > 0; }
};

// The events of a recording, with the local time; the driver's reports come
// here too. On a terminal a progress line stays below them.
class EventLog : public core::RunReporter {
public:
    EventLog(FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    void event(const std::string& text);
    void message(const std::string& title, const std::string& text) override;

    struct Status {
        double elapsedS = 0;
        int64_t sections = 0;
        double sweepsPerSecond = 0;
        int64_t failedSweeps = 0;
        int64_t fileBytes = 0;
        std::string file;
        std::string note;   // "reconnecting" and the like
    };
    // Redraws the progress line (a terminal only, at most a few times a second unless now).
    void status(const Status& status, bool now = false);
    // Removes the progress line (before the last lines).
    void endStatus();
    bool terminal() const { return terminal_; }

private:
    void eraseStatusLocked();
    void drawStatusLocked();

    std::mutex mutex_;
    FILE* out_;
    bool terminal_;
    std::string statusLine_;
    bool statusShown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// One analyzer text as one line: line ends and runs of blanks become one blank.
std::string OneLine(const std::string& text);

// Records as the options say until the recording time passed, a signal
// ended it, or a file could not be written. Returns the exit status.
int RunRecording(const RecordOptions& options, EventLog& log, StopSwitch& stop);

}  // namespace record_tool
