// The entry points of libcardilo.so that need no device.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "library_loader.h"

namespace cardilo::linuxlib::testing {
namespace {

std::vector<std::string> g_devlog;
void CollectDevLog(const char* text, std::int32_t length) {
  EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(length));
  g_devlog.emplace_back(text, length);
}
void IgnoreData(const char*, std::int32_t) {}

class LibraryEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    lib.Load();
    const auto empty = std::filesystem::temp_directory_path() / "cardilo-no-ports" / "ttyUSB*";
    ::setenv("CARDILO_SERIAL_GLOB", empty.c_str(), 1);
  }
  Library lib;
};

TEST_F(LibraryEntries, SettingsAreClampedAndTheStoredValueReturned) {
  struct Case {
    std::int32_t in, out;
  };
  for (Case c : {Case{59, 60}, {601, 600}, {-1, 60}, {300, 300}, {60, 60}, {600, 600}})
    EXPECT_EQ(lib.duration(c.in), c.out) << c.in;
  for (Case c : {Case{0, 100}, {1000, 300}, {150, 150}, {-5, 100}})
    EXPECT_EQ(lib.set_rr_count(c.in), c.out) << c.in;
  lib.set_mode(7);  // no result; any value is taken
}

// The thinning rate of the ECG blocks: step 960 / rate clamped to 1..96, default 4.
TEST_F(LibraryEntries, EcgDataRateReturnsTheEffectiveRate) {
  struct Case {
    std::int32_t rate, effective;
  };
  for (Case c : {Case{240, 240}, {960, 960}, {5000, 960}, {10, 10}, {1, 10}, {100, 106},
                 {0, 240}, {-1, 240}})
    EXPECT_EQ(lib.set_ecg_data_rate(c.rate), c.effective) << c.rate;
}

TEST_F(LibraryEntries, FixedTexts) {
  EXPECT_STREQ(lib.version(), "2.3");
  EXPECT_EQ(std::string_view(lib.test()),
            "{\"what\":\"results\",\"pars_text\":\"Состояние\"}");
  EXPECT_STREQ(lib.test_fs(25), "");
  EXPECT_STREQ(lib.test_fs(-1), "");
  EXPECT_EQ(lib.test_fs(0), lib.fs2[0]);
  EXPECT_EQ(lib.test_fs(24), lib.fs2[24]);
  EXPECT_GT(std::strlen(lib.test_fs(12)), 200u);
  EXPECT_EQ(lib.spectrum_length(10), 5);
  EXPECT_EQ(lib.spectrum_length(11), 5);
  EXPECT_EQ(lib.spectrum_length(300), 150);
}

TEST_F(LibraryEntries, OpenWithoutDeviceFailsAndLogsTheSearch) {
  EXPECT_EQ(lib.close(), 0) << "close without open";
  EXPECT_EQ(lib.open(IgnoreData, CollectDevLog), 2);
  EXPECT_EQ(g_devlog, (std::vector<std::string>{"Searching ports...", "no match of pattern"}));
  EXPECT_EQ(lib.open(IgnoreData, nullptr), 2) << "a failed open leaves the library closed";
  EXPECT_EQ(lib.close(), 0);
}

}  // namespace
}  // namespace cardilo::linuxlib::testing
