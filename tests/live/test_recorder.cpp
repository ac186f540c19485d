// The recorder end to end: a recording from the simulated analyzer, played
// back at once; Stop during a sweep; the overwrite questions; write errors
// and a dropped connection while recording.
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "live_fixture.h"
#include "ui/callbacks.h"
#include "ui/history_view.h"
#include "record/sft_file.h"

namespace {

// Drives the recorder end to end through the headless window against the simulated analyzer, then
// reads the .sft files it writes back with sft::Reader. Each test starts the analyzer and chooses
// a record file through Configure, which must run before Record so that the window holds the path.
// It then presses Record or a neighbouring control and pumps events with headless::ProcessUntil
// until RecordingEnded holds. The helpers here check the finished file: CompleteSectionsInFile
// counts the sections that carry values, and ExpectFirstLineCountsSections checks that the ENDSTOP
// first line states exactly that count. Faults come from the simulator (late, malformed or dropped
// traces), a file-size limit, a removed file or a quit during the recording.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

// Binary mode keeps the bytes as written, so the text searches in the tests match the file
// exactly, line endings included.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sections a reader finds with all their values.
int CompleteSectionsInFile(const std::string& path, std::vector<double>* lastValues = nullptr) {
    sft::Reader reader;
    // Returns -1 when the file cannot be opened or its first line or header cannot be read, so a
    // test expecting a count of sections fails instead of seeing 0.
    if (!reader.Open(path)) return -1;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    if (!reader.ReadFirstLine(&count) || !reader.ReadHeader(&items)) return -1;
    // The buffer is sized from the header's point count, and each ReadSection fills it, so after
    // the loop it holds the last values written into it.
    std::vector<double> values(reader.points());
    int complete = 0;
    // Sections are numbered from 1, and the loop stops at the first section that cannot be read or
    // has no values. For example, three full sections followed by a bare "Section4;" line give 3.
    for (int wanted = 1;; ++wanted) {
        sft::Section section;
        if (!reader.ReadSection(wanted, &section, values.data())) break;
        if (!section.hasValues) break;
        ++complete;
    }
    if (lastValues) *lastValues = values;
    return complete;
}

// The first line counts exactly the complete sections of the file.
void ExpectFirstLineCountsSections(const std::string& path, int sections) {
    char expected[32];
    // %08X pads to eight hex digits, so 5 sections give "ENDSTOP;0x00000005" and 26 give
    // "ENDSTOP;0x0000001A".
    std::snprintf(expected, sizeof expected, "ENDSTOP;0x%08X", sections);
    EXPECT_EQ(FirstLine(path), expected);
}

}  // namespace

// Adds the record steps to LiveTest: Configure picks the file and duration, and Record presses
// Record and waits for the end.
class RecorderTest : public LiveTest {
protected:
    // Chooses the record file through the "Record&Play" panel and sets the duration.
    void Configure(const std::string& path, int seconds, double captureInterval) {
        // The Record&Play check comes first; on its own it picks no file, as the test without a
        // configuration shows.
        ASSERT_EQ(headless::Press(g_hMN, MN_RPCHECK), 0);
        // The answer is queued ahead of the Configure press below, which opens the dialog titled
        // "Select sft file".
        headless::AnswerFileSelect(path, "Select sft file");
        ASSERT_EQ(headless::Press(g_hMN, MN_RPCONFIGURE), 0);
        ASSERT_EQ(headless::EnterValue(g_hRP, RP_CSECOND, seconds), 0);
        ASSERT_EQ(headless::EnterValue(g_hRP, RP_RPCAPTIME, captureInterval), 0);
        ASSERT_EQ(headless::Press(g_hRP, RP_RP_OK), 0);
        // A failing ASSERT here only returns from Configure, so the calling test carries on.
        // Checking the path makes sure the dialog answer was taken.
        ASSERT_EQ(ui::Window().recordFile, path);
    }
    static bool RecordingEnded() {
        std::string status;
        GetCtrlVal(g_hMN, MN_TEXTMSG, &status);
        // All three must hold together: no worker running, the record/play status idle and the
        // status line back at "Status: Stop".
        return !ui::Runs().workerActive() && ui::RPStatus() == RP_STATUS_IDLE && status == "Status: Stop";
    }
    // Returns false when the press fails or when the recording has not ended within the given
    // seconds of event processing.
    static bool Record(double seconds = 60.0) {
        if (headless::Press(g_hMN, MN_RPRECORD) != 0) return false;
        return headless::ProcessUntil(RecordingEnded, seconds);
    }
};

