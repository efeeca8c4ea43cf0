// The duration parser over arbitrary text, and the formatter's round trip: every value that
// parses prints in a form that parses back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "duration.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kioskward::DurationParse parsed = kioskward::parseDuration(text);
  if (!parsed.value) {
    if (parsed.error.empty()) std::abort();  // every failure says why
    return 0;
  }
  const std::string printed = kioskward::formatDuration(*parsed.value);
  const kioskward::DurationParse again = kioskward::parseDuration(printed);
  if (!again.value || *again.value != *parsed.value) std::abort();
  if (kioskward::formatDuration(*again.value) != printed) std::abort();
  return 0;
}
