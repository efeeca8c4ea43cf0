#pragma once
// A terminal as the statistics endpoint reports it, and the table of terminals of one poll.
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

namespace kioskward {

struct Terminal {
    std::string id;  // untrimmed, as reported; integers arrive here as decimal text
    std::string ip;
    std::string ipAddr;
    std::string serverId;
    std::string socketId;
    nlohmann::ordered_json userId;  // any value, passed through; null means absent
};

// Keyed by the trimmed id; records with an empty key are not in the table.
using TerminalTable = std::unordered_map<std::string, Terminal>;

// The record as written into events: "id" always, the other keys only when non-empty / non-null.
nlohmann::ordered_json terminalToJson(const Terminal& terminal);

}  // namespace kioskward
