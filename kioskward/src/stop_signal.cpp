#include "stop_signal.hpp"

#include <pthread.h>
#include <signal.h>

namespace kioskward {
namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void StopSignal::requestStop() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

bool StopSignal::stopped() const {
    std::lock_guard lock(mutex_);
    return done_;
}

bool StopSignal::waitUntil(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return done_; });
}

void SignalWatcher::blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatcher::SignalWatcher(StopSignal& stop, std::function<void(int)> onSecond) {
    thread_ = std::thread([this, &stop, onSecond = std::move(onSecond)] {
        const sigset_t set = stopSignals();
        // Short waits, so that the destructor can end this thread when the program ends normally.
        const timespec pollEvery{0, 100 * 1000 * 1000};
        int received = 0;
        while (!leaving_.load()) {
            const int number = sigtimedwait(&set, nullptr, &pollEvery);
            if (number < 0) continue;  // time-out or interrupted
            if (++received == 1) {
                stop.requestStop();
                continue;
            }
            if (onSecond) onSecond(number);
            // The default action of the signal ends the process, as if it had never been caught.
            ::signal(number, SIG_DFL);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, number);
            pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
            ::raise(number);
        }
    });
}

SignalWatcher::~SignalWatcher() {
    leaving_.store(true);
    if (thread_.joinable()) thread_.join();
}

}  // namespace kioskward
