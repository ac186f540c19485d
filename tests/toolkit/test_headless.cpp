// The toolkit through its headless front end: values, ranges, rings,
// attributes, events, menus, popups answered from a script, graphs, canvases.
#include "toolkit/headless.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Recorded {
    int panel, control, event, data1, data2;
};
std::vector<Recorded> g_events;

int RecordEvent(int panel, int control, int event, void*, int data1, int data2) {
    g_events.push_back({panel, control, event, data1, data2});
    return 0;
}

class HeadlessToolkit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(headless::Init(), 0);
        g_events.clear();
    }
    void TearDown() override { CloseToolkit(); }
};

TEST_F(HeadlessToolkit, HandlesCountFromOneAndControlsFromTwo) {
    int a = NewPanel(0, "A", 10, 10, 100, 200);
    int b = NewPanel(a, "B", 10, 10, 100, 200);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(NewCtrl(a, CTRL_NUMERIC, "x", 0, 0), 2);
    EXPECT_EQ(NewCtrl(a, CTRL_STRING, "y", 0, 0), 3);
    EXPECT_EQ(NewCtrl(b, CTRL_RING, "z", 0, 0), 2);
    int bar = NewMenuBar(a);
    int menu = NewMenu(bar, "__File", -1);
    EXPECT_EQ(menu, 2);
    EXPECT_EQ(NewMenuItem(bar, menu, "__Open", -1, 0, nullptr, nullptr), 3);
    EXPECT_EQ(InsertSeparator(bar, menu, -1), 4);
    EXPECT_EQ(NewMenuItem(bar, menu, "__Quit", -1, 0, nullptr, nullptr), 5);
    EXPECT_EQ(NewMenu(bar, "Help", -1), 6);
    // Handles are the same after a restart.
    CloseToolkit();
    ASSERT_EQ(headless::Init(), 0);
    EXPECT_EQ(NewPanel(0, "A", 0, 0, 10, 10), 1);
}

TEST_F(HeadlessToolkit, ValuesKeepTheirTypeAndRange) {
    int p = NewPanel(0, "P", 0, 0, 100, 100);
    int number = NewCtrl(p, CTRL_NUMERIC, "Freq", 0, 0, VAL_DOUBLE);
    int count = NewCtrl(p, CTRL_NUMERIC, "Count", 0, 0, VAL_INTEGER);
    int text = NewCtrl(p, CTRL_STRING, "Name", 0, 0);
    SetCtrlAttribute(p, number, ATTR_MIN_VALUE, -700.0);
    SetCtrlAttribute(p, number, ATTR_MAX_VALUE, 70000.0);
    SetCtrlAttribute(p, count, ATTR_MIN_VALUE, 0);
    SetCtrlAttribute(p, count, ATTR_MAX_VALUE, 59);

    struct Case {
        int control;
        double set, expected;
    } cases[] = {
        {number, 80.5, 80.5}, {number, -1000, -700}, {number, 1e9, 70000},
        {count, 12.6, 13},    {count, -5, 0},        {count, 100, 59},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetCtrlVal(p, c.control, c.set), 0);
        double got = 0;
        ASSERT_EQ(GetCtrlVal(p, c.control, &got), 0);
        EXPECT_DOUBLE_EQ(got, c.expected) << "control " << c.control << " set " << c.set;
    }
    int asInt = 0;
    EXPECT_EQ(GetCtrlVal(p, count, &asInt), 0);
    EXPECT_EQ(asInt, 59);

    EXPECT_EQ(SetCtrlVal(p, text, "hello"), 0);
    std::string s;
    EXPECT_EQ(GetCtrlVal(p, text, &s), 0);
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(SetCtrlVal(p, text, 5), TK_ERR_TYPE_MISMATCH);
    EXPECT_EQ(GetCtrlVal(p, number, &s), TK_ERR_TYPE_MISMATCH);
    EXPECT_EQ(SetCtrlVal(p, 99, 1), TK_ERR_BAD_CONTROL);
    EXPECT_EQ(SetCtrlVal(99, number, 1), TK_ERR_BAD_PANEL);

    double minimum = 0;
    EXPECT_EQ(GetCtrlAttribute(p, number, ATTR_MIN_VALUE, &minimum), 0);
    EXPECT_EQ(minimum, -700);
}

