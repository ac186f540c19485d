// The toolkit through its headless front end: values, ranges, rings,
// attributes, events, menus, popups answered from a script, graphs, canvases.
#include "toolkit/headless.h"
#include "toolkit/model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// One callback call as it was seen; RecordMenu reuses the same fields for menu items.
struct Recorded {
    int panel, control, event, data1, data2;
};
// Shared by every recording callback of this file and emptied in SetUp, so each test sees only its
// own events.
std::vector<Recorded> g_events;

// A control callback that records its arguments, ignores its callback data and returns 0.
int RecordEvent(int panel, int control, int event, void*, int data1, int data2) {
    g_events.push_back({panel, control, event, data1, data2});
    return 0;
}

// Each test runs on a toolkit started fresh and closed afterwards, so handles and state start over
// (see the restart check below).
class HeadlessToolkit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(headless::Init(), 0);
        g_events.clear();
    }
    void TearDown() override { CloseToolkit(); }
};

// Panels are numbered from 1 across the toolkit, while controls are numbered from 2 within each
// panel, so panel b's first control is also 2. A menu bar's menus, items and separators share one
// counter from 2: File 2, Open 3, separator 4, Quit 5, Help 6.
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

// A control's range holds on every write: doubles are clamped (-1000 → -700, 1e9 → 70000), and an
// integer control rounds to the nearest value before clamping (12.6 → 13, 100 → 59).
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
    // An integer control can also be read into an int, which gives the clamped 59.
    int asInt = 0;
    EXPECT_EQ(GetCtrlVal(p, count, &asInt), 0);
    EXPECT_EQ(asInt, 59);

    EXPECT_EQ(SetCtrlVal(p, text, "hello"), 0);
    std::string s;
    EXPECT_EQ(GetCtrlVal(p, text, &s), 0);
    EXPECT_EQ(s, "hello");
    // Value types must match the control: a string control takes no number, and a numeric control
    // cannot be read as a string.
    EXPECT_EQ(SetCtrlVal(p, text, 5), TK_ERR_TYPE_MISMATCH);
    EXPECT_EQ(GetCtrlVal(p, number, &s), TK_ERR_TYPE_MISMATCH);
    // An unknown control on a known panel and an unknown panel give two distinct errors.
    EXPECT_EQ(SetCtrlVal(p, 99, 1), TK_ERR_BAD_CONTROL);
    EXPECT_EQ(SetCtrlVal(99, number, 1), TK_ERR_BAD_PANEL);

    double minimum = 0;
    EXPECT_EQ(GetCtrlAttribute(p, number, ATTR_MIN_VALUE, &minimum), 0);
    EXPECT_EQ(minimum, -700);
}

// EnterValue acts as the user typing a value. A validating control refuses an out-of-range entry,
// keeping its value and raising no event; a control without validation clamps the entry instead.
// Both send EVENT_COMMIT when the entry is taken.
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

    // 150 is above the validated control's maximum of 100.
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

    // An indicator cannot be typed into, nor can a control whose input mode was turned off.
    EXPECT_EQ(headless::EnterValue(p, display, 1.0), TK_ERR_BAD_CONTROL);
    SetInputMode(p, hot, 0);
    EXPECT_EQ(headless::EnterValue(p, hot, 1.0), TK_ERR_BAD_CONTROL);
}

