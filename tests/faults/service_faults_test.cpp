// The service program as a user meets it when things go wrong: `cardilo serve` with the real
// measurement library against the simulator program on a pseudo-terminal (or with the scripted
// fake library), driven over real HTTP. Each fault must leave the stream up or end it with an
// error event, never hang, and the next measurement must work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_client.h"
#include "test_support.h"

namespace cardilo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Frames at 12 times the device's rate and a quick pulse: the shortest count measurement
// (100 intervals) takes about five seconds.
constexpr const char* kSpeed = "12";
constexpr const char* kHeartRate = "100";


// The data lines of the events received so far, as JSON; an "event: error" is {"error": ...}.
std::vector<json> Events(Client& stream) {
  std::vector<json> events;
  std::string body = Dechunk(AfterHeaders(stream.Received()));
  std::size_t pos = 0;
  while ((pos = body.find("data: ", pos)) != std::string::npos) {
    auto end = body.find('\n', pos);
    if (end == std::string::npos) break;
    events.push_back(json::parse(body.substr(pos + 6, end - pos - 6), nullptr, false));
    pos = end;
  }
  return events;
}

// Whether the stream's answer ended (its last chunk came) within `limit`.
bool Ended(Client& stream, std::chrono::milliseconds limit) {
  stream.ReadUntil("\r\n0\r\n\r\n", limit);
  bool complete = false;
  Dechunk(AfterHeaders(stream.Received()), &complete);
  return complete;
}

std::size_t Count(const std::vector<json>& events, const std::string& what) {
  std::size_t n = 0;
  for (const auto& e : events)
    if (e.is_object() && e.value("what", "") == what) ++n;
  return n;
}

class ServiceFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = cardilo::test::ScratchPath("cardilo-faults-");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    port_ = FreePort();
  }
  void TearDown() override {
    if (service_) {
      EXPECT_EQ(service_->Stop(), 0) << "the service ends cleanly on SIGTERM\n" << Output();
    }
    service_.reset();
    device_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
  }

  fs::path Link() const { return dir_ / "dev" / "ttyUSB0"; }

  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "TZ=UTC"};
    for (auto& setting : SanitizerEnv()) env.push_back(setting);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // Starts the simulator program on the link and waits for the link.
  void Plug(std::vector<std::string> faults = {}) {
    if (device_) {
      EXPECT_EQ(device_->Stop(), 0) << "the simulator ends on SIGTERM";
    }
    device_.reset();
    fs::remove(Link());  // left by an unplug that did not finish; the new one must be awaited
    std::vector<std::string> args = {SIMULATOR_PROGRAM, "--link", Link().string(), "--speed", kSpeed,
                                     "--hr", kHeartRate, "--hrv", "30"};
    args.insert(args.end(), faults.begin(), faults.end());
    device_ = std::make_unique<ChildProcess>(args, Env(), dir_ / "simulator.out");
    ASSERT_TRUE(Eventually([&] { return fs::is_symlink(Link()); }, 10s)) << "no link from the simulator";
  }

  void Serve(const std::string& library = CARDILO_LIBRARY_PATH, std::vector<std::string> extraEnv = {}) {
    extraEnv.insert(extraEnv.end(), {"CARDILO_LIBRARY=" + library, "CARDILO_LOG_DIR=" + (dir_ / "log").string(),
                                     "CARDILO_LISTEN=127.0.0.1:" + std::to_string(port_),
                                     "CARDILO_SERIAL_GLOB=" + (dir_ / "dev" / "ttyUSB*").string()});
    service_ = std::make_unique<ChildProcess>(std::vector<std::string>{CARDILO_PROGRAM, "serve"}, Env(extraEnv),
                                         dir_ / "service.out");
    ASSERT_TRUE(Eventually([&] { return Answers(); }, 20s)) << "the service does not answer\n" << Output();
  }

  // The service answers a plain request at once.
  bool Answers() {
    try {
      return Fetch(port_, "GET", "/api/v1/cardilo/status").status == 200;
    } catch (const std::exception&) {
      return false;
    }
  }

  std::unique_ptr<Client> OpenStream() {
    auto stream = std::make_unique<Client>(port_);
    stream->Send("GET /api/v1/cardilo HTTP/1.1\r\nHost: localhost\r\n\r\n");
    return stream;
  }

  // A stream on which the device's data flows. The probe gives a device 110 ms to answer its
  // query, which the simulator can miss on a test machine busy with other builds: a failed open
  // is tried again (at most twice), but the data must then flow.
  std::unique_ptr<Client> OpenDataStream() {
    for (int attempt = 0;; ++attempt) {
      auto stream = OpenStream();
      if (WaitFor(*stream, "ecg")) return stream;
      bool refused = Ended(*stream, 1s) && Events(*stream).size() == 1 &&
                     Events(*stream)[0] == json({{"error", "can't open device"}});
      if (!refused || attempt == 2) {
        ADD_FAILURE() << "no data on the stream\n" << stream->Received() << "\n" << Log();
        return stream;
      }
      std::cerr << "open refused, again: the device missed the probe's time\n";
    }
  }

  // Reads the stream until `what` has come `count` times in all (or time runs out).
  bool WaitFor(Client& stream, const std::string& what, std::size_t count = 1,
               std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (Count(Events(stream), what) < count) {
      bool complete = false;
      Dechunk(AfterHeaders(stream.Received()), &complete);
      if (std::chrono::steady_clock::now() > deadline || stream.PeerClosed() || complete) return false;
      stream.ReadAtLeast(stream.Received().size() + 1, 200ms);
    }
    return true;
  }

  // A count measurement of the fewest intervals on an open stream, up to its results.
  void Measure(Client& stream) {
    std::size_t before = Count(Events(stream), "results");
    ASSERT_EQ(Fetch(port_, "POST", "/api/v1/cardilo/mode", R"({"mode":1,"count":100,"duration":60})").status, 204);
    ASSERT_EQ(Fetch(port_, "POST", "/api/v1/cardilo").status, 204);
    ASSERT_TRUE(WaitFor(stream, "results", before + 1, 30s)) << "no results\n" << Output();
    json results;
    for (const auto& e : Events(stream))
      if (e.is_object() && e.value("what", "") == "results") results = e;
    EXPECT_NEAR(results["pulse"].get<double>(), std::stod(kHeartRate), 5.0) << results.dump();
  }

  // Leaves the stream as a browser tab would and waits until the device is closed.
  void Leave(std::unique_ptr<Client>& stream, std::size_t closesBefore) {
    stream.reset();
    EXPECT_TRUE(Eventually([&] { return Occurrences("device closed") > closesBefore; }, 10s))
        << "the departure did not close the device\n" << Log();
  }

  std::string Log() const {
    std::ifstream in(dir_ / "log" / "cardilo.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Output() const {
    std::ifstream in(dir_ / "service.out");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t Occurrences(const std::string& text) const {
    std::string log = Log();
    std::size_t n = 0;
    for (auto pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1)) ++n;
    return n;
  }
  // The numbers the serial layer logged after "<label>: " at each stop.
  std::vector<long> Logged(const std::string& label) const {
    std::vector<long> values;
    std::string log = Log();
    std::regex line(label + R"(: (\d+))");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
      values.push_back(std::stol((*it)[1]));
    return values;
  }

  fs::path dir_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> device_, service_;
};

