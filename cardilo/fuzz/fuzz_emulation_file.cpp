// The emulation-file reader over arbitrary file contents: the lines a run replays are every
// non-blank line, whole and in order, each with its line feed, and the text after the last line
// feed as a line of its own when it is not blank. (The run's task and its pauses stay out: starting a thread per input would cost
// the fuzzer nearly all its time.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cardilo/binding/emulation.h"

namespace {

// The lines a run should offer, worked out on their own.
std::vector<std::string_view> ExpectedLines(std::string_view data) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  bool blank = true;
  for (std::size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')) blank = false;
    if (c != '\n') continue;
    if (!blank) lines.push_back(data.substr(start, i + 1 - start));
    start = i + 1;
    blank = true;
  }
  if (!blank) lines.push_back(data.substr(start));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> read;
  std::size_t position = 0;
  while (auto line = cardilo::lib::NextEmulationLine(file, position)) {
    if (position > size) std::abort();
    read.push_back(*line);
  }
  if (read != ExpectedLines(file)) std::abort();
  // Every line is a view into the file itself, not a copy.
  for (std::string_view line : read)
    if (line.data() < file.data() || line.data() + line.size() > file.data() + size) std::abort();
  return 0;
}
