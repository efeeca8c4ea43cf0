// The statistics decoder over arbitrary response bodies. A body the JSON library rejects must
// never decode: malformed JSON anywhere in the document fails the poll.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "stats_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const kioskward::StatsDecode decoded = kioskward::decodeStats(body, size % 8);
  if (decoded.ok) {
    if (!decoded.error.empty()) std::abort();
    if (!nlohmann::json::accept(body)) std::abort();
    for (const auto& [key, terminal] : decoded.table) (void)kioskward::terminalToJson(terminal).dump();
  } else if (decoded.error.empty()) {
    std::abort();  // every failure says why
  }
  return 0;
}
