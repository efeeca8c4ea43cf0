#pragma once
// One poll of the statistics endpoint.
#include <string>

#include "http_client.hpp"
#include "stats_decode.hpp"

namespace kioskward {

// A statistics answer larger than this is refused rather than held in memory: three and a half
// times the answer of 10,000 terminals and their clients (2.2 MiB); with the limit on terminals
// it bounds the memory of a poll.
inline constexpr std::size_t kStatsBodyLimit = 8 * 1024 * 1024;

// ok with the table, or the error text of the failed poll.
StatsDecode fetchTerminals(HttpClient& client, const std::string& statsURL, std::size_t expectedTerminals = 0);

}  // namespace kioskward
