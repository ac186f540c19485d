// The Qt front end: QApplication and widgets that mirror the model. The model
// is copied into the widgets on the user-interface thread, coalesced: any
// number of changes from any thread cause one refresh.
#include "toolkit/model.h"
#include "toolkit/qt/controls.h"
#include "toolkit/qt/graph_widget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QResizeEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace tk {
namespace {

using qt::ControlSnapshot;
using qt::ControlView;

// Top-level window for one model panel: an optional menu bar on top and the content widget below
// it, which holds the control widgets. The "tkPanel" property on both lets code further down find
// the panel handle from either widget.
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(int handle) : handle_(handle) {
        content = new QWidget(this);
        content->setObjectName(QString("panel_%1").arg(handle));
        content->setProperty("tkPanel", handle);
        setProperty("tkPanel", handle);
        // The content fills its own background, so it does not show through as see-through over
        // the window behind it.
        content->setAutoFillBackground(true);
    }
    // Whether the user may resize the window, and down to which size.
    void setSizing(bool sizable, int minWidth, int minHeight) {
        sizable_ = sizable;
        minWidth_ = minWidth;
        minHeight_ = minHeight;
    }
    // Brings the window to the model's size. A sizable window gets a
    // minimum size and may be resized by the user (resizeEvent reports it).
    void layoutContent(int width, int height) {
        // The content starts below the menu bar, so the window is the model's height plus the
        // bar's height.
        const int menuHeight = this->menuHeight();
        // While set, resizeEvent ignores the resizes made here, so the model's own size is not
        // sent back to it as if the user had chosen it.
        applying_ = true;
        if (menuBar) menuBar->setGeometry(0, 0, width, menuHeight);
        content->setGeometry(0, menuHeight, width, height);
        if (sizable_) {
            // The minimum never goes above the current size: minWidth_ 400 with a model width of
            // 300 gives a minimum width of 300, so the window is never forced larger than the
            // model made it.
            setMinimumSize(std::min(minWidth_, width), std::min(minHeight_, height) + menuHeight);
            // Clears any fixed size left by an earlier call made while the panel was not sizable.
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            // Resizes only when the size differs, which avoids a resize event that does nothing.
            if (size() != QSize(width, height + menuHeight)) resize(width, height + menuHeight);
        } else {
            // A panel that is not sizable is pinned to exactly the model's size.
            setFixedSize(width, height + menuHeight);
        }
        applying_ = false;
    }
    // Parent of every control widget of the panel, and the origin for their geometry, for
    // child-window placement and for screen grabs.
    QWidget* content = nullptr;
    // Created, replaced and deleted by applyMenu; null when the panel has no menu bar.
    QMenuBar* menuBar = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Only resizes made by the user on a sizable window go to the model.
        if (applying_ || !sizable_) return;
        // The user's new size: the content follows at once, the controls
        // as soon as the model has moved them by their anchors.
        const int menuHeight = this->menuHeight();
        if (menuBar) menuBar->setGeometry(0, 0, width(), menuHeight);
        content->setGeometry(0, menuHeight, width(), height() - menuHeight);
        // The model gets the content size, without the menu bar.
        UserResizePanel(handle_, width(), height() - menuHeight);
    }

    void closeEvent(QCloseEvent* event) override {
        // The close box acts through the panel's close control.
        event->ignore();
        UserClosePanel(handle_);
    }

private:
    // Zero when there is no bar or it is hidden, so the content then starts at the window's top
    // edge.
    int menuHeight() const { return menuBar && !menuBar->isHidden() ? menuBar->sizeHint().height() : 0; }

    int handle_;
    bool sizable_ = false;
    int minWidth_ = 0, minHeight_ = 0;
    // Set only for the length of layoutContent.
    bool applying_ = false;
};

// How a panel's widget is parented: its own window, a dialog over its parent panel, or a page
// inside a tab control.
enum class Role { None, TopLevel, Child, Sheet };

struct PanelView {
    // QPointer turns null when Qt deletes the widget along with its parent, so each use checks it
    // or goes through viewFor.
    QPointer<PanelWidget> widget;   // Qt deletes child windows and sheets with their parent
    Role role = Role::None;
    // Panel version last copied; syncView snapshots the panel, and the controls with a newer
    // version, only when the model's version is above this.
    uint64_t seen = 0;
    std::map<int, std::unique_ptr<ControlView>> controls;
    // Handle of the menu bar now shown; zero for none.
    int menuBar = 0;
    // Version of the menu bar last applied, so applyMenu skips a bar that has not changed.
    uint64_t menuSeen = 0;
    // Keyed by menu entry id; entries the bar does not place are held as nullptr.
    std::map<int, QAction*> actions;
    std::vector<int> tabOrder;   // as last applied
    // False until the first placement, so the first apply always moves the window.
    bool positioned = false;
    int lastTop = 0, lastLeft = 0;
    // Values from the last apply, used to spot changes the program made, as opposed to the user.
    bool lastVisible = false, lastActive = false;
};

