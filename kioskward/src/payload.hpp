#pragma once
// The JSON body of one event.
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "terminal.hpp"

namespace kioskward {

inline constexpr const char* kEventConnected = "terminal_socket_connected";
inline constexpr const char* kEventChanged = "terminal_socket_changed";
inline constexpr const char* kEventDisconnected = "terminal_socket_disconnected";
inline constexpr const char* kEventStatsUnavailable = "ws_server_stats_unavailable";
inline constexpr const char* kEventStatsRestored = "ws_server_stats_restored";

struct Event {
    std::string name;
    const Terminal* terminal = nullptr;
    const Terminal* previous = nullptr;
    std::string error;
    std::optional<nlohmann::ordered_json> data;

    explicit Event(std::string eventName = {}) : name(std::move(eventName)) {}
};

// Two separate clock readings, as the payload takes them.
struct EventStamp {
    std::string eventId;    // nanoseconds since 1970-01-01 UTC, decimal
    std::string createdAt;  // local time, RFC 3339, whole seconds, offset or "Z"
};

EventStamp stampNow();
std::string eventIdFrom(std::chrono::system_clock::time_point when);
std::string rfc3339Local(std::chrono::system_clock::time_point when);

// Keys in the order source, event, event_id, created_at, stats_url, terminal, previous, error, data.
// Invalid UTF-8 in texts is written as U+FFFD.
std::string serialisePayload(const Event& event, const EventStamp& stamp, const std::string& statsURL);

}  // namespace kioskward