TEST_F(RecorderTest, ARecordingOfAFewSecondsPlaysBackAtOnce) {
    StartAnalyzer();
    SetHistory(true);
    const std::string path = File("live.sft");
    // A duration of 2 seconds with a 0.2 capture interval gives room for up to about 10 sections;
    // the check below asks for at least 5 to allow for slower sweeps.
    Configure(path, 2, 0.2);
    ASSERT_TRUE(Record());

    const int sections = CompleteSectionsInFile(path);
    EXPECT_GE(sections, 5);
    ExpectFirstLineCountsSections(path, sections);
    const std::string text = ReadAll(path);
    // The header records the 625 points, the type, the start frequency and the capture interval,
    // which is written with six decimals.
    EXPECT_NE(text.find("Values;625;"), std::string::npos);
    EXPECT_NE(text.find("Type;ZRV;"), std::string::npos);
    EXPECT_NE(text.find("Start;80000000.000000;Hz"), std::string::npos);
    EXPECT_NE(text.find("CAPDELAYTIME;0.200000"), std::string::npos);
    // A finished recording becomes the play file, which is the file the Play press below reads.
    EXPECT_EQ(ui::Window().playFile, path);
    EXPECT_EQ(ui::Runs().lastShown(), RP_STATUS_RECORDING);
    // With the history on, each recorded section adds one line to the SG graph.
    EXPECT_EQ(static_cast<int>(headless::GetPlots(g_hSG, SG_GRAPH).size()), sections);
    EXPECT_TRUE(WaitForTraffic("INIT1:CONT ON"));
    // Continuous mode is switched back on after the last trace read, so the last INIT1:CONT ON
    // comes after the last TRAC1? TRACE1.
    EXPECT_GT(LastTraffic(Traffic(), "INIT1:CONT ON"), LastTraffic(Traffic(), "TRAC1? TRACE1"));
    EXPECT_FALSE(Dimmed(g_hMN, MN_TEST_START));
    EXPECT_FALSE(Dimmed(g_hMN, MN_RPPLAY));
    EXPECT_TRUE(Popups("ERROR").empty());
    EXPECT_TRUE(Popups("Error:").empty());

    // Play it back in the same window.
    headless::ClearPopupLog();
    // The FS graph is emptied so that the plot checked afterwards can only come from the playback.
    DeleteGraphPlot(g_hFS, FS_GRAPH, -1, VAL_IMMEDIATE_DRAW);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPSPEEDSLIDE), 0);
    // The speed slider is set to 10 before Play.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_RPSPEEDSLIDE, 10), 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
    ASSERT_TRUE(headless::ProcessUntil([] { return ui::RPStatus() == RP_STATUS_IDLE && !ui::Runs().workerActive(); }, 60.0));
    const auto plots = headless::GetPlots(g_hFS, FS_GRAPH);
    ASSERT_FALSE(plots.empty());
    EXPECT_EQ(plots.back().count, 625);
    EXPECT_EQ(ui::Runs().lastShown(), RP_STATUS_PLAYING);
}

