// Trace analysis through the headless window: trace modes on played frames,
// peak search with the marker read-outs, the history's time axis for a known
// recording, the hover read-out, mouse zoom on both graphs, the context menu
// on the line under the pointer, and the new settings.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/peak_search.h"
#include "core/trace_processing.h"
#include "record/sft_file.h"
#include "tests/record/sft_sections.h"
#include "tests/record/window_fixture.h"
#include "toolkit/headless.h"
#include "tools/sftgen/generate.h"
#include "ui/callbacks.h"
#include "ui/history_view.h"
#include "ui/panel_ids.h"
#include "ui/settings_panel.h"
#include "ui/spectrum_view.h"
#include "ui/trace_view.h"

namespace {

std::vector<headless::PlotInfo> Waveforms(int panel, int control) {
    std::vector<headless::PlotInfo> out;
    for (auto& p : headless::GetPlots(panel, control, true))
        if (p.kind == headless::PlotKind::Waveform) out.push_back(p);
    return out;
}

double XRange(int panel, int graph, double* max) {
    int mode = 0;
    double min = 0;
    GetAxisScalingMode(panel, graph, VAL_XAXIS, &mode, &min, max);
    return min;
}

double Number(int panel, int control) {
    double v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

int Int(int panel, int control) {
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// A trace over 80 … 110 MHz (one point per 0.3 MHz).
core::FramePtr Trace(std::vector<double> levels) {
    auto frame = std::make_shared<core::TraceFrame>();
    frame->levels = std::move(levels);
    frame->xStart = 80e6;
    frame->xStep = 30e6 / (frame->points() - 1);
    return frame;
}

class AnalysisTest : public WindowTest {
protected:
    std::string Generate(const std::string& name, int sections, int points) {
        sftgen::Options o;
        o.sections = sections;
        o.points = points;
        o.intervalS = 0.002;
        options_ = o;
        const std::string path = File(name);
        std::string error;
        EXPECT_TRUE(sftgen::WriteRecording(path, o, &error)) << error;
        return path;
    }
    void Play(const std::string& path) {
        if (Int(g_hMN, MN_RPCHECK) == 0) headless::Press(g_hMN, MN_RPCHECK);
        headless::AnswerFileSelect(path, "Select sft file for playing");
        ASSERT_EQ(headless::DoubleClick(g_hMN, MN_INFO_PATH), 0);
        ASSERT_EQ(headless::Press(g_hMN, MN_RPPLAY), 0);
        ASSERT_TRUE(headless::ProcessUntil(
            [] { return ui::RPStatus() == RP_STATUS_IDLE && !ui::Runs().workerActive(); }, 30));
    }
    void History(int lines, bool scroll) {
        SetCtrlVal(g_hCC, CC_NUMLINE, lines);
        ASSERT_EQ(CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0), 0);
        ui::Window().history.setScrollMode(scroll);
        SetCtrlVal(g_hMN, MN_SPECDIAGCHECK, 1);
    }
    // The pixel (relative to the sheet) of a place on a graph.
    static void PixelOf(int panel, int graph, double x, double y, int* top, int* left) {
        ASSERT_EQ(GetPointFromGraphCoords(panel, graph, x, y, top, left), 0);
    }
    sftgen::Options options_;
};

}  // namespace

// Played frames pass through the trace mode like live ones: after a
// recording the processed trace holds the max (min, mean power) of all its
// sections, drawn in its own colour over the last section.
TEST_F(AnalysisTest, TraceModesHoldWhatARecordingPlayed) {
    const std::string path = Generate("modes.sft", 25, 201);
    const auto sections = Sections(path);
    ASSERT_EQ(sections.size(), 25u);
    for (int mode : {1, 2, 3}) {
        ASSERT_EQ(headless::ChooseIndex(g_hFS, FS_TRACEMODE, mode), 0);
        if (mode == 3) {
            ASSERT_EQ(headless::EnterValue(g_hFS, FS_AVERAGES, 1000), 0);
        }
        ui::Window().traceProcessor.reset();
        Play(path);
        auto traces = Waveforms(g_hFS, FS_GRAPH);
        ASSERT_EQ(traces.size(), 2u) << "the live trace and the processed one";
        EXPECT_NE(traces[1].color, traces[0].color);
        EXPECT_EQ(traces[1].thickness, 2);
        EXPECT_EQ(traces[0].values, sections.back());
        for (size_t i = 0; i < sections[0].size(); ++i) {
            double expected = sections[0][i], power = 0;
            for (const auto& s : sections) {
                expected = mode == 1 ? std::max(expected, s[i]) : std::min(expected, s[i]);
                power += std::pow(10.0, s[i] / 10.0);
            }
            if (mode == 3) {
                EXPECT_NEAR(traces[1].values[i], 10 * std::log10(power / sections.size()), 1e-9) << i;
            } else {
                EXPECT_EQ(traces[1].values[i], expected) << "mode " << mode << " point " << i;
            }
        }
        EXPECT_EQ(ui::Window().traceProcessor.sweeps(), 25);
    }
    // "Reset trace" starts again from the trace on show.
    ASSERT_EQ(headless::Press(g_hFS, FS_RESETTRACE), 0);
    auto traces = Waveforms(g_hFS, FS_GRAPH);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(ui::Window().traceProcessor.sweeps(), 1);
    for (size_t i = 0; i < traces[1].values.size(); ++i) EXPECT_NEAR(traces[1].values[i], traces[0].values[i], 1e-9);
    // Clear/Write draws the live trace alone.
    ASSERT_EQ(headless::ChooseIndex(g_hFS, FS_TRACEMODE, 0), 0);
    EXPECT_EQ(Waveforms(g_hFS, FS_GRAPH).size(), 1u);
}

// Peak search on a trace with known peaks: marker 1 and its read-outs, the
// 6 dB rule, and the processed trace when a mode is on.
TEST_F(AnalysisTest, PeakSearchMovesMarkerOneAndTheReadOutsFollow) {
    std::vector<double> levels(101, -90.0);
    levels[20] = -40.0;   // 86 MHz
    levels[50] = -20.0;   // 95 MHz, the highest
    levels[60] = -86.0;   // 4 dB over the floor: no peak
    levels[80] = -55.0;   // 104 MHz
    const core::FramePtr trace = Trace(levels);
    ui::ProcessFrame(trace);
    PlotSpectrum(trace);
    ASSERT_EQ(headless::Press(g_hFS, FS_PEAK), 0);
    EXPECT_NEAR(Number(g_hMN, MN_X1), 95.0, 1e-9);
    EXPECT_EQ(Number(g_hMN, MN_Y1), -20.0);
    ASSERT_EQ(headless::Press(g_hFS, FS_PEAKRIGHT), 0);
    EXPECT_NEAR(Number(g_hMN, MN_X1), 104.0, 1e-9) << "the 4 dB bump at 98 MHz is passed over";
    EXPECT_EQ(Number(g_hMN, MN_Y1), -55.0);
    ASSERT_EQ(headless::Press(g_hFS, FS_PEAKRIGHT), 0);
    EXPECT_NEAR(Number(g_hMN, MN_X1), 104.0, 1e-9) << "no peak further right: the marker stays";
    ASSERT_EQ(headless::Press(g_hFS, FS_PEAKLEFT), 0);
    ASSERT_EQ(headless::Press(g_hFS, FS_PEAKLEFT), 0);
    EXPECT_NEAR(Number(g_hMN, MN_X1), 86.0, 1e-9);
    // Rel: marker 2 against marker 1 at the peak.
    double x2 = 0, y2 = 0;
    GetGraphCursor(g_hFS, FS_GRAPH, 2, &x2, &y2);
    ASSERT_EQ(headless::Press(g_hMN, MN_RELA01), 0);
    EXPECT_NEAR(Number(g_hMN, MN_X2), x2 - 86.0, 1e-9);
    EXPECT_NEAR(Number(g_hMN, MN_Y2), y2 + 40.0, 1e-9);
    ASSERT_EQ(headless::Press(g_hMN, MN_RELA01), 0);

    // Max Hold: the peak of the held trace, though the newest sweep has moved on.
    ASSERT_EQ(headless::ChooseIndex(g_hFS, FS_TRACEMODE, 1), 0);
    std::vector<double> later(101, -90.0);
    later[10] = -30.0;
    const core::FramePtr next = Trace(later);
    ui::ProcessFrame(next);
    PlotSpectrum(next);
    ASSERT_EQ(headless::Press(g_hFS, FS_PEAK), 0);
    EXPECT_NEAR(Number(g_hMN, MN_X1), 95.0, 1e-9);
    EXPECT_EQ(Number(g_hMN, MN_Y1), -20.0);
    ASSERT_EQ(headless::Press(g_hFS, FS_PEAKLEFT), 0);
    ASSERT_EQ(headless::Press(g_hFS, FS_PEAKLEFT), 0);
    EXPECT_NEAR(Number(g_hMN, MN_X1), 83.0, 1e-9) << "the newest sweep's peak, held";
}

// The time of day of a known recording along the history's y axis, in
// fill and in scroll mode, and the hover read-out of a line.
TEST_F(AnalysisTest, TimeAxisOfAKnownRecordingAndTheHoverReadOut) {
    // Sections 0.502 s apart from 04:51:30.250: 100 of them span 49.7 s.
    const std::string path = Generate("times.sft", 100, 101);
    History(100, false);
    Play(path);
    std::vector<AxisLabel> labels;
    ASSERT_EQ(GetAxisLabels(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, &labels), 0);
    ASSERT_GE(labels.size(), 2u);
    auto find = [&](const std::string& text) -> const AxisLabel* {
        for (const auto& l : labels)
            if (l.text == text) return &l;
        return nullptr;
    };
    const AxisLabel* at40 = find("04:51:40");
    const AxisLabel* at52 = find("04:52:00");
    ASSERT_TRUE(at40 && at52) << labels.front().text;
    // 04:51:40 is 9.75 s after the first line, which is drawn at 0 … 1.
    EXPECT_NEAR(at40->value, 0.5 + 9.75 / 0.502, 1e-6);
    EXPECT_NEAR(at52->value, 0.5 + 29.75 / 0.502, 1e-6);
    // Labels keep 40 pixels apart, also while the diagram has filled only a
    // part of its height (the labels then share that part).
    auto apart = [&] {
        std::vector<AxisLabel> shown;
        GetAxisLabels(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, &shown);
        for (size_t i = 1; i < shown.size(); ++i) {
            int topA = 0, topB = 0, left = 0;
            GetPointFromGraphCoords(g_hSG, SG_GRAPH, 95.0, shown[i - 1].value, &topA, &left);
            GetPointFromGraphCoords(g_hSG, SG_GRAPH, 95.0, shown[i].value, &topB, &left);
            if (topA - topB < 39) {
                int h = 0, m = 0;
                double lo = 0, hi = 0;
                GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_HEIGHT, &h);
                GetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, &m, &lo, &hi);
                ADD_FAILURE() << shown[i - 1].text << " at " << topA << ", " << shown[i].text << " at " << topB
                              << " height " << h << " y " << lo << " … " << hi << " lines " << HistoryCurLine();
                return false;
            }
        }
        return !shown.empty();
    };
    EXPECT_TRUE(apart());
    History(250, false);
    Play(Generate("few.sft", 20, 51));
    EXPECT_TRUE(apart()) << "20 lines of 250";
    History(100, false);

    // Scroll mode with 50 lines: the newest 50 sections, 04:51:55.350 on.
    History(50, true);
    Play(path);
    ASSERT_EQ(GetAxisLabels(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, &labels), 0);
    ASSERT_FALSE(labels.empty());
    int mode = 0;
    double yFrom = 0, yTo = 0;
    GetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, &mode, &yFrom, &yTo);
    EXPECT_EQ(yFrom, 50.0);
    for (const auto& l : labels) {
        EXPECT_GE(l.value, yFrom);
        EXPECT_LE(l.value, yTo);
    }
    EXPECT_EQ(labels.front().text.substr(0, 5), "04:52");

    // The pointer over line 60 (section 61), at 95 MHz.
    int top = 0, left = 0;
    PixelOf(g_hSG, SG_GRAPH, 95.0, 60.5, &top, &left);
    ASSERT_EQ(headless::MoveMouse(g_hSG, SG_GRAPH, top, left), 0);
    std::string tip;
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_TOOLTIP_TEXT, &tip);
    const sft::SectionTime stamp = sftgen::SectionTimeOf(options_, 60);
    const auto line = ui::Window().history.lineAt(60.5);
    ASSERT_TRUE(line.valid);
    char expected[160];
    std::snprintf(expected, sizeof expected, "%02d:%02d:%02d.%03d   95.000000 MHz   %.2f dBm", stamp.hour,
                  stamp.minute, stamp.second, stamp.millisecond, line.frame->levels[50]);
    EXPECT_EQ(tip, expected);
    // Off the lines (in the graph's margin): no text.
    int graphTop = 0, graphLeft = 0;
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_TOP, &graphTop);
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_LEFT, &graphLeft);
    ASSERT_EQ(headless::MoveMouse(g_hSG, SG_GRAPH, graphTop + 2, graphLeft + 2), 0);
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_TOOLTIP_TEXT, &tip);
    EXPECT_EQ(tip, "");
}

