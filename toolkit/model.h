#pragma once
// The toolkit's model: every panel, control, menu, plot and canvas as plain
// data behind one lock, the event queue that runs callbacks on the
// user-interface thread, and the interface a front end implements.
// Internal to toolkit/: the application uses toolkit.h only.

#include "toolkit/toolkit.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tk {

enum class PlotKind { Waveform = 1, Intensity, Text, Line };

// A plot never changes after creation except for its attributes, which are
// changed by replacing the plot with an edited copy; the bulky values are
// shared, so a front end can hold a plot without copying its data.
struct Plot {
    int handle = 0;
    PlotKind kind = PlotKind::Waveform;
    std::shared_ptr<const std::vector<double>> values;   // waveform y, intensity z (row-major)
    int xCount = 0, yCount = 0;                          // waveform: xCount points
    double xOffset = 0, xGain = 1, yOffset = 0, yGain = 1;
    std::shared_ptr<const std::vector<ColorMapEntry>> colorMap;
    int hiColor = 0;
    bool interpolateColors = false;
    int color = 0;
    int backgroundColor = VAL_TRANSPARENT;
    int thickness = 1;
    std::string text, font;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct AxisState {
    int mode = VAL_MANUAL;
    double min = 0, max = 100;
    bool operator==(const AxisState&) const = default;
};

struct GraphCursor {
    double x = 0, y = 0;
    int color = 0xFFFF00;
    int snap = 1;
};

struct Graph {
    std::vector<std::shared_ptr<const Plot>> plots;   // drawing order
    int nextPlot = 1;
    AxisState xAxis{VAL_MANUAL, 0, 100};
    AxisState yAxis{VAL_MANUAL, 0, 100};
    std::string xName, yName;
    int numCursors = 0;
    GraphCursor cursors[2];
    int graphBg = 0xE0E0E0, plotBg = 0x000000;
    int gridColor = 0x606060;
    std::vector<AxisLabel> xLabels, yLabels;   // texts in place of the numbers (SetAxisLabels)
    bool rangeSelect = false;                  // ATTR_RANGE_SELECT
};

// The plot area of a graph of the given size, relative to the graph's top left.
inline Rect GraphPlotArea(int width, int height) {
    return Rect{kGraphMarginTop, kGraphMarginLeft, std::max(1, height - kGraphMarginTop - kGraphMarginBottom),
                std::max(1, width - kGraphMarginLeft - kGraphMarginRight)};
}

struct Canvas {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0xRRGGBB, row-major
    int pen = 0x000000, fill = 0xFFFFFF, background = 0xFFFFFF;
    void resize(int w, int h);
};

struct ListItem {
    std::string label;
    int value = 0;
};

// The value-carrying part of a control (copyable, so a front end can take a
// snapshot under the lock and draw without it).
struct ControlState {
    int id = 0;
    int kind = 0;
    std::string label;
    int top = 0, left = 0, width = 0, height = 0;
    int dataType = VAL_NO_TYPE;
    int mode = VAL_HOT;
    double number = 0;           // numeric, ring value, check box, colour …
    std::string text;            // string, text message
    double minValue = 0, maxValue = 0, increment = 1;
    int precision = 2;
    std::string onText = "On", offText = "Off";
    int onValue = 1, offValue = 0;
    bool dimmed = false, visible = true, labelVisible = true;
    int labelColor = 0x000000, textColor = 0x000000, textBg = 0xFFFFFF;
    int textPointSize = 0, labelPointSize = 0;   // 0: the front end's default
    std::string constantName, accessibleName;
    double interval = 1.0;
    bool enabled = true;
    int pictureKind = PICTURE_NONE;
    int tabPosition = 0;
    int anchors = VAL_ANCHOR_DEFAULT;
    int justify = VAL_LEFT_JUSTIFIED;
    std::string tooltip;         // ATTR_TOOLTIP_TEXT
    std::vector<ListItem> items;
    int index = -1;
    // tab control
    std::vector<int> sheets;
    int activeSheet = 0;
    std::map<int, std::string> tabLabels;
    uint64_t version = 0;
    uint64_t canvasVersion = 0;
};

struct Control : ControlState {
    CtrlCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    std::shared_ptr<Graph> graph;     // graphs
    std::shared_ptr<Canvas> canvas;   // canvases
    double nextTick = 0;
    bool tickPending = false;
    // How far a user's resize would have taken the width or height below 0:
    // growing back first makes that up, so every size returns exactly.
    int widthShortfall = 0, heightShortfall = 0;
};

struct Panel {
    int handle = 0;
    int parent = 0;
    std::string title, constantName;
    int top = 0, left = 0, width = 0, height = 0;
    bool scaleContents = false;
    bool sizable = false;
    int minWidth = 0, minHeight = 0;
    int closeCtrl = 0;
    bool visible = false;
    int menuBar = 0;
    int hostPanel = 0, hostTab = 0;   // a tab sheet: the panel and tab control holding it
    std::vector<std::unique_ptr<Control>> controls;   // index id - 2; discarded: null
    uint64_t version = 0;
    Control* control(int id) {
        if (id < 2 || id - 2 >= static_cast<int>(controls.size())) return nullptr;
        return controls[id - 2].get();
    }
};

enum class MenuEntryKind { Menu, Item, Separator };
struct MenuEntry {
    int id = 0;
    MenuEntryKind kind = MenuEntryKind::Item;
    int menu = 0;                 // items and separators: their menu
    std::string label;
    int shortcutKey = 0;
    MenuCallbackPtr callback = nullptr;
    void* callbackData = nullptr;
    bool checked = false, dimmed = false, discarded = false, visible = true;
    bool checkable = false;       // ATTR_CHECKED was ever set: an entry with a check mark
};

struct MenuBar {
    int handle = 0;
    int panel = 0;
    std::vector<MenuEntry> entries;             // index id - 2
    std::vector<int> menus;                     // menu ids in display order
    std::map<int, std::vector<int>> menuItems;  // menu id → item / separator ids in order
    uint64_t version = 0;
    MenuEntry* entry(int id) {
        if (id < 2 || id - 2 >= static_cast<int>(entries.size())) return nullptr;
        return &entries[id - 2];
    }
};

struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> bgrx;   // 4 bytes per pixel: blue, green, red, unused
};

