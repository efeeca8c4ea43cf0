// The statistics decoder over arbitrary response bodies. A body the JSON library rejects, once its
// lone surrogates and ill-formed UTF-8 are replaced, must never decode: malformed JSON anywhere in
// the document fails the poll. A body the library takes never fails as malformed. The JSON library also
// rejects well-formed numbers beyond the range of a double, which the decoder rightly skips in
// members it does not read; bodies with such numbers are left out of that comparison.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "json_scanner.hpp"
#include "stats_decode.hpp"
#include "terminal.hpp"

namespace {

// Whether the body may hold a number the JSON library takes for an overflow: an exponent, or
// 300 digits in a row, outside strings.
bool MayOverflow(std::string_view body) {
  bool inString = false;
  std::size_t digits = 0;
  char previous = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      previous = 0;
      continue;
    }
    if (c == '"') inString = true;
    const bool digit = c >= '0' && c <= '9';
    digits = digit ? digits + 1 : 0;
    if (digits >= 300) return true;
    if ((c == 'e' || c == 'E') && ((previous >= '0' && previous <= '9') || previous == '.')) return true;
    previous = c;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const kioskward::StatsDecode decoded = kioskward::decodeStats(body, size % 8);
  if (decoded.ok) {
    if (!decoded.error.empty()) std::abort();
    // Lone surrogates and ill-formed UTF-8 are taken; once replaced, the library must agree.
    std::string repaired;
    kioskward::repairJsonText(body, repaired, false);
    if (!MayOverflow(body) && !nlohmann::json::accept(repaired)) std::abort();
    for (const auto& [key, terminal] : decoded.table) {
      // Every record goes out as JSON any reader takes, "user_id" at whatever depth it came.
      std::string out;
      kioskward::appendTerminalJson(out, terminal);
      if (!MayOverflow(out) && !nlohmann::json::accept(out)) std::abort();
    }
  } else if (decoded.error.empty()) {
    std::abort();  // every failure says why
  } else if (decoded.error.starts_with("decode stats response") &&
             decoded.error != "decode stats response: not a JSON object" &&
             body.find('\0') == std::string_view::npos && nlohmann::json::accept(body)) {
    // Well-formed JSON is never refused as malformed. (The library ends its input at a NUL byte.)
    std::abort();
  }
  return 0;
}
