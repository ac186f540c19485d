// Programs, files, time and colours.
#include "toolkit/toolkit.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Gives the toolkit its process-level helpers: finding and starting programs, the executable's
// directory, a monotonic clock, local date and time texts, path splitting, colour packing and
// sleeping. LaunchExecutable first looks the program up with FindProgram, which follows the same
// PATH search posix_spawnp does, so a missing program is reported before anything is spawned. A
// detached thread then waits for each started child. The children inherit this process's
// environment through environ.
extern char** environ;

namespace {

// Zero point of Timer, set once when this file's static objects are initialised.
const auto g_start = std::chrono::steady_clock::now();

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to an executable counts; a directory with its execute
    // bit set is refused by the S_ISREG test.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Where posix_spawnp would find the program, or "" when it does not exist.
std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    // A name holding a slash is taken as a path, relative to the current directory, and PATH is
    // not searched.
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The "<=" visits the entry after the last colon: for "a:" (size 2) the loop tries "a", then
    // start 2 gives an empty entry, then start 3 ends it.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty PATH entry stands for the current directory.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

std::string GetProjectDir() {
    std::error_code error;
    // On failure this falls back to the working directory, and to an empty string if that also
    // cannot be read.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error).string();
    return exe.parent_path().string();
}

// Every chdir failure is reported as TK_ERR_NOT_FOUND, whatever errno says.
int SetDir(const std::string& directory) { return ::chdir(directory.c_str()) == 0 ? TK_OK : TK_ERR_NOT_FOUND; }

int LaunchExecutable(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return TK_ERR_BAD_VALUE;
    if (FindProgram(argv[0]).empty()) return TK_ERR_NOT_FOUND;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // No shell: every element reaches the program as one argument, whatever
    // spaces, quotes or $(...) it holds.
    // The program starts with no signal blocked and the default action for
    // each, whatever this process blocked or ignored for itself.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int error = ::posix_spawnp(&pid, argv[0].c_str(), nullptr, &attributes, args.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    // ENOENT can still come here if the program disappears between the lookup and the spawn.
    if (error == ENOENT) return TK_ERR_NOT_FOUND;
    if (error != 0) return TK_ERR_LAUNCH_FAILED;
    // Collect the child when it ends so no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        // Retries only when a signal interrupts the wait; any other failure ends the thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return TK_OK;
}

int OpenWithDesktop(const std::string& pathOrUrl) { return LaunchExecutable({"xdg-open", pathOrUrl}); }

double Timer() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

std::string DateStr() {
    std::tm t = LocalNow();
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return text;
}

std::string TimeStr() {
    std::tm t = LocalNow();
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

int SplitPath(const std::string& path, std::string* drive, std::string* directory, std::string* fileName) {
    size_t slash = path.find_last_of('/');
    if (drive) drive->clear();
    // The directory keeps its trailing slash: "a/b/c.txt" gives "a/b/" and "c.txt"; with no slash
    // the directory is empty and the whole path is the file name.
    if (directory) *directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (fileName) *fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return TK_OK;
}

int MakeColor(int red, int green, int blue) {
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    // Each channel is held to 0…255 before packing: (300, -5, 16) becomes 255, 0, 16, which is
    // 0xFF0010.
    return (clamp(red) << 16) | (clamp(green) << 8) | clamp(blue);
}

void Delay(double seconds) {
    // Zero or a negative time returns at once.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