TEST_F(HeadlessToolkit, UserEntryHonoursValidateModeAndCommits) {
    int p = NewPanel(0, "P", 0, 0, 100, 100);
    int validated = NewCtrl(p, CTRL_NUMERIC, "Start", 0, 0, VAL_DOUBLE);
    int hot = NewCtrl(p, CTRL_NUMERIC, "Level", 0, 0, VAL_DOUBLE);
    int display = NewCtrl(p, CTRL_NUMERIC, "Shown", 0, 0, VAL_DOUBLE);
    for (int c : {validated, hot}) {
        SetCtrlAttribute(p, c, ATTR_MIN_VALUE, 0.0);
        SetCtrlAttribute(p, c, ATTR_MAX_VALUE, 100.0);
        InstallCtrlCallback(p, c, RecordEvent, nullptr);
    }
    SetCtrlAttribute(p, validated, ATTR_CTRL_MODE, VAL_VALIDATE);
    SetCtrlAttribute(p, display, ATTR_CTRL_MODE, VAL_INDICATOR);
    SetCtrlVal(p, validated, 50.0);

    EXPECT_EQ(headless::EnterValue(p, validated, 150.0), TK_ERR_BAD_VALUE);
    double v = 0;
    GetCtrlVal(p, validated, &v);
    EXPECT_EQ(v, 50.0);
    EXPECT_TRUE(g_events.empty());

    EXPECT_EQ(headless::EnterValue(p, validated, 75.0), 0);
    EXPECT_EQ(headless::EnterValue(p, hot, 150.0), 0);   // held to the range
    GetCtrlVal(p, hot, &v);
    EXPECT_EQ(v, 100.0);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].control, validated);
    EXPECT_EQ(g_events[0].event, EVENT_COMMIT);
    EXPECT_EQ(g_events[1].control, hot);

    EXPECT_EQ(headless::EnterValue(p, display, 1.0), TK_ERR_BAD_CONTROL);
    SetInputMode(p, hot, 0);
    EXPECT_EQ(headless::EnterValue(p, hot, 1.0), TK_ERR_BAD_CONTROL);
}

