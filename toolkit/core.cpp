// Start-up, the event queue, timers and the user-interface thread.
#include "toolkit/model.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace tk {
namespace {

// The front end is owned here. CloseToolkit destroys it only after clearing g_initialised.
std::unique_ptr<FrontEnd> g_frontEnd;
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_closing{false};
// Set by Start: the thread that called Start becomes the interface thread.
std::thread::id g_uiThread;

// The event queue. Closures are pushed from any thread and run by DispatchPending. The condition
// variable wakes headless waits when an event is pushed.
std::mutex g_queueMutex;
std::condition_variable g_queueWake;
std::deque<std::function<void()>> g_queue;

// Set by QuitUserInterface from any thread and read by the loops. RunUserInterface and
// RunLoopHeadless clear the flag when they return.
std::atomic<bool> g_quitRequested{false};
std::atomic<int> g_quitCode{0};

}  // namespace

// A function-local static, built on first use and kept for the whole process. Start and
// CloseToolkit empty it but never replace it.
Model& model() {
    static Model instance;
    return instance;
}

FrontEnd* frontEnd() { return g_frontEnd.get(); }
bool initialised() { return g_initialised.load(); }
bool closing() { return g_closing.load(); }

// Gives the control one fresh version and the panel another, so the view can tell what changed,
// then tells the front end. Callers in graph.cpp hold the model mutex while calling it.
void Touch(Panel& panel, Control& control) {
    control.version = model().nextVersion();
    panel.version = model().nextVersion();
    if (g_frontEnd) g_frontEnd->modelChanged();
}

void Touch(Panel& panel) {
    panel.version = model().nextVersion();
    if (g_frontEnd) g_frontEnd->modelChanged();
}

// Also copies the bar's version into the model's menuVersion, so one value shows that some menu
// changed.
void Touch(MenuBar& menuBar) {
    menuBar.version = model().nextVersion();
    model().menuVersion = menuBar.version;
    if (g_frontEnd) g_frontEnd->modelChanged();
}

// A second Start first closes the running toolkit. g_initialised is stored last, so a thread that
// sees it true also sees the front end and interface thread stored before it.
int Start(std::unique_ptr<FrontEnd> frontEnd) {
    if (g_initialised) CloseToolkit();
    {
        std::lock_guard lock(model().mutex);
        Model& m = model();
        m.panels.clear();
        m.menuBars.clear();
        m.bitmaps.clear();
        m.nextBitmap = 1;
        m.activePanel = 0;
        m.resolutionAdjustment = 100;
        m.waitCursor = false;
    }
    {
        std::lock_guard lock(g_queueMutex);
        g_queue.clear();
    }
    g_uiThread = std::this_thread::get_id();
    g_closing = false;
    g_quitRequested = false;
    g_frontEnd = std::move(frontEnd);
    g_initialised = true;
    return TK_OK;
}

// During CloseToolkit new events are dropped silently. Otherwise the event is queued, headless
// waits are woken, and the front end is woken for its own loop.
void Enqueue(std::function<void()> event) {
    if (g_closing) return;
    {
        std::lock_guard lock(g_queueMutex);
        g_queue.push_back(std::move(event));
    }
    g_queueWake.notify_all();
    if (g_frontEnd) g_frontEnd->wake();
}

// Returns the number of events run, or 0 before Start. Timers are polled first, so ticks that are
// due join this round.
int DispatchPending() {
    if (!g_initialised) return 0;
    PollTimers();
    int ran = 0;
    // Events queued by the events that run now wait for the next round, so a
    // callback that keeps posting cannot starve the caller.
    size_t budget;
    {
        std::lock_guard lock(g_queueMutex);
        budget = g_queue.size();
    }
    // Example: with 3 events queued, where the first posts another, the budget is 3 and the new
    // event runs in the next round.
    while (budget-- > 0) {
        std::function<void()> event;
        {
            std::lock_guard lock(g_queueMutex);
            if (g_queue.empty()) break;
            event = std::move(g_queue.front());
            g_queue.pop_front();
        }
        // Runs with no queue lock held, so the event may post more events.
        event();
        ++ran;
        // An event may have closed the toolkit. Nothing more is run after that.
        if (!g_initialised) break;
    }
    return ran;
}

// Returns the seconds until the next timer is due, at most 1 s, for the loop's sleep. Ticks are
// only queued here, so no callback runs while the model lock is held.
double PollTimers() {
    double untilNext = 1.0;
    std::lock_guard lock(model().mutex);
    const double now = Timer();
    for (auto& panel : model().panels) {
        if (!panel) continue;
        for (auto& control : panel->controls) {
            if (!control || control->kind != CTRL_TIMER || !control->enabled || control->dimmed) continue;
            // A timer whose last tick has not been dispatched gets no second one, so a slow
            // callback does not pile up ticks.
            if (control->tickPending) continue;
            if (now >= control->nextTick) {
                control->tickPending = true;
                // The interval is floored at 1 ms. Example: interval 0.25 at time 10.0 gives the
                // next tick at 10.25 and a wait of 0.25 s.
                control->nextTick = now + std::max(control->interval, 0.001);
                PostCtrlEvent(panel->handle, control->id, EVENT_TIMER_TICK);
            }
            untilNext = std::min(untilNext, control->nextTick - now);
        }
    }
    return std::max(untilNext, 0.0);
}