// The wheel zooms about the pointer, a drag selects a range, Escape and a
// double click return to the full span; the Zoom button follows and still
// zooms between the markers; the history graph follows with "zoom both".
TEST_F(AnalysisTest, MouseZoomOnBothGraphs) {
    std::vector<double> levels(301, -80.0);
    const core::FramePtr trace = Trace(levels);
    ui::ProcessFrame(trace);
    PlotSpectrum(trace);
    SetFrequencyAxes(80.0, 110.0);
    SetAxisScalingMode(g_hFS, FS_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, -100.0, 0.0);
    int top = 0, left = 0;
    PixelOf(g_hFS, FS_GRAPH, 86.0, -50.0, &top, &left);
    double x = 0;
    GetGraphCoordsFromPoint(g_hFS, FS_GRAPH, top, left, &x, nullptr);
    ASSERT_EQ(headless::TurnWheel(g_hFS, FS_GRAPH, top, left, 1), 0);
    double max = 0, min = XRange(g_hFS, FS_GRAPH, &max);
    EXPECT_NEAR(max - min, 30.0 * 0.8, 1e-9);
    EXPECT_NEAR((x - min) / (max - min), (x - 80.0) / 30.0, 1e-9) << "the point under the pointer stays";
    EXPECT_EQ(Int(g_hMN, MN_ZOOMIN), 1);
    EXPECT_EQ(Number(g_hFS, FS_LF), min);
    ASSERT_EQ(headless::TurnWheel(g_hFS, FS_GRAPH, top, left, -5), 0);
    min = XRange(g_hFS, FS_GRAPH, &max);
    EXPECT_EQ(min, 80.0) << "no wider than the full span";
    EXPECT_EQ(max, 110.0);
    EXPECT_EQ(Int(g_hMN, MN_ZOOMIN), 0);

    // A drag from 90 to 100 MHz (in either direction).
    int leftA = 0, leftB = 0;
    PixelOf(g_hFS, FS_GRAPH, 100.0, -50.0, &top, &leftB);
    PixelOf(g_hFS, FS_GRAPH, 90.0, -50.0, &top, &leftA);
    double a = 0, b = 0;
    GetGraphCoordsFromPoint(g_hFS, FS_GRAPH, top, leftA, &a, nullptr);
    GetGraphCoordsFromPoint(g_hFS, FS_GRAPH, top, leftB, &b, nullptr);
    ASSERT_EQ(headless::DragSelect(g_hFS, FS_GRAPH, top, leftB, leftA), 0);
    min = XRange(g_hFS, FS_GRAPH, &max);
    EXPECT_DOUBLE_EQ(min, a);
    EXPECT_DOUBLE_EQ(max, b);
    EXPECT_NEAR(min, 90.0, 0.1);
    // History graph untouched unless the zoom applies to both sheets.
    min = XRange(g_hSG, SG_GRAPH, &max);
    EXPECT_EQ(min, 80.0);
    ASSERT_EQ(headless::PressKey(g_hFS, FS_GRAPH, VAL_ESC_KEY), 0);
    min = XRange(g_hFS, FS_GRAPH, &max);
    EXPECT_EQ(min, 80.0);
    EXPECT_EQ(max, 110.0);

    // The Zoom button still zooms between the markers, and a double click undoes it.
    SetGraphCursor(g_hFS, FS_GRAPH, 1, 92.0, 0);
    SetGraphCursor(g_hFS, FS_GRAPH, 2, 98.0, 0);
    ASSERT_EQ(headless::Press(g_hMN, MN_ZOOMIN), 0);
    min = XRange(g_hFS, FS_GRAPH, &max);
    EXPECT_NEAR(min, 92.0, 1e-9);
    EXPECT_NEAR(max, 98.0, 1e-9);
    ASSERT_EQ(headless::DoubleClick(g_hFS, FS_GRAPH), 0);
    min = XRange(g_hFS, FS_GRAPH, &max);
    EXPECT_EQ(min, 80.0);
    EXPECT_EQ(Int(g_hMN, MN_ZOOMIN), 0);

    // Zoom on both sheets: a drag on the history graph narrows the spectrum too;
    // a double click on its frequency axis returns both.
    ui::Window().zoomBothSheets = 1;
    PixelOf(g_hSG, SG_GRAPH, 85.0, 10.0, &top, &leftA);
    PixelOf(g_hSG, SG_GRAPH, 88.0, 10.0, &top, &leftB);
    ASSERT_EQ(headless::DragSelect(g_hSG, SG_GRAPH, top, leftA, leftB), 0);
    EXPECT_NEAR(XRange(g_hSG, SG_GRAPH, &max), 85.0, 0.1);
    EXPECT_NEAR(XRange(g_hFS, FS_GRAPH, &max), 85.0, 0.1);
    EXPECT_NEAR(max, 88.0, 0.1);
    int graphTop = 0, height = 0;
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_TOP, &graphTop);
    GetCtrlAttribute(g_hSG, SG_GRAPH, ATTR_HEIGHT, &height);
    headless::ClearPopupLog();
    ASSERT_EQ(headless::DoubleClickAt(g_hSG, SG_GRAPH, graphTop + height - 10, leftA), 0);
    EXPECT_EQ(XRange(g_hSG, SG_GRAPH, &max), 80.0);
    EXPECT_EQ(XRange(g_hFS, FS_GRAPH, &max), 80.0);
    EXPECT_TRUE(headless::PopupLog().empty()) << "on the axis it is no jump";
    // On the lines a double click keeps its jump (and its warning without a replay).
    ASSERT_EQ(headless::DoubleClick(g_hSG, SG_GRAPH), 0);
    ASSERT_EQ(headless::PopupLog().size(), 1u);
    EXPECT_EQ(headless::PopupLog()[0].text, "This function only can work with replay mode!!");
    // A drag on a graph without range selection is refused as the mouse would not make it.
    EXPECT_EQ(headless::DragSelect(g_hMN, MN_ZOOMIN, 0, 0, 1), TK_ERR_TYPE_MISMATCH);
}