TEST_F(HeadlessToolkit, RingsSwitchesAndToggles) {
    int p = NewPanel(0, "P", 0, 0, 100, 100);
    int ring = NewCtrl(p, CTRL_RING, "Detector", 0, 0);
    const char* labels[] = {"Auto", "Auto Peak", "Average"};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(InsertListItem(p, ring, -1, labels[i], i - 1), 0);
    int value = 99;
    GetCtrlVal(p, ring, &value);
    EXPECT_EQ(value, -1);   // the first item is chosen
    EXPECT_EQ(SetCtrlIndex(p, ring, 2), 0);
    GetCtrlVal(p, ring, &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SetCtrlVal(p, ring, 0), 0);
    int index = -1;
    GetCtrlIndex(p, ring, &index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(SetCtrlVal(p, ring, 7), TK_ERR_BAD_VALUE);
    std::string label;
    EXPECT_EQ(GetLabelFromIndex(p, ring, 1, &label), 0);
    EXPECT_EQ(label, "Auto Peak");
    int count = 0;
    GetNumListItems(p, ring, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(SetCtrlIndex(p, ring, 3), TK_ERR_BAD_VALUE);
    EXPECT_EQ(headless::ChooseIndex(p, ring, 0), 0);
    GetCtrlVal(p, ring, &value);
    EXPECT_EQ(value, -1);

    int sw = NewCtrl(p, CTRL_BINARY_SWITCH, "Meas", 0, 0);
    SetCtrlAttribute(p, sw, ATTR_OFF_VALUE, 2);
    SetCtrlAttribute(p, sw, ATTR_ON_VALUE, 1);
    SetCtrlAttribute(p, sw, ATTR_OFF_TEXT, "Single");
    SetCtrlAttribute(p, sw, ATTR_ON_TEXT, "Cont");
    GetCtrlVal(p, sw, &value);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(headless::Press(p, sw), 0);
    GetCtrlVal(p, sw, &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(SetCtrlVal(p, sw, 5), TK_ERR_BAD_VALUE);

    int toggle = NewCtrl(p, CTRL_TOGGLE_BUTTON, "", 0, 0);
    SetCtrlAttribute(p, toggle, ATTR_OFF_TEXT, "Zoom");
    SetCtrlAttribute(p, toggle, ATTR_ON_TEXT, "UnZoom");
    InstallCtrlCallback(p, toggle, RecordEvent, nullptr);
    EXPECT_EQ(headless::Press(p, toggle), 0);
    GetCtrlVal(p, toggle, &value);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].event, EVENT_COMMIT);
}

TEST_F(HeadlessToolkit, AccessibleNamesDropMnemonicsAndNamePictures) {
    int p = NewPanel(0, "P", 0, 0, 100, 100);
    int start = NewCtrl(p, CTRL_COMMAND_BUTTON, "__Start", 0, 0);
    int play = NewCtrl(p, CTRL_PICTURE_BUTTON, "", 0, 0);
    SetCtrlAttribute(p, play, ATTR_PICTURE_KIND, PICTURE_PLAY);
    std::string name;
    GetCtrlAttribute(p, start, ATTR_ACCESSIBLE_NAME, &name);
    EXPECT_EQ(name, "Start");
    GetCtrlAttribute(p, start, ATTR_LABEL_TEXT, &name);
    EXPECT_EQ(name, "__Start");
    GetCtrlAttribute(p, play, ATTR_ACCESSIBLE_NAME, &name);
    EXPECT_EQ(name, "Play");
}

TEST_F(HeadlessToolkit, PanelAttributesAndScaling) {
    SetHeadlessScreenSize(1920, 1080);
    int p = NewPanel(0, "Main", 0, 0, 632, 1231);
    int c = NewCtrl(p, CTRL_NUMERIC, "x", 100, 200);
    SetCtrlAttribute(p, c, ATTR_WIDTH, 100);
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    EXPECT_EQ(w, 1920);
    SetPanelAttribute(p, ATTR_SCALE_CONTENTS_ON_RESIZE, 1);
    SetPanelAttribute(p, ATTR_PANEL_WIDTH, 1846);
    int value = 0;
    GetCtrlAttribute(p, c, ATTR_LEFT, &value);
    EXPECT_EQ(value, 299);   // 200 × 1846 / 1231, truncated
    SetPanelAttribute(p, ATTR_PANEL_TOP, VAL_AUTO_CENTER);
    GetPanelAttribute(p, ATTR_PANEL_TOP, &value);
    EXPECT_EQ(value, (1080 - 632) / 2);
    std::string title;
    GetPanelAttribute(p, ATTR_TITLE, &title);
    EXPECT_EQ(title, "Main");
    EXPECT_EQ(GetPanelAttribute(p, ATTR_TITLE, &value), TK_ERR_TYPE_MISMATCH);
    SetHeadlessScreenSize(1280, 770);
}

TEST_F(HeadlessToolkit, CloseBoxCommitsTheCloseControl) {
    int main = NewPanel(0, "Main", 0, 0, 100, 100);
    int quit = NewCtrl(main, CTRL_COMMAND_BUTTON, "__Quit", 0, 0);
    InstallCtrlCallback(main, quit, RecordEvent, nullptr);
    SetPanelAttribute(main, ATTR_CLOSE_CTRL, quit);
    int child = NewPanel(main, "Config", 0, 0, 50, 50);
    DisplayPanel(main);
    DisplayPanel(child);

    EXPECT_EQ(headless::ClosePanel(main), 0);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].control, quit);
    EXPECT_EQ(g_events[0].event, EVENT_COMMIT);
    int visible = 0;
    GetPanelAttribute(main, ATTR_PANEL_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);   // the callback decides

    EXPECT_EQ(headless::ClosePanel(child), 0);
    GetPanelAttribute(child, ATTR_PANEL_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
}

