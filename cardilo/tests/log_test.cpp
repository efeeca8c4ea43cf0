// The rotating log file and the line stamp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "cardilo/log/logger.h"
#include "cardilo/log/rotating_file.h"
#include "test_support.h"

namespace cardilo::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Binary mode keeps the bytes exact, with no newline translation, for whole-content comparisons.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the time point from calendar fields through sys_days, so it is UTC whatever TZ is set to.
system_clock::time_point Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
}

// Each test gets a scratch directory that is removed before and after it. The clock reads now_, so
// a test moves time by changing now_, and backup names are predictable.
class RotatingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = cardilo::test::ScratchPath("cardilo-log-test-");
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
  system_clock::time_point now_ = Utc(2021, 9, 14, 11, 13, 4);
  // The lambda captures this, so each call reads now_ as it is then, not as it was at
  // construction.
  RotatingFile::Clock clock_ = [this] { return now_; };
};

// A backup name is the base name, a dash, the UTC time with dashes for colons and milliseconds
// after a dot, then the original extension; the folder part is kept.
TEST(BackupName, CarriesTheUTCTimeBetweenBaseAndExtension) {
  EXPECT_EQ(RotatingFile::BackupName("/var/log/ostrel/cardilo.log", Utc(2021, 9, 14, 11, 13, 4)),
            "/var/log/ostrel/cardilo-2021-09-14T11-13-04.000.log");
  EXPECT_EQ(RotatingFile::BackupName("d/cardilo.log", Utc(1999, 12, 31, 23, 59, 59, 987)),
            "d/cardilo-1999-12-31T23-59-59.987.log");
}

TEST_F(RotatingFileTest, CreatesTheDirectoryAndAppendsToAnExistingFile) {
  {
    RotatingFile file(dir_ / "sub" / "cardilo.log", {}, clock_);
    EXPECT_FALSE(file.Write("first\n"));
  }
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "sub").c_str(), &info), 0);
  // The umask can only be read by setting it, so it is set to 0 and restored at once. The folder
  // must be 0744 minus the process umask.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0744 & ~mask);

  RotatingFile again(dir_ / "sub" / "cardilo.log", {}, clock_);
  EXPECT_FALSE(again.Write("second\n"));
  EXPECT_EQ(Read(dir_ / "sub" / "cardilo.log"), "first\nsecond\n");
}

// The check uses the size a write would reach. 60 + 40 = 100 equals maxBytes and stays. One more
// byte would give 101, so the 100 bytes move to a backup named by the clock and "c" starts the new
// file.
TEST_F(RotatingFileTest, RotatesBeforeAWriteWouldPassTheLimitAndRefusesOverlongWrites) {
  RotatingFile file(dir_ / "cardilo.log", {.maxBytes = 100, .maxBackups = 3, .maxAge = hours(28 * 24)}, clock_);
  EXPECT_FALSE(file.Write(std::string(60, 'a')));
  EXPECT_FALSE(file.Write(std::string(40, 'b')));  // exactly 100: no rotation
  EXPECT_EQ(Files(), std::set<std::string>{"cardilo.log"});
  EXPECT_FALSE(file.Write("c"));  // 101 would pass it
  EXPECT_EQ(Files(), (std::set<std::string>{"cardilo.log", "cardilo-2021-09-14T11-13-04.000.log"}));
  EXPECT_EQ(Read(dir_ / "cardilo-2021-09-14T11-13-04.000.log"), std::string(60, 'a') + std::string(40, 'b'));
  EXPECT_EQ(Read(dir_ / "cardilo.log"), "c");

  // A single write longer than maxBytes is refused with a message and leaves the current file
  // untouched.
  auto error = file.Write(std::string(101, 'x'));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "write length 101 exceeds maximum file size 100");
  EXPECT_EQ(Read(dir_ / "cardilo.log"), "c");
}