struct PanelSnapshot {
    int handle = 0, parent = 0;
    std::string title;
    int top = 0, left = 0, width = 0, height = 0;
    // True only for panels that have neither a host nor a parent; see syncView.
    bool sizable = false;
    int minWidth = 0, minHeight = 0;
    bool visible = false;
    int hostPanel = 0;
    int menuBar = 0;
    bool active = false;
    // Ids of every control the panel still has, including unchanged ones; applyPanel drops views
    // whose id is not listed.
    std::vector<int> liveControls;
    // Only controls whose version is above the view's seen version.
    std::vector<ControlSnapshot> changed;
    std::vector<int> tabOrder;   // by ATTR_CTRL_TAB_POSITION, then creation
};

struct MenuSnapshot {
    int handle = 0;
    uint64_t version = 0;
    std::vector<MenuEntry> entries;
    std::vector<int> menus;
    // Item ids of each menu, keyed by menu id.
    std::map<int, std::vector<int>> items;
};

// Turns the toolkit's file-type list into a QFileDialog filter. Empty, "*" or "*.*" gives only
// "All files (*)"; "*.txt" gives "Files (*.txt);;All files (*)".
QString DialogFilter(const std::string& types) {
    // "*.sft;*.dat" → "Files (*.sft *.dat)"
    QString patterns = QString::fromStdString(types).replace(';', ' ').simplified();
    if (patterns.isEmpty() || patterns == "*" || patterns == "*.*") return "All files (*)";
    return QString("Files (%1);;All files (*)").arg(patterns);
}

// FrontEnd for Qt. Calls from any thread only set a flag and post to the user-interface thread,
// and all widget work happens there in syncView. It works in two phases: it copies under the model
// lock, then applies the copies to the widgets with the lock released.
class QtFrontEnd : public FrontEnd {
public:
    // dispatcher_ is the context object for every queued call and owns the poll timer, so all of
    // them go away with it.
    QtFrontEnd() : dispatcher_(new QObject) {
        pollTimer_ = new QTimer(dispatcher_.get());
        // DispatchPending runs every 10 ms on the Qt event loop, apart from the immediate runs
        // that wake() asks for.
        pollTimer_->setInterval(10);
        QObject::connect(pollTimer_, &QTimer::timeout, [] { DispatchPending(); });
        pollTimer_->start();
    }

    // Progress dialogs are deleted first, then each panel's control views before the widget they
    // live in; the override cursor is restored so that no pushed wait cursor stays behind.
    ~QtFrontEnd() override {
        for (auto& [handle, dialog] : progress_) delete dialog.data();
        progress_.clear();
        for (auto& [handle, view] : views_) {
            view.controls.clear();
            delete view.widget;
        }
        views_.clear();
        if (waitCursor_) QApplication::restoreOverrideCursor();
    }

    void modelChanged() override {
        // exchange returns the old flag, so only the first change after a sync posts a call.
        // syncView clears the flag before it reads the model, so a change made during a sync posts
        // a new one.
        if (syncPending_.exchange(true)) return;
        QMetaObject::invokeMethod(dispatcher_.get(), [this] { syncView(); }, Qt::QueuedConnection);
    }

    void wake() override {
        if (wakePending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            dispatcher_.get(),
            [this] {
                // Cleared before dispatching, so a wake that arrives during DispatchPending posts
                // another run.
                wakePending_ = false;
                DispatchPending();
            },
            Qt::QueuedConnection);
    }

    int run() override { return QApplication::exec(); }
    void quit(int code) override { QApplication::exit(code); }
    void processNativeEvents() override { QApplication::processEvents(QEventLoop::AllEvents); }

    // Runs a nested event loop that ends after the timeout. The milliseconds are truncated: 0.0015
    // seconds gives 1 ms.
    void waitForWork(double seconds) override {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    }

    void syncView() override;

    void messagePopup(const std::string& title, const std::string& message) override {
        // Brings the panels up to date before the modal box starts its own event loop.
        syncView();
        QMessageBox box(QMessageBox::Information, QString::fromStdString(title), QString::fromStdString(message),
                        QMessageBox::Ok, dialogParent());
        box.exec();
    }

    int confirmPopup(const std::string& title, const std::string& message) override {
        syncView();
        QMessageBox box(QMessageBox::Question, QString::fromStdString(title), QString::fromStdString(message),
                        QMessageBox::Yes | QMessageBox::No, dialogParent());
        box.setDefaultButton(QMessageBox::No);
        // No is the default button; any answer other than Yes, closing the box included, returns
        // 0.
        return box.exec() == QMessageBox::Yes ? 1 : 0;
    }

