#pragma once
// HTTP dates ("Fri, 07 Oct 2022 11:31:34 GMT") for Last-Modified and the conditional headers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cardilo::ui {

// Seconds since 1970-01-01 UTC as an IMF-fixdate.
std::string FormatHTTPDate(std::int64_t seconds);

// Accepts the three forms HTTP allows: IMF-fixdate, RFC 850 and asctime.
std::optional<std::int64_t> ParseHTTPDate(std::string_view text);

}  // namespace cardilo::ui
