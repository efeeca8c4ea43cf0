#pragma once
// Pieces of the Linux service control that tests reach directly.
#include <string>

namespace cardilo::service {

// Folder of the system's unit files: $CARDILO_SYSTEMD_DIR when set, else /etc/systemd/system.
std::string UnitDirectory();

// True when the process looks like the main process of a systemd service: the manager set
// INVOCATION_ID, the parent is the manager itself (PID 1) and standard input is no terminal.
bool StartedByServiceManager(const char* invocationId, long parentPid, bool stdinIsTerminal);

}  // namespace cardilo::service
