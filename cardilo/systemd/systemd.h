#pragma once
// The unit store: the systemd unit text built into the program.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cardilo::systemd {

// Bytes of one stored file, or the error that kept them from being read.
// `data` points into the store's own buffer and lives for the whole process.
struct FileBytes {
  std::span<const std::uint8_t> data;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

inline constexpr std::string_view kUnitPath = "/systemd/systemd.service";

// Reads a file of the unit store. `useLocal` is always false in the program.
FileBytes FSByte(bool useLocal, std::string_view path);

}  // namespace cardilo::systemd
