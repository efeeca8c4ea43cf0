#include "cardilo/service/systemctl.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace cardilo::service {

std::string SystemctlProgram() {
  const char* overridden = std::getenv("CARDILO_SYSTEMCTL");
  return overridden && *overridden ? overridden : "systemctl";
}

std::optional<std::string> RunSystemctl(const std::vector<std::string>& args) {
  const std::string program = SystemctlProgram();
  std::string command = "systemctl";
  for (const std::string& arg : args) command += " " + arg;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp: no shell, and safe to call while other threads run.
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return command + ": " + std::strerror(rc);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return command + ": " + std::strerror(errno);
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return command + ": exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return command + ": killed by signal " + std::to_string(WTERMSIG(status));
  return command + ": ended abnormally";
}

}  // namespace cardilo::service
