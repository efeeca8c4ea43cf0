#pragma once
// Where the binding reports a driver entry point it could not find.
#include <string>

namespace cardilo::usb {

// A person's session: a message box with the caption "Error" and one OK button, waited for.
// A process nobody can see (a Windows service, or when the session cannot be told): the box
// would never be dismissed, so the text goes to the application event log under the service's
// event source instead, and the caller goes on at once as if the box had been closed.
void ReportLoadError(const std::string& text);

}  // namespace cardilo::usb