struct ProgressDialog {
    int handle = 0;
    std::string title, message;
    int percent = 0;
    bool allowCancel = true;
    bool cancelled = false;        // the user pressed Cancel or closed the dialog
    uint64_t version = 0;
};

struct FileSelectRequest {
    std::string directory, fileSpec, fileTypes, title;
    int button = VAL_LOAD_BUTTON;
    bool confirmOverwrite = true;   // save: ask before an existing file is chosen
    bool restrictDirectory = false, restrictExtension = false, allowCancel = true, allowMakeDirectory = true;
};

// What a front end does for the core. Methods marked "UI thread" are only
// called on the user-interface thread, never with the model lock held.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Any thread, model lock may be held: the model changed; bring the view up
    // to date soon (coalesced) on the UI thread.
    virtual void modelChanged() = 0;
    // Any thread, model lock may be held: the event queue has work.
    virtual void wake() = 0;
    // UI thread.
    virtual int run() = 0;
    virtual void quit(int code) = 0;
    virtual void processNativeEvents() = 0;
    virtual void syncView() = 0;
    virtual void waitForWork(double seconds) = 0;
    virtual void messagePopup(const std::string& title, const std::string& message) = 0;
    virtual int confirmPopup(const std::string& title, const std::string& message) = 0;
    virtual int fileSelectPopup(const FileSelectRequest& request, std::string* path) = 0;
    virtual int popupMenu(int menuBar, int menu, int panel, int top, int left) = 0;
    virtual int grabPanel(int panel, Rect area, Bitmap* out) = 0;
    virtual int grabControl(int panel, int control, bool includeLabel, Bitmap* out) = 0;
    virtual void screenSize(int* width, int* height) = 0;
    virtual void setWaitCursor(bool) {}
    // Any thread, model lock not held: a progress dialog was created or
    // updated (discarded: it is gone). The model already holds the change;
    // a front end that draws brings the view up to date through modelChanged.
    virtual void progressDialogChanged(const ProgressDialog& dialog, bool discarded) {
        (void)dialog;
        (void)discarded;
    }
};

struct Model {
    std::recursive_mutex mutex;   // the model lock
    std::vector<std::unique_ptr<Panel>> panels;      // index handle - 1
    std::vector<std::unique_ptr<MenuBar>> menuBars;  // index handle - 1
    std::map<int, Bitmap> bitmaps;
    int nextBitmap = 1;
    std::map<int, ProgressDialog> progressDialogs;   // open ones, by handle
    int nextProgressDialog = 1;
    uint64_t progressVersion = 0;                    // of the last change to any of them
    int activePanel = 0;
    int resolutionAdjustment = 100;
    bool waitCursor = false;
    uint64_t versionCounter = 0;
    uint64_t menuVersion = 0;

