#pragma once
// Small text helpers shared by the parsers.
#include <string>
#include <string_view>

namespace kioskward {

// Removes leading and trailing white space (blank, tab, CR, LF, VT, FF).
std::string_view trimSpace(std::string_view text);

std::string toLowerAscii(std::string_view text);

}  // namespace kioskward