    int fileSelectPopup(const FileSelectRequest& request, std::string* path) override {
        syncView();
        QFileDialog dialog(dialogParent(), QString::fromStdString(request.title), QString::fromStdString(request.directory));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // fileTypes takes priority for the filter; fileSpec is used only when it is empty.
        dialog.setNameFilter(DialogFilter(request.fileTypes.empty() ? request.fileSpec : request.fileTypes));
        const bool save = request.button == VAL_SAVE_BUTTON;
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (save) {
            // The dialog asks about replacing the file the name stands for,
            // the one with the extension added.
            const std::string extension = DefaultExtension(request.fileTypes.empty() ? request.fileSpec : request.fileTypes);
            // The first character of the extension is dropped before it is passed as the dialog's
            // default suffix.
            if (!extension.empty()) dialog.setDefaultSuffix(QString::fromStdString(extension.substr(1)));
            if (!request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        }
        // With the dialog read-only, the user cannot make folders in it.
        if (!request.allowMakeDirectory) dialog.setOption(QFileDialog::ReadOnly);
        QString spec = QString::fromStdString(request.fileSpec).trimmed();
        // A plain name is offered as the preselected file; a pattern containing '*' only filters.
        if (!spec.isEmpty() && !spec.contains('*')) dialog.selectFile(spec);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return VAL_NO_FILE_SELECTED;
        QString chosen = dialog.selectedFiles().first();
        *path = chosen.toStdString();
        // Existence is checked after the choice, so a save dialog reports whether the chosen name
        // already exists.
        return QFileInfo::exists(chosen) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    }

    int popupMenu(int menuBar, int menu, int panel, int top, int left) override;
    int grabPanel(int panel, Rect area, Bitmap* out) override;
    int grabControl(int panel, int control, bool includeLabel, Bitmap* out) override;

    void screenSize(int* width, int* height) override {
        QScreen* screen = QGuiApplication::primaryScreen();
        // With no primary screen a fixed 1280 by 770 area is reported.
        QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 770);
        *width = available.width();
        *height = available.height();
    }

    void setWaitCursor(bool on) override {
        // Qt stacks override cursors, so the flag keeps each set matched by exactly one restore.
        if (on == waitCursor_) return;
        waitCursor_ = on;
        if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    }

private:
    // Parent for popups: the active Qt window if any, else the widget of the model's active panel,
    // else none.
    QWidget* dialogParent() {
        if (QWidget* active = QApplication::activeWindow()) return active;
        // activePanel is model state, so it is read under the model lock.
        std::lock_guard lock(model().mutex);
        auto it = views_.find(model().activePanel);
        return it != views_.end() ? it->second.widget : nullptr;
    }
    void applyPanel(const PanelSnapshot& snapshot);
    void applyRole(PanelView& view, const PanelSnapshot& snapshot);
    void applyMenu(PanelView& view, const MenuSnapshot* menu);
    void syncTabs(const PanelSnapshot& snapshot, PanelView& view);
    void applyTabOrder(const PanelSnapshot& snapshot, PanelView& view);
    void syncProgressDialogs(const std::vector<ProgressDialog>& dialogs);
    PanelView& viewFor(int handle);
    static int ToBitmap(const QImage& image, Bitmap* out);

    std::unique_ptr<QObject> dispatcher_;
    QTimer* pollTimer_ = nullptr;
    std::atomic<bool> syncPending_{false};
    std::atomic<bool> wakePending_{false};
    std::map<int, PanelView> views_;
    std::map<int, MenuSnapshot> menus_;
    // Model menuVersion last copied; any change makes syncView copy every menu bar again.
    uint64_t menusSeen_ = 0;
    std::map<int, QPointer<QProgressDialog>> progress_;   // by dialog handle
    // Model progressVersion last copied.
    uint64_t progressSeen_ = 0;
    bool waitCursor_ = false;
    // Guards against syncView running inside itself; see syncView.
    bool syncing_ = false;
};

// Finds or makes the view for a panel handle, creating its PanelWidget when there is none yet or
// Qt has already deleted it.
PanelView& QtFrontEnd::viewFor(int handle) {
    PanelView& view = views_[handle];
    if (!view.widget) view.widget = new PanelWidget(handle);
    return view;
}

