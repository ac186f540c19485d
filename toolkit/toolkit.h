#pragma once
// The user-interface and threading toolkit of Tivarel.
//
// Every panel, control, menu, graph plot, cursor and canvas lives as plain data
// in one model behind one lock. Every operation below is safe from any thread:
// a worker's SetCtrlVal or PlotWaveform changes the model and schedules a redraw.
// Callbacks always run on the user-interface thread (the thread that called
// InitToolkit), dispatched from one event queue by RunUserInterface,
// ProcessSystemEvents or a wait that keeps the interface alive.
//
// A front end shows the model: the Qt front end (toolkit/qt) draws it with
// widgets and turns the user's input into events; the headless front end
// (toolkit/headless.h) draws nothing and lets tests act as the user.
//
// Conventions: handles and identifiers are positive ints; a negative return
// value is an error (see the TK_ERR_ codes). Panel handles count from 1 in
// creation order; control identifiers count from 2 in creation order within
// their panel; menu-bar item identifiers count from 2 within their menu bar.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------- errors
constexpr int TK_OK = 0;
constexpr int TK_ERR_NOT_INITIALISED = -1;
constexpr int TK_ERR_BAD_PANEL = -2;
constexpr int TK_ERR_BAD_CONTROL = -3;
constexpr int TK_ERR_BAD_ATTRIBUTE = -4;
constexpr int TK_ERR_BAD_VALUE = -5;
constexpr int TK_ERR_TYPE_MISMATCH = -6;
constexpr int TK_ERR_BAD_PLOT = -7;
constexpr int TK_ERR_BAD_MENU = -8;
constexpr int TK_ERR_OUT_OF_MEMORY = -9;
constexpr int TK_ERR_BAD_POOL = -10;
constexpr int TK_ERR_NO_DISPLAY = -11;
constexpr int TK_ERR_LAUNCH_FAILED = -12;
constexpr int TK_ERR_NOT_FOUND = -13;

// ---------------------------------------------------------------- events
constexpr int EVENT_COMMIT = 1;
constexpr int EVENT_VAL_CHANGED = 2;
constexpr int EVENT_LEFT_DOUBLE_CLICK = 4;
constexpr int EVENT_RIGHT_CLICK = 5;
constexpr int EVENT_TIMER_TICK = 15;
// Graphs only (see "graphs and the mouse" below).
constexpr int EVENT_KEYPRESS = 3;          // event data 1: the key (VAL_ESC_KEY …)
constexpr int EVENT_MOUSE_MOVE = 16;       // the pointer moved over the graph: (top, left)
constexpr int EVENT_MOUSE_WHEEL = 17;      // (notches turned, positive away from the user; left)
constexpr int EVENT_RANGE_SELECT = 18;     // a left drag selected an x range: (left at the press, left at the release)
constexpr int VAL_ESC_KEY = 27;

// Control callback: (panel, control, event, callback data, event data 1, event data 2).
// For EVENT_RIGHT_CLICK, EVENT_LEFT_DOUBLE_CLICK and EVENT_MOUSE_MOVE on a
// graph the event data are the pointer's position in pixels relative to the
// panel (top, left); GetGraphCoordsFromPoint turns it into axis values.
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);
// Menu callback: (menu bar, menu item, callback data, panel).
using MenuCallbackPtr = void (*)(int menuBar, int menuItem, void* callbackData, int panel);
// Thread-pool function.
using ThreadFunctionPtr = int (*)(void* functionData);

// ---------------------------------------------------------------- control kinds
enum CtrlKind : int {
    CTRL_NUMERIC = 1,
    CTRL_NUMERIC_HSLIDE,     // numeric shown as a horizontal slide
    CTRL_NUMERIC_VSLIDE,     // numeric shown as a vertical slide
    CTRL_STRING,
    CTRL_TEXT_MSG,
    CTRL_COMMAND_BUTTON,
    CTRL_PICTURE_BUTTON,
    CTRL_CHECK_BOX,
    CTRL_TOGGLE_BUTTON,
    CTRL_BINARY_SWITCH,      // two states, each with its own value and text
    CTRL_RING,
    CTRL_RING_SLIDE,
    CTRL_COLOR_NUMERIC,
    CTRL_GRAPH,
    CTRL_CANVAS,
    CTRL_PICTURE,
    CTRL_TIMER,
    CTRL_DECORATION,
    CTRL_TAB,                // created by EasyTab_ConvertFromCanvas
};

