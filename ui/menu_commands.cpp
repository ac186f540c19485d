// The commands of the main menu bar, "Large Fonts" and the short display form
// of file paths.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings_file.h"
#include "toolkit/toolkit.h"
#include "ui/callbacks.h"
#include "ui/csv_export.h"
#include "ui/file_memory.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"
#include "ui/screenshot.h"
#include "ui/settings_panel.h"
#include "ui/startup.h"
#include "ui/window.h"

#ifndef TIVAREL_HELP_SOURCE
#define TIVAREL_HELP_SOURCE ""
#endif

namespace {

constexpr std::size_t kShortPathLength = 33;
constexpr char kPathSeparator = '/';
constexpr const char* kEllipsis = "...";
constexpr const char* kHelpFileName = "tivarel-help.html";
// Where the build found the help page, for a program run from a build folder
// that has no copy next to it.
constexpr const char* kHelpSourcePath = TIVAREL_HELP_SOURCE;

constexpr const char* kStopBeforeLoadingMessage =
    "Please stop the measurement, recording or playback before loading settings.";

constexpr const char* kProductName = "Tivarel";
constexpr const char* kProductDescription =
    "Watches, records and replays the spectrum of a swept spectrum analyzer over VISA";
constexpr const char* kVersion = "2.8.7";
constexpr const char* kVersionDate = "2-March-2010";
constexpr const char* kToolchain = "Built with C++20, CMake and Qt 6 Widgets; JPEG by libjpeg-turbo";
constexpr const char* kDepartment = "Tivarel development team";
constexpr const char* kProjectReference = "Project Tivarel, spectrum monitoring tools";

// The controls whose text "Large Fonts" changes, in the order of the changes.
enum class FontSize { Value, Label };
struct FontTarget {
    int* panel;
    int control;
    FontSize which;
};

const std::vector<FontTarget>& LargeFontTargets() {
    static const std::vector<FontTarget> targets = [] {
        std::vector<FontTarget> t;
        for (int c : {MN_PAD, MN_TCP, MN_INFO_PATH, MN_START_FRQ, MN_STOP_FRQ, MN_CENT_FRQ, MN_SPAN_FRQ, MN_RBW,
                      MN_VBW, MN_REFLEV, MN_LEVOFF, MN_DECTOR, MN_SWTIME, MN_SWT_IND, MN_REFERENCE, MN_X1, MN_X2,
                      MN_Y1, MN_Y2, MN_RPTIME})
            t.push_back({&g_hMN, c, FontSize::Value});
        for (int c : {MN_PAD, MN_INFO_PATH, MN_START_FRQ, MN_STOP_FRQ, MN_CENT_FRQ, MN_SPAN_FRQ, MN_RBW, MN_VBW,
                      MN_REFLEV, MN_LEVOFF, MN_DECTOR, MN_SWTIME, MN_SWT_IND, MN_REFERENCE, MN_RPTIME})
            t.push_back({&g_hMN, c, FontSize::Label});
        for (int c : {FS_LF, FS_SP, FS_CF, FS_HF}) t.push_back({&g_hFS, c, FontSize::Value});
        for (int c : {FS_LF, FS_SP, FS_CF, FS_HF}) t.push_back({&g_hFS, c, FontSize::Label});
        t.push_back({&g_hFS, FS_GRAPH, FontSize::Value});   // the axis texts of a graph
        t.push_back({&g_hFS, FS_GRAPH, FontSize::Label});
        for (int c : {SG_CF, SG_HF, SG_LF, SG_SP}) t.push_back({&g_hSG, c, FontSize::Value});
        for (int c : {SG_CF, SG_HF, SG_LF, SG_SP}) t.push_back({&g_hSG, c, FontSize::Label});
        for (int c : {SG_MINVAL, SG_MAXVAL}) t.push_back({&g_hSG, c, FontSize::Value});
        return t;
    }();
    return targets;
}

// The toolkit reports 0 for a text drawn in the front end's default font,
// whose size it does not tell; the Qt front end's default is 9 points.
// Without this, "one point larger" would turn such a text into a 1-point one.
constexpr int kFrontEndDefaultPointSize = 9;

int ChangedPointSize(int size, int delta) {
    int effective = size > 0 ? size : kFrontEndDefaultPointSize;
    int changed = std::max(1, effective + delta);
    // Back at the default size: hand the text back to the default font, so
    // that two calls in turn restore exactly what was there.
    return changed == kFrontEndDefaultPointSize ? 0 : changed;
}

// The settings dialogs: Load (button VAL_LOAD_BUTTON) or Save, in the program's
// directory, "*.set" only.
int SelectSettingFile(const char* title, int button) {
    std::string chosen;
    int selected = FileSelectPopup(ui::DialogFolder("Settings"), " *.set", "*.set", title, button, 0, 1, 1, 1, &chosen);
    if (selected > 0) {
        ui::Window().lastPath = chosen;
        ui::RememberFolder("Settings", chosen);
    }
    return selected;
}

void ToggleCheckMark(int item, int on) { SetMenuBarAttribute(g_hMenuM, item, ATTR_CHECKED, on ? 1 : 0); }

std::string HelpPagePath() {
    std::error_code ec;
    std::filesystem::path nextToProgram = std::filesystem::path(GetProjectDir()) / kHelpFileName;
    if (std::filesystem::is_regular_file(nextToProgram, ec)) return nextToProgram.string();
    // An installed program: PREFIX/bin/tivarel and PREFIX/share/doc/tivarel.
    std::filesystem::path installed = std::filesystem::path(core::InstalledDocumentFolder(GetProjectDir())) / kHelpFileName;
    if (std::filesystem::is_regular_file(installed, ec)) return installed.string();
    if (*kHelpSourcePath && std::filesystem::is_regular_file(kHelpSourcePath, ec)) return kHelpSourcePath;
    return nextToProgram.string();
}

void ShowHelp() {
    // Failing to start the viewer is not reported in the window; the
    // diagnostic goes to standard error.
    std::string page = HelpPagePath();
    int status = OpenWithDesktop(page);
    if (status < 0) std::fprintf(stderr, "Could not open the help page %s (toolkit error %d)\n", page.c_str(), status);
}

void ShowAbout() {
    char version[64];
    std::snprintf(version, sizeof version, "Version %s from %s", kVersion, kVersionDate);
    std::string text = std::string(kProductName) + "\n" + kProductDescription + "\n" + version + "\n" + kToolchain +
                       "\n" + kDepartment + "\n" + kProjectReference;
    MessagePopup(std::string("About ") + kProductName, text);
}

}  // namespace

