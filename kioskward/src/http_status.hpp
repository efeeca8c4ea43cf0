#pragma once
// Reason phrases of HTTP status codes, for answers that carry none (HTTP/2 never does).
#include <string_view>

namespace kioskward {

// The phrase of every code in the HTTP status code registry; empty for unregistered codes.
std::string_view standardReason(long status);

}  // namespace kioskward
