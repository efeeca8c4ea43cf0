/*
 * Implements JsonScanner, a pull reader that moves pos_ through text_ and records only the first
 * error, with its offset, in error_. Once an error is set, most entry points return false at once.
 * Containers are either walked by the caller through beginObject/nextMember and
 * beginArray/nextElement, which share one firstInContainer_ flag, or passed whole by skipValue
 * with its own bit stack. scanString only validates and counts ill-formed input; readString then
 * decodes the inner span with decodeJsonString when needed, and repairJsonText rewrites a raw span
 * so that other readers accept it.
 */
#include "json_scanner.hpp"

#include <cstring>
#include <vector>

#include "utf8.hpp"

namespace kioskward {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly four hex digits starting at text[at]. It returns false if they run past the end or
// one is not hex. For example, "00e9" gives 233.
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

}  // namespace

// Keeps only the first error, so later failures while unwinding do not move the reported offset.
// It always returns false, so callers can return its result directly.
bool JsonScanner::fail(std::string_view what) {
    if (error_.empty()) error_ = std::string(what) + " at offset " + std::to_string(pos_);
    return false;
}

// Skips only the four JSON white-space characters. Anything else, such as a form feed, is left for
// the caller to reject.
void JsonScanner::skipSpace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++pos_;
    }
}

// Decides from the first character only, so 't' counts as Boolean and 'n' as Null unchecked;
// expectLiteral checks the rest later. pos_ is left on the value.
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

// substr clamps at the end of the text, so a cut-off "tru" fails instead of reading past text_.
bool JsonScanner::expectLiteral(std::string_view literal) {
    if (text_.substr(pos_, literal.size()) != literal) return fail("invalid literal");
    pos_ += literal.size();
    return true;
}

// A leading zero ends the integer part: for "012" only "0" is consumed, and the following '1' then
// fails as a stray character.
bool JsonScanner::scanNumber() {
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) return fail("invalid number");
    if (text_[pos_] == '0') {
        ++pos_;
    } else {
        while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
    }
    // A fraction and an exponent each need at least one digit, so "1." and "1e+" fail.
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

// On success, pos_ ends just past the closing quote; on failure, it ends at the offending byte.
// The cursor at runs ahead, so pos_ is written only when the string ends.
bool JsonScanner::scanString(bool& needsDecoding) {
    needsDecoding = false;
    ++pos_;  // opening quote
    std::size_t at = pos_;
    while (true) {
        // Plain ASCII runs are the common case.
        while (at < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at]);
            // Stops at anything that needs attention: a quote, a backslash, a control byte, or the
            // first byte of a multibyte sequence.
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
            // Ill-formed UTF-8 is taken and replaced where the text is used.
            std::size_t skip = 0;
            // A length of 0 marks ill-formed UTF-8. In both cases skip, set by utf8SequenceLength,
            // gives how far to move on.
            if (utf8SequenceLength(text_, at, skip) == 0) {
                needsDecoding = true;
                ++illFormed_;
            }
            at += skip;
            continue;
        }
        // Escape sequence.
        needsDecoding = true;
        if (at + 1 >= text_.size()) {
            pos_ = at;
            return fail("unterminated string");
        }
        const char e = text_[at + 1];
        // These simple escapes are two bytes long and are only validated here.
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
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        unsigned second;
        if (unit <= 0xDBFF && at + 1 < text_.size() && text_[at] == '\\' && text_[at + 1] == 'u' &&
            readHex4(text_, at + 2, second) && second >= 0xDC00 && second <= 0xDFFF) {
            at += 6;
            continue;
        }
        // A lone surrogate (encoders write them for cut strings): legal JSON, replaced where used.
        ++illFormed_;
    }
}

// rawInner excludes both quotes. A string "ab" whose quote is at offset 10 gives start 11 and pos_
// 14, so the length is 14 - 1 - 11 = 2.
bool JsonScanner::readStringRaw(std::string_view& rawInner, bool& needsDecoding) {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected string");
    const std::size_t start = pos_ + 1;
    if (!scanString(needsDecoding)) return false;
    rawInner = text_.substr(start, pos_ - 1 - start);
    return true;
}

// Contents without escapes or ill-formed bytes are copied as they are. Otherwise out is cleared
// first, because decodeJsonString appends.
bool JsonScanner::readString(std::string& out) {
    std::string_view inner;
    bool needsDecoding;
    if (!readStringRaw(inner, needsDecoding)) return false;
    if (needsDecoding) {
        out.clear();
        decodeJsonString(inner, out);
    } else {
        out.assign(inner);
    }
    return true;
}

