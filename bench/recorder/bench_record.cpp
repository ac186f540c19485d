// bench_record: does tivarel-record keep up with the driver?
//
// Against the simulated analyzer over HiSLIP on loopback, for 501 and 32001
// trace points, in turns within one run:
//  - the driver alone: vkspecan_ReadYTrace back to back on a session opened
//    and configured as the recorder opens and configures its own, in a child
//    process (this program again, with --driver-rate), so that both sides
//    reach the analyzer of this process from a process of their own;
//  - tivarel-record as a child process, recording for the same time; its
//    last line gives the sections it wrote per second of recording.
// Each is measured five times, in turns, and the medians are compared. Two
// analyzers: the simulated analyzer as it is, whose sweeps take the time it
// gives them (a real analyzer's sweep time; the target is for this one), and
// one that answers every sweep at once (zero sweep time: what is left is the
// cost of each pass, including the "*CLS" the recorder sends after each read
// as the window's recorder does, which the bare driver loop does not send).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/analyzer_configuration.h"
#include "core/analyzer_connection.h"
#include "core/analyzer_source.h"
#include "simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMeasureSeconds = 1.5;
constexpr int kRounds = 5;

class Quiet : public core::RunReporter {
public:
    void message(const std::string& title, const std::string& text) override {
        std::fprintf(stderr, "bench_record: %s %s\n", title.c_str(), text.c_str());
    }
};

// The driver's trace rate on a session set up as tivarel-record sets up its own.
double DriverRate(const std::string& resource, int points) {
    Quiet quiet;
    core::DriverCheck check(quiet);
    core::Settings settings;
    settings.connection = core::kConnectionLan;
    std::unique_ptr<core::AnalyzerConnection> connection =
        core::AnalyzerConnection::OpenResource(resource, settings, check);
    if (!connection || !connection->setSweepPoints(points, check)) return 0;
    const core::SweepSetup setup =
        core::ConfigureAnalyzer(*connection, settings, core::ConfigurationKind::Recording, check);
    core::AnalyzerSource source(*connection, setup, check);
    source.begin();
    const ViSession vi = connection->session();
    std::vector<double> trace(static_cast<size_t>(points));
    ViInt32 actual = 0;
    vkspecan_ReadYTrace(vi, 1, 1, 5000, points, &actual, trace.data());   // warm up
    int sweeps = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    while ((elapsed = std::chrono::duration<double>(Clock::now() - start).count()) < kMeasureSeconds) {
        if (vkspecan_ReadYTrace(vi, 1, 1, 5000, points, &actual, trace.data()) < 0 || actual != points) return 0;
        ++sweeps;
    }
    source.end();
    return sweeps / elapsed;
}

// Runs a command and returns what it printed (both streams) and its status.
std::string Run(const std::string& command, int* status) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        *status = -1;
        return "";
    }
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    *status = pclose(pipe);
    return output;
}

// The driver's trace rate, measured by this program in a child process.
double DriverRateInAChild(const std::string& resource, int points) {
    int status = 0;
    const std::string output =
        Run("'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' --driver-rate '" + resource + "' " +
                std::to_string(points),
            &status);
    if (status != 0) {
        std::fprintf(stderr, "bench_record: the driver's measurement failed:\n%s", output.c_str());
        return 0;
    }
    return std::atof(output.c_str());
}

// tivarel-record's sections per second, from its last line.
double RecorderRate(const std::string& resource, int points, const std::string& file) {
    std::filesystem::remove(file);
    char duration[32];
    std::snprintf(duration, sizeof duration, "%g", kMeasureSeconds);
    const std::string command = std::string("'") + RECORD_PROGRAM + "' --duration " + duration + " --points " +
                                std::to_string(points) + " '" + resource + "' '" + file + "'";
    int status = 0;
    const std::string output = Run(command, &status);
    std::filesystem::remove(file);
    const size_t end = output.rfind("end: ");
    const size_t rate = output.rfind(", ", output.find(" sections/s", end));
    if (status != 0 || end == std::string::npos || rate == std::string::npos) {
        std::fprintf(stderr, "bench_record: tivarel-record failed:\n%s", output.c_str());
        return 0;
    }
    return std::atof(output.c_str() + rate + 2);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--driver-rate") {
        const double rate = DriverRate(argv[2], std::atoi(argv[3]));
        std::printf("%.3f\n", rate);
        return rate > 0 ? 0 : 1;
    }
    char folder[] = "/tmp/bench_record-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string file = std::string(folder) + "/bench.sft";
    bool below = false;   // the target, on the simulated analyzer with its sweep times
    std::printf("tivarel-record against the driver, HiSLIP on loopback, %g s per measurement, medians of %d in turns\n",
                kMeasureSeconds, kRounds);
    std::printf("%-22s %7s %12s %14s %7s\n", "analyzer", "points", "driver tr/s", "record sec/s", "ratio");
    for (const double sweepScale : {1.0, 0.0}) {
        tivarel::sim::Options options;
        options.hislipPort = 0;
        options.socketPort = -1;
        options.vxi11Port = -1;
        options.sweepTimeScale = sweepScale;
        tivarel::sim::Simulator simulator(options);
        std::string error;
        if (!simulator.start(error)) {
            std::fprintf(stderr, "bench_record: %s\n", error.c_str());
            return 1;
        }
        const std::string resource = "TCPIP::127.0.0.1::hislip0," + std::to_string(simulator.ports().hislip) + "::INSTR";
        for (const int points : {501, 32001}) {
            std::vector<double> driver, recorder;
            for (int round = 0; round < kRounds; ++round) {
                driver.push_back(DriverRateInAChild(resource, points));
                simulator.instrument().clearTraffic();
                recorder.push_back(RecorderRate(resource, points, file));
                simulator.instrument().clearTraffic();
            }
            const double d = Median(driver), r = Median(recorder);
            const double ratio = d > 0 ? r / d : 0;
            if (sweepScale > 0) below = below || ratio < 0.95;
            std::printf("%-22s %7d %12.1f %14.1f %7.3f\n", sweepScale > 0 ? "simulated sweep times" : "zero sweep time",
                        points, d, r, ratio);
            std::fflush(stdout);
        }
        simulator.stop();
    }
    std::filesystem::remove_all(folder);
    std::printf("target: ratio >= 0.95 with the simulated sweep times: %s\n", below ? "NOT reached" : "reached");
    return 0;
}
