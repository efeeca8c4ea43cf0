#pragma once
// Durations as written on the command line and in the environment: "1500ms", "2s", "1m30s", "-1.5h".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kioskward {

using Duration = std::chrono::nanoseconds;

struct DurationParse {
    std::optional<Duration> value;
    std::string error;  // set when value is empty
};

// Decimal numbers with the units ns, us (also µs), ms, s, m, h, combinable, with an optional sign.
// "0" alone is accepted without a unit.
DurationParse parseDuration(std::string_view text);

// Shortest unit form: "0s", "250ms", "1.5s", "2s", "1m30s", "1h0m0s".
std::string formatDuration(Duration d);

}  // namespace kioskward
