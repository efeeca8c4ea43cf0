// The log's budget at the default settings: a kiosk whose page is connected around the clock and
// that measures 100 people a day must keep at least seven days of every line but the ECG blocks
// in at most 100 MiB. Ten simulated days go through the service's own filter and the real
// rotating writer, on a simulated clock.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "cardilo/binding/binding.h"
#include "cardilo/log/logger.h"
#include "cardilo/log/rotating_file.h"
#include "test_support.h"

namespace cardilo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A day's traffic, with the lengths of the real texts. Beats at 90 per minute, each in a block of
// its own (the most lines a pulse can cost); the library's batch every 40 ms, each with an ECG
// block of 10 values.
constexpr int kBeatsPerMinute = 90;
constexpr int kMeasurementsPerDay = 100;
const std::string kEcgBlock = R"({"what":"ecg","ecgpos":86399895.83,"ecg":[)" + [] {
  std::string values;
  for (int i = 0; i < 10; ++i) values += (i ? "," : "") + std::string("-123.45");
  return values;
}() + "]}";
const std::string kBeat = R"({"what":"rr","rr":[667.00],"rv":[412.35],"rt":[86399895.83]})";
// One measurement as the page makes it: its stream closes after the results and a new one opens,
// with the library's own lines at the close and the open.
const char* const kMeasurementLines[] = {
    "got ECGDataRate response",
    "GOT ECG DATA RATE:  4",
    R"({"what":"info","info":"start"})",
    R"({"what":"results","pulse":90.12,"pulsef":90.12,"pars":3.00,"pars_text":"Умеренное напряжение регуляторных систем","fs_index":2.00,"fs_text":"Функциональное состояние удовлетворительное"})",
    "context closed",
    "Stop - receive task ended",
    "Frames received: 41472000",
    "Sync error: 0",
    "Bytes dropped: 0",
    "device closed",
    "Open - port /dev/ttyUSB0 opened, device type 3",
    "device opened",
};

std::time_t ParseStamp(const std::string& line) {
  std::tm tm{};
  std::istringstream(line.substr(0, 19)) >> std::get_time(&tm, "%Y/%m/%d %H:%M:%S");
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST(LogBudget, AKioskKeepsAWeekOfEveryLineButTheECGInAHundredMiB) {
  const fs::path dir = ScratchPath("cardilo-log-budget-");
  fs::remove_all(dir);
  Clock::time_point now = Clock::from_time_t(1631577600);  // 2021-09-14 00:00 UTC
  log::RotatingFile file(dir / "cardilo.log", log::RotationSettings{}, [&] { return now; });

  // A minute of lines goes to the writer in one piece: the same bytes, stamped as the logger
  // stamps them, in far fewer writes (rotation is decided per write, at most a minute off).
  std::string minute;
  auto logged = [&](std::string_view text, int times = 1) {
    if (!lib::LoggedMessage(text)) return;
    for (int i = 0; i < times; ++i) minute.append(log::Stamp(Clock::to_time_t(now))).append(text).push_back('\n');
  };
  constexpr int kDays = 10;  // more than the rotation keeps, so that old files are pruned
  const int secondsPerMeasurement = 86400 / kMeasurementsPerDay;
  int beatTenths = 0;  // beats owed, in tenths
  for (int second = 0; second < kDays * 86400; ++second) {
    now = Clock::from_time_t(1631577600 + second);
    logged(kEcgBlock, 25);
    for (beatTenths += kBeatsPerMinute * 10 / 60; beatTenths >= 10; beatTenths -= 10) logged(kBeat);
    if (second % secondsPerMeasurement == 0)
      for (const char* line : kMeasurementLines) logged(line);
    if (second % 60 == 59) {
      ASSERT_FALSE(file.Write(minute));
      minute.clear();
    }
  }

  std::uintmax_t total = 0;
  std::time_t oldest = Clock::to_time_t(now);
  for (const auto& entry : fs::directory_iterator(dir)) {
    total += entry.file_size();
    std::ifstream in(entry.path());
    std::string first;
    std::getline(in, first);
    oldest = std::min(oldest, ParseStamp(first));
  }
  EXPECT_LE(total, 100u * 1024 * 1024);
  EXPECT_GE(Clock::to_time_t(now) - oldest, 7 * 86400) << "kept only " << (Clock::to_time_t(now) - oldest) / 3600.0
                                                        << " hours";
  std::cout << "log: " << total / 1048576.0 << " MiB kept, " << (Clock::to_time_t(now) - oldest) / 86400.0
            << " days back\n";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cardilo::test
