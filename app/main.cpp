// Tivarel: watches, records and replays the spectrum of a swept spectrum analyzer.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "toolkit/toolkit.h"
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
    "Qt options (-platform, -display ...) are passed to Qt.\n"
    "SIGINT, SIGTERM or SIGHUP end it as Quit does, without asking (a recording\n"
    "finishes its file, the settings are saved); another one more than 2 s later\n"
    "ends it at once.\n";

std::atomic<bool> g_quitSignalled{false};

// SIGINT, SIGTERM and SIGHUP (Ctrl-C in the terminal, a logout, a service
// manager, kill) are taken by a thread of their own with sigwait: blocked
// here, before any other thread exists, so that every later thread inherits
// the mask. The first asks the window to quit without asking; one that comes
// later ends the program at once (a recording file stays playable, its count
// of sections is not written). Signals within the first two seconds count as
// the first: Ctrl-C reaches a wrapper script and this program together, and
// the script may pass it on as SIGTERM.
void StartQuitSignalThread()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        constexpr auto kSameRequest = std::chrono::seconds(2);
        std::chrono::steady_clock::time_point first;
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) continue;
            if (!g_quitSignalled.exchange(true)) {
                first = std::chrono::steady_clock::now();
                PostDeferredCall(QuitWithoutAsking);
            } else if (std::chrono::steady_clock::now() - first >= kSameRequest) {
                std::_Exit(128 + signal);
            }
        }
    }).detach();
}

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
    StartQuitSignalThread();
    // A recording named on the command line is played once the window is up.
    const std::string recording = RecordingToPlay(argc, argv);
    if (StartTivarel(argc, argv) != 0) {
        std::fprintf(stderr, "Tivarel: %s\n", StartupErrorText().c_str());
        return -1;
    }
    // Starting the toolkit empties its queue: a signal taken before then is
    // asked for again.
    if (g_quitSignalled) PostDeferredCall(QuitWithoutAsking);
    if (!recording.empty() && !g_quitSignalled) ui::OpenRecordingForPlayback(recording);
    const int code = RunTivarel();
    EndTivarel();
    return code;
}
