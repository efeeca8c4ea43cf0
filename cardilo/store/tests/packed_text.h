#pragma once
// Builds packed entry texts the way the build step does: gzip, then Base64 in 80-character lines.
#include <string>
#include <string_view>

namespace cardilo::store::testing {

std::string Gzip(std::string_view bytes);
std::string Base64Lines(std::string_view bytes);
inline std::string Pack(std::string_view bytes) { return Base64Lines(Gzip(bytes)); }

}  // namespace cardilo::store::testing
