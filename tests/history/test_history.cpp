// The Spectrum History diagram on the headless window: colour scale, range
// presets, configuration panel, line bookkeeping of both modes with their
// time stamps, and the history marker.
#include <gtest/gtest.h>

#include <string>

#include "ui/window.h"
#include "ui/history_view.h"
#include "ui/callbacks.h"
#include "ui/spectrum_view.h"
#include "tests/record/window_fixture.h"
#include "toolkit/headless.h"
#include "ui/panel_ids.h"

namespace {

// Reads a control's string value; the string starts empty, so a failed read yields "".
std::string Text(int panel, int control) {
    std::string text;
    GetCtrlVal(panel, control, &text);
    return text;
}

// Counts the plots of one kind on a graph control; the comparison adds 1 for each match and 0
// otherwise.
int CountPlots(int panel, int control, headless::PlotKind kind) {
    int n = 0;
    for (const auto& plot : headless::GetPlots(panel, control)) n += plot.kind == kind;
    return n;
}

// Returns the lower bound of the history graph's left y-axis; the scaling mode is read but not
// used.
double YMin() {
    int mode = 0;
    double lo = 0, hi = 0;
    GetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, &mode, &lo, &hi);
    return lo;
}
// Same read as YMin, returning the upper bound instead.
double YMax() {
    int mode = 0;
    double lo = 0, hi = 0;
    GetAxisScalingMode(g_hSG, SG_GRAPH, VAL_LEFT_YAXIS, &mode, &lo, &hi);
    return hi;
}

// Fixture for history tests; Configure must run before AddLines, because AddLines passes frame_,
// which only Configure sets.
class HistoryTest : public WindowTest {
protected:
    // Sets the line count, commits it through the OK callback (which must return 0), picks scroll
    // mode for nonzero scroll and page mode for zero, and builds a flat -60 dBm frame before
    // StartHistory, so the diagram starts with the new count in force.
    void Configure(int lines, int scroll, int points = 11) {
        SetCtrlVal(g_hCC, CC_NUMLINE, lines);
        ASSERT_EQ(CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0), 0);
        ui::Window().history.setScrollMode(scroll != 0);
        frame_ = Frame(points, -60.0);
        StartHistory();
    }
    // Adds count lines from number from onwards; each gets the text "line N" and N as its section,
    // which later checks compare against.
    void AddLines(int from, int count) {
        for (int n = from; n < from + count; ++n) AddHistoryLine(frame_, "line " + std::to_string(n), n);
    }
    // A trace of 80 … 110 MHz at one level.
    static core::FramePtr Frame(int points, double level) {
        auto frame = std::make_shared<core::TraceFrame>();
        frame->levels.assign(points, level);
        frame->xStart = 80.0e6;
        // The step puts the last point at 110 MHz; with 11 points it is 3 MHz, and a finite step
        // needs at least two points.
        frame->xStep = 30.0e6 / (points - 1);
        return frame;
    }
    core::FramePtr frame_;
};

}  // namespace

// Six anchors spread over 201 entries, 40 steps apart, with channels truncated: table[1] is 255/40
// = 6.375, giving 0x06; table[39] is 255*39/40 = 248.6, giving 0xF8. Entry 100 lies halfway
// between red (80) and green (120), so 127.5 gives 0x7F in both channels.
TEST(ColorTable, InterpolatesAndTruncatesBetweenAnchors) {
    const int colors[6] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    int table[201];
    InitColorMap(colors, table);
    EXPECT_EQ(table[0], 0x000000);
    EXPECT_EQ(table[1], 0x060606);
    EXPECT_EQ(table[39], 0xF8F8F8);
    EXPECT_EQ(table[40], 0xFFFFFF);
    EXPECT_EQ(table[80], 0xFF0000);
    EXPECT_EQ(table[100], 0x7F7F00);
    EXPECT_EQ(table[200], 0x123456);
}

