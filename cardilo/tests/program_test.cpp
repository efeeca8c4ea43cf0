// The built program run as a subprocess: flags, commands, start-up lines, serve and its stop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "test_client.h"
#include "test_support.h"

namespace cardilo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
  int status = -1;  // exit status, or -1 if it did not exit in time
  std::string out, err;
};

class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(outPipe[1], 1);
      ::dup2(errPipe[1], 2);
      int devnull = ::open("/dev/null", O_RDONLY);
      ::dup2(devnull, 0);  // never a terminal: the program decides by its own rules
      ExecOrExit(args, env);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  void Signal(int signal) { ::kill(pid_, signal); }

  // Collects output until both pipes close, then the exit status.
  Outcome Wait(std::chrono::milliseconds timeout = 20s) {
    Outcome outcome;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out_ >= 0 || err_ >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return outcome;
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      ::poll(fds, 2, static_cast<int>(left.count()));
      for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? out_ : err_;
        if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
          ::close(fd);
          fd = -1;
        } else {
          (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool reaped_ = false;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logDir_ = cardilo::test::ScratchPath("cardilo-program-test-");
    fs::remove_all(logDir_);
    emulation_ = logDir_.string() + ".messages";
    std::ofstream(emulation_) << "{\"what\":\"info\",\"info\":\"ready\"}\n";
  }
  void TearDown() override {
    fs::remove_all(logDir_);
    fs::remove(emulation_);
  }

  std::vector<std::string> Env(const std::string& library = FAKE_LIBRARY_PATH, const std::string& listen = "") {
    std::vector<std::string> env = {"CARDILO_LIBRARY=" + library, "CARDILO_LOG_DIR=" + logDir_.string(),
                                    "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "TZ=UTC"};
    if (!listen.empty()) env.push_back("CARDILO_LISTEN=" + listen);
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    return env;
  }

  Outcome Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), CARDILO_PROGRAM);
    Child child(args, env.empty() ? Env() : env);
    return child.Wait();
  }

  std::string LogFile() {
    std::ifstream in(logDir_ / "cardilo.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path logDir_;
  std::string emulation_;
};

TEST_F(ProgramTest, VersionPrintsPathAndVersionWithoutLineFeedInAnyCase) {
  for (const char* word : {"version", "VERSION", "Version"}) {
    Outcome o = Run({word, "ignored", "words"});
    EXPECT_EQ(o.status, 0) << word << o.err;
    EXPECT_EQ(o.out, std::string(CARDILO_PROGRAM) + " 1.5.0") << word;
    // Start-up lines: stamped, the version printed as two values, then the library's version.
    std::regex first(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} CARDILO service version  1\.5\.0\n)");
    EXPECT_TRUE(std::regex_search(o.err, first)) << o.err;
    EXPECT_NE(o.err.find(" using cardilo library version 9.9-fake\n"), std::string::npos) << o.err;
  }
}

