#pragma once
// The Range header ("bytes=0-99,-20") resolved against a file size.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cardilo::ui {

struct ByteRange {
  std::int64_t start = 0;
  std::int64_t length = 0;
  // "bytes 0-99/1234"
  std::string ContentRange(std::int64_t size) const;
};

struct RangeParse {
  enum class Outcome { Whole, Ranges, Invalid, NoOverlap };
  Outcome outcome = Outcome::Whole;
  std::vector<ByteRange> ranges;
};

// An empty header asks for the whole file. Ranges that start past the end are left out;
// when only such ranges were asked for, the outcome is NoOverlap.
RangeParse ParseRange(std::string_view header, std::int64_t size);

}  // namespace cardilo::ui
