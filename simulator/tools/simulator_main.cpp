// simulator: runs a simulated acquisition device on a pseudo-terminal until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "cardilo/protocol/device_types.h"
#include "cardilo/simulator/pty_device.h"

namespace {

using namespace cardilo::simulator;

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

constexpr const char* kUsage = R"(usage: simulator [options]
Runs a simulated acquisition device on a pseudo-terminal until SIGINT or SIGTERM.

Line:
  --link PATH          symlink to the terminal (parent folders are made), e.g. /tmp/cardilo-sim/ttyUSB0
  --speed X            frames at 960/s times X (default 1)
Device:
  --type N             device type 1..12 (default 8, the serial layout)
  --name TEXT          device name in DEVINFO instead of the type's name (at most 8 characters)
  --version HEX        firmware version, e.g. 0x0470 (default 0x0210; 0x0470 for type 7)
  --streaming          start streaming, as a device left running by an earlier session
Signal (synthetic ECG unless --record):
  --hr BPM             mean heart rate (default 70)
  --hrv MS             R-R standard deviation in ms (default 40)
  --seed N             seed of intervals, noise and faults (default 1)
  --amplitude U        R peak in device units (default 400)
  --noise U            white noise SD in device units (default 2)
  --wander U           0.25 Hz baseline wander amplitude (default 15)
  --mains U            50 Hz interference amplitude (default 0)
  --record FILE        recorded ECG: signed 16-bit little-endian samples, no header
  --record-rate HZ     sample rate of the record (default 360)
  --gain G             device units per record unit (default 1)
  --record-start S     start S seconds into the record (default 0)
Faults:
  --garbage-every N    after every N-th frame send random bytes
  --garbage-bytes K    how many (default 3)
  --corrupt-every N    flip one bit in every N-th frame
  --silent             answer nothing, send nothing
  --reply-bytes N      wire length of record replies (default 66; 65 and 67 are faults)
  --reply-payload N    payload bytes of record replies (default 32)
  --unplug-after S     drop the line after S seconds and exit
)";

struct UsageError {
  std::string message;
};

template <class T>
T Number(std::string_view option, std::string_view text, int base = 10) {
  T value{};
  const char* first = text.data();
  const char* last = first + text.size();
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>) {
    r = std::from_chars(first, last, value);
  } else {
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
      first += 2;
    r = std::from_chars(first, last, value, base);
  }
  if (r.ec != std::errc() || r.ptr != last || first == last)
    throw UsageError{"bad value for " + std::string(option) + ": " + std::string(text)};
  return value;
}

PtyDeviceOptions Parse(int argc, char** argv) {
  PtyDeviceOptions options;
  SyntheticEcgConfig synthetic;
  RecordConfig record;
  bool useRecord = false;
  int type = 8;
  std::optional<std::string> name;
  std::optional<std::uint16_t> version;
  int replyBytes = 66, replyPayload = 32;

  for (int i = 1; i < argc; ++i) {
    const std::string_view opt = argv[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) throw UsageError{std::string(opt) + " needs a value"};
      return argv[++i];
    };
    if (opt == "--help" || opt == "-h") { std::cout << kUsage; std::exit(0); }
    else if (opt == "--link") options.link = std::string(value());
    else if (opt == "--speed") options.speed = Number<double>(opt, value());
    else if (opt == "--type") type = Number<int>(opt, value());
    else if (opt == "--name") name = std::string(value());
    else if (opt == "--version") version = Number<std::uint16_t>(opt, value(), 16);
    else if (opt == "--streaming") options.streaming = true;
    else if (opt == "--hr") synthetic.heartRate = Number<double>(opt, value());
    else if (opt == "--hrv") synthetic.hrvMs = Number<double>(opt, value());
    else if (opt == "--seed") options.seed = synthetic.seed = Number<std::uint64_t>(opt, value());
    else if (opt == "--amplitude") synthetic.amplitude = Number<double>(opt, value());
    else if (opt == "--noise") synthetic.noise = Number<double>(opt, value());
    else if (opt == "--wander") synthetic.wander = Number<double>(opt, value());
    else if (opt == "--mains") synthetic.mains = Number<double>(opt, value());
    else if (opt == "--record") { record.path = std::string(value()); useRecord = true; }
    else if (opt == "--record-rate") record.sampleRate = Number<double>(opt, value());
    else if (opt == "--gain") record.gain = Number<double>(opt, value());
    else if (opt == "--record-start") record.startSeconds = Number<double>(opt, value());
    else if (opt == "--garbage-every") options.faults.garbageEvery = Number<std::uint32_t>(opt, value());
    else if (opt == "--garbage-bytes") options.faults.garbageBytes = Number<std::uint32_t>(opt, value());
    else if (opt == "--corrupt-every") options.faults.corruptEvery = Number<std::uint32_t>(opt, value());
    else if (opt == "--silent") options.faults.silent = true;
    else if (opt == "--reply-bytes") replyBytes = Number<int>(opt, value());
    else if (opt == "--reply-payload") replyPayload = Number<int>(opt, value());
    else if (opt == "--unplug-after") options.faults.unplugAfterSeconds = Number<double>(opt, value());
    else throw UsageError{"unknown option " + std::string(opt)};
  }

  if (type < cardilo::protocol::kMinDevType || type > cardilo::protocol::kMaxDevType)
    throw UsageError{"--type must lie in 1..12"};
  if (replyPayload < 0 || replyPayload > 1000) throw UsageError{"--reply-payload must lie in 0..1000"};
  if (replyBytes < 0 || replyBytes > 4000) throw UsageError{"--reply-bytes must lie in 0..4000"};
  if (name && name->size() > 8) throw UsageError{"--name takes at most 8 characters"};
  if (!(options.speed > 0)) throw UsageError{"--speed must be positive"};
  options.device = DeviceConfig::ForType(type);
  if (name) cardilo::protocol::SetDeviceName(options.device.info, *name);
  if (version) options.device.info.Version = *version;
  options.faults.replyPayloadDelta = replyPayload - 32;
  options.faults.replyExtraBytes = replyBytes - (2 + 2 * replyPayload);
  if (useRecord) options.source = record;
  else options.source = synthetic;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  PtyDeviceOptions options;
  try {
    options = Parse(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "simulator: " << e.message << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "simulator: " << e.what() << "\n";
    return 2;
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    PtyDevice device(options);
    const auto& info = options.device.info;
    std::cout << "simulator: " << cardilo::protocol::DeviceName(info) << " (type " << options.device.type
              << ", frame " << options.device.frameSize() << " bytes) on " << device.path();
    if (!device.link().empty()) std::cout << " as " << device.link().string();
    std::cout << ", speed " << options.speed << std::endl;
    while (!gStop && !device.unplugged())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto c = device.counters();
    std::cout << "simulator: " << (device.unplugged() ? "unplugged" : "stopped") << " after "
              << c.framesSent << " frames (" << c.framesCorrupted << " corrupted, " << c.garbageBytes
              << " garbage bytes), " << c.starts << " starts, " << c.stops << " stops (" << c.stopsByFlush << " more by flush), "
              << c.deviceQueries << " device queries" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "simulator: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
