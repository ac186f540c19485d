// Start-up and quit of Tivarel.

#include "app/startup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/settings.h"
#include "app/state.h"
#include "history/history.h"
#include "toolkit/toolkit.h"
#include "ui/menus.h"
#include "ui/panel_ids.h"
#include "ui/panels.h"

namespace {

std::string g_startupError;

bool IsWritableDirectory(const std::string& directory)
{
    return !directory.empty() && access(directory.c_str(), W_OK | X_OK) == 0;
}

std::string ProgramDirectory()
{
    std::string directory = GetProjectDir();
    if (!directory.empty()) return directory;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

int Fail(const std::string& text)
{
    g_startupError = text;
    return -1;
}

}  // namespace

const std::string& StartupErrorText()
{
    return g_startupError;
}

std::string ChooseWorkingDirectory(const std::string& programDirectory)
{
    if (IsWritableDirectory(programDirectory)) return programDirectory;

    // An installed copy: keep "defaults.set" with the user's configuration.
    std::filesystem::path configHome;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/')
        configHome = xdg;
    else if (home && home[0] == '/')
        configHome = std::filesystem::path(home) / ".config";
    if (!configHome.empty()) {
        const std::filesystem::path directory = configHome / "tivarel";
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);
        if (!ec && IsWritableDirectory(directory.string())) return directory.string();
    }
    return programDirectory;   // read-only: the settings simply are not kept
}

int StartTivarelWindow()
{
    g_startupError.clear();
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
    PrintColorBar();

    // The end cursor stands on record numLines + 1; a settings file cannot
    // move it outside the ring.
    const int endIndex = std::clamp(g_SHistory.numLines + 1, 0, kSectionTimeRecords - 1);
    pSecTimeOrig = &g_SectionTime[0];
    pSecTimeStart = &g_SectionTime[0];
    pSecTimeCurrent = &g_SectionTime[0];
    pSecTimeEnd = &g_SectionTime[endIndex];

    if (DisplayPanel(g_hMN) < 0) return Fail("cannot show the main window");
    return 0;
}

int StartTivarel(int argc, char** argv)
{
    g_startupError.clear();
    g_ProjectDir = ChooseWorkingDirectory(ProgramDirectory());
    if (g_ProjectDir.empty() || SetDir(g_ProjectDir) < 0)
        return Fail("cannot use the program's directory \"" + g_ProjectDir + "\"");

    const int err = InitToolkit(argc, argv);
    if (err == TK_ERR_NO_DISPLAY)
        return Fail("no display found. Run Tivarel under a virtual X server: xvfb-run -a tools/tivarel.sh run");
    if (err < 0) return Fail("cannot start the user interface (toolkit error " + std::to_string(err) + ")");
    return StartTivarelWindow();
}

int RunTivarel()
{
    int code = 0;
    if (isUIup == 0) {
        isUIup = 1;
        code = RunUserInterface();
    }
    return code;
}

void EndTivarel()
{
    // Closing the toolkit first waits for the workers (the quit steps told them
    // to stop, so a recording still writes its section count), then discards
    // every panel, the main panel with them.
    g_RPStatus = RP_STATUS_IDLE;
    CloseToolkit();
}

int QuitCB(int, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) RunQuitSteps();
    return 0;
}

int RunQuitSteps()
{
    if (ConfirmPopup("Exit:", "Do you really want to exit the program?") != 1) return 0;
    SaveSettingFile("defaults.set");
    // A running worker ends at its next cycle; a recording then closes its
    // file and writes its section count before the process ends.
    g_RPStatus = RP_STATUS_IDLE;
    if (zrx != 0) CloseAnalyzerSession();
    QuitUserInterface(0);
    return 1;
}
