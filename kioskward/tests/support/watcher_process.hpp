#pragma once
// The built watcher program run as a child process, with its standard error collected.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace kioskward::testing {

class WatcherProcess {
public:
    // env is the child's whole environment (PATH, TZ and sanitizer options are added when set here).
    WatcherProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
    ~WatcherProcess();
    WatcherProcess(const WatcherProcess&) = delete;
    WatcherProcess& operator=(const WatcherProcess&) = delete;

    void signal(int number);
    // Exit status, or empty when still running after the time-out (or killed by a signal).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // The signal that ended the process, once waitForExit has seen it end; empty otherwise.
    std::optional<int> terminatingSignal() const;
    bool running() const;
    int pid() const { return static_cast<int>(pid_); }

    std::string standardError() const;
    std::string standardOutput() const;
    bool waitForLog(const std::string& text, std::chrono::milliseconds timeout) const;
    std::vector<std::string> logLines() const;

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::thread errReader_;
    std::thread outReader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string stderr_;
    std::string stdout_;
};

// Path of the watcher program under test.
std::string watcherBinary();

}  // namespace kioskward::testing
