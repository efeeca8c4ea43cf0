#pragma once
// cardilo.dll loaded at run time and bound by name, as the service does, with acqlink.dll and the
// simulated bridge library beside it. Messages from the data callback are collected for the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "usbsim_control.h"

namespace cardilo::windows_test {

extern "C" typedef void (*ResultCallback)(const char* text, std::int32_t length);

struct Entries {
  std::int32_t (*open)(ResultCallback);
  std::int32_t (*start)();
  std::int32_t (*close)();
  std::int32_t (*duration)(std::int32_t);
  std::int32_t (*set_rr_count)(std::int32_t);
  void (*set_mode)(std::int32_t);
  const char* (*version)();
  const char* (*test)();
  std::int32_t (*set_ecg_data_rate)(std::int32_t);
};

// Everything the data callback was given, in order.
class Messages {
 public:
  static void Callback(const char* text, std::int32_t length);
  static void Clear();
  static std::vector<std::string> All();
  // Waits until a message containing `needle` arrives after the first `from` messages; returns
  // its index, or -1 on time-out.
  static int WaitFor(const std::string& needle, std::chrono::milliseconds timeout, std::size_t from = 0);
};

class CardiloDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Replaces the simulated bridges' configuration (names without the CARDILO_USBSIM_ prefix).
  static void ConfigureBridges(const std::vector<std::pair<std::string, std::string>>& variables);
  // acqlink's log file, emptied before each test.
  static std::string DriverLog();

  static HMODULE library_;
  static Entries dll_;
  static usbsim::ReloadFn reload_;
  static usbsim::SetFaultsFn setFaults_;
};

// How often needle stands in text (overlapping occurrences counted).
inline int Count(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

}  // namespace cardilo::windows_test
