// The recorded demo measurement shipped in docs/demo: read with the emulation reader, it must be
// one whole measurement (ECG before the start, the start notice, beats, and results last), or a
// demo with `cardilo -i` would stop on a page that never shows results.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cardilo/binding/emulation.h"

namespace cardilo::lib {
namespace {

TEST(DemoFile, ReplaysOneCompleteMeasurement) {
  std::ifstream in(CARDILO_DEMO_FILE, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string data = buffer.str();
  ASSERT_FALSE(data.empty()) << "cannot read " << CARDILO_DEMO_FILE;

  int ecgBeforeStart = 0, starts = 0, beatsAfterStart = 0, results = 0, lines = 0;
  nlohmann::json last;
  std::size_t position = 0;
  while (auto line = NextEmulationLine(data, position)) {
    ++lines;
    ASSERT_EQ(results, 0) << "line " << lines << " comes after the results";
    ASSERT_EQ(line->substr(0, 9), R"({"what":")") << "line " << lines;
    const auto message = nlohmann::json::parse(*line, nullptr, false);
    ASSERT_TRUE(message.is_object()) << "line " << lines << " is not JSON";
    const std::string what = message.at("what");
    if (what == "ecg") {
      ASSERT_FALSE(message.at("ecg").empty());
      if (starts == 0) ++ecgBeforeStart;
    } else if (what == "info") {
      ASSERT_EQ(message.at("info"), "start");
      ++starts;
    } else if (what == "rr") {
      ASSERT_EQ(message.at("rr").size(), message.at("rt").size());
      if (starts == 1) beatsAfterStart += static_cast<int>(message.at("rr").size());
    } else {
      ASSERT_EQ(what, "results") << "line " << lines;
      ++results;
      last = message;
    }
  }
  EXPECT_EQ(data.back(), '\n') << "the demo file ends with a line feed, as the recordings do";
  EXPECT_GT(ecgBeforeStart, 20) << "the page needs a moment of ECG before the measurement starts";
  EXPECT_EQ(starts, 1);
  EXPECT_GE(beatsAfterStart, 100);
  ASSERT_EQ(results, 1);
  for (const char* member : {"pulse", "pulsef", "pars", "pars_text", "fs_index", "fs_text"})
    EXPECT_TRUE(last.contains(member)) << member;
}

}  // namespace
}  // namespace cardilo::lib