// With the same array as source and destination and a shift of 1, each element moves one index
// down and the last element keeps its old value.
TEST(ShiftInt, ShiftsUpwardsAndRefusesLongArrays) {
    int handles[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ShiftInt(handles, 6, 1, handles), 0);
    EXPECT_EQ(handles[0], 2);
    EXPECT_EQ(handles[4], 6);
    EXPECT_EQ(handles[5], 6);
}

// 1001 elements exceeds the limit: the call returns -1, shows one popup, and leaves the array
// unchanged.
TEST_F(HistoryTest, ShiftIntOverTheLimitShowsAnError) {
    int handles[2] = {1, 2};
    headless::ClearPopupLog();
    EXPECT_EQ(ShiftInt(handles, 1001, 1, handles), -1);
    ASSERT_EQ(headless::PopupLog().size(), 1u);
    EXPECT_EQ(headless::PopupLog()[0].text, "ShiftInt Error! numof_Elements is bigger than the max defined!!");
    EXPECT_EQ(handles[0], 1);
}

// The presets seem to be 5 dB apart, each spanning 100 dB: preset 0 tops at -35 dBm, 1 at -30, 3
// at -20, 7 at 0, 12 at 25. Levels outside the presets are clamped (200 gives 12, -200 gives 0),
// and levels between two steps fall to the lower one (-30.5 gives 0, 4.9 gives 7).
TEST_F(HistoryTest, RangePresetsFromTheReferenceLevel) {
    struct Case { double level; int preset; const char* low; const char* high; };
    for (const Case& c : {Case{25, 12, "-75dBm", "25dBm"}, Case{200, 12, "-75dBm", "25dBm"},
                          Case{-30, 1, "-130dBm", "-30dBm"}, Case{-30.5, 0, "-135dBm", "-35dBm"},
                          Case{-200, 0, "-135dBm", "-35dBm"}, Case{0, 7, "-100dBm", "0dBm"},
                          Case{-20, 3, "-120dBm", "-20dBm"}, Case{4.9, 7, "-100dBm", "0dBm"}}) {
        SetColorRange(c.level);
        int ring = -1;
        GetCtrlVal(g_hCC, CC_RING, &ring);
        EXPECT_EQ(ring, c.preset) << c.level;
        // The scale's low end comes straight from the chosen preset's entry in g_DynMinMaxVal.
        EXPECT_EQ(ui::Window().colorScale.low, g_DynMinMaxVal[c.preset][0]) << c.level;
        EXPECT_EQ(Text(g_hSG, SG_MINVAL), c.low);
        EXPECT_EQ(Text(g_hSG, SG_MAXVAL), c.high);
        // Preset map: 0.5 dB steps from the bottom of the range.
        EXPECT_EQ(HistoryColorMap()[1].level, g_DynMinMaxVal[c.preset][0] + 0.5);
    }
    // "User Define" is left alone.
    headless::ChooseIndex(g_hCC, CC_RING, 13);
    // With the ring on index 13, the committed user bounds -80 and -30 become the scale, and
    // SetColorRange below leaves both the ring and the scale as they are.
    SetCtrlVal(g_hCC, CC_DYNMIN, -80.0);
    SetCtrlVal(g_hCC, CC_DYNMAX, -30.0);
    CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0);
    SetColorRange(10);
    int ring = -1;
    GetCtrlVal(g_hCC, CC_RING, &ring);
    EXPECT_EQ(ring, 13);
    EXPECT_EQ(ui::Window().colorScale.low, -80.0);
    EXPECT_EQ(ui::Window().colorScale.high, -30.0);
}

