#pragma once
// A program of the system run as a child of a test, with its output in a file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace cardilo::test {

// The sanitizers' settings of the test run, so that a child reports as the test does.
inline std::vector<std::string> SanitizerEnv() {
  std::vector<std::string> env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

// A child process with its standard output and error appended to `output`, standard input from
// /dev/null; killed if still running when the object goes.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::filesystem::path& output) {
    pid_ = ::fork();
    if (pid_ == 0) {
      int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(out, 1);
      ::dup2(out, 2);
      int devnull = ::open("/dev/null", O_RDONLY);
      ::dup2(devnull, 0);
      ExecOrExit(args, env);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (Running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool Running() {
    if (status_ >= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  // The exit status after `signal`, or -1 when the process did not end within `limit`.
  int Stop(int signal = SIGTERM, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (Running()) ::kill(pid_, signal);
    Eventually([this] { return !Running(); }, limit);
    return status_;
  }
  // The exit status, or -1 while it runs.
  int Status() {
    Running();
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace cardilo::test
