// Open/close bookkeeping, the event queue and emulation: the same on every platform.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "cardilo/binding/binding.h"
#include "cardilo/binding/emulation.h"
#include "cardilo/binding/loader.h"
#include "cardilo/binding/message_kind.h"
#include "cardilo/log/logger.h"

namespace cardilo::lib {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

std::int64_t NowTicks() { return Clock::now().time_since_epoch().count(); }

struct Counters {
  std::atomic<std::uint64_t> started{0}, finished{0}, tooFew{0}, lost{0}, driverNotAvailable{0}, cantOpen{0},
      unknown{0}, dropped{0};
};

struct Binding {
  std::mutex lock;                 // held for the whole of Open and Close
  std::atomic<bool> isOpen{false};
  // The silence watchdog (device mode): armed while a message is due, and since when it counts.
  std::atomic<bool> armed{false};
  std::atomic<std::int64_t> silentSince{0};
  std::atomic<bool> lost{false};  // the last open ended by a loss, and none has succeeded since
  std::atomic<std::int64_t> lastMessage{kNever};
  Counters counters;
  std::atomic<bool> deviceEmulation{false};
  std::string emulationData;
  std::unique_ptr<EmulationRun> emulation;  // the latest run; guarded by `lock`
  std::atomic<Lease> lastLease{0};
  EventQueue events{kEventQueueCapacity};
};

Binding& State() {
  static Binding* binding = new Binding;  // outlives static destruction: library threads may call back late
  return *binding;
}

// The library takes 32-bit integers; out-of-range requests saturate so that its own clamping
// still sees the intended side instead of a wrapped value.
std::int32_t ToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

void ForwardData(const char* text, std::int32_t length) { dataCallback(text, length); }
void ForwardLog(const char* text, std::int32_t length) { logCallback(text, length); }

// Every message of the library or the replay passes here on its way to the queue.
void Deliver(std::string text) {
  Binding& b = State();
  b.lastMessage = NowTicks();
  b.silentSince = b.lastMessage.load();
  const MessageKind kind = ClassifyMessage(text);
  switch (kind) {
    case MessageKind::kStart: ++b.counters.started; break;
    case MessageKind::kResults: ++b.counters.finished; break;
    case MessageKind::kTooFew: ++b.counters.tooFew; break;
    default: break;
  }
  // After results the library legitimately goes silent until the next start.
  if (IsResults(kind)) b.armed = false;
  if (!b.events.Offer(std::move(text))) ++b.counters.dropped;
}

void Arm() {
  Binding& b = State();
  b.silentSince = NowTicks();
  b.armed = true;
}

// One look of the watchdog: closes the device when it has been silent too long while armed.
void CheckSilence() {
  Binding& b = State();
  if (!b.armed || !b.isOpen) return;  // cheap look first; decided under the lock
  std::lock_guard guard(b.lock);
  if (b.deviceEmulation || !b.armed || !b.isOpen) return;
  if (Clock::duration(NowTicks() - b.silentSince) < kSilenceLimit) return;
  static_assert(kSilenceLimit == std::chrono::seconds(2), "the log line names the limit");
  log::Default().Print("device lost: no data from the library for 2 s");
  b.armed = false;
  platform::Close();
  log::Default().Print("device closed");
  b.isOpen = false;
  b.lost = true;
  ++b.counters.lost;
  b.events.End(b.lastLease);
}

// The watchdog's task lives as long as the process, like the binding; started at the first open.
void StartWatchdog() {
  static std::once_flag started;
  std::call_once(started, [] {
    std::thread([] {
      for (;;) {
        std::this_thread::sleep_for(kSilenceCheckPeriod);
        CheckSilence();
      }
    }).detach();
  });
}

void CountOpenFailure(int code) {
  Counters& c = State().counters;
  ++(code == 1 ? c.driverNotAvailable : code == 2 ? c.cantOpen : c.unknown);
}

// The whole file. A stream copy would end quietly at the first failing read, so that a
// directory or a failing disk would pass for an empty recording: every read is checked here.
Error ReadWholeFile(const std::string& path, std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "open " + path + ": " + std::strerror(errno);
  char buffer[64 * 1024];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  int failure = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (failure != 0) return "read " + path + ": " + std::strerror(failure);
  return std::nullopt;
}

}  // namespace

std::optional<LoadError> LoadLibrary() { return platform::Load(); }

Error EnableDeviceEmulation(const std::string& path) {
  std::string content;
  if (Error error = ReadWholeFile(path, content)) return error;

  Binding& b = State();
  {
    std::lock_guard guard(b.lock);
    b.emulation.reset();
    b.emulationData = std::move(content);
    b.deviceEmulation = true;
  }
  log::Default().Print("running in device emulation mode");
  return std::nullopt;
}

bool DeviceEmulation() { return State().deviceEmulation; }
bool IsOpen() { return State().isOpen; }

std::string Version() {
  if (DeviceEmulation()) return "";
  const char* text = platform::Version();
  return text ? std::string(text) : std::string();
}

