#pragma once
// The service's door to the measurement library: loading and binding its entry points, opening
// and closing the device under one lock, the event queue fed by the library's data callback,
// and the emulation mode that replays a recorded message file instead of a device.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cardilo/binding/event_queue.h"
#include "cardilo/core/silence_limit.h"

namespace cardilo::lib {

using Error = std::optional<std::string>;

inline constexpr std::size_t kEventQueueCapacity = 10;

// Why the library could not be bound; `missingEntry` is set when the file loaded but lacks one.
struct LoadError {
  std::string text;
  std::string missingEntry;
  std::string hint;  // when the file did not load: where the program looked, and CARDILO_LIBRARY
};

// Loads the measurement library and binds all its entry points (device mode).
std::optional<LoadError> LoadLibrary();

// Reads the whole emulation file and switches to emulation mode.
Error EnableDeviceEmulation(const std::string& path);

bool DeviceEmulation();
bool IsOpen();

// The library's version text, fetched from the library on every call.
std::string Version();

// Identifies one successful Open, so that a late Close from its owner cannot close a later one.
using Lease = std::uint64_t;
inline constexpr Lease kAnyLease = 0;

// Opens the device (or starts the emulation). `lease` receives the token for Close.
Error Open(Lease* lease = nullptr);
// Closes the device (or stops the emulation started under `lease`).
void Close(Lease lease = kAnyLease);
// False once a later Open has succeeded: the holder of `lease` no longer owns the events.
bool IsLatestLease(Lease lease);

// Entry points called without the lock; in emulation mode they do nothing.
void Start();
void SetMode(std::int64_t mode);
void SetCount(std::int64_t count);
void SetDuration(std::int64_t seconds);
void SetECGDataRate(std::int64_t rate);

// ResultMessages waiting for the stream; one reader at a time.
EventQueue& Events();

// Device mode: the library may go silent when its device is gone (a pulled cable, a hub that
// resets, a device that hangs). While open, from a successful open or a start until a "results"
// message, a silence this long counts as a lost device: it is logged, the device is closed and
// the owner's queue ends (EventQueue::Ended), so that the stream says so and the next one opens
// afresh. Emulation is never watched: a replay that has ended stays silent and open.
inline constexpr std::chrono::milliseconds kSilenceLimit = core::kSilenceLimit;
inline constexpr std::chrono::milliseconds kSilenceCheckPeriod{100};
// The stream's error text for a device lost while open.
inline constexpr char kDeviceLost[] = "device lost";

// What the service knows of the device and what it has seen since the start; never opens or
// probes anything.
enum class DeviceState { kClosed, kOpen, kLost };
struct Health {
  DeviceState device = DeviceState::kClosed;
  std::optional<std::int64_t> lastMessageAgeMs;  // none: no message since the start
  std::uint64_t measurementsStarted = 0;
  std::uint64_t measurementsFinished = 0;  // analysed results
  std::uint64_t measurementsTooFew = 0;    // results with the too-few notice
  std::uint64_t devicesLost = 0;
  std::uint64_t driverNotAvailable = 0;  // failed opens by their error
  std::uint64_t cantOpen = 0;
  std::uint64_t unknownErrors = 0;
  std::uint64_t messagesDropped = 0;  // the queue was full
};
Health CurrentHealth();

// Whether ECG blocks are written to the log: only when CARDILO_LOG_ECG is "1" at start-up.
bool LogECG();
// Whether a message of the library goes to the log: every kind but ECG blocks, which are most of
// the bytes and health data nobody needs there (recordings keep them for support), unless LogECG.
bool LoggedMessage(std::string_view message);


}  // namespace cardilo::lib

// The two callbacks are exported by name from the program.
#ifdef _WIN32
#define CARDILO_PROGRAM_EXPORT __declspec(dllexport)
#else
#define CARDILO_PROGRAM_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Called by the library once per ResultMessage with a NUL-terminated UTF-8 text.
CARDILO_PROGRAM_EXPORT void dataCallback(const char* text, std::int32_t length);
// Writes a library log line to the default logger.
CARDILO_PROGRAM_EXPORT void logCallback(const char* text, std::int32_t length);
}