void QtFrontEnd::syncView() {
    syncPending_ = false;
    // The nested call returns without copying anything. Versions were not advanced, so the changes
    // stay pending for a later sync.
    if (syncing_) return;   // a dialog opened while syncing runs its own loop
    syncing_ = true;
    std::vector<PanelSnapshot> panels;
    std::vector<int> gone;
    std::map<int, MenuSnapshot> menus;
    bool menusChanged = false;
    std::optional<std::vector<ProgressDialog>> progressDialogs;
    {
        std::lock_guard lock(model().mutex);
        Model& m = model();
        for (auto& [handle, view] : views_) {
            // Views whose panel the model no longer has are collected here and deleted after the
            // lock is released.
            if (!m.panel(handle)) gone.push_back(handle);
        }
        for (auto& panel : m.panels) {
            if (!panel) continue;
            auto it = views_.find(panel->handle);
            const uint64_t seen = it == views_.end() ? 0 : it->second.seen;
            // Unchanged panels are skipped as a whole, controls included.
            if (panel->version <= seen) continue;
            PanelSnapshot s;
            s.handle = panel->handle;
            s.parent = panel->parent;
            s.title = panel->title;
            s.top = panel->top;
            s.left = panel->left;
            s.width = panel->width;
            s.height = panel->height;
            // Only free top-level panels may be resized by the user; sheets and child panels keep
            // their model size.
            s.sizable = panel->sizable && !panel->hostPanel && !panel->parent;
            s.minWidth = panel->minWidth;
            s.minHeight = panel->minHeight;
            s.visible = panel->visible;
            s.hostPanel = panel->hostPanel;
            s.menuBar = panel->menuBar;
            s.active = m.activePanel == panel->handle;
            std::vector<std::pair<int, int>> order;
            for (auto& control : panel->controls) {
                if (!control) continue;
                s.liveControls.push_back(control->id);
                // The pair sorts by tab position, and ties by id; see tabOrder.
                order.emplace_back(control->tabPosition, control->id);
                // Unchanged controls stay in liveControls and in the tab order but are not copied.
                if (control->version <= seen) continue;
                ControlSnapshot c;
                c.panel = panel->handle;
                c.state = *control;
                if (control->graph) c.graph = std::make_shared<Graph>(*control->graph);
                if (control->canvas && control->canvasVersion > seen) c.canvas = std::make_shared<Canvas>(*control->canvas);
                // A panel seen for the first time gets its canvas pixels whatever their version,
                // because its control widgets are new.
                if (control->canvas && seen == 0) c.canvas = std::make_shared<Canvas>(*control->canvas);
                s.changed.push_back(std::move(c));
            }
            std::sort(order.begin(), order.end());
            for (auto& [position, id] : order) s.tabOrder.push_back(id);
            panels.push_back(std::move(s));
            // Marks the version as copied while the lock is still held; the entry may have no
            // widget yet, and viewFor makes one below.
            views_[panel->handle].seen = panel->version;   // creates the entry; widget made below
        }
        if (m.progressVersion > progressSeen_) {
            progressSeen_ = m.progressVersion;
            progressDialogs.emplace();
            // A full list is copied, so syncProgressDialogs can close every dialog that is missing
            // from it.
            for (const auto& [handle, dialog] : m.progressDialogs) progressDialogs->push_back(dialog);
        }
        if (m.menuVersion > menusSeen_) {
            menusChanged = true;
            menusSeen_ = m.menuVersion;
            for (auto& bar : m.menuBars) {
                if (!bar) continue;
                MenuSnapshot snapshot;
                snapshot.handle = bar->handle;
                snapshot.version = bar->version;
                snapshot.entries = bar->entries;
                snapshot.menus = bar->menus;
                snapshot.items = bar->menuItems;
                menus[bar->handle] = std::move(snapshot);
            }
        }
    }
    // Children (higher handles) first.
    std::sort(gone.rbegin(), gone.rend());
    // Qt deletes child widgets with their parent, so children go first while their own QPointer is
    // still valid. Each view's controls are cleared before its widget is deleted.
    for (int handle : gone) {
        PanelView& view = views_[handle];
        view.controls.clear();
        delete view.widget;
        views_.erase(handle);
    }
    // Replaced only when the model's menus changed; otherwise the last copy serves applyPanel.
    if (menusChanged) menus_ = std::move(menus);
    // Panels first (sheets must exist before their tab control takes them).
    for (auto& snapshot : panels) viewFor(snapshot.handle);
    // Applied in the model's panel order, after every changed panel has a widget.
    for (auto& snapshot : panels) applyPanel(snapshot);
    // A changed menu bar is applied to every panel that shows it, changed or not.
    if (menusChanged) {
        for (auto& [handle, view] : views_) {
            auto it = menus_.find(view.menuBar);
            applyMenu(view, it == menus_.end() ? nullptr : &it->second);
        }
    }
    // Only when the model's progress version moved.
    if (progressDialogs) syncProgressDialogs(*progressDialogs);
    // Draw what changed now rather than at the next turn of the event loop,
    // so ProcessDrawEvents and bitmaps see the model as it is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    // Reset only at the end, so any syncView that nested dialogs cause during the apply returns
    // early.
    syncing_ = false;
}

