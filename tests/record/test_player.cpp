// The player on the headless window, with recordings written by the generator
// in a temporary folder: play, header settings, pause, resume from the slide,
// jump to and export of a picked history line, damaged and long recordings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>

#include "ui/file_memory.h"
#include "ui/menus.h"
#include "ui/startup.h"
#include "ui/window.h"
#include "ui/history_view.h"
#include "ui/callbacks.h"
#include "ui/play_panel.h"
#include "record/sft_file.h"
#include "tests/record/window_fixture.h"
#include "toolkit/headless.h"
#include "tools/sftgen/generate.h"
#include "ui/panel_ids.h"

namespace {

// "%.6f" in the C locale, made by the standard library rather than by the
// exporter under test.
std::string Fixed6(double value) {
    std::ostringstream text;
    // The classic locale gives a '.' decimal point whatever the global locale is.
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(6) << value;
    return text.str();
}

using headless::PlotKind;

// Binary mode keeps the bytes as they are; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Text(int panel, int control) {
    std::string text;
    GetCtrlVal(panel, control, &text);
    return text;
}

// Starts at 0, so a control that reads nothing returns 0.
int IntVal(int panel, int control) {
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// Keeps only the plots of one kind, in the order the headless graph lists them.
std::vector<headless::PlotInfo> PlotsOf(int panel, int control, PlotKind kind) {
    std::vector<headless::PlotInfo> out;
    for (const auto& p : headless::GetPlots(panel, control))
        if (p.kind == kind) out.push_back(p);
    return out;
}

// The values of one section as the reader gives them.
std::vector<double> SectionValues(const std::string& path, int number) {
    sft::Reader reader;
    uint32_t count = 0;
    std::vector<sft::HeaderItem> items;
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; a
    // failure is recorded and reading goes on.
    EXPECT_TRUE(reader.Open(path) && reader.ReadFirstLine(&count) && reader.ReadHeader(&items));
    // The buffer size comes from the header's Values line.
    std::vector<double> values(reader.points());
    sft::Section s;
    // JumpNear positions the reader near the section, then ReadSection reads forward to that
    // number.
    EXPECT_TRUE(reader.JumpNear(number) && reader.ReadSection(number, &s, values.data()));
    return values;
}

class PlayerTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Nothing more to do if the base fixture already failed fatally.
        if (HasFatalFailure()) return;
        headless::Press(g_hMN, MN_RPCHECK);   // enables the record-and-play group
    }

    // Writes a recording with the generator and returns its path; on failure the generator's error
    // text goes with the failed expectation and the path is still returned.
    std::string Generate(const std::string& name, sftgen::Options options) {
        std::string path = File(name);
        std::string error;
        EXPECT_TRUE(sftgen::WriteRecording(path, options, &error)) << error;
        return path;
    }

    // Sets the number of history lines and commits them through the dialog's OK callback, chooses
    // scroll mode (non-zero) or page mode (zero), and turns the history display check box on or
    // off.
    void SetHistory(int lines, int scroll, bool on) {
        SetCtrlVal(g_hCC, CC_NUMLINE, lines);
        CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0);
        ui::Window().history.setScrollMode(scroll != 0);
        SetCtrlVal(g_hMN, MN_SPECDIAGCHECK, on ? 1 : 0);
    }

    // Chooses the file in the play-file dialog and presses Play.
    void Play(const std::string& path) {
        // The answer is queued before the double click opens the dialog, and it only fits a dialog
        // with this title.
        headless::AnswerFileSelect(path, "Select sft file for playing");
        ASSERT_EQ(headless::DoubleClick(g_hMN, MN_INFO_PATH), 0);
        // The window must have taken the chosen file before Play is pressed.
        ASSERT_EQ(ui::Window().playFile, path);
        ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
    }

    // Runs headless event processing until the condition holds or the time in seconds runs out;
    // returns whether it held.
    bool WaitFor(const std::function<bool()>& condition, double seconds = 20) {
        return headless::ProcessUntil(condition, seconds);
    }
    bool WaitUntilStopped() {
        // Both conditions are needed: an idle status and a worker that has finished.
        return WaitFor([] { return ui::RPStatus() == RP_STATUS_IDLE && !ui::Runs().workerActive(); });
    }
    // Waits for the worker alone, whatever the status shows.
    bool WaitForRunEnd() { return WaitFor([] { return !ui::Runs().workerActive(); }); }
    // Dereferences the frame on show, so it may only be called after a section has been shown.
    static const core::TraceFrame& Shown() { return *ui::Window().shownFrame; }

    // A 2 ms capture interval keeps playback short; 101 points unless told otherwise.
    sftgen::Options Fast(int sections, int points = 101) {
        sftgen::Options o;
        o.sections = sections;
        o.points = points;
        o.intervalS = 0.002;
        return o;
    }
};

}  // namespace