TEST_F(HeadlessToolkit, EventsCarryTheirData) {
    int p = NewPanel(0, "P", 0, 0, 300, 300);
    int graph = NewCtrl(p, CTRL_GRAPH, "", 0, 0);
    int path = NewCtrl(p, CTRL_STRING, "PlayFile:", 0, 0);
    InstallCtrlCallback(p, graph, RecordEvent, nullptr);
    InstallCtrlCallback(p, path, RecordEvent, nullptr);
    headless::RightClick(p, graph, 120, 40);
    headless::DoubleClick(p, path);
    headless::EnterValue(p, path, std::string("/tmp/a.sft"));
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0].event, EVENT_RIGHT_CLICK);
    EXPECT_EQ(g_events[0].data1, 120);
    EXPECT_EQ(g_events[0].data2, 40);
    EXPECT_EQ(g_events[1].event, EVENT_LEFT_DOUBLE_CLICK);
    EXPECT_EQ(g_events[2].event, EVENT_COMMIT);
    std::string value;
    GetCtrlVal(p, path, &value);
    EXPECT_EQ(value, "/tmp/a.sft");
}

int g_ticks = 0;
int CountTick(int, int, int event, void*, int, int) {
    if (event == EVENT_TIMER_TICK) ++g_ticks;
    return 0;
}

TEST_F(HeadlessToolkit, TimersTickThroughTheQueue) {
    int p = NewPanel(0, "P", 0, 0, 100, 100);
    int timer = NewCtrl(p, CTRL_TIMER, "", 0, 0);
    SetCtrlAttribute(p, timer, ATTR_INTERVAL, 0.02);
    InstallCtrlCallback(p, timer, CountTick, nullptr);
    g_ticks = 0;
    EXPECT_TRUE(headless::ProcessUntil([] { return g_ticks >= 3; }, 2.0));
    SetCtrlAttribute(p, timer, ATTR_ENABLED, 0);
    headless::ProcessFor(0.05);
    int stopped = g_ticks;
    headless::ProcessFor(0.1);
    EXPECT_EQ(g_ticks, stopped);
}

void RecordMenu(int bar, int item, void* data, int panel) {
    g_events.push_back({panel, item, bar, data ? 1 : 0, 0});
}

TEST_F(HeadlessToolkit, MenusRunCallbacksAndKeepCheckMarks) {
    int p = NewPanel(0, "P", 0, 0, 100, 100);
    int bar = NewMenuBar(p);
    int settings = NewMenu(bar, "__Settings", -1);
    int scroll = NewMenuItem(bar, settings, "__Scroll", -1, 0, RecordMenu, nullptr);
    SetMenuBarAttribute(bar, scroll, ATTR_CHECKED, 1);
    int checked = 0;
    GetMenuBarAttribute(bar, scroll, ATTR_CHECKED, &checked);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(headless::ChooseMenuItem(bar, scroll), 0);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].panel, p);
    EXPECT_EQ(g_events[0].control, scroll);
    SetMenuBarAttribute(bar, scroll, ATTR_MENU_DIMMED, 1);
    EXPECT_EQ(headless::ChooseMenuItem(bar, scroll), TK_ERR_BAD_MENU);
    EXPECT_EQ(headless::MenuItemLabel(bar, scroll), "__Scroll");

    int popupBar = NewMenuBar(0);
    int menu = NewMenu(popupBar, "Spec", -1);
    int first = NewMenuItem(popupBar, menu, "Conf", -1, 0, nullptr, nullptr);
    headless::AnswerPopupMenu(first);
    EXPECT_EQ(RunPopupMenu(popupBar, menu, p, 10, 10), first);
    EXPECT_EQ(RunPopupMenu(popupBar, menu, p, 10, 10), 0);   // unanswered: nothing chosen
}