TEST_F(ServiceFaults, UnpluggedMidMeasurementEndsTheStreamAsLostAndTheRepluggedDeviceMeasures) {
  Plug();
  Serve();
  auto stream = OpenDataStream();
  ASSERT_EQ(Fetch(port_, "POST", "/api/v1/cardilo/mode", R"({"mode":1,"count":300,"duration":60})").status, 204);
  ASSERT_EQ(Fetch(port_, "POST", "/api/v1/cardilo").status, 204);
  ASSERT_TRUE(WaitFor(*stream, "rr")) << "the measurement runs before the unplug";

  // The simulator program ends: its line closes under the open port and its link goes, as when
  // the adapter is pulled (its --unplug-after does the same on a timer, too coarse for a test).
  ASSERT_EQ(device_->Stop(), 0);
  auto unplugged = std::chrono::steady_clock::now();
  ASSERT_FALSE(fs::exists(fs::symlink_status(Link())));
  // The stream ends with the error event within 3 s (a second of slack for a loaded machine),
  // and the device is closed: the next stream opens it afresh.
  ASSERT_TRUE(Ended(*stream, 6s)) << "the stream of a lost device must end\n" << Log();
  EXPECT_LE(std::chrono::steady_clock::now() - unplugged, 4s);
  auto events = Events(*stream);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), json({{"error", "device lost"}})) << stream->Received().substr(0, 400);
  EXPECT_EQ(Count(events, "results"), 0u) << "a measurement cut short has no results";
  EXPECT_TRUE(Eventually([&] { return Occurrences("device closed") == 1; }, 2s)) << Log();
  EXPECT_EQ(Occurrences("device lost: no data from the library for 2 s"), 1u) << Log();
  auto health = json::parse(Fetch(port_, "GET", "/api/v1/cardilo/health").body);
  EXPECT_EQ(health["device"], "lost");
  EXPECT_EQ(health["device_errors"]["lost"], 1);
  EXPECT_NE(Fetch(port_, "GET", "/metrics").body.find("\ncardilo_device_lost 1\n"), std::string::npos);

  // While the device is away a stream is refused with the open's error and ends.
  {
    auto refused = OpenStream();
    EXPECT_TRUE(Ended(*refused, 10s));
    ASSERT_EQ(Events(*refused).size(), 1u) << refused->Received();
    EXPECT_TRUE(Events(*refused)[0].contains("error"));
  }

  Plug();
  stream = OpenDataStream();
  Measure(*stream);
  health = json::parse(Fetch(port_, "GET", "/api/v1/cardilo/health").body);
  EXPECT_EQ(health["device"], "open");
  EXPECT_EQ(health["measurements_finished"], 1);
  EXPECT_EQ(health["measurements_started"], 2);
  Leave(stream, 1);
  EXPECT_EQ(Occurrences("device lost"), 1u) << "results quiet the watch: the idle stream after them is no loss";
}

