// tivarel-record as a child process against the simulated analyzer on
// loopback: a recording that loses its analyzer and goes on, rotation, the
// signals that end it, a settings file, the exit statuses, and a file laid
// out as the window's recorder lays it out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "core/run_controller.h"
#include "record/csv_export.h"
#include "record/sft_file.h"
#include "record_options.h"
#include "simulator.h"
#include "tests/record/temp_dir.h"
#include "tests/recorder/child_process.h"

namespace {

// What a recording file holds, read back with the player's reader.
struct FileCheck {
    uint32_t firstLine = 0;
    sft::SectionSurvey survey;
    int points = 0;
    std::vector<sft::SectionTime> times;   // of the complete sections, in file order
    bool everySectionRead = false;
    std::string failure;
};

FileCheck CheckFile(const std::string& path) {
    FileCheck check;
    sft::Reader reader;
    std::vector<sft::HeaderItem> items;
    if (!reader.Open(path) || !reader.ReadFirstLine(&check.firstLine) || !reader.ReadHeader(&items)) {
        check.failure = reader.failure().title + " " + reader.failure().text;
        return check;
    }
    check.points = reader.points();
    if (!reader.Survey(&check.survey)) {
        check.failure = "survey: " + reader.failure().text;
        return check;
    }
    // Every section, by number, as the player asks for it.
    reader.JumpNear(1);
    std::vector<double> values(static_cast<size_t>(reader.points()));
    check.everySectionRead = true;
    for (int64_t n = 1; n <= check.survey.completeSections; ++n) {
        sft::Section section;
        if (!reader.ReadSection(n, &section, values.data()) || !section.hasValues || section.number != n) {
            check.everySectionRead = false;
            check.failure = "section " + std::to_string(n) + ": " + reader.failure().text;
            break;
        }
        check.times.push_back(section.time);
    }
    return check;
}

// A finished recording: its first line counts the complete sections, which
// are numbered 1, 2, ... without a gap, and every one of them reads back.
void ExpectFinished(const std::string& path, const FileCheck& check) {
    EXPECT_TRUE(check.failure.empty()) << path << ": " << check.failure;
    EXPECT_NE(check.firstLine, sft::kUnfinishedCount) << path;
    EXPECT_EQ(check.firstLine, check.survey.completeSections) << path;
    EXPECT_GE(check.survey.completeSections, 1) << path;
    EXPECT_EQ(check.survey.firstNumber, 1) << path;
    EXPECT_EQ(check.survey.numberJumps, 0) << path;
    // At most the line of the sweep a stop cut short is without values.
    EXPECT_LE(check.survey.sectionLines - check.survey.completeSections, 1) << path;
    EXPECT_TRUE(check.everySectionRead) << path;
}

int64_t CompleteSections(const std::string& path) {
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    sft::SectionSurvey survey;
    if (!reader.Open(path) || !reader.ReadFirstLine(&count) || !reader.ReadHeader(&items) || !reader.Survey(&survey))
        return 0;
    return survey.completeSections;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A port nothing listens on.
int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string HislipResource(unsigned port) {
    return "TCPIP::127.0.0.1::hislip0," + std::to_string(port) + "::INSTR";
}

// The simulated analyzer as the program tivarel-simulator, which a test can
// kill and start again on the same port.
class SimulatorProcess {
public:
    SimulatorProcess(const std::string& folder, int hislipPort, const std::string& model = "ZRV")
        : portFile_(folder + "/ports") {
        std::filesystem::remove(portFile_);
        process_ = std::make_unique<ChildProcess>(
            SIMULATOR_PROGRAM,
            std::vector<std::string>{"--model", model, "--hislip-port", std::to_string(hislipPort), "--socket-port",
                                     "-1", "--vxi11-port", "-1", "--port-file", portFile_, "--exit-with-parent"},
            folder + "/simulator.log");
        WaitFor([this] { return std::filesystem::exists(portFile_); });
        std::ifstream in(portFile_);
        std::string name;
        unsigned value = 0;
        while (in >> name >> value)
            if (name == "hislip") port_ = value;
    }
    unsigned port() const { return port_; }
    void kill() { process_->kill(); }

private:
    std::string portFile_;
    std::unique_ptr<ChildProcess> process_;
    unsigned port_ = 0;
};

// The simulated analyzer in process, whose traffic a test reads.
std::unique_ptr<tivarel::sim::Simulator> StartSimulator(tivarel::sim::TraceFault fault = tivarel::sim::TraceFault::None) {
    tivarel::sim::Options options;
    options.hislipPort = 0;
    options.socketPort = -1;
    options.vxi11Port = -1;
    options.persistentFault = fault;
    auto simulator = std::make_unique<tivarel::sim::Simulator>(options);
    std::string error;
    if (!simulator->start(error)) ADD_FAILURE() << error;
    return simulator;
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".sft") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());   // the time-stamped names sort by time
    return files;
}

}  // namespace