TEST_F(PlayerTest, PlaysARecordingIntoBothGraphs) {
    // 30 sections of 501 points each.
    const std::string path = Generate("sample.sft", Fast(30, 501));
    // 20 lines in page mode with the history display on.
    SetHistory(20, 0, true);
    Play(path);
    // rfind at position 0 tests that the text starts with "Status: ".
    EXPECT_EQ(Text(g_hMN, MN_TEXTMSG).rfind("Status: ", 0), 0u);
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(Text(g_hMN, MN_TEXTMSG), "Status: Stop");
    // The last status the display showed during the run was playing.
    EXPECT_EQ(ui::Runs().lastShown(), RP_STATUS_PLAYING);
    // Page mode with 20 lines: cleared after the 21st line, 9 lines since.
    EXPECT_EQ(PlotsOf(g_hSG, SG_GRAPH, PlotKind::Intensity).size(), 9u);
    // The frequency graph holds one waveform: the last section played.
    auto traces = PlotsOf(g_hFS, FS_GRAPH, PlotKind::Waveform);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].count, 501);
    // The x offset equals the start value the header sets in MN_START_FRQ, checked below.
    EXPECT_EQ(traces[0].xOffset, 80.0);
    EXPECT_EQ(traces[0].color, 0x808000);
    // The trace's first value is the first value of section 30, the last one in the file.
    const std::vector<double> last = SectionValues(path, 30);
    EXPECT_EQ(traces[0].firstValues[0], last[0]);
    // The header restored the settings.
    double start = 0;
    GetCtrlVal(g_hMN, MN_START_FRQ, &start);
    EXPECT_EQ(start, 80.0);
    // The identity text comes from the recording's Type line.
    EXPECT_EQ(Text(g_hMN, MN_IDN_STRING), "Tivarel,SIMULATED-ZRX,000001,1.0");
    EXPECT_EQ(IntVal(g_hMN, MN_RBW), 4);   // 100 kHz
    EXPECT_EQ(Shown().points(), 501);
    // 0.06 per step over the 500 gaps between 501 points covers 30 from the start of 80.
    EXPECT_NEAR(Shown().xStepShown(), 0.06, 1e-12);
    int dimmed = 1;
    // Measurement controls are enabled again once playback has stopped.
    GetCtrlAttribute(g_hMN, MN_TEST_START, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);

    // Two more runs: each worker ends with its run.
    for (int run = 0; run < 2; ++run) {
        // Play again replays the same file without asking for one.
        ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
        ASSERT_TRUE(WaitUntilStopped());
    }
    // No worker is left running after the last of the three runs.
    EXPECT_FALSE(ui::Runs().workerActive());
}

