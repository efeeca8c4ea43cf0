#include "poll_loop.hpp"

#include <malloc.h>

#include "compare.hpp"
#include "payload.hpp"
#include "stats_fetch.hpp"

namespace kioskward {

PollLoop::PollLoop(const Config& config, HttpClient& client, EventSender& sender, const Logger& logger,
                   const StopSignal& stop, Ticker& ticker)
    : config_(config), client_(client), sender_(sender), logger_(logger), stop_(stop), ticker_(ticker) {}

void PollLoop::run() {
    // The first poll happens at once; each later one after the next tick.
    while (!stop_.stopped()) {
        StatsDecode fetched = fetchTerminals(client_, config_.statsURL, previous_.size());
        if (!fetched.ok) {
            logger_.log("stats fetch failed: " + fetched.error);
            if (config_.notifyStatsOutage && !statsWasUnavailable_) reportOutage(fetched.error);
            statsWasUnavailable_ = true;
            if (!ticker_.wait(stop_)) return;
            continue;
        }

        if (statsWasUnavailable_ && config_.notifyStatsOutage) {
            Event restored{kEventStatsRestored};
            restored.data = nlohmann::ordered_json{{"message", "ws-server stats endpoint is available again"}};
            sender_.send(restored);
        }
        if (hasPrevious_) {
            reportChanges(fetched.table);
        } else {
            reportFirstPoll(fetched.table);
            hasPrevious_ = true;
        }
        // The state for the next cycle is set before the wait; a stop during the wait ends the
        // loop, so nobody sees the difference.
        statsWasUnavailable_ = false;
        previous_ = std::move(fetched.table);
        // The older table and the answer are gone: give their pages back while the loop idles.
        fetched = {};
        malloc_trim(0);
        if (!ticker_.wait(stop_)) return;
    }
}

void PollLoop::reportOutage(const std::string& error) {
    Event unavailable{kEventStatsUnavailable};
    unavailable.error = error;
    unavailable.data = nlohmann::ordered_json{{"message", "ws-server stats endpoint is unavailable"}};
    sender_.send(unavailable);
}

void PollLoop::reportFirstPoll(const TerminalTable& current) {
    if (!config_.emitInitial) return;
    for (const auto& [key, terminal] : current) {
        // A stop waits for the exchange under way, not for the rest of the cycle's events.
        if (stop_.stopped()) return;
        Event connected{kEventConnected};
        connected.terminal = &terminal;
        connected.data = nlohmann::ordered_json{{"initial", true}};
        sender_.send(connected);
    }
}

void PollLoop::reportChanges(const TerminalTable& current) {
    for (const TerminalChange& change : compareTables(previous_, current, config_.notifySocketChange)) {
        if (stop_.stopped()) return;
        Event event;
        switch (change.kind) {
            case TerminalChange::Kind::Connected:
                event.name = kEventConnected;
                event.terminal = change.current;
                break;
            case TerminalChange::Kind::Changed:
                event.name = kEventChanged;
                event.terminal = change.current;
                event.previous = change.previous;
                break;
            case TerminalChange::Kind::Disconnected:
                event.name = kEventDisconnected;
                event.previous = change.previous;
                event.data = nlohmann::ordered_json{{"terminal_id", *change.key}};
                break;
        }
        sender_.send(event);
    }
}

}  // namespace kioskward