// Value types (ATTR_DATA_TYPE).
enum DataType : int { VAL_INTEGER = 1, VAL_FLOAT, VAL_DOUBLE, VAL_STRING, VAL_NO_TYPE };

// Control modes (ATTR_CTRL_MODE).
enum CtrlMode : int { VAL_HOT = 1, VAL_VALIDATE, VAL_INDICATOR, VAL_NORMAL };

// ---------------------------------------------------------------- attributes
// Control attributes (SetCtrlAttribute / GetCtrlAttribute).
enum CtrlAttribute : int {
    ATTR_DIMMED = 1,            // int 0/1
    ATTR_VISIBLE,               // int 0/1
    ATTR_LABEL_TEXT,            // text; "__" before a letter marks the mnemonic
    ATTR_LABEL_VISIBLE,         // int
    ATTR_LABEL_COLOR,           // int 0xRRGGBB
    ATTR_TEXT_COLOR,            // int
    ATTR_TEXT_POINT_SIZE,       // int, size of the value text
    ATTR_LABEL_POINT_SIZE,      // int
    ATTR_TEXT_BGCOLOR,          // int
    ATTR_DATA_TYPE,             // int DataType (read only after creation)
    ATTR_CTRL_MODE,             // int CtrlMode
    ATTR_MIN_VALUE,             // numeric of the control's type (int or double)
    ATTR_MAX_VALUE,
    ATTR_INCR_VALUE,
    ATTR_PRECISION,             // int, digits after the point
    ATTR_ON_TEXT,               // toggle / switch text of the ON state
    ATTR_OFF_TEXT,
    ATTR_ON_VALUE,              // switch value of the ON state (int)
    ATTR_OFF_VALUE,
    ATTR_TOP,
    ATTR_LEFT,
    ATTR_WIDTH,
    ATTR_HEIGHT,
    ATTR_CONSTANT_NAME,         // text, e.g. "START_FRQ"
    ATTR_ACCESSIBLE_NAME,       // text; defaults to the label without mnemonic marks; picture
                                // buttons "Play", "Pause", "Stop", "Record" (ATTR_PICTURE_KIND);
                                // an unlabelled toggle its shown text. A name given here is read
                                // before the label, which then describes the control further.
    ATTR_INTERVAL,              // timer, double seconds
    ATTR_ENABLED,               // timer, int
    ATTR_PEN_COLOR,             // canvas
    ATTR_PEN_FILL_COLOR,        // canvas
    ATTR_XNAME,                 // graph x-axis title
    ATTR_YNAME,                 // graph y-axis title
    ATTR_NUM_CURSORS,           // graph, int
    ATTR_GRAPH_BGCOLOR,
    ATTR_PLOT_BGCOLOR,          // graph plot area; for a canvas the colour CanvasClear paints
    ATTR_PICTURE_KIND,          // picture button: one of the PICTURE_ symbols below
    ATTR_CTRL_TAB_POSITION,     // int, keyboard tab order: controls are visited by ascending
                                // position, equal positions in creation order; a control's
                                // position is its creation index (identifier - 2) until set
    ATTR_ANCHOR,                // int, VAL_ANCHOR_ bits: the panel edges the control keeps its
                                // distance to when the user resizes the panel (see ATTR_SIZABLE)
    ATTR_TEXT_JUSTIFY,          // int, text message: VAL_LEFT_JUSTIFIED, VAL_RIGHT_JUSTIFIED or
                                // VAL_CENTER_JUSTIFIED; a text longer than the control grows
                                // away from the justified edge, except in a text message
                                // anchored left and right, which keeps its width and shows
                                // the text shortened with an ellipsis
    ATTR_TOOLTIP_TEXT,          // text, graph: shown beside the mouse pointer while it is over the
                                // graph; set while the pointer moves (EVENT_MOUSE_MOVE) it follows
                                // the pointer; empty: none
    ATTR_RANGE_SELECT,          // int 0/1, graph: a left drag over the plot area that does not start
                                // at a cursor selects an x range (EVENT_RANGE_SELECT), shown as a
                                // band while the mouse moves
};