// The ring's items get the values -1, 0 and 1. Before any choice the ring reads the first item's
// value; SetCtrlIndex picks by position and SetCtrlVal picks by value, so index 2 reads 1 and
// value 0 lands on index 1.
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
    // 7 is no item's value, and index 3 is one past the three items, so both are refused.
    EXPECT_EQ(SetCtrlVal(p, ring, 7), TK_ERR_BAD_VALUE);
    std::string label;
    EXPECT_EQ(GetLabelFromIndex(p, ring, 1, &label), 0);
    EXPECT_EQ(label, "Auto Peak");
    int count = 0;
    GetNumListItems(p, ring, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(SetCtrlIndex(p, ring, 3), TK_ERR_BAD_VALUE);
    // ChooseIndex is the user's pick: index 0 brings back the value -1.
    EXPECT_EQ(headless::ChooseIndex(p, ring, 0), 0);
    GetCtrlVal(p, ring, &value);
    EXPECT_EQ(value, -1);

    // A binary switch starts at its off value (2 here); one press turns it to the on value 1, and
    // a value that is neither is refused.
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

    // A toggle starts off; a press turns it to 1 and commits it through its callback.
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

// The accessible name drops the leading "__" that the label text keeps, and a picture button
// without a label is named after its picture kind.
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

    // A constant name is never read out: an unlabelled frame has no name
    // until the program gives it one.
    int frame = NewCtrl(p, CTRL_DECORATION, "", 0, 0);
    SetCtrlAttribute(p, frame, ATTR_CONSTANT_NAME, "DECORATION_12");
    GetCtrlAttribute(p, frame, ATTR_ACCESSIBLE_NAME, &name);
    EXPECT_EQ(name, "");
    // Trailing spaces of the label are trimmed from the name.
    int ring = NewCtrl(p, CTRL_RING, "Ref_Lev (FFT)  ", 0, 0);
    GetCtrlAttribute(p, ring, ATTR_ACCESSIBLE_NAME, &name);
    EXPECT_EQ(name, "Ref_Lev (FFT)");

    // A read-out named apart from its unit label keeps the label as its
    // description, as the label changes.
    tk::ControlState readout;
    // A bare ControlState, outside any panel, tests the naming rules directly: a name set apart
    // wins over the label, which then becomes the description. With no separate name there is no
    // description, since the label already serves as the name.
    readout.kind = CTRL_NUMERIC;
    readout.label = "MHz";
    readout.accessibleName = "x1";
    EXPECT_EQ(tk::AccessibleName(readout), "x1");
    EXPECT_EQ(tk::AccessibleDescription(readout), "MHz");
    readout.accessibleName.clear();
    EXPECT_EQ(tk::AccessibleDescription(readout), "");
}

// Controls get tab positions 0, 1, … in the order they are made.
TEST_F(HeadlessToolkit, TabPositionsStartInCreationOrder) {
    int p = NewPanel(0, "P", 0, 0, 100, 100);
    int a = NewCtrl(p, CTRL_NUMERIC, "a", 0, 0);
    int b = NewCtrl(p, CTRL_NUMERIC, "b", 0, 0);
    int position = -1;
    GetCtrlAttribute(p, a, ATTR_CTRL_TAB_POSITION, &position);
    EXPECT_EQ(position, 0);
    GetCtrlAttribute(p, b, ATTR_CTRL_TAB_POSITION, &position);
    EXPECT_EQ(position, 1);
}

