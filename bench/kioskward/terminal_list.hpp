#pragma once
// A statistics answer of realistic shape with n terminals (and as many clients).
#include <string>

#include <nlohmann/json.hpp>

namespace kioskward::bench {

// generation shifts sockets of every 50th terminal and replaces every 100th one, so that
// consecutive generations differ a little, as consecutive polls do.
// prefix followed by the number (appending keeps GCC 12's -Wrestrict false positive away).
inline std::string numbered(const char* prefix, long number, const char* suffix = "") {
    std::string out(prefix);
    out.append(std::to_string(number)).append(suffix);
    return out;
}

inline std::string statsBody(int terminals, int generation) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    nlohmann::ordered_json clients = nlohmann::ordered_json::array();
    for (int i = 0; i < terminals; ++i) {
        const int id = (i % 100 == 0) ? i + generation * 1000000 : i;
        const int socket = (i % 50 == 0) ? i * 7 + generation : i * 7;
        const std::string ip = numbered("10.1.", i / 250, ".") + std::to_string(i % 250);
        list.push_back({{"id", numbered("KIOSK-", id)},
                        {"ip", ip},
                        {"ip_addr", ip + ":51234"},
                        {"server_id", numbered("ws-", i % 4)},
                        {"socket_id", numbered("sock-", socket, "-a8f3c2")},
                        {"user_id", i % 3 == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(i * 13)},
                        {"connected_at", "2026-12-16T07:00:00Z"}});
        clients.push_back({{"id", numbered("client-", i)}, {"ip", "10.2.0.1"}, {"socket_id", numbered("c", i)}});
    }
    return nlohmann::ordered_json{{"clients", clients}, {"terminals", list}}.dump();
}

}  // namespace kioskward::bench
