// Emulation mode: replaying a recorded message file through the binding, one line per 100 ms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "cardilo/binding/binding.h"
#include "cardilo/binding/emulation.h"
#include "cardilo/server/routes.h"
#include "cardilo/server/server.h"
#include "test_client.h"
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

// Turns emulation on with a recording of `content`. The recording is read as emulation is turned on,
// so its file goes again at once.
Error EnableEmulationOf(const std::string& name, const std::string& content) {
  auto path = fs::temp_directory_path() / ("cardilo-emulation-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << content;
  Error error = EnableDeviceEmulation(path.string());
  fs::remove(path);
  return error;
}

void DrainEvents() {
  while (Events().TryTake()) {
  }
}

const std::string kFourLines = "{\"what\":\"info\"}\n{\"what\":\"ecg\"}\n  \t \n\n{\"what\":\"rr\"}\r\n{\"what\":\"tail\"}";

TEST(EmulationRun, OffersNonBlankLinesAsReadOnePerPauseAndTheUnterminatedTailWithALineFeed) {
  Sink sink;
  std::atomic<bool> ended{false};
  EmulationRun run(kFourLines, [&](std::string line) { sink.Add(std::move(line)); }, [&] { ended = true; });
  ASSERT_TRUE(Eventually([&] { return ended.load(); }));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"{\"what\":\"info\"}\n", "{\"what\":\"ecg\"}\n",
                                                     "{\"what\":\"rr\"}\r\n", "{\"what\":\"tail\"}\n"}));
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
  ASSERT_FALSE(EnableEmulationOf("four", kFourLines));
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
    EXPECT_EQ(Events().TryTake(), "{\"what\":\"tail\"}\n");
    EXPECT_FALSE(Events().TryTake());
    // The stream leaves and closes: the ended run's task is joined then, not at the next open
    // (ThreadSanitizer reports a task never joined).
    Close();
    EXPECT_FALSE(IsOpen());
  }
}

TEST_F(EmulationBinding, CloseStopsTheReplayAndNothingFollowsIt) {
  ASSERT_FALSE(EnableEmulationOf("long", "1\n2\n3\n4\n5\n6\n7\n8\n"));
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
  ASSERT_FALSE(EnableEmulationOf("one", "only\n"));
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
  ASSERT_FALSE(EnableEmulationOf("two", "a\nb\nc\nd\n"));
  ASSERT_FALSE(Open(&second));
  Close(first);
  EXPECT_TRUE(IsOpen());
  EXPECT_FALSE(IsLatestLease(first));
  Close(second);
  EXPECT_FALSE(IsOpen());
}

// A directory, a file that cannot be opened and one whose read fails are all read errors: none is
// taken for an empty recording.
TEST_F(EmulationBinding, UnreadableFileIsAnError) {
  const std::string directory = fs::temp_directory_path().string();
  for (const std::string& path : {std::string("/nonexistent/cardilo/file.txt"), directory, std::string("/proc/self/mem")}) {
    auto error = EnableDeviceEmulation(path);
    ASSERT_TRUE(error) << path;
    EXPECT_NE(error->find(path), std::string::npos) << *error;
  }
}

// The system cannot start the replay task: the stream's open fails with its error, nothing is left
// open, and the next open replays as usual.
TEST_F(EmulationBinding, ATaskThatCannotStartLeavesNothingOpen) {
  ASSERT_FALSE(EnableEmulationOf("start", "a\nb\n"));
  SetStartTask([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  ::testing::internal::CaptureStderr();
  Error error = Open();
  std::string log = ::testing::internal::GetCapturedStderr();
  SetStartTask(nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "unknown error");
  EXPECT_NE(log.find("device emulation: can't start: "), std::string::npos) << log;
  EXPECT_FALSE(IsOpen());

  ASSERT_FALSE(Open());
  EXPECT_TRUE(Eventually([] { return Events().Size() >= 1; }));
  Close();
}

// A stream whose replay reached its end stays connected; the next stream must get every line,
// the first included, and the old one nothing more.
TEST_F(EmulationBinding, AStreamThatOutlivedItsReplayStealsNothingFromTheNext) {
  ASSERT_FALSE(EnableEmulationOf("steal", "line 1\nline 2\n"));
  auto router = std::make_shared<server::Router>();
  server::RegisterRoutes(*router, [](const server::ExchangePtr& e) { server::NotFound(e); });
  auto server = server::Server::Listen("127.0.0.1:0", router);
  ASSERT_NE(server, nullptr);
  const std::string request = "GET /api/v1/cardilo HTTP/1.1\r\nHost: localhost\r\n\r\n";

  test::Client old(server->Port());
  old.Send(request);
  old.ReadUntil("line 2");
  ASSERT_TRUE(Eventually([] { return !IsOpen(); })) << "the replay ends";
  const std::size_t oldSeen = old.Received().size();

  for (int round = 0; round < 3; ++round) {
    test::Client next(server->Port());
    next.Send(request);
    std::string received = next.ReadUntil("line 2");
    EXPECT_NE(test::Dechunk(test::AfterHeaders(received)).find("data: line 1\n\n\n\nevent: message\ndata: line 2\n"),
              std::string::npos)
        << "round " << round << ": " << received;
    ASSERT_TRUE(Eventually([] { return !IsOpen(); }));
  }
  // Silent and connected for good: a replay is never taken for a lost device.
  EXPECT_TRUE(old.Quiet(std::chrono::milliseconds(2500)));
  EXPECT_FALSE(old.PeerClosed());
  EXPECT_EQ(old.Received().size(), oldSeen) << old.Received();
  server->Close();
}

}  // namespace
}  // namespace cardilo::lib