// Anchors (ATTR_ANCHOR). Anchored left and right, a control stretches with
// the panel's width; anchored right only, it moves with the right edge;
// anchored neither left nor right, it keeps its distance to the panel's
// centre. The same holds vertically for top and bottom. A tab control
// resizes its sheets by as much as it grows, and their controls follow their
// own anchors.
constexpr int VAL_ANCHOR_LEFT = 1;
constexpr int VAL_ANCHOR_TOP = 2;
constexpr int VAL_ANCHOR_RIGHT = 4;
constexpr int VAL_ANCHOR_BOTTOM = 8;
constexpr int VAL_ANCHOR_DEFAULT = VAL_ANCHOR_LEFT | VAL_ANCHOR_TOP;
constexpr int VAL_ANCHOR_ALL = VAL_ANCHOR_LEFT | VAL_ANCHOR_TOP | VAL_ANCHOR_RIGHT | VAL_ANCHOR_BOTTOM;

// Text justification (ATTR_TEXT_JUSTIFY).
enum TextJustify : int { VAL_LEFT_JUSTIFIED = 0, VAL_RIGHT_JUSTIFIED, VAL_CENTER_JUSTIFIED };

// Symbols a picture button or picture can show (ATTR_PICTURE_KIND).
enum PictureKind : int {
    PICTURE_NONE = 0, PICTURE_PLAY, PICTURE_PAUSE, PICTURE_STOP, PICTURE_RECORD, PICTURE_LOGO,
    PICTURE_CANVAS_BACKGROUND,
};

// Panel attributes (SetPanelAttribute / GetPanelAttribute).
enum PanelAttribute : int {
    ATTR_TITLE = 100,                    // text
    ATTR_PANEL_TOP,                      // int, or VAL_AUTO_CENTER
    ATTR_PANEL_LEFT,                     // int, or VAL_AUTO_CENTER
    ATTR_PANEL_WIDTH,                    // int
    ATTR_PANEL_HEIGHT,                   // int
    ATTR_SCALE_CONTENTS_ON_RESIZE,       // int
    ATTR_PANEL_CONSTANT_NAME,            // text, e.g. "MN"
    ATTR_CLOSE_CTRL,                     // int: control whose callback gets a commit when the frame's close box is used
    ATTR_PANEL_VISIBLE,                  // int (read only; use DisplayPanel / HidePanel)
    ATTR_PANEL_PARENT,                   // int (read only)
    ATTR_SIZABLE,                        // int: the user may resize the panel by its frame (0 by default)
    ATTR_PANEL_MIN_WIDTH,                // int: the smallest size the user can give a sizable panel
    ATTR_PANEL_MIN_HEIGHT,
};
// A size set by the program (ATTR_PANEL_WIDTH, ATTR_PANEL_HEIGHT) scales the
// controls when ATTR_SCALE_CONTENTS_ON_RESIZE is on and leaves them otherwise;
// a size the user gives a sizable panel by its frame moves and stretches each
// control by its ATTR_ANCHOR, and ATTR_PANEL_WIDTH / ATTR_PANEL_HEIGHT then
// read that size.
constexpr int VAL_AUTO_CENTER = -0x7fffffff;

// Graph cursor attributes (SetCursorAttribute).
enum CursorAttribute : int { ATTR_CURSOR_COLOR = 200, ATTR_CURSOR_SNAP };   // snap: 1 = snaps to plotted points

// Plot attributes (SetPlotAttribute). 1258 is the line thickness in pixels.
constexpr int ATTR_PLOT_THICKNESS = 1258;
constexpr int ATTR_PLOT_COLOR = 1259;

// Menu-bar item attributes (SetMenuBarAttribute / GetMenuBarAttribute).
// ATTR_MENU_VISIBLE: int 0/1; a hidden entry (item or separator) is not shown
// and cannot be chosen.
enum MenuAttribute : int { ATTR_CHECKED = 300, ATTR_MENU_DIMMED, ATTR_ITEM_NAME, ATTR_MENU_VISIBLE };