// The user drags the frame of a sizable panel: each control keeps its
// distance to the edges it is anchored to, a tab control's sheets grow with
// it, and resizing back restores every place to the pixel.
TEST_F(HeadlessToolkit, ResizingBySizeFrameFollowsAnchors) {
    // NewPanel takes top, left, height and width, so this panel is 1000 wide and 600 high; the
    // canvas sits at top 100, left 10. In the cases, "centred" is anchored to neither side, so it
    // moves by half the extra width: 450 + 100 / 2 = 500.
    int main = NewPanel(0, "Main", 0, 0, 600, 1000);
    int canvas = NewCtrl(main, CTRL_CANVAS, "", 100, 10);
    SetCtrlAttribute(main, canvas, ATTR_WIDTH, 800);
    SetCtrlAttribute(main, canvas, ATTR_HEIGHT, 480);
    struct Case {
        const char* name;
        int anchors;
        int left, top, width, height;                    // before
        int grownLeft, grownTop, grownWidth, grownHeight;   // after +100 wide, +60 high
    } cases[] = {
        {"fixed", VAL_ANCHOR_DEFAULT, 20, 20, 50, 20, 20, 20, 50, 20},
        {"right column", VAL_ANCHOR_RIGHT | VAL_ANCHOR_TOP, 850, 20, 100, 20, 950, 20, 100, 20},
        {"status line", VAL_ANCHOR_LEFT | VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM, 100, 580, 890, 16, 100, 640, 990, 16},
        {"centred", VAL_ANCHOR_BOTTOM, 450, 20, 100, 20, 500, 80, 100, 20},
        {"everything", VAL_ANCHOR_ALL, 30, 30, 40, 40, 30, 30, 140, 100},
    };
    std::vector<int> ids;
    for (const Case& c : cases) {
        int id = NewCtrl(main, CTRL_NUMERIC, c.name, c.top, c.left);
        SetCtrlAttribute(main, id, ATTR_WIDTH, c.width);
        SetCtrlAttribute(main, id, ATTR_HEIGHT, c.height);
        SetCtrlAttribute(main, id, ATTR_ANCHOR, c.anchors);
        ids.push_back(id);
    }
    // The sheet is sized to the canvas less 10 on each side (790 × 470), and after the resize it
    // must grow by the panel's full 100 × 60.
    int sheet = NewPanel(main, "Sheet", 0, 0, 470, 790);
    int graph = NewCtrl(sheet, CTRL_GRAPH, "", 2, 4);
    SetCtrlAttribute(sheet, graph, ATTR_WIDTH, 780);
    SetCtrlAttribute(sheet, graph, ATTR_HEIGHT, 400);
    SetCtrlAttribute(sheet, graph, ATTR_ANCHOR, VAL_ANCHOR_ALL);
    int readout = NewCtrl(sheet, CTRL_NUMERIC, "", 420, 680);
    SetCtrlAttribute(sheet, readout, ATTR_ANCHOR, VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM);
    // Turning the canvas into a tab control keeps the canvas's id, and the anchors for the tab are
    // set afterwards.
    int tab = EasyTab_ConvertFromCanvas(main, canvas);
    ASSERT_EQ(EasyTab_AddPanels(main, tab, 1, {sheet}), 0);
    SetCtrlAttribute(main, tab, ATTR_ANCHOR, VAL_ANCHOR_ALL);

    // A panel is not resizable by its frame until ATTR_SIZABLE is set.
    EXPECT_EQ(headless::ResizePanel(main, 1100, 660), TK_ERR_BAD_PANEL);   // not sizable yet
    SetPanelAttribute(main, ATTR_SIZABLE, 1);
    SetPanelAttribute(main, ATTR_PANEL_MIN_WIDTH, 900);
    SetPanelAttribute(main, ATTR_PANEL_MIN_HEIGHT, 600);

    // The lambda returns geometry as left, top, width, height, which is the order of the grown
    // values in each case.
    auto geometry = [](int panel, int id) {
        std::array<int, 4> g{};
        GetCtrlAttribute(panel, id, ATTR_LEFT, &g[0]);
        GetCtrlAttribute(panel, id, ATTR_TOP, &g[1]);
        GetCtrlAttribute(panel, id, ATTR_WIDTH, &g[2]);
        GetCtrlAttribute(panel, id, ATTR_HEIGHT, &g[3]);
        return g;
    };
    std::vector<std::array<int, 4>> before;
    for (int id : ids) before.push_back(geometry(main, id));
    const auto graphBefore = geometry(sheet, graph), readoutBefore = geometry(sheet, readout);

    ASSERT_EQ(headless::ResizePanel(main, 1100, 660), 0);
    int width = 0, height = 0;
    GetPanelAttribute(main, ATTR_PANEL_WIDTH, &width);
    GetPanelAttribute(main, ATTR_PANEL_HEIGHT, &height);
    EXPECT_EQ(width, 1100);
    EXPECT_EQ(height, 660);
    for (size_t i = 0; i < ids.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(geometry(main, ids[i]), (std::array<int, 4>{c.grownLeft, c.grownTop, c.grownWidth, c.grownHeight}))
            << c.name;
    }
    // Anchored on all sides, the tab control keeps its corner (10, 100) and grows from 800 × 480
    // to 900 × 540.
    EXPECT_EQ(geometry(main, tab), (std::array<int, 4>{10, 100, 900, 540}));
    GetPanelAttribute(sheet, ATTR_PANEL_WIDTH, &width);
    GetPanelAttribute(sheet, ATTR_PANEL_HEIGHT, &height);
    EXPECT_EQ(width, 890);
    EXPECT_EQ(height, 530);
    // The graph, anchored on all sides inside the sheet, takes the sheet's growth: 780 + 100 and
    // 400 + 60.
    EXPECT_EQ(geometry(sheet, graph), (std::array<int, 4>{4, 2, 880, 460}));
    EXPECT_EQ(geometry(sheet, readout)[0], readoutBefore[0] + 100);
    EXPECT_EQ(geometry(sheet, readout)[1], readoutBefore[1] + 60);

    // Odd steps and the way back: no pixel lost on the way.
    for (int w : {1001, 1333, 957}) ASSERT_EQ(headless::ResizePanel(main, w, 611), 0);
    ASSERT_EQ(headless::ResizePanel(main, 1000, 600), 0);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(geometry(main, ids[i]), before[i]) << cases[i].name;
    EXPECT_EQ(geometry(sheet, graph), graphBefore);
    EXPECT_EQ(geometry(sheet, readout), readoutBefore);

    // Never below the minimum.
    ASSERT_EQ(headless::ResizePanel(main, 300, 200), 0);
    GetPanelAttribute(main, ATTR_PANEL_WIDTH, &width);
    GetPanelAttribute(main, ATTR_PANEL_HEIGHT, &height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(geometry(main, ids[1])[0], 750);   // the right column came along
}

// A name typed without an extension in a save dialog gets the file type's
// extension, and the result tells whether that file exists.
TEST_F(HeadlessToolkit, SaveDialogAddsTheExtensionOfTheFileType) {
    // old.set is made beforehand so that typing "old" reports an existing file.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tivarel-extension-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "old.set") << "x";
    // The extension comes from the first pattern of the type list, or from the file spec when the
    // list is empty, as for "trace17". A name that already has an extension, a load dialog, and
    // the "*.*" and "*" patterns all leave the typed name as it is. The leading space of " *.set"
    // does not matter.
    struct Case {
        std::string typed, fileSpec, fileTypes;
        int button;
        std::string expected;
        int result;
    } cases[] = {
        {"my", " *.set", "*.set", VAL_SAVE_BUTTON, "my.set", VAL_NEW_FILE_SELECTED},
        {"old", " *.set", "*.set", VAL_SAVE_BUTTON, "old.set", VAL_EXISTING_FILE_SELECTED},
        {"hist", " *.jpg", "*.jpg", VAL_SAVE_BUTTON, "hist.jpg", VAL_NEW_FILE_SELECTED},
        {"rec2", "*.sft", "*.sft", VAL_SAVE_BUTTON | VAL_NO_OVERWRITE_PROMPT, "rec2.sft", VAL_NEW_FILE_SELECTED},
        {"trace17", "*.dat", "", VAL_SAVE_BUTTON, "trace17.dat", VAL_NEW_FILE_SELECTED},   // no type list: the default name
        {"two", "*.sft;*.dat", "*.sft;*.dat", VAL_SAVE_BUTTON, "two.sft", VAL_NEW_FILE_SELECTED},
        {"my.txt", "*.set", "*.set", VAL_SAVE_BUTTON, "my.txt", VAL_NEW_FILE_SELECTED},
        {"my", "*.set", "*.set", VAL_LOAD_BUTTON, "my", VAL_NEW_FILE_SELECTED},   // loading opens what is named
        {"any", "*.*", "*.*", VAL_SAVE_BUTTON, "any", VAL_NEW_FILE_SELECTED},
        {"any", "*", "*", VAL_SAVE_BUTTON, "any", VAL_NEW_FILE_SELECTED},
    };
    // Each answer is queued just before its dialog, so the answers pair with the cases in order.
    for (const Case& c : cases) {
        headless::AnswerFileSelect((dir / c.typed).string());
        std::string path;
        EXPECT_EQ(FileSelectPopup(dir.string(), c.fileSpec, c.fileTypes, "Save", c.button, 0, 1, 1, 1, &path),
                  c.result)
            << c.typed << " " << c.fileTypes;
        EXPECT_EQ(path, (dir / c.expected).string()) << c.typed << " " << c.fileTypes;
    }
    std::filesystem::remove_all(dir);
}

// The screen is 1920 × 1080 for this test. With content scaling on, widening the panel from 1231
// to 1846 moves a control's left edge in proportion.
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
    // VAL_AUTO_CENTER is read back as a real position: (1080 - 632) / 2 = 224.
    SetPanelAttribute(p, ATTR_PANEL_TOP, VAL_AUTO_CENTER);
    GetPanelAttribute(p, ATTR_PANEL_TOP, &value);
    EXPECT_EQ(value, (1080 - 632) / 2);
    std::string title;
    GetPanelAttribute(p, ATTR_TITLE, &title);
    EXPECT_EQ(title, "Main");
    // A string attribute cannot be read into an int.
    EXPECT_EQ(GetPanelAttribute(p, ATTR_TITLE, &value), TK_ERR_TYPE_MISMATCH);
    // The screen size is set back to the 1280 × 770 that the other tests assume.
    SetHeadlessScreenSize(1280, 770);
}

