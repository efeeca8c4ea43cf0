#pragma once
// Content types of served files: by file extension, else recognised from the first bytes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cardilo::ui {

// The type for the extension of `name` ("" when the extension is not known).
std::string_view ContentTypeByExtension(std::string_view name);

// The type recognised from the first bytes of a file (at most 512 are looked at);
// "application/octet-stream" when nothing matches and the bytes look binary.
std::string_view SniffContentType(std::span<const std::uint8_t> data);

}  // namespace cardilo::ui
