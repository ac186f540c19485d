// tivarel-record: records the sweeps of a spectrum analyzer into ".sft"
// files without a window (see --help).
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "record_options.h"
#include "unattended.h"
#include "vkspecan.h"

namespace {

using Clock = std::chrono::steady_clock;

// A sweep still under way this long after it was due (or after the stop,
// whichever is later) is cut short: its analyzer does not answer.
constexpr auto kOverdueBeforeAbort = std::chrono::milliseconds(800);
constexpr long kWatchSliceNs = 50'000'000;

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// Takes SIGINT, SIGTERM and SIGHUP (blocked in every other thread) and ends
// the recording after the sweep under way; a sweep that does not end in time,
// or a second signal, has the analyzer's I/O aborted.
void WatchSignals(const sigset_t& signals, record_tool::StopSwitch& stop, record_tool::EventLog& log,
                  const std::atomic<bool>& done) {
    std::optional<Clock::time_point> stoppedAt;
    while (!done) {
        const timespec slice{0, kWatchSliceNs};
        siginfo_t info{};
        const int received = sigtimedwait(&signals, &info, &slice);
        if (received > 0) {
            stop.signal = received;
            const int count = ++stop.signals;
            if (count == 1) {
                stoppedAt = Clock::now();
                log.event(std::string(SignalName(received)) + ": the recording ends after the sweep under way");
            }
        }
        if (!stoppedAt || stop.aborted) continue;
        const int64_t dueNs = stop.sweepDueNs;
        if (dueNs == 0) continue;
        const Clock::time_point due{std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(dueNs))};
        const Clock::time_point limit = std::max(due, *stoppedAt) + kOverdueBeforeAbort;
        if (stop.signals >= 2 || Clock::now() > limit) {
            const ViSession session = stop.session;
            if (session == 0) continue;
            stop.aborted = true;
            log.event("the analyzer does not end its sweep: its I/O is aborted");
            vkspecan_AbortIO(session);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    record_tool::RecordOptions options;
    std::string error;
    switch (record_tool::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    case record_tool::ParseOutcome::Help:
        std::fputs(record_tool::kUsage, stdout);
        return record_tool::kExitOk;
    case record_tool::ParseOutcome::Version:
        std::printf("tivarel-record %s\n", TIVAREL_VERSION);
        return record_tool::kExitOk;
    case record_tool::ParseOutcome::Error:
        std::fprintf(stderr, "tivarel-record: %s\n(tivarel-record --help tells the options)\n", error.c_str());
        return record_tool::kExitUsage;
    case record_tool::ParseOutcome::Run: break;
    }

    // The signals are taken by one thread; every thread started later (the
    // driver's included) inherits the mask, so no I/O call is interrupted.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    record_tool::EventLog log(stderr, isatty(STDERR_FILENO) == 1);
    record_tool::StopSwitch stop;
    std::atomic<bool> done{false};
    std::thread watcher([&] { WatchSignals(signals, stop, log, done); });
    const int status = record_tool::RunRecording(options, log, stop);
    done = true;
    watcher.join();
    return status;
}
