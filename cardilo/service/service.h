#pragma once
// Installing, controlling and running the program as a system service.
#include <optional>
#include <string>
#include <string_view>

// windows.h, when included before this header, renames StartService; a caller that needs both
// includes windows.h first (this undoes the macro) and does not include it again afterwards.
#ifdef StartService
#undef StartService
#endif

namespace cardilo::service {

// The error text of a failed operation; std::nullopt on success.
using Error = std::optional<std::string>;

Error InstallService(const std::string& name, const std::string& displayName, std::string_view unitText);
Error UninstallService(const std::string& name);
Error StartService(const std::string& name);
Error StopService(const std::string& name);

// True when a person started the program from a console; false when the service manager did.
// Ends the process with status 1 when the system cannot tell.
bool IsInteractiveSession();

// Runs as the service `name` until the service manager stops it, then returns.
void RunSystemService(const std::string& name);

// For a service that cannot do its work (its HTTP server cannot listen): logs
// "service: <name> service failed: <reason>" and makes sure the service manager sees a failed
// service rather than a running one. On Windows the service reports itself stopped with a
// service-specific exit code of 1; elsewhere the caller's exit status 1 says it.
void ReportServiceFailed(const std::string& name, const std::string& reason);

}  // namespace cardilo::service