// A progress dialog over the active panel, not modal: the panels stay usable.
// Its Cancel button (or its close box) tells the model; the owner reads it
// with its next update, and the dialog stays until the owner discards it.
void QtFrontEnd::syncProgressDialogs(const std::vector<ProgressDialog>& dialogs) {
    // First closes the dialogs whose handle is no longer in the model's list.
    for (auto it = progress_.begin(); it != progress_.end();) {
        const bool open = std::any_of(dialogs.begin(), dialogs.end(),
                                      [&](const ProgressDialog& d) { return d.handle == it->first; });
        if (open) {
            ++it;
            continue;
        }
        // data() is null when Qt has already deleted the dialog, and deleting a null pointer does
        // nothing.
        delete it->second.data();
        it = progress_.erase(it);
    }
    for (const ProgressDialog& d : dialogs) {
        // operator[] makes an empty pointer for a new handle, which the block below fills in.
        QPointer<QProgressDialog>& dialog = progress_[d.handle];
        if (!dialog) {
            dialog = new QProgressDialog(dialogParent());
            dialog->setObjectName("tkProgressDialog");
            dialog->setProperty("tkProgressDialog", d.handle);
            dialog->setWindowModality(Qt::NonModal);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            // Shown at once, with progress in percent from 0 to 100. With auto close and auto
            // reset off, reaching 100 neither hides nor resets the dialog; it stays until the
            // model drops it.
            dialog->setMinimumDuration(0);
            dialog->setRange(0, 100);
            dialog->setMinimumWidth(420);
            // Without a Cancel button only the close box can cancel.
            if (!d.allowCancel) dialog->setCancelButton(nullptr);
            const int handle = d.handle;
            // The dialog is the context of the connection, so the connection ends when the dialog
            // is deleted.
            QObject::connect(dialog, &QProgressDialog::canceled, dialog, [handle] { UserCancelProgress(handle); });
            dialog->setWindowTitle(QString::fromStdString(d.title));
            dialog->show();
        }
        // Text and value updates are skipped once the model marks the dialog cancelled.
        if (d.cancelled) continue;   // Cancel hid it; it waits for its owner to discard it
        dialog->setLabelText(QString::fromStdString(d.message));
        // The value is set only when it differs from the one shown.
        if (dialog->value() != d.percent) dialog->setValue(d.percent);
    }
}

void QtFrontEnd::applyRole(PanelView& view, const PanelSnapshot& s) {
    // A host panel makes the panel a sheet even when it also has a parent.
    Role role = s.hostPanel ? Role::Sheet : (s.parent ? Role::Child : Role::TopLevel);
    PanelWidget* w = view.widget;
    // Re-parents only when the role changes. setParent hides a widget, and applyPanel's visibility
    // check later shows it again.
    if (role != view.role) {
        view.role = role;
        if (role == Role::TopLevel) {
            w->setParent(nullptr, Qt::Window);
        } else if (role == Role::Child) {
            auto parent = views_.find(s.parent);
            // A child whose parent has no view becomes a parentless dialog.
            w->setParent(parent != views_.end() ? parent->second.widget : nullptr, Qt::Dialog);
        }
        // Sheets are re-parented by their tab control.
    }
}

