// Emulation mode: replaying a recorded message file through the binding, one line per 100 ms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "cardilo/libcardilo/cardilo.h"
#include "cardilo/libcardilo/emulation.h"
#include "test_support.h"

namespace cardilo::lib {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Eventually;

struct Sink {
  std::mutex mutex;
  std::vector<std::pair<Clock::time_point, std::string>> lines;
  void Add(std::string line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(Clock::now(), std::move(line));
  }
  std::vector<std::string> Texts() {
    std::lock_guard lock(mutex);
    std::vector<std::string> texts;
    for (auto& [when, text] : lines) texts.push_back(text);
    return texts;
  }
};

fs::path WriteFile(const std::string& name, const std::string& content) {
  auto path = fs::temp_directory_path() / ("cardilo-emulation-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

void DrainEvents() {
  while (Events().TryTake()) {
  }
}

const std::string kThreeLines = "{\"what\":\"info\"}\n{\"what\":\"ecg\"}\n  \t \n\n{\"what\":\"rr\"}\r\n{\"what\":\"tail\"}";

TEST(EmulationRun, OffersNonBlankLinesAsReadOnePerPauseAndNeverTheUnterminatedTail) {
  Sink sink;
  std::atomic<bool> ended{false};
  EmulationRun run(kThreeLines, [&](std::string line) { sink.Add(std::move(line)); }, [&] { ended = true; });
  ASSERT_TRUE(Eventually([&] { return ended.load(); }));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"{\"what\":\"info\"}\n", "{\"what\":\"ecg\"}\n",
                                                     "{\"what\":\"rr\"}\r\n"}));
  std::lock_guard lock(sink.mutex);
  for (std::size_t i = 1; i < sink.lines.size(); ++i)
    EXPECT_GE(sink.lines[i].first - sink.lines[i - 1].first, 95ms) << "line " << i;
}

TEST(EmulationRun, StopBetweenLinesEndsItBeforeTheNextLine) {
  Sink sink;
  bool ended = false;
  EmulationRun run("a\nb\nc\n", [&](std::string line) { sink.Add(std::move(line)); }, [&] { ended = true; },
                   std::chrono::milliseconds(10000));
  ASSERT_TRUE(Eventually([&] { return sink.Texts().size() == 1; }));
  auto before = Clock::now();
  run.Stop();
  EXPECT_LT(Clock::now() - before, 5s) << "Stop must not sit out the pause";
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"a\n"});
  EXPECT_FALSE(ended);
  run.Stop();  // again, on a run that has ended: returns at once
}

class EmulationBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    if (DeviceEmulation()) Close();  // no library is loaded here: only emulation may be closed
    DrainEvents();
  }
};

TEST_F(EmulationBinding, ReplaysTheFileOnEveryOpenAndLogsEOF) {
  ASSERT_FALSE(EnableDeviceEmulation(WriteFile("three", kThreeLines).string()));
  EXPECT_TRUE(DeviceEmulation());
  EXPECT_EQ(Version(), "");
  // In emulation mode these never reach a library (there is none loaded: a call would crash).
  Start();
  SetMode(1);
  SetCount(150);
  SetDuration(120);
  SetECGDataRate(240);

  for (int round = 0; round < 2; ++round) {
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(Open()) << round;
    EXPECT_EQ(Open(), "device already open");
    ASSERT_TRUE(Eventually([] { return !IsOpen(); })) << "the end of the data closes the emulation";
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(" EOF\n"), std::string::npos) << log;
    EXPECT_EQ(Events().TryTake(), "{\"what\":\"info\"}\n");
    EXPECT_EQ(Events().TryTake(), "{\"what\":\"ecg\"}\n");
    EXPECT_EQ(Events().TryTake(), "{\"what\":\"rr\"}\r\n");
    EXPECT_FALSE(Events().TryTake());
    // The stream leaves and closes: the ended run's task is joined then, not at the next open
    // (ThreadSanitizer reports a task never joined).
    Close();
    EXPECT_FALSE(IsOpen());
  }
}

TEST_F(EmulationBinding, CloseStopsTheReplayAndNothingFollowsIt) {
  ASSERT_FALSE(EnableDeviceEmulation(WriteFile("long", "1\n2\n3\n4\n5\n6\n7\n8\n").string()));
  ASSERT_FALSE(Open());
  ASSERT_TRUE(Eventually([] { return Events().Size() >= 1; }));
  Close();
  EXPECT_FALSE(IsOpen());
  std::size_t seen = Events().Size();
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(Events().Size(), seen);
  EXPECT_LE(seen, 2u);
}

TEST_F(EmulationBinding, CloseRacingTheEndOfTheDataNeverHangsNorStopsTheNextRun) {
  ASSERT_FALSE(EnableDeviceEmulation(WriteFile("one", "only\n").string()));
  for (int i = 0; i < 20; ++i) {
    Lease lease = 0;
    ASSERT_FALSE(Open(&lease));
    std::this_thread::sleep_for(std::chrono::milliseconds(90 + i));  // around the end of the data
    Close(lease);
    EXPECT_FALSE(IsOpen());
    DrainEvents();
  }

  // A stream whose run ended on its own closes late: the newer run must survive it.
  Lease first = 0, second = 0;
  ASSERT_FALSE(Open(&first));
  ASSERT_TRUE(Eventually([] { return !IsOpen(); }));
  ASSERT_FALSE(EnableDeviceEmulation(WriteFile("two", "a\nb\nc\nd\n").string()));
  ASSERT_FALSE(Open(&second));
  Close(first);
  EXPECT_TRUE(IsOpen());
  EXPECT_FALSE(IsLatestLease(first));
  Close(second);
  EXPECT_FALSE(IsOpen());
}

TEST_F(EmulationBinding, UnreadableFileIsAnError) {
  auto error = EnableDeviceEmulation("/nonexistent/cardilo/file.txt");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("/nonexistent/cardilo/file.txt"), std::string::npos);
}

}  // namespace
}  // namespace cardilo::lib