TEST_F(RecorderTest, StopDuringASweepLeavesASectionLineWithoutValues) {
    StartAnalyzer({}, 1.0);
    ASSERT_EQ(headless::Press(g_hMN, MN_SWT), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_SWTIME, 800.0), 0);
    const std::string path = File("stopped.sft");
    Configure(path, 50, 0.0);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPRECORD), 0);
    // Waits for three trace reads, then lets processing run into the following sweep so that Stop
    // lands while it is under way.
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 3; }, 30.0));
    headless::ProcessFor(0.3);   // within the next sweep
    // Each read trace becomes a complete section. With read = 3, the file holds 3 sections with
    // values and a bare "Section4;" line for the sweep that was stopped.
    const int read = CountTraffic(Traffic(), "TRAC1? TRACE1");
    ASSERT_EQ(headless::Press(g_hMN, MN_RPSTOP), 0);
    ASSERT_TRUE(headless::ProcessUntil(RecordingEnded, 30.0));

    const int sections = CompleteSectionsInFile(path);
    EXPECT_EQ(sections, read);
    ExpectFirstLineCountsSections(path, read);
    const std::string text = ReadAll(path);
    const size_t last = text.rfind("Section" + std::to_string(read + 1) + ";");
    ASSERT_NE(last, std::string::npos);
    // The first newline after that section line is the last byte of the file, so nothing follows
    // it.
    EXPECT_EQ(text.find('\n', last), text.size() - 1) << "the file ends with the section line";
}

TEST_F(RecorderTest, OverwriteQuestions) {
    StartAnalyzer();
    // An existing file makes the dialog answer raise the overwrite question.
    const std::string path = File("again.sft");
    { std::ofstream(path) << "old"; }
    // An existing file: overwrite or choose again.
    ASSERT_EQ(headless::Press(g_hMN, MN_RPCHECK), 0);
    headless::AnswerFileSelect(path, "Select sft file");
    // Answer 0 means choosing again, so the next dialog answer, other.sft, becomes the record
    // file.
    headless::AnswerConfirm(0, "FILE CREATION ERROR");
    headless::AnswerFileSelect(File("other.sft"), "Select sft file");
    ASSERT_EQ(headless::Press(g_hMN, MN_RPCONFIGURE), 0);
    EXPECT_EQ(ui::Window().recordFile, File("other.sft"));
    headless::AnswerFileSelect(path, "Select sft file");
    // Answer 1 overwrites, and double-clicking the path field reopens the dialog that takes the
    // queued answers.
    headless::AnswerConfirm(1, "FILE CREATION ERROR");
    ASSERT_EQ(headless::DoubleClick(g_hRP, RP_INFO_PATH), 0);
    EXPECT_EQ(ui::Window().recordFile, path);
    // A duration of 0 is accepted and records exactly one section.
    ASSERT_EQ(headless::EnterValue(g_hRP, RP_CSECOND, 0), 0);
    ASSERT_EQ(headless::Press(g_hRP, RP_RP_OK), 0);

    ASSERT_TRUE(Record());
    EXPECT_EQ(FirstLine(path), "ENDSTOP;0x00000001") << "a duration of 0 records one section";
    const std::string first = ReadAll(path);

    // The same file again: "no" keeps it and asks to configure first.
    headless::AnswerConfirm(0, "Warning:");
    ASSERT_TRUE(Record());
    const auto questions = Popups("Warning:");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Do you want to overwrite your last saved file?");
    const auto warnings = Popups("Warning!!");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "Please click the Conf button for setting first!");
    EXPECT_EQ(ReadAll(path), first);
    EXPECT_EQ(ui::Window().fileRecorded, 0);

    // The question was answered: the next Record writes without asking.
    headless::ClearPopupLog();
    // After that answer, Record writes over the file without asking again.
    ASSERT_TRUE(Record());
    EXPECT_TRUE(Popups("Warning:").empty());
    EXPECT_EQ(FirstLine(path), "ENDSTOP;0x00000001");
}

TEST_F(RecorderTest, RecordWithoutAFileAsksForTheConfiguration) {
    StartAnalyzer();
    ASSERT_EQ(headless::Press(g_hMN, MN_RPCHECK), 0);
    // Record still returns because RecordingEnded holds once the warning has been shown and no
    // recording has started.
    ASSERT_TRUE(Record());
    const auto warnings = Popups("Warning!!");
    ASSERT_EQ(warnings.size(), 1u);
    // No trace was read, and the start button is left enabled.
    EXPECT_EQ(CountTraffic(Traffic(), "TRAC1? TRACE1"), 0);
    EXPECT_FALSE(Dimmed(g_hMN, MN_TEST_START));
}

