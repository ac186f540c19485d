/*
 * Holds the window's memory of its files in the shared WindowState: the record and play files, the
 * recent-file list and one folder per dialog kind. DialogFolder and RememberFolder read and write
 * the folder map. AddRecentFile moves a path to the top of the list, trims it to
 * core::kRecentFiles and refreshes the File menu through ShowRecentFiles. ApplyFileMemory copies a
 * loaded core::FileMemory into the window state and onto the panels, and CurrentFileMemory copies
 * the same four parts back out. OpenRecordingForPlayback sets the play file and starts playback
 * through the Play button's callback.
 */
#include "ui/file_memory.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "ui/callbacks.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"
#include "ui/run_view.h"
#include "ui/window.h"

namespace ui {

namespace {

// Menu item for each recent-file slot; slot n shows recentFiles[n].
constexpr int kRecentItems[core::kRecentFiles] = {M_FILE_RECENT_1, M_FILE_RECENT_2, M_FILE_RECENT_3, M_FILE_RECENT_4,
                                                  M_FILE_RECENT_5, M_FILE_RECENT_6, M_FILE_RECENT_7, M_FILE_RECENT_8};

}  // namespace

std::string DialogFolder(const char* kind) {
    const WindowState& window = Window();
    auto it = window.dialogFolders.find(kind);
    std::error_code ec;
    // A remembered folder counts only while it still is a directory; the error_code overload makes
    // is_directory return false instead of throwing.
    if (it != window.dialogFolders.end() && std::filesystem::is_directory(it->second, ec)) return it->second;
    const std::string_view name = kind;
    // Only the recording dialogs fall back to the folder of the newest recent file, e.g.
    // "rec/a.sft" gives "rec".
    if ((name == "Record" || name == "Play" || name == "CSV") && !window.recentFiles.empty()) {
        const std::filesystem::path folder = std::filesystem::path(window.recentFiles.front()).parent_path();
        if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder.string();
    }
    // Last resort for every kind, unknown kinds included.
    return window.projectDir;
}

void RememberFolder(const char* kind, const std::string& chosenFile) {
    const std::filesystem::path folder = std::filesystem::path(chosenFile).parent_path();
    // A bare file name has an empty parent, so nothing is stored and the earlier folder stays.
    if (!folder.empty()) Window().dialogFolders[kind] = folder.string();
}

void AddRecentFile(const std::string& path) {
    if (path.empty()) return;
    std::vector<std::string>& recent = Window().recentFiles;
    // Removing an existing copy first keeps each path listed once: adding b to [a, b, c] gives [b,
    // a, c].
    recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
    recent.insert(recent.begin(), path);
    // Cuts the oldest entries off the end once the list outgrows the menu's slots.
    if (recent.size() > static_cast<size_t>(core::kRecentFiles)) recent.resize(core::kRecentFiles);
    ShowRecentFiles();
}

void ShowRecentFiles() {
    // Without a loaded menu bar there is nothing to show; the list itself is kept.
    if (g_hMenuM <= 0) return;
    const std::vector<std::string>& recent = Window().recentFiles;
    SetMenuBarAttribute(g_hMenuM, M_FILE_RECENT_SEPARATOR, ATTR_MENU_VISIBLE, recent.empty() ? 0 : 1);
    for (int n = 0; n < core::kRecentFiles; ++n) {
        const bool shown = n < static_cast<int>(recent.size());
        SetMenuBarAttribute(g_hMenuM, kRecentItems[n], ATTR_MENU_VISIBLE, shown ? 1 : 0);
        if (!shown) continue;
        // "1 …" to "8 …": the digit is the item's mnemonic.
        std::string shortPath;
        // If the path cannot be shortened, the full path is shown.
        if (GetShortPath(recent[n], &shortPath) < 0) shortPath = recent[n];
        // The third slot (n = 2) gets the label "__3 " followed by the path.
        SetMenuBarAttribute(g_hMenuM, kRecentItems[n], ATTR_ITEM_NAME, "__" + std::to_string(n + 1) + " " + shortPath);
    }
}

void ApplyFileMemory(const core::FileMemory& memory) {
    WindowState& window = Window();
    window.recordFile = memory.recordFile;
    // The record file is stored even while its panel is not loaded.
    if (g_hRP > 0) SetCtrlVal(g_hRP, RP_INFO_PATH, window.recordFile);
    window.playFile = memory.playFile;
    if (g_hMN > 0) {
        std::string shortPath;
        if (GetShortPath(window.playFile, &shortPath) < 0) shortPath = window.playFile;
        SetCtrlVal(g_hMN, MN_INFO_PATH, shortPath);
    }
    window.recentFiles = memory.recent;
    // A stored list longer than the slots is cut, so ShowRecentFiles never reads past
    // kRecentItems.
    if (window.recentFiles.size() > static_cast<size_t>(core::kRecentFiles)) window.recentFiles.resize(core::kRecentFiles);
    // The folder map is replaced as a whole, not merged.
    window.dialogFolders = memory.folders;
    ShowRecentFiles();
}

core::FileMemory CurrentFileMemory() {
    const WindowState& window = Window();
    core::FileMemory memory;
    memory.recordFile = window.recordFile;
    memory.playFile = window.playFile;
    memory.recent = window.recentFiles;
    memory.folders = window.dialogFolders;
    return memory;
}

bool OpenRecordingForPlayback(const std::string& path) {
    const core::RunKind running = Runs().activeRun();
    // Refuses while a measurement or recording run is active, and also while the run state is
    // Recording.
    if (running == core::RunKind::Measurement || running == core::RunKind::Recording ||
        Runs().state() == core::RunState::Recording) {
        MessagePopup("Notice:", "Please stop the measurement or recording before playing a recording.");
        return false;
    }
    WindowState& window = Window();
    window.playFile = path;
    std::string shortPath;
    if (GetShortPath(path, &shortPath) < 0) shortPath = path;
    SetCtrlVal(g_hMN, MN_INFO_PATH, shortPath);
    // Playing needs the record-and-play group.
    SetCtrlVal(g_hMN, MN_RPCHECK, 1);
    ApplyControlStates();
    CB_RPPlay(g_hMN, MN_RPPLAY, EVENT_COMMIT, nullptr, 0, 0);
    return true;
}

}  // namespace ui
