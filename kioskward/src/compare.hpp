#pragma once
// Differences between the previous poll's terminal table and the current one.
#include <string>
#include <vector>

#include "terminal.hpp"

namespace kioskward {

struct TerminalChange {
    enum class Kind { Connected, Changed, Disconnected } kind;
    const std::string* key;
    const Terminal* current;   // null for Disconnected
    const Terminal* previous;  // null for Connected
};

// All Connected and Changed entries come before the Disconnected ones. The pointers refer into
// the two tables, which must outlive the result.
std::vector<TerminalChange> compareTables(const TerminalTable& previous, const TerminalTable& current,
                                          bool notifySocketChange);

// Socket, server or either address differ; an absent field equals an empty one.
bool connectionDiffers(const Terminal& before, const Terminal& after);

}  // namespace kioskward