void QtFrontEnd::applyPanel(const PanelSnapshot& s) {
    PanelView& view = viewFor(s.handle);
    PanelWidget* w = view.widget;
    applyRole(view, s);
    w->setWindowTitle(QString::fromStdString(s.title));
    // A different bar is applied here; a changed bar with the same handle is handled by syncView.
    if (view.menuBar != s.menuBar) {
        view.menuBar = s.menuBar;
        auto it = menus_.find(s.menuBar);
        applyMenu(view, it == menus_.end() ? nullptr : &it->second);
    }
    w->setSizing(s.sizable, s.minWidth, s.minHeight);
    // Sizing comes first, since layoutContent reads it.
    w->layoutContent(s.width, s.height);

    // Controls: drop discarded ones, create new ones, refresh changed ones.
    for (auto it = view.controls.begin(); it != view.controls.end();) {
        // Erasing a control view here leaves the other controls' views in place.
        if (std::find(s.liveControls.begin(), s.liveControls.end(), it->first) == s.liveControls.end())
            it = view.controls.erase(it);
        else ++it;
    }
    // New widgets, and the choices of a row made anew, join the keyboard
    // order at its end: the order is set again then.
    bool reorder = s.tabOrder != view.tabOrder;
    for (const auto& c : s.changed) {
        auto& control = view.controls[c.state.id];
        // A view whose kind no longer matches the model's control is made again, not updated.
        if (control && control->kind() != c.state.kind) control.reset();   // a canvas became a tab control
        if (!control) {
            control = std::make_unique<ControlView>(s.handle, c.state, w->content);
            reorder = true;
        }
        control->apply(c);
        // After the tab control is applied its sheets are placed in it; viewFor creates any sheet
        // that has no widget yet.
        if (c.state.kind == CTRL_TAB) syncTabs(s, view);
        // These three kinds build new inner widgets when applied, which Qt puts at the end of the
        // focus chain.
        if (c.state.kind == CTRL_TAB || c.state.kind == CTRL_BINARY_SWITCH || c.state.kind == CTRL_RING_SLIDE)
            reorder = true;
    }
    if (reorder) applyTabOrder(s, view);

    if (view.role != Role::Sheet) {
        // Only a change made by the program moves the window: the user may
        // have moved it meanwhile.
        const bool moved = !view.positioned || s.top != view.lastTop || s.left != view.lastLeft;
        if (view.role == Role::TopLevel) {
            if (moved) w->move(s.left, s.top);
        } else if (moved || (s.visible && !view.lastVisible)) {
            // Child windows open at their position inside the parent.
            auto parent = views_.find(s.parent);
            // Placed relative to the parent content's screen origin: content at (100, 50) with
            // left 10 and top 20 gives (110, 70). Opening again also places it, because the parent
            // may have moved.
            QPoint origin = parent != views_.end() ? parent->second.widget->content->mapToGlobal(QPoint(0, 0)) : QPoint();
            w->move(origin + QPoint(s.left, s.top));
        }
        view.positioned = true;
        view.lastTop = s.top;
        view.lastLeft = s.left;
        // setVisible is called only when the state differs.
        if (s.visible != w->isVisible()) w->setVisible(s.visible);
        // The window is raised and focused only when it becomes active or visible, so the user can
        // still bring other windows forward in between.
        if (s.visible && s.active && (!view.lastActive || !view.lastVisible)) {
            w->raise();
            w->activateWindow();
        }
        view.lastVisible = s.visible;
        view.lastActive = s.active;
    }
}

