// Recordings of event streams: the file's bytes and access, the folder's cap, and failures that
// must end the recording quietly instead of the measurement.
#include "cardilo/recording/recording.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

namespace cardilo::recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::system_clock;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// In a child process: records until a file size limit fails the write as a full disk does.
// Whether the recording stopped after its start line with exactly one line saying so.
bool FillTheDisk(Settings settings) {
  std::vector<std::string> lines;
  settings.log = [&](std::string_view line) { lines.emplace_back(line); };
  auto recording = StreamRecording::Start(settings);
  if (!recording) return false;
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  for (int i = 0; i < 1000; ++i) recording->Add(std::string(99, 'e'));
  bool stopped = recording->stopped();
  fs::path path = recording->path();
  recording.reset();
  bool held = stopped && lines.size() == 2 && lines[1].rfind("recording: stopped: write", 0) == 0 &&
              fs::file_size(path) <= 4096;
  std::error_code ec;
  fs::remove_all(settings.folder.parent_path(), ec);  // the child's own folder: its fixture never ends
  return held;
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("cardilo-recording-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Settings whose clock moves on a second per recording, and whose log lines are kept.
  Settings Make(std::uint64_t capBytes) {
    Settings settings;
    settings.folder = folder_ / "recordings";
    settings.capBytes = capBytes;
    settings.log = [this](std::string_view line) { log_.emplace_back(line); };
    settings.now = [this] { return system_clock::time_point(std::chrono::seconds(1'800'000'000 + clock_++)); };
    return settings;
  }

  // A recording in the folder made before this test's ones, with `bytes` of content.
  fs::path Old(const std::string& name, std::size_t bytes) {
    fs::create_directories(folder_ / "recordings");
    fs::path path = folder_ / "recordings" / name;
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return path;
  }

  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_ / "recordings")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
  std::vector<std::string> log_;
  int clock_ = 0;
};

TEST_F(RecordingTest, EachMessageBecomesOneLineOfAFileNamedByItsUtcStartAndReadableByItsOwnerOnly) {
  mode_t umask = ::umask(0);  // the file's access must not depend on the umask
  auto recording = StreamRecording::Start(Make(kMiB));
  ::umask(umask);
  ASSERT_TRUE(recording);
  // Library messages have no line end; replayed lines keep theirs (a carriage return included).
  for (const char* message : {R"({"what":"info","info":"ready"})", "{\"what\":\"ecg\"}\n", "{\"what\":\"rr\"}\r\n"})
    recording->Add(message);
  fs::path path = recording->path();
  recording.reset();

  EXPECT_EQ(path.filename(), "2027-01-15T08-00-00.000Z.txt");  // 1,800,000,000 s after 1970, UTC
  EXPECT_EQ(Read(path), "{\"what\":\"info\",\"info\":\"ready\"}\n{\"what\":\"ecg\"}\n{\"what\":\"rr\"}\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "a folder it makes is its owner's only";
  EXPECT_EQ(log_, std::vector<std::string>{"recording: stream recorded to " + path.string()});

  EXPECT_EQ(FileName(system_clock::time_point(std::chrono::milliseconds(1'631'617'984'007))),
            "2021-09-14T11-13-04.007Z.txt");
}

TEST_F(RecordingTest, CapRemovesTheOldestRecordingsFirstAndNeverOtherFiles) {
  Old("2020-01-01T00-00-00.000Z.txt", 100);
  Old("2020-01-01T00-00-01.000Z.txt", 100);
  Old("2020-01-02T00-00-00.000Z.txt", 100);
  Old("notes.txt", 1000);  // not a recording: neither counted nor removed
  const std::string message(59, 'm');  // 60 bytes with its line feed

  auto first = StreamRecording::Start(Make(350));
  for (int i = 0; i < 2; ++i) first->Add(message);
  first.reset();  // 300 + 120 > 350: the oldest goes
  EXPECT_EQ(Files(), (std::vector<std::string>{"2020-01-01T00-00-01.000Z.txt", "2020-01-02T00-00-00.000Z.txt",
                                              "2027-01-15T08-00-00.000Z.txt", "notes.txt"}));

  auto second = StreamRecording::Start(Make(350));
  for (int i = 0; i < 3; ++i) second->Add(message);
  second.reset();  // 320 + 180: both older ones go, the first recording stays
  EXPECT_EQ(Files(), (std::vector<std::string>{"2027-01-15T08-00-00.000Z.txt", "2027-01-15T08-00-01.000Z.txt",
                                              "notes.txt"}));

  // One stream alone larger than the cap: every older recording goes, then it stops, once.
  log_.clear();
  auto third = StreamRecording::Start(Make(350));
  for (int i = 0; i < 6; ++i) third->Add(message);
  third.reset();
  EXPECT_EQ(Files(), (std::vector<std::string>{"2027-01-15T08-00-02.000Z.txt", "notes.txt"}));
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_NE(log_[1].find("reached the cap"), std::string::npos) << log_[1];
}

// Two streams recorded at once (a replay that ended with its page still connected, then a new
// stream) share one account of the folder: neither removes the other's open file, and the cap
// counts both. Lines of 20 KiB go to the file at once.
TEST_F(RecordingTest, TwoOpenRecordingsShareOneAccountAndNeverRemoveEachOther) {
  Old("2020-01-01T00-00-00.000Z.txt", 10 * 1024);
  const std::string line(20 * 1024 - 1, 'm');

  auto first = StreamRecording::Start(Make(50 * 1024));
  first->Add(line);  // 10 + 20 KiB
  auto second = StreamRecording::Start(Make(50 * 1024));
  second->Add(line);  // 10 + 20 + 20 KiB: just within the cap
  EXPECT_FALSE(first->stopped() || second->stopped());
  EXPECT_EQ(Files().size(), 3u);

  // 70 KiB wanted: the old recording goes; the first one is still being written and stays, so
  // the second one has reached the cap.
  second->Add(line);
  EXPECT_TRUE(second->stopped());
  ASSERT_EQ(log_.size(), 3u);
  EXPECT_NE(log_[2].find(second->path().string() + " reached the cap"), std::string::npos) << log_[2];
  first->Add("{\"what\":\"rr\"}");
  fs::path firstPath = first->path();
  first.reset();
  EXPECT_EQ(Read(firstPath), line + "\n{\"what\":\"rr\"}\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"2027-01-15T08-00-00.000Z.txt", "2027-01-15T08-00-01.000Z.txt"}));

  // Once ended, a recording is the oldest to go when another stream needs the room.
  auto third = StreamRecording::Start(Make(50 * 1024));
  third->Add(line);
  third->Add(line);
  EXPECT_FALSE(third->stopped());
  EXPECT_EQ(Files(), (std::vector<std::string>{"2027-01-15T08-00-02.000Z.txt"}));
}

// A stream that falls silent (results sent, device unplugged, replay at its end) still has its
// last lines in the file within a second.
TEST_F(RecordingTest, ALineReachesTheFileWithinASecondWithoutFurtherMessages) {
  auto recording = StreamRecording::Start(Make(kMiB));
  recording->Add(R"({"what":"results"})");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Read(recording->path()), "{\"what\":\"results\"}\n");
}

TEST_F(RecordingTest, AnUnusableFolderOrAFullDiskEndsTheRecordingWithOneLogLine) {
  // A folder below a plain file cannot be made, not even by root.
  fs::create_directories(folder_);
  std::ofstream(folder_ / "plain") << "x";
  Settings below = Make(kMiB);
  below.folder = folder_ / "plain" / "recordings";
  EXPECT_FALSE(StreamRecording::Start(below));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("the stream is not recorded"), std::string::npos) << log_[0];

  // The disk fills up during the stream (a file size limit fails the write as a full disk does).
  // The child is a fresh run of this test: a fork would copy the recording's flusher mid-way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(FillTheDisk(Make(kMiB)) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(RecordingOptions, FlagBeforeEnvironmentBeforeDefaultAndBadCapsRefused) {
  ::setenv("CARDILO_RECORD_DIR", "/env/folder", 1);
  ::setenv("CARDILO_RECORD_MAX_MB", "20", 1);
  Options options;
  EXPECT_FALSE(ReadOptions("", "", options));
  EXPECT_EQ(options.folder, "/env/folder");
  EXPECT_EQ(options.capBytes, 20 * kMiB);
  EXPECT_FALSE(ReadOptions("/flag/folder", "7", options));
  EXPECT_EQ(options.folder, "/flag/folder");
  EXPECT_EQ(options.capBytes, 7 * kMiB);

  ::unsetenv("CARDILO_RECORD_DIR");
  ::unsetenv("CARDILO_RECORD_MAX_MB");
  EXPECT_FALSE(ReadOptions("", "", options));
  EXPECT_EQ(options.folder, "");  // off by default
  EXPECT_EQ(options.capBytes, kDefaultCapMiB * kMiB);

  for (const char* bad : {"0", "-5", "12x", "x", "1.5", "99999999999999999999"})
    EXPECT_TRUE(ReadOptions("", bad, options)) << bad;
}

}  // namespace
}  // namespace cardilo::recording