TEST_F(RecorderTest, TheHistoryIsClearedAfterNumLinesPlusOneSections) {
    StartAnalyzer();
    SetHistory(true);
    // The history keeps 20 lines, confirmed through the CC panel.
    ASSERT_EQ(headless::EnterValue(g_hCC, CC_NUMLINE, 20), 0);
    ASSERT_EQ(headless::Press(g_hCC, CC_OK), 0);
    ASSERT_EQ(HistoryNumLines(), 20);
    const std::string path = File("lines.sft");
    Configure(path, 50, 0.0);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPRECORD), 0);
    // Watch the diagram: it fills, the 21st section clears it after being
    // drawn, and the 22nd starts again at the bottom.
    size_t most = 0;
    bool startedAgain = false;
    headless::ProcessUntil([&] {
        const auto lines = headless::GetPlots(g_hSG, SG_GRAPH);
        // A drop in the line count after reaching 20 means the diagram was cleared. The first line
        // after that sits at yOffset 0, the bottom.
        if (most >= 20 && !lines.empty() && lines.size() < most) {
            startedAgain = true;
            EXPECT_EQ(lines[0].yOffset, 0.0);
        }
        most = std::max(most, lines.size());
        return startedAgain;
    }, 30.0);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPSTOP), 0);
    ASSERT_TRUE(headless::ProcessUntil(RecordingEnded, 30.0));
    // The count never passes 20, because the 21st section clears the diagram as it is drawn.
    EXPECT_EQ(most, 20u) << "the 21st line clears the diagram as it is drawn";
    EXPECT_TRUE(startedAgain);
    const int sections = CompleteSectionsInFile(path);
    EXPECT_GT(sections, 21);
    // The diagram is cleared every 21 sections, so 45 sections leave 45 % 21 = 3 lines.
    EXPECT_EQ(static_cast<int>(headless::GetPlots(g_hSG, SG_GRAPH).size()), sections % 21);
}

TEST_F(RecorderTest, AFullDiskStopsTheRecordingWithAValidFirstLine) {
    StartAnalyzer();
    const std::string path = File("full.sft");
    Configure(path, 50, 0.0);
    // The file may grow to the header and three sections of 625 values.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, to 10000 bytes.
    small.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ended = Record();
    // The old limit is restored before any assertion, so a failed check cannot leave later tests
    // with the small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(ended);

    const auto errors = Popups("Error:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("The recording stopped"), std::string::npos) << errors[0].text;
    const int sections = CompleteSectionsInFile(path);
    // Exactly 3 sections fit, and the first line still counts them, so the file stays readable
    // after the failed write.
    EXPECT_EQ(sections, 3);
    ExpectFirstLineCountsSections(path, sections);
    EXPECT_FALSE(Dimmed(g_hMN, MN_TEST_START));
}

TEST_F(RecorderTest, ARemovedFileStopsTheRecording) {
    StartAnalyzer({}, 1.0);
    ASSERT_EQ(headless::Press(g_hMN, MN_SWT), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_SWTIME, 100.0), 0);
    const std::string path = File("removed.sft");
    Configure(path, 50, 0.0);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPRECORD), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 2; }, 30.0));
    // The file is removed after two trace reads, while the recording is still writing.
    std::remove(path.c_str());
    ASSERT_TRUE(headless::ProcessUntil(RecordingEnded, 30.0));
    const auto errors = Popups("Error:");
    ASSERT_GE(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("removed"), std::string::npos) << errors[0].text;
}

