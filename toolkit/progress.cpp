// Progress dialogs in the model: created, updated and discarded from any
// thread; the user's Cancel is kept until the owner reads it.
#include "toolkit/model.h"

#include <algorithm>

using namespace tk;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// Marks the dialogs changed. Model lock held.
void TouchProgress(ProgressDialog& dialog) {
    // Each change takes a fresh model version and records it both on the dialog and as
    // progressVersion, then asks the front end, if there is one, to look at the model again.
    dialog.version = model().nextVersion();
    model().progressVersion = dialog.version;
    if (FrontEnd* front = frontEnd()) front->modelChanged();
}

// Tells the front end, without the lock (it may act as the user in turn).
void Tell(const ProgressDialog& dialog, bool discarded) {
    if (FrontEnd* front = frontEnd()) front->progressDialogChanged(dialog, discarded);
}

}  // namespace

// Returns the new handle, or TK_ERR_NOT_INITIALISED before initialisation or while closing. The
// handle is the counter's value before it is incremented, and it is also the map key. The dialog
// is copied while the lock is held, and the front end is told about the copy only after unlocking.
int CreateProgressDialog(const std::string& title, const std::string& message, int allowCancel) {
    ProgressDialog snapshot;
    {
        Lock lock(model().mutex);
        if (!initialised() || closing()) return TK_ERR_NOT_INITIALISED;
        ProgressDialog& dialog = model().progressDialogs[model().nextProgressDialog];
        dialog.handle = model().nextProgressDialog++;
        dialog.title = title;
        dialog.message = message;
        dialog.allowCancel = allowCancel != 0;
        TouchProgress(dialog);
        snapshot = dialog;
    }
    Tell(snapshot, false);
    return snapshot.handle;
}

int UpdateProgressDialog(int handle, int percentDone, const std::string& message) {
    ProgressDialog snapshot;
    {
        Lock lock(model().mutex);
        if (!initialised() || closing()) return TK_ERR_NOT_INITIALISED;
        auto it = model().progressDialogs.find(handle);
        if (it == model().progressDialogs.end()) return TK_ERR_BAD_VALUE;
        ProgressDialog& dialog = it->second;
        // Out-of-range reports are held to 0…100: 150 becomes 100 and -5 becomes 0.
        const int percent = std::clamp(percentDone, 0, 100);
        // A worker may report often: only a change is drawn.
        if (percent == dialog.percent && (message.empty() || message == dialog.message)) return dialog.cancelled ? 1 : 0;
        dialog.percent = percent;
        // An empty message keeps the message already shown.
        if (!message.empty()) dialog.message = message;
        TouchProgress(dialog);
        snapshot = dialog;
    }
    Tell(snapshot, false);
    // Cancelled is read again after Tell, because while the lock was free the front end may have
    // cancelled or someone may have discarded the dialog; a dialog that is gone yields 0.
    Lock lock(model().mutex);
    auto it = model().progressDialogs.find(handle);
    return it != model().progressDialogs.end() && it->second.cancelled ? 1 : 0;
}

int DiscardProgressDialog(int handle) {
    ProgressDialog snapshot;
    {
        Lock lock(model().mutex);
        // Only initialisation is checked, not closing, so a dialog can still be discarded while
        // the toolkit closes.
        if (!initialised()) return TK_ERR_NOT_INITIALISED;
        auto it = model().progressDialogs.find(handle);
        if (it == model().progressDialogs.end()) return TK_ERR_BAD_VALUE;
        snapshot = it->second;
        model().progressDialogs.erase(it);
        // The dialog is already erased, so TouchProgress cannot be used; the version change is
        // made here directly.
        model().progressVersion = model().nextVersion();
        if (FrontEnd* front = frontEnd()) front->modelChanged();
    }
    Tell(snapshot, true);
    return TK_OK;
}

namespace tk {

int UserCancelProgress(int handle) {
    Lock lock(model().mutex);
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    auto it = model().progressDialogs.find(handle);
    if (it == model().progressDialogs.end()) return TK_ERR_BAD_VALUE;
    // Cancel on a dialog created without allowCancel is refused. The flag stays set until the
    // dialog is discarded, so every later UpdateProgressDialog returns 1.
    if (!it->second.allowCancel) return TK_ERR_BAD_CONTROL;
    it->second.cancelled = true;
    TouchProgress(it->second);
    return TK_OK;
}

}  // namespace tk
