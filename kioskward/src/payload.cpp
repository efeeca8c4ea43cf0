/*
 * Builds the JSON body of one event. stampNow fills an EventStamp from eventIdFrom and
 * rfc3339Local, and serialisePayload writes the event's fields, the stamp and the statistics URL
 * into one compact JSON object. The terminal records and the data value are added only when
 * present, and an empty error is left out.
 */
#include "payload.hpp"

#include <charconv>
#include <ctime>

namespace kioskward {

std::string eventIdFrom(std::chrono::system_clock::time_point when) {
    // Gives at most 20 characters with a sign, so the 32-byte buffer always holds it.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, nanoseconds);
    return std::string(buf, result.ptr);
}

std::string rfc3339Local(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(when));
    std::tm local{};
    localtime_r(&seconds, &local);
    char buf[64];
    std::size_t length = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is the local offset east of UTC in seconds. For example, 19800 becomes "+05:30"
    // and -3600 becomes "-01:00".
    const long offset = local.tm_gmtoff;
    if (offset == 0) {
        // The 19 characters from strftime plus at most six more fit in the 64-byte buffer.
        buf[length++] = 'Z';
    } else {
        const long magnitude = offset < 0 ? -offset : offset;
        const int hours = static_cast<int>(magnitude / 3600);
        const int minutes = static_cast<int>(magnitude % 3600 / 60);
        buf[length++] = offset < 0 ? '-' : '+';
        buf[length++] = static_cast<char>('0' + hours / 10);
        buf[length++] = static_cast<char>('0' + hours % 10);
        buf[length++] = ':';
        buf[length++] = static_cast<char>('0' + minutes / 10);
        buf[length++] = static_cast<char>('0' + minutes % 10);
    }
    return std::string(buf, length);
}

EventStamp stampNow() {
    EventStamp stamp;
    stamp.eventId = eventIdFrom(std::chrono::system_clock::now());
    stamp.createdAt = rfc3339Local(std::chrono::system_clock::now());
    return stamp;
}

std::string serialisePayload(const Event& event, const EventStamp& stamp, const std::string& statsURL) {
    // Written by hand: "user_id" is spliced in as the JSON text it arrived as.
    std::string out;
    out.reserve(256);
    // Writes one string member. The opening brace comes from the first call, so "source" must be
    // written first and every later member starts with a comma.
    const auto text = [&out](std::string_view key, std::string_view value) {
        out += out.empty() ? "{\"" : ",\"";
        out += key;
        out += "\":";
        appendJsonString(out, value);
    };
    text("source", "kioskward");
    text("event", event.name);
    text("event_id", stamp.eventId);
    text("created_at", stamp.createdAt);
    text("stats_url", statsURL);
    if (event.terminal != nullptr) {
        out += ",\"terminal\":";
        appendTerminalJson(out, *event.terminal);
    }
    if (event.previous != nullptr) {
        out += ",\"previous\":";
        appendTerminalJson(out, *event.previous);
    }
    if (!event.error.empty()) text("error", event.error);
    if (event.data) {
        out += ",\"data\":";
        // Compact output (indent -1); invalid UTF-8 is replaced rather than throwing.
        out += event.data->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    out += '}';
    return out;
}

}  // namespace kioskward