TEST_F(HeadlessToolkit, PopupsTakeScriptedAnswersAndAreLogged) {
    headless::AnswerConfirm(1, "Exit:");
    headless::AnswerMessage();
    headless::AnswerFileSelect("/tmp/does-not-exist.sft", "Select sft file for playing");
    headless::AnswerFileSelect("");

    EXPECT_EQ(ConfirmPopup("Exit:", "Do you really want to exit the program?"), 1);
    EXPECT_EQ(MessagePopup("Notice:", "Done"), 0);
    std::string path = "unchanged";
    EXPECT_EQ(FileSelectPopup("/tmp", "*.sft", "*.sft", "Select sft file for playing", VAL_LOAD_BUTTON, 0, 0, 1, 0,
                              &path),
              VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, "/tmp/does-not-exist.sft");
    path = "unchanged";
    EXPECT_EQ(FileSelectPopup("/tmp", "*.sft", "*.sft", "Other", VAL_LOAD_BUTTON, 0, 0, 1, 0, &path),
              VAL_NO_FILE_SELECTED);
    EXPECT_EQ(path, "unchanged");
    // Unanswered: the safe default.
    EXPECT_EQ(ConfirmPopup("Exit:", "again?"), 0);
    EXPECT_EQ(headless::PendingAnswers(), 0);

    auto log = headless::PopupLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].kind, headless::PopupKind::Confirm);
    EXPECT_EQ(log[0].title, "Exit:");
    EXPECT_EQ(log[0].text, "Do you really want to exit the program?");
    EXPECT_TRUE(log[0].answeredFromScript);
    EXPECT_EQ(log[1].title, "Notice:");
    EXPECT_FALSE(log[4].answeredFromScript);
    EXPECT_TRUE(headless::ScriptErrors().empty());

    // A scripted answer meant for another popup stays and is reported.
    headless::AnswerConfirm(1, "Exit:");
    EXPECT_EQ(ConfirmPopup("Warning:", "x"), 0);
    EXPECT_EQ(headless::PendingAnswers(), 1);
    EXPECT_EQ(headless::ScriptErrors().size(), 1u);
}

