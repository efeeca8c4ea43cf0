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

SignalWatcher::SignalWatcher(StopSignal& stop) {
    thread_ = std::thread([&stop] {
        const sigset_t set = stopSignals();
        int received = 0;
        while (sigwait(&set, &received) != 0) {
        }
        stop.requestStop();
    });
}

SignalWatcher::~SignalWatcher() {
    // The loop only ends after a stop signal, so the watcher has finished or is about to.
    if (thread_.joinable()) thread_.join();
}

}  // namespace kioskward
