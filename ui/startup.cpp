// Start-up and quit of Tivarel.

#include "ui/startup.h"

#include <strings.h>

#include <cstdio>

#include <filesystem>
#include <system_error>

#include "core/settings_file.h"
#include "ui/callbacks.h"
#include "ui/csv_export.h"
#include "ui/file_memory.h"
#include "ui/history_view.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"
#include "ui/panels.h"
#include "ui/run_view.h"
#include "ui/settings_panel.h"
#include "ui/spectrum_view.h"
#include "ui/window.h"

namespace {

// How long quitting waits for a run to end (a recording finishes its file).
constexpr double kQuitWaitSeconds = 8.0;

std::string g_startupError;
bool g_eventLoopEntered = false;

std::string ProgramDirectory() {
    std::string directory = GetProjectDir();
    if (!directory.empty()) return directory;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

int Fail(const std::string& text) {
    g_startupError = text;
    return -1;
}

}  // namespace

const std::string& StartupErrorText() { return g_startupError; }

std::string ChooseWorkingDirectory(const std::string& programDirectory) {
    return core::ChooseSettingsDirectory(programDirectory);
}

int StartTivarelWindow() {
    g_startupError.clear();
    const std::string projectDir = ui::Window().projectDir;
    ui::ResetWindowState();
    ui::Window().projectDir = projectDir;
    SetSystemAttribute(ATTR_RESOLUTION_ADJUSTMENT, 100);

    if ((g_hMN = BuildMN(0)) < 0) return Fail("cannot build the main window");
    if ((g_hRP = BuildRP(0)) < 0) return Fail("cannot build the \"Record&Play\" window");
    if ((g_hCC = BuildCC(g_hMN)) < 0) return Fail("cannot build the history configuration window");
    if ((g_hSG = BuildSG(g_hMN)) < 0) return Fail("cannot build the history sheet");
    if ((g_hFS = BuildFS(g_hMN)) < 0) return Fail("cannot build the spectrum sheet");
    if ((g_hMenuS = BuildS(g_hMN)) < 0) return Fail("cannot build the history popup menu");
    if ((g_hMenuM = BuildM(g_hMN)) < 0) return Fail("cannot build the menu bar");

    // The spectrum sheet first, the history sheet second. Panel handles count
    // from 1 in creation order, so both sheets have the same handle every run
    // (the settings file stores the one in front).
    tabCtrl = EasyTab_ConvertFromCanvas(g_hMN, MN_CANVAS);
    if (tabCtrl < 0) return Fail("cannot create the tab control");
    if (EasyTab_AddPanels(g_hMN, tabCtrl, 1, {g_hFS, g_hSG}) < 0) return Fail("cannot fill the tab control");

    // A missing or unreadable "defaults.set" (first start) leaves the defaults.
    LoadSettingFile("defaults.set");
    // The files of the last session: only "defaults.set" brings them, not a
    // settings file loaded later.
    core::Settings last = ReadPanelSettings();
    if (core::LoadSettingsFile("defaults.set", &last, nullptr)) ui::ApplyFileMemory(last.files);
    PrintColorBar();
    ui::ApplyControlStates();
    ShowPanelSettingsOnGraphs();

    if (DisplayPanel(g_hMN) < 0) return Fail("cannot show the main window");
    return 0;
}

int StartTivarel(int argc, char** argv) {
    g_startupError.clear();
    const std::string directory = ChooseWorkingDirectory(ProgramDirectory());
    if (directory.empty() || SetDir(directory) < 0)
        return Fail("cannot use the program's directory \"" + directory + "\"");
    ui::Window().projectDir = directory;

    const int err = InitToolkit(argc, argv);
    if (err == TK_ERR_NO_DISPLAY)
        return Fail("no display found. Run Tivarel under a virtual X server: xvfb-run -a tools/tivarel.sh run");
    if (err < 0) return Fail("cannot start the user interface (toolkit error " + std::to_string(err) + ")");
    return StartTivarelWindow();
}

std::string RecordingToPlay(int argc, char** argv) {
    std::string recording;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (argument.size() > 4 && argument[0] != '-' &&
            strcasecmp(argument.c_str() + argument.size() - 4, ".sft") == 0) {
            std::error_code ec;
            const std::filesystem::path absolute = std::filesystem::absolute(argument, ec);
            recording = ec ? argument : absolute.string();
        }
    }
    return recording;
}

int RunTivarel() {
    // The event loop is not entered again from within itself.
    if (g_eventLoopEntered) return 0;
    g_eventLoopEntered = true;
    const int code = RunUserInterface();
    g_eventLoopEntered = false;
    return code;
}

void EndTivarel() {
    // A run still going ends first (a recording writes its section count),
    // then every panel is discarded.
    ui::Runs().beginQuit();
    ui::WaitForRunEnd(kQuitWaitSeconds);
    ui::EndRuns();
    EndCsvExport();
    CloseToolkit();
}

int QuitCB(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) RunQuitSteps();
    return 0;
}

namespace {

// Where the quit steps tell a failure: a popup when the user quits at the
// window, standard error when the request came from outside.
using Tell = void (*)(const std::string& title, const std::string& text);
void TellByPopup(const std::string& title, const std::string& text) { MessagePopup(title, text); }
void TellOnStandardError(const std::string&, const std::string& text) {
    std::fprintf(stderr, "Tivarel: %s\n", text.c_str());
}

int CloseSession(Tell tell) {
    // A running worker ends after its current sweep; a recording finishes
    // its file and writes its section count first.
    core::RunController& runs = ui::Runs();
    runs.beginQuit();
    ui::WaitForRunEnd(kQuitWaitSeconds);
    const ViStatus status = runs.closeSession();
    if (status < 0) {
        char text[1024] = {};
        vkspecan_error_message(VI_NULL, status, text);
        tell("ERROR", text);
    }
    return status;
}

// Saves "defaults.set", closes the analyzer session, leaves the event loop.
void Quit(Tell tell) {
    std::string error;
    if (SaveSettingFile("defaults.set", &error) != 0) tell("Error:", error);
    CloseSession(tell);
    QuitUserInterface(0);
}

}  // namespace

int CloseAnalyzerSession() { return CloseSession(TellByPopup); }

void QuitWithoutAsking() {
    static bool quitting = false;  // user-interface thread only
    if (quitting) return;
    quitting = true;
    Quit(TellOnStandardError);
    quitting = false;
}

int RunQuitSteps() {
    if (ConfirmPopup("Exit:", "Do you really want to exit the program?") != 1) return 0;
    Quit(TellByPopup);
    return 1;
}