TEST_F(HeadlessToolkit, GraphPlotsAxesAndSnappingCursors) {
    int p = NewPanel(0, "P", 0, 0, 300, 300);
    int g = NewCtrl(p, CTRL_GRAPH, "", 0, 0);
    InstallCtrlCallback(p, g, RecordEvent, nullptr);
    SetCtrlAttribute(p, g, ATTR_NUM_CURSORS, 2);
    std::vector<double> trace = {-50, -40, -30, -20, -10};
    int plot = PlotWaveform(p, g, trace.data(), 5, 1.0, 0.0, 100.0, 0.5, 0, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
    EXPECT_GT(plot, 0);
    auto plots = headless::GetPlots(p, g);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].kind, headless::PlotKind::Waveform);
    EXPECT_EQ(plots[0].count, 5);
    EXPECT_EQ(plots[0].firstValues[1], -40);
    EXPECT_EQ(plots[0].xOffset, 100.0);
    EXPECT_EQ(plots[0].color, 0x808000);

    SetGraphCursor(p, g, 1, 100.7, 0);
    double x = 0, y = 0;
    GetGraphCursor(p, g, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 100.5);
    EXPECT_DOUBLE_EQ(y, -40);
    // A new trace under the cursor: the cursor reads the new level.
    DeleteGraphPlot(p, g, -1, VAL_IMMEDIATE_DRAW);
    std::vector<double> next = {-1, -2, -3, -4, -5};
    PlotWaveform(p, g, next.data(), 5, 1.0, 0.0, 100.0, 0.5, 0, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
    GetGraphCursor(p, g, 1, &x, &y);
    EXPECT_DOUBLE_EQ(y, -2);

    EXPECT_EQ(headless::DragCursor(p, g, 2, 101.9), 0);
    GetGraphCursor(p, g, 2, &x, &y);
    EXPECT_DOUBLE_EQ(x, 102.0);
    EXPECT_DOUBLE_EQ(y, -5);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].event, EVENT_VAL_CHANGED);
    EXPECT_EQ(g_events[1].event, EVENT_COMMIT);
    EXPECT_EQ(GetGraphCursor(p, g, 3, &x, &y), TK_ERR_BAD_VALUE);

    SetAxisRange(p, g, VAL_MANUAL, 80, 110, VAL_NO_CHANGE, 0, 0);
    SetAxisScalingMode(p, g, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0, 0);
    int mode = 0;
    double lo = 0, hi = 0;
    GetAxisScalingMode(p, g, VAL_XAXIS, &mode, &lo, &hi);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_EQ(lo, 80);
    EXPECT_EQ(hi, 110);
    GetAxisScalingMode(p, g, VAL_LEFT_YAXIS, &mode, &lo, &hi);
    EXPECT_EQ(mode, VAL_AUTOSCALE);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, -1);
    EXPECT_EQ(SetAxisRange(p, g, VAL_MANUAL, 10, 10, VAL_NO_CHANGE, 0, 0), TK_ERR_BAD_VALUE);

    int text = PlotText(p, g, 95, 3, " Pause Action ", "NIMenuMetaFont", 0x0000FF, 0xC0C0C0);
    int line = PlotLine(p, g, 80, 3, 110, 3, VAL_BLACK);
    EXPECT_EQ(SetPlotAttribute(p, g, line, ATTR_PLOT_THICKNESS, 2), 0);
    plots = headless::GetPlots(p, g);
    ASSERT_EQ(plots.size(), 3u);
    EXPECT_EQ(plots[1].handle, text);
    EXPECT_EQ(plots[1].text, " Pause Action ");
    EXPECT_EQ(plots[2].thickness, 2);
    EXPECT_EQ(DeleteGraphPlot(p, g, text, VAL_DELAYED_DRAW), 0);
    EXPECT_EQ(DeleteGraphPlot(p, g, text, VAL_DELAYED_DRAW), TK_ERR_BAD_PLOT);
    EXPECT_EQ(headless::GetPlots(p, g).size(), 2u);
}

TEST_F(HeadlessToolkit, CanvasPixels) {
    int p = NewPanel(0, "P", 0, 0, 100, 500);
    int c = NewCtrl(p, CTRL_CANVAS, "", 0, 0);
    SetCtrlAttribute(p, c, ATTR_WIDTH, 402);
    SetCtrlAttribute(p, c, ATTR_HEIGHT, 20);
    CanvasClear(p, c, VAL_ENTIRE_OBJECT);
    SetCtrlAttribute(p, c, ATTR_PEN_COLOR, 0xFF0000);
    SetCtrlAttribute(p, c, ATTR_PEN_FILL_COLOR, 0xFF0000);
    CanvasDrawRect(p, c, MakeRect(0, 0, 20, 2), VAL_DRAW_FRAME_AND_INTERIOR);
    SetCtrlAttribute(p, c, ATTR_PEN_COLOR, 0x0000FF);
    SetCtrlAttribute(p, c, ATTR_PEN_FILL_COLOR, 0x00FF00);
    CanvasDrawRect(p, c, MakeRect(0, 398, 20, 4), VAL_DRAW_FRAME_AND_INTERIOR);
    EXPECT_EQ(headless::CanvasPixel(p, c, 1, 10), 0xFF0000);
    EXPECT_EQ(headless::CanvasPixel(p, c, 398, 10), 0x0000FF);   // frame
    EXPECT_EQ(headless::CanvasPixel(p, c, 399, 10), 0x00FF00);   // interior
    EXPECT_EQ(headless::CanvasPixel(p, c, 200, 10), 0xFFFFFF);
    EXPECT_EQ(headless::CanvasPixel(p, c, 402, 0), TK_ERR_BAD_VALUE);

    unsigned char rgb[2 * 3] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    int bitmap = 0;
    ASSERT_EQ(NewBitmap(6, 24, 2, 1, rgb, &bitmap), 0);
    CanvasDrawBitmap(p, c, bitmap, VAL_ENTIRE_OBJECT, MakeRect(5, 100, 2, 4));
    EXPECT_EQ(headless::CanvasPixel(p, c, 100, 5), 0x112233);
    EXPECT_EQ(headless::CanvasPixel(p, c, 103, 6), 0x445566);
    int bytes = 0;
    GetBitmapInfo(bitmap, nullptr, &bytes, nullptr);
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(DiscardBitmap(bitmap), 0);
    EXPECT_EQ(GetPanelDisplayBitmap(p, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), TK_ERR_NO_DISPLAY);
}

