#include "port_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "as_nobody.h"
#include "cardilo/serial/kx20m.h"

namespace cardilo::serial {
namespace {

namespace fs = std::filesystem;

class PortSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cardilo-ports-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ::unsetenv("CARDILO_SERIAL_GLOB");
    fs::remove_all(dir_);
  }
  void touch(const char* name) { std::ofstream(dir_ / name).put('x'); }
  std::string pattern() const { return (dir_ / "ttyUSB*").string(); }

  fs::path dir_;
};

TEST_F(PortSearch, PatternComesFromTheEnvironmentUnlessUnsetOrEmpty) {
  ::unsetenv("CARDILO_SERIAL_GLOB");
  EXPECT_STREQ(port_search_pattern(), "/dev/ttyUSB*");
  ::setenv("CARDILO_SERIAL_GLOB", "", 1);
  EXPECT_STREQ(port_search_pattern(), "/dev/ttyUSB*");
  ::setenv("CARDILO_SERIAL_GLOB", "/tmp/x*", 1);
  EXPECT_STREQ(port_search_pattern(), "/tmp/x*");
}

TEST_F(PortSearch, PathsAreSortedLexically) {
  for (const char* name : {"ttyUSB2", "ttyUSB10", "ttyUSB0", "ttyACM0"}) touch(name);
  const PortSearchResult result = searchPorts(pattern().c_str());
  ASSERT_EQ(result.error, PortSearchError::None);
  ASSERT_EQ(result.paths.size(), 3u);
  EXPECT_EQ(fs::path(result.paths[0]).filename(), "ttyUSB0");
  EXPECT_EQ(fs::path(result.paths[1]).filename(), "ttyUSB10");
  EXPECT_EQ(fs::path(result.paths[2]).filename(), "ttyUSB2");
}

TEST_F(PortSearch, FailuresMapToTheirLogTexts) {
  EXPECT_EQ(searchPorts(pattern().c_str()).error, PortSearchError::NoMatch);
  EXPECT_EQ(searchPorts((dir_ / "missing" / "tty*").c_str()).error, PortSearchError::NoMatch);
  EXPECT_STREQ(portSearchErrorText(PortSearchError::NoMatch), "no match of pattern");
  EXPECT_STREQ(portSearchErrorText(PortSearchError::OutOfMemory), "no dynamic memory");
  EXPECT_STREQ(portSearchErrorText(PortSearchError::Unreadable), "filesystem problem");
  EXPECT_STREQ(portSearchErrorText(PortSearchError::Unknown), "unknown problem");
}

TEST_F(PortSearch, UnreadableDirectoryIsAFilesystemProblem) {
  fs::create_directories(dir_ / "locked");
  ::chmod(dir_.c_str(), 0755);
  ::chmod((dir_ / "locked").c_str(), 0);
  const std::string pattern = (dir_ / "locked" / "tty*").string();
  auto search = [&pattern] {
    return static_cast<int>(searchPorts(pattern.c_str()).error);
  };
  // Root reads every directory; the search runs as another user when the test has root's rights.
  const int error = ::geteuid() == 0 ? testing::RunAsNobody(search) : search();
  EXPECT_EQ(error, static_cast<int>(PortSearchError::Unreadable));
  ::chmod((dir_ / "locked").c_str(), 0700);
}

}  // namespace
}  // namespace cardilo::serial
