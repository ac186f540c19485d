// The main panel "Tivarel": logo, clock, history switch and zoom along the
// top; the tab control with the two graph sheets; on the right a column of
// four framed groups (connection and run, frequency/level/sweep, markers,
// record and play) and the status text at the bottom right.
//
// The window can be resized: the tab control with the graphs and the status
// line take the room, the column of groups moves with the right edge.

#include <iterator>

#include "ui/callbacks.h"
#include "ui/panel_builder.h"
#include "ui/panel_ids.h"
#include "ui/panels.h"

namespace {

// Only the height and width of this geometry are used: the panel is created at 0,0 and scaled with
// a top and left of 0, and it is centred only at the end of BuildMN.
constexpr PanelGeometry kDesign{VAL_AUTO_CENTER, VAL_AUTO_CENTER, 632, 1231};

// Right-hand column: the group frames, and two columns of fields inside them.
constexpr int kGroupLeft = 891;
// 891 + 330 puts the group frames' right edge at 1221, which leaves 10 pixels before the
// 1231-pixel design width.
constexpr int kGroupWidth = 330;
// 10 pixels inside the group frames' left edge.
constexpr int kCol1 = 901;
// kCol2 + kFieldWidth = 1209 is the right edge that the rows of fields, buttons and sliders in the
// column line up to (for example 1099 + 110 for Meas and 1111 + 98 for Quit).
constexpr int kCol2 = 1061;
constexpr int kFieldWidth = 148;
constexpr int kFieldHeight = 20;
constexpr int kRowStep = 36;   // label above the field, field, gap

// The bottom row under the tab control: the time left of a recording at the
// left, the status right-justified at the right.
constexpr int kBottomRow = 616;
// 616 + 16 = 632, the design height, so the bottom row sits flush with the panel's lower edge.
constexpr int kBottomRowHeight = 16;
// The status text starts at 18 + 150 = 168, just right of this field.
constexpr int kRecordTimeWidth = 150;

// The shortest manual sweep time the field takes, in ms (one microsecond).
constexpr double kShortestSweepTime = 0.001;

// The analyzer's identification, up to the column of groups; a longer text is
// shortened with an ellipsis.
constexpr int kIdnLeft = 670;

// How much narrower than its start size the user can make the window: the
// text of the analyzer's identification beside the Zoom button gives way.
constexpr int kShrinkableWidth = 100;

// Used only for the Start button's label.
constexpr int kSteelBlue = 0x0033FF;
// The same red as marker 1 on the spectrum sheet, so the x1/y1 read-outs match their cursor.
constexpr int kRed = 0xFF0000;
// The same grey as marker 2 on the spectrum sheet, for the x2/y2 read-outs.
constexpr int kDarkGrey = 0x505050;

}  // namespace

