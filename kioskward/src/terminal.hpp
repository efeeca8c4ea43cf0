#pragma once
// A terminal as the statistics endpoint reports it, and the table of terminals of one poll.
#include <string>
#include <unordered_map>

namespace kioskward {

struct Terminal {
    std::string id;  // untrimmed, as reported; integers arrive here as decimal text
    std::string ip;
    std::string ipAddr;
    std::string serverId;
    std::string socketId;
    // The "user_id" value as JSON text, exactly as received (ill-formed UTF-8 and lone surrogates
    // replaced); empty when absent or null. Kept as text, it is passed through at any depth and
    // precision without being parsed.
    std::string userId;
};

// Keyed by the trimmed id; records with an empty key are not in the table.
using TerminalTable = std::unordered_map<std::string, Terminal>;

// Appends the record as written into events: "id" always, the other keys only when non-empty.
void appendTerminalJson(std::string& out, const Terminal& terminal);

// Appends text as a JSON string; ill-formed UTF-8 is written as U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace kioskward