    Panel* panel(int handle) {
        if (handle < 1 || handle > static_cast<int>(panels.size())) return nullptr;
        return panels[handle - 1].get();
    }
    MenuBar* menuBar(int handle) {
        if (handle < 1 || handle > static_cast<int>(menuBars.size())) return nullptr;
        return menuBars[handle - 1].get();
    }
    uint64_t nextVersion() { return ++versionCounter; }
};

// ---------------------------------------------------------------- core state
Model& model();
FrontEnd* frontEnd();   // null before InitToolkit
bool initialised();
bool closing();

// Starts the toolkit on the calling thread with the given front end.
int Start(std::unique_ptr<FrontEnd> frontEnd);

// Marks a control / panel / menu bar changed and tells the front end. Model lock held.
void Touch(Panel& panel, Control& control);
void Touch(Panel& panel);
void Touch(MenuBar& menuBar);

// ---------------------------------------------------------------- event queue
void Enqueue(std::function<void()> event);
// UI thread: runs queued events (and due timer ticks); returns how many ran.
int DispatchPending();
// UI thread: queues due timer ticks; returns seconds until the next tick (or 1).
double PollTimers();
// Queues a control event (callback looked up when it runs, called without the lock).
void PostCtrlEvent(int panel, int control, int event, int data1 = 0, int data2 = 0);
void PostMenuEvent(int menuBar, int item);
// Runs fn on the UI thread and waits for its result (directly when called there).
int RunOnUiThread(const std::function<int()>& fn, int resultWhenClosing);
// The headless loop of RunUserInterface; also used by waits.
int RunLoopHeadless();
bool QuitRequested();
int QuitCode();
void ClearQuit();

// ---------------------------------------------------------------- helpers shared by front ends
// Label without the "__" mnemonic marks.
std::string PlainLabel(const std::string& label);
// Accessible name of a control: the attribute, else the picture's name, else
// the plain label (without surrounding blanks), else a toggle's shown text;
// empty for a control with none of these.
std::string AccessibleName(const ControlState& control);
// What a screen reader reads after the name: the plain label when a name was
// given apart from it (a read-out named "x1" under the unit "MHz").
std::string AccessibleDescription(const ControlState& control);
// The extension a save dialog adds to a name typed without one: that of the
// first "*.ext" pattern of a file type list ("*.set" gives ".set"), or "".
std::string DefaultExtension(const std::string& fileTypes);
// path with that extension added when its file name has none.
std::string WithDefaultExtension(const std::string& path, const std::string& fileTypes);
// Colour of a level through a colour map without interpolation.
int ColorForLevel(double level, const ColorMapEntry* map, int count, int hiColor);
// With colour interpolation: each channel blended linearly between the two
// entries around the level; below the first entry its colour, above the last hiColor.
int InterpolatedColorForLevel(double level, const ColorMapEntry* map, int count, int hiColor);
// The user's input on the UI thread (front ends call these): change the model
// as the user would and queue the events.
int UserSetNumber(int panel, int control, double value, bool commit);
int UserSetText(int panel, int control, const std::string& value, bool commit);
int UserSetIndex(int panel, int control, int index, bool commit);
int UserSetActiveSheet(int panel, int tabControl, int sheet);
int UserMoveCursor(int panel, int control, int cursor, double x, int event);
int UserClosePanel(int panel);
// The user pressed Cancel on a progress dialog or closed it (any thread).
int UserCancelProgress(int dialog);
// The user gave a sizable panel a new size by its frame (held to its minimum):
// moves and stretches the controls by their anchors, and the sheets of tab
// controls with them.
int UserResizePanel(int panel, int width, int height);
// Shown range of an axis (the data range when autoscaling).
void AxisRange(const Graph& graph, int axis, double* min, double* max);
// Snaps x to the nearest point of the newest waveform; returns false without one.
bool SnapToWaveform(const Graph& graph, double x, double* snappedX, double* snappedY);
// Numeric range check as the user's entry meets it.
double CoerceToRange(const ControlState& control, double value);
bool IsNumericKind(int kind);

// Shuts the pools down (CloseToolkit).
void ShutdownThreadPools();
void WaitForQueue(double seconds);
void ClearQueue();

}  // namespace tk