// When a panel has a close control, its close box commits that control and leaves the panel shown.
// A panel without one, such as child here, is hidden by its close box.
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

// A right click passes its top and left (120, 40) as data1 and data2. A double click and a typed
// string raise their own events in order, and the typed path is stored.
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

// The mouse over a graph as tests act it: positions map to the axes through
// the plot area both front ends draw, and the wheel and a drag act only where
// a mouse could (over the plot area; a drag only with range selection on).
TEST_F(HeadlessToolkit, MouseOverAGraphMapsToItsAxes) {
    // The graph is at top 20, left 30, and is 478 × 254; x runs over 80–110 and y over 0–50. The x
    // value 95 is half of the 30-wide span, which is 200 of the 400 plot pixels, and the y value
    // 25 is 100 of the 200 plot pixels.
    int p = NewPanel(0, "P", 0, 0, 400, 500);
    int graph = NewCtrl(p, CTRL_GRAPH, "", 20, 30);
    SetCtrlAttribute(p, graph, ATTR_WIDTH, 478);
    SetCtrlAttribute(p, graph, ATTR_HEIGHT, 254);
    SetAxisRange(p, graph, VAL_MANUAL, 80, 110, VAL_MANUAL, 0, 50);
    InstallCtrlCallback(p, graph, RecordEvent, nullptr);
    // The plot area: 400 × 200 pixels from (20 + 12, 30 + 62).
    int top = 0, left = 0;
    ASSERT_EQ(GetPointFromGraphCoords(p, graph, 95.0, 25.0, &top, &left), 0);
    EXPECT_EQ(left, 30 + kGraphMarginLeft + 200);
    EXPECT_EQ(top, 20 + kGraphMarginTop + 100);
    double x = 0, y = 0;
    // The result is 1 for a point in the plot area and 0 for one in the margin: top 25 lies above
    // the plot area's top of 20 + 12.
    EXPECT_EQ(GetGraphCoordsFromPoint(p, graph, top, left, &x, &y), 1);
    EXPECT_DOUBLE_EQ(x, 95.0);
    EXPECT_DOUBLE_EQ(y, 25.0);
    EXPECT_EQ(GetGraphCoordsFromPoint(p, graph, 25, 35, &x, &y), 0) << "in the margin";

    // A refused action raises no event, so only the move, the wheel, the drag and the key are
    // recorded, which makes four.
    EXPECT_EQ(headless::MoveMouse(p, graph, top, left), 0);
    EXPECT_EQ(headless::TurnWheel(p, graph, top, left, -3), 0);
    EXPECT_EQ(headless::TurnWheel(p, graph, 25, 35, 1), TK_ERR_BAD_VALUE) << "the wheel over the margin";
    EXPECT_EQ(headless::MoveMouse(p, graph, 5, 5), TK_ERR_BAD_VALUE) << "outside the graph";
    // A drag is refused with TK_ERR_BAD_ATTRIBUTE until ATTR_RANGE_SELECT is on.
    EXPECT_EQ(headless::DragSelect(p, graph, top, left, left + 50), TK_ERR_BAD_ATTRIBUTE);
    SetCtrlAttribute(p, graph, ATTR_RANGE_SELECT, 1);
    EXPECT_EQ(headless::DragSelect(p, graph, top, left, left + 50), 0);
    EXPECT_EQ(headless::PressKey(p, graph, VAL_ESC_KEY), 0);
    ASSERT_EQ(g_events.size(), 4u);
    EXPECT_EQ(g_events[0].event, EVENT_MOUSE_MOVE);
    EXPECT_EQ(g_events[1].event, EVENT_MOUSE_WHEEL);
    // The wheel event carries the number of wheel steps in data1 and the pointer's left in data2;
    // the range-select event carries the end of the drag in data2.
    EXPECT_EQ(g_events[1].data1, -3);
    EXPECT_EQ(g_events[1].data2, left);
    EXPECT_EQ(g_events[2].event, EVENT_RANGE_SELECT);
    EXPECT_EQ(g_events[2].data2, left + 50);
    EXPECT_EQ(g_events[3].data1, VAL_ESC_KEY);

    // The text beside the pointer belongs to graphs.
    EXPECT_EQ(SetCtrlAttribute(p, graph, ATTR_TOOLTIP_TEXT, "12:00:00"), 0);
    std::string tip;
    GetCtrlAttribute(p, graph, ATTR_TOOLTIP_TEXT, &tip);
    EXPECT_EQ(tip, "12:00:00");
    // A text message takes no tooltip, so setting one is refused.
    int text = NewCtrl(p, CTRL_TEXT_MSG, "", 0, 0);
    EXPECT_EQ(SetCtrlAttribute(p, text, ATTR_TOOLTIP_TEXT, "x"), TK_ERR_BAD_ATTRIBUTE);
}

