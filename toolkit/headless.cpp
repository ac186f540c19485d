// The headless front end: no widgets; popups answered from a script.
#include "toolkit/headless.h"

#include "toolkit/model.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

namespace {

using tk::FileSelectRequest;

// One queued reply to a popup. kind must match the popup shown, and an empty expectedTitle accepts
// any title. value is the confirm answer, the file-select result (0 means derive it from the file
// system) or the popup menu item; path matters only for file selection.
struct ScriptedAnswer {
    headless::PopupKind kind;
    std::string expectedTitle;
    int value = 0;
    std::string path;
};

// Guards every global below, so tests and code on other threads can queue answers, log popups and
// read the logs at the same time.
std::mutex g_scriptMutex;
// Answers in the order the popups must meet them; each popup consumes at most the front one.
std::deque<ScriptedAnswer> g_script;
// Every popup shown, scripted or not, in the order shown.
std::vector<headless::PopupRecord> g_log;
// Mismatch descriptions from TakeAnswer, returned by ScriptErrors.
std::vector<std::string> g_errors;
// Returned by screenSize and changed only by SetHeadlessScreenSize; Init does not reset it.
int g_screenWidth = 1280, g_screenHeight = 770;
// One record per progress dialog handle, kept in the order each handle was first reported.
std::vector<headless::ProgressRecord> g_progressLog;
int g_cancelProgressAt = -1;   // the first dialog to reach this per cent is cancelled; -1: none

// Names a popup kind for the mismatch messages; "?" covers a value outside the enum.
const char* KindName(headless::PopupKind kind) {
    switch (kind) {
    case headless::PopupKind::Message: return "message";
    case headless::PopupKind::Confirm: return "confirm";
    case headless::PopupKind::FileSelect: return "file selection";
    case headless::PopupKind::PopupMenu: return "popup menu";
    }
    return "?";
}

// Takes the next answer when it fits this popup; records a mismatch otherwise.
bool TakeAnswer(headless::PopupKind kind, const std::string& title, ScriptedAnswer* answer) {
    // On a mismatch the front answer stays queued, so every later popup meets the same answer
    // until one fits or ClearAnswers empties the queue. An empty queue is not an error: the popup
    // then takes its unscripted default.
    std::lock_guard lock(g_scriptMutex);
    if (g_script.empty()) return false;
    const ScriptedAnswer& next = g_script.front();
    if (next.kind != kind) {
        g_errors.push_back(std::string("scripted ") + KindName(next.kind) + " answer met a " + KindName(kind) +
                           " titled \"" + title + "\"");
        return false;
    }
    // The title is checked only when the script named one.
    if (!next.expectedTitle.empty() && next.expectedTitle != title) {
        g_errors.push_back("expected a " + std::string(KindName(kind)) + " titled \"" + next.expectedTitle +
                           "\", got \"" + title + "\"");
        return false;
    }
    *answer = next;
    // Popped only after the copy, because next refers into the deque.
    g_script.pop_front();
    return true;
}

// The answer text is what the popup returned, empty for a message.
void Log(headless::PopupKind kind, const std::string& title, const std::string& text, bool scripted,
         const std::string& answer) {
    std::lock_guard lock(g_scriptMutex);
    g_log.push_back(headless::PopupRecord{kind, title, text, scripted, answer});
}

// Front end with no display: the view hooks do nothing, run and waitForWork defer to tk's queue,
// popups are answered from g_script and logged, and progress reports go to g_progressLog.
class HeadlessFrontEnd : public tk::FrontEnd {
public:
    void modelChanged() override {}
    void wake() override {}
    int run() override { return tk::RunLoopHeadless(); }
    void quit(int) override {}
    void processNativeEvents() override {}
    void syncView() override {}
    void waitForWork(double seconds) override { tk::WaitForQueue(seconds); }

    void messagePopup(const std::string& title, const std::string& message) override {
        ScriptedAnswer answer;
        // A message needs no answer; scripted only records whether one was consumed.
        bool scripted = TakeAnswer(headless::PopupKind::Message, title, &answer);
        Log(headless::PopupKind::Message, title, message, scripted, "");
    }

    int confirmPopup(const std::string& title, const std::string& message) override {
        ScriptedAnswer answer;
        bool scripted = TakeAnswer(headless::PopupKind::Confirm, title, &answer);
        // Any nonzero scripted value reads as 1 and an unscripted confirm as 0, so
        // AnswerConfirm(5) makes this return 1.
        int result = scripted ? (answer.value ? 1 : 0) : 0;
        Log(headless::PopupKind::Confirm, title, message, scripted, std::to_string(result));
        return result;
    }

