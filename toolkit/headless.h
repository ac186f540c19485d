#pragma once
// The headless front end: the toolkit without widgets, for tests.
//
// headless::Init makes the calling thread the user-interface thread (as
// InitToolkit does) and shows nothing. Tests then act as the user through the
// functions below; each of them runs the callbacks it causes before it
// returns (it processes the event queue), so a test reads the effect at once.
// Work done by workers is awaited with ProcessUntil, which keeps the event
// queue, timers and worker popups going like a running window would.
//
// Popups never wait for a person: each one takes the next scripted answer
// from one first-in-first-out list (Answer… below). A popup without a
// scripted answer takes a safe default (MessagePopup returns, ConfirmPopup
// answers 0, FileSelectPopup cancels, a popup menu chooses nothing). Every
// popup shown is logged (kind, title, text) for the test to read back.
//
// Everything else (values, attributes, axis ranges, cursor positions, menu
// check marks, the sheet in front) is read back with the ordinary toolkit
// calls (GetCtrlVal, GetCtrlAttribute, GetAxisScalingMode, GetGraphCursor,
// GetMenuBarAttribute, EasyTab_GetAttribute).

#include "toolkit/toolkit.h"

#include <functional>
#include <string>
#include <vector>

// Screen size the headless front end reports through GetScreenSize
// (1280 × 770 until changed).
void SetHeadlessScreenSize(int width, int height);

