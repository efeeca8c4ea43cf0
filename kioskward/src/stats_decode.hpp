#pragma once
// Decoding of the statistics response into the terminal table.
#include <string>
#include <string_view>

#include "terminal.hpp"

namespace kioskward {

struct StatsDecode {
    bool ok = false;
    std::string error;
    TerminalTable table;
};

// More terminal records than this fail the poll: with the body cap it bounds what one poll holds
// (two and a half times the 10,000 terminals of a large installation).
inline constexpr std::size_t kMaxTerminals = 25000;

// Only "terminals" is used; "clients" and unknown keys are ignored. An "id" that is neither a
// string nor an integer (null included) fails with "invalid id: <value>".
// expectedTerminals sizes the table up front (the previous poll's count is a good guess).
StatsDecode decodeStats(std::string_view body, std::size_t expectedTerminals = 0);

}  // namespace kioskward