    int fileSelectPopup(const FileSelectRequest& request, std::string* path) override {
        ScriptedAnswer answer;
        bool scripted = TakeAnswer(headless::PopupKind::FileSelect, request.title, &answer);
        // Stays the result when unscripted or when the scripted path is empty, and then *path is
        // left untouched.
        int result = VAL_NO_FILE_SELECTED;
        if (scripted && !answer.path.empty()) {
            *path = answer.path;
            // A nonzero scripted result is returned as given. Otherwise the result depends on
            // whether the path names an existing regular file; the error_code overload turns a
            // missing or unreadable path into false instead of an exception. For example,
            // AnswerFileSelect("out.csv") with no such file yields VAL_NEW_FILE_SELECTED.
            if (answer.value != 0) {
                result = answer.value;
            } else {
                std::error_code error;
                result = std::filesystem::is_regular_file(answer.path, error) ? VAL_EXISTING_FILE_SELECTED
                                                                               : VAL_NEW_FILE_SELECTED;
            }
        }
        // Logs the file spec as the text, and the path only when a file was chosen.
        Log(headless::PopupKind::FileSelect, request.title, request.fileSpec, scripted,
            result == VAL_NO_FILE_SELECTED ? std::string() : *path);
        return result;
    }

    int popupMenu(int menuBar, int menu, int, int, int) override {
        std::string label;
        {
            // The label is read under the model mutex, which is released before the script mutex
            // is taken. The label is only logged.
            std::lock_guard lock(tk::model().mutex);
            if (tk::MenuBar* bar = tk::model().menuBar(menuBar))
                if (tk::MenuEntry* entry = bar->entry(menu)) label = entry->label;
        }
        ScriptedAnswer answer;
        bool scripted = TakeAnswer(headless::PopupKind::PopupMenu, "", &answer);
        // The scripted item is returned as given; an unscripted menu returns 0.
        int result = scripted ? answer.value : 0;
        Log(headless::PopupKind::PopupMenu, "", label, scripted, std::to_string(result));
        return result;
    }

    void progressDialogChanged(const tk::ProgressDialog& dialog, bool discarded) override {
        bool cancel = false;
        {
            std::lock_guard lock(g_scriptMutex);
            // A record is created the first time a handle is reported.
            auto it = std::find_if(g_progressLog.begin(), g_progressLog.end(),
                                   [&](const headless::ProgressRecord& r) { return r.handle == dialog.handle; });
            if (it == g_progressLog.end()) {
                headless::ProgressRecord record;
                record.handle = dialog.handle;
                record.title = dialog.title;
                g_progressLog.push_back(record);
                it = g_progressLog.end() - 1;
            }
            it->message = dialog.message;
            // A per cent is appended only when it differs from the last one, so reports of 10, 10
            // and 20 store {10, 20}.
            if (it->percents.empty() || it->percents.back() != dialog.percent) it->percents.push_back(dialog.percent);
            it->cancelled = dialog.cancelled;
            it->discarded = discarded;
            // The scripted cancel fires once, at the first live report at or above the threshold,
            // and then disarms. Reports from discarded or already cancelled dialogs neither
            // trigger it nor disarm it.
            if (!discarded && !dialog.cancelled && g_cancelProgressAt >= 0 && dialog.percent >= g_cancelProgressAt) {
                cancel = true;
                it->cancelled = true;
                g_cancelProgressAt = -1;
            }
        }
        // As the user would, from whichever thread reported the progress.
        if (cancel) tk::UserCancelProgress(dialog.handle);
    }

    // With no display there is nothing to capture, so both grabs fail.
    int grabPanel(int, Rect, tk::Bitmap*) override { return TK_ERR_NO_DISPLAY; }
    int grabControl(int, int, bool, tk::Bitmap*) override { return TK_ERR_NO_DISPLAY; }

    void screenSize(int* width, int* height) override {
        std::lock_guard lock(g_scriptMutex);
        *width = g_screenWidth;
        *height = g_screenHeight;
    }
};

// Runs the events the user's action caused, and those they cause in turn.
int Settle(int result) {
    // A negative result is an error from the user action and is returned untouched. Otherwise
    // dispatch repeats until a round dispatches nothing, capped at 100 rounds so that events which
    // keep posting more cannot hang the caller.
    if (result < 0) return result;
    for (int round = 0; round < 100; ++round) {
        if (tk::DispatchPending() == 0) break;
    }
    return result;
}

}  // namespace

