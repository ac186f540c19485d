// The values and states the window starts with, which the measurement,
// recorder and settings code take as their starting point.

#include "test_shell_fixture.h"
#include "ui/history_view.h"
#include "ui/panel_ids.h"

namespace {

// Reads one integer attribute and returns it even when the read fails; the -12345 start value
// makes a failed read show in the later comparison as well as in the message naming the control
// and attribute.
int Attribute(int panel, int control, int attribute)
{
    int value = -12345;
    EXPECT_EQ(GetCtrlAttribute(panel, control, attribute, &value), 0) << control << " attribute " << attribute;
    return value;
}

// Same pattern for an integer control value: the read's failure is reported without stopping the
// test, so the remaining checks still run.
int IntValue(int panel, int control)
{
    int value = -12345;
    EXPECT_EQ(GetCtrlVal(panel, control, &value), 0) << control;
    return value;
}

// Double counterpart, for numeric fields holding fractional values such as frequencies in MHz.
double DoubleValue(int panel, int control)
{
    double value = -12345;
    EXPECT_EQ(GetCtrlVal(panel, control, &value), 0) << control;
    return value;
}

}  // namespace

// The frequency entry starts on item 0, Start/Stop: start and stop are editable, centre and span
// dimmed but already consistent with them, centre 95 = (80 + 110) / 2 and span 30 = 110 - 80.
TEST_F(ShellTest, FrequencyEntryStartsWithStartAndStop)
{
    EXPECT_EQ(IntValue(g_hMN, MN_STARTSTOP), 0);
    EXPECT_EQ(Attribute(g_hMN, MN_START_FRQ, ATTR_DIMMED), 0);
    EXPECT_EQ(Attribute(g_hMN, MN_STOP_FRQ, ATTR_DIMMED), 0);
    EXPECT_EQ(Attribute(g_hMN, MN_CENT_FRQ, ATTR_DIMMED), 1);
    EXPECT_EQ(Attribute(g_hMN, MN_SPAN_FRQ, ATTR_DIMMED), 1);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_START_FRQ), 80.0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_STOP_FRQ), 110.0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_CENT_FRQ), 95.0);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_SPAN_FRQ), 30.0);
    EXPECT_EQ(Attribute(g_hMN, MN_START_FRQ, ATTR_CTRL_MODE), VAL_VALIDATE);
    // A validating field refuses what lies outside its range.
    EXPECT_LT(headless::EnterValue(g_hMN, MN_START_FRQ, 70001.0), 0);
    // After the refused entry the field still holds 80, so a refusal leaves the previous value in
    // place.
    EXPECT_DOUBLE_EQ(DoubleValue(g_hMN, MN_START_FRQ), 80.0);
    // Six decimals on a MHz field shows frequencies down to the hertz.
    EXPECT_EQ(Attribute(g_hMN, MN_START_FRQ, ATTR_PRECISION), 6);
}

TEST_F(ShellTest, SwitchesAndRingsStartOnTheirDefaultItems)
{
    // The switch's value 2 is not its on value 1, so it sits on its off side, whose text is
    // checked next.
    EXPECT_EQ(IntValue(g_hMN, MN_MEAS_MODE), 2);   // "Single"
    std::string text;
    ASSERT_EQ(GetCtrlAttribute(g_hMN, MN_MEAS_MODE, ATTR_OFF_TEXT, &text), 0);
    EXPECT_EQ(text, "Single");
    EXPECT_EQ(Attribute(g_hMN, MN_MEAS_MODE, ATTR_ON_VALUE), 1);

    EXPECT_EQ(IntValue(g_hMN, MN_DECTOR), 5);      // "RMS"
    int value = 0;
    // The detector ring's first item carries value -1 while the ring starts at value 5, so ring
    // values here are not item indexes.
    ASSERT_EQ(GetValueFromIndex(g_hMN, MN_DECTOR, 0, &value), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(IntValue(g_hMN, MN_RBW), 2);
    EXPECT_EQ(IntValue(g_hMN, MN_VBW), 1);
    EXPECT_EQ(IntValue(g_hMN, MN_REFLEV_FFT), 6);
    EXPECT_EQ(IntValue(g_hCC, CC_RING), 3);
    EXPECT_EQ(IntValue(g_hCC, CC_DENSITY), 4);   // item "1/4"
    EXPECT_EQ(IntValue(g_hMN, MN_PAD), 20);
    EXPECT_EQ(IntValue(g_hRP, RP_CSECOND), 50);
    EXPECT_EQ(IntValue(g_hCC, CC_NUMLINE), 50);
    EXPECT_EQ(IntValue(g_hCC, CC_COLORNUM_4), 0x0099FF);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hRP, RP_RPCAPTIME), 0.5);
    EXPECT_DOUBLE_EQ(DoubleValue(g_hCC, CC_DYNMIN), -50.0);
}

