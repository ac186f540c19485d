// tivarel-defaults: writes "defaults.set" for a first start of Tivarel.
//
// Every setting keeps the panel's own default; only the connection (LAN to the given address), the continuous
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
#include <ctime>
#include <filesystem>
#include <string>

#include "core/settings_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tivarel-defaults PROGRAM_DIRECTORY ADDRESS\n");
        return 2;
    }
    const std::string directory = core::ChooseSettingsDirectory(argv[1]);
    std::error_code ec;
    if (directory.empty() || chdir(directory.c_str()) != 0) {
        std::fprintf(stderr, "tivarel-defaults: cannot use the directory %s\n", argv[1]);
        return 1;
    }
    if (std::filesystem::exists("defaults.set", ec)) return 0;

    // The panels' own defaults, with the connection, the continuous mode and
    // the history switched on.
    core::Settings settings;
    settings.connection = core::kConnectionLan;
    settings.address = argv[2];
    settings.measMode = core::kMeasModeContinuous;
    settings.historyOn = true;
    core::SettingsFileExtras extras;
    // The date as the window writes it, "MM-DD-YYYY".
    const std::time_t now = std::time(nullptr);
    char date[16] = "";
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(date, sizeof date, "%m-%d-%Y", &local);
    extras.date = date;
    std::string error;
    if (core::SaveSettingsFile("defaults.set", settings, extras, &error) < 0) {
        std::fprintf(stderr, "tivarel-defaults: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
