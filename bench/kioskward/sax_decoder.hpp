#pragma once
// The statistics decoder written on the JSON library's SAX interface, for comparison with the
// watcher's own scanner: builds the same terminal table ("user_id" as compact JSON text, integer
// ids as decimal text). Bodies the library refuses (lone surrogates, ill-formed UTF-8) fail here,
// where the watcher takes them.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "stats_decode.hpp"
#include "terminal.hpp"
#include "text.hpp"

namespace kioskward::bench {

class SaxStatsReader : public nlohmann::json_sax<nlohmann::json> {
public:
    using json = nlohmann::json;

    bool null() override { return scalar(Kind::Null, "null"); }
    bool boolean(bool value) override { return scalar(Kind::Other, value ? "true" : "false"); }
    bool number_integer(json::number_integer_t value) override { return scalar(Kind::Integer, std::to_string(value)); }
    bool number_unsigned(json::number_unsigned_t value) override {
        return scalar(Kind::Integer, std::to_string(value));
    }
    bool number_float(json::number_float_t, const json::string_t& raw) override { return scalar(Kind::Other, raw); }
    bool string(json::string_t& value) override {
        if (capturing_ > 0 || (depth_ == 3 && userIdNext_)) {
            comma();
            appendJsonString(terminal_.userId, value);
            return true;
        }
        if (depth_ == 3 && field_ != nullptr) *field_ = std::move(value);
        return true;
    }
    bool binary(json::binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open('{'); }
    bool end_object() override {
        if (close('}')) return true;
        if (depth_ == 3 && inTerminals_) {
            std::string key(trimSpace(terminal_.id));
            if (!key.empty()) result_.table.insert_or_assign(std::move(key), std::move(terminal_));
            terminal_ = {};
        }
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 1 && topKey_ == "terminals") {
            inTerminals_ = true;
            result_.table.clear();
        }
        return open('[');
    }
    bool end_array() override {
        if (close(']')) return true;
        if (depth_ == 2) inTerminals_ = false;
        --depth_;
        return true;
    }
    bool key(json::string_t& name) override {
        if (capturing_ > 0) {
            comma();
            appendJsonString(terminal_.userId, name);
            terminal_.userId += ':';
            return true;
        }
        if (depth_ == 1) topKey_ = name;
        field_ = nullptr;
        userIdNext_ = idNext_ = false;
        if (depth_ != 3 || !inTerminals_) return true;
        userIdNext_ = name == "user_id";
        idNext_ = name == "id";
        if (userIdNext_) terminal_.userId.clear();
        else if (name == "id") field_ = &terminal_.id;
        else if (name == "ip") field_ = &terminal_.ip;
        else if (name == "ip_addr") field_ = &terminal_.ipAddr;
        else if (name == "server_id") field_ = &terminal_.serverId;
        else if (name == "socket_id") field_ = &terminal_.socketId;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        result_.error = std::string("decode stats response: ") + error.what();
        return false;
    }

    StatsDecode take() {
        if (result_.error.empty()) result_.ok = true;
        else result_.table.clear();
        return std::move(result_);
    }

private:
    enum class Kind { Null, Integer, Other };

    void comma() {
        std::string& text = terminal_.userId;
        if (!text.empty() && text.back() != '[' && text.back() != '{' && text.back() != ':') text += ',';
    }
    bool scalar(Kind kind, std::string_view text) {
        if (capturing_ > 0 || (depth_ == 3 && userIdNext_)) {
            if (capturing_ == 0 && kind == Kind::Null) return true;  // null means absent
            comma();
            terminal_.userId += text;
            return true;
        }
        if (depth_ == 3 && field_ != nullptr) {
            if (idNext_ && kind == Kind::Integer) *field_ = text;
            else if (idNext_ || kind != Kind::Null) return fail("invalid field: " + std::string(text));
        }
        return true;
    }
    bool open(char bracket) {
        if (capturing_ > 0 || (depth_ == 3 && userIdNext_)) {
            comma();
            terminal_.userId += bracket;
            ++capturing_;
            return true;
        }
        if (depth_ == 3 && idNext_) return fail("invalid id");
        ++depth_;
        return true;
    }
    bool close(char bracket) {
        if (capturing_ == 0) return false;
        terminal_.userId += bracket;
        --capturing_;
        return true;
    }
    bool fail(std::string error) {
        result_.error = std::move(error);
        return false;
    }

    StatsDecode result_;
    Terminal terminal_;
    std::string topKey_;
    std::string* field_ = nullptr;
    int depth_ = 0;
    int capturing_ = 0;  // open containers inside "user_id"
    bool inTerminals_ = false;
    bool userIdNext_ = false;
    bool idNext_ = false;
};

inline StatsDecode decodeStatsWithSax(std::string_view body) {
    SaxStatsReader reader;
    nlohmann::json::sax_parse(body, &reader);
    return reader.take();
}

}  // namespace kioskward::bench