// The analyzer goes away in the middle of a recording (its process is
// killed) and comes back on the same port: the recorder reconnects and goes
// on, in the same file or, when rotating, in new files; every file is
// finished and reads back, and the sweeps from before and after the gap are there.
// The parameter: the --rotate value (empty: one file).
class RecordProgramGap : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordProgramGap, GoesOnAfterTheAnalyzerCameBack) {
    const std::string rotate = GetParam();
    const bool rotating = !rotate.empty();
    TempDir dir;
    auto simulator = std::make_unique<SimulatorProcess>(dir.path(), 0);
    const unsigned port = simulator->port();
    ASSERT_NE(port, 0u);
    std::vector<std::string> arguments{"--interval", "0.02", HislipResource(port), dir.File("rec.sft")};
    if (rotating) arguments.insert(arguments.begin(), {"--rotate", rotate});
    ChildProcess recorder(RECORD_PROGRAM, arguments, dir.File("record.log"));
    ASSERT_TRUE(recorder.started());

    if (rotating) ASSERT_TRUE(WaitFor([&] { return Occurrences(recorder.output(), "finished ") >= 2; }))
        << recorder.output();
    else ASSERT_TRUE(WaitFor([&] { return CompleteSections(dir.File("rec.sft")) >= 10; })) << recorder.output();

    const sft::SectionTime lost = sft::LocalSectionTime();
    simulator->kill();
    ASSERT_TRUE(WaitFor([&] { return recorder.output().find("--- gap:") != std::string::npos; })) << recorder.output();
    ASSERT_TRUE(WaitFor([&] { return recorder.output().find("reconnection attempt 1 failed") != std::string::npos; }))
        << recorder.output();
    const sft::SectionTime back = sft::LocalSectionTime();
    simulator = std::make_unique<SimulatorProcess>(dir.path(), static_cast<int>(port));
    ASSERT_EQ(simulator->port(), port);
    ASSERT_TRUE(WaitFor([&] { return recorder.output().find("--- gap ends") != std::string::npos; }, 90))
        << recorder.output();
    // Sections after the gap: in the file that goes on, or in new files.
    const size_t gapEnds = recorder.output().find("--- gap ends");
    if (rotating) {
        ASSERT_TRUE(WaitFor([&] { return Occurrences(recorder.output().substr(gapEnds), "finished ") >= 2; }))
            << recorder.output();
    } else {
        const int64_t sectionsNow = CompleteSections(dir.File("rec.sft"));
        ASSERT_TRUE(WaitFor([&] { return CompleteSections(dir.File("rec.sft")) >= sectionsNow + 5; }))
            << recorder.output();
    }