TEST_F(HeadlessToolkit, TabControlHoldsSheets) {
    int main = NewPanel(0, "Main", 0, 0, 600, 900);
    int canvas = NewCtrl(main, CTRL_CANVAS, "", 99, 12);
    int sg = NewPanel(main, "Spectrum History", 0, 0, 504, 838);
    int fs = NewPanel(main, "Freq Spectrum", 0, 0, 507, 838);
    int tab = EasyTab_ConvertFromCanvas(main, canvas);
    EXPECT_EQ(tab, canvas);
    ASSERT_EQ(EasyTab_AddPanels(main, tab, 1, {fs, sg}), 0);
    int front = 0;
    EasyTab_GetAttribute(main, tab, ATTR_EASY_TAB_ACTIVE_PANEL, &front);
    EXPECT_EQ(front, fs);
    EasyTab_SetAttribute(main, tab, ATTR_EASY_TAB_ACTIVE_PANEL, sg);
    EasyTab_GetAttribute(main, tab, ATTR_EASY_TAB_ACTIVE_PANEL, &front);
    EXPECT_EQ(front, sg);
    headless::ChooseTab(main, tab, fs);
    EasyTab_GetAttribute(main, tab, ATTR_EASY_TAB_ACTIVE_PANEL, &front);
    EXPECT_EQ(front, fs);
    std::string label;
    EasyTab_GetTabAttribute(main, tab, sg, ATTR_EASY_TAB_LABEL_TEXT, &label);
    EXPECT_EQ(label, "Spectrum History");
    EasyTab_SetTabAttribute(main, tab, sg, ATTR_EASY_TAB_LABEL_TEXT, "Spectrum History for Time vs.Time mode");
    EasyTab_GetTabAttribute(main, tab, sg, ATTR_EASY_TAB_LABEL_TEXT, &label);
    EXPECT_EQ(label, "Spectrum History for Time vs.Time mode");
    EXPECT_EQ(EasyTab_SetAttribute(main, tab, ATTR_EASY_TAB_ACTIVE_PANEL, main), TK_ERR_BAD_VALUE);
}

TEST_F(HeadlessToolkit, DatesTimesAndPaths) {
    std::string date = DateStr(), time = TimeStr();
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[2], '-');
    EXPECT_EQ(date[5], '-');
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    double t0 = Timer();
    Delay(0.01);
    EXPECT_GE(Timer() - t0, 0.009);
    std::string drive, dir, file;
    SplitPath("/home/u/rec/a b.sft", &drive, &dir, &file);
    EXPECT_EQ(dir, "/home/u/rec/");
    EXPECT_EQ(file, "a b.sft");
    EXPECT_FALSE(GetProjectDir().empty());
    EXPECT_EQ(MakeColor(0x12, 0x34, 0x56), 0x123456);
}

}  // namespace
