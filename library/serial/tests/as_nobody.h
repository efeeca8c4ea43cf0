// Runs a small check in a child process without root's rights (exclusive mode and directory
// permissions do not hold against root). The check must not allocate: the parent may have
// other threads.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cardilo::serial::testing {

inline constexpr uid_t kNobody = 65534;

// The check's result (0..255), or -1 when the child could not drop its rights or did not exit.
template <class Check>
int RunAsNobody(Check check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(255);
    ::_exit(check());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace cardilo::serial::testing