// Affects later screenSize calls only; Init leaves it as it is.
void SetHeadlessScreenSize(int width, int height) {
    std::lock_guard lock(g_scriptMutex);
    g_screenWidth = width;
    g_screenHeight = height;
}

namespace headless {

// Clears all script, log and progress state except the screen size, then starts tk with a new
// headless front end and returns tk::Start's result. Answers must be queued after Init, because
// Init discards them.
int Init() {
    {
        std::lock_guard lock(g_scriptMutex);
        g_script.clear();
        g_log.clear();
        g_errors.clear();
        g_progressLog.clear();
        g_cancelProgressAt = -1;
    }
    return tk::Start(std::make_unique<HeadlessFrontEnd>());
}

int EnterValue(int panel, int control, int value) {
    // The true argument makes each EnterValue act as the user would, and the events that follow
    // are settled.
    return Settle(tk::UserSetNumber(panel, control, value, true));
}

int EnterValue(int panel, int control, double value) {
    return Settle(tk::UserSetNumber(panel, control, value, true));
}

int EnterValue(int panel, int control, const std::string& value) {
    return Settle(tk::UserSetText(panel, control, value, true));
}

int ChooseIndex(int panel, int control, int index) { return Settle(tk::UserSetIndex(panel, control, index, true)); }

int Press(int panelHandle, int controlId) {
    int kind = 0;
    {
        // The checks run under the model mutex, which is released before the GetCtrl calls and the
        // user action.
        std::lock_guard lock(tk::model().mutex);
        if (!tk::initialised()) return TK_ERR_NOT_INITIALISED;
        tk::Panel* panel = tk::model().panel(panelHandle);
        if (!panel) return TK_ERR_BAD_PANEL;
        tk::Control* control = panel->control(controlId);
        if (!control) return TK_ERR_BAD_CONTROL;
        if (control->dimmed) return TK_ERR_BAD_CONTROL;
        kind = control->kind;
    }
    // Toggles and check boxes flip between 0 and 1.
    if (kind == CTRL_TOGGLE_BUTTON || kind == CTRL_CHECK_BOX) {
        int value = 0;
        GetCtrlVal(panelHandle, controlId, &value);
        return Settle(tk::UserSetNumber(panelHandle, controlId, value ? 0 : 1, true));
    }
    if (kind == CTRL_BINARY_SWITCH) {
        int value = 0, on = 0, off = 0;
        GetCtrlVal(panelHandle, controlId, &value);
        GetCtrlAttribute(panelHandle, controlId, ATTR_ON_VALUE, &on);
        GetCtrlAttribute(panelHandle, controlId, ATTR_OFF_VALUE, &off);
        // A switch goes to its off value when it holds the on value, and to on otherwise. With on
        // 5 and off 2: value 5 becomes 2, and value 3 becomes 5.
        return Settle(tk::UserSetNumber(panelHandle, controlId, value == on ? off : on, true));
    }
    // Any other kind of control is pressed by posting a commit.
    return Commit(panelHandle, controlId);
}

int Commit(int panelHandle, int controlId) {
    int dimmed = 0;
    // A bad panel or control is reported by GetCtrlAttribute before the dimmed check.
    if (int e = GetCtrlAttribute(panelHandle, controlId, ATTR_DIMMED, &dimmed)) return e;
    if (dimmed) return TK_ERR_BAD_CONTROL;
    tk::PostCtrlEvent(panelHandle, controlId, EVENT_COMMIT);
    return Settle(TK_OK);
}

int DoubleClick(int panelHandle, int controlId) {
    int top = 0, left = 0, width = 0, height = 0;
    // Only the first lookup is checked; once it succeeds the control exists. The centre uses
    // integer division, so top 10 with height 25 gives 22.
    if (int e = GetCtrlAttribute(panelHandle, controlId, ATTR_TOP, &top)) return e;
    GetCtrlAttribute(panelHandle, controlId, ATTR_LEFT, &left);
    GetCtrlAttribute(panelHandle, controlId, ATTR_WIDTH, &width);
    GetCtrlAttribute(panelHandle, controlId, ATTR_HEIGHT, &height);
    return DoubleClickAt(panelHandle, controlId, top + height / 2, left + width / 2);
}

int DoubleClickAt(int panelHandle, int controlId, int top, int left) {
    int dimmed = 0;
    if (int e = GetCtrlAttribute(panelHandle, controlId, ATTR_DIMMED, &dimmed)) return e;
    if (dimmed) return TK_ERR_BAD_CONTROL;
    tk::PostCtrlEvent(panelHandle, controlId, EVENT_LEFT_DOUBLE_CLICK, top, left);
    return Settle(TK_OK);
}

namespace {

// Where (top, left) lies on a graph: -1 outside the control, 0 in its
// margins, 1 in the plot area.
int PlaceOnGraph(int panelHandle, int controlId, int top, int left, bool* rangeSelect) {
    // Callers tell these error codes from the -1 for outside by testing place < -1.
    std::lock_guard lock(tk::model().mutex);
    if (!tk::initialised()) return TK_ERR_NOT_INITIALISED;
    tk::Panel* panel = tk::model().panel(panelHandle);
    if (!panel) return TK_ERR_BAD_PANEL;
    tk::Control* control = panel->control(controlId);
    if (!control) return TK_ERR_BAD_CONTROL;
    if (!control->graph) return TK_ERR_TYPE_MISMATCH;
    if (control->dimmed || !control->visible) return TK_ERR_BAD_CONTROL;
    if (rangeSelect) *rangeSelect = control->graph->rangeSelect;
    // Panel coordinates become control-relative. The bounds are half-open, so x equal to the width
    // is outside.
    const int x = left - control->left, y = top - control->top;
    if (x < 0 || y < 0 || x >= control->width || y >= control->height) return -1;
    // The plot area is derived from the control's size alone.
    const Rect area = tk::GraphPlotArea(control->width, control->height);
    return x >= area.left && x < area.left + area.width && y >= area.top && y < area.top + area.height ? 1 : 0;
}

}  // namespace

int MoveMouse(int panelHandle, int controlId, int top, int left) {
    const int place = PlaceOnGraph(panelHandle, controlId, top, left, nullptr);
    if (place < -1) return place;
    // Margins count (place 0); only a point outside the control is refused.
    if (place < 0) return TK_ERR_BAD_VALUE;
    tk::PostCtrlEvent(panelHandle, controlId, EVENT_MOUSE_MOVE, top, left);
    return Settle(TK_OK);
}

int TurnWheel(int panelHandle, int controlId, int top, int left, int notches) {
    const int place = PlaceOnGraph(panelHandle, controlId, top, left, nullptr);
    if (place < -1) return place;
    // The wheel works only over the plot area. The event carries notches where the other events
    // carry top.
    if (place != 1) return TK_ERR_BAD_VALUE;
    tk::PostCtrlEvent(panelHandle, controlId, EVENT_MOUSE_WHEEL, notches, left);
    return Settle(TK_OK);
}

int DragSelect(int panelHandle, int controlId, int top, int leftFrom, int leftTo) {
    bool rangeSelect = false;
    const int place = PlaceOnGraph(panelHandle, controlId, top, leftFrom, &rangeSelect);
    if (place < -1) return place;
    // Range selection is checked before the position, so a graph without it reports
    // TK_ERR_BAD_ATTRIBUTE even when the start is outside.
    if (!rangeSelect) return TK_ERR_BAD_ATTRIBUTE;
    // The drag must start in the plot area but may end anywhere on the control, margins included.
    if (place != 1 || PlaceOnGraph(panelHandle, controlId, top, leftTo, nullptr) < 0) return TK_ERR_BAD_VALUE;
    tk::PostCtrlEvent(panelHandle, controlId, EVENT_RANGE_SELECT, leftFrom, leftTo);
    return Settle(TK_OK);
}

int PressKey(int panelHandle, int controlId, int key) {
    int dimmed = 0;
    if (int e = GetCtrlAttribute(panelHandle, controlId, ATTR_DIMMED, &dimmed)) return e;
    if (dimmed) return TK_ERR_BAD_CONTROL;
    // The key travels as the first event datum, with 0 as the second.
    tk::PostCtrlEvent(panelHandle, controlId, EVENT_KEYPRESS, key, 0);
    return Settle(TK_OK);
}

int RightClick(int panelHandle, int controlId, int top, int left) {
    int dimmed = 0;
    if (int e = GetCtrlAttribute(panelHandle, controlId, ATTR_DIMMED, &dimmed)) return e;
    if (dimmed) return TK_ERR_BAD_CONTROL;
    tk::PostCtrlEvent(panelHandle, controlId, EVENT_RIGHT_CLICK, top, left);
    return Settle(TK_OK);
}

int ClosePanel(int panel) { return Settle(tk::UserClosePanel(panel)); }

int ChooseMenuItem(int menuBar, int item) {
    {
        std::lock_guard lock(tk::model().mutex);
        tk::MenuBar* bar = tk::model().menuBar(menuBar);
        tk::MenuEntry* entry = bar ? bar->entry(item) : nullptr;
        // Only a live item that is enabled and visible can be chosen; separators and other kinds
        // give TK_ERR_BAD_MENU.
        if (!entry || entry->discarded || entry->kind != tk::MenuEntryKind::Item) return TK_ERR_BAD_MENU;
        if (entry->dimmed || !entry->visible) return TK_ERR_BAD_MENU;
    }
    // Posted after the model lock is released.
    tk::PostMenuEvent(menuBar, item);
    return Settle(TK_OK);
}

int DragCursor(int panel, int control, int cursor, double x) {
    // The move reports a value change; a move error is returned before the commit that stands for
    // releasing the cursor.
    int e = tk::UserMoveCursor(panel, control, cursor, x, EVENT_VAL_CHANGED);
    if (e < 0) return e;
    tk::PostCtrlEvent(panel, control, EVENT_COMMIT);
    return Settle(TK_OK);
}

int ChooseTab(int panel, int tabControl, int sheet) {
    return Settle(tk::UserSetActiveSheet(panel, tabControl, sheet));
}

int ResizePanel(int panel, int width, int height) { return Settle(tk::UserResizePanel(panel, width, height)); }

void AnswerMessage(const std::string& expectedTitle) {
    std::lock_guard lock(g_scriptMutex);
    // Each Answer call appends to the queue, so answers must be queued in the order the popups
    // will appear.
    g_script.push_back(ScriptedAnswer{PopupKind::Message, expectedTitle, 0, {}});
}

void AnswerConfirm(int answer, const std::string& expectedTitle) {
    std::lock_guard lock(g_scriptMutex);
    g_script.push_back(ScriptedAnswer{PopupKind::Confirm, expectedTitle, answer, {}});
}

// Result 0 lets fileSelectPopup derive the result from the file system. An empty path acts as a
// cancel, giving VAL_NO_FILE_SELECTED whatever the result.
void AnswerFileSelect(const std::string& path, const std::string& expectedTitle, int result) {
    std::lock_guard lock(g_scriptMutex);
    g_script.push_back(ScriptedAnswer{PopupKind::FileSelect, expectedTitle, result, path});
}

void AnswerPopupMenu(int item) {
    std::lock_guard lock(g_scriptMutex);
    // No title is expected, so this matches any popup menu.
    g_script.push_back(ScriptedAnswer{PopupKind::PopupMenu, "", item, {}});
}

int PendingAnswers() {
    std::lock_guard lock(g_scriptMutex);
    return static_cast<int>(g_script.size());
}

void ClearAnswers() {
    std::lock_guard lock(g_scriptMutex);
    // Also disarms CancelProgressAt; the logs and errors are kept.
    g_script.clear();
    g_cancelProgressAt = -1;
}

int CancelProgress(int dialog) {
    const int result = tk::UserCancelProgress(dialog);
    // Records are marked only when tk accepted the cancel. Settle passes an error back unchanged.
    if (result == TK_OK) {
        std::lock_guard lock(g_scriptMutex);
        for (ProgressRecord& record : g_progressLog)
            if (record.handle == dialog) record.cancelled = true;
    }
    return Settle(result);
}

void CancelProgressAt(int percent) {
    std::lock_guard lock(g_scriptMutex);
    // A negative per cent is clamped to 0, so the next live report triggers the cancel. Only
    // ClearAnswers, Init or the firing itself disarm it.
    g_cancelProgressAt = std::max(percent, 0);
}

std::vector<ProgressRecord> ProgressLog() {
    std::lock_guard lock(g_scriptMutex);
    // A copy, so the caller reads a snapshot while reports continue.
    return g_progressLog;
}

int OpenProgressDialogs() {
    std::lock_guard lock(tk::model().mutex);
    // Counted from the model rather than the log, which still holds records of discarded dialogs.
    return static_cast<int>(tk::model().progressDialogs.size());
}

std::vector<PopupRecord> PopupLog() {
    std::lock_guard lock(g_scriptMutex);
    return g_log;
}

void ClearPopupLog() {
    std::lock_guard lock(g_scriptMutex);
    g_log.clear();
}

std::vector<std::string> ScriptErrors() {
    std::lock_guard lock(g_scriptMutex);
    return g_errors;
}

// The result of processing is discarded.
void ProcessEvents() { Settle(ProcessSystemEvents()); }

// The predicate is checked after each pass and before the deadline, so a true predicate wins even
// with a timeout of 0. Each wait lasts at most 5 ms, so the predicate is polled at least that
// often.
bool ProcessUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    const double deadline = Timer() + timeoutSeconds;
    for (;;) {
        ProcessSystemEvents();
        if (pred()) return true;
        double left = deadline - Timer();
        if (left <= 0) return false;
        tk::WaitForQueue(std::min(left, 0.005));
    }
}