    recorder.signal(SIGTERM);
    const std::optional<int> status = recorder.wait();
    ASSERT_TRUE(status.has_value()) << recorder.output();
    EXPECT_EQ(*status, 0) << recorder.output();
    const std::string log = recorder.output();
    EXPECT_NE(log.find("SIGTERM"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped by a signal"), std::string::npos) << log;

    const std::vector<std::string> files = FilesIn(dir.path(), "rec");
    if (rotating) {
        EXPECT_GE(files.size(), 4u) << log;
        for (const std::string& file : files)
            EXPECT_NE(file, dir.File("rec.sft")) << "each rotated file has a time-stamped name";
    } else {
        EXPECT_EQ(files, std::vector<std::string>{dir.File("rec.sft")});
    }
    int64_t beforeGap = 0, afterGap = 0;
    bool fileSpansTheGap = false;
    for (const std::string& file : files) {
        const FileCheck check = CheckFile(file);
        ExpectFinished(file, check);
        for (const sft::SectionTime& time : check.times) {
            if (sft::TimeKey(time) <= sft::TimeKey(lost)) ++beforeGap;
            if (sft::TimeKey(time) >= sft::TimeKey(back)) ++afterGap;
        }
        if (!check.times.empty() && sft::TimeKey(check.times.front()) < sft::TimeKey(lost) &&
            sft::TimeKey(check.times.back()) > sft::TimeKey(back))
            fileSpansTheGap = true;
    }
    EXPECT_GE(beforeGap, 10);
    EXPECT_GE(afterGap, 5);
    // Rotating, the file under way at the loss was finished then; otherwise
    // the one file goes on after the gap with the next section numbers.
    EXPECT_EQ(fileSpansTheGap, !rotating);
}

// 625 points make sections of 2.5 KiB: about eight go into 20 KiB.
INSTANTIATE_TEST_SUITE_P(RecordProgram, RecordProgramGap, ::testing::Values("", "20K", "1s"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string rotate = info.param;
                             return rotate.empty() ? "OneFile" : rotate == "1s" ? "RotatingEverySecond" : "RotatingBySize";
                         });

// An analyzer that comes back delivering another number of points (another
// model on the same address) cannot go on in the same file: the recording
// goes on in a new, time-stamped one, and both are complete.
TEST(RecordProgram, AnAnalyzerBackWithOtherPointsGoesOnInANewFile) {
    TempDir dir;
    auto simulator = std::make_unique<SimulatorProcess>(dir.path(), 0, "ZRV");
    const unsigned port = simulator->port();
    ChildProcess recorder(RECORD_PROGRAM, {"--interval", "0.02", HislipResource(port), dir.File("rec.sft")},
                          dir.File("record.log"));
    ASSERT_TRUE(WaitFor([&] { return CompleteSections(dir.File("rec.sft")) >= 3; })) << recorder.output();
    simulator->kill();
    ASSERT_TRUE(WaitFor([&] { return recorder.output().find("--- gap:") != std::string::npos; })) << recorder.output();
    simulator = std::make_unique<SimulatorProcess>(dir.path(), static_cast<int>(port), "ZRGO");   // 500 points
    ASSERT_TRUE(WaitFor([&] { return recorder.output().find("--- gap ends") != std::string::npos; }, 90))
        << recorder.output();
    EXPECT_NE(recorder.output().find("the analyzer now delivers 500 points per sweep"), std::string::npos)
        << recorder.output();
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> files = FilesIn(dir.path(), "rec");
        return files.size() == 2 && CompleteSections(files[0] == dir.File("rec.sft") ? files[1] : files[0]) >= 3;
    })) << recorder.output();
    recorder.signal(SIGTERM);
    ASSERT_EQ(recorder.wait(), std::optional<int>(0)) << recorder.output();
    const std::vector<std::string> files = FilesIn(dir.path(), "rec");
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        const FileCheck check = CheckFile(file);
        ExpectFinished(file, check);
        EXPECT_EQ(check.points, file == dir.File("rec.sft") ? 625 : 500) << file;
    }
}