// ECG blocks stay out of the log unless asked for; every other message is there.
TEST_F(ServiceFaults, ECGBlocksAreLoggedOnlyWhenAskedFor) {
  for (bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "CARDILO_LOG_ECG=1" : "default");
    Plug();
    Serve(CARDILO_LIBRARY_PATH, asked ? std::vector<std::string>{"CARDILO_LOG_ECG=1"} : std::vector<std::string>{});
    auto stream = OpenDataStream();
    ASSERT_TRUE(WaitFor(*stream, "rr"));
    Leave(stream, asked ? 1 : 0);
    EXPECT_EQ(Occurrences(R"({"what":"ecg",)") > 0, asked) << Log().substr(0, 2000);
    EXPECT_GT(Occurrences(R"({"what":"rr",)"), 0u);
    EXPECT_EQ(service_->Stop(), 0);
    service_.reset();
  }
}

TEST_F(ServiceFaults, GarbageAndCorruptFramesCostSyncErrorsButTheMeasurementEnds) {
  Plug({"--garbage-every", "97", "--garbage-bytes", "5", "--corrupt-every", "211", "--seed", "7"});
  Serve();
  auto stream = OpenDataStream();
  Measure(*stream);
  Leave(stream, 0);

  // The statistics of the serial layer at the stop count the sync errors.
  auto syncErrors = Logged("Sync error");
  ASSERT_EQ(syncErrors.size(), 1u) << Log();
  EXPECT_GT(syncErrors[0], 50) << Log();

  stream = OpenDataStream();  // the same device opens again
  Leave(stream, 1);
  EXPECT_EQ(Logged("Sync error").size(), 2u);
}

TEST_F(ServiceFaults, PortThatAnswersNothingEndsTheStreamWithAnErrorThenAnAnsweringDeviceOpens) {
  Plug({"--silent"});
  Serve();
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto stream = OpenStream();
    EXPECT_TRUE(Ended(*stream, 10s)) << "the failed open ends the stream";
    ASSERT_EQ(Events(*stream).size(), 1u) << stream->Received();
    EXPECT_EQ(Events(*stream)[0], json({{"error", "can't open device"}}));
    EXPECT_TRUE(Answers());
  }
  EXPECT_EQ(Occurrences("device opened"), 0u);

  Plug();
  auto stream = OpenDataStream();
  Measure(*stream);
  Leave(stream, 0);
}

TEST_F(ServiceFaults, LibraryWhoseOpenFailsLeavesTheServiceWorking) {
  // The first two opens fail with the library's two codes, later ones succeed.
  Serve(FAKE_LIBRARY_PATH, {"FAKE_OPEN_RESULTS=2,1"});
  for (const char* error : {"can't open device", "device driver not available"}) {
    auto stream = OpenStream();
    EXPECT_TRUE(Ended(*stream, 5s));
    ASSERT_EQ(Events(*stream).size(), 1u) << stream->Received();
    EXPECT_EQ(Events(*stream)[0], json({{"error", error}}));
  }
  EXPECT_TRUE(Answers());
  EXPECT_EQ(Occurrences("device closed"), 0u) << "a failed open closes nothing";

  auto stream = OpenStream();
  ASSERT_TRUE(Eventually([&] { return Occurrences("device opened") == 1; }, 5s)) << Log();
  EXPECT_TRUE(stream->Quiet(200ms));
  EXPECT_FALSE(stream->PeerClosed());
  ASSERT_EQ(Fetch(port_, "POST", "/api/v1/cardilo").status, 204);
  Leave(stream, 0);
}

}  // namespace
}  // namespace cardilo::test
