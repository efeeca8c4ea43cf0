/*
 * Does one poll: it checks the URL, fetches the body up to kStatsBodyLimit, and turns a transport
 * failure, a non-success status (quoting the trimmed body) or the decoded body into one
 * StatsDecode.
 */
#include "stats_fetch.hpp"

#include "text.hpp"

namespace kioskward {

StatsDecode fetchTerminals(HttpClient& client, const std::string& statsURL, std::size_t expectedTerminals) {
    if (const std::string invalid = validateURL(statsURL); !invalid.empty()) return {false, "GET: " + invalid, {}};
    HttpResponse response = client.get(statsURL, kStatsBodyLimit);
    if (!response.ok()) return {false, std::move(response.transportError), {}};
    if (!response.success())
        return {false, "stats returned " + response.statusText + ": " + std::string(trimSpace(response.body)), {}};
    return decodeStats(response.body, expectedTerminals);
}

}  // namespace kioskward
