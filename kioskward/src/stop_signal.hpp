#pragma once
// "Done": set once by the signal watcher, seen by every wait of the poll task.
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kioskward {

class StopSignal {
public:
    void requestStop();
    bool stopped() const;
    // Waits until deadline or a stop; true when stopped.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool done_ = false;
};

// Blocks SIGINT and SIGTERM for the whole process (call before starting any other thread) and
// starts a thread that waits for them: the first requests the orderly stop; a second one ends the
// process at once, by that signal (after onSecond, which may log).
class SignalWatcher {
public:
    static void blockStopSignals();
    explicit SignalWatcher(StopSignal& stop, std::function<void(int)> onSecond = {});
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    std::atomic<bool> leaving_{false};
    std::thread thread_;
};

}  // namespace kioskward
