#pragma once
// A strict JSON reader over a text in memory that hands out values as spans of the input. It
// validates everything it passes over (grammar, escapes, UTF-8) but builds nothing, so skipping
// large parts of a document costs little more than reading its bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace kioskward {

enum class JsonKind { Null, Boolean, Number, String, Object, Array };

class JsonScanner {
public:
    explicit JsonScanner(std::string_view text) : text_(text) {}

    // All functions return false on malformed input; error() then says what and where.
    bool peekKind(JsonKind& kind);                 // kind of the next value, after white space
    bool skipValue(std::string_view* raw = nullptr);  // any value; raw receives its text
    bool readString(std::string& out);             // a string value, unescaped
    bool readStringRaw(std::string_view& rawInner, bool& hasEscapes);  // contents between the quotes

    // Objects: beginObject, then nextMember until it reports false for "no more" (check failed()).
    bool beginObject();
    bool nextMember(std::string& key);  // false at '}' or on error
    // Arrays: beginArray, then nextElement until false.
    bool beginArray();
    bool nextElement();

    bool atEnd();  // only white space left
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

private:
    bool fail(std::string_view what);
    void skipSpace();
    bool expectLiteral(std::string_view literal);
    bool scanString(bool& hasEscapes);  // at the opening quote; leaves pos_ after the closing one
    bool scanNumber();
    bool scanUtf8(std::size_t& at);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
    bool firstInContainer_ = false;
};

// Unescapes the contents of a string whose escapes the scanner has already validated.
void unescapeJson(std::string_view inner, std::string& out);

}  // namespace kioskward
