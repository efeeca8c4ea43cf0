#include "utf8.hpp"

namespace kioskward {

std::size_t utf8SequenceLength(std::string_view text, std::size_t at, std::size_t& skip) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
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
        skip = 1;
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::size_t position = at + i;
        const unsigned char first = i == 1 ? low : 0x80;
        const unsigned char last = i == 1 ? high : 0xBF;
        if (position >= text.size() || byte(position) < first || byte(position) > last) {
            skip = i;
            return 0;
        }
    }
    skip = length;
    return length;
}

void appendRepairedUtf8(std::string& out, std::string_view text) {
    std::size_t start = 0;  // of the run not yet copied
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        at = stepOverUtf8(out, text, at, start) + 1;
    }
    out.append(text.substr(start));
}

std::size_t stepOverUtf8(std::string& out, std::string_view text, std::size_t at, std::size_t& start) {
    std::size_t skip = 0;
    if (utf8SequenceLength(text, at, skip) == 0) {
        out.append(text.substr(start, at - start));
        out.append(kReplacementCharacter);
        start = at + skip;
    }
    return at + skip - 1;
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

std::size_t quotedLength(std::string_view value) {
    if (value.size() <= kQuotedValueLimit) return value.size();
    std::size_t cut = kQuotedValueLimit;
    // Back to the start of a character (at most three continuation bytes).
    for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80; ++i) --cut;
    return cut;
}

std::string quoteText(std::string_view text) {
    const std::size_t length = quotedLength(text);
    std::string out;
    appendRepairedUtf8(out, text.substr(0, length));
    if (length < text.size()) out += kEllipsis;
    return out;
}

}  // namespace kioskward
