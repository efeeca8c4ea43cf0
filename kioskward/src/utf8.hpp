#pragma once
// UTF-8 checks and repair for texts from outside: an ill-formed sequence is replaced by U+FFFD
// instead of failing, so one broken text cannot make a whole answer unusable.
#include <cstddef>
#include <string>
#include <string_view>

namespace kioskward {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence starting at text[at] (a byte >= 0x80), or 0 when it
// is ill-formed. skip then receives the length of its maximal ill-formed subpart, which is
// replaced by one U+FFFD.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at, std::size_t& skip);

// One step of a copy loop over text that has appended text[..start) to out so far, at a byte
// >= 0x80: a well-formed sequence is stepped over (it is copied later with its run); an ill-formed
// subpart makes the run before it go to out, followed by one U+FFFD, and start moves past it.
// Returns the index of the sequence's last byte.
std::size_t stepOverUtf8(std::string& out, std::string_view text, std::size_t at, std::size_t& start);

// text with every ill-formed subpart replaced by U+FFFD, appended to out.
void appendRepairedUtf8(std::string& out, std::string_view text);

void appendUtf8(std::string& out, unsigned codePoint);

// Received values in error texts: at most their first 256 bytes, cut at a character boundary
// and followed by "…", so that a huge value cannot make a huge log line or event.
inline constexpr std::size_t kQuotedValueLimit = 256;
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
std::size_t quotedLength(std::string_view value);  // bytes of value that are quoted
std::string quoteText(std::string_view text);      // the quoted part, UTF-8 repaired, with "…"

}  // namespace kioskward
