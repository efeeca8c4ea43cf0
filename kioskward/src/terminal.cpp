#include "terminal.hpp"

namespace kioskward {

nlohmann::ordered_json terminalToJson(const Terminal& terminal) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = terminal.id;
    if (!terminal.ip.empty()) out["ip"] = terminal.ip;
    if (!terminal.ipAddr.empty()) out["ip_addr"] = terminal.ipAddr;
    if (!terminal.serverId.empty()) out["server_id"] = terminal.serverId;
    if (!terminal.socketId.empty()) out["socket_id"] = terminal.socketId;
    if (!terminal.userId.is_null()) out["user_id"] = terminal.userId;
    return out;
}

}  // namespace kioskward