TEST_F(PlayerTest, HeaderVariants) {
    // 3 sections of 11 points, short enough to edit the header in place.
    sftgen::Options o = Fast(3, 11);
    o.mode = "FFT";
    o.sweepTimeMs = 250;   // µs in FFT mode
    o.detector = 2;        // MAXPEAK
    const std::string path = Generate("variants.sft", o);
    // The generated bytes are edited so the reader meets the header's other spellings: "TYPE;",
    // "Ref.Level;" with a new level, and an RBW value outside the table.
    std::string bytes = ReadAll(path);
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
    };
    replace("Type;", "TYPE;");
    replace("Ref Level;-20.000000", "Ref.Level;-31.000000");
    replace("RBW;100000.000000", "RBW;123456.000000");
    // The temporary stream is flushed and closed at the end of the statement, before Play reads
    // the file.
    std::ofstream(path, std::ios::binary) << bytes;

    // RBW is set to 7 first, so the check below can tell that the unknown RBW left the control
    // unchanged.
    SetCtrlVal(g_hMN, MN_RBW, 7);
    SetHistory(20, 0, false);
    Play(path);
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(IntVal(g_hMN, MN_RBW), 7);       // not in the table: unchanged
    EXPECT_EQ(IntVal(g_hMN, MN_DECTOR), 2);    // MAXPEAK
    EXPECT_EQ(IntVal(g_hMN, MN_ANAMODE), 1);   // FFT
    double level = 0;
    GetCtrlVal(g_hMN, MN_REFLEV, &level);
    // -31 is the value put in with the "Ref.Level" spelling, so that spelling was read.
    EXPECT_EQ(level, -31.0);
    EXPECT_EQ(Text(g_hMN, MN_IDN_STRING), "Tivarel,SIMULATED-ZRX,000001,1.0");
    double sweepTime = 0;
    GetCtrlVal(g_hMN, MN_SWT_IND, &sweepTime);
    EXPECT_DOUBLE_EQ(sweepTime, 250.0);          // s in the file, µs in FFT mode

    // A trace-mode line with AVER is the trace mode, not the analyzer's mode:
    // an FFT recording made with averaging plays back in FFT mode.
    o.mode = "FFT";
    // Only the trace mode and the detector change; the mode stays FFT.
    o.traceMode = 2;
    o.detector = 3;   // MINPEAK
    const std::string aver = Generate("aver.sft", o);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);   // still the first file: choose the new one
    ASSERT_TRUE(WaitUntilStopped());
    // Setting the play file directly skips the file dialog.
    ui::Window().playFile = aver;
    ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
    ASSERT_TRUE(WaitUntilStopped());
    // The analyzer mode stays FFT despite the averaging trace mode.
    EXPECT_EQ(IntVal(g_hMN, MN_ANAMODE), 1);
    GetCtrlVal(g_hMN, MN_SWT_IND, &sweepTime);
    EXPECT_DOUBLE_EQ(sweepTime, 250.0);
    // The MINPEAK detector of the new file replaced MAXPEAK.
    EXPECT_EQ(IntVal(g_hMN, MN_DECTOR), 3);
}

TEST_F(PlayerTest, PauseResumeAndTheSlideAtHalfWay) {
    sftgen::Options o = Fast(40, 51);
    // A 50 ms interval leaves time to pause in the middle of the run.
    o.intervalS = 0.05;
    const std::string path = Generate("pause.sft", o);
    SetHistory(50, 0, true);
    Play(path);
    // Waits until at least six sections have been handed out before pausing.
    ASSERT_TRUE(WaitFor([] { return ui::Runs().nextSection() >= 6; }));
    ASSERT_EQ(headless::Press(g_hMN, MN_RPPAUSE), 0);
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_PAUSED);
    EXPECT_EQ(Text(g_hMN, MN_TEXTMSG), "Status: Pause");
    ASSERT_TRUE(WaitForRunEnd());   // the section under way is still shown
    // The last line on show is taken once the section under way has been drawn.
    const int shown = HistoryCurLine();
    EXPECT_EQ(ui::Runs().nextSection(), shown + 1);   // resumes after the last section shown

    // 50 % of 40 sections is section 20.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_RPRESULTSLIDE, 50.0), 0);
    EXPECT_EQ(ui::Runs().nextSection(), 20);
    EXPECT_EQ(HistoryCurLine(), shown - 1);   // the slide takes one line back
    ASSERT_EQ(headless::Press(g_hMN, MN_RPPAUSE), 0);   // resume
    // A short delay lets the rest of the run finish quickly.
    ui::Runs().setPlayDelay(0.002f);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_RESUMED);           // a resumed run stays in play at the end
    EXPECT_EQ(Text(g_hMN, MN_TEXTMSG), "Status: Replay file: pause.sft");
    // Line shown−1 now holds section 20, where the slide put playback, and the next line holds
    // section 21.
    EXPECT_EQ(PickHistoryLine(shown - 1).section, 20);
    EXPECT_EQ(PickHistoryLine(shown).section, 21);
    bool pauseMark = false, slideMark = false;
    // The history graph gets a text mark for each pause and each slide move.
    for (const auto& p : PlotsOf(g_hSG, SG_GRAPH, PlotKind::Text)) {
        pauseMark |= p.text == " Pause Action ";
        slideMark |= p.text == " Slide Move Action ";
    }
    EXPECT_TRUE(pauseMark);
    EXPECT_TRUE(slideMark);
    ASSERT_EQ(headless::Press(g_hMN, MN_RPSTOP), 0);
    // Stop returns the status to idle at once.
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_IDLE);
}