// SIGTERM and SIGINT end a recording with a finished file and status 0; an
// analyzer that never delivers its sweep (with an infinite time-out) has its
// I/O aborted, so the signal ends the recording all the same.
TEST(RecordProgram, ASignalEndsTheRecordingWithAFinishedFile) {
    struct Case {
        int signal;
        bool silentAnalyzer;
        const char* name;
    };
    for (const Case& c : {Case{SIGTERM, false, "SIGTERM"}, Case{SIGINT, false, "SIGINT"}, Case{SIGTERM, true, "SIGTERM"}}) {
        SCOPED_TRACE(std::string(c.name) + (c.silentAnalyzer ? " against a silent analyzer" : ""));
        TempDir dir;
        auto simulator = StartSimulator(c.silentAnalyzer ? tivarel::sim::TraceFault::Silent : tivarel::sim::TraceFault::None);
        const std::string settings = dir.File("infinite.set");
        std::ofstream(settings) << "[Conn Setup]\nTIMEOUT_INF = 1\n";
        const std::string file = dir.File("signal.sft");
        ChildProcess recorder(RECORD_PROGRAM, {"--settings", settings, HislipResource(simulator->ports().hislip), file},
                              dir.File("record.log"));
        if (c.silentAnalyzer)
            ASSERT_TRUE(WaitFor([&] { return recorder.output().find("recording into") != std::string::npos; }))
                << recorder.output();
        else ASSERT_TRUE(WaitFor([&] { return CompleteSections(file) >= 3; })) << recorder.output();
        recorder.signal(c.signal);
        const std::optional<int> status = recorder.wait();
        ASSERT_TRUE(status.has_value()) << recorder.output();
        EXPECT_EQ(*status, record_tool::kExitOk) << recorder.output();
        EXPECT_NE(recorder.output().find(std::string(c.name) + ": the recording ends"), std::string::npos)
            << recorder.output();
        const FileCheck check = CheckFile(file);
        if (c.silentAnalyzer) {
            EXPECT_NE(recorder.output().find("its I/O is aborted"), std::string::npos) << recorder.output();
            EXPECT_EQ(check.firstLine, 0u) << "finished, with no section";
            EXPECT_EQ(check.survey.sectionLines, 0);
        } else {
            ExpectFinished(file, check);
        }
        simulator->stop();
    }
}

// The analyzer settings of a settings file reach the analyzer (its SCPI
// traffic) and the file's header; an option overrides the file.
TEST(RecordProgram, ASettingsFileDrivesTheAnalyzer) {
    TempDir dir;
    auto simulator = StartSimulator();
    const std::string settings = dir.File("band.set");
    std::ofstream(settings) << "[Freq Mode]\nStart Freq(MHz) = 100\nStop Freq(MHz) = 200\nRBW = 4\nVBW = 3\n"
                               "Ref Level = -30\nDetector = 2\nSweep Manual = 1\nSweep Time(ms) = 40\n";
    const std::string file = dir.File("band.sft");
    ChildProcess recorder(RECORD_PROGRAM,
                          {"--duration", "0", "--settings", settings, "--rbw", "30k",
                           HislipResource(simulator->ports().hislip), file},
                          dir.File("record.log"));
    ASSERT_EQ(recorder.wait(), std::optional<int>(0)) << recorder.output();

    std::string traffic;
    for (const std::string& message : simulator->instrument().traffic()) traffic += message + "\n";
    for (const char* command : {"SENS1:FREQ:STAR 100000000", "SENS1:FREQ:STOP 200000000", "SENS:BAND 30000\n",
                                "SENS:BAND:VID 300000\n", "DISP:WIND1:TRAC:Y:RLEV -30", "SENS1:DET1:FUNC POS",
                                "SENS:SWE:TIME 0.04\n"})
        EXPECT_NE(traffic.find(command), std::string::npos) << command << " is missing in:\n" << traffic;
    EXPECT_EQ(traffic.find("SENS:BAND 100000\n"), std::string::npos) << "the option overrides the file";

    const FileCheck check = CheckFile(file);
    ExpectFinished(file, check);
    EXPECT_EQ(check.survey.completeSections, 1) << "a duration of 0 records one section";
    const std::string header = ReadFile(file).substr(0, 1200);
    for (const char* line : {"Start;100000000.000000;Hz", "Stop;200000000.000000;Hz", "RBW;30000.000000;Hz",
                             "VBW;300000.000000;Hz", "Ref Level;-30.000000;dBm", "SWT;0.040000;s"})
        EXPECT_NE(header.find(line), std::string::npos) << line << " is missing in:\n" << header;
}