// The callback gets no data of its own, so the tick count lives in a global that each test resets.
int g_ticks = 0;
int CountTick(int, int, int event, void*, int, int) {
    if (event == EVENT_TIMER_TICK) ++g_ticks;
    return 0;
}

// At a 0.02 s interval, three ticks should come well within the 2 s limit. After the timer is
// disabled, the first 0.05 s of processing lets any queued ticks run; the next 0.1 s must add
// none.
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

// Fits the menu-callback signature into Recorded: the item goes in control, the bar in event, and
// whether data was given goes in data1.
void RecordMenu(int bar, int item, void* data, int panel) {
    g_events.push_back({panel, item, bar, data ? 1 : 0, 0});
}

// A check mark set by the program reads back. Choosing the item calls its callback with the bar's
// panel, a dimmed item cannot be chosen, and the label keeps its "__".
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

    // The bar made with panel 0 belongs to no panel and serves for a popup menu. The first run
    // returns the scripted item; the second run has no answer left and returns 0.
    int popupBar = NewMenuBar(0);
    int menu = NewMenu(popupBar, "Spec", -1);
    int first = NewMenuItem(popupBar, menu, "Conf", -1, 0, nullptr, nullptr);
    headless::AnswerPopupMenu(first);
    EXPECT_EQ(RunPopupMenu(popupBar, menu, p, 10, 10), first);
    EXPECT_EQ(RunPopupMenu(popupBar, menu, p, 10, 10), 0);   // unanswered: nothing chosen
}