// "Jump to Spectrum detail" and "Export ASCII trace data" act on the line
// under the pointer where the menu was opened, whatever the slide picks.
TEST_F(AnalysisTest, ContextMenuActsOnTheLineUnderThePointer) {
    const std::string path = Generate("menu.sft", 20, 51);
    History(50, false);
    Play(path);
    SetCtrlVal(g_hSG, SG_SLIDE, -7);   // the slide picks line 7 (section 8)
    int top = 0, left = 0;
    PixelOf(g_hSG, SG_GRAPH, 95.0, 12.5, &top, &left);   // line 12: section 13
    headless::AnswerPopupMenu(S_SPEC_JUMPTOSP);
    ASSERT_EQ(headless::RightClick(g_hSG, SG_GRAPH, top, left), 0);
    ASSERT_TRUE(ui::Window().shownFrame);
    EXPECT_EQ(ui::Window().shownFrame->sweepNumber, 13);

    setenv("PATH", "/nonexistent", 1);
    const std::string out = File("line4.dat");
    PixelOf(g_hSG, SG_GRAPH, 81.0, 4.2, &top, &left);   // line 4: section 5
    headless::AnswerPopupMenu(S_SPEC_EXPORTAS);
    headless::AnswerFileSelect(out, "Export the ASCII Data Trace :");
    ASSERT_EQ(headless::RightClick(g_hSG, SG_GRAPH, top, left), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_EQ(line, "Time;" + sft::FormatStampText(sftgen::SectionTimeOf(options_, 4)) + ";");

    // Above the newest line there is no line to act on.
    PixelOf(g_hSG, SG_GRAPH, 95.0, 40.5, &top, &left);
    headless::ClearPopupLog();
    headless::AnswerPopupMenu(S_SPEC_JUMPTOSP);
    ASSERT_EQ(headless::RightClick(g_hSG, SG_GRAPH, top, left), 0);
    ASSERT_FALSE(headless::PopupLog().empty());
    EXPECT_EQ(headless::PopupLog().back().text, "The history diagram holds no line to show.");
}

// The trace mode, its count and the palette are kept in defaults.set and
// come back; a file without them keeps what the window has.
TEST_F(AnalysisTest, SettingsKeepTheModeTheCountAndThePalette) {
    ASSERT_EQ(headless::ChooseIndex(g_hFS, FS_TRACEMODE, 3), 0);
    ASSERT_EQ(headless::EnterValue(g_hFS, FS_AVERAGES, 25), 0);
    ASSERT_EQ(headless::ChooseIndex(g_hCC, CC_PALETTE, 2), 0);
    ASSERT_EQ(SaveSettingFile(File("a.set"), nullptr), 0);
    std::ifstream in(File("a.set"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Analysis]\r\nTrace Mode = 3\r\nAverages = 25\r\nPalette = 2\r\n"), std::string::npos)
        << text.str();

    ASSERT_EQ(headless::ChooseIndex(g_hFS, FS_TRACEMODE, 0), 0);
    ASSERT_EQ(headless::EnterValue(g_hFS, FS_AVERAGES, 10), 0);
    ASSERT_EQ(headless::ChooseIndex(g_hCC, CC_PALETTE, 0), 0);
    ASSERT_EQ(LoadSettingFile(File("a.set")), 0);
    EXPECT_EQ(Int(g_hFS, FS_TRACEMODE), 3);
    EXPECT_EQ(Int(g_hFS, FS_AVERAGES), 25);
    EXPECT_EQ(Int(g_hCC, CC_PALETTE), 2);
    EXPECT_EQ(ui::Window().traceProcessor.mode(), core::TraceMode::Average);
    EXPECT_EQ(ui::Window().traceProcessor.averages(), 25);
    EXPECT_EQ(ui::Window().colorScale.table[0], core::PaletteTable(core::Palette::Inferno)[0]);

    // An older file: the keys are missing and the window keeps its values;
    // values the window does not offer are refused, a count is held to range.
    std::ofstream(File("old.set")) << "[Freq Mode]\nRBW = 3\n";
    ASSERT_EQ(LoadSettingFile(File("old.set")), 0);
    EXPECT_EQ(Int(g_hFS, FS_TRACEMODE), 3);
    std::ofstream(File("odd.set")) << "[Analysis]\nTrace Mode = 9\nAverages = 5000\nPalette = -1\n";
    ASSERT_EQ(LoadSettingFile(File("odd.set")), 0);
    EXPECT_EQ(Int(g_hFS, FS_TRACEMODE), 3);
    EXPECT_EQ(Int(g_hFS, FS_AVERAGES), 1000);
    EXPECT_EQ(Int(g_hCC, CC_PALETTE), 2);
}
