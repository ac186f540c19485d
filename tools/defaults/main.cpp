// tivarel-defaults: writes "defaults.set" for a first start of Tivarel.
//
// The window is built without showing it, so every setting keeps the panel's
// own default; only the connection (LAN to the given address), the continuous
// measurement mode and the history diagram are switched, so that one press on
// Start shows live sweeps in both graphs. An existing "defaults.set" is left
// alone.
//
//   tivarel-defaults PROGRAM_DIRECTORY ADDRESS
//
// PROGRAM_DIRECTORY is where the tivarel program lies; the file goes where
// Tivarel looks for it (that directory, or the user's configuration directory
// when it is not writable). ADDRESS is the LAN address text, for example
// "127.0.0.1::hislip0".
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/settings.h"
#include "app/startup.h"
#include "app/state.h"
#include "toolkit/headless.h"
#include "ui/panel_ids.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tivarel-defaults PROGRAM_DIRECTORY ADDRESS\n");
        return 2;
    }
    const std::string directory = ChooseWorkingDirectory(argv[1]);
    const std::string address = argv[2];
    std::error_code ec;
    if (directory.empty() || chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "tivarel-defaults: cannot use the directory %s\n", argv[1]);
        return 1;
    }
    if (std::filesystem::exists("defaults.set", ec)) return 0;

    if (headless::Init() != 0 || StartTivarelWindow() != 0) {
        std::fprintf(stderr, "tivarel-defaults: cannot build the window: %s\n", StartupErrorText().c_str());
        return 1;
    }
    g_ProjectDir = directory;
    int result = 0;
    if (headless::EnterValue(g_hMN, MN_CONN_SET, 1) < 0 || headless::EnterValue(g_hMN, MN_TCP, address) < 0 ||
        headless::EnterValue(g_hMN, MN_MEAS_MODE, 1) < 0 || SetCtrlVal(g_hMN, MN_SPECDIAGCHECK, 1) < 0 ||
        SaveSettingFile("defaults.set") < 0) {
        std::fprintf(stderr, "tivarel-defaults: cannot write %s/defaults.set\n", directory.c_str());
        result = 1;
    }
    EndTivarel();
    return result;
}
