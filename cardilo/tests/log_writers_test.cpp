// The rotating log file with more than one writer, and after a failed open. Built for Linux and
// for Windows (run under Wine): the two differ in how a file is opened for appending.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "cardilo/log/rotating_file.h"

namespace cardilo::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LogWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("cardilo-log-writers-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

// Two writers of one log (the service and a `serve` started beside it, each with its own
// handle): every line of both lands at the end of the file, none over another.
TEST_F(LogWriters, TwoWritersOfOneFileBothAppend) {
  const fs::path file = dir_ / "cardilo.log";
  RotatingFile first(file);
  ASSERT_FALSE(first.Write("first 0\n"));  // creates the file
  RotatingFile second(file);
  std::string expected = "first 0\n";
  for (int i = 0; i < 3; ++i) {
    const std::string a = "second " + std::to_string(i) + "\n", b = "first " + std::to_string(i + 1) + "\n";
    ASSERT_FALSE(second.Write(a));
    ASSERT_FALSE(first.Write(b));
    expected += a + b;
  }
  EXPECT_EQ(Read(file), expected);
}

// A log that cannot be opened (here its folder is a file) is not tried again on every line:
// within a second the same error comes back at once, even once the cause has gone; after it
// the open is tried again and succeeds.
TEST_F(LogWriters, AFailedOpenIsRetriedAtMostOnceASecond) {
  const fs::path blocker = dir_ / "logs";
  std::ofstream(blocker) << "not a folder";
  auto now = std::chrono::system_clock::now();
  RotatingFile file(blocker / "cardilo.log", {}, [&] { return now; });
  auto error = file.Write("line 1\n");
  ASSERT_TRUE(error);

  fs::remove(blocker);
  now += 900ms;
  EXPECT_EQ(file.Write("line 2\n"), error);
  EXPECT_FALSE(fs::exists(blocker)) << "no open was tried";

  now += 100ms;
  EXPECT_FALSE(file.Write("line 3\n"));
  EXPECT_EQ(Read(blocker / "cardilo.log"), "line 3\n");
}

}  // namespace
}  // namespace cardilo::log
