#include "ticker.hpp"

namespace kioskward {

Ticker::Ticker(Duration interval, Clock::time_point start)
    : interval_(interval), start_(start), nextTick_(start + interval) {}

Ticker::Clock::time_point Ticker::takeNextTick(Clock::time_point now) {
    const Clock::time_point due = nextTick_;
    if (due <= now) {
        // A pending tick: deliver it now, drop the ones missed after it, keep the phase.
        const auto elapsedTicks = (now - start_) / interval_;
        nextTick_ = start_ + (elapsedTicks + 1) * interval_;
    } else {
        nextTick_ = due + interval_;
    }
    return due;
}

bool Ticker::wait(const StopSignal& stop) {
    if (stop.stopped()) return false;
    const Clock::time_point due = takeNextTick(Clock::now());
    return !stop.waitUntil(due);
}

}  // namespace kioskward