Error Open(Lease* lease) {
  Binding& b = State();
  std::lock_guard guard(b.lock);
  if (b.isOpen) return "device already open";

  // From here on only this open's stream may read the queue, messages sent during the
  // library's open included; a stream of an earlier open is no longer woken for any.
  Lease next = b.lastLease + 1;
  b.events.SetOwner(next);

  if (b.deviceEmulation) {
    b.emulation.reset();  // a run that ended on its own: its task is finishing or gone
    b.lost = false;
    b.lastLease = next;
    // Set before the task starts: a short file can end, and clear it, before the start returns.
    b.isOpen = true;
    try {
      b.emulation = std::make_unique<EmulationRun>(
          b.emulationData, [](std::string line) { Deliver(std::move(line)); },
          [&b] {
            log::Default().Print("EOF");
            b.isOpen = false;
          });
    } catch (const std::exception& e) {
      // No task, nothing open: the next Open starts afresh.
      b.isOpen = false;
      log::Default().Print(std::string("device emulation: can't start: ") + e.what());
      CountOpenFailure(-1);
      return "unknown error";
    }
    if (lease) *lease = next;
    return std::nullopt;
  }

  StartWatchdog();
  int code = platform::Open(&ForwardData, &ForwardLog);
  if (code != 0) CountOpenFailure(code);
  switch (code) {
    case 0:
      Arm();
      b.lost = false;
      b.isOpen = true;
      b.lastLease = next;
      if (lease) *lease = next;
      log::Default().Print("device opened");
      return std::nullopt;
    case 1:
      return "device driver not available";
    case 2:
      return "can't open device";
    default:
      return "unknown error";
  }
}

void Close(Lease lease) {
  Binding& b = State();
  std::lock_guard guard(b.lock);
  if (!b.deviceEmulation) {
    // The owner of an open that the watchdog has closed already (or a later open has replaced)
    // must not close again.
    if (lease != kAnyLease && (lease != b.lastLease || !b.isOpen)) return;
    b.armed = false;
    platform::Close();
    log::Default().Print("device closed");
    b.isOpen = false;
    return;
  }
  // A close from the owner of a run that has already ended must not stop a newer run.
  if (lease != kAnyLease && lease != b.lastLease) return;
  // Stops a running replay, or joins the task of one that ended on its own, which would
  // otherwise be left unjoined until the next open.
  try {
    if (b.emulation) b.emulation->Stop();
  } catch (const std::exception& e) {
    log::Default().Print(std::string("device emulation: can't stop: ") + e.what());
  }
  b.isOpen = false;
}

void Start() {
  if (DeviceEmulation()) return;
  // A start makes the library stream again, also after results: watched from now on.
  if (State().isOpen) Arm();
  platform::Start();
}
void SetMode(std::int64_t mode) {
  if (!DeviceEmulation()) platform::SetMode(ToInt32(mode));
}
void SetCount(std::int64_t count) {
  if (!DeviceEmulation()) platform::SetCount(ToInt32(count));
}
void SetDuration(std::int64_t seconds) {
  if (!DeviceEmulation()) platform::SetDuration(ToInt32(seconds));
}
void SetECGDataRate(std::int64_t rate) {
  if (!DeviceEmulation()) platform::SetECGDataRate(ToInt32(rate));
}

bool IsLatestLease(Lease lease) { return lease == State().lastLease; }

EventQueue& Events() { return State().events; }

Health CurrentHealth() {
  Binding& b = State();
  Health h;
  h.device = b.isOpen ? DeviceState::kOpen : b.lost ? DeviceState::kLost : DeviceState::kClosed;
  if (std::int64_t last = b.lastMessage; last != kNever)
    h.lastMessageAgeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(NowTicks() - last)).count();
  const Counters& c = b.counters;
  h.measurementsStarted = c.started;
  h.measurementsFinished = c.finished;
  h.measurementsTooFew = c.tooFew;
  h.devicesLost = c.lost;
  h.driverNotAvailable = c.driverNotAvailable;
  h.cantOpen = c.cantOpen;
  h.unknownErrors = c.unknown;
  h.messagesDropped = c.dropped;
  return h;
}

bool LogECG() {
  static const bool enabled = [] {
    const char* value = std::getenv("CARDILO_LOG_ECG");
    return value && std::string_view(value) == "1";
  }();
  return enabled;
}

bool LoggedMessage(std::string_view message) { return ClassifyMessage(message) != MessageKind::kEcg || LogECG(); }

}  // namespace cardilo::lib

extern "C" void dataCallback(const char* text, std::int32_t /*length: the text ends at its NUL*/) {
  if (!text) return;
  // One copy for the queue; the log line is written from the library's text, still valid here.
  std::string_view message(text);
  cardilo::lib::Deliver(std::string(message));
  if (cardilo::lib::LoggedMessage(message)) cardilo::log::Default().Print(message);
}

extern "C" void logCallback(const char* text, std::int32_t length) {
  if (!text) return;
  std::size_t size = length >= 0 ? ::strnlen(text, static_cast<std::size_t>(length)) : std::strlen(text);
  cardilo::log::Default().Print(std::string_view(text, size));
}