// The handles are looked up when the event runs. If the panel or control was deleted meanwhile,
// the event does nothing.
void PostCtrlEvent(int panelHandle, int controlId, int event, int data1, int data2) {
    Enqueue([=] {
        CtrlCallbackPtr callback = nullptr;
        void* callbackData = nullptr;
        {
            std::lock_guard lock(model().mutex);
            Panel* panel = model().panel(panelHandle);
            Control* control = panel ? panel->control(controlId) : nullptr;
            if (!control) return;
            // The pending mark is cleared even for a disabled timer, so PollTimers can schedule it
            // again once it is enabled.
            if (event == EVENT_TIMER_TICK) {
                control->tickPending = false;
                if (!control->enabled) return;
            }
            callback = control->callback;
            callbackData = control->callbackData;
        }
        // Never with the lock held: callbacks call back into the toolkit.
        if (callback) callback(panelHandle, controlId, event, callbackData, data1, data2);
    });
}

// A discarded or dimmed entry is checked at dispatch time, not at post time. The callback also
// receives the panel the bar belongs to.
void PostMenuEvent(int menuBarHandle, int item) {
    Enqueue([=] {
        MenuCallbackPtr callback = nullptr;
        void* callbackData = nullptr;
        int panel = 0;
        {
            std::lock_guard lock(model().mutex);
            MenuBar* bar = model().menuBar(menuBarHandle);
            MenuEntry* entry = bar ? bar->entry(item) : nullptr;
            if (!entry || entry->discarded || entry->dimmed) return;
            callback = entry->callback;
            callbackData = entry->callbackData;
            panel = bar->panel;
        }
        if (callback) callback(menuBarHandle, item, callbackData, panel);
    });
}

// The first non-blank pattern decides. Example: ";*.csv;*.txt" gives ".csv". "*.*" gives nothing,
// because ".*" contains '*'. "data.csv" gives nothing, because it does not start with "*.".
std::string DefaultExtension(const std::string& fileTypes) {
    std::istringstream patterns(fileTypes);
    std::string pattern;
    while (std::getline(patterns, pattern, ';')) {
        const size_t first = pattern.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        pattern = pattern.substr(first, pattern.find_last_not_of(' ') - first + 1);
        // Only the first pattern counts, and only a plain "*.ext".
        if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return {};
        const std::string extension = pattern.substr(1);
        if (extension.find_first_of("*?[]/ ") != std::string::npos) return {};
        return extension;
    }
    return {};
}

// Adds the extension only to a non-empty path that is not a directory and has no extension.
// Example: "run" with "*.csv" gives "run.csv", while "run.txt" and "out/" are returned unchanged.
std::string WithDefaultExtension(const std::string& path, const std::string& fileTypes) {
    const std::string extension = DefaultExtension(fileTypes);
    if (extension.empty() || path.empty() || path.back() == '/') return path;
    if (!std::filesystem::path(path).extension().empty()) return path;
    return path + extension;
}