// System attributes (SetSystemAttribute / GetSystemAttribute).
constexpr int ATTR_RESOLUTION_ADJUSTMENT = 1500;   // per cent, 0 … 100

// Graph axes and scaling.
enum Axis : int { VAL_XAXIS = 1, VAL_LEFT_YAXIS };
enum AxisMode : int { VAL_NO_CHANGE = 0, VAL_MANUAL, VAL_AUTOSCALE };

// Plot styles.
constexpr int VAL_THIN_LINE = 0;
constexpr int VAL_NO_POINT = 10;       // point style 10: no point marker
constexpr int VAL_SOLID = 0;           // line style
constexpr int VAL_TRANSPARENT = 0x1000000;
constexpr int VAL_BLACK = 0x000000;
constexpr int VAL_WHITE = 0xFFFFFF;

// Delete-plot refresh modes.
enum RefreshMode : int { VAL_DELAYED_DRAW = 0, VAL_IMMEDIATE_DRAW };

// Canvas drawing.
struct Rect { int top = 0, left = 0, height = -1, width = -1; };   // -1: to the end of the object
inline Rect MakeRect(int top, int left, int height, int width) { return Rect{top, left, height, width}; }
inline constexpr Rect VAL_ENTIRE_OBJECT{0, 0, -1, -1};
enum DrawMode : int { VAL_DRAW_FRAME = 1, VAL_DRAW_INTERIOR, VAL_DRAW_FRAME_AND_INTERIOR };

// Colour map entry of PlotScaledIntensity: levels ascending.
struct ColorMapEntry { double level; int color; };

// File selection.
enum FileButton : int { VAL_LOAD_BUTTON = 1, VAL_SAVE_BUTTON, VAL_OK_BUTTON };
// Added to VAL_SAVE_BUTTON: the dialog does not ask before an existing file is
// chosen, because the caller asks its own question about it.
constexpr int VAL_NO_OVERWRITE_PROMPT = 0x100;
constexpr int VAL_NO_FILE_SELECTED = 0;
constexpr int VAL_EXISTING_FILE_SELECTED = 1;
constexpr int VAL_NEW_FILE_SELECTED = 2;

// Thread pools.
constexpr int DEFAULT_THREAD_POOL_HANDLE = -1;
constexpr int OPT_TP_PROCESS_EVENTS_WHILE_WAITING = 1;

// ---------------------------------------------------------------- start and event loop
// Initialises the toolkit on the calling thread, which becomes the user-interface
// thread. Returns 0, or a negative code.
int InitToolkit(int argc, char** argv);
// Shuts the toolkit down (end of main, end of a test): discards every panel.
void CloseToolkit();
bool IsUserInterfaceThread();

int RunUserInterface();                 // returns the code given to QuitUserInterface
int QuitUserInterface(int code);
int ProcessSystemEvents();              // runs pending events and redraws
int ProcessDrawEvents();                // runs pending redraws
// Runs fn on the user-interface thread (soon; returns at once).
void PostDeferredCall(std::function<void()> fn);

int SetSystemAttribute(int attribute, int value);
int GetSystemAttribute(int attribute, int* value);
// Size of the monitor that shows the panels (the headless front end reports the
// size set by SetHeadlessScreenSize, by default 1280 × 770).
int GetScreenSize(int* width, int* height);

// ---------------------------------------------------------------- panels
int NewPanel(int parentPanel, const std::string& title, int top, int left, int height, int width);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int SetActivePanel(int panel);
int GetActivePanel();
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const std::string& value);
int GetPanelAttribute(int panel, int attribute, int* value);
int GetPanelAttribute(int panel, int attribute, std::string* value);

// ---------------------------------------------------------------- controls
// Creates a control; the value type of numerics is given by dataType (ignored
// for kinds with a fixed type). Returns the new identifier.
int NewCtrl(int panel, int kind, const std::string& label, int top, int left, int dataType = VAL_NO_TYPE);
int DiscardCtrl(int panel, int control);
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void* callbackData);

int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const std::string& value);
int SetCtrlVal(int panel, int control, const char* value);
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, double* value);
int GetCtrlVal(int panel, int control, float* value);
int GetCtrlVal(int panel, int control, std::string* value);

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const std::string& value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* value);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
int GetCtrlAttribute(int panel, int control, int attribute, double* value);
int GetCtrlAttribute(int panel, int control, int attribute, std::string* value);
int SetInputMode(int panel, int control, int enabled);   // 0 dims, 1 enables