// A user range of -120 to -20 over 200 steps gives (-20 + 120) / 200 = 0.5 dB per map entry.
TEST_F(HistoryTest, UserRangeMapAndBars) {
    headless::ChooseIndex(g_hCC, CC_RING, 13);
    SetCtrlVal(g_hCC, CC_DYNMIN, -120.0);
    SetCtrlVal(g_hCC, CC_DYNMAX, -20.0);
    ASSERT_EQ(CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(HistoryColorMap()[0].level, -120.0);
    EXPECT_EQ(HistoryColorMap()[1].level, -119.5);
    EXPECT_EQ(HistoryColorMap()[200].level, -20.0);
    // The bars run from the bottom colour (red) on the left to violet on the right.
    EXPECT_EQ(headless::CanvasPixel(g_hSG, SG_CANVAS, 0, 10), 0xFF0000);
    // Pixel 401 on the configuration panel's bar is expected to show the top colour, violet.
    EXPECT_EQ(headless::CanvasPixel(g_hCC, CC_CANVAS, 401, 10), 0x9900CC);
}

// For preset 7 the user fields are ignored even when both are 0, so the labels come from the
// preset. For the user range the labels are rounded to whole dBm: -60.4 shows as -60 and -10.6 as
// -11.
TEST_F(HistoryTest, ConfigurationOkCases) {
    DisplayPanel(g_hCC);
    struct Case { int ring; double low, high; const char* lowText; const char* highText; };
    for (const Case& c : {Case{7, 0, 0, "-100dBm", "0dBm"}, Case{13, -60.4, -10.6, "-60dBm", "-11dBm"}}) {
        headless::ChooseIndex(g_hCC, CC_RING, c.ring);
        SetCtrlVal(g_hCC, CC_DYNMIN, c.low);
        SetCtrlVal(g_hCC, CC_DYNMAX, c.high);
        EXPECT_EQ(CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_EQ(Text(g_hSG, SG_MINVAL), c.lowText);
        EXPECT_EQ(Text(g_hSG, SG_MAXVAL), c.highText);
    }
    // Equal user values are refused and the window stays open.
    DisplayPanel(g_hCC);
    // The ring is still on 13 from the loop, so these user fields apply; equal bounds are refused
    // just like a minimum above the maximum.
    SetCtrlVal(g_hCC, CC_DYNMIN, -50.0);
    SetCtrlVal(g_hCC, CC_DYNMAX, -50.0);
    headless::ClearPopupLog();
    EXPECT_EQ(CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0), -1);
    ASSERT_EQ(headless::PopupLog().size(), 1u);
    EXPECT_EQ(headless::PopupLog()[0].title, "Error:");
    EXPECT_EQ(headless::PopupLog()[0].text, "The Min value is bigger than the max value, Please Change them!!");
    int visible = 0;
    GetPanelAttribute(g_hCC, ATTR_PANEL_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
}

TEST_F(HistoryTest, MoreLinesSetTheAxisOnlyWhileTheDiagramHoldsFewer) {
    // With 30 lines in a 50-line diagram, raising the count to 120 sets the y-axis top to 120 and
    // the slider minimum to -120.
    Configure(50, 0);
    AddLines(1, 30);
    SetCtrlVal(g_hCC, CC_NUMLINE, 120);
    CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(YMax(), 120.0);
    int low = 0;
    GetCtrlAttribute(g_hSG, SG_SLIDE, ATTR_MIN_VALUE, &low);
    EXPECT_EQ(low, -120);

    // In scroll mode with 130 lines already held, lowering the count to 120 leaves the manual 3 …
    // 7 axis untouched.
    Configure(250, 1);
    AddLines(1, 130);
    SetAxisRange(g_hSG, SG_GRAPH, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, 3.0, 7.0);
    SetCtrlVal(g_hCC, CC_NUMLINE, 120);
    CB_SpecConfOK(g_hCC, CC_OK, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(YMax(), 7.0);
}

// Index 13 shows the user fields and index 4 hides them; both take effect through CB_ColorChange
// on commit.
TEST_F(HistoryTest, RangeRingShowsTheUserFieldsAndDefaultColours) {
    headless::ChooseIndex(g_hCC, CC_RING, 13);
    CB_ColorChange(g_hCC, CC_RING, EVENT_COMMIT, nullptr, 0, 0);
    int visible = 0;
    GetCtrlAttribute(g_hCC, CC_DYNMIN, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    headless::ChooseIndex(g_hCC, CC_RING, 4);
    CB_ColorChange(g_hCC, CC_RING, EVENT_COMMIT, nullptr, 0, 0);
    GetCtrlAttribute(g_hCC, CC_DYNMAX, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);

    // Default colours and cancel leave the bars as they were until the next change.
    SetCtrlVal(g_hCC, CC_COLORNUM_1, 0x000000);
    // Committing colour 1 as black repaints the history bar at once.
    CB_ColorChange(g_hCC, CC_COLORNUM_1, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(headless::CanvasPixel(g_hSG, SG_CANVAS, 0, 10), 0x000000);
    SetCtrlVal(g_hCC, CC_NUMLINE, 77);
    // After default colours and then cancel, the panel holds red and 50 lines again, while the bar
    // keeps black until the next colour commit.
    CB_DefaultColor(g_hCC, CC_DEF_COLOR, EVENT_COMMIT, nullptr, 0, 0);
    CB_SpecConfCancel(g_hCC, CC_CANCEL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(headless::CanvasPixel(g_hSG, SG_CANVAS, 0, 10), 0x000000);
    int color = 0, lines = 0;
    GetCtrlVal(g_hCC, CC_COLORNUM_1, &color);
    GetCtrlVal(g_hCC, CC_NUMLINE, &lines);
    EXPECT_EQ(color, 0xFF0000);
    EXPECT_EQ(lines, 50);
}

TEST_F(HistoryTest, PageModeWithTwentyLines) {
    Configure(20, 0);
    AddLines(1, 20);
    EXPECT_EQ(CountPlots(g_hSG, SG_GRAPH, headless::PlotKind::Intensity), 20);
    EXPECT_EQ(Text(g_hSG, SG_STARTTIME), "Start Time: line 1");
    AddLines(21, 1);   // the 21st line is drawn, then the diagram is cleared
    EXPECT_EQ(HistoryCurLine(), 0);
    EXPECT_EQ(CountPlots(g_hSG, SG_GRAPH, headless::PlotKind::Intensity), 0);
    AddLines(22, 1);
    auto plots = headless::GetPlots(g_hSG, SG_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].yOffset, 0.0);
    EXPECT_EQ(plots[0].rows * plots[0].yGain, 2.0);   // a line is two units high
    EXPECT_EQ(Text(g_hSG, SG_STARTTIME), "Start Time: line 22");
    EXPECT_EQ(PickHistoryLine(0).section, 22);
}

// In scroll mode the axis covers 0 … 20 for 20 lines; the 21st line drops the oldest plot and
// moves the axis to 1 … 21.
TEST_F(HistoryTest, ScrollModeWithTwentyLines) {
    Configure(20, 1);
    AddLines(1, 20);
    EXPECT_EQ(YMin(), 0.0);
    EXPECT_EQ(YMax(), 20.0);
    AddLines(21, 1);
    auto plots = headless::GetPlots(g_hSG, SG_GRAPH);
    ASSERT_EQ(plots.size(), 20u);
    EXPECT_EQ(plots.back().yOffset, 20.0);
    EXPECT_EQ(plots.front().yOffset, 1.0);   // the first line's plot is gone
    EXPECT_EQ(YMin(), 1.0);
    EXPECT_EQ(YMax(), 21.0);
    EXPECT_EQ(Text(g_hSG, SG_STARTTIME), "Start Time: line 2");
}

TEST_F(HistoryTest, TimeStampsFollowTheLinesAfterTheRingWraps) {
    // 700 lines pass the 320 records of the ring twice; the start label and
    // the picked line still name their own line.
    Configure(50, 1);
    for (int n = 1; n <= 700; ++n) {
        AddLines(n, 1);
        if (n % 37 == 0 || n == 700) {
            const int oldest = n <= 50 ? 1 : n - 49;
            ASSERT_EQ(Text(g_hSG, SG_STARTTIME), "Start Time: line " + std::to_string(oldest)) << n;
            ASSERT_EQ(PickHistoryLine(0).section, oldest) << n;
            ASSERT_EQ(PickHistoryLine(49).text, "line " + std::to_string(std::min(n, oldest + 49))) << n;
        }
    }
    EXPECT_EQ(CountPlots(g_hSG, SG_GRAPH, headless::PlotKind::Intensity), 50);
}

// With 5 lines, slider -12 is pulled back to -4, the last line. The marker is one line plot of
// thickness 2 at y 4, labelled with that line's text.
TEST_F(HistoryTest, HistoryMarkerIsPulledBackToTheLastLine) {
    Configure(20, 0);
    AddLines(1, 5);
    SetCtrlVal(g_hSG, SG_SLIDE, -12);
    CB_UpMarkerSpecGrap(g_hSG, SG_SLIDE, EVENT_COMMIT, nullptr, 0, 0);
    int slide = 0;
    GetCtrlVal(g_hSG, SG_SLIDE, &slide);
    EXPECT_EQ(slide, -4);
    ASSERT_EQ(CountPlots(g_hSG, SG_GRAPH, headless::PlotKind::Line), 1);
    for (const auto& plot : headless::GetPlots(g_hSG, SG_GRAPH)) {
        if (plot.kind == headless::PlotKind::Line) {
            EXPECT_EQ(plot.y1, 4.0);
            EXPECT_EQ(plot.thickness, 2);
        }
        if (plot.kind == headless::PlotKind::Text) {
            EXPECT_EQ(plot.text, "line 5");
        }
    }
    // A second marker replaces the first.
    SetCtrlVal(g_hSG, SG_SLIDE, -1);
    CB_UpMarkerSpecGrap(g_hSG, SG_SLIDE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(CountPlots(g_hSG, SG_GRAPH, headless::PlotKind::Line), 1);
    EXPECT_EQ(CountPlots(g_hSG, SG_GRAPH, headless::PlotKind::Text), 1);
}

// The fixture's own frame goes unused here; a copy of a 32001-point -70 dBm frame with its last
// point at -10 becomes one plot carrying all 32001 points.
TEST_F(HistoryTest, LongestTraceLine) {
    Configure(20, 1, 32001);
    auto frame = std::make_shared<core::TraceFrame>(*Frame(32001, -70.0));
    frame->levels[32000] = -10.0;
    AddHistoryLine(frame, "line 0", 0);
    auto plots = headless::GetPlots(g_hSG, SG_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].count, 32001);
}

TEST_F(HistoryTest, MarkerReadOuts) {
    double x = 0, y = 0;
    const double trace[3] = {-40, -45, -50};
    // The trace has points at 100, 100.5 and 101 with levels -40, -45 and -50. In relative mode,
    // cursor 2 reads 101 - 100 = 1 and -50 - (-40) = -10 dB.
    SetCtrlVal(g_hMN, MN_START_FRQ, 100.0);
    SetCtrlVal(g_hMN, MN_STOP_FRQ, 101.0);
    PlotWaveform(g_hFS, FS_GRAPH, trace, 3, 1, 0, 100.0, 0.5, 0, 10, 0, 1, 0x808000);
    SetGraphCursor(g_hFS, FS_GRAPH, 1, 100.0, 0);
    SetGraphCursor(g_hFS, FS_GRAPH, 2, 101.0, 0);
    headless::Press(g_hMN, MN_RELA01);   // relative
    GetCtrlVal(g_hMN, MN_X2, &x);
    GetCtrlVal(g_hMN, MN_Y2, &y);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, -10.0);
    std::string unit;
    GetCtrlAttribute(g_hMN, MN_Y2, ATTR_LABEL_TEXT, &unit);
    EXPECT_EQ(unit, "dB");

    // Zero span: the unit follows the sweep time.
    struct Case { double sweepMs; const char* unit; double factor; };
    // When start equals stop (zero span), the X unit follows the sweep time in ms: 0.05 gives µs
    // and a factor of 1000, 2000 gives s and 0.001, 0.005 gives ns and 1e6, 500 stays in ms. The
    // cursor at 100.5 is read back times that factor.
    for (const Case& c : {Case{0.05, "X- us", 1000}, Case{2000, "X- s", 0.001}, Case{0.005, "X- ns", 1e6},
                          Case{500, "X- ms", 1}}) {
        SetCtrlVal(g_hMN, MN_STOP_FRQ, 100.0);
        SetCtrlVal(g_hMN, MN_SWT_IND, c.sweepMs);
        SetGraphCursor(g_hFS, FS_GRAPH, 1, 100.5, 0);
        UpdateMarker();
        GetCtrlAttribute(g_hMN, MN_X1, ATTR_LABEL_TEXT, &unit);
        EXPECT_EQ(unit, c.unit);
        GetCtrlVal(g_hMN, MN_X1, &x);
        EXPECT_DOUBLE_EQ(x, 100.5 * c.factor);
    }
    std::string tab;
    EasyTab_GetTabAttribute(g_hMN, tabCtrl, g_hFS, ATTR_EASY_TAB_LABEL_TEXT, &tab);
    EXPECT_EQ(tab, "Zero Span Time Domain");
}

TEST_F(HistoryTest, ZoomWithCursorsInEitherOrder) {
    const double trace[5] = {-40, -45, -50, -45, -40};
    // Five points from 80 in steps of 7.5 span 80 … 110. With zoomBothSheets set, both graphs take
    // the cursor span whichever cursor is lower, and zooming out restores the full trace span.
    PlotWaveform(g_hFS, FS_GRAPH, trace, 5, 1, 0, 80.0, 7.5, 0, 10, 0, 1, 0x808000);
    ui::Window().zoomBothSheets = 1;
    for (auto [first, second] : {std::pair{87.5, 95.0}, std::pair{95.0, 87.5}}) {
        SetGraphCursor(g_hFS, FS_GRAPH, 1, first, 0);
        SetGraphCursor(g_hFS, FS_GRAPH, 2, second, 0);
        SetCtrlVal(g_hMN, MN_ZOOMIN, 1);
        CB_Zoom(g_hMN, MN_ZOOMIN, EVENT_COMMIT, nullptr, 0, 0);
        for (auto [panel, graph] : {std::pair{g_hFS, FS_GRAPH}, std::pair{g_hSG, SG_GRAPH}}) {
            int mode = 0;
            double lo = 0, hi = 0;
            GetAxisScalingMode(panel, graph, VAL_XAXIS, &mode, &lo, &hi);
            EXPECT_DOUBLE_EQ(lo, 87.5);
            EXPECT_DOUBLE_EQ(hi, 95.0);
        }
    }
    SetCtrlVal(g_hMN, MN_ZOOMIN, 0);
    CB_Zoom(g_hMN, MN_ZOOMIN, EVENT_COMMIT, nullptr, 0, 0);
    int mode = 0;
    double lo = 0, hi = 0;
    GetAxisScalingMode(g_hFS, FS_GRAPH, VAL_XAXIS, &mode, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 80.0);
    EXPECT_DOUBLE_EQ(hi, 110.0);
}

TEST_F(HistoryTest, JumpWithoutAPlayedRecordingWarns) {
    headless::ClearPopupLog();
    // A double click on the history graph is expected to warn when no recording is being replayed.
    headless::DoubleClick(g_hSG, SG_GRAPH);
    ASSERT_EQ(headless::PopupLog().size(), 1u);
    EXPECT_EQ(headless::PopupLog()[0].title, "Warning:");
    EXPECT_EQ(headless::PopupLog()[0].text, "This function only can work with replay mode!!");
}