// Called from any thread; returns fn's result, or resultWhenClosing if the toolkit closes while
// waiting.
int RunOnUiThread(const std::function<int()>& fn, int resultWhenClosing) {
    if (!g_initialised) return TK_ERR_NOT_INITIALISED;
    // On the interface thread fn runs directly. Queuing it and then waiting there would block the
    // only thread that runs the queue.
    if (IsUserInterfaceThread()) return fn();
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int result = 0;
    };
    // Both the queued closure and the waiter hold this state, so it lives until whichever of them
    // finishes last.
    auto pending = std::make_shared<Pending>();
    // The caller waits until fn has run, so fn may refer to the caller's stack;
    // CloseToolkit drops queued events before it releases waiting workers.
    Enqueue([pending, &fn] {
        int result = fn();
        {
            std::lock_guard lock(pending->mutex);
            pending->result = result;
            pending->finished = true;
        }
        pending->done.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    while (!pending->finished) {
        if (g_closing || !g_initialised) return resultWhenClosing;
        // The wait is timed because closing sends no notification. This way the closing flags are
        // rechecked every 20 ms.
        pending->done.wait_for(lock, std::chrono::milliseconds(20));
    }
    return pending->result;
}

bool QuitRequested() { return g_quitRequested; }
int QuitCode() { return g_quitCode; }
void ClearQuit() { g_quitRequested = false; }

// The headless loop: dispatch, find when the next timer is due, then sleep for at most that long
// or 50 ms. Enqueue pushes under the same mutex before notifying, so checking the queue under the
// lock cannot miss a wake-up.
int RunLoopHeadless() {
    while (!g_quitRequested && g_initialised) {
        DispatchPending();
        if (g_quitRequested) break;
        double wait = PollTimers();
        std::unique_lock lock(g_queueMutex);
        if (g_queue.empty() && !g_quitRequested)
            g_queueWake.wait_for(lock, std::chrono::duration<double>(std::min(wait, 0.05)));
    }
    // The flag is cleared so that a later run does not end at once.
    g_quitRequested = false;
    return g_quitCode;
}

// Headless waiting for work: sleeps until an event is queued or the time passes.
void WaitForQueue(double seconds) {
    // If something is already queued, there is nothing to wait for.
    std::unique_lock lock(g_queueMutex);
    if (!g_queue.empty()) return;
    g_queueWake.wait_for(lock, std::chrono::duration<double>(seconds));
}

void ClearQueue() {
    // The closures are moved out and destroyed after the lock is released. Whatever they captured
    // is therefore destroyed without the queue mutex held.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(g_queueMutex);
        dropped.swap(g_queue);
    }
}

}  // namespace tk

using namespace tk;

int InitToolkit(int argc, char** argv);   // defined by the front-end selection (frontend_select.cpp)

void CloseToolkit() {
    if (!g_initialised) return;
    // Setting g_closing first makes Enqueue drop new events and makes RunOnUiThread waiters
    // return.
    g_closing = true;
    tk::ClearQueue();
    tk::ShutdownThreadPools();
    // The queue is cleared again to drop anything pushed while the pools were shutting down.
    tk::ClearQueue();
    {
        std::lock_guard lock(model().mutex);
        model().panels.clear();
        model().menuBars.clear();
        model().bitmaps.clear();
        model().progressDialogs.clear();
    }
    g_initialised = false;
    g_frontEnd.reset();
    g_closing = false;
}

// False before Start and after CloseToolkit on every thread.
bool IsUserInterfaceThread() { return g_initialised && std::this_thread::get_id() == g_uiThread; }

int RunUserInterface() {
    if (!g_initialised) return TK_ERR_NOT_INITIALISED;
    // Only the thread that called Start may run the loop. Any other thread gets the same
    // not-initialised code.
    if (!IsUserInterfaceThread()) return TK_ERR_NOT_INITIALISED;
    // A quit asked for before the loop started (during start-up) ends it at once.
    if (!g_quitRequested) g_frontEnd->run();
    // Clears the flag so the next run is not ended at once, then returns the stored code.
    g_quitRequested = false;
    return g_quitCode;
}

int QuitUserInterface(int code) {
    if (!g_initialised) return TK_ERR_NOT_INITIALISED;
    g_quitCode = code;
    // The flag and code are stored at once, so a loop that checks QuitRequested stops even before
    // the queued front-end quit runs.
    g_quitRequested = true;
    Enqueue([code] {
        if (g_frontEnd) g_frontEnd->quit(code);
    });
    g_queueWake.notify_all();
    return TK_OK;
}

int ProcessSystemEvents() {
    if (!g_initialised) return TK_ERR_NOT_INITIALISED;
    // From a worker there is nothing to run: its changes reach the view by the
    // coalesced redraw the model already scheduled.
    if (!IsUserInterfaceThread()) return TK_OK;
    g_frontEnd->processNativeEvents();
    DispatchPending();
    // The front end is checked again because a dispatched event may have closed the toolkit and
    // destroyed it.
    if (g_frontEnd) g_frontEnd->syncView();
    return TK_OK;
}

int ProcessDrawEvents() {
    if (!g_initialised) return TK_ERR_NOT_INITIALISED;
    if (!IsUserInterfaceThread()) return TK_OK;
    g_frontEnd->syncView();
    return TK_OK;
}

// Runs fn later on the interface thread, or never if the toolkit is closing.
void PostDeferredCall(std::function<void()> fn) { Enqueue(std::move(fn)); }

int SetSystemAttribute(int attribute, int value) {
    if (!g_initialised) return TK_ERR_NOT_INITIALISED;
    // Resolution adjustment is the only attribute, with values from 0 to 100.
    if (attribute != ATTR_RESOLUTION_ADJUSTMENT) return TK_ERR_BAD_ATTRIBUTE;
    if (value < 0 || value > 100) return TK_ERR_BAD_VALUE;
    std::lock_guard lock(model().mutex);
    model().resolutionAdjustment = value;
    return TK_OK;
}

