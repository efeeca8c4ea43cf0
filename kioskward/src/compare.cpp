/*
 * Compares two terminal tables keyed by the same string keys and lists each key that appeared,
 * vanished or, when enabled, changed its connection fields. The results point into both tables
 * instead of copying entries.
 */
#include "compare.hpp"

namespace kioskward {

bool connectionDiffers(const Terminal& before, const Terminal& after) {
    return before.socketId != after.socketId || before.serverId != after.serverId || before.ipAddr != after.ipAddr ||
           before.ip != after.ip;
}

std::vector<TerminalChange> compareTables(const TerminalTable& previous, const TerminalTable& current,
                                          bool notifySocketChange) {
    std::vector<TerminalChange> changes;
    // Walks the current table first, so new and changed keys come out in its iteration order,
    // before any disconnections.
    for (const auto& [key, terminal] : current) {
        const auto before = previous.find(key);
        if (before == previous.end()) {
            changes.push_back({TerminalChange::Kind::Connected, &key, &terminal, nullptr});
        } else if (notifySocketChange && connectionDiffers(before->second, terminal)) {
            changes.push_back({TerminalChange::Kind::Changed, &key, &terminal, &before->second});
        }
    }
    // A second pass over the previous table finds keys no longer present; it runs after the first
    // loop, which keeps Disconnected entries last.
    for (const auto& [key, terminal] : previous) {
        if (!current.contains(key)) changes.push_back({TerminalChange::Kind::Disconnected, &key, nullptr, &terminal});
    }
    return changes;
}

}  // namespace kioskward
