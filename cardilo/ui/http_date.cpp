/*
 * Converts between seconds since the Unix epoch and HTTP date text. Formatting always writes the
 * IMF-fixdate form. Parsing tries IMF-fixdate, then the RFC 850 form, then asctime, and gives each
 * attempt its own copy of a Reader cursor, so a failed attempt consumes nothing the next one
 * needs. Every parser fills a Fields record with a zero-based month and lets Clock add the time of
 * day. It then hands the record to ToSeconds, which rejects impossible dates and times.
 */
#include "cardilo/ui/http_date.h"

#include <array>
#include <charconv>
#include <chrono>

namespace cardilo::ui {
namespace {

constexpr std::array<std::string_view, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays{"Sunday", "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Left-pads with zeros up to width: 7 with width 2 gives "07", and a value already as wide or
// wider is appended unchanged.
void AppendNumber(std::string& out, long value, int width) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (int pad = width - static_cast<int>(end - buffer); pad > 0; --pad) out.push_back('0');
  out.append(buffer, end);
}

// A cursor over the text with exact-match helpers.
struct Reader {
  std::string_view text;
  // Consumes s only on an exact, case-sensitive prefix match; on a mismatch the text is left
  // untouched, so callers can try alternatives.
  bool Literal(std::string_view s) {
    if (text.substr(0, s.size()) != s) return false;
    text.remove_prefix(s.size());
    return true;
  }
  // Reads exactly count ASCII digits: Digits(2) on "07 Oct" returns 7 and leaves " Oct". With too
  // little text or a non-digit, nothing is consumed.
  std::optional<int> Digits(std::size_t count) {
    if (text.size() < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return value;
  }
  // Returns the array index of the first name the text starts with, so months come back
  // zero-based.
  template <std::size_t N>
  std::optional<int> OneOf(const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
      if (Literal(names[i])) return static_cast<int>(i);
    }
    return std::nullopt;
  }
};

struct Fields {
  int year, month, day, hour, minute, second;
};

// Parses "hh:mm:ss" into a copy of f and leaves range checks to ToSeconds.
std::optional<Fields> Clock(Reader& r, Fields f) {
  auto h = r.Digits(2);
  if (!h || !r.Literal(":")) return std::nullopt;
  auto m = r.Digits(2);
  if (!m || !r.Literal(":")) return std::nullopt;
  auto s = r.Digits(2);
  if (!s) return std::nullopt;
  f.hour = *h, f.minute = *m, f.second = *s;
  return f;
}

// The month is held zero-based, hence the +1 for chrono. date.ok() rejects days such as 31 in a
// 30-day month, and seconds up to 60 pass. Example: day 0 at 11:31:34 gives 0*86400 + 39600 + 1860
// + 34 = 41494.
std::optional<std::int64_t> ToSeconds(const Fields& f) {
  using namespace std::chrono;
  const year_month_day date{year{f.year}, month{static_cast<unsigned>(f.month + 1)}, day{static_cast<unsigned>(f.day)}};
  if (!date.ok() || f.hour > 23 || f.minute > 59 || f.second > 60) return std::nullopt;
  const auto days = sys_days{date}.time_since_epoch().count();
  return static_cast<std::int64_t>(days) * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

// "Fri, 07 Oct 2022 11:31:34 GMT"
std::optional<std::int64_t> ImfFixdate(Reader r) {
  // Any day name is accepted; it is not compared with the date.
  if (!r.OneOf(kDays) || !r.Literal(", ")) return std::nullopt;
  Fields f{};
  auto d = r.Digits(2);
  if (!d || !r.Literal(" ")) return std::nullopt;
  auto mon = r.OneOf(kMonths);
  if (!mon || !r.Literal(" ")) return std::nullopt;
  auto y = r.Digits(4);
  if (!y || !r.Literal(" ")) return std::nullopt;
  f.year = *y, f.month = *mon, f.day = *d;
  auto full = Clock(r, f);
  // The text must end right after " GMT"; any trailing character fails this form.
  if (!full || !r.Literal(" GMT") || !r.text.empty()) return std::nullopt;
  return ToSeconds(*full);
}

// "Friday, 07-Oct-22 11:31:34 GMT"
std::optional<std::int64_t> Rfc850(Reader r) {
  if (!r.OneOf(kLongDays) || !r.Literal(", ")) return std::nullopt;
  Fields f{};
  auto d = r.Digits(2);
  if (!d || !r.Literal("-")) return std::nullopt;
  auto mon = r.OneOf(kMonths);
  if (!mon || !r.Literal("-")) return std::nullopt;
  auto y = r.Digits(2);
  if (!y || !r.Literal(" ")) return std::nullopt;
  f.year = *y < 70 ? 2000 + *y : 1900 + *y;  // two-digit years pivot at 1970
  f.month = *mon, f.day = *d;
  auto full = Clock(r, f);
  if (!full || !r.Literal(" GMT") || !r.text.empty()) return std::nullopt;
  return ToSeconds(*full);
}

// "Fri Oct  7 11:31:34 2022"
std::optional<std::int64_t> Asctime(Reader r) {
  if (!r.OneOf(kDays) || !r.Literal(" ")) return std::nullopt;
  Fields f{};
  auto mon = r.OneOf(kMonths);
  if (!mon || !r.Literal(" ")) return std::nullopt;
  std::optional<int> d;
  // asctime pads a one-digit day with a space, so "Oct  7" is read as a second space and one
  // digit, while "Oct 17" takes two digits.
  if (r.Literal(" ")) {
    d = r.Digits(1);
  } else {
    d = r.Digits(2);
  }
  if (!d || !r.Literal(" ")) return std::nullopt;
  f.month = *mon, f.day = *d;
  auto withClock = Clock(r, f);
  if (!withClock || !r.Literal(" ")) return std::nullopt;
  auto y = r.Digits(4);
  if (!y || !r.text.empty()) return std::nullopt;
  // The year comes last in this form, so it is set after Clock has filled the time.
  withClock->year = *y;
  return ToSeconds(*withClock);
}

}  // namespace

std::string FormatHTTPDate(std::int64_t seconds) {
  using namespace std::chrono;
  // Flooring to whole days keeps the time of day within 0 to 86399 even for negative seconds.
  // Example: 41494 seconds is day 0 at 11:31:34.
  const auto days = floor<std::chrono::days>(sys_seconds{std::chrono::seconds{seconds}});
  const year_month_day date{days};
  const hh_mm_ss clock{sys_seconds{std::chrono::seconds{seconds}} - days};
  const weekday wd{days};
  std::string out;
  // 29 is the length of an IMF-fixdate, so the appends below do not reallocate.
  out.reserve(29);
  // c_encoding counts Sunday as 0, matching kDays; chrono months are 1-based, hence the -1 below.
  out += kDays[wd.c_encoding()];
  out += ", ";
  AppendNumber(out, static_cast<unsigned>(date.day()), 2);
  out += ' ';
  out += kMonths[static_cast<unsigned>(date.month()) - 1];
  out += ' ';
  AppendNumber(out, static_cast<int>(date.year()), 4);
  out += ' ';
  AppendNumber(out, clock.hours().count(), 2);
  out += ':';
  AppendNumber(out, clock.minutes().count(), 2);
  out += ':';
  AppendNumber(out, static_cast<long>(clock.seconds().count()), 2);
  out += " GMT";
  return out;
}

// Each attempt gets a fresh Reader over the whole text. The first form that parses completely
// wins, and nullopt means no form matched.
std::optional<std::int64_t> ParseHTTPDate(std::string_view text) {
  if (auto t = ImfFixdate(Reader{text})) return t;
  if (auto t = Rfc850(Reader{text})) return t;
  return Asctime(Reader{text});
}

}  // namespace cardilo::ui