TEST_F(PlayerTest, SlideBelowOneSectionAndWhilePlaying) {
    sftgen::Options o = Fast(40, 51);
    o.intervalS = 0.05;
    const std::string path = Generate("slide.sft", o);
    SetHistory(50, 0, false);
    Play(path);
    // Waits until at least three sections are under way.
    ASSERT_TRUE(WaitFor([] { return ui::Runs().nextSection() >= 3; }));
    // Clearing the log first means only this slide move's popups are counted.
    headless::ClearPopupLog();
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_RPRESULTSLIDE, 30.0), 0);
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_PAUSED);   // moving the slide while playing pauses
    // Exactly one popup: the request to pause first.
    ASSERT_EQ(headless::PopupLog().size(), 1u);
    EXPECT_EQ(headless::PopupLog()[0].text, "Please pause the program and then select your slide!");
    // 1 % of 40 sections is 0.4 of a section; playback goes to section 1.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_RPRESULTSLIDE, 1.0), 0);
    EXPECT_EQ(ui::Runs().nextSection(), 1);   // 1 % of 40 sections is below one section
}

TEST_F(PlayerTest, JumpAndExportOfAPickedLine) {
    const std::string path = Generate("jump.sft", Fast(30, 501));
    // The desktop's viewer is a stand-in that notes the file it was asked to open.
    const std::string bin = File("bin");
    mkdir(bin.c_str(), 0755);
    const std::string opened = File("opened.txt");
    // The script writes its first argument, the file it was asked to open, into opened.txt with no
    // newline.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << "'\n";
    // The script must be executable to be found and run through PATH.
    chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    SetHistory(50, 0, true);
    Play(path);
    ASSERT_TRUE(WaitUntilStopped());
    SetCtrlVal(g_hSG, SG_SLIDE, -7);
    // A double click on the history graph jumps to the picked line: it pauses the player and
    // brings the frequency panel to the front.
    ASSERT_EQ(headless::DoubleClick(g_hSG, SG_GRAPH), 0);
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_PAUSED);
    int front = 0;
    EasyTab_GetAttribute(g_hMN, tabCtrl, ATTR_EASY_TAB_ACTIVE_PANEL, &front);
    EXPECT_EQ(front, g_hFS);
    const std::vector<double> eighth = SectionValues(path, 8);
    auto traces = PlotsOf(g_hFS, FS_GRAPH, PlotKind::Waveform);
    ASSERT_EQ(traces.size(), 1u);
    // The frequency graph now shows section 8's values.
    EXPECT_EQ(traces[0].firstValues[3], eighth[3]);

    const std::string out = File("picked.dat");
    // Both answers are queued before the right click that opens the menu and then the save dialog.
    headless::AnswerPopupMenu(S_SPEC_EXPORTAS);
    headless::AnswerFileSelect(out, "Export the ASCII Data Trace :");
    ASSERT_EQ(RightClickOnLine(2), 0);   // the menu acts on the line clicked, not the slide's
    // The export leaves the player paused.
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_PAUSED);
    const std::string text = ReadAll(out);
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    // 12 lines of header and one line for each of the 501 values.
    ASSERT_EQ(lines.size(), 12u + 501u);
    EXPECT_EQ(lines[1], "Time;" + PickHistoryLine(2).text + ";");
    EXPECT_EQ(lines[1], "Time;2026.12. 7_ 4:51:31_254\t;");   // section 3: start + 2 × (2 ms + 500 ms)
    EXPECT_EQ(lines[2], "Center Freq;95000000.000000;Hz");
    EXPECT_EQ(lines[10], "Detector;Auto Peak;");
    EXPECT_EQ(lines[11], "Values;501;");
    const std::vector<double> third = SectionValues(path, 3);
    // The first value line is the start frequency with section 3's first value in "%.6f" form.
    EXPECT_EQ(lines[12], "80000000;" + Fixed6(third[0]) + ";");
    EXPECT_EQ(lines[512], "110000000;" + Fixed6(third[500]) + ";");
    EXPECT_TRUE(WaitFor([&] { return ReadAll(opened) == out; }, 5));
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(PlayerTest, ExportWhilePlayingLeavesThePlayerPaused) {
    // 200 sections at 50 ms each keep the player busy well past the export.
    sftgen::Options o = Fast(200, 51);
    o.intervalS = 0.05;
    const std::string path = Generate("busy.sft", o);
    // Scroll mode this time, with the history display on.
    SetHistory(50, 1, true);
    Play(path);
    ASSERT_TRUE(WaitFor([] { return HistoryCurLine() >= 4; }));
    headless::AnswerPopupMenu(S_SPEC_EXPORTAS);
    // No title is given, so the answer fits any file dialog.
    headless::AnswerFileSelect(File("busy.dat"));
    setenv("PATH", "/nonexistent", 1);   // no viewer: the export must not mind
    // Right-clicking a line while playing pauses the player before the export.
    ASSERT_EQ(RightClickOnLine(1), 0);
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_PAUSED);
    // The export follows once the paused run has finished its section.
    EXPECT_TRUE(WaitFor([&] { return ReadAll(File("busy.dat")).size() > 500u; }));
}