// By the time the first write returns, the 29-day-old backup is gone (maxAge 28 days) and the
// 27-day-old one is kept. A file that does not match the backup pattern is left alone. Ten bytes
// exactly fill the file without rotating.
TEST_F(RotatingFileTest, KeepsThreeNewestBackupsAndDropsOldOnes) {
  fs::create_directories(dir_);
  // Left over from earlier runs: one too old, one just young enough, one foreign file.
  std::ofstream(dir_ / RotatingFile::BackupName("cardilo.log", now_ - hours(29 * 24)).c_str()) << "old";
  std::ofstream(dir_ / RotatingFile::BackupName("cardilo.log", now_ - hours(27 * 24)).c_str()) << "young";
  std::ofstream(dir_ / "cardilo-notes.log") << "foreign";

  RotatingFile file(dir_ / "cardilo.log", {.maxBytes = 10, .maxBackups = 3, .maxAge = hours(28 * 24)}, clock_);
  EXPECT_FALSE(file.Write("0123456789"));
  std::set<std::string> expected = {"cardilo.log", "cardilo-notes.log",
                                    fs::path(RotatingFile::BackupName("cardilo.log", now_ - hours(27 * 24))).string()};
  EXPECT_EQ(Files(), expected);

  // Each write lands on a full file and rotates. The clock moves a second each time so the names
  // differ, giving backups at +1 to +4 s besides the young one; with maxBackups 3 only +2, +3 and
  // +4 remain.
  for (int i = 1; i <= 4; ++i) {
    now_ += seconds(1);
    EXPECT_FALSE(file.Write("0123456789"));
  }
  std::set<std::string> names = Files();
  EXPECT_EQ(names.size(), 5u);  // current, foreign, three newest backups
  for (int i = 2; i <= 4; ++i)
    EXPECT_TRUE(names.count(RotatingFile::BackupName("cardilo.log", Utc(2021, 9, 14, 11, 13, 4 + i))))
        << i;
}

// Several threads log through the service's logger while the file passes its 10 MiB limit: every
// line arrives whole, once, in the current file or a backup, and each thread's lines in order.
TEST(Logger, ThreadsLoggingAcrossARotationLoseNoLine) {
  // The process id in the name keeps concurrent test runs from sharing a folder.
  fs::path dir = fs::temp_directory_path() / ("cardilo-log-threads-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  SetupLogger(dir);
  constexpr int kThreads = 4;
  constexpr int kLines = 24000;  // about 13 MB in all: one rotation, no backup pruned
  const std::string padding(96, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i)
        Default().Print("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
    });
  for (auto& thread : threads) thread.join();

  // Backups sort by their time stamp; the current file holds the newest lines.
  std::vector<fs::path> files;
  for (auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "cardilo.log") files.push_back(entry.path());
  // Backup names carry a fixed-width time, so sorting by name orders them oldest first, ahead of
  // the current file.
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 1u) << "one rotation";
  files.push_back(dir / "cardilo.log");

  std::map<int, int> next;  // thread -> the line number expected next
  std::size_t total = 0;
  for (const auto& file : files) {
    std::istringstream in(Read(file));
    EXPECT_LE(fs::file_size(file), 10u * 1024 * 1024) << file;
    for (std::string text; std::getline(in, text);) {
      // "2006/01/02 15:04:05 thread T line I xxx...x"
      int t = -1, i = -1, end = 0;
      // A line is whole only if a 20-character stamp (slash at 4, space at 19) comes first, then
      // the thread and line numbers, then exactly the padding to the end. %n gives how far sscanf
      // read so that compare can check the rest.
      bool whole = text.size() > 20 && text[4] == '/' && text[19] == ' ' &&
                   std::sscanf(text.c_str() + 20, "thread %d line %d %n", &t, &i, &end) == 2 &&
                   text.compare(20 + static_cast<std::size_t>(end), std::string::npos, padding) == 0;
      ASSERT_TRUE(whole) << "broken line in " << file << ": " << text.substr(0, 80);
      ASSERT_EQ(i, next[t]) << "thread " << t << " in " << file;
      next[t] = i + 1;
      ++total;
    }
  }
  // With every thread's numbering checked gap-free and in order, this total shows no line was lost
  // or written twice.
  EXPECT_EQ(total, static_cast<std::size_t>(kThreads) * kLines);
  fs::remove_all(dir);
}

// Stamp formats local time, so TZ is forced to UTC and tzset rereads it. The expected text is 20
// characters, with a trailing space.
TEST(Stamp, IsLocalDateAndTimeWithTrailingSpace) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(Stamp(system_clock::to_time_t(Utc(2021, 9, 4, 1, 3, 9))), "2021/09/04 01:03:09 ");
}

}  // namespace
}  // namespace cardilo::log
