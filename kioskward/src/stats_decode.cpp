#include "stats_decode.hpp"

#include "text.hpp"

namespace kioskward {
namespace {

using json = nlohmann::ordered_json;

struct DecodeError {
    std::string message;
};

std::string rawValue(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Reads an optional text field; null and absence mean empty.
std::string textField(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) throw DecodeError{std::string("invalid ") + key + ": " + rawValue(*it)};
    return it->get<std::string>();
}

std::string idField(const json& object) {
    const auto it = object.find("id");
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();  // signed and unsigned integers alike
    throw DecodeError{"invalid id: " + rawValue(*it)};
}

Terminal decodeTerminal(const json& object) {
    Terminal terminal;
    terminal.id = idField(object);
    terminal.ip = textField(object, "ip");
    terminal.ipAddr = textField(object, "ip_addr");
    terminal.serverId = textField(object, "server_id");
    terminal.socketId = textField(object, "socket_id");
    if (const auto it = object.find("user_id"); it != object.end()) terminal.userId = *it;
    return terminal;
}

// The parser drops everything under "clients" as it goes: it is never used and may be as large as
// the terminal list.
bool keepElement(int depth, json::parse_event_t event, json& parsed) {
    if (depth == 1 && event == json::parse_event_t::key && parsed == "clients") return false;
    return true;
}

std::string parseErrorText(const json::exception& error) {
    std::string_view text = error.what();
    // "[json.exception.parse_error.101] parse error at ..." reads better without the tag.
    if (!text.empty() && text.front() == '[') {
        if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return "decode stats response: " + std::string(text);
}

}  // namespace

StatsDecode decodeStats(std::string_view body) {
    StatsDecode result;
    json document;
    try {
        document = json::parse(body.begin(), body.end(), keepElement);
    } catch (const json::exception& error) {
        result.error = parseErrorText(error);
        return result;
    }
    if (!document.is_object()) {
        result.error = "decode stats response: not a JSON object";
        return result;
    }
    try {
        const auto terminals = document.find("terminals");
        if (terminals != document.end() && !terminals->is_null()) {
            if (!terminals->is_array()) throw DecodeError{"invalid terminals: " + rawValue(*terminals)};
            result.table.reserve(terminals->size());
            for (const json& element : *terminals) {
                if (element.is_null()) continue;  // an empty record: no id, no entry
                if (!element.is_object()) throw DecodeError{"invalid terminal: " + rawValue(element)};
                Terminal terminal = decodeTerminal(element);
                const std::string key(trimSpace(terminal.id));
                if (key.empty()) continue;
                result.table.insert_or_assign(key, std::move(terminal));  // the later record wins
            }
        }
    } catch (const DecodeError& error) {
        result.error = error.message;
        result.table.clear();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace kioskward