// Controls must be added in the exact order of their MN_ identifiers, because the builder checks
// each number as it comes out. That is why frames and labels are sometimes created after the
// controls they belong to.
int BuildMN(int parentPanel)
{
    // Created at 0,0 at the design size; it is scaled and then centred further down.
    PanelBuilder b(parentPanel, "Tivarel", "MN", 0, 0, kDesign.height, kDesign.width);

    // ---- top band
    b.add(MN_PICTURE_3, "PICTURE_3", CTRL_PICTURE, "", 8, 12, 177, 44).picture(PICTURE_LOGO)
        .attr(ATTR_ACCESSIBLE_NAME, "Tivarel logo");
    b.add(MN_TIME, "TIME", CTRL_STRING, "Current Time:", 28, 205, 90, kFieldHeight, VAL_STRING).value("");
    b.add(MN_SPECDIAGCHECK, "SPECDIAGCHECK", CTRL_CHECK_BOX, "Spectrum History __Diagram On/Off", 30, 318, 16, 16)
        .value(0);
    // As elsewhere, "__" marks the letter that follows it as the mnemonic.
    b.add(MN_ZOOMIN, "ZOOMIN", CTRL_TOGGLE_BUTTON, "", 26, 560, 90, 24)
        .states("__Zoom", "Un__Zoom").value(0).attr(ATTR_ACCESSIBLE_NAME, "Zoom").callback(CB_Zoom);
    // The interval is in seconds, so TimerControlCB runs ten times a second. Its left of 860 is
    // below kGroupLeft, so the anchor loop leaves it alone.
    b.add(MN_TIMER_CNTRL, "TIMER_CNTRL", CTRL_TIMER, "Time Controller (secs)", 8, 860)
        .attr(ATTR_INTERVAL, 0.1).attr(ATTR_ENABLED, 1).callback(TimerControlCB);

    // ---- connection and run
    // Far enough below the connection choices for the label in large fonts.
    constexpr int kAddressRow = 60;
    // The ring's values 0, 1 and 2 are the connection kind; PAD and TCP report to the same
    // Conn_Set_CB.
    b.add(MN_CONN_SET, "CONN_SET", CTRL_RING_SLIDE, "Connection Setup", 22, kCol1, 180, 22, VAL_INTEGER)
        .items({{"GPIB", 0}, {"LAN", 1}, {"Internal", 2}}).index(0).callback(Conn_Set_CB);
    b.add(MN_PAD, "PAD", CTRL_NUMERIC, "Primary Address", kAddressRow, kCol1, 90, kFieldHeight, VAL_INTEGER)
        .intRange(0, 65535, 1).attr(ATTR_PRECISION, 0).value(20).callback(Conn_Set_CB);
    // In the second column: "Primary Address" in large fonts needs the room.
    b.add(MN_TCP, "TCP", CTRL_STRING, "TCP/IP Addr.", kAddressRow, kCol2, kFieldWidth, kFieldHeight, VAL_STRING)
        .value("192.168.0.1").callback(Conn_Set_CB).dimmed();
    // The switch's values are 2 for Single and 1 for Cont, and it starts at 2 (Single).
    b.add(MN_MEAS_MODE, "MEAS_MODE", CTRL_BINARY_SWITCH, "Meas", 22, 1099, 110, 22, VAL_INTEGER)
        .switchStates("Single", 2, "Cont", 1).value(2).callback(MeasMode_CB);
    b.add(MN_TEST_START, "TEST_START", CTRL_COMMAND_BUTTON, "__Start", 84, kCol1, 98, 24)
        .labelColor(kSteelBlue).callback(Test_StartCB);
    b.add(MN_STOP, "STOP", CTRL_COMMAND_BUTTON, "Sto__p", 84, 1006, 98, 24).labelColor(kRed).callback(Stop_CB);
    b.add(MN_QUIT, "QUIT", CTRL_COMMAND_BUTTON, "__Quit", 84, 1111, 98, 24).callback(QuitCB);
    // Frames the first group from 4 to 116; it is added after its contents to keep the numbering.
    b.add(MN_DECORATION_9, "DECORATION_9", CTRL_DECORATION, "", 4, kGroupLeft, kGroupWidth, 112)
        .attr(ATTR_ACCESSIBLE_NAME, "Connection and run");

    // ---- frequency, level and sweep
    constexpr int kModeRow = 142;
    // 142 + 38 = 180, so the label of the start/stop row clears the mode switch.
    constexpr int kRow1 = kModeRow + 38;   // start / stop
    // It starts at Start (0), which matches the start and stop fields being live while the centre
    // and span fields start dimmed.
    b.add(MN_STARTSTOP, "STARTSTOP", CTRL_BINARY_SWITCH, "Freq Mode", kModeRow, kCol2, kFieldWidth, 22, VAL_INTEGER)
        .switchStates("Start", 0, "Cent", 1).value(0).callback(StartStopFreq_CB);
    b.add(MN_START_FRQ, "START_FRQ", CTRL_NUMERIC, "Start Freq [MHz]", kRow1, kCol1, kFieldWidth, kFieldHeight,
          VAL_DOUBLE)
        .mode(VAL_VALIDATE).range(-700.0, 70000.0, 1.0, 6).value(80.0).callback(StartStopFreq_CB);
    // The defaults 80 and 110 give a span of 30 and a centre of 95, the same values the dimmed
    // span and centre fields start with.
    b.add(MN_STOP_FRQ, "STOP_FRQ", CTRL_NUMERIC, "Stop Freq [MHz]", kRow1, kCol2, kFieldWidth, kFieldHeight,
          VAL_DOUBLE)
        .mode(VAL_VALIDATE).range(-70.0, 70000.0, 1.0, 6).value(110.0).callback(StartStopFreq_CB);
    b.add(MN_CENT_FRQ, "CENT_FRQ", CTRL_NUMERIC, "Cent Freq [MHz]", kRow1 + kRowStep, kCol1, kFieldWidth,
          kFieldHeight, VAL_DOUBLE)
        .mode(VAL_VALIDATE).range(-70.0, 30000.0, 1.0, 6).value(95.0).callback(StartStopFreq_CB).dimmed();
    b.add(MN_SPAN_FRQ, "SPAN_FRQ", CTRL_NUMERIC, "Freq Span[MHz]", kRow1 + kRowStep, kCol2, kFieldWidth,
          kFieldHeight, VAL_DOUBLE)
        .mode(VAL_VALIDATE).range(0.0, 26000.0, 1.0, 6).value(30.0).callback(StartStopFreq_CB).dimmed();
    // index() picks by position, not by value: position 2 is "1MHz".
    b.add(MN_RBW, "RBW", CTRL_RING, "RBW", kRow1 + 2 * kRowStep, kCol1, kFieldWidth, kFieldHeight, VAL_INTEGER)
        .items({{"10MHz", 0},  {"3MHz", 1},           {"1MHz", 2},        {"300kHz", 3},
                {"100KHz", 4}, {"30KHz", 5},          {"10KHz", 6},       {"3KHz", 7},
                {"1KHz", 8},   {"300Hz", 9},          {"100Hz", 10},      {"30Hz", 11},
                {"10Hz", 12},  {"50MHz(ZRV/ZRW)", 13}, {"40MHz(ZRY)", 14}, {"28MHz(ZRY)", 15},
                {"20MHz(ZRV/ZRW/ZRY)", 16}, {"120kHz (EMI 6dB)", 17}, {"9kHz (EMI 6dB)", 18},
                {"200Hz (EMI 6dB)", 19}})
        .index(2);
    // Position 1 is "3MHz".
    b.add(MN_VBW, "VBW", CTRL_RING, "VBW", kRow1 + 2 * kRowStep, kCol2, kFieldWidth, kFieldHeight, VAL_INTEGER)
        .items({{"10MHz", 0},  {"3MHz", 1},  {"1MHz", 2},  {"300kHz", 3}, {"100KHz", 4},
                {"30KHz", 5},  {"10KHz", 6}, {"3KHz", 7},  {"1KHz", 8},   {"300Hz", 9},
                {"100Hz", 10}, {"30Hz", 11}, {"10Hz", 12}, {"3Hz", 13},   {"1Hz", 14},
                {"40MHz(ZRY)", 15}, {"30MHz (ZRV/ZRW)", 16}, {"28MHz(ZRY)", 17}, {"20MHz (ZRV/ZRW/ZRY)", 18}})
        .index(1);
    // Shares its place and LevelSettings_CB with the hidden REFLEV_FFT ring, which is added later.
    b.add(MN_REFLEV, "REFLEV", CTRL_NUMERIC, "Ref_Lev (dBm)", kRow1 + 3 * kRowStep, kCol1, kFieldWidth,
          kFieldHeight, VAL_DOUBLE)
        .range(-80.0, 107.0, 1.0, 2).value(-20.0).callback(LevelSettings_CB);
    // Here position and value differ by one because "Auto" has value -1; index 6 selects "RMS",
    // whose value is 5.
    b.add(MN_DECTOR, "DECTOR", CTRL_RING, "Detector", kRow1 + 3 * kRowStep, kCol2, kFieldWidth, kFieldHeight,
          VAL_INTEGER)
        .items({{"Auto", -1}, {"Auto Peak", 0}, {"Average", 1}, {"PositivePeak", 2}, {"NegativePeak", 3},
                {"Sample", 4}, {"RMS", 5}, {"Quasi Peak", 6}, {"Cispr RMS", 7}, {"Cispr Average", 8}})
        .index(6);
    b.add(MN_LEVOFF, "LEVOFF", CTRL_NUMERIC, "Level Offset", kRow1 + 4 * kRowStep, kCol1, kFieldWidth,
          kFieldHeight, VAL_DOUBLE)
        .unbounded(1.0, 2).value(0.0);
    b.add(MN_REFERENCE, "REFERENCE", CTRL_RING, "Reference", kRow1 + 4 * kRowStep, kCol2, kFieldWidth,
          kFieldHeight, VAL_INTEGER)
        .items({{"Internal", 0}, {"External", 1}}).index(0);
    // 180 + 5*36 - 6 = 354: the row moves up by 6 because the check box and fields in it carry no
    // label above them.
    constexpr int kSweepRow = kRow1 + 5 * kRowStep - 6;   // no labels above this row
    b.add(MN_SWT, "SWT", CTRL_CHECK_BOX, "SWT __Man", kSweepRow + 2, kCol1, 16, 16).value(0).callback(SWTActive_CB);
    // Shares its rectangle (left 993, width 116) with the hidden manual SWTIME field; this one
    // only shows a value and takes any non-negative number.
    b.add(MN_SWT_IND, "SWT_IND", CTRL_NUMERIC, "", kSweepRow, kCol1 + 92, 116, kFieldHeight, VAL_DOUBLE)
        .mode(VAL_INDICATOR).minOnly(0.0, 1.0, 4).value(500.0).attr(ATTR_ACCESSIBLE_NAME, "Sweep time");
    // Its minimum is kShortestSweepTime rather than the indicator's 0.
    b.add(MN_SWTIME, "SWTIME", CTRL_NUMERIC, "", kSweepRow, kCol1 + 92, 116, kFieldHeight, VAL_DOUBLE)
        .minOnly(kShortestSweepTime, 1.0, 4).value(500.0).attr(ATTR_ACCESSIBLE_NAME, "Sweep time (manual)")
        .callback(StartStopFreq_CB).hidden();

    // ---- markers
    constexpr int kMarkerTop = 390;
    // 390 + 40 = 430 leaves room for the Abs/Rel toggle and the "Marker position" text above the
    // first read-out row.
    constexpr int kMarkerRow1 = kMarkerTop + 40;
    constexpr int kMarkerRow2 = kMarkerRow1 + kRowStep;
    constexpr int kReadoutWidth = 116;
    // At kCol1 + 20 the read-out leaves room for the 18-pixel "x1" text at kCol1.
    b.add(MN_X1, "X1", CTRL_NUMERIC, "MHz", kMarkerRow1, kCol1 + 20, kReadoutWidth, kFieldHeight, VAL_DOUBLE)
        .mode(VAL_INDICATOR).labelColor(kRed).unbounded(1.0, 6).value(0.0).attr(ATTR_ACCESSIBLE_NAME, "x1");
    b.add(MN_X2, "X2", CTRL_NUMERIC, "MHz", kMarkerRow2, kCol1 + 20, kReadoutWidth, kFieldHeight, VAL_DOUBLE)
        .mode(VAL_INDICATOR).labelColor(kDarkGrey).unbounded(1.0, 6).value(0.0).attr(ATTR_ACCESSIBLE_NAME, "x2");
    // The x/y text labels are created in the order their identifiers need, not row by row.
    b.add(MN_TIME02_3, "TIME02_3", CTRL_TEXT_MSG, "x2", kMarkerRow2 + 2, kCol1, 18, 16).value("x2");
    b.add(MN_TIME02_5, "TIME02_5", CTRL_TEXT_MSG, "y2", kMarkerRow2 + 2, kCol2, 18, 16).value("y2");
    b.add(MN_TIME02_4, "TIME02_4", CTRL_TEXT_MSG, "y1", kMarkerRow1 + 2, kCol2, 18, 16).value("y1");
    b.add(MN_TIME02_2, "TIME02_2", CTRL_TEXT_MSG, "x1", kMarkerRow1 + 2, kCol1, 18, 16).value("x1");
    b.add(MN_Y1, "Y1", CTRL_NUMERIC, "dBm", kMarkerRow1, kCol2 + 20, kReadoutWidth, kFieldHeight, VAL_DOUBLE)
        .mode(VAL_INDICATOR).labelColor(kRed).unbounded(1.0, 2).value(0.0).attr(ATTR_ACCESSIBLE_NAME, "y1");
    b.add(MN_Y2, "Y2", CTRL_NUMERIC, "dBm", kMarkerRow2, kCol2 + 20, kReadoutWidth, kFieldHeight, VAL_DOUBLE)
        .mode(VAL_INDICATOR).labelColor(kDarkGrey).unbounded(1.0, 2).value(0.0).attr(ATTR_ACCESSIBLE_NAME, "y2");
    // Sits at 394 with its right edge at 1209, and uses UpdateMarker_CB, the same callback as the
    // spectrum graph.
    b.add(MN_RELA01, "RELA01", CTRL_TOGGLE_BUTTON, "", kMarkerTop + 4, 1149, 60, 20)
        .states("__Abs", "R__el").value(0).attr(ATTR_ACCESSIBLE_NAME, "Marker values absolute or relative")
        .callback(UpdateMarker_CB);
    // An inner frame from 412 to 492 around both read-out rows, which end at 466 + 20 = 486.
    b.add(MN_DECORATION_10, "DECORATION_10", CTRL_DECORATION, "", kMarkerRow1 - 18, kGroupLeft + 6,
          kGroupWidth - 12, 2 * kRowStep + 8)
        .attr(ATTR_ACCESSIBLE_NAME, "Marker read-outs");

    // ---- record and play
    constexpr int kRecordTop = 498;
    constexpr int kRecordRow1 = kRecordTop + 18;
    constexpr int kRecordRow2 = kRecordRow1 + 26;
    // 542 + 42 = 584 leaves room under the buttons for the labels of the speed slider and the
    // replay time.
    constexpr int kRecordRow3 = kRecordRow2 + 42;
    constexpr int kSpeedWidth = 120;
    // 901 + 120 + 8 = 1029, just right of the speed slider.
    constexpr int kReplayTimeLeft = kCol1 + kSpeedWidth + 8;
    // Starts at kCol1 + 22, right of the RPCHECK box, and ends at 1141, before the Conf button at
    // 1149.
    b.add(MN_INFO_PATH, "INFO_PATH", CTRL_STRING, "PlayFile:", kRecordRow1, kCol1 + 22, 218, kFieldHeight,
          VAL_STRING)
        .value("").callback(PlayFile_CB).dimmed();
    // The markers' outer frame: top 386, height 466 + 20 + 8 - 386 = 108, so it ends at 494, just
    // above the record group at 498. It is added here because of its number.
    b.add(MN_DECORATION_11, "DECORATION_11", CTRL_DECORATION, "", kMarkerTop - 4, kGroupLeft, kGroupWidth,
          kMarkerRow2 + kFieldHeight + 8 - (kMarkerTop - 4))
        .attr(ATTR_ACCESSIBLE_NAME, "Markers");
    b.add(MN_RPCONFIGURE, "RPCONFIGURE", CTRL_COMMAND_BUTTON, "__Conf", kRecordRow1 - 1, 1149, 60, 22)
        .callback(CB_RPConfigure).dimmed();
    // The four picture buttons sit at kCol1 + 0, 34, 68 and 102, each 30 wide with 4-pixel gaps,
    // in the order play, pause, stop, record.
    b.add(MN_RPPLAY, "RPPLAY", CTRL_PICTURE_BUTTON, "", kRecordRow2, kCol1, 30, 26)
        .picture(PICTURE_PLAY).attr(ATTR_ACCESSIBLE_NAME, "Play").callback(CB_RPPlay).dimmed();
    b.add(MN_RPPAUSE, "RPPAUSE", CTRL_PICTURE_BUTTON, "", kRecordRow2, kCol1 + 34, 30, 26)
        .picture(PICTURE_PAUSE).attr(ATTR_ACCESSIBLE_NAME, "Pause").callback(CB_RPPause).dimmed();
    // It runs from -10 to 10 and starts at 1.
    b.add(MN_RPSPEEDSLIDE, "RPSPEEDSLIDE", CTRL_NUMERIC_HSLIDE, "Speed:", kRecordRow3, kCol1, kSpeedWidth, kFieldHeight,
          VAL_INTEGER)
        .intRange(-10, 10, 1).attr(ATTR_PRECISION, 0).value(1).callback(CB_RPSpeedSlide).dimmed();
    b.add(MN_MARKER, "MARKER", CTRL_TEXT_MSG, "Marker position", kMarkerTop + 6, kCol1, 160, 16)
        .value("Marker position");
    // Left 1045, width 164, so it ends at 1209 with the other rows.
    b.add(MN_RPRESULTSLIDE, "RPRESULTSLIDE", CTRL_NUMERIC_HSLIDE, "", kRecordRow2 + 3, kCol1 + 144, 164,
          kFieldHeight, VAL_FLOAT)
        .range(0.0, 100.0, 1.0, 0).value(1.0).attr(ATTR_ACCESSIBLE_NAME, "Play section")
        .callback(CB_RPResSlide).dimmed();
    // Shares the bottom row with the status text and starts hidden.
    b.add(MN_RPRECORDTIME, "RPRECORDTIME", CTRL_STRING, "", kBottomRow, 12, kRecordTimeWidth, kBottomRowHeight,
          VAL_STRING)
        .value("").attr(ATTR_ACCESSIBLE_NAME, "Recording time left").hidden();
    // Wide enough for the longest time stamp, "2026.12.17_14:51:36_250".
    b.add(MN_RPTIME, "RPTIME", CTRL_STRING, "ReplayTime:", kRecordRow3, kReplayTimeLeft,
          kCol2 + kFieldWidth - kReplayTimeLeft, kFieldHeight,
          VAL_STRING)
        .value("").dimmed();
    // Left 168, width 891 + 330 - 168 = 1053, so it ends at 1221, the right edge of the group
    // frames, and its right-justified text lines up with them.
    b.add(MN_TEXTMSG, "TEXTMSG", CTRL_TEXT_MSG, "Status:", kBottomRow, 18 + kRecordTimeWidth,
          kGroupLeft + kGroupWidth - (18 + kRecordTimeWidth), kBottomRowHeight)
        .value("Status:").attr(ATTR_TEXT_JUSTIFY, VAL_RIGHT_JUSTIFIED);
    b.add(MN_RPRECORD, "RPRECORD", CTRL_PICTURE_BUTTON, "", kRecordRow2, kCol1 + 102, 30, 26)
        .picture(PICTURE_RECORD).attr(ATTR_ACCESSIBLE_NAME, "Record").callback(CB_RPRecord).dimmed();
    // Height 584 + 20 + 6 - 498 = 112, so the frame ends at 610, above the bottom row at 616.
    b.add(MN_DECORATION_13, "DECORATION_13", CTRL_DECORATION, "", kRecordTop, kGroupLeft, kGroupWidth,
          kRecordRow3 + kFieldHeight + 6 - kRecordTop)
        .attr(ATTR_ACCESSIBLE_NAME, "Record and play");
    b.add(MN_RPSTOP, "RPSTOP", CTRL_PICTURE_BUTTON, "", kRecordRow2, kCol1 + 68, 30, 26)
        .picture(PICTURE_STOP).attr(ATTR_ACCESSIBLE_NAME, "Stop playing or recording").callback(CB_RPStop).dimmed();

    // ---- the tab control's place, and the controls added late
    b.add(MN_CANVAS, "CANVAS", CTRL_CANVAS, "", 99, 12, 869, 517).picture(PICTURE_CANVAS_BACKGROUND)
        .attr(ATTR_ACCESSIBLE_NAME, "Graphs");
    b.add(MN_RPCHECK, "RPCHECK", CTRL_CHECK_BOX, "", kRecordRow1 + 2, kCol1, 16, 16)
        .value(0).attr(ATTR_ACCESSIBLE_NAME, "Record and play on/off").callback(CB_RPCheck);
    // Shares the mode row with STARTSTOP, one field per column.
    b.add(MN_ANAMODE, "ANAMODE", CTRL_TOGGLE_BUTTON, "", kModeRow, kCol1, kFieldWidth, 22)
        .states("Analyze__r", "FFT (Z__RV/ZRT)").value(0).attr(ATTR_ACCESSIBLE_NAME, "Analyzer mode")
        .callback(CB_FFTMode);
    // Shares REFLEV's rectangle and callback and starts hidden; index 6 is "1V / 10dBm".
    b.add(MN_REFLEV_FFT, "REFLEV_FFT", CTRL_RING, "Ref_Lev (FFT)  ", kRow1 + 3 * kRowStep, kCol1, kFieldWidth,
          kFieldHeight, VAL_INTEGER)
        .items({{"0.0316V /-20dBm", 0}, {"0.0562V / -15dBm", 1}, {"0.1V / -10dBm", 2}, {"0.178V /-5dBm", 3},
                {"0.316V / 0dBm", 4}, {"0.562V / 5dBm", 5}, {"1V / 10dBm", 6}, {"1.78V / 15dBm", 7},
                {"3.16V / 20dBm (Only IMP LOW)", 8}, {"5.62V / 25dBm (Only IMP LOW)", 9}})
        .index(6).callback(LevelSettings_CB).hidden();
    b.add(MN_SWT_UNIT, "SWT_UNIT", CTRL_TEXT_MSG, "(ms)", kSweepRow + 2, kCol1 + 214, 40, 16).value("(ms)");
    // Left 670, width 891 - 6 - 670 = 215, so it ends 6 pixels before the column.
    b.add(MN_IDN_STRING, "IDN_STRING", CTRL_TEXT_MSG, "", 32, kIdnLeft, kGroupLeft - 6 - kIdnLeft, 16).value("")
        .attr(ATTR_ACCESSIBLE_NAME, "Analyzer identification");
    b.add(MN_TEXTMSG_2, "TEXTMSG_2", CTRL_TEXT_MSG, "Mode", kModeRow - 16, kCol1, 60, 14).value("Mode");
    // Top 120, height 354 + 20 + 8 - 120 = 262, so this frame ends at 382, above the markers frame
    // at 386.
    b.add(MN_DECORATION_12, "DECORATION_12", CTRL_DECORATION, "", 120, kGroupLeft, kGroupWidth,
          kSweepRow + kFieldHeight + 8 - 120)
        .attr(ATTR_ACCESSIBLE_NAME, "Frequency, level and sweep");

    // ---- resizing: which edges each control follows
    if (b.ok()) {
        const int p = b.panel();
        // The loop relies on the identifiers from MN_PICTURE_3 to MN_DECORATION_12 being
        // contiguous. It runs before the panel is scaled, so the lefts it reads are the ones set
        // above, and any control or frame starting at or right of 891 follows the right edge.
        for (int id = MN_PICTURE_3; id <= MN_DECORATION_12; ++id) {
            int left = 0;
            b.check(GetCtrlAttribute(p, id, ATTR_LEFT, &left));
            if (left >= kGroupLeft) b.check(SetCtrlAttribute(p, id, ATTR_ANCHOR, VAL_ANCHOR_RIGHT | VAL_ANCHOR_TOP));
        }
        // Follows both sides, so it narrows as the window does; this is the room the minimum width
        // gives away.
        b.check(SetCtrlAttribute(p, MN_IDN_STRING, ATTR_ANCHOR, VAL_ANCHOR_LEFT | VAL_ANCHOR_RIGHT | VAL_ANCHOR_TOP));
        // The tab control's place grows in every direction with the window.
        b.check(SetCtrlAttribute(p, MN_CANVAS, ATTR_ANCHOR, VAL_ANCHOR_ALL));
        b.check(SetCtrlAttribute(p, MN_RPRECORDTIME, ATTR_ANCHOR, VAL_ANCHOR_LEFT | VAL_ANCHOR_BOTTOM));
        b.check(SetCtrlAttribute(p, MN_TEXTMSG, ATTR_ANCHOR, VAL_ANCHOR_LEFT | VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM));
    }

    // ---- keyboard order: the top band, the graphs, then the column of
    // groups from top to bottom, each row from left to right
    constexpr int kTabOrder[] = {
        MN_TIME,      MN_SPECDIAGCHECK, MN_ZOOMIN,     MN_CANVAS,        MN_CONN_SET,     MN_MEAS_MODE,
        MN_PAD,       MN_TCP,           MN_TEST_START, MN_STOP,          MN_QUIT,         MN_ANAMODE,
        MN_STARTSTOP, MN_START_FRQ,     MN_STOP_FRQ,   MN_CENT_FRQ,      MN_SPAN_FRQ,     MN_RBW,
        MN_VBW,       MN_REFLEV,        MN_REFLEV_FFT, MN_DECTOR,        MN_LEVOFF,       MN_REFERENCE,
        MN_SWT,       MN_SWTIME,        MN_RELA01,     MN_RPCHECK,       MN_INFO_PATH,    MN_RPCONFIGURE,
        MN_RPPLAY,    MN_RPPAUSE,       MN_RPSTOP,     MN_RPRECORD,      MN_RPRESULTSLIDE, MN_RPSPEEDSLIDE,
        MN_RPTIME,    MN_RPRECORDTIME,
    };
    // Stops at the first failure, because b.ok() is tested before each position.
    for (int position = 0; b.ok() && position < static_cast<int>(std::size(kTabOrder)); ++position)
        b.check(SetCtrlAttribute(b.panel(), kTabOrder[position], ATTR_CTRL_TAB_POSITION, position));

    // The window's close box goes to the Quit button.
    b.panelAttr(ATTR_CLOSE_CTRL, MN_QUIT);
    // Scaled with a top and left of 0, not kDesign's auto-centre values; centring happens last.
    if (b.ok()) b.check(ScalePanelToScreen(b.panel(), PanelGeometry{0, 0, kDesign.height, kDesign.width}));
    // The size the window starts with may grow; it shrinks only in width,
    // as far as the identification text gives way.
    if (b.ok()) {
        // Reads the size after scaling, so the limits below are in screen pixels.
        int width = 0, height = 0;
        b.check(GetPanelAttribute(b.panel(), ATTR_PANEL_WIDTH, &width));
        b.check(GetPanelAttribute(b.panel(), ATTR_PANEL_HEIGHT, &height));
        // The 100 design pixels are scaled in proportion, with integer division: at width 1231 the
        // minimum is 1231 - 100 = 1131, and at 1539 it is 1539 - 153900/1231 = 1539 - 125 = 1414.
        // The minimum height is the full height, so the window can only grow vertically.
        b.panelAttr(ATTR_PANEL_MIN_WIDTH, width - width * kShrinkableWidth / kDesign.width)
            .panelAttr(ATTR_PANEL_MIN_HEIGHT, height)
            .panelAttr(ATTR_SIZABLE, 1);
    }
    // The main window is centred on the screen whatever its size.
    b.panelAttr(ATTR_PANEL_TOP, VAL_AUTO_CENTER).panelAttr(ATTR_PANEL_LEFT, VAL_AUTO_CENTER);
    // Returns whatever the builder reports after every step above, including any failed check.
    return b.result();
}