// Rebuilds the Tab order of a panel from its sorted control ids by chaining each stop after the
// one before it.
void QtFrontEnd::applyTabOrder(const PanelSnapshot& s, PanelView& view) {
    view.tabOrder = s.tabOrder;
    // A control that does not take focus itself (a row of choices) takes
    // part by the widgets in it that can; a tab control by itself, its
    // sheets keeping their own order behind it.
    // A sheet's controls follow its tab control in the keyboard order, not
    // wherever their widgets happened to join the window's chain.
    QWidget* previous = nullptr;
    if (view.role == Role::Sheet) {
        // A sheet's chain starts at the nearest QTabWidget above it, so its controls come right
        // after the tabs.
        for (QWidget* w = view.widget ? view.widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                previous = tabs;
                break;
            }
        }
    }
    for (int id : s.tabOrder) {
        auto it = view.controls.find(id);
        // Ids without a view or widget are skipped and do not break the chain.
        if (it == view.controls.end() || !it->second->widget()) continue;
        QWidget* widget = it->second->widget();
        QList<QWidget*> stops;
        if (it->second->kind() == CTRL_TAB || (widget->focusPolicy() & Qt::TabFocus)) {
            stops << widget;
        } else {
            // Every widget that can take focus: which of them Tab stops at
            // may change (a row of choices stops at the chosen one).
            for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->focusPolicy() != Qt::NoFocus) stops << child;
        }
        for (QWidget* stop : stops) {
            // setTabOrder puts the stop right after the previous one; the first stop of a panel
            // that is not a sheet has nothing before it.
            if (previous) QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

// Brings the tab control's pages into line with the model's sheets: it adds, renames, removes and
// selects them.
void QtFrontEnd::syncTabs(const PanelSnapshot& s, PanelView& view) {
    ControlSnapshot const* tabSnapshot = nullptr;
    for (const auto& c : s.changed)
        if (c.state.kind == CTRL_TAB) tabSnapshot = &c;
    if (!tabSnapshot) return;
    auto& control = view.controls[tabSnapshot->state.id];
    // Returns when the view made no tab widget.
    QTabWidget* tabs = control->tabs();
    if (!tabs) return;
    // Blocks the tab widget's signals, so the changes made here emit none of them.
    QSignalBlocker block(tabs);
    const ControlState& state = tabSnapshot->state;
    for (size_t i = 0; i < state.sheets.size(); ++i) {
        const int sheet = state.sheets[i];
        PanelView& sheetView = viewFor(sheet);
        // Set here, so applyRole leaves the parenting of the page to the tab widget.
        sheetView.role = Role::Sheet;
        PanelWidget* page = sheetView.widget;
        page->setProperty("tkPanel", sheet);
        std::string title;
        auto label = state.tabLabels.find(sheet);
        // A label set on the tab control is used first; otherwise the sheet panel's title is read
        // under the model lock.
        if (label != state.tabLabels.end()) {
            title = label->second;
        } else {
            std::lock_guard lock(model().mutex);
            if (Panel* panel = model().panel(sheet)) title = panel->title;
        }
        int index = tabs->indexOf(page);
        if (index < 0) {
            // New sheets go at their index in the model's list; existing ones only get new text.
            tabs->insertTab(static_cast<int>(i), page, QString::fromStdString(title));
        } else {
            tabs->setTabText(index, QString::fromStdString(title));
        }
        // Sheets keep their design size; the tab shows them from the top left.
        page->setMinimumSize(0, 0);
    }
    // Runs backwards so removing a tab does not shift the tabs yet to be checked. removeTab takes
    // the page out of the tab widget without deleting it.
    for (int i = tabs->count() - 1; i >= 0; --i) {
        int sheet = tabs->widget(i)->property("tkPanel").toInt();
        if (std::find(state.sheets.begin(), state.sheets.end(), sheet) == state.sheets.end()) tabs->removeTab(i);
    }
    auto active = views_.find(state.activeSheet);
    // An active sheet that has no view leaves the current tab as it is.
    if (active != views_.end()) tabs->setCurrentWidget(active->second.widget);
}

// Shows a menu bar snapshot on a panel; null removes the bar. Returns early when the version was
// already applied and the bar exists.
void QtFrontEnd::applyMenu(PanelView& view, const MenuSnapshot* menu) {
    PanelWidget* w = view.widget;
    if (!menu) {
        if (w->menuBar) {
            delete w->menuBar;
            w->menuBar = nullptr;
            view.actions.clear();
        }
        return;
    }
    if (menu->version == view.menuSeen && w->menuBar) return;
    view.menuSeen = menu->version;
    const int barHandle = menu->handle;
    // Rebuild when the structure changed; otherwise update texts and states.
    bool rebuild = !w->menuBar || view.actions.size() != menu->entries.size();
    if (rebuild) {
        delete w->menuBar;
        view.actions.clear();
        w->menuBar = new QMenuBar(w);
        std::map<int, QMenu*> menus;
        for (int menuId : menu->menus) {
            // A menu or item id N is looked up at entries[N - 2].
            const MenuEntry& entry = menu->entries[menuId - 2];
            QMenu* qmenu = w->menuBar->addMenu(qt::MnemonicText(entry.label));
            menus[menuId] = qmenu;
            view.actions[menuId] = qmenu->menuAction();
            auto items = menu->items.find(menuId);
            if (items == menu->items.end()) continue;
            for (int itemId : items->second) {
                const MenuEntry& item = menu->entries[itemId - 2];
                QAction* action = item.kind == MenuEntryKind::Separator ? qmenu->addSeparator()
                                                                        : qmenu->addAction(qt::MnemonicText(item.label));
                // Separators and menu titles get no handler; only items post a menu event, with
                // the bar and item id copied into the lambda.
                if (item.kind == MenuEntryKind::Item)
                    QObject::connect(action, &QAction::triggered, [barHandle, itemId] { PostMenuEvent(barHandle, itemId); });
                view.actions[itemId] = action;
            }
        }
        // Entries of menus that were not placed still count.
        for (const auto& entry : menu->entries)
            if (!view.actions.count(entry.id)) view.actions[entry.id] = nullptr;
        w->menuBar->show();
    }
    for (const auto& entry : menu->entries) {
        QAction* action = view.actions[entry.id];
        if (!action) continue;
        action->setVisible(entry.visible);
        if (entry.kind == MenuEntryKind::Separator) continue;
        action->setText(qt::MnemonicText(entry.label));
        action->setEnabled(!entry.dimmed);
        // An entry with a check mark is a check item from the start, ticked or not.
        action->setCheckable(entry.checkable || entry.checked);
        action->setChecked(entry.checked);
    }
    std::lock_guard lock(model().mutex);
    // The bar's height may have changed, so the content is laid out again from the model's size,
    // read under the lock.
    if (Panel* panel = model().panel(w->property("tkPanel").toInt())) w->layoutContent(panel->width, panel->height);
}

// Builds one menu of a bar as a popup and blocks until the user picks or dismisses it. It returns
// the chosen item's id, 0 when dismissed, or TK_ERR_BAD_MENU for an unknown bar.
int QtFrontEnd::popupMenu(int menuBar, int menuId, int panel, int top, int left) {
    syncView();
    MenuSnapshot snapshot;
    {
        std::lock_guard lock(model().mutex);
        MenuBar* bar = model().menuBar(menuBar);
        if (!bar) return TK_ERR_BAD_MENU;
        snapshot.entries = bar->entries;
        snapshot.items = bar->menuItems;
    }
    QMenu menu;
    auto items = snapshot.items.find(menuId);
    if (items != snapshot.items.end()) {
        for (int id : items->second) {
            const MenuEntry& entry = snapshot.entries[id - 2];
            if (entry.kind == MenuEntryKind::Separator) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(qt::MnemonicText(entry.label));
            // The entry id is stored on the action and read back from the chosen one.
            action->setData(id);
            action->setEnabled(!entry.dimmed);
            if (entry.checkable || entry.checked) {
                action->setCheckable(true);
                action->setChecked(entry.checked);
            }
        }
    }
    QPoint at = QCursor::pos();
    auto view = views_.find(panel);
    // Opens at the panel position when the content is on screen; otherwise at the mouse cursor.
    if (view != views_.end() && view->second.widget->content->isVisible())
        at = view->second.widget->content->mapToGlobal(QPoint(left, top));
    QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
}

// Copies an image into a Bitmap as 4 bytes per pixel, blue, green, red and zero, row by row; a
// null image gives TK_ERR_NO_DISPLAY.
int QtFrontEnd::ToBitmap(const QImage& source, Bitmap* out) {
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return TK_ERR_NO_DISPLAY;
    out->width = image.width();
    out->height = image.height();
    out->bgrx.resize(static_cast<size_t>(image.width()) * image.height() * 4);
    // Format_RGB32 holds 0xffRRGGBB words: blue, green, red, 0xff in memory
    // on a little-endian machine; the fourth byte carries nothing.
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* dst = &out->bgrx[static_cast<size_t>(y) * image.width() * 4];
        for (int x = 0; x < image.width(); ++x) {
            // The pixel 0xff112233 gives the bytes 0x33, 0x22, 0x11, 0.
            dst[x * 4] = static_cast<uint8_t>(qBlue(line[x]));
            dst[x * 4 + 1] = static_cast<uint8_t>(qGreen(line[x]));
            dst[x * 4 + 2] = static_cast<uint8_t>(qRed(line[x]));
            dst[x * 4 + 3] = 0;
        }
    }
    return TK_OK;
}