// Rings and ring slides.
int InsertListItem(int panel, int control, int index, const std::string& label, int value);   // index -1: append
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int* count);
int SetCtrlIndex(int panel, int control, int index);
int GetCtrlIndex(int panel, int control, int* index);
int GetLabelFromIndex(int panel, int control, int index, std::string* label);
int GetValueFromIndex(int panel, int control, int index, int* value);

// ---------------------------------------------------------------- graphs
// Plots return a positive plot handle, or a negative code.
int PlotWaveform(int panel, int control, const double* y, int count, double yGain, double yOffset,
                 double initialX, double xIncrement, int plotStyle, int pointStyle, int lineStyle,
                 int pointFrequency, int color);
// Levels a plot shares with its caller instead of copying them: a trace of
// 32001 points plotted on every sweep is not copied on every sweep. The
// caller never changes them afterwards.
using PlotValues = std::shared_ptr<const std::vector<double>>;
int PlotWaveform(int panel, int control, PlotValues y, double yGain, double yOffset, double initialX,
                 double xIncrement, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color);
// z holds yCount rows of xCount levels (row-major). Cell (i, j) is centred
// on x = xOffset + i·xGain (half a step either side) and reaches from
// y = yOffset + j·yGain up to the next row. Where several cells fall on one
// pixel column the highest level shows (peaks stay visible); a later plot
// covers an earlier one. With interpolateColors each channel is blended
// linearly between the entries around the level instead. Without colour
// interpolation a level takes the colour of the last map entry whose level is
// at or below it (the first entry's colour below the first level), and
// hiColor above the last entry's level.
int PlotScaledIntensity(int panel, int control, const double* z, int xCount, int yCount,
                        double yGain, double yOffset, double xGain, double xOffset,
                        const ColorMapEntry* colorMap, int mapCount, int hiColor,
                        int interpolateColors, int interpolatePixels);
// The same with shared levels: z holds at least xCount·yCount of them.
int PlotScaledIntensity(int panel, int control, PlotValues z, int xCount, int yCount, double yGain,
                        double yOffset, double xGain, double xOffset, const ColorMapEntry* colorMap,
                        int mapCount, int hiColor, int interpolateColors, int interpolatePixels);
int PlotText(int panel, int control, double x, double y, const std::string& text, const std::string& font,
             int textColor, int backgroundColor);
int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color);
int DeleteGraphPlot(int panel, int control, int plot, int refreshMode);   // plot -1: all plots
int SetPlotAttribute(int panel, int control, int plot, int attribute, int value);
int SetAxisRange(int panel, int control, int xMode, double xMin, double xMax, int yMode, double yMin, double yMax);
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
int GetAxisScalingMode(int panel, int control, int axis, int* mode, double* min, double* max);
int RefreshGraph(int panel, int control);
int GetGraphCursor(int panel, int control, int cursor, double* x, double* y);   // cursor counts from 1
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int SetCursorAttribute(int panel, int control, int cursor, int attribute, int value);

// Texts in place of the numbers along an axis: each label stands at its
// value (within the axis range); an empty list brings the numbers back.
struct AxisLabel {
    double value = 0;
    std::string text;
};
int SetAxisLabels(int panel, int control, int axis, const std::vector<AxisLabel>& labels);
int GetAxisLabels(int panel, int control, int axis, std::vector<AxisLabel>* labels);

