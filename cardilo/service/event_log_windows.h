#pragma once
// The event-log source registered beside the Windows service. The program never writes events;
// the source only lets tools that do (eventcreate and the like) use the service's name.
#include <string>

#include "cardilo/service/service.h"

namespace cardilo::service::windows {

// Registry key of the source under HKEY_LOCAL_MACHINE.
std::wstring EventLogSourceKey(const std::string& name);

// Registers the source with the message file "%SystemRoot%\System32\EventCreate.exe" and the
// types error, warning and information. Fails, changing nothing, when the source already exists.
Error SetupEventLogSource(const std::string& name);

Error RemoveEventLogSource(const std::string& name);

}  // namespace cardilo::service::windows
