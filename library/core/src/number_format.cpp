#include "cardilo/core/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace cardilo::core {

void AppendFixed(std::string& out, double value, int decimals) {
  decimals = decimals < 0 ? 0 : decimals > 17 ? 17 : decimals;
  char buf[400];  // the longest double in fixed notation (309 digits, sign, point, 17 decimals)
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec == std::errc()) out.append(buf, res.ptr);
}

void AppendFixed2(std::string& out, double value) { AppendFixed(out, value, 2); }

// A float has 24 significant bits and 100 needs 7, so value * 100 is exact in double: the
// rounding below sees the exact binary value, like printf does, without a digit generator.
void AppendFixed2(std::string& out, float value) {
  double scaled = std::fabs(static_cast<double>(value)) * 100.0;
  if (!(scaled < 9.0e15)) {  // huge, infinite or NaN
    AppendFixed(out, static_cast<double>(value), 2);
    return;
  }
  double lower = std::floor(scaled);
  double diff = scaled - lower;
  auto hundredths = static_cast<std::uint64_t>(lower);
  if (diff > 0.5 || (diff == 0.5 && (hundredths & 1u) != 0)) ++hundredths;

  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  std::uint64_t whole = hundredths / 100;
  unsigned frac = static_cast<unsigned>(hundredths % 100);
  *--p = static_cast<char>('0' + frac % 10);
  *--p = static_cast<char>('0' + frac / 10);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (std::signbit(value)) *--p = '-';
  out.append(p, end);
}

void AppendShortestOrNull(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buf[32];  // the longest shortest float, e.g. "-1.17549435e-38"
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  if (res.ec == std::errc()) out.append(buf, res.ptr);
}

std::string FormatFixed(double value, int decimals) {
  std::string s;
  AppendFixed(s, value, decimals);
  return s;
}

}  // namespace cardilo::core