// ---------------------------------------------------------------- graphs and the mouse
// The plot area of a graph lies kGraphMargin… pixels inside the control (the
// axes, their numbers and titles are drawn in the margins), the same in
// every front end, so that a position the mouse reports is one place on the
// axes everywhere.
//
// Besides EVENT_COMMIT, EVENT_VAL_CHANGED (a cursor dragged) and
// EVENT_RIGHT_CLICK, a graph's callback gets EVENT_LEFT_DOUBLE_CLICK and
// EVENT_MOUSE_MOVE with the pointer's position, EVENT_MOUSE_WHEEL when the
// wheel turns over the plot area, EVENT_RANGE_SELECT after a drag (with
// ATTR_RANGE_SELECT on), and EVENT_KEYPRESS for VAL_ESC_KEY while the graph
// has the keyboard (a graph takes it when clicked or when the wheel turns
// over it; Tab passes it by).
constexpr int kGraphMarginLeft = 62, kGraphMarginRight = 16, kGraphMarginTop = 12, kGraphMarginBottom = 42;
// The axis values (x, y) at a position in pixels relative to the panel
// (top, left). Returns 1 when the position lies in the plot area, 0 when it
// lies outside it (the values then continue the axes), or a negative code.
int GetGraphCoordsFromPoint(int panel, int control, int top, int left, double* x, double* y);
// The position in pixels relative to the panel of the axis values (x, y).
int GetPointFromGraphCoords(int panel, int control, double x, double y, int* top, int* left);

// ---------------------------------------------------------------- canvases
int CanvasClear(int panel, int control, Rect area);
int CanvasDrawRect(int panel, int control, Rect rect, int drawMode);   // pen and fill colour from the attributes
int CanvasDrawBitmap(int panel, int control, int bitmap, Rect source, Rect destination);

// ---------------------------------------------------------------- bitmaps
// Bitmap of a panel as drawn: 32-bit pixels, bytes blue, green, red, unused.
int GetPanelDisplayBitmap(int panel, int scope, Rect area, int* bitmap);
int GetCtrlDisplayBitmap(int panel, int control, int includeLabel, int* bitmap);
int NewBitmap(int bytesPerRow, int pixelDepth, int width, int height, const unsigned char* bits, int* bitmap);
int GetBitmapInfo(int bitmap, int* colorTableBytes, int* bitsBytes, int* maskBytes);
// Allocates buffers of the sizes GetBitmapInfo reports (nullptr where the size is 0);
// release them with FreeBitmapData.
int AllocBitmapData(int bitmap, int** colorTable, unsigned char** bits, unsigned char** mask);
void FreeBitmapData(int* colorTable, unsigned char* bits, unsigned char* mask);
int GetBitmapData(int bitmap, int* bytesPerRow, int* pixelDepth, int* width, int* height,
                  int* colorTable, unsigned char* bits, unsigned char* mask);
int DiscardBitmap(int bitmap);
constexpr int VAL_FULL_PANEL = 0;

// ---------------------------------------------------------------- popups
// From a worker thread a popup blocks that worker until the user answers on
// the user-interface thread.
int MessagePopup(const std::string& title, const std::string& message);
int ConfirmPopup(const std::string& title, const std::string& message);   // 1 yes, 0 no
// Fills *path with the chosen file; returns VAL_EXISTING_FILE_SELECTED,
// VAL_NEW_FILE_SELECTED or VAL_NO_FILE_SELECTED (cancelled). A save dialog
// adds the extension of the first pattern of fileTypeList ("*.set" adds
// ".set") to a name given without one, and reports whether that file exists;
// choosing an existing file asks once whether to replace it, unless
// VAL_NO_OVERWRITE_PROMPT is added to the button.
int FileSelectPopup(const std::string& defaultDirectory, const std::string& defaultFileSpec,
                    const std::string& fileTypeList, const std::string& title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel, int allowMakeDirectory,
                    std::string* path);
// Shows a menu of a menu bar as a popup at (top, left) relative to panel;
// returns the chosen item identifier, or 0. The item's callback is not run:
// the caller acts on the returned identifier.
int RunPopupMenu(int menuBar, int menu, int panel, int top, int left);

// ---------------------------------------------------------------- progress dialogs
// A dialog with a title, a message, a bar that fills from 0 to 100 per cent
// and, with allowCancel, a Cancel button, shown over the active panel from its
// creation until it is discarded; the panels stay usable meanwhile. Every call
// is safe from any thread: a worker reports its progress itself and reads the
// user's Cancel from the answer, and never touches a widget (the front end
// draws the dialog on the user-interface thread).
// Returns the dialog's handle (> 0), or a negative code.
int CreateProgressDialog(const std::string& title, const std::string& message, int allowCancel);
// Sets the per cent done (held to 0 … 100) and, when message is not empty,
// the message. Returns 1 once the user has pressed Cancel or closed the
// dialog, 0 otherwise, or a negative code (TK_ERR_BAD_VALUE: no such dialog).
int UpdateProgressDialog(int dialog, int percentDone, const std::string& message = "");
// Closes the dialog; its handle is not used again.
int DiscardProgressDialog(int dialog);