int SetLargeFonts(int on) {
    if (on != 0 && on != 1) return 0;
    int delta = on == 1 ? 1 : -1;
    for (const FontTarget& target : LargeFontTargets()) {
        int attribute = target.which == FontSize::Value ? ATTR_TEXT_POINT_SIZE : ATTR_LABEL_POINT_SIZE;
        int size = 0;
        if (GetCtrlAttribute(*target.panel, target.control, attribute, &size) < 0) continue;
        SetCtrlAttribute(*target.panel, target.control, attribute, ChangedPointSize(size, delta));
    }
    return 0;
}

int GetShortPath(const std::string& path, std::string* out) {
    if (!out) return 0;
    if (path.size() <= kShortPathLength) {
        *out = path;
        return 0;
    }
    std::string drive, directory, fileName;
    if (SplitPath(path, &drive, &directory, &fileName) < 0) {
        std::size_t slash = path.rfind(kPathSeparator);
        drive.clear();
        directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    const std::size_t d = drive.size(), f = fileName.size();
    if (d + 4 + f <= kShortPathLength) {
        *out = drive + directory.substr(0, kShortPathLength - (d + 4 + f)) + kEllipsis + kPathSeparator + fileName;
    } else if (d + 3 < kShortPathLength) {
        std::size_t keep = std::min(f, kShortPathLength - 3 - d);
        *out = drive + kEllipsis + fileName.substr(f - keep);
    } else {
        *out = path.substr(path.size() - kShortPathLength);   // a drive text this long does not occur
    }
    return 0;
}

void CB_Menu(int, int menuItem, void*, int) {
    switch (menuItem) {
        case M_FILE_LOADSET:
            // A running worker reads the settings variables without a lock.
            if (WorkerMayBeRunning()) {
                MessagePopup("Notice:", kStopBeforeLoadingMessage);
                break;
            }
            if (SelectSettingFile("Load the Setting file:", VAL_LOAD_BUTTON) > 0) LoadSettingFile(ui::Window().lastPath);
            break;
        case M_FILE_SAVESET:
            if (SelectSettingFile("Save the Setting file:", VAL_SAVE_BUTTON) > 0) {
                std::string error;
                if (SaveSettingFile(ui::Window().lastPath, &error) != 0)
                    MessagePopup("Error:", error);
            }
            break;
        case M_FILE_SAVHIST:
            SaveHistoryScreenshot();
            break;
        case M_FILE_SAVDIAG:
            SaveSpectrumScreenshot();
            break;
        case M_FILE_EXPORTCSV:
            ExportRecordingAsCsv();
            break;
        case M_FILE_QUIT:
            RunQuitSteps();
            break;
        case M_SETTINGS_LARGEFONT: {
            int checked = 0;
            GetMenuBarAttribute(g_hMenuM, M_SETTINGS_LARGEFONT, ATTR_CHECKED, &checked);
            ToggleCheckMark(M_SETTINGS_LARGEFONT, !checked);
            SetLargeFonts(checked ? 0 : 1);
            break;
        }
        case M_SETTINGS_PRESET: {
            int checked = 0;
            GetMenuBarAttribute(g_hMenuM, M_SETTINGS_PRESET, ATTR_CHECKED, &checked);
            ToggleCheckMark(M_SETTINGS_PRESET, !checked);
            break;
        }
        case M_SETTINGS_HISTCNF:
            DisplayPanel(g_hCC);
            break;
        case M_SETTINGS_SCROLL: {
            core::HistoryModel& history = ui::Window().history;
            history.setScrollMode(!history.scrollMode());
            ToggleCheckMark(M_SETTINGS_SCROLL, history.scrollMode());
            break;
        }
        case M_SETTINGS_RECORDPL:
            DisplayPanel(g_hRP);
            PathFile_CB(g_hRP, RP_INFO_PATH, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
            break;
        case M_HELP_CONTENTS:
            ShowHelp();
            break;
        case M_HELP_ABOUT:
            ShowAbout();
            break;
        case M_FILE_RECENT_1:
        case M_FILE_RECENT_2:
        case M_FILE_RECENT_3:
        case M_FILE_RECENT_4:
        case M_FILE_RECENT_5:
        case M_FILE_RECENT_6:
        case M_FILE_RECENT_7:
        case M_FILE_RECENT_8: {
            const std::vector<std::string>& recent = ui::Window().recentFiles;
            const size_t index = static_cast<size_t>(menuItem - M_FILE_RECENT_1);
            if (index < recent.size()) ui::OpenRecordingForPlayback(recent[index]);
            break;
        }
        default:
            break;   // menus and separators
    }
}
