/*
 * Runs the poll cycle for the stats endpoint, with its collaborators held by reference, so they
 * must outlive it. The first successful poll is reported through reportFirstPoll. After that,
 * reportChanges compares each new table with previous_. statsWasUnavailable_ makes each outage and
 * its recovery send one event each.
 */
#pragma once
// The poll task: fetch, compare, report, wait; until the stop.
#include "config.hpp"
#include "event_sender.hpp"
#include "http_client.hpp"
#include "logger.hpp"
#include "stop_signal.hpp"
#include "terminal.hpp"
#include "ticker.hpp"

namespace kioskward {

class PollLoop {
public:
    PollLoop(const Config& config, HttpClient& client, EventSender& sender, const Logger& logger,
             const StopSignal& stop, Ticker& ticker);

    void run();

private:
    void reportOutage(const std::string& error);
    void reportFirstPoll(const TerminalTable& current);
    void reportChanges(const TerminalTable& current);

    const Config& config_;
    HttpClient& client_;
    EventSender& sender_;
    const Logger& logger_;
    const StopSignal& stop_;
    Ticker& ticker_;

    // The table of the last successful poll, kept unchanged across failed polls.
    TerminalTable previous_;
    bool hasPrevious_ = false;
    bool statsWasUnavailable_ = false;
};

}  // namespace kioskward
