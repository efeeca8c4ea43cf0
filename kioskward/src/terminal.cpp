#include "terminal.hpp"

#include "utf8.hpp"

namespace kioskward {

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;  // of the run not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) continue;
        if (c >= 0x80) {
            i = stepOverUtf8(out, text, i, start);
            continue;
        }
        out.append(text.substr(start, i - start));
        start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
        }
    }
    out.append(text.substr(start));
    out += '"';
}

void appendTerminalJson(std::string& out, const Terminal& terminal) {
    out += "{\"id\":";
    appendJsonString(out, terminal.id);
    const auto member = [&out](std::string_view key, const std::string& value) {
        if (value.empty()) return;
        out += ",\"";
        out += key;
        out += "\":";
        appendJsonString(out, value);
    };
    member("ip", terminal.ip);
    member("ip_addr", terminal.ipAddr);
    member("server_id", terminal.serverId);
    member("socket_id", terminal.socketId);
    if (!terminal.userId.empty()) {
        out += ",\"user_id\":";
        out += terminal.userId;
    }
    out += '}';
}

}  // namespace kioskward