// Scripted answers are matched by title. The untitled empty file answer is taken by the "Other"
// dialog, which cancels it: VAL_NO_FILE_SELECTED, and the path is untouched. All four answers are
// used up, and the fifth popup, which has none, is logged as not answered from the script.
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

// A run or replay sets a new frequency span: markers that would fall outside it
// keep their relative place on the axis instead of both sticking to its edge.
TEST_F(HeadlessToolkit, CursorsOutsideANewSpanKeepTheirPlaceOnTheAxis) {
    // The cursors sit at 25 % and 75 % of 0–100. After the span becomes 80–120 and a trace is
    // plotted, they keep those fractions: 80 + 0.25 × 40 = 90 and 80 + 0.75 × 40 = 110.
    int p = NewPanel(0, "P", 0, 0, 300, 300);
    int g = NewCtrl(p, CTRL_GRAPH, "", 0, 0);
    SetCtrlAttribute(p, g, ATTR_NUM_CURSORS, 2);
    SetAxisRange(p, g, VAL_MANUAL, 0, 100, VAL_NO_CHANGE, 0, 0);
    SetGraphCursor(p, g, 1, 25, 0);
    SetGraphCursor(p, g, 2, 75, 0);

    SetAxisRange(p, g, VAL_MANUAL, 80, 120, VAL_NO_CHANGE, 0, 0);
    std::vector<double> trace(41, -60.0);
    // 41 points from x = 80 in steps of 1 cover exactly the new span of 80–120.
    PlotWaveform(p, g, trace.data(), 41, 1.0, 0.0, 80.0, 1.0, 0, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
    double x1 = 0, x2 = 0, y = 0;
    GetGraphCursor(p, g, 1, &x1, &y);
    GetGraphCursor(p, g, 2, &x2, &y);
    EXPECT_DOUBLE_EQ(x1, 90.0);
    EXPECT_DOUBLE_EQ(x2, 110.0);

    // A zoom between the markers leaves them where they are.
    SetAxisScalingMode(p, g, VAL_XAXIS, VAL_MANUAL, 90, 110);
    GetGraphCursor(p, g, 1, &x1, &y);
    GetGraphCursor(p, g, 2, &x2, &y);
    EXPECT_DOUBLE_EQ(x1, 90.0);
    EXPECT_DOUBLE_EQ(x2, 110.0);
}

// The trace's points lie at x = 100, 100.5, 101, 101.5 and 102 (offset 100, step 0.5). A cursor
// snaps to the nearest point and reads its level: 100.7 → 100.5 gives -40, and a drag to 101.9 →
// 102 gives -5.
TEST_F(HeadlessToolkit, GraphPlotsAxesAndSnappingCursors) {
    int p = NewPanel(0, "P", 0, 0, 300, 300);
    int g = NewCtrl(p, CTRL_GRAPH, "", 0, 0);
    InstallCtrlCallback(p, g, RecordEvent, nullptr);
    SetCtrlAttribute(p, g, ATTR_NUM_CURSORS, 2);
    std::vector<double> trace = {-50, -40, -30, -20, -10};
    // The arguments after the count are taken here as a multiplier of 1.0, an addend of 0.0, the
    // first x of 100 and the x step of 0.5; GetPlots below checks the first x.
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
    // A cursor drag raises EVENT_VAL_CHANGED first and then EVENT_COMMIT.
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].event, EVENT_VAL_CHANGED);
    EXPECT_EQ(g_events[1].event, EVENT_COMMIT);
    // Only cursors 1 and 2 exist, since ATTR_NUM_CURSORS is 2.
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
    // Autoscaled, the y axis reports the current trace's extremes, from -5 to -1.
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, -1);
    // A range with equal ends (10 to 10) is refused.
    EXPECT_EQ(SetAxisRange(p, g, VAL_MANUAL, 10, 10, VAL_NO_CHANGE, 0, 0), TK_ERR_BAD_VALUE);

    int text = PlotText(p, g, 95, 3, " Pause Action ", "NIMenuMetaFont", 0x0000FF, 0xC0C0C0);
    int line = PlotLine(p, g, 80, 3, 110, 3, VAL_BLACK);
    EXPECT_EQ(SetPlotAttribute(p, g, line, ATTR_PLOT_THICKNESS, 2), 0);
    // Plots are listed in the order they were made: the waveform, the text, then the line.
    plots = headless::GetPlots(p, g);
    ASSERT_EQ(plots.size(), 3u);
    EXPECT_EQ(plots[1].handle, text);
    EXPECT_EQ(plots[1].text, " Pause Action ");
    EXPECT_EQ(plots[2].thickness, 2);
    EXPECT_EQ(DeleteGraphPlot(p, g, text, VAL_DELAYED_DRAW), 0);
    // Deleting the same plot a second time fails with TK_ERR_BAD_PLOT.
    EXPECT_EQ(DeleteGraphPlot(p, g, text, VAL_DELAYED_DRAW), TK_ERR_BAD_PLOT);
    EXPECT_EQ(headless::GetPlots(p, g).size(), 2u);
}

