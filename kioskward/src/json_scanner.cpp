#include "json_scanner.hpp"

#include <cstring>
#include <vector>

namespace kioskward {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool readHex4(std::string_view text, std::size_t at, unsigned& value) {
    if (at + 4 > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int digit = hexDigit(text[at + i]);
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

void appendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

bool JsonScanner::fail(std::string_view what) {
    if (error_.empty()) error_ = std::string(what) + " at offset " + std::to_string(pos_);
    return false;
}

void JsonScanner::skipSpace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++pos_;
    }
}

bool JsonScanner::peekKind(JsonKind& kind) {
    if (failed()) return false;
    skipSpace();
    if (pos_ >= text_.size()) return fail("unexpected end of input");
    switch (text_[pos_]) {
        case '{': kind = JsonKind::Object; return true;
        case '[': kind = JsonKind::Array; return true;
        case '"': kind = JsonKind::String; return true;
        case 't':
        case 'f': kind = JsonKind::Boolean; return true;
        case 'n': kind = JsonKind::Null; return true;
        default:
            if (text_[pos_] == '-' || isDigit(text_[pos_])) {
                kind = JsonKind::Number;
                return true;
            }
            return fail("invalid character");
    }
}

bool JsonScanner::expectLiteral(std::string_view literal) {
    if (text_.substr(pos_, literal.size()) != literal) return fail("invalid literal");
    pos_ += literal.size();
    return true;
}

bool JsonScanner::scanNumber() {
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) return fail("invalid number");
    if (text_[pos_] == '0') {
        ++pos_;
    } else {
        while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        if (pos_ >= text_.size() || !isDigit(text_[pos_])) return fail("invalid number");
        while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= text_.size() || !isDigit(text_[pos_])) return fail("invalid number");
        while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    }
    return true;
}

// One multi-byte UTF-8 sequence starting at 'at' (a byte >= 0x80), well-formed per RFC 3629.
bool JsonScanner::scanUtf8(std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
    const unsigned char lead = byte(at);
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return fail("invalid UTF-8 in string");
    }
    if (at + length > text_.size()) return fail("invalid UTF-8 in string");
    if (byte(at + 1) < low || byte(at + 1) > high) return fail("invalid UTF-8 in string");
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return fail("invalid UTF-8 in string");
    at += length;
    return true;
}

bool JsonScanner::scanString(bool& hasEscapes) {
    hasEscapes = false;
    ++pos_;  // opening quote
    std::size_t at = pos_;
    while (true) {
        // Plain ASCII runs are the common case.
        while (at < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++at;
        }
        if (at >= text_.size()) {
            pos_ = at;
            return fail("unterminated string");
        }
        const auto c = static_cast<unsigned char>(text_[at]);
        if (c == '"') {
            pos_ = at + 1;
            return true;
        }
        if (c < 0x20) {
            pos_ = at;
            return fail("control character in string");
        }
        if (c >= 0x80) {
            pos_ = at;
            if (!scanUtf8(at)) return false;
            continue;
        }
        // Escape sequence.
        hasEscapes = true;
        if (at + 1 >= text_.size()) {
            pos_ = at;
            return fail("unterminated string");
        }
        const char e = text_[at + 1];
        if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            at += 2;
            continue;
        }
        if (e != 'u') {
            pos_ = at;
            return fail("invalid escape in string");
        }
        unsigned unit;
        if (!readHex4(text_, at + 2, unit)) {
            pos_ = at;
            return fail("invalid \\u escape in string");
        }
        at += 6;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            pos_ = at;
            return fail("lone low surrogate in string");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned second;
            if (at + 1 >= text_.size() || text_[at] != '\\' || text_[at + 1] != 'u' ||
                !readHex4(text_, at + 2, second) || second < 0xDC00 || second > 0xDFFF) {
                pos_ = at;
                return fail("unpaired surrogate in string");
            }
            at += 6;
        }
    }
}

bool JsonScanner::readStringRaw(std::string_view& rawInner, bool& hasEscapes) {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected string");
    const std::size_t start = pos_ + 1;
    if (!scanString(hasEscapes)) return false;
    rawInner = text_.substr(start, pos_ - 1 - start);
    return true;
}