TEST_F(RecorderTest, ADroppedConnectionEndsTheRecordingOnceAndKeepsTheFile) {
    StartAnalyzer();
    const std::string path = File("dropped.sft");
    Configure(path, 50, 0.05);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPRECORD), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 3; }, 30.0));
    // A dropped trace ends the recording with a single ERROR popup and closes the session (0), but
    // the sections already written stay counted in a valid file.
    Analyzer().setTraceFault(tivarel::sim::TraceFault::Drop);
    ASSERT_TRUE(headless::ProcessUntil(RecordingEnded, 30.0));
    EXPECT_EQ(Popups("ERROR").size(), 1u);
    EXPECT_EQ(ui::Runs().session(), 0u);
    const int sections = CompleteSectionsInFile(path);
    EXPECT_GE(sections, 2);
    ExpectFirstLineCountsSections(path, sections);
}

TEST_F(RecorderTest, RecordDuringAContinuousMeasurementTakesOverTheAnalyzer) {
    StartAnalyzer();
    SetContinuous(true);
    const std::string path = File("takeover.sft");
    Configure(path, 1, 0.1);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 3; }, 20.0));
    // The record button is dimmed during a measurement; a press that came in
    // just before the dimming reaches the callback all the same.
    CB_RPRecord(g_hMN, MN_RPRECORD, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(headless::ProcessUntil(RecordingEnded, 30.0));
    const int sections = CompleteSectionsInFile(path);
    EXPECT_GE(sections, 3);
    EXPECT_FALSE(Dimmed(g_hMN, MN_TEST_START));
    EXPECT_TRUE(Popups("ERROR").empty());
    EXPECT_TRUE(Popups("Error:").empty());
}

TEST_F(RecorderTest, QuittingDuringARecordingFinishesTheFile) {
    StartAnalyzer();
    const std::string path = File("quit.sft");
    Configure(path, 50, 0.05);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPRECORD), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 3; }, 30.0));
    // Answer 1 to the exit question goes ahead with quitting. RunQuitSteps returning 1 means the
    // quit steps ran, finishing the file and closing the session.
    headless::AnswerConfirm(1, "Exit:");
    ASSERT_EQ(RunQuitSteps(), 1);
    EXPECT_FALSE(ui::Runs().workerActive());
    EXPECT_EQ(ui::Runs().session(), 0u);
    const int sections = CompleteSectionsInFile(path);
    EXPECT_GE(sections, 2);
    ExpectFirstLineCountsSections(path, sections);
}

// What a termination signal asks for: the same end without the question.
TEST_F(RecorderTest, QuittingFromOutsideTheWindowFinishesTheFileAndSavesTheSettingsWithoutAsking) {
    StartAnalyzer();
    const std::string path = File("signalled.sft");
    Configure(path, 50, 0.05);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPRECORD), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 3; }, 30.0));
    headless::ClearPopupLog();
    // The deferred call runs inside RunTivarel's event loop and quits with no popup. It still
    // finishes the file and writes defaults.set.
    PostDeferredCall(QuitWithoutAsking);
    EXPECT_EQ(RunTivarel(), 0);
    EXPECT_TRUE(headless::PopupLog().empty());
    EXPECT_FALSE(ui::Runs().workerActive());
    EXPECT_EQ(ui::Runs().session(), 0u);
    const int sections = CompleteSectionsInFile(path);
    EXPECT_GE(sections, 2);
    ExpectFirstLineCountsSections(path, sections);
    EXPECT_TRUE(std::filesystem::exists("defaults.set"));
}

