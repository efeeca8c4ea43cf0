#pragma once
// Broken-down calendar time, thread-safe on both platforms (the C library's spelling differs).

#include <ctime>

namespace cardilo::log {

inline std::tm LocalCalendar(std::time_t when) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &when);
#else
  localtime_r(&when, &tm);
#endif
  return tm;
}

inline std::tm UtcCalendar(std::time_t when) {
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &when);
#else
  gmtime_r(&when, &tm);
#endif
  return tm;
}

}  // namespace cardilo::log
