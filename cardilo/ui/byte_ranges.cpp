/*
 * Resolves the comma-separated specs of a Range header against a known size into start and length
 * pairs. Trim and Number handle the text of each spec, and ParseRange clamps each spec to the
 * file, keeping the satisfiable ones in request order. After the loop it picks Whole, NoOverlap or
 * Ranges from what survived. A single malformed spec makes the whole header Invalid at once, even
 * when earlier specs were good.
 */
#include "cardilo/ui/byte_ranges.h"

#include <charconv>
#include <optional>

namespace cardilo::ui {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Digits only, no sign; nullopt on anything else or on overflow.
std::optional<std::int64_t> Number(std::string_view s) {
  // The first-byte test turns away a leading '-', which from_chars would otherwise read as a sign.
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Trailing text such as "12x" fails the end check. Digits past the int64 range fail through ec.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string ByteRange::ContentRange(std::int64_t size) const {
  // The end is inclusive: start 0 and length 100 give "bytes 0-99/size".
  return "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) + "/" + std::to_string(size);
}

RangeParse ParseRange(std::string_view header, std::int64_t size) {
  RangeParse result;
  if (header.empty()) return result;
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return {RangeParse::Outcome::Invalid, {}};
  std::string_view specs = header.substr(kUnit.size());
  bool noOverlap = false;
  while (true) {
    const auto comma = specs.find(',');
    std::string_view part = Trim(specs.substr(0, comma));
    // Empty elements, as in "bytes=0-1,,5-6", are skipped rather than rejected.
    if (!part.empty()) {
      const auto dash = part.find('-');
      if (dash == std::string_view::npos) return {RangeParse::Outcome::Invalid, {}};
      const std::string_view first = Trim(part.substr(0, dash));
      const std::string_view last = Trim(part.substr(dash + 1));
      ByteRange range;
      if (first.empty()) {
        // The last n bytes.
        auto n = Number(last);
        if (!n) return {RangeParse::Outcome::Invalid, {}};
        // A suffix of zero, or any suffix against an empty file, selects nothing and counts as not
        // overlapping rather than invalid.
        if (*n == 0 || size == 0) {
          noOverlap = true;
        } else {
          // A suffix longer than the file is clamped: size 10 with "-20" gives start 0 and length
          // 10.
          if (*n > size) n = size;
          range.start = size - *n;
          range.length = *n;
          result.ranges.push_back(range);
        }
      } else {
        auto start = Number(first);
        if (!start) return {RangeParse::Outcome::Invalid, {}};
        // A start at or past the end, such as "10-" with size 10, is dropped and marks noOverlap.
        if (*start >= size) {
          noOverlap = true;
        } else {
          range.start = *start;
          if (last.empty()) {
            range.length = size - range.start;
          } else {
            auto end = Number(last);
            // An end before the start makes the header invalid, not merely unsatisfiable.
            if (!end || *end < range.start) return {RangeParse::Outcome::Invalid, {}};
            // The end is clamped to the last byte: size 10 with "5-99" becomes start 5, length 5.
            if (*end >= size) end = size - 1;
            range.length = *end - range.start + 1;
          }
          result.ranges.push_back(range);
        }
      }
    }
    if (comma == std::string_view::npos) break;
    specs.remove_prefix(comma + 1);
  }
  if (result.ranges.empty()) {
    // With no ranges kept, "bytes=" alone or only empty elements falls to Whole, while dropped
    // out-of-file specs give NoOverlap.
    result.outcome = noOverlap ? RangeParse::Outcome::NoOverlap : RangeParse::Outcome::Whole;
    return result;
  }
  result.outcome = RangeParse::Outcome::Ranges;
  return result;
}

}  // namespace cardilo::ui