// The exit statuses --help documents.
TEST(RecordProgram, ExitStatuses) {
    TempDir dir;
    auto simulator = StartSimulator();
    const std::string resource = HislipResource(simulator->ports().hislip);
    std::ofstream(dir.File("exists.sft")) << "an older recording";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    for (const Case& c : std::vector<Case>{
             {{"--bogus", resource, dir.File("a.sft")}, record_tool::kExitUsage, "unknown option --bogus"},
             {{resource}, record_tool::kExitUsage, "RESOURCE and OUT.sft"},
             {{"--duration", "0", resource, dir.File("exists.sft")}, record_tool::kExitUsage, "--overwrite replaces it"},
             {{"--duration", "0", HislipResource(UnusedPort()), dir.File("b.sft")}, record_tool::kExitAnalyzer,
              "refused the connection"},
             {{"--duration", "0", resource, dir.File("no/such/folder/c.sft")}, record_tool::kExitFile,
              "cannot write the record file"},
             {{"--duration", "0", "--overwrite", resource, dir.File("exists.sft")}, record_tool::kExitOk, "end: 1 section in 1 file"},
         }) {
        ChildProcess recorder(RECORD_PROGRAM, c.arguments, dir.File("record.log"));
        EXPECT_EQ(recorder.wait(), std::optional<int>(c.status)) << c.says << "\n" << recorder.output();
        EXPECT_NE(recorder.output().find(c.says), std::string::npos) << recorder.output();
    }
    EXPECT_EQ(CheckFile(dir.File("exists.sft")).firstLine, 1u) << "--overwrite replaced the older file";

    // The analyzer goes away for good: the recording time ends while it is unreachable.
    const std::string file = dir.File("lost.sft");
    ChildProcess recorder(RECORD_PROGRAM, {"--duration", "3", "--interval", "0.05", resource, file},
                          dir.File("lost.log"));
    ASSERT_TRUE(WaitFor([&] { return CompleteSections(file) >= 2; })) << recorder.output();
    simulator->stop();
    EXPECT_EQ(recorder.wait(), std::optional<int>(record_tool::kExitConnectionLost)) << recorder.output();
    EXPECT_NE(recorder.output().find("the recording time ended before the analyzer could be reached again"),
              std::string::npos)
        << recorder.output();
    ExpectFinished(file, CheckFile(file));
}

