#pragma once
// Poll rhythm: ticks every interval from the start; a tick that falls due while a cycle is busy
// is kept (one at most), further ones are dropped.
#include <chrono>

#include "duration.hpp"
#include "stop_signal.hpp"

namespace kioskward {

class Ticker {
public:
    using Clock = std::chrono::steady_clock;

    Ticker(Duration interval, Clock::time_point start);

    // Returns the time the caller should wait until for the next tick, and consumes that tick.
    Clock::time_point takeNextTick(Clock::time_point now);

    // Waits for the next tick or the stop; false when stopped.
    bool wait(const StopSignal& stop);

private:
    Duration interval_;
    Clock::time_point start_;
    Clock::time_point nextTick_;
};

}  // namespace kioskward