TEST_F(HeadlessToolkit, PlotsOfSharedLevelsHoldThemUntilDeleted) {
    int p = NewPanel(0, "P", 0, 0, 300, 300);
    int g = NewCtrl(p, CTRL_GRAPH, "", 0, 0);
    // The levels are shared: both plots keep the vector alive. The use count is 3 (this test plus
    // two plots) and drops back to 1 once every plot is deleted.
    auto levels = std::make_shared<const std::vector<double>>(std::vector<double>{-50, -40, -30});
    const ColorMapEntry map[] = {{-60.0, 0x0000FF}, {0.0, 0x00FF00}};
    const int wave = PlotWaveform(p, g, levels, 1.0, 0.0, 100.0, 0.5, 0, VAL_NO_POINT, VAL_SOLID, 1, 0x808000);
    const int strip = PlotScaledIntensity(p, g, levels, 3, 1, 2.0, 7.0, 0.5, 100.0, map, 2, 0xFFFF00, 0, 0);
    ASSERT_GT(wave, 0);
    ASSERT_GT(strip, 0);
    EXPECT_EQ(levels.use_count(), 3);   // held by both plots, not copied
    auto plots = headless::GetPlots(p, g);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].count, 3);
    EXPECT_EQ(plots[0].firstValues[2], -30);
    EXPECT_EQ(plots[1].rows, 1);
    // Fewer levels than the cells named, or none, are refused.
    EXPECT_EQ(PlotScaledIntensity(p, g, levels, 3, 2, 1.0, 0.0, 0.5, 100.0, map, 2, 0xFFFF00, 0, 0), TK_ERR_BAD_VALUE);
    EXPECT_EQ(PlotWaveform(p, g, PlotValues{}, 1.0, 0.0, 0.0, 1.0, 0, VAL_NO_POINT, VAL_SOLID, 1, 0), TK_ERR_BAD_VALUE);
    DeleteGraphPlot(p, g, -1, VAL_DELAYED_DRAW);
    EXPECT_EQ(levels.use_count(), 1);
}