TEST_F(ProgramTest, LibraryProblemsStopTheStartWithTheirReason) {
  Outcome missing = Run({"version"}, Env("/nonexistent/libcardilo.so"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("/nonexistent/libcardilo.so"), std::string::npos) << missing.err;
  // One more line tells where the program looks and how to name the file. The program names its
  // folder as the system resolves it, so a build folder reached through a symbolic link reads
  // resolved there.
  const std::string folder = fs::canonical(CARDILO_PROGRAM).parent_path().string();
  std::smatch hint;
  ASSERT_TRUE(std::regex_search(missing.err, hint, std::regex(R"(\n[^\n]* main: hint: ([^\n]*)\n$)"))) << missing.err;
  for (const std::string& part : {std::string("CARDILO_LIBRARY"), std::string("libcardilo.so"), folder})
    EXPECT_NE(hint[1].str().find(part), std::string::npos) << part << " not in " << hint[1];

  // The folders come from the loader and the program's own run path, not from a fixed text: a
  // copy of the program in <tree>/bin, with a <tree>/lib beside it, is told to look in <tree>/lib.
  const fs::path tree = logDir_ / "tree";
  fs::create_directories(tree / "bin");
  fs::create_directories(tree / "lib");
  fs::copy_file(CARDILO_PROGRAM, tree / "bin" / "cardilo");
  Outcome copied = Child({(tree / "bin" / "cardilo").string(), "version"}, Env("")).Wait();
  if (copied.status != 0) {  // 0 only where a libcardilo.so sits in the system's folders
    ASSERT_TRUE(std::regex_search(copied.err, hint, std::regex(R"(\n[^\n]* main: hint: ([^\n]*)\n$)"))) << copied.err;
    for (const fs::path& folder : {tree / "bin", tree / "lib"})
      EXPECT_NE(hint[1].str().find(folder.string() + ", "), std::string::npos) << folder << " not in " << hint[1];
    EXPECT_EQ(hint[1].str().find("/../"), std::string::npos) << hint[1];
  }

  Outcome entry = Run({"version"}, Env(FAKE_NOSTART_LIBRARY_PATH));
  EXPECT_NE(entry.status, 0);
  EXPECT_EQ(entry.out, "");
  EXPECT_NE(entry.err.find("cardilo_start"), std::string::npos) << entry.err;
  EXPECT_NE(entry.err.find(FAKE_NOSTART_LIBRARY_PATH), std::string::npos) << entry.err;

  // "-i" after the command is no flag: the library is still needed.
  Outcome late = Run({"serve", "-i", emulation_}, Env("/nonexistent/libcardilo.so"));
  EXPECT_EQ(late.status, 1);
  EXPECT_EQ(late.err.find("loading emulation file"), std::string::npos) << late.err;
}

TEST_F(ProgramTest, EmulationFlagInEveryFormNeedsNoLibrary) {
  const std::vector<std::vector<std::string>> forms = {
      {"-i", emulation_, "version"}, {"-i=" + emulation_, "version"}, {"--i", emulation_, "version"},
      {"--i=" + emulation_, "version"}};
  for (const auto& form : forms) {
    Outcome o = Run(form, Env("/nonexistent/libcardilo.so"));
    EXPECT_EQ(o.status, 0) << form[0] << o.err;
    EXPECT_EQ(o.out, std::string(CARDILO_PROGRAM) + " 1.5.0");
    EXPECT_NE(o.err.find("loading emulation file " + emulation_), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("running in device emulation mode"), std::string::npos) << o.err;
  }
  Outcome unreadable = Run({"-i", "/nonexistent/messages", "version"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.out, "");
}

TEST_F(ProgramTest, HelpAndBadFlags) {
  Outcome help = Run({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.err.find("data input file to emulate CARDILO device"), std::string::npos) << help.err;
  for (const char* command : {"serve", "install", "uninstall", "start", "stop", "restart", "version"})
    EXPECT_TRUE(std::regex_search(help.err, std::regex(std::string("\n  ") + command + " +[a-z]"))) << command << help.err;

  for (std::vector<std::string> bad : {std::vector<std::string>{"-x", "version"}, {"-i"}, {"---i", "f"},
                                       {"-record-max-mb", "0", "serve"}}) {
    Outcome o = Run(bad);
    EXPECT_EQ(o.status, 2) << bad[0];
    EXPECT_NE(o.err.find("-i string"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(ProgramTest, FromAConsoleTheBareProgramOnlyAnnouncesItself) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"no-such-command"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("CARDILO service version  1.5.0"), std::string::npos);
    // An unknown word is named, with the commands there are, in one line; no word, no line.
    const std::regex unknown(R"(\n[^\n]* main: unknown command "no-such-command" \(commands: install, uninstall, start, stop, restart, serve, version\)[^\n]*\n)");
    EXPECT_EQ(std::regex_search(o.err, unknown), !args.empty()) << o.err;
    EXPECT_EQ(o.err.find("unknown command") != std::string::npos, !args.empty()) << o.err;
  }
}

// A listening socket that holds a loopback port for the life of the object.
class TakenPort {
 public:
  TakenPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot hold a port");
    port_ = ntohs(addr.sin_port);
  }
  ~TakenPort() { ::close(fd_); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Another program holds the port: `serve` does not stay up serving nothing. The reason goes to
// the log and to standard error, and the program ends with status 1.
TEST_F(ProgramTest, ServeEndsWithStatusOneWhenThePortIsTaken) {
  TakenPort taken;
  Outcome o = Run({"-i", emulation_, "serve"}, Env(FAKE_LIBRARY_PATH, taken.Address()));
  EXPECT_EQ(o.status, 1) << o.err;
  const std::string line = "http: server stopped with result listen tcp " + taken.Address() + ": ";
  EXPECT_TRUE(std::regex_search(o.err, std::regex(R"(\d{2}:\d{2}:\d{2} )" + std::regex_replace(line, std::regex(R"([.])"), R"(\.)") + "[^\n]+\n")))
      << o.err;
  EXPECT_NE(LogFile().find(line), std::string::npos) << LogFile();
}

// Started by the service manager (here: a parent with process id 1 in a fresh process id space,
// and INVOCATION_ID set, as systemd starts a unit) with the port taken: the service ends with
// status 1, which systemd records as a failed unit, instead of running without a server.
TEST_F(ProgramTest, AsAServiceItFailsWhenThePortIsTaken) {
  if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare";
  std::vector<std::string> probeArgs = {"/usr/bin/unshare", "-pf", "/bin/true"};
  Child tryNamespace(probeArgs, {"PATH=/usr/bin:/bin"});
  if (tryNamespace.Wait().status != 0) GTEST_SKIP() << "no new process id space here (needs root)";

  TakenPort taken;
  auto env = Env(FAKE_LIBRARY_PATH, taken.Address());
  env.push_back("INVOCATION_ID=0123456789abcdef");
  // The shell is process 1 of the new space and the program's parent; it passes on the status.
  Child service({"/usr/bin/unshare", "-pf", "/bin/sh", "-c", "\"$0\" -i \"$1\"; exit $?", CARDILO_PROGRAM, emulation_},
                env);
  Outcome o = service.Wait();
  EXPECT_EQ(o.status, 1) << o.err;
  std::string log = LogFile();
  EXPECT_NE(log.find("http: server stopped with result listen tcp " + taken.Address()), std::string::npos) << log;
  EXPECT_NE(log.find("service: cardilo service failed: "), std::string::npos) << log;
  EXPECT_EQ(log.find("service: starting system service"), std::string::npos) << log;
}

TEST_F(ProgramTest, ServeAnswersLogsToTheFileAndStopsCleanlyOnSignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    std::uint16_t port = FreePort();
    Child child({CARDILO_PROGRAM, "-i", emulation_, "serve"}, Env(FAKE_LIBRARY_PATH, "127.0.0.1:" + std::to_string(port)));
    SimpleResponse status;
    ASSERT_TRUE(Eventually([&] {
      try {
        status = Fetch(port, "GET", "/api/v1/cardilo/status");
        return status.status == 200;
      } catch (const std::exception&) {
        return false;
      }
    }, 20s));
    EXPECT_EQ(status.body, "{\"status\":\"success\"}\n");

    Client stream(port);
    stream.Send("GET /api/v1/cardilo HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_NE(stream.ReadUntil("ready").find("data: {\"what\":\"info\",\"info\":\"ready\"}\n\n\n\n"), std::string::npos);

    child.Signal(signal);
    Outcome o = child.Wait();
    EXPECT_EQ(o.status, 0) << o.err;
    stream.ReadToClose(5s);
    EXPECT_TRUE(stream.PeerClosed());

    std::string log = LogFile();
    for (const char* line : {"server: server: starting http server on addres 127.0.0.1:", "context closed",
                             "http: server stopped with result server closed"})
      EXPECT_NE(log.find(line), std::string::npos) << line << " not in\n" << log;
    // After the log file is set up nothing more goes to standard error.
    EXPECT_EQ(o.err.find("starting http server"), std::string::npos) << o.err;
    fs::remove_all(logDir_);
  }
}

// Installers and scripts rely on the exit status: 1 when the command failed, 0 when it worked;
// the printed text stays what it was.
TEST_F(ProgramTest, ServiceCommandsEndWithOneWhenTheyFailAndZeroWhenTheyWork) {
  const fs::path units = logDir_ / "units";
  fs::create_directories(units);
  for (const char* systemctl : {"/bin/false", "/bin/true"}) {
    const bool works = std::string(systemctl) == "/bin/true";
    auto env = Env();
    env.push_back(std::string("CARDILO_SYSTEMCTL=") + systemctl);  // touches no real service manager
    env.push_back("CARDILO_SYSTEMD_DIR=" + units.string());
    for (const char* command : {"install", "start", "stop", "restart", "uninstall"}) {
      Outcome o = Run({command}, env);
      EXPECT_EQ(o.status, works ? 0 : 1) << systemctl << " " << command << "\n" << o.out << o.err;
      if (!works) {
        ASSERT_FALSE(o.out.empty()) << command;
        EXPECT_EQ(o.out.back(), '\n');
      }
    }
  }
  Outcome restart = Run({"restart"}, [&] {
    auto env = Env();
    env.push_back("CARDILO_SYSTEMCTL=/bin/false");
    return env;
  }());
  EXPECT_NE(restart.err.find("main: can't stop service: "), std::string::npos) << restart.err;
}

}  // namespace
}  // namespace cardilo::test