// ---------------------------------------------------------------- menus
int NewMenuBar(int panel);                    // panel 0: a free menu bar (for popups)
int SetPanelMenuBar(int panel, int menuBar);
int NewMenu(int menuBar, const std::string& label, int beforeMenu);                      // returns the id
int NewMenuItem(int menuBar, int menu, const std::string& label, int beforeItem, int shortcutKey,
                MenuCallbackPtr callback, void* callbackData);                         // returns the id
int InsertSeparator(int menuBar, int menu, int beforeItem);                             // returns the id
int SetMenuBarAttribute(int menuBar, int item, int attribute, int value);
int GetMenuBarAttribute(int menuBar, int item, int attribute, int* value);
int SetMenuBarAttribute(int menuBar, int item, int attribute, const std::string& value);
int DiscardMenuBar(int menuBar);

// ---------------------------------------------------------------- tab control
// Turns a canvas into a tab control occupying the canvas area; returns its id
// (the canvas id). Sheets are panels; a sheet's tab shows the panel's title.
int EasyTab_ConvertFromCanvas(int panel, int canvas);
int EasyTab_AddPanels(int panel, int tabControl, int row, const std::vector<int>& sheets);
constexpr int ATTR_EASY_TAB_ACTIVE_PANEL = 400;   // int: handle of the sheet in front
constexpr int ATTR_EASY_TAB_LABEL_TEXT = 401;     // text of a sheet's tab
int EasyTab_SetAttribute(int panel, int tabControl, int attribute, int value);
int EasyTab_GetAttribute(int panel, int tabControl, int attribute, int* value);
int EasyTab_SetTabAttribute(int panel, int tabControl, int sheet, int attribute, const std::string& value);
int EasyTab_GetTabAttribute(int panel, int tabControl, int sheet, int attribute, std::string* value);

// ---------------------------------------------------------------- threads
int CmtNewThreadPool(int numberOfThreads, int* poolHandle);
int CmtDiscardThreadPool(int poolHandle);   // waits for its functions to end
int CmtScheduleThreadPoolFunction(int poolHandle, ThreadFunctionPtr function, void* data, int* functionId);
// priority: 0 normal, 1 above normal (advisory).
int CmtScheduleThreadPoolFunctionAdv(int poolHandle, ThreadFunctionPtr function, void* data, int priority,
                                     int* functionId);
// options OPT_TP_PROCESS_EVENTS_WHILE_WAITING keeps the user interface alive
// when called on the user-interface thread. Without it the interface thread
// runs nothing while it waits, so a popup or bitmap the worker asks for
// meanwhile would never come: wait with the option for such workers.
int CmtWaitForThreadPoolFunctionCompletion(int poolHandle, int functionId, int options);
int CmtGetThreadPoolFunctionReturnValue(int poolHandle, int functionId, int* returnValue);
int CmtReleaseThreadPoolFunctionID(int poolHandle, int functionId);
int CmtGetCurrentThreadID();

// ---------------------------------------------------------------- other
int SetWaitCursor(int on);
int GetWaitCursorState();
std::string GetProjectDir();                 // directory of the executable
int SetDir(const std::string& directory);
// Starts a program without a shell: argv[0] is looked up on PATH, every other
// element is passed as one argument unchanged. Returns 0, or
// TK_ERR_NOT_FOUND when the program does not exist, or TK_ERR_LAUNCH_FAILED.
int LaunchExecutable(const std::vector<std::string>& argv);
// Opens a file or address with the desktop's own opener (xdg-open).
int OpenWithDesktop(const std::string& pathOrUrl);
double Timer();                              // seconds since the toolkit started, monotonic
std::string DateStr();                       // "MM-DD-YYYY"
std::string TimeStr();                       // "HH:MM:SS"
int SplitPath(const std::string& path, std::string* drive, std::string* directory, std::string* fileName);
int MakeColor(int red, int green, int blue);
void Delay(double seconds);                  // sleeps the calling thread
