#include "cardilo/service/log.h"

#include <ctime>
#include <iostream>
#include <mutex>
#include <string>

#ifdef CARDILO_SERVICE_USE_PROGRAM_LOG
#include "cardilo/log/logger.h"
#else
#include "cardilo/log/calendar.h"
#endif

namespace cardilo::service {
namespace {

std::mutex& WriterMutex() {
  static std::mutex mutex;
  return mutex;
}

LogWriter& CurrentWriter() {
  static LogWriter writer;
  return writer;
}

#ifndef CARDILO_SERVICE_USE_PROGRAM_LOG
// "2006/01/02 15:04:05 " in local time, for a build without the program's logger.
std::string Stamp() {
  const std::tm local = log::LocalCalendar(std::time(nullptr));
  char buffer[32];
  std::size_t n = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(buffer, n);
}
#endif

}  // namespace

void SetLogWriter(LogWriter writer) {
  std::lock_guard lock(WriterMutex());
  CurrentWriter() = std::move(writer);
}

void Log(std::string_view text) {
  std::lock_guard lock(WriterMutex());
  if (CurrentWriter()) {
    CurrentWriter()(text);
    return;
  }
#ifdef CARDILO_SERVICE_USE_PROGRAM_LOG
  cardilo::log::Default().Print(text);
#else
  std::clog << Stamp() << text << '\n' << std::flush;
#endif
}

}  // namespace cardilo::service