TEST_F(HeadlessToolkit, CanvasPixels) {
    // MakeRect takes top, left, height and width, and CanvasPixel takes x and then y. The red
    // rectangle covers x 0–1. The second rectangle covers x 398–401, with its one-pixel frame in
    // the pen colour at 398 and its fill from 399. Untouched pixels keep the cleared white, and x
    // 402 is one past the 402-pixel width.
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
    // A 2 × 1 bitmap at 24 bits with 6 bytes per row. Drawn into a 4 × 2 rectangle at (left 100,
    // top 5), it is stretched, so the left half shows the first colour and the right half the
    // second.
    ASSERT_EQ(NewBitmap(6, 24, 2, 1, rgb, &bitmap), 0);
    CanvasDrawBitmap(p, c, bitmap, VAL_ENTIRE_OBJECT, MakeRect(5, 100, 2, 4));
    EXPECT_EQ(headless::CanvasPixel(p, c, 100, 5), 0x112233);
    EXPECT_EQ(headless::CanvasPixel(p, c, 103, 6), 0x445566);
    int bytes = 0;
    GetBitmapInfo(bitmap, nullptr, &bytes, nullptr);
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(DiscardBitmap(bitmap), 0);
    // The headless toolkit has no display to take a panel's picture from.
    EXPECT_EQ(GetPanelDisplayBitmap(p, VAL_FULL_PANEL, VAL_ENTIRE_OBJECT, &bitmap), TK_ERR_NO_DISPLAY);
}

TEST_F(HeadlessToolkit, TabControlHoldsSheets) {
    // The tab control keeps the canvas's id. The first sheet added comes to the front, and each
    // tab's label starts as its panel's title.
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
    // Only a sheet of the tab control can be made active; the main panel itself is refused.
    EXPECT_EQ(EasyTab_SetAttribute(main, tab, ATTR_EASY_TAB_ACTIVE_PANEL, main), TK_ERR_BAD_VALUE);
}

TEST_F(HeadlessToolkit, DatesTimesAndPaths) {
    // The date is 10 characters with '-' at positions 2 and 5, and the time is 8 characters with
    // ':' at position 2.
    std::string date = DateStr(), time = TimeStr();
    ASSERT_EQ(date.size(), 10u);
    EXPECT_EQ(date[2], '-');
    EXPECT_EQ(date[5], '-');
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    double t0 = Timer();
    Delay(0.01);
    // A millisecond of slack allows for the timer's resolution.
    EXPECT_GE(Timer() - t0, 0.009);
    std::string drive, dir, file;
    // The directory keeps its trailing slash, and the file name keeps its space.
    SplitPath("/home/u/rec/a b.sft", &drive, &dir, &file);
    EXPECT_EQ(dir, "/home/u/rec/");
    EXPECT_EQ(file, "a b.sft");
    EXPECT_FALSE(GetProjectDir().empty());
    // The colour is packed as 0xRRGGBB.
    EXPECT_EQ(MakeColor(0x12, 0x34, 0x56), 0x123456);
}

}  // namespace
