#include "stats_decode.hpp"

#include <array>
#include <charconv>

#include "json_scanner.hpp"
#include "text.hpp"
#include "utf8.hpp"

namespace kioskward {
namespace {

// The text fields of a terminal, in the order their errors are reported.
enum Field { kId, kIp, kIpAddr, kServerId, kSocketId, kFieldCount };
constexpr std::array<std::string_view, kFieldCount> kFieldNames{"id", "ip", "ip_addr", "server_id", "socket_id"};

int fieldIndex(std::string_view key) {
    for (int i = 0; i < kFieldCount; ++i)
        if (kFieldNames[static_cast<std::size_t>(i)] == key) return i;
    return -1;
}

std::string* fieldText(Terminal& terminal, int field) {
    switch (field) {
        case kId: return &terminal.id;
        case kIp: return &terminal.ip;
        case kIpAddr: return &terminal.ipAddr;
        case kServerId: return &terminal.serverId;
        default: return &terminal.socketId;
    }
}

// An integer id in its decimal form; empty when the number is not written as an integer.
// Integers wider than 64 bits keep their digits as sent.
std::string integerText(std::string_view raw) {
    if (raw.find_first_of(".eE") != std::string_view::npos) return {};
    if (raw.front() == '-') {
        std::int64_t value;
        const auto result = std::from_chars(raw.data(), raw.data() + raw.size(), value);
        if (result.ec == std::errc() && result.ptr == raw.data() + raw.size()) return std::to_string(value);
    } else {
        std::uint64_t value;
        const auto result = std::from_chars(raw.data(), raw.data() + raw.size(), value);
        if (result.ec == std::errc() && result.ptr == raw.data() + raw.size()) return std::to_string(value);
    }
    return std::string(raw);  // the grammar allows no leading zeros, so these digits are the number
}

// A received JSON value as quoted in an error text.
std::string quoteValue(std::string_view raw) {
    const std::size_t length = quotedLength(raw);
    std::string out;
    repairJsonText(raw.substr(0, length), out, false);
    if (length < raw.size()) out += kEllipsis;
    return out;
}

// Reads the statistics response straight into the terminal table. Only "terminals" is looked
// at; "clients" and every other member are checked for well-formedness and skipped without
// building anything, which keeps a poll of thousands of terminals cheap. The outcome is that of
// decoding the whole document first: malformed JSON anywhere wins over a bad field, and of
// repeated keys the later one counts.
class StatsReader {
public:
    StatsReader(std::string_view body, std::size_t expectedTerminals) : scanner_(body) {
        table_.reserve(expectedTerminals);
    }

    StatsDecode read();

private:
    bool readTerminals();  // false when malformed or too many terminals
    bool readTerminal();
    void failTerminals(std::string error) {
        if (terminalsError_.empty()) terminalsError_ = std::move(error);
    }
    StatsDecode malformed() const;

    JsonScanner scanner_;
    TerminalTable table_;
    std::string terminalsError_;
    std::string key_;
    std::string fieldKey_;
    bool tooMany_ = false;
};

StatsDecode StatsReader::malformed() const {
    StatsDecode result;
    result.error = "decode stats response: " + scanner_.error();
    return result;
}

StatsDecode StatsReader::read() {
    JsonKind kind;
    if (!scanner_.peekKind(kind)) return malformed();
    if (kind != JsonKind::Object) {
        if (!scanner_.skipValue()) return malformed();
        if (!scanner_.atEnd()) return {false, "decode stats response: data after the JSON value", {}};
        return {false, "decode stats response: not a JSON object", {}};
    }
    scanner_.beginObject();
    while (scanner_.nextMember(key_)) {
        if (key_ == "terminals") {
            // A repeated "terminals" member replaces the earlier one.
            table_.clear();
            terminalsError_.clear();
            if (!readTerminals()) {
                if (!tooMany_) return malformed();
                return {false, "too many terminals: more than " + std::to_string(kMaxTerminals), {}};
            }
        } else if (!scanner_.skipValue()) {
            return malformed();
        }
    }
    if (scanner_.failed()) return malformed();
    if (!scanner_.atEnd()) return {false, "decode stats response: data after the JSON value", {}};

    StatsDecode result;
    if (!terminalsError_.empty()) {
        result.error = std::move(terminalsError_);
        return result;
    }
    result.ok = true;
    result.table = std::move(table_);
    return result;
}

bool StatsReader::readTerminals() {
    JsonKind kind;
    if (!scanner_.peekKind(kind)) return false;
    std::string_view raw;
    if (kind == JsonKind::Null) return scanner_.skipValue();
    if (kind != JsonKind::Array) {
        if (!scanner_.skipValue(&raw)) return false;
        failTerminals("invalid terminals: " + quoteValue(raw));
        return true;
    }
    scanner_.beginArray();
    std::size_t count = 0;
    while (scanner_.nextElement()) {
        // Bounds what one poll may hold, whatever the body cap lets through.
        if (++count > kMaxTerminals) {
            tooMany_ = true;
            return false;
        }
        if (!scanner_.peekKind(kind)) return false;
        if (kind == JsonKind::Object) {
            if (!readTerminal()) return false;
        } else {
            // null is an empty record: no id, so no entry.
            if (!scanner_.skipValue(&raw)) return false;
            if (kind != JsonKind::Null) failTerminals("invalid terminal: " + quoteValue(raw));
        }
    }
    return !scanner_.failed();
}

bool StatsReader::readTerminal() {
    Terminal terminal;
    std::array<std::string, kFieldCount> errors;
    scanner_.beginObject();
    while (scanner_.nextMember(fieldKey_)) {
        std::string_view raw;
        if (fieldKey_ == "user_id") {
            if (!scanner_.skipValue(&raw)) return false;
            terminal.userId.clear();
            if (raw != "null") repairJsonText(raw, terminal.userId, true);  // null means absent
            continue;
        }
        const int field = fieldIndex(fieldKey_);
        if (field < 0) {
            if (!scanner_.skipValue()) return false;
            continue;
        }
        JsonKind kind;
        if (!scanner_.peekKind(kind)) return false;
        std::string& text = *fieldText(terminal, field);
        std::string& error = errors[static_cast<std::size_t>(field)];
        error.clear();
        text.clear();
        if (kind == JsonKind::String) {
            if (!scanner_.readString(text)) return false;
            continue;
        }
        if (!scanner_.skipValue(&raw)) return false;
        if (kind == JsonKind::Null && field != kId) continue;  // an id must be a string or an integer
        if (field == kId && kind == JsonKind::Number) {
            text = integerText(raw);
            if (!text.empty()) continue;
        }
        error = "invalid " + std::string(kFieldNames[static_cast<std::size_t>(field)]) + ": " + quoteValue(raw);
    }
    if (scanner_.failed()) return false;

    for (const std::string& error : errors) {
        if (!error.empty()) {
            failTerminals(error);
            return true;
        }
    }
    std::string key(trimSpace(terminal.id));
    if (!key.empty()) table_.insert_or_assign(std::move(key), std::move(terminal));  // the later record wins
    return true;
}

}  // namespace

StatsDecode decodeStats(std::string_view body, std::size_t expectedTerminals) {
    return StatsReader(body, expectedTerminals).read();
}

}  // namespace kioskward