namespace headless {

// Starts the toolkit with the headless front end on the calling thread.
// Returns 0, or a negative code. End with CloseToolkit().
int Init();

// ------------------------------------------------------------ acting as the user
// Enters a value into a control as the user would and commits it (EVENT_COMMIT
// to the control's callback). Numerics are held to their range; a control in
// VAL_VALIDATE mode refuses a value outside its range (TK_ERR_BAD_VALUE, no
// event). Rings take the item value; VAL_INDICATOR controls and dimmed
// controls refuse input (TK_ERR_BAD_CONTROL).
int EnterValue(int panel, int control, int value);
int EnterValue(int panel, int control, double value);
int EnterValue(int panel, int control, const std::string& value);
// Chooses a ring item by its index and commits.
int ChooseIndex(int panel, int control, int index);
// Presses a button (command, picture, toggle) or commits the control's current
// value; a toggle button or check box flips its state first.
int Press(int panel, int control);
// Sends only EVENT_COMMIT with the current value (no change).
int Commit(int panel, int control);
// A double click in the middle of the control, or at (top, left) in pixels
// relative to the panel.
int DoubleClick(int panel, int control);
int DoubleClickAt(int panel, int control, int top, int left);
// Right click at (top, left) in pixels relative to the panel.
int RightClick(int panel, int control, int top, int left);
// Uses the close box of the panel's frame: commits the ATTR_CLOSE_CTRL
// control; a panel without one is hidden.
int ClosePanel(int panel);
// Chooses a menu-bar item (runs its callback with the menu bar's panel).
int ChooseMenuItem(int menuBar, int item);
// Drags a graph cursor to x (it snaps like the mouse would): EVENT_VAL_CHANGED
// while moving, EVENT_COMMIT on release.
int DragCursor(int panel, int control, int cursor, double x);
// The mouse over a graph, at (top, left) in pixels relative to the panel
// (GetPointFromGraphCoords finds the pixel of a place on the axes):
// the pointer moves there (EVENT_MOUSE_MOVE); the wheel turns there by
// notches (EVENT_MOUSE_WHEEL, positive away from the user); a left drag from
// leftFrom to leftTo selects an x range (EVENT_RANGE_SELECT; refused with
// TK_ERR_BAD_ATTRIBUTE unless the graph has ATTR_RANGE_SELECT on). Positions
// outside the control are refused (TK_ERR_BAD_VALUE); the wheel and the drag
// act only over the plot area, as a mouse would.
int MoveMouse(int panel, int control, int top, int left);
int TurnWheel(int panel, int control, int top, int left, int notches);
int DragSelect(int panel, int control, int top, int leftFrom, int leftTo);
// A key pressed while the control has the keyboard (EVENT_KEYPRESS).
int PressKey(int panel, int control, int key);
// Brings a tab sheet to the front as a click on its tab would.
int ChooseTab(int panel, int tabControl, int sheet);
// Gives a sizable panel a new size by its frame (held to its minimum size):
// its controls follow their anchors. A panel that is not sizable refuses
// (TK_ERR_BAD_PANEL).
int ResizePanel(int panel, int width, int height);

// ------------------------------------------------------------ scripted answers
enum class PopupKind { Message, Confirm, FileSelect, PopupMenu };

// Each call appends one answer. An expectedTitle that is not empty must match
// the title of the popup that takes the answer; a mismatch (or an answer of
// the wrong kind) is recorded in ScriptErrors() and the popup takes its safe
// default instead, leaving the answer in place.
void AnswerMessage(const std::string& expectedTitle = "");
void AnswerConfirm(int answer, const std::string& expectedTitle = "");
// path empty: cancel. result 0 chooses VAL_EXISTING_FILE_SELECTED when the
// file exists and VAL_NEW_FILE_SELECTED otherwise.
void AnswerFileSelect(const std::string& path, const std::string& expectedTitle = "", int result = 0);
// item 0: the menu is closed without a choice.
void AnswerPopupMenu(int item);
// Answers still waiting in the script.
int PendingAnswers();
void ClearAnswers();

struct PopupRecord {
    PopupKind kind;
    std::string title;
    std::string text;      // message text; for file dialogs the default file spec; popup menus the menu label
    bool answeredFromScript;
    std::string answer;    // "1"/"0" for confirms, the path for file dialogs, the item id for menus
};
std::vector<PopupRecord> PopupLog();
void ClearPopupLog();
std::vector<std::string> ScriptErrors();

// ------------------------------------------------------------ progress dialogs
// A progress dialog waits for no answer: it stays open until its owner
// discards it. The user's Cancel comes when a test says so: at once on an open
// dialog (CancelProgress), or on the first dialog, open or still to come,
// whose progress reaches a per cent (CancelProgressAt; 0 cancels a dialog as
// soon as it opens). Every dialog is logged with the progress it showed.
int CancelProgress(int dialog);
void CancelProgressAt(int percent);

struct ProgressRecord {
    int handle = 0;
    std::string title;
    std::string message;            // the last one shown
    std::vector<int> percents;      // every per cent shown, from the first (0)
    bool cancelled = false;
    bool discarded = false;
};
std::vector<ProgressRecord> ProgressLog();
// The progress dialogs open now.
int OpenProgressDialogs();

// ------------------------------------------------------------ waiting
// Runs pending events (callbacks, worker popups, timer ticks) once.
void ProcessEvents();
// Processes events until pred() holds (true) or timeoutSeconds pass (false).
bool ProcessUntil(const std::function<bool()>& pred, double timeoutSeconds);
// Processes events for the given time (timers keep ticking).
void ProcessFor(double seconds);

// ------------------------------------------------------------ reading back
enum class PlotKind { Waveform = 1, Intensity, Text, Line };
struct PlotInfo {
    int handle = 0;
    PlotKind kind = PlotKind::Waveform;
    int count = 0;                  // waveform: points; intensity: xCount
    int rows = 0;                   // intensity: yCount
    std::vector<double> firstValues;  // up to 8 leading values (waveform y / intensity row 0)
    double xOffset = 0, xGain = 0;    // waveform: initial x and increment
    double yOffset = 0, yGain = 0;
    int color = 0;                  // waveform, line, text colour
    int backgroundColor = 0;        // text
    int hiColor = 0;                // intensity
    int mapCount = 0;               // intensity colour-map entries
    double mapTop = 0;              // intensity: the level of the last colour-map entry
    int thickness = 1;
    std::string text, font;         // text
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // text position (x1, y1); line ends
    std::vector<double> values;     // every value (waveform y, intensity row 0), when asked for
};
// Plots of a graph in drawing order (oldest first).
// withValues: PlotInfo::values holds every value, not only the first eight.
std::vector<PlotInfo> GetPlots(int panel, int control, bool withValues = false);
// Colour 0xRRGGBB of one canvas pixel, or a negative code.
int CanvasPixel(int panel, int control, int x, int y);
// Label of a menu-bar item as stored (with "__" marks).
std::string MenuItemLabel(int menuBar, int item);

}  // namespace headless
