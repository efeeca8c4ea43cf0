/*
 * Defines the watcher's option table and moves values between it and Config. Each OptionSpec row
 * pairs an option name with its environment variable and kind, and textField, durationField or
 * flagField resolve that name to a Config member. A row's name must therefore be one that the
 * helper for its kind knows. configFromEnvironment starts from defaults and overlays the variables
 * that are set and non-empty; applyOptionValue sets one value and reports errors; optionValueText
 * turns a member back into text.
 */
#include "options.hpp"

#include <array>
#include <cstdlib>

#include "text.hpp"

namespace kioskward {
namespace {

constexpr std::string_view kDefaultStatsURL = "http://127.0.0.1:3570/stats";
constexpr std::string_view kDefaultSecretHeader = "X-Kioskward-Token";
constexpr Duration kDefaultInterval = std::chrono::seconds(2);
constexpr Duration kDefaultTimeout = std::chrono::seconds(5);

// Rows are applied in this order. Each row's name must match a branch of the field helper for its
// kind, or the helper returns nullptr.
constexpr std::array<OptionSpec, 11> kOptions{{
    {"stats-url", "KIOSKWARD_STATS_URL", OptionKind::Text, "ws-server /stats URL", false},
    {"event-url", "KIOSKWARD_EVENT_URL", OptionKind::Text, "OSTREL API v2 event endpoint URL", false},
    {"interval", "KIOSKWARD_INTERVAL", OptionKind::Duration, "poll interval", false},
    {"timeout", "KIOSKWARD_TIMEOUT", OptionKind::Duration, "HTTP timeout", false},
    {"auth-header", "KIOSKWARD_AUTH_HEADER", OptionKind::Text, "Authorization header value", true},
    {"secret-header", "KIOSKWARD_SECRET_HEADER", OptionKind::Text, "secret header name", false},
    {"secret", "KIOSKWARD_SECRET", OptionKind::Text, "secret header value", true},
    {"emit-initial", "KIOSKWARD_EMIT_INITIAL", OptionKind::Flag,
     "emit connected events for terminals found on first poll", false},
    {"insecure-skip-verify", "KIOSKWARD_INSECURE_SKIP_VERIFY", OptionKind::Flag, "skip TLS certificate verification",
     false},
    {"notify-socket-change", "KIOSKWARD_NOTIFY_SOCKET_CHANGE", OptionKind::Flag,
     "emit event when socket/server/ip changes for same terminal id", false},
    {"notify-stats-outage", "KIOSKWARD_NOTIFY_STATS_OUTAGE", OptionKind::Flag,
     "emit events when stats endpoint goes down/up", false},
}};

// Field lookups for Config and const Config alike.
template <typename C>
auto textField(C& config, std::string_view name) -> decltype(&config.statsURL) {
    // The return type follows the constness of C through decltype, so one lookup serves both
    // reading and writing. Unknown names give nullptr.
    if (name == "stats-url") return &config.statsURL;
    if (name == "event-url") return &config.eventURL;
    if (name == "auth-header") return &config.authHeader;
    if (name == "secret-header") return &config.secretHeader;
    if (name == "secret") return &config.secret;
    return nullptr;
}

template <typename C>
auto durationField(C& config, std::string_view name) -> decltype(&config.interval) {
    if (name == "interval") return &config.interval;
    if (name == "timeout") return &config.timeout;
    return nullptr;
}

template <typename C>
auto flagField(C& config, std::string_view name) -> decltype(&config.emitInitial) {
    if (name == "emit-initial") return &config.emitInitial;
    if (name == "insecure-skip-verify") return &config.allowInsecureTLS;
    if (name == "notify-socket-change") return &config.notifySocketChange;
    if (name == "notify-stats-outage") return &config.notifyStatsOutage;
    return nullptr;
}

}  // namespace

std::span<const OptionSpec> optionTable() { return kOptions; }

// The lambda reads the live environment at each call rather than a snapshot; an unset variable
// gives nullopt.
EnvLookup processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

// Lenient: after trimming and lowering, anything other than the four listed words is false, for
// example "maybe" or "t".
bool parseEnvFlag(std::string_view text) {
    const std::string value = toLowerAscii(trimSpace(text));
    return value == "1" || value == "true" || value == "yes" || value == "on";
}

Config configFromEnvironment(const EnvLookup& env) {
    Config config;
    config.statsURL = kDefaultStatsURL;
    config.secretHeader = kDefaultSecretHeader;
    config.interval = kDefaultInterval;
    config.timeout = kDefaultTimeout;

    for (const OptionSpec& option : kOptions) {
        const std::optional<std::string> raw = env(option.envVar);
        // Unset and empty variables both keep the default.
        if (!raw || raw->empty()) continue;
        switch (option.kind) {
            case OptionKind::Text:
                *textField(config, option.name) = *raw;
                break;
            case OptionKind::Duration:
                // A duration that does not parse is dropped without a message, and the default
                // stays.
                if (const DurationParse parsed = parseDuration(*raw); parsed.value)
                    *durationField(config, option.name) = *parsed.value;
                break;
            case OptionKind::Flag:
                // A value of blanks only trims to empty and keeps the default.
                if (!trimSpace(*raw).empty()) *flagField(config, option.name) = parseEnvFlag(*raw);
                break;
        }
    }
    return config;
}

std::string applyOptionValue(Config& config, const OptionSpec& option, std::string_view value) {
    switch (option.kind) {
        case OptionKind::Text:
            *textField(config, option.name) = value;
            return {};
        case OptionKind::Duration: {
            const DurationParse parsed = parseDuration(value);
            if (!parsed.value) return parsed.error;
            *durationField(config, option.name) = *parsed.value;
            return {};
        }
        case OptionKind::Flag: {
            const std::string lowered = toLowerAscii(trimSpace(value));
            // Stricter than parseEnvFlag: it also accepts "t" and "f", and rejects any other word
            // instead of reading it as false.
            if (lowered == "1" || lowered == "t" || lowered == "true" || lowered == "yes" || lowered == "on") {
                *flagField(config, option.name) = true;
            } else if (lowered == "0" || lowered == "f" || lowered == "false" || lowered == "no" || lowered == "off") {
                *flagField(config, option.name) = false;
            } else {
                return "invalid boolean value";
            }
            return {};
        }
    }
    return {};
}

// Gives the text form of a member for display: durations through formatDuration, flags as "true"
// or "false", texts as stored.
std::string optionValueText(const Config& config, const OptionSpec& option) {
    switch (option.kind) {
        case OptionKind::Text:
            return *textField(config, option.name);
        case OptionKind::Duration:
            return formatDuration(*durationField(config, option.name));
        case OptionKind::Flag:
            return *flagField(config, option.name) ? "true" : "false";
    }
    return {};
}

}  // namespace kioskward