TEST_F(PlayerTest, UnfinishedAndEmptyRecordings) {
    sftgen::Options o = Fast(40, 51);
    // A 30 ms interval leaves time to read the slide during the run.
    o.intervalS = 0.03;
    // The first line announces an unfinished recording, so the position has to come from somewhere
    // other than the count.
    o.unfinished = true;
    const std::string path = Generate("unfinished.sft", o);
    SetHistory(50, 0, false);
    Play(path);
    // 22 of 40 sections is 55 %, inside the range checked below.
    ASSERT_TRUE(WaitFor([] { return ui::Runs().nextSection() >= 22; }));
    float position = 0;
    GetCtrlVal(g_hMN, MN_RPRESULTSLIDE, &position);
    EXPECT_GE(position, 40.0f);   // estimated from the file size, not 0 %
    EXPECT_LE(position, 60.0f);
    // The first file has to finish before the next one is set.
    ASSERT_TRUE(WaitUntilStopped());

    // Stopped in its first sweep: no section complete, one line without values.
    o.sections = 0;
    o.unfinished = false;
    o.stopDuringSweep = true;
    // Zero sections with a stop during a sweep leaves one section line that has no values.
    ui::Window().playFile = Generate("empty.sft", o);
    headless::ClearPopupLog();
    ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
    ASSERT_TRUE(WaitUntilStopped());
    // An empty recording plays without any error popup.
    EXPECT_TRUE(headless::PopupLog().empty());
}

TEST_F(PlayerTest, RecordingStoppedDuringASweep) {
    // 3 full sections of 21 points, then a section line whose values never came.
    sftgen::Options o = Fast(3, 21);
    o.stopDuringSweep = true;
    const std::string path = Generate("stopped.sft", o);
    SetHistory(50, 0, true);
    Play(path);
    ASSERT_TRUE(WaitUntilStopped());
    // The line without values shows its time with the values before it.
    EXPECT_EQ(HistoryCurLine(), 4);
    EXPECT_EQ(PickHistoryLine(3).section, 4);
    auto strips = PlotsOf(g_hSG, SG_GRAPH, PlotKind::Intensity);
    ASSERT_EQ(strips.size(), 4u);
    // The fourth strip repeats the third strip's values.
    EXPECT_EQ(strips[3].firstValues, strips[2].firstValues);
}

TEST_F(PlayerTest, FormatFaultsRestoreTheWindow) {
    const std::string path = File("bad.sft");
    // A first line, a detector name the reader refuses, and a Values line.
    std::ofstream(path, std::ios::binary) << "ENDSTOP;0x00000001\nDetector;SOMETHING;\nValues;3;\n";
    Play(path);
    ASSERT_TRUE(WaitUntilStopped());
    auto log = headless::PopupLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().title, "Error");
    EXPECT_EQ(log.back().text, "The selected *.sft file format is not correct!");
    int dimmed = 1;
    GetCtrlAttribute(g_hMN, MN_TEST_START, ATTR_DIMMED, &dimmed);
    // After the format error the measurement controls are enabled again.
    EXPECT_EQ(dimmed, 0);

    // A missing file is refused when it is opened, with a notice rather than an error.
    ui::Window().playFile = File("missing.sft");
    ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(headless::PopupLog().back().title, "!Notice:");
}

