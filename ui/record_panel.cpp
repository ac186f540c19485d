// The recorder's side of the window: the "Record&Play" panel (record file,
// duration, capture interval), the record-and-play switch, Record and Stop.
// The recording itself is a run of the run controller.

#include <algorithm>
#include <string>

#include "ui/callbacks.h"
#include "ui/file_memory.h"
#include "ui/history_view.h"
#include "ui/measure_panel.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"
#include "ui/run_view.h"
#include "ui/settings_panel.h"
#include "ui/window.h"

namespace {

// Valid when longer than three characters and containing ".sft" anywhere in the name, not only at
// its end.
bool RecordFileNameValid() {
    const std::string& file = ui::Window().recordFile;
    return file.size() > 3 && file.find(".sft") != std::string::npos;
}

// Runs the Stop callback as if Stop had been committed.
void RunStop() { CB_RPStop(g_hMN, MN_RPSTOP, EVENT_COMMIT, nullptr, 0, 0); }

void FileSelection() {
    ui::WindowState& window = ui::Window();
    std::string path;
    // The program asks about an existing file itself (over-write or append).
    int selected = FileSelectPopup(ui::DialogFolder("Record"), "*.sft", "*.sft", "Select sft file",
                                   VAL_SAVE_BUTTON | VAL_NO_OVERWRITE_PROMPT, 0, 1, 1, 1, &path);
    if (selected == VAL_EXISTING_FILE_SELECTED) {
        // Answering yes keeps the existing file. Answering no clears the choice and reopens the
        // dialog, this time with the toolkit's own overwrite prompt.
        if (ConfirmPopup("FILE CREATION ERROR",
                         "File already exists. Do you want to over-write(yes) or append(no) it?") == 0) {
            path.clear();
            selected = FileSelectPopup(ui::DialogFolder("Record"), "*.sft", "*.sft", "Select sft file", VAL_SAVE_BUTTON, 0, 1,
                                       1, 1, &path);
        }
    }
    // A cancelled dialog or an empty path keeps the previous record file. The path field is
    // refreshed either way.
    if (selected != VAL_NO_FILE_SELECTED && !path.empty()) {
        window.recordFile = path;
        ui::RememberFolder("Record", path);
        // A newly chosen file has not been written by this program yet.
        window.fileRecorded = false;
    }
    SetCtrlVal(g_hRP, RP_INFO_PATH, window.recordFile);
}

}  // namespace

int CB_RPConfigure(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Configure shows the panel and opens the file dialog at once.
    DisplayPanel(g_hRP);
    SetActivePanel(g_hRP);
    FileSelection();
    return 0;
}

int PathFile_CB(int, int, int event, void*, int, int) {
    if (event == EVENT_LEFT_DOUBLE_CLICK) FileSelection();
    return 0;
}

int CB_RPOK(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // An invalid name brings a warning and the dialog, but the panel is hidden in either case.
    if (!RecordFileNameValid()) {
        MessagePopup("Filename wrong:", "Please select the *.sft file for saving");
        FileSelection();
    }
    HidePanel(g_hRP);
    return 0;
}

int CB_RPClose(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) HidePanel(g_hRP);
    return 0;
}

int CB_RPCheck(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) ui::ApplyControlStates();
    return 0;
}

int CB_RPRecord(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    core::RunController& runs = ui::Runs();
    ui::WindowState& window = ui::Window();
    // One recording at a time; none during a playback.
    const core::RunState state = runs.state();
    // Returns silently while a recording runs or a run is stopping, and during playback.
    if (state == core::RunState::Recording || runs.activeRun() == core::RunKind::Recording ||
        runs.activeRun() == core::RunKind::Playback || state == core::RunState::Stopping)
        return 0;
    if (!RecordFileNameValid()) {
        MessagePopup("Warning!!", "Please click the Conf button for setting first!");
        RunStop();
        return 0;
    }
    // fileRecorded is set when a started recording ends. Declining the overwrite clears it and
    // stops, so the user must pick a file again.
    if (window.fileRecorded &&
        ConfirmPopup("Warning:", "Do you want to overwrite your last saved file?") == 0) {
        window.fileRecorded = false;
        MessagePopup("Warning!!", "Please click the Conf button for setting first!");
        RunStop();
        return 0;
    }
    UpdateFreq_Input();
    const core::Settings settings = ReadPanelSettings();
    // The colour range is set from the settings' top level before the recording starts.
    SetColorRange(settings.topLevelDbm());
    if (!runs.startRecording(settings, window.recordFile)) {
        MessagePopup("Error:", "The recording could not be started.");
        RunStop();
    }
    return 0;
}

int CB_RPStop(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The record-and-play panel is reset before the run is stopped, and the control states are
    // applied last.
    ui::ResetRecordPlayPanel();
    ui::Runs().stop();
    ui::ApplyControlStates();
    return 0;
}
