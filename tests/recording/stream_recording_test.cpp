// A measurement recorded for support and replayed: `cardilo -record DIR serve` with the real
// measurement library against the simulator program on a pseudo-terminal, then the recorded
// file replayed by `cardilo -i FILE serve`, each over real HTTP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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


// The message texts a stream delivered so far (the data of its "message" events).
std::vector<std::string> Messages(Client& stream) {
  std::vector<std::string> texts;
  std::string body = Dechunk(AfterHeaders(stream.Received()));
  for (std::size_t pos = 0; (pos = body.find("event: message\ndata: ", pos)) != std::string::npos;) {
    pos += 21;
    auto end = body.find('\n', pos);
    if (end == std::string::npos) break;
    texts.push_back(body.substr(pos, end - pos));
  }
  return texts;
}

class StreamRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ScratchPath("cardilo-recording-");
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "dev");
    port_ = FreePort();
  }
  void TearDown() override {
    if (service_) {
      EXPECT_EQ(service_->Stop(), 0) << "the service ends cleanly on SIGTERM\n" << Log();
    }
    service_.reset();
    device_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
  }

  std::vector<std::string> Env(std::vector<std::string> extra = {}) const {
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "TZ=UTC",
                                    "CARDILO_LIBRARY=" CARDILO_LIBRARY_PATH,
                                    "CARDILO_LOG_DIR=" + (dir_ / "log").string(),
                                    "CARDILO_LISTEN=127.0.0.1:" + std::to_string(port_),
                                    "CARDILO_SERIAL_GLOB=" + (dir_ / "dev" / "ttyUSB*").string()};
    for (auto& setting : SanitizerEnv()) env.push_back(setting);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // The simulated device at twelve times its rate and a quick pulse: the shortest count
  // measurement (100 intervals) takes about five seconds, some 250 messages.
  void Plug() {
    fs::path link = dir_ / "dev" / "ttyUSB0";
    device_ = std::make_unique<ChildProcess>(std::vector<std::string>{SIMULATOR_PROGRAM, "--link", link.string(), "--speed",
                                                                 "12", "--hr", "100", "--hrv", "30"},
                                        Env(), dir_ / "simulator.out");
    ASSERT_TRUE(Eventually([&] { return fs::is_symlink(link); }, 10s)) << "no link from the simulator";
  }

  // `cardilo ARGS... serve`, answering.
  void Serve(std::vector<std::string> args, std::vector<std::string> env = {}) {
    if (service_) {
      ASSERT_EQ(service_->Stop(), 0);
    }
    args.insert(args.begin(), CARDILO_PROGRAM);
    args.push_back("serve");
    service_ = std::make_unique<ChildProcess>(args, Env(env), dir_ / "service.out");
    ASSERT_TRUE(Eventually(
        [&] {
          try {
            return Fetch(port_, "GET", "/api/v1/cardilo/status").status == 200;
          } catch (const std::exception&) {
            return false;
          }
        },
        20s))
        << "the service does not answer\n" << Log();
  }

  std::unique_ptr<Client> OpenStream() {
    auto stream = std::make_unique<Client>(port_);
    stream->Send("GET /api/v1/cardilo HTTP/1.1\r\nHost: localhost\r\n\r\n");
    return stream;
  }

  // Reads until `done` holds for the messages so far, or time runs out.
  template <typename Done>
  bool ReadUntil(Client& stream, Done done, std::chrono::milliseconds limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(Messages(stream))) {
      if (std::chrono::steady_clock::now() > deadline || stream.PeerClosed()) return false;
      stream.ReadAtLeast(stream.Received().size() + 1, 200ms);
    }
    return true;
  }

  // The stream leaves as a browser tab does; the device is closed afterwards.
  void Leave(std::unique_ptr<Client>& stream) {
    std::size_t before = Occurrences("context closed");
    stream.reset();
    ASSERT_TRUE(Eventually([&] { return Occurrences("context closed") > before; }, 10s)) << Log();
  }

  std::string Log() const {
    std::ifstream in(dir_ / "log" / "cardilo.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t Occurrences(const std::string& text) const {
    std::string log = Log();
    std::size_t n = 0;
    for (auto pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1)) ++n;
    return n;
  }

  fs::path dir_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> device_, service_;
};

bool Has(const std::vector<std::string>& texts, const std::string& what) {
  for (const auto& t : texts)
    if (t.find("\"what\":\"" + what + "\"") != std::string::npos) return true;
  return false;
}

