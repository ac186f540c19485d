// Tivarel: watches, records and replays the spectrum of a swept spectrum analyzer.

#include <cstdio>
#include <cstring>
#include <string>

#include "ui/file_memory.h"
#include "ui/startup.h"

namespace {

constexpr const char* kUsage =
    "usage: tivarel [FILE.sft]\n"
    "       tivarel --help | --version\n"
    "\n"
    "Starts the Tivarel window. FILE.sft, when given, is a recording to play.\n"
    "The panel settings are kept in defaults.set, in the program's directory or,\n"
    "for an installed copy or when that is not writable, in\n"
    "$XDG_CONFIG_HOME/tivarel (~/.config/tivarel).\n"
    "Qt options (-platform, -display ...) are passed to Qt.\n";

}  // namespace

int main(int argc, char** argv)
{
    // Answered before the window starts, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tivarel %s\n", TIVAREL_VERSION);
            return 0;
        }
    }
    // A recording named on the command line is played once the window is up.
    const std::string recording = RecordingToPlay(argc, argv);
    if (StartTivarel(argc, argv) != 0) {
        std::fprintf(stderr, "Tivarel: %s\n", StartupErrorText().c_str());
        return -1;
    }
    if (!recording.empty()) ui::OpenRecordingForPlayback(recording);
    const int code = RunTivarel();
    EndTivarel();
    return code;
}