int GetSystemAttribute(int attribute, int* value) {
    if (!g_initialised) return TK_ERR_NOT_INITIALISED;
    if (attribute != ATTR_RESOLUTION_ADJUSTMENT) return TK_ERR_BAD_ATTRIBUTE;
    if (!value) return TK_ERR_BAD_VALUE;
    std::lock_guard lock(model().mutex);
    *value = model().resolutionAdjustment;
    return TK_OK;
}

int GetScreenSize(int* width, int* height) {
    if (!g_initialised) return TK_ERR_NOT_INITIALISED;
    int w = 0, h = 0;
    g_frontEnd->screenSize(&w, &h);
    // A null output pointer is skipped.
    if (width) *width = w;
    if (height) *height = h;
    return TK_OK;
}

int SetWaitCursor(int on) {
    if (!g_initialised) return TK_ERR_NOT_INITIALISED;
    {
        std::lock_guard lock(model().mutex);
        // The flag changes at once and can be read from any thread. The front end is updated later
        // on the interface thread.
        model().waitCursor = on != 0;
    }
    PostDeferredCall([on] {
        if (g_frontEnd) g_frontEnd->setWaitCursor(on != 0);
    });
    return TK_OK;
}

int GetWaitCursorState() {
    // Takes no initialisation check: before Start it returns whatever flag was last stored.
    std::lock_guard lock(model().mutex);
    return model().waitCursor ? 1 : 0;
}

// ---------------------------------------------------------------- popups
int MessagePopup(const std::string& title, const std::string& message) {
    // Returns 0 both when the popup was shown and when the toolkit closed during the wait.
    return RunOnUiThread(
        [&] {
            g_frontEnd->messagePopup(title, message);
            return 0;
        },
        0);
}

int ConfirmPopup(const std::string& title, const std::string& message) {
    // If the toolkit closes while the question is open, the answer is 0.
    return RunOnUiThread([&] { return g_frontEnd->confirmPopup(title, message); }, 0);
}

int FileSelectPopup(const std::string& defaultDirectory, const std::string& defaultFileSpec,
                    const std::string& fileTypeList, const std::string& title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel, int allowMakeDirectory,
                    std::string* path) {
    FileSelectRequest request;
    request.directory = defaultDirectory;
    request.fileSpec = defaultFileSpec;
    request.fileTypes = fileTypeList;
    request.title = title;
    // The button argument also carries the VAL_NO_OVERWRITE_PROMPT bit. It is split into the
    // button and an overwrite-confirmation flag.
    request.button = buttonLabel & ~VAL_NO_OVERWRITE_PROMPT;
    request.confirmOverwrite = (buttonLabel & VAL_NO_OVERWRITE_PROMPT) == 0;
    request.restrictDirectory = restrictDirectory != 0;
    request.restrictExtension = restrictExtension != 0;
    request.allowCancel = allowCancel != 0;
    request.allowMakeDirectory = allowMakeDirectory != 0;
    std::string chosen;
    // A close during the dialog counts as no file selected.
    int result = RunOnUiThread([&] { return g_frontEnd->fileSelectPopup(request, &chosen); }, VAL_NO_FILE_SELECTED);
    // A negative value is a toolkit error. It is returned as is, and the caller's path is left
    // untouched.
    if (result < 0) return result;
    if (result == VAL_NO_FILE_SELECTED) chosen.clear();
    if (result != VAL_NO_FILE_SELECTED && request.button == VAL_SAVE_BUTTON) {
        // The name the user typed may lack the extension the file type asks
        // for: the file is the one with it, and whether that one exists is
        // what the caller must know.
        const std::string withExtension =
            WithDefaultExtension(chosen, request.fileTypes.empty() ? request.fileSpec : request.fileTypes);
        // Example: the user types "run" with file type "*.csv". The path becomes "run.csv", and
        // the result is recomputed from whether run.csv exists. If no file types are given, the
        // file spec is used as the pattern.
        if (withExtension != chosen) {
            chosen = withExtension;
            std::error_code error;
            result = std::filesystem::exists(chosen, error) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
        }
    }
    // The path is written only on a selection, so the caller's value survives a cancel.
    if (path && result != VAL_NO_FILE_SELECTED) *path = chosen;
    return result;
}

int RunPopupMenu(int menuBar, int menu, int panel, int top, int left) {
    {
        // The menu is checked under the lock, and the lock is released before the call to the
        // interface thread, which may need it.
        std::lock_guard lock(model().mutex);
        MenuBar* bar = model().menuBar(menuBar);
        if (!bar) return TK_ERR_BAD_MENU;
        MenuEntry* entry = bar->entry(menu);
        if (!entry || entry->kind != MenuEntryKind::Menu || entry->discarded) return TK_ERR_BAD_MENU;
    }
    return RunOnUiThread([&] { return g_frontEnd->popupMenu(menuBar, menu, panel, top, left); }, 0);
}