// tivarel-record and the window's recorder write the same file: the same
// traffic to the analyzer, the same header byte for byte and the same
// section layout.
TEST(RecordProgram, WritesTheFileTheWindowsRecorderWrites) {
    TempDir dir;
    // Each recorder gets an analyzer of its own, fresh from its start (a
    // recording leaves the analyzer's sweep count changed).
    auto simulator = StartSimulator();
    auto toolsAnalyzer = StartSimulator();

    // The window's recording, through the run controller.
    struct Observer : core::RunObserver {
        int ended = 0;
        void onStateChanged(core::RunState, core::RunState) override {}
        void onMessage(const std::string&, const std::string&) override {}
        void onConnected(const core::AnalyzerIdentity&) override {}
        void onConfigured(core::RunKind, const core::SweepSetup&) override {}
        void onPlaybackOpened(const core::PlaybackHeader&, const std::string&) override {}
        void onFrame(core::RunKind, const core::FramePtr&) override {}
        void onProgress(const core::RunProgress&) override {}
        void onRunEnded(const core::RunSummary&) override { ++ended; }
    } observer;
    std::mutex mutex;
    std::deque<std::function<void()>> calls;
    const std::string windowFile = dir.File("window.sft");
    {
        core::RunController runs(
            [&](std::function<void()> call) {
                std::lock_guard lock(mutex);
                calls.push_back(std::move(call));
            },
            observer);
        core::Settings settings;
        settings.connection = core::kConnectionLan;
        settings.address = "127.0.0.1::hislip0," + std::to_string(simulator->ports().hislip);
        settings.seconds = 0;
        settings.captureInterval = 0.25;
        ASSERT_TRUE(runs.startRecording(settings, windowFile));
        ASSERT_TRUE(WaitFor([&] {
            std::deque<std::function<void()>> now;
            {
                std::lock_guard lock(mutex);
                now.swap(calls);
            }
            for (auto& call : now) call();
            return observer.ended == 1;
        }));
        runs.beginQuit();
        runs.closeSession();
    }
    const std::string toolFile = dir.File("tool.sft");
    ChildProcess recorder(RECORD_PROGRAM, {"--duration", "0", "--interval", "0.25",
                                           HislipResource(toolsAnalyzer->ports().hislip), toolFile},
                          dir.File("record.log"));
    ASSERT_EQ(recorder.wait(), std::optional<int>(0)) << recorder.output();
    // The traffic up to the "*CLS" after the last sweep: the simulated
    // analyzer drops what is still queued when a client closes its
    // connection, as the program does right after switching the analyzer back.
    auto recording = [](std::vector<std::string> traffic) {
        const auto last = std::find(traffic.rbegin(), traffic.rend(), "*CLS");
        traffic.erase(last.base(), traffic.end());
        return traffic;
    };
    const std::vector<std::string> windowTraffic = recording(simulator->instrument().traffic());
    EXPECT_EQ(recording(toolsAnalyzer->instrument().traffic()), windowTraffic);
    EXPECT_EQ(std::count(windowTraffic.begin(), windowTraffic.end(), ":FORM REAL,32;*CLS;:TRAC1? TRACE1"), 1);

    const std::string window = ReadFile(windowFile), tool = ReadFile(toolFile);
    const size_t windowSection = window.find("Section1;"), toolSection = tool.find("Section1;");
    ASSERT_NE(windowSection, std::string::npos);
    ASSERT_NE(toolSection, std::string::npos);
    EXPECT_EQ(tool.substr(0, toolSection), window.substr(0, windowSection)) << "first line and header";
    // One section line and its block of values and a space, in both.
    const std::regex sectionLine("Section1;\\d+\\.\\d+\\.\\d+_\\d+\\.\\d+\\.\\d+:\\d+\n");
    for (const std::string* text : {&window, &tool}) {
        const size_t lineEnd = text->find('\n', text->find("Section1;"));
        EXPECT_TRUE(std::regex_match(text->substr(text->find("Section1;"), lineEnd + 1 - text->find("Section1;")),
                                     sectionLine));
        EXPECT_EQ(text->size() - (lineEnd + 1), static_cast<size_t>(CheckFile(windowFile).points) * 4 + 1);
        EXPECT_EQ(text->back(), ' ');
    }
}

// The recorder runs where no display is: it links neither the toolkit nor Qt.
TEST(RecordProgram, NeedsNoToolkit) {
    TempDir dir;
    const std::string listing = dir.File("needed.txt");
    ASSERT_EQ(std::system(("readelf -d '" + std::string(RECORD_PROGRAM) + "' > '" + listing + "'").c_str()), 0);
    const std::string needed = ReadFile(listing);
    EXPECT_NE(needed.find("NEEDED"), std::string::npos);
    EXPECT_EQ(needed.find("Qt"), std::string::npos) << needed;
}
