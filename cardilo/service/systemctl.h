#pragma once
// Runs the service manager's command-line tool without a shell.
#include <optional>
#include <string>
#include <vector>

namespace cardilo::service {

// The program run: $CARDILO_SYSTEMCTL when set (tests point it at a stub), else "systemctl" from PATH.
std::string SystemctlProgram();

// Runs the program with `args` and waits for it. Returns std::nullopt when it exited with
// status 0, else a text such as "systemctl enable cardilo: exit status 1".
std::optional<std::string> RunSystemctl(const std::vector<std::string>& args);

}  // namespace cardilo::service
