#pragma once
// A started device sends 960 frames a second; none for this long means it is gone or hung. Both
// builds of the library then end the stream with a "Device lost" log line, and the service, which
// watches the library's messages, closes a device whose library has been silent this long.
// Header-only: the service loads the library at run time and links none of it.
#include <chrono>

namespace cardilo::core {

inline constexpr std::chrono::seconds kSilenceLimit{2};

}  // namespace cardilo::core