TEST_F(PlayerTest, LongestTracesEndToEnd) {
    // 32001 points per section is the most the reader accepts.
    const std::string path = Generate("long.sft", Fast(4, 32001));
    // Scroll mode with 20 lines, more than the four sections.
    SetHistory(20, 1, true);
    Play(path);
    ASSERT_TRUE(WaitUntilStopped());
    auto strips = PlotsOf(g_hSG, SG_GRAPH, PlotKind::Intensity);
    ASSERT_EQ(strips.size(), 4u);
    EXPECT_EQ(strips[0].count, 32001);
    EXPECT_EQ(PlotsOf(g_hFS, FS_GRAPH, PlotKind::Waveform)[0].count, 32001);

    const std::string out = File("long.dat");
    // With no viewer on PATH, opening the export finds nothing to run.
    setenv("PATH", "/nonexistent", 1);
    headless::AnswerPopupMenu(S_SPEC_EXPORTAS);
    headless::AnswerFileSelect(out);
    ASSERT_EQ(RightClickOnLine(1), 0);
    const std::string text = ReadAll(out);
    // 12 header lines and 32001 value lines, each ending in a newline.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12 + 32001);
    const std::vector<double> second = SectionValues(path, 2);
    EXPECT_NE(text.find("\n110000000;" + Fixed6(second[32000]) + ";\n"), std::string::npos);
}

TEST_F(PlayerTest, PlayDelayFromTheCaptureIntervalAndTheSpeed) {
    struct Case { int speed; float delay; };
    // With a capture delay of 1 s, each play delay below is that delay scaled by the speed.
    ui::Runs().setCaptureDelay(1.0f);
    // A positive speed divides the capture delay (10 gives 0.1 s); a negative speed −k gives k
    // halves of it (−10 gives 1.0 × 10 / 2 = 5.0 s).
    for (const Case& c : {Case{1, 1.0f}, Case{10, 0.1f}, Case{-1, 0.5f}, Case{-2, 1.0f}, Case{-10, 5.0f}}) {
        ASSERT_EQ(headless::EnterValue(g_hMN, MN_RPSPEEDSLIDE, c.speed), 0);
        EXPECT_FLOAT_EQ(ui::Runs().playDelay(), c.delay) << c.speed;
    }
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_RPSPEEDSLIDE, 0), 0);
    EXPECT_FLOAT_EQ(ui::Runs().playDelay(), 5.0f);   // speed 0 keeps the delay in force

    // A capture interval of 0.00001 s or less counts as 0.05 s when a file is read.
    sftgen::Options o = Fast(2, 11);
    // An interval right at the 0.00001 s limit.
    o.intervalS = 0.00001;
    // At speed 1 the play delay equals the capture delay read from the file.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_RPSPEEDSLIDE, 1), 0);
    Play(Generate("quick.sft", o));
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_FLOAT_EQ(ui::Runs().captureDelay(), 0.05f);
    // The play delay follows the 0.05 s that replaced the tiny interval.
    EXPECT_FLOAT_EQ(ui::Runs().playDelay(), 0.05f);
}

TEST_F(PlayerTest, JumpInScrollModeAfterTheTimeStampRingWrapped) {
    // 400 sections pass the 320 time-stamp records; the oldest line on display
    // and the picked lines still lead to their own sections.
    const std::string path = Generate("scroll.sft", Fast(400, 21));
    // Scroll mode with 50 lines: the last 50 of 400 sections stay on show.
    SetHistory(50, 1, true);
    Play(path);
    ASSERT_TRUE(WaitUntilStopped());
    // The start time label shows the time of the oldest line on show.
    EXPECT_EQ(Text(g_hSG, SG_STARTTIME), "Start Time: " + HistoryStartText());
    for (auto [slide, section] : {std::pair{0, 351}, std::pair{-17, 368}, std::pair{-49, 400}}) {
        SetCtrlVal(g_hSG, SG_SLIDE, slide);
        ASSERT_EQ(headless::DoubleClick(g_hSG, SG_GRAPH), 0);
        const std::vector<double> expected = SectionValues(path, section);
        auto traces = PlotsOf(g_hFS, FS_GRAPH, PlotKind::Waveform);
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].firstValues[5], expected[5]) << section;
        // The line under the slide is the same line the slide picked.
        EXPECT_EQ(PickHistoryLine(-slide).section, section);
    }
    // The same options as the generated file, so the generator gives the same section times.
    sftgen::Options o = Fast(400, 21);
    EXPECT_EQ(HistoryStartText(), sft::FormatStampText(sftgen::SectionTimeOf(o, 350)));
}