// Labels are compared byte for byte, including the mixed "kHz"/"KHz" spelling and the padded
// spaces, and each ring's item count is checked with them so an added or lost item is caught even
// when the sampled labels match.
TEST_F(ShellTest, RingLabelsAreExactIncludingTheirIrregularities)
{
    const struct {
        int* panel;
        int control;
        int index;
        const char* label;
        int itemCount;
    } cases[] = {
        {&g_hMN, MN_DECTOR, 0, "Auto", 10},
        {&g_hMN, MN_DECTOR, 9, "Cispr Average", 10},
        {&g_hMN, MN_RBW, 3, "300kHz", 20},
        {&g_hMN, MN_RBW, 4, "100KHz", 20},
        {&g_hMN, MN_RBW, 17, "120kHz (EMI 6dB)", 20},
        {&g_hMN, MN_VBW, 16, "30MHz (ZRV/ZRW)", 19},
        {&g_hMN, MN_VBW, 17, "28MHz(ZRY)", 19},
        {&g_hMN, MN_REFLEV_FFT, 0, "0.0316V /-20dBm", 10},
        {&g_hMN, MN_REFLEV_FFT, 8, "3.16V / 20dBm (Only IMP LOW)", 10},
        {&g_hMN, MN_CONN_SET, 2, "Internal", 3},
        {&g_hCC, CC_RING, 8, "Min: -95dBm                   Max: 5dBm", 14},
        {&g_hCC, CC_RING, 13, "User Define", 14},
    };
    // SCOPED_TRACE tags every failure with the expected label, since the table holds several cases
    // per control.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string label;
        ASSERT_EQ(GetLabelFromIndex(*c.panel, c.control, c.index, &label), 0);
        EXPECT_EQ(label, c.label);
        int count = 0;
        ASSERT_EQ(GetNumListItems(*c.panel, c.control, &count), 0);
        EXPECT_EQ(count, c.itemCount);
    }
}