TEST_F(RecorderTest, TheLargestTraceIsMeasuredRecordedAndPlayedBack) {
    StartAnalyzer();
    // The analyzer is set to its largest number of sweep points.
    {
        ViSession vi = 0;
        const std::string resource = "TCPIP::127.0.0.1::hislip0," + std::to_string(simulator_->ports().hislip) + "::INSTR";
        // A separate driver session on the simulator's hislip port sets the sweep points, and it
        // is closed before the window measures.
        ASSERT_EQ(vkspecan_init(resource.c_str(), VI_FALSE, VI_FALSE, &vi), 0);
        ASSERT_EQ(vkspecan_SetAttributeViInt32(vi, "Win0", VKSPECAN_ATTR_SWEEP_POINTS, core::kMaxTracePoints), 0);
        vkspecan_close(vi);
    }
    SetHistory(true);
    SetContinuous(false);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    ASSERT_TRUE(WaitForRunEnd());
    // A single measurement shows all kMaxTracePoints points in both graphs before anything is
    // recorded.
    EXPECT_EQ(ShownPoints(), core::kMaxTracePoints);
    auto plots = headless::GetPlots(g_hFS, FS_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].count, core::kMaxTracePoints);
    EXPECT_EQ(headless::GetPlots(g_hSG, SG_GRAPH).size(), 1u);

    const std::string path = File("large.sft");
    Configure(path, 1, 0.2);
    ASSERT_TRUE(Record());
    std::vector<double> last;
    // The last section read must hold every point of the largest trace.
    EXPECT_GE(CompleteSectionsInFile(path, &last), 2);
    ASSERT_EQ(last.size(), static_cast<size_t>(core::kMaxTracePoints));
    EXPECT_NE(ReadAll(path).find("Values;32001;"), std::string::npos);

    DeleteGraphPlot(g_hFS, FS_GRAPH, -1, VAL_IMMEDIATE_DRAW);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
    ASSERT_TRUE(headless::ProcessUntil([] { return ui::RPStatus() == RP_STATUS_IDLE && !ui::Runs().workerActive(); }, 60.0));
    plots = headless::GetPlots(g_hFS, FS_GRAPH);
    ASSERT_FALSE(plots.empty());
    EXPECT_EQ(plots.back().count, core::kMaxTracePoints);
    EXPECT_TRUE(Popups("ERROR").empty());
    EXPECT_TRUE(Popups("Error").empty());
}

// A recording through the window over each transport, against an analyzer
// that answers one trace late or malformed: it runs its whole time and the
// file holds only traces the analyzer delivered for their own sweeps, in
// order (the simulator writes the sweep's number into the first point).
struct TraceFaultCase {
    LiveTest::Link link;
    tivarel::sim::TraceFault fault;
    const char* name;
    // Lets gtest print each case by its name instead of its bytes.
    friend void PrintTo(const TraceFaultCase& c, std::ostream* out) { *out << c.name; }
};

class RecordingFaultTest : public RecorderTest, public ::testing::WithParamInterface<TraceFaultCase> {};