TEST_F(PlayerTest, StopRightAfterPlayAlwaysStops) {
    sftgen::Options o = Fast(400, 51);
    o.intervalS = 0.05;   // 20 s of playing, if it went on
    // The name is reused, but each test writes into its own fixture folder.
    const std::string path = Generate("long.sft", o);
    SetHistory(50, 0, true);
    Play(path);
    // Stop is pressed right after Play, before the worker has got far.
    ASSERT_EQ(headless::Press(g_hMN, MN_RPSTOP), 0);
    // Forty more play-and-stop rounds; each must come back to idle inside the wait.
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(WaitUntilStopped()) << "round " << round;
        ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
        ASSERT_EQ(headless::Press(g_hMN, MN_RPSTOP), 0);
    }
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(ui::RPStatus(), RP_STATUS_IDLE);
    EXPECT_LE(HistoryCurLine(), 2) << "a stopped playback shows at most the section it had read";
}

TEST_F(PlayerTest, TheHistoryConfigurationDuringPlaybackRecoloursTheLinesOnShow) {
    sftgen::Options o = Fast(200, 51);
    // A 20 ms interval keeps new lines arriving while the range changes.
    o.intervalS = 0.02;
    const std::string path = Generate("colours.sft", o);
    SetHistory(50, 1, true);
    Play(path);
    // Waits until at least five lines are on show before the first change.
    ASSERT_TRUE(WaitFor([] { return HistoryCurLine() >= 5; }));
    // The range changes while lines arrive; every line on show is drawn with
    // the map in force (its highest colour level is the new top of the range).
    for (double top : {-30.0, -10.0, 0.0}) {
        ASSERT_EQ(headless::ChooseIndex(g_hCC, CC_RING, 13), 0);
        // The range is 80 wide and ends at the new top.
        SetCtrlVal(g_hCC, CC_DYNMIN, top - 80.0);
        SetCtrlVal(g_hCC, CC_DYNMAX, top);
        // OK applies the colour settings while playback goes on.
        ASSERT_EQ(headless::Press(g_hCC, CC_OK), 0);
        const auto strips = PlotsOf(g_hSG, SG_GRAPH, PlotKind::Intensity);
        ASSERT_FALSE(strips.empty());
        // Every strip on show is drawn with the map whose top is the new value.
        for (const auto& strip : strips) EXPECT_EQ(strip.mapTop, top);
    }
    ASSERT_EQ(headless::Press(g_hMN, MN_RPSTOP), 0);
    ASSERT_TRUE(WaitUntilStopped());
}