// Each case gives the expected ATTR_DIMMED and ATTR_VISIBLE of one control at start-up; visible 0
// marks controls that only appear in another mode, such as the manual sweep time or the FFT
// reference level.
TEST_F(ShellTest, InitialDimmedAndHiddenStates)
{
    const struct {
        int* panel;
        int control;
        int dimmed;
        int visible;
    } cases[] = {
        {&g_hMN, MN_TCP, 1, 1},          {&g_hMN, MN_PAD, 0, 1},
        {&g_hMN, MN_SWT_IND, 0, 1},      {&g_hMN, MN_SWTIME, 0, 0},
        {&g_hMN, MN_REFLEV_FFT, 0, 0},   {&g_hMN, MN_REFLEV, 0, 1},
        {&g_hMN, MN_RPPLAY, 1, 1},       {&g_hMN, MN_RPRECORD, 1, 1},
        {&g_hMN, MN_RPRESULTSLIDE, 1, 1}, {&g_hMN, MN_RPRECORDTIME, 0, 0},
        {&g_hMN, MN_INFO_PATH, 1, 1},    {&g_hMN, MN_TEST_START, 0, 1},
        {&g_hFS, FS_SP, 1, 1},           {&g_hFS, FS_ZERO_ms, 0, 0},
        {&g_hSG, SG_STARTTIME, 0, 0},    {&g_hSG, SG_CF, 1, 1},
        {&g_hCC, CC_DENSITY, 0, 0},      {&g_hCC, CC_DYNMAX, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(Attribute(*c.panel, c.control, ATTR_DIMMED), c.dimmed);
        EXPECT_EQ(Attribute(*c.panel, c.control, ATTR_VISIBLE), c.visible);
    }
    // The sweep-time read-out is an indicator, so the user cannot type into it.
    EXPECT_EQ(Attribute(g_hMN, MN_SWT_IND, ATTR_CTRL_MODE), VAL_INDICATOR);
    EXPECT_EQ(Attribute(g_hMN, MN_TEST_START, ATTR_LABEL_COLOR), 0x0033FF);
    EXPECT_EQ(Attribute(g_hMN, MN_Y2, ATTR_LABEL_COLOR), 0x505050);
    EXPECT_EQ(Attribute(g_hMN, MN_RPSTOP, ATTR_PICTURE_KIND), PICTURE_STOP);
    EXPECT_EQ(Attribute(g_hMN, MN_TIMER_CNTRL, ATTR_ENABLED), 1);
    double interval = 0;
    // The interval is read as a double; the timer ticks every 0.1 s from the start.
    ASSERT_EQ(GetCtrlAttribute(g_hMN, MN_TIMER_CNTRL, ATTR_INTERVAL, &interval), 0);
    EXPECT_DOUBLE_EQ(interval, 0.1);
}

TEST_F(ShellTest, SpectrumGraphHasTwoColouredMarkersAndItsAxesShowThePanel)
{
    // From the start the axes show what the panel says: 80 … 110 MHz and the
    // 100 dB below the reference level of -20 dBm; the markers keep their
    // places at a third and two thirds of the span.
    EXPECT_EQ(Attribute(g_hFS, FS_GRAPH, ATTR_NUM_CURSORS), 2);
    // Worked example: span 110 - 80 = 30, a third is 10, so cursor 1 sits at 80 + 10 = 90 and
    // cursor 2 at 80 + 20 = 100.
    double x = 0, y = 0;
    ASSERT_EQ(GetGraphCursor(g_hFS, FS_GRAPH, 1, &x, &y), 0);
    EXPECT_NEAR(x, 90.0, 1e-6);
    ASSERT_EQ(GetGraphCursor(g_hFS, FS_GRAPH, 2, &x, &y), 0);
    EXPECT_NEAR(x, 100.0, 1e-6);
    std::string name;
    ASSERT_EQ(GetCtrlAttribute(g_hFS, FS_GRAPH, ATTR_XNAME, &name), 0);
    EXPECT_EQ(name, "Frequency [MHz]");
    // Each axis is also checked for manual scaling, so the shown range comes from the panel and
    // not from autoscaling to the data.
    auto axis = [](int which) {
        int mode = 0;
        double min = 0, max = 0;
        EXPECT_EQ(GetAxisScalingMode(g_hFS, FS_GRAPH, which, &mode, &min, &max), 0);
        EXPECT_EQ(mode, VAL_MANUAL);
        return std::pair{min, max};
    };
    EXPECT_EQ(axis(VAL_XAXIS), (std::pair{80.0, 110.0}));
    // -120 is the reference level -20 minus the 100 dB range.
    EXPECT_EQ(axis(VAL_LEFT_YAXIS), (std::pair{-120.0, -20.0}));
    EXPECT_EQ(Attribute(g_hSG, SG_GRAPH, ATTR_NUM_CURSORS), 0);

    // After each change of the frequencies, the sweep or the level.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_START_FRQ, 85.0), 0);
    EXPECT_EQ(axis(VAL_XAXIS), (std::pair{85.0, 110.0}));
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_REFLEV, -30.0), 0);
    // Same rule after the change: -30 - 100 = -130.
    EXPECT_EQ(axis(VAL_LEFT_YAXIS), (std::pair{-130.0, -30.0}));
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_SWTIME, 40.0), 0);
    // The sweep time is entered first; stop then equals start at 85, a zero span, so the X axis
    // switches to time, 0 to 40.
    ASSERT_EQ(headless::EnterValue(g_hMN, MN_STOP_FRQ, 85.0), 0);
    EXPECT_EQ(axis(VAL_XAXIS), (std::pair{0.0, 40.0})) << "zero span: the sweep time";
    ASSERT_EQ(headless::Press(g_hMN, MN_ANAMODE), 0);
    ASSERT_EQ(headless::ChooseIndex(g_hMN, MN_REFLEV_FFT, 4), 0);
    // Pressing the mode button enters FFT mode, where the left axis follows MN_REFLEV_FFT instead
    // of MN_REFLEV, again spanning 100 dB below it.
    EXPECT_EQ(axis(VAL_LEFT_YAXIS), (std::pair{-100.0, 0.0})) << "FFT mode: its reference level";
}

TEST_F(ShellTest, StartUpShowsAnEmptyHistory)
{
    EXPECT_EQ(HistoryCurLine(), 0);
    EXPECT_EQ(HistoryNumLines(), 50);
    EXPECT_FALSE(PickHistoryLine(0).valid);
    EXPECT_TRUE(headless::GetPlots(g_hSG, SG_GRAPH).empty());
}
