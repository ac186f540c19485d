#pragma once
// A program run as a child process with its output in a file, for tests that
// signal it, kill it or wait for what it writes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Polls pred until it holds (true) or seconds pass (false): for events seen
// only in files or in another process.
inline bool WaitFor(const std::function<bool()>& pred, double seconds = 30.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ChildProcess {
public:
    // Starts program with arguments; standard output and error go to outputPath.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputPath)
        : outputPath_(outputPath) {
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !status_; }
    void signal(int number) {
        if (running()) ::kill(pid_, number);
    }
    // Kills it and waits for the end (SIGKILL: nothing is left to clean up).
    void kill() {
        signal(SIGKILL);
        wait(30.0);
    }
    // The exit status once it ended within seconds (-1 for an end by a signal).
    std::optional<int> wait(double seconds = 60.0) {
        WaitFor(
            [this] {
                if (status_ || pid_ <= 0) return true;
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_)
                    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return status_.has_value();
            },
            seconds);
        return status_;
    }
    std::string output() const { return ReadFile(outputPath_); }

private:
    std::string outputPath_;
    pid_t pid_ = 0;
    std::optional<int> status_;
};