TEST_F(PlayerTest, RecentRecordingsAndTheFilesAreRememberedAcrossRestarts) {
    // A recent-file label is "__", the entry number, a space and the short form of the path.
    auto label = [](int n, const std::string& path) {
        std::string shortPath;
        GetShortPath(path, &shortPath);
        return "__" + std::to_string(n) + " " + shortPath;
    };
    const std::string first = Generate("first.sft", Fast(3, 21));
    const std::string second = Generate("second.sft", Fast(3, 21));
    SetHistory(20, 0, true);
    Play(first);
    ASSERT_TRUE(WaitUntilStopped());
    // The second recording played is the newest entry.
    Play(second);
    ASSERT_TRUE(WaitUntilStopped());
    // The File menu lists them, newest first; a choice plays it.
    EXPECT_EQ(headless::MenuItemLabel(g_hMenuM, M_FILE_RECENT_1), label(1, second));
    EXPECT_EQ(headless::MenuItemLabel(g_hMenuM, M_FILE_RECENT_2), label(2, first));
    int visible = 1;
    GetMenuBarAttribute(g_hMenuM, M_FILE_RECENT_3, ATTR_MENU_VISIBLE, &visible);
    // Only two recordings were played, so the third entry is hidden.
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(headless::ChooseMenuItem(g_hMenuM, M_FILE_RECENT_3), TK_ERR_BAD_MENU) << "a hidden entry";
    // Choosing an entry plays that recording and moves it to the top.
    ASSERT_EQ(headless::ChooseMenuItem(g_hMenuM, M_FILE_RECENT_2), 0);
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(ui::Window().playFile, first);
    EXPECT_EQ(headless::MenuItemLabel(g_hMenuM, M_FILE_RECENT_1), label(1, first));

    // Quitting keeps the files and the dialogs' folders for the next start.
    const std::string folder = File("exports");
    std::filesystem::create_directory(folder);
    // A folder is remembered from a file path inside it; the dialog later starts in that folder.
    ui::RememberFolder("Export", folder + "/trace.dat");
    // Confirms the exit question so the quit steps run to the end.
    headless::AnswerConfirm(1, "Exit:");
    ASSERT_EQ(RunQuitSteps(), 1);
    EndTivarel();
    // Window state is cleared so that everything checked below must come back from what quitting
    // stored.
    ui::ResetWindowState();
    ASSERT_EQ(headless::Init(), 0);
    ASSERT_EQ(StartTivarelWindow(), 0);
    // The program's folder is set again after the restart; dialogs not used yet fall back to it.
    ui::Window().projectDir = dir_.path();
    EXPECT_EQ(ui::Window().playFile, first);
    EXPECT_EQ(headless::MenuItemLabel(g_hMenuM, M_FILE_RECENT_1), label(1, first));
    // The order stored at quit is kept: first, then second.
    EXPECT_EQ(headless::MenuItemLabel(g_hMenuM, M_FILE_RECENT_2), label(2, second));
    EXPECT_EQ(ui::DialogFolder("Export"), folder);
    EXPECT_EQ(ui::DialogFolder("Screenshots"), dir_.path()) << "a dialog not used yet starts in the program's folder";
}

TEST_F(PlayerTest, RecordingDialogsNotUsedYetStartWhereTheNewestRecordingIs) {
    const std::string recordings = File("recordings"), elsewhere = File("elsewhere");
    std::filesystem::create_directory(recordings);
    std::filesystem::create_directory(elsewhere);
    // Only the path is recorded; no file is created in the folder.
    ui::AddRecentFile(recordings + "/night.sft");
    // The recording dialogs not used yet start in the newest recording's folder.
    for (const char* kind : {"Record", "Play", "CSV"}) EXPECT_EQ(ui::DialogFolder(kind), recordings) << kind;
    EXPECT_EQ(ui::DialogFolder("Screenshots"), dir_.path()) << "not a recording: the program's folder";
    ui::RememberFolder("CSV", elsewhere + "/day.sft");
    EXPECT_EQ(ui::DialogFolder("CSV"), elsewhere) << "where the dialog was left comes first";
    // The folder is empty, so remove succeeds and the folder is gone.
    std::filesystem::remove(recordings);
    EXPECT_EQ(ui::DialogFolder("Play"), dir_.path()) << "a folder gone: the program's folder";
}

TEST_F(PlayerTest, ARecordingNamedOnTheCommandLineIsPlayed) {
    const std::string path = Generate("named.sft", Fast(5, 21));
    // Writable arrays, because argv has type char*.
    char program[] = "tivarel", platform[] = "-platform", offscreen[] = "offscreen", relative[] = "named.sft";
    char* argv[] = {program, platform, offscreen, relative, nullptr};
    // The relative name comes back as the generated file's full path; "-platform" and its value
    // are not taken as a file.
    ASSERT_EQ(RecordingToPlay(4, argv), path) << "made absolute; Qt's options are no file";
    char* none[] = {program, platform, offscreen, nullptr};
    // Without a file argument the result is empty.
    EXPECT_EQ(RecordingToPlay(3, none), "");

    SetCtrlVal(g_hMN, MN_RPCHECK, 0);   // the record-and-play group is off
    // Opening a recording for playback turns the record-and-play group back on and plays the file.
    ASSERT_TRUE(ui::OpenRecordingForPlayback(path));
    ASSERT_TRUE(WaitUntilStopped());
    EXPECT_EQ(IntVal(g_hMN, MN_RPCHECK), 1);
    EXPECT_EQ(ui::Runs().lastShown(), RP_STATUS_PLAYING);
    EXPECT_EQ(PlotsOf(g_hFS, FS_GRAPH, PlotKind::Waveform).size(), 1u);
}