// Runs once for each TraceFaultCase in the instantiation below.
TEST_P(RecordingFaultTest, HoldsOnlyTheTracesOfTheirOwnSweeps) {
    const TraceFaultCase& c = GetParam();
    tivarel::sim::Options options;
    options.stampSweepNumber = true;
    // A late answer comes after the driver has given up waiting, so that sweep delivers no trace
    // of its own.
    options.lateAnswerMs = 5600;   // past the 5 s the driver waits for a trace
    StartAnalyzer(options, 0.0, c.link);
    SetHistory(true);
    const std::string path = File("faults.sft");
    const bool late = c.fault == tivarel::sim::TraceFault::Late;
    // A late trace costs more than five seconds, so late cases record for 8 seconds instead of 2
    // to leave time for at least 5 sections.
    Configure(path, late ? 8 : 2, 0.05);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPRECORD), 0);
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 3; }, 30.0));
    // The fault is switched on only after three good reads, so the file already holds sections
    // from before it.
    Analyzer().setTraceFault(c.fault);
    ASSERT_TRUE(headless::ProcessUntil(RecordingEnded, 60.0));

    sft::Reader reader;
    ASSERT_TRUE(reader.Open(path));
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    ASSERT_TRUE(reader.ReadFirstLine(&count) && reader.ReadHeader(&items));
    std::vector<double> values(reader.points());
    double lastSweep = 0;
    uint32_t sections = 0;
    for (int wanted = 1;; ++wanted) {
        sft::Section section;
        if (!reader.ReadSection(wanted, &section, values.data()) || !section.hasValues) break;
        EXPECT_EQ(section.number, wanted) << "consecutive sections";
        // The first point holds the sweep number, so the values must rise strictly from section to
        // section. Sweep numbers 4, 5, 7 pass, but 4, 5, 5 shows a stale trace.
        EXPECT_GT(values[0], lastSweep) << "section " << wanted << " holds the trace of an earlier sweep";
        lastSweep = values[0];
        ++sections;
    }
    EXPECT_EQ(count, sections) << "the first line counts the sections";
    EXPECT_GE(sections, 5u);
    const auto notices = Popups("Notice:");
    ASSERT_EQ(notices.size(), 1u) << "the end of the recording tells of the failed sweep";
    // Exactly one sweep failed, and the notice at the end of the recording reports it.
    EXPECT_NE(notices[0].text.find("1 sweeps delivered no trace"), std::string::npos) << notices[0].text;
    EXPECT_TRUE(Popups("ERROR").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Links, RecordingFaultTest,
    ::testing::Values(TraceFaultCase{LiveTest::Link::Hislip, tivarel::sim::TraceFault::Late, "HislipLate"},
                      TraceFaultCase{LiveTest::Link::Socket, tivarel::sim::TraceFault::Late, "SocketLate"},
                      TraceFaultCase{LiveTest::Link::Vxi11, tivarel::sim::TraceFault::Late, "Vxi11Late"},
                      TraceFaultCase{LiveTest::Link::Hislip, tivarel::sim::TraceFault::Malformed, "HislipMalformed"},
                      TraceFaultCase{LiveTest::Link::Socket, tivarel::sim::TraceFault::Malformed, "SocketMalformed"},
                      TraceFaultCase{LiveTest::Link::Vxi11, tivarel::sim::TraceFault::Malformed, "Vxi11Malformed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecorderTest, AFailedRecordingLeavesThePlayFileAsItWas) {
    StartAnalyzer();
    ui::Window().playFile = File("earlier.sft");
    SetCtrlVal(g_hMN, MN_INFO_PATH, ui::Window().playFile);
    // A folder that does not exist: the record file cannot be created.
    Configure(File("missing/rec.sft"), 2, 0.1);
    headless::ClearPopupLog();
    ASSERT_TRUE(Record());
    EXPECT_EQ(Popups("!Notice:").size(), 1u);
    // The earlier play file and the path shown for it stay as they were, and fileRecorded stays
    // false.
    EXPECT_EQ(ui::Window().playFile, File("earlier.sft"));
    std::string shown;
    GetCtrlVal(g_hMN, MN_INFO_PATH, &shown);
    EXPECT_EQ(shown, File("earlier.sft"));
    EXPECT_FALSE(ui::Window().fileRecorded);
}

TEST_F(LiveTest, TheStatusLineShowsTheRunAndAStopUnderWay) {
    StartAnalyzer({}, 1.0);
    SetContinuous(true);
    ASSERT_EQ(headless::Press(g_hMN, MN_SWT), 0);
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_SWTIME, 200.0), 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_TEST_START), 0);
    std::string status;
    ASSERT_TRUE(headless::ProcessUntil([&] {
        GetCtrlVal(g_hMN, MN_TEXTMSG, &status);
        // rfind with position 0 checks for a prefix; the status must also report the sweep count.
        return status.rfind("Status: Measuring, ", 0) == 0 && status.find(" sweeps, ") != std::string::npos;
    }, 20.0)) << status;
    EXPECT_NE(status.find("/s"), std::string::npos) << "the sweep rate: " << status;
    ASSERT_TRUE(headless::ProcessUntil([&] { return CountTraffic(Traffic(), "TRAC1? TRACE1") >= 2; }, 20.0));
    ASSERT_EQ(headless::Press(g_hMN, MN_STOP), 0);
    GetCtrlVal(g_hMN, MN_TEXTMSG, &status);
    // Right after Stop, the line reads "Status: Stopping..." until the sweep under way ends; only
    // then does it change to "Status: Stop".
    EXPECT_EQ(status, "Status: Stopping...") << "until the sweep under way has ended";
    ASSERT_TRUE(WaitForRunEnd());
    GetCtrlVal(g_hMN, MN_TEXTMSG, &status);
    EXPECT_EQ(status, "Status: Stop");
}
