// Service control on Linux: the unit file in the systemd unit folder and systemctl.
#include "cardilo/service/service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cardilo/service/log.h"
#include "cardilo/service/service_linux.h"
#include "cardilo/service/systemctl.h"

namespace cardilo::service {
namespace {

std::string SystemError(int code) { return std::strerror(code); }

// The name becomes a file name and a systemctl argument: keep it a plain unit name.
std::optional<std::string> CheckName(const std::string& name) {
  if (name.empty() || name.front() == '-' || name.front() == '.' ||
      name.find_first_of("/\\ \t\n") != std::string::npos) {
    return "invalid service name " + name;
  }
  return std::nullopt;
}

std::string UnitPath(const std::string& name) { return UnitDirectory() + "/" + name + ".service"; }

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Error WriteNewFile(const std::string& path, std::string_view text, bool& existed) {
  existed = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    existed = errno == EEXIST;
    return "could not write unit file " + path + ": " + SystemError(errno);
  }
  std::size_t done = 0;
  int failure = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    ::unlink(path.c_str());
    return "could not write unit file " + path + ": " + SystemError(failure);
  }
  return std::nullopt;
}

// A unit that the system package installed: a hand-written one would shadow it and outlive the
// package. Only the real system is asked; a redirected unit folder stands for the whole system.
bool InstalledByPackage(const std::string& name) {
  if (const char* overridden = std::getenv("CARDILO_SYSTEMD_DIR"); overridden && *overridden) return false;
  for (const char* folder : {"/lib/systemd/system/", "/usr/lib/systemd/system/"}) {
    if (Exists(folder + name + ".service")) return true;
  }
  return false;
}

// Self-pipe: the stop signal may arrive on any thread; the waiting thread reads the pipe.
int g_stopPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_stopPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

std::string UnitDirectory() {
  const char* overridden = std::getenv("CARDILO_SYSTEMD_DIR");
  return overridden && *overridden ? overridden : "/etc/systemd/system";
}

bool StartedByServiceManager(const char* invocationId, long parentPid, bool stdinIsTerminal) {
  return invocationId != nullptr && *invocationId != '\0' && parentPid == 1 && !stdinIsTerminal;
}

Error InstallService(const std::string& name, const std::string& /*displayName*/, std::string_view unitText) {
  if (auto bad = CheckName(name)) return bad;
  const std::string path = UnitPath(name);
  if (Exists(path) || InstalledByPackage(name)) return "service " + name + " already exists";
  bool existed = false;
  if (Error error = WriteNewFile(path, unitText, existed)) {
    if (existed) return "service " + name + " already exists";
    return error;
  }
  // A unit that systemd cannot load or enable is taken out again, so a failed install leaves nothing.
  const auto undo = [&] {
    ::unlink(path.c_str());
    RunSystemctl({"daemon-reload"});
  };
  if (auto failure = RunSystemctl({"daemon-reload"})) {
    undo();
    return "could not reload systemd: " + *failure;
  }
  if (auto failure = RunSystemctl({"enable", name})) {
    undo();
    return "could not enable service " + name + ": " + *failure;
  }
  std::printf("service: service %s installed\n", name.c_str());
  std::fflush(stdout);
  return std::nullopt;
}

Error UninstallService(const std::string& name) {
  if (auto bad = CheckName(name)) return bad;
  const std::string path = UnitPath(name);
  if (!Exists(path)) {
    if (InstalledByPackage(name)) return "service " + name + " belongs to the installed package: remove the package";
    return "service " + name + " not installed";
  }
  if (auto failure = RunSystemctl({"disable", name})) return "could not disable service " + name + ": " + *failure;
  if (::unlink(path.c_str()) != 0) return "could not remove unit file " + path + ": " + SystemError(errno);
  if (auto failure = RunSystemctl({"daemon-reload"})) return "could not reload systemd: " + *failure;
  return std::nullopt;
}

Error StartService(const std::string& name) {
  if (auto bad = CheckName(name)) return bad;
  if (auto failure = RunSystemctl({"start", name})) return "could not start service: " + *failure;
  return std::nullopt;
}

Error StopService(const std::string& name) {
  if (auto bad = CheckName(name)) return bad;
  // systemctl waits until the unit has stopped (or systemd's own stop timeout has passed).
  if (auto failure = RunSystemctl({"stop", name})) return "could not stop service: " + *failure;
  return std::nullopt;
}

bool IsInteractiveSession() {
  return !StartedByServiceManager(std::getenv("INVOCATION_ID"), static_cast<long>(::getppid()),
                                  ::isatty(STDIN_FILENO) == 1);
}

void RunSystemService(const std::string& name) {
  if (::pipe2(g_stopPipe, O_CLOEXEC) != 0) {
    Log("service: " + name + " service failed: " + SystemError(errno));
    return;
  }
  // A burst of signals must never block the handler on a full pipe.
  ::fcntl(g_stopPipe[1], F_SETFL, ::fcntl(g_stopPipe[1], F_GETFL) | O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction oldTerm {}, oldInt {};
  ::sigaction(SIGTERM, &action, &oldTerm);
  ::sigaction(SIGINT, &action, &oldInt);

  Log("service: starting " + name + " service");
  Log("service: starting system service");
  char byte = 0;
  while (::read(g_stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  Log("service: stopping system service");

  ::sigaction(SIGTERM, &oldTerm, nullptr);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::close(g_stopPipe[0]);
  ::close(g_stopPipe[1]);
  g_stopPipe[0] = g_stopPipe[1] = -1;
  Log("service: " + name + " service stopped");
}

void ReportServiceFailed(const std::string& name, const std::string& reason) {
  // systemd takes the main process's exit status; nothing to report beyond the log line.
  Log("service: " + name + " service failed: " + reason);
}

}  // namespace cardilo::service