// Validates one complete value of any depth without recursion. raw, when given, runs from the
// first non-space byte to just after the value.
bool JsonScanner::skipValue(std::string_view* raw) {
    if (failed()) return false;
    skipSpace();
    const std::size_t start = pos_;
    // Nesting is tracked on a heap stack of one bit per level (true: object), so deep garbage
    // can exhaust neither the call stack nor much memory.
    std::vector<bool> open;
    // While true, the next token must be a value. While false, a ',' or the closing bracket of the
    // innermost container is due.
    bool expectValue = true;
    while (true) {
        if (expectValue) {
            JsonKind kind;
            if (!peekKind(kind)) return false;
            bool ignored;
            switch (kind) {
                case JsonKind::Object:
                case JsonKind::Array:
                    // Pushes true for '{'. A bracket that closes at once pops the level again and
                    // counts as a finished value.
                    open.push_back(text_[pos_] == '{');
                    ++pos_;
                    skipSpace();
                    if (pos_ < text_.size() && text_[pos_] == (open.back() ? '}' : ']')) {
                        ++pos_;
                        open.pop_back();
                        break;
                    }
                    if (open.back()) {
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
        // Closing a container finishes a value of its parent, so the loop stays in after-value
        // mode.
        if (c == (open.back() ? '}' : ']')) {
            ++pos_;
            open.pop_back();
            continue;
        }
        if (c != ',') return fail(open.back() ? "expected ',' or '}'" : "expected ',' or ']'");
        ++pos_;
        // In an object, every ',' must be followed by a key and ':' before the next value. A
        // trailing comma, as in [1,], fails at the next peekKind or key check.
        if (open.back()) {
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

// Sets firstInContainer_ so that the first nextMember needs no comma. The flag is not kept per
// level: when a nested container closes, nextMember or nextElement sets it false, which is the
// right state for the parent after a value.
bool JsonScanner::beginObject() {
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '{') return fail("expected object");
    ++pos_;
    firstInContainer_ = true;
    return true;
}

// Returns false both at '}' and on error, so callers must check failed(). It needs a comma before
// every member except the first, reads the key and ':', and leaves pos_ at the value, which the
// caller must read or skip before calling again.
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

// Uses the same comma rule as nextMember. On true, pos_ is at the element, which the caller must
// consume.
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

// Moves pos_ past trailing white space and is true only when nothing else is left.
bool JsonScanner::atEnd() {
    skipSpace();
    return pos_ == text_.size();
}

namespace {

// The code point of the \u escape at inner[i] ('\\'), with a following low surrogate when it
// forms a pair; lone surrogates come back as U+FFFD. i moves to the last byte consumed.
unsigned readEscapedCodePoint(std::string_view inner, std::size_t& i) {
    // Does not check readHex4's result, because callers pass escapes that have already been
    // validated. i ends on the last hex digit of the first escape.
    unsigned unit = 0;
    readHex4(inner, i + 2, unit);
    i += 5;
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    unsigned low = 0;
    // i + 2 < size ensures that a backslash and a 'u' follow; readHex4 then checks the four
    // digits.
    if (unit <= 0xDBFF && i + 2 < inner.size() && inner[i + 1] == '\\' && inner[i + 2] == 'u' &&
        readHex4(inner, i + 3, low) && low >= 0xDC00 && low <= 0xDFFF) {
        i += 6;
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return 0xFFFD;
}

}  // namespace

// Copies plain runs in bulk: start marks the first byte not yet copied, and only escapes and
// non-ASCII bytes break a run. It relies on inner having passed the scanner, so every backslash
// has an escape character after it.
void decodeJsonString(std::string_view inner, std::string& out) {
    out.reserve(out.size() + inner.size());
    std::size_t start = 0;  // of the plain run not yet copied
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c != '\\' && static_cast<unsigned char>(c) < 0x80) continue;
        if (c != '\\') {
            i = stepOverUtf8(out, inner, i, start);
            continue;
        }
        // Flushes the plain run that comes before the escape.
        out.append(inner.substr(start, i - start));
        const char e = inner[i + 1];
        switch (e) {
            case 'b': out += '\b'; ++i; break;
            case 'f': out += '\f'; ++i; break;
            case 'n': out += '\n'; ++i; break;
            case 'r': out += '\r'; ++i; break;
            case 't': out += '\t'; ++i; break;
            case 'u': appendUtf8(out, readEscapedCodePoint(inner, i)); break;
            default: out += e; ++i; break;  // '"', '\\', '/'
        }
        // i is on the last byte of the escape here. For "a\nb", i moves from 1 to 2 and start
        // becomes 3.
        start = i + 1;
    }
    out.append(inner.substr(start));
}

// Tracks only whether it is inside a string, so a cut-off prefix works too. Outside strings, it
// copies bytes, dropping white space when asked. Inside, it rewrites lone surrogate escapes and
// ill-formed UTF-8 and copies everything else.
void repairJsonText(std::string_view raw, std::string& out, bool dropSpace) {
    out.reserve(out.size() + raw.size());
    bool inString = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (!inString) {
            if (dropSpace && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) continue;
            if (c == '"') inString = true;
            out += c;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
        } else if (c == '\\' && i + 1 < raw.size() && raw[i + 1] == 'u') {
            const std::size_t escape = i;
            unsigned unit = 0;
            // The backslash is copied alone, and the 'u' and digits that follow are copied as
            // plain bytes.
            if (!readHex4(raw, i + 2, unit)) {  // only in a cut-off prefix
                out += c;
                continue;
            }
            if (readEscapedCodePoint(raw, i) == 0xFFFD && unit >= 0xD800 && unit <= 0xDFFF) out += "\\ufffd";
            else out.append(raw.substr(escape, i + 1 - escape));
        } else if (c == '\\') {
            out += c;
            if (i + 1 < raw.size()) out += raw[++i];  // the escaped character, never a quote that ends
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            std::size_t skip = 0;
            if (utf8SequenceLength(raw, i, skip) != 0) out.append(raw.substr(i, skip));
            else out.append(kReplacementCharacter);
            // Leaves i on the last byte of the sequence, so the loop's ++i moves past it.
            i += skip - 1;
        } else {
            out += c;
        }
    }
}

}  // namespace kioskward