TEST_F(StreamRecordingTest, AMeasurementRecordedWithTheDeviceReplaysAsTheSameMessages) {
  Plug();
  fs::path folder = dir_ / "recordings";
  Serve({"-record", folder.string()});
  auto stream = OpenStream();
  ASSERT_TRUE(ReadUntil(*stream, [](const auto& m) { return Has(m, "ecg"); })) << stream->Received() << Log();
  ASSERT_EQ(Fetch(port_, "POST", "/api/v1/cardilo/mode", R"({"mode":1,"count":100,"duration":60})").status, 204);
  ASSERT_EQ(Fetch(port_, "POST", "/api/v1/cardilo").status, 204);
  ASSERT_TRUE(ReadUntil(*stream, [](const auto& m) { return Has(m, "results"); })) << Log();
  std::vector<std::string> seen = Messages(*stream);
  Leave(stream);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z\.txt)")))
      << files[0];
  EXPECT_EQ(fs::status(files[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Occurrences("recording: stream recorded to " + files[0].string()), 1u) << Log();

  // The replay: every recorded line once, in order, and what the page saw comes first.
  std::size_t lines = 0;
  {
    std::ifstream in(files[0]);
    for (std::string line; std::getline(in, line);) ++lines;
  }
  ASSERT_GE(lines, seen.size());
  Serve({"-i", files[0].string()});
  stream = OpenStream();
  ASSERT_TRUE(ReadUntil(*stream, [&](const auto& m) { return m.size() >= lines; }, 60s))
      << Messages(*stream).size() << " of " << lines << " lines replayed";
  std::vector<std::string> replayed = Messages(*stream);
  ASSERT_EQ(replayed.size(), lines);
  EXPECT_EQ(std::vector<std::string>(replayed.begin(), replayed.begin() + seen.size()), seen);
  EXPECT_TRUE(Has(replayed, "results"));
  Leave(stream);
}

TEST_F(StreamRecordingTest, AnUnusableFolderLeavesTheMeasurementUntouched) {
  Plug();
  // A folder below a plain file cannot be made (not even by root), named here by the variable.
  std::ofstream(dir_ / "plain") << "x";
  Serve({}, {"CARDILO_RECORD_DIR=" + (dir_ / "plain" / "recordings").string()});
  auto stream = OpenStream();
  ASSERT_TRUE(ReadUntil(*stream, [](const auto& m) { return Has(m, "ecg"); })) << stream->Received() << Log();
  ASSERT_EQ(Fetch(port_, "POST", "/api/v1/cardilo/mode", R"({"mode":1,"count":100,"duration":60})").status, 204);
  ASSERT_EQ(Fetch(port_, "POST", "/api/v1/cardilo").status, 204);
  ASSERT_TRUE(ReadUntil(*stream, [](const auto& m) { return Has(m, "results"); })) << Log();
  Leave(stream);
  EXPECT_EQ(Occurrences("recording: "), 1u) << Log();
  EXPECT_EQ(Occurrences("the stream is not recorded"), 1u) << Log();
}

// The lines of a replay, the last one followed by silence as after "results" or an unplug.
constexpr const char* kReplay[] = {
    R"({"what":"info","info":"ready"})", R"({"what":"ecg","data":[1,2,3]})", R"({"what":"info","info":"start"})",
    R"({"what":"rr","rr":800})", R"({"what":"results","hr":75})"};

std::string ReplayFile(const fs::path& path) {
  std::ofstream out(path);
  for (const char* line : kReplay) out << line << '\n';
  return path.string();
}

std::string OnlyFileIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  if (files.size() != 1) return "";
  std::ifstream in(files[0]);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream falls silent with its page connected: every line is in the file within a second
// and a half of the last message, and a crash of the service afterwards loses none of them.
TEST_F(StreamRecordingTest, ASilentStreamsLinesReachTheFileWithinASecondAndSurviveAKill) {
  fs::path folder = dir_ / "recordings";
  Serve({"-record", folder.string(), "-i", ReplayFile(dir_ / "replay.txt")});
  auto stream = OpenStream();
  ASSERT_TRUE(ReadUntil(*stream, [](const auto& m) { return m.size() == std::size(kReplay); })) << Log();
  std::string expected;
  for (const char* line : kReplay) expected += std::string(line) + "\n";
  EXPECT_TRUE(Eventually([&] { return OnlyFileIn(folder) == expected; }, 1500ms)) << OnlyFileIn(folder);

  EXPECT_EQ(service_->Stop(SIGKILL), 128 + SIGKILL);
  service_.reset();
  EXPECT_EQ(OnlyFileIn(folder), expected);
}

// A replay that reached its end keeps its page connected, and a second page opens a new stream:
// two recordings are open at once. With a cap of 1 MiB and a message of 600 KiB the second one
// cannot have room; it stops instead of deleting the first one's open file.
TEST_F(StreamRecordingTest, TwoRecordingsOpenAtOnceNeverDeleteEachOthersFile) {
  fs::path folder = dir_ / "recordings";
  const std::string big = R"({"what":"ecg","data":")" + std::string(600 * 1024, '7') + R"("})";
  std::ofstream(dir_ / "big.txt") << big << '\n';
  Serve({"-record", folder.string(), "-record-max-mb", "1", "-i", (dir_ / "big.txt").string()});
  auto first = OpenStream();
  ASSERT_TRUE(ReadUntil(*first, [](const auto& m) { return m.size() == 1; })) << Log();
  ASSERT_TRUE(Eventually([&] { return Occurrences("EOF") == 1; })) << "the replay did not end";
  auto second = OpenStream();
  ASSERT_TRUE(ReadUntil(*second, [](const auto& m) { return m.size() == 1; })) << Log();
  ASSERT_TRUE(Eventually([&] { return Occurrences("reached the cap of 1 MiB") == 1; })) << Log();
  Leave(second);
  Leave(first);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  std::ifstream in(files[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), big + "\n") << "the first stream's recording";
  EXPECT_EQ(fs::file_size(files[1]), 0u);
}

// A bad recording setting concerns only the commands that stream: `version` and `uninstall`
// run, `serve` refuses with the reason, and the service run by a service manager logs one line
// and serves unrecorded (a refusal there would only make the manager restart it in a loop).
TEST_F(StreamRecordingTest, ABadRecordingSettingBlocksOnlyServeAndTheServiceRunsUnrecorded) {
  const std::string replay = ReplayFile(dir_ / "replay.txt");
  fs::path folder = dir_ / "recordings";
  const std::vector<std::string> bad = {"CARDILO_RECORD_DIR=" + folder.string(), "CARDILO_RECORD_MAX_MB=abc",
                                        "CARDILO_SYSTEMD_DIR=" + (dir_ / "units").string(),
                                        "CARDILO_SYSTEMCTL=/bin/true"};
  auto run = [&](const std::string& command) {
    fs::path out = dir_ / (command + ".out");
    ChildProcess child({CARDILO_PROGRAM, "-i", replay, command}, Env(bad), out);
    Eventually([&] { return !child.Running(); }, 20s);
    int status = child.Status();
    std::ifstream in(out);
    return std::make_pair(status, std::string(std::istreambuf_iterator<char>(in), {}));
  };
  for (const char* command : {"version", "uninstall"}) {
    auto [status, output] = run(command);
    EXPECT_NE(status, 2) << command << "\n" << output;
    EXPECT_EQ(output.find("CARDILO_RECORD_MAX_MB"), std::string::npos) << command << "\n" << output;
  }
  auto [status, output] = run("serve");
  EXPECT_EQ(status, 2) << output;
  EXPECT_NE(output.find("invalid cap for recordings in CARDILO_RECORD_MAX_MB: \"abc\""), std::string::npos) << output;

  // Started as systemd starts a unit: process 1 of a fresh process id space is its parent, and
  // INVOCATION_ID is set.
  ChildProcess probe({"/usr/bin/unshare", "-pf", "/bin/true"}, {"PATH=/usr/bin:/bin"}, dir_ / "probe.out");
  Eventually([&] { return !probe.Running(); }, 10s);
  if (probe.Status() != 0) GTEST_SKIP() << "no new process id space here (needs root)";
  std::vector<std::string> env = bad;
  env.push_back("INVOCATION_ID=0123456789abcdef");
  ChildProcess service({"/usr/bin/unshare", "-pf", "--kill-child", "/bin/sh", "-c", "\"$0\" -i \"$1\"; exit $?",
                        CARDILO_PROGRAM, replay},
                       Env(env), dir_ / "service.out");
  ASSERT_TRUE(Eventually([&] { return Occurrences("service: starting system service") == 1; }, 20s)) << Log();
  auto stream = OpenStream();
  ASSERT_TRUE(ReadUntil(*stream, [](const auto& m) { return m.size() == std::size(kReplay); })) << Log();
  EXPECT_EQ(Occurrences("recording: "), 1u) << Log();
  EXPECT_EQ(Occurrences("recording: invalid cap for recordings in CARDILO_RECORD_MAX_MB: \"abc\""), 1u) << Log();
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace cardilo::test
