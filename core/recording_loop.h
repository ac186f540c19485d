#pragma once
// The recorder: the header of a recording and the loop that turns sweeps into
// sections of a record file. The window's recording run and the command-line
// recorder (tivarel-record) both record through it, so their files are the
// same byte for byte in header and section layout:
//
// - a sweep whose trace could not be read is never written: the sections
//   hold only what the analyzer delivered and their numbers stay consecutive;
// - "*CLS" goes to the analyzer after each read;
// - a stop that comes while a sweep is under way leaves that sweep's section
//   line without values (the first line does not count it);
// - the header leaves out the values the analyzer did not answer.
//
// What differs between the two (what a stop is, what is done with a frame,
// when a new file begins, how progress is shown) is the host's.

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "core/analyzer_source.h"
#include "core/settings.h"
#include "core/sft_sink.h"
#include "record/sft_file.h"

namespace core {

// The header of a recording: the settings in force and what the analyzer
// reports about itself. Queries that fail are reported through check and
// their lines left out.
sft::HeaderSettings RecordingHeader(AnalyzerConnection& connection, const Settings& settings, const SweepSetup& setup,
                                    DriverCheck& check);

// The capture interval of the settings in s, kept to whole milliseconds as
// the recorder waits it.
double RecordingInterval(const Settings& settings);

// What a recording has done so far (over all its files and connections).
struct RecordingCounts {
    int64_t sections = 0;       // sections written
    int64_t failedSweeps = 0;   // sweeps whose trace could not be read
    std::string lastFailure;    // what went wrong with the last failed sweep (cleared by the next good one)
    double elapsedS = 0;        // since the recording started
};

// The side of the recording that runs it: the window's run or tivarel-record.
class RecordingHost {
public:
    virtual ~RecordingHost() = default;
    // Whether the recording is to end (after the sweep under way, if any).
    virtual bool stopRequested() = 0;
    // A sweep starts, due to end at due (steady clock); sweepEnded when its read returned.
    virtual void sweepStarted(std::chrono::steady_clock::time_point due) { (void)due; }
    virtual void sweepEnded() {}
    // After each sweep that was not cut off by a stop or a lost connection:
    // sweep.frame is the section just written (null when the sweep failed).
    // False ends the recording.
    virtual bool sweepRecorded(const AnalyzerSource::Sweep& sweep, const RecordingCounts& counts) {
        (void)sweep;
        (void)counts;
        return true;
    }
    // Asked before each sweep while the file holds at least one section:
    // true when the next section belongs into a new file.
    virtual bool newFileDue(const SftSink& sink) {
        (void)sink;
        return false;
    }
};

class RecordingLoop {
public:
    static constexpr double kUntilStopped = std::numeric_limits<double>::infinity();

    // The recording time starts now. durationS: the recording ends after the
    // first section completed later than that (kUntilStopped: only a stop
    // ends it); intervalS: the wait after each sweep.
    RecordingLoop(double durationS, double intervalS);

    enum class End {
        Duration,         // the recording time has passed
        Stopped,          // the host asked to stop
        ConnectionLost,   // the connection to the analyzer is gone (reported through check)
        WriteFailed,      // the file could not be written (sink.error() says why)
        HostEnded,        // the host's sweepRecorded returned false
        NewFileDue,       // the host wants the next section in a new file
    };
    // Records sweeps of source into sink, numbering the sections on from the
    // ones the file holds. Returns why it ended; the file is left open (the
    // caller finishes it, or goes on with it after a reconnection).
    End run(AnalyzerSource& source, SftSink& sink, DriverCheck& check, RecordingHost& host);

    const RecordingCounts& counts() const { return counts_; }
    double elapsed() const;
    double duration() const { return durationS_; }
    bool durationPassed() const { return elapsed() > durationS_; }

private:
    // Waits the capture interval in short slices, so that a stop ends the wait at once.
    void waitInterval(RecordingHost& host) const;

    double durationS_;
    double intervalS_;
    std::chrono::steady_clock::time_point start_;
    RecordingCounts counts_;
};

}  // namespace core
