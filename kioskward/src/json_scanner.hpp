#pragma once
// A strict JSON reader over a text in memory that hands out values as spans of the input. It
// validates the grammar of everything it passes over but builds nothing, so skipping large parts
// of a document costs little more than reading its bytes. Ill-formed UTF-8 and lone surrogate
// escapes inside strings are accepted (and counted): the decoding functions below replace them
// with U+FFFD.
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
    bool readString(std::string& out);             // a string value, decoded
    // Contents between the quotes; needsDecoding when they hold escapes or ill-formed UTF-8.
    bool readStringRaw(std::string_view& rawInner, bool& needsDecoding);

    // Objects: beginObject, then nextMember until it reports false for "no more" (check failed()).
    bool beginObject();
    bool nextMember(std::string& key);  // false at '}' or on error
    // Arrays: beginArray, then nextElement until false.
    bool beginArray();
    bool nextElement();

    bool atEnd();  // only white space left
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Ill-formed UTF-8 sequences and lone surrogate escapes passed so far.
    std::size_t illFormedCount() const { return illFormed_; }

private:
    bool fail(std::string_view what);
    void skipSpace();
    bool expectLiteral(std::string_view literal);
    bool scanString(bool& needsDecoding);  // at the opening quote; leaves pos_ after the closing one
    bool scanNumber();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
    bool firstInContainer_ = false;
    std::size_t illFormed_ = 0;
};

// Appends the text of a string's contents (between the quotes) that the scanner has passed:
// escapes resolved, lone surrogates and ill-formed UTF-8 as U+FFFD.
void decodeJsonString(std::string_view inner, std::string& out);

// Appends a JSON text that the scanner has passed (or a cut-off prefix of one) with every lone
// surrogate escape written as \ufffd and ill-formed UTF-8 as U+FFFD, so that any JSON reader
// takes it; with dropSpace also without the white space between tokens.
void repairJsonText(std::string_view raw, std::string& out, bool dropSpace);

}  // namespace kioskward