bool JsonScanner::readString(std::string& out) {
    std::string_view inner;
    bool hasEscapes;
    if (!readStringRaw(inner, hasEscapes)) return false;
    if (hasEscapes) {
        out.clear();
        unescapeJson(inner, out);
    } else {
        out.assign(inner);
    }
    return true;
}

bool JsonScanner::skipValue(std::string_view* raw) {
    if (failed()) return false;
    skipSpace();
    const std::size_t start = pos_;
    // Nesting is tracked on a heap stack, so deep garbage cannot exhaust the call stack.
    std::vector<char> open;
    bool expectValue = true;
    while (true) {
        if (expectValue) {
            JsonKind kind;
            if (!peekKind(kind)) return false;
            bool ignored;
            switch (kind) {
                case JsonKind::Object:
                case JsonKind::Array:
                    open.push_back(text_[pos_] == '{' ? '}' : ']');
                    ++pos_;
                    skipSpace();
                    if (pos_ < text_.size() && text_[pos_] == open.back()) {
                        ++pos_;
                        open.pop_back();
                        break;
                    }
                    if (open.back() == '}') {
                        if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected object key");
                        if (!scanString(ignored)) return false;
                        skipSpace();
                        if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected ':'");
                        ++pos_;
                    }
                    continue;  // the first member's value or the first element
                case JsonKind::String:
                    if (!scanString(ignored)) return false;
                    break;
                case JsonKind::Number:
                    if (!scanNumber()) return false;
                    break;
                case JsonKind::Boolean:
                    if (!expectLiteral(text_[pos_] == 't' ? "true" : "false")) return false;
                    break;
                case JsonKind::Null:
                    if (!expectLiteral("null")) return false;
                    break;
            }
            expectValue = false;
        }
        // After a value: close containers or move to the next member or element.
        if (open.empty()) break;
        skipSpace();
        if (pos_ >= text_.size()) return fail("unexpected end of input");
        const char c = text_[pos_];
        if (c == open.back()) {
            ++pos_;
            open.pop_back();
            continue;
        }
        if (c != ',') return fail(open.back() == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
        ++pos_;
        if (open.back() == '}') {
            skipSpace();
            bool ignored;
            if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected object key");
            if (!scanString(ignored)) return false;
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected ':'");
            ++pos_;
        }
        expectValue = true;
    }
    if (raw != nullptr) *raw = text_.substr(start, pos_ - start);
    return true;
}

bool JsonScanner::beginObject() {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '{') return fail("expected object");
    ++pos_;
    firstInContainer_ = true;
    return true;
}

bool JsonScanner::nextMember(std::string& key) {
    if (failed()) return false;
    skipSpace();
    if (pos_ >= text_.size()) return fail("unexpected end of input");
    if (text_[pos_] == '}') {
        ++pos_;
        firstInContainer_ = false;  // back in the parent, after a value
        return false;
    }
    if (!firstInContainer_) {
        if (text_[pos_] != ',') return fail("expected ',' or '}'");
        ++pos_;
    }
    firstInContainer_ = false;
    if (!readString(key)) return false;
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected ':'");
    ++pos_;
    return true;
}

bool JsonScanner::beginArray() {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '[') return fail("expected array");
    ++pos_;
    firstInContainer_ = true;
    return true;
}

bool JsonScanner::nextElement() {
    if (failed()) return false;
    skipSpace();
    if (pos_ >= text_.size()) return fail("unexpected end of input");
    if (text_[pos_] == ']') {
        ++pos_;
        firstInContainer_ = false;  // back in the parent, after a value
        return false;
    }
    if (!firstInContainer_) {
        if (text_[pos_] != ',') return fail("expected ',' or ']'");
        ++pos_;
    }
    firstInContainer_ = false;
    return true;
}

bool JsonScanner::atEnd() {
    skipSpace();
    return pos_ == text_.size();
}

void unescapeJson(std::string_view inner, std::string& out) {
    out.reserve(out.size() + inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        const char e = inner[++i];
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned unit = 0;
                readHex4(inner, i + 1, unit);
                i += 4;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    unsigned low = 0;
                    readHex4(inner, i + 3, low);
                    i += 6;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, unit);
                break;
            }
            default: out += e; break;  // '"', '\\', '/'
        }
    }
}

}  // namespace kioskward