void ProcessFor(double seconds) {
    // The predicate is never true, so this always runs for the full time.
    ProcessUntil([] { return false; }, seconds);
}

std::vector<PlotInfo> GetPlots(int panelHandle, int controlId, bool withValues) {
    // Empty for an unknown panel or control, or for a control that is not a graph.
    std::vector<PlotInfo> result;
    std::lock_guard lock(tk::model().mutex);
    tk::Panel* panel = tk::model().panel(panelHandle);
    tk::Control* control = panel ? panel->control(controlId) : nullptr;
    if (!control || !control->graph) return result;
    for (const auto& plot : control->graph->plots) {
        PlotInfo info;
        info.handle = plot->handle;
        info.kind = static_cast<PlotKind>(plot->kind);
        info.count = plot->xCount;
        info.rows = plot->yCount;
        if (plot->values) {
            // At most 8 values, and never more than are stored or than xCount; 5 stored values
            // with an xCount of 100 give 5.
            size_t n = std::min<size_t>(8, std::min<size_t>(plot->values->size(), plot->xCount));
            info.firstValues.assign(plot->values->begin(), plot->values->begin() + n);
            if (withValues)
                info.values.assign(plot->values->begin(),
                                   plot->values->begin() + std::min<size_t>(plot->values->size(), plot->xCount));
        }
        info.xOffset = plot->xOffset;
        info.xGain = plot->xGain;
        info.yOffset = plot->yOffset;
        info.yGain = plot->yGain;
        info.color = plot->color;
        info.backgroundColor = plot->backgroundColor;
        info.hiColor = plot->hiColor;
        info.mapCount = plot->colorMap ? static_cast<int>(plot->colorMap->size()) : 0;
        // mapTop is set only when the map has levels; otherwise it keeps PlotInfo's default.
        if (plot->colorMap && !plot->colorMap->empty()) info.mapTop = plot->colorMap->back().level;
        info.thickness = plot->thickness;
        info.text = plot->text;
        info.font = plot->font;
        info.x1 = plot->x1;
        info.y1 = plot->y1;
        info.x2 = plot->x2;
        info.y2 = plot->y2;
        result.push_back(std::move(info));
    }
    return result;
}

int CanvasPixel(int panelHandle, int controlId, int x, int y) {
    std::lock_guard lock(tk::model().mutex);
    tk::Panel* panel = tk::model().panel(panelHandle);
    if (!panel) return TK_ERR_BAD_PANEL;
    tk::Control* control = panel->control(controlId);
    if (!control) return TK_ERR_BAD_CONTROL;
    if (!control->canvas) return TK_ERR_TYPE_MISMATCH;
    const tk::Canvas& canvas = *control->canvas;
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return TK_ERR_BAD_VALUE;
    // Pixels are stored row by row: on a canvas 100 wide, (3, 2) is index 203.
    return static_cast<int>(canvas.pixels[static_cast<size_t>(y) * canvas.width + x]);
}

std::string MenuItemLabel(int menuBar, int item) {
    std::lock_guard lock(tk::model().mutex);
    tk::MenuBar* bar = tk::model().menuBar(menuBar);
    tk::MenuEntry* entry = bar ? bar->entry(item) : nullptr;
    // Empty for an unknown menu bar or entry.
    return entry ? entry->label : std::string();
}

}  // namespace headless