int QtFrontEnd::grabPanel(int panel, Rect area, Bitmap* out) {
    syncView();
    auto it = views_.find(panel);
    if (it == views_.end()) return TK_ERR_BAD_PANEL;
    QWidget* content = it->second.widget->content;
    // A negative size reaches the content's edge: width 500, left 100 and width -1 give a width of
    // 400.
    QRect rect(area.left, area.top, area.width < 0 ? content->width() - area.left : area.width,
               area.height < 0 ? content->height() - area.top : area.height);
    return ToBitmap(content->grab(rect).toImage(), out);
}

int QtFrontEnd::grabControl(int panel, int control, bool includeLabel, Bitmap* out) {
    syncView();
    auto it = views_.find(panel);
    if (it == views_.end()) return TK_ERR_BAD_PANEL;
    auto c = it->second.controls.find(control);
    if (c == it->second.controls.end() || !c->second->widget()) return TK_ERR_BAD_CONTROL;
    QWidget* widget = c->second->widget();
    // The geometry is in content coordinates, which are also the coordinates the grab uses.
    QRect rect = widget->geometry();
    if (includeLabel && c->second->label() && c->second->label()->isVisible())
        rect = rect.united(c->second->label()->geometry());
    return ToBitmap(it->second.widget->content->grab(rect).toImage(), out);
}

}  // namespace

std::unique_ptr<FrontEnd> CreateQtFrontEnd(int argc, char** argv) {
    // One QApplication for the life of the process; the toolkit may be
    // started and closed several times (tests).
    static int s_argc = argc > 0 ? argc : 1;
    static char s_name[] = "tivarel";
    static char* s_default[] = {s_name, nullptr};
    // With no arguments a fixed name serves as argv[0].
    static char** s_argv = argc > 0 ? argv : s_default;
    if (!qApp) {
        // Without a display or platform set in the environment no front end is made, and nullptr
        // is returned.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
            return nullptr;
        new QApplication(s_argc, s_argv);
        QApplication::setApplicationName("Tivarel");
        // Panels close through the model, so closing the last window must not end the event loop.
        QApplication::setQuitOnLastWindowClosed(false);
        // Done only on the first creation, with the QApplication.
        qt::InstallAccessibleRoles();
    }
    return std::make_unique<QtFrontEnd>();
}

}  // namespace tk
