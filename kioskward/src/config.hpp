#pragma once
// The watcher's settings, filled once at start and read-only afterwards.
#include <string>

#include "duration.hpp"

namespace kioskward {

struct Config {
    std::string statsURL;
    std::string eventURL;
    Duration interval{};
    Duration timeout{};  // whole exchange; zero or less means no limit
    std::string authHeader;
    std::string secretHeader;
    std::string secret;
    bool emitInitial = false;
    bool allowInsecureTLS = false;
    bool notifySocketChange = true;
    bool notifyStatsOutage = true;
};

}  // namespace kioskward
