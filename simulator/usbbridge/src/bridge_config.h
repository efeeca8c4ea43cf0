#pragma once
// Configuration of the simulated USB bridge library, read from environment variables when the
// library is first used (and again on request from a test, see usbsim_control.h).
//
//   CARDILO_USBSIM_BRIDGES       number of attached bridges (default 1; 0 = none attached)
//   CARDILO_USBSIM_SERIAL_<i>    serial number of bridge i (default "SIM00001" for bridge 0, ...)
//   CARDILO_USBSIM_DEVICE[_<i>]  device name, optionally with the firmware version in hex:
//                                "RQ2710A" (default), "VELTAR@0300", or a name of no known type
//   CARDILO_USBSIM_SOURCE[_<i>]  "synthetic[:BPM[:HRV_MS[:SEED]]]" (default: 70 bpm, 40 ms, seed 1)
//                                or "PATH[@RATE[@GAIN]]": a recorded ECG of signed 16-bit
//                                little-endian samples at RATE Hz (default 360), GAIN device units
//                                per sample unit (default 1)
//   CARDILO_USBSIM_SPEED         stream rate as a multiple of 960 frames/s (default 1; 0 = frames
//                                come only when a test pumps them)
//   CARDILO_USBSIM_FAULTS[_<i>]  comma-separated faults, see ParseFaults
// A variable with the suffix _<i> (0-based bridge index) overrides the one without it.
#include <cstdint>
#include <string>
#include <vector>

#include "cardilo/simulator/device_config.h"
#include "cardilo/simulator/signal_source.h"

namespace usbsim {

// Faults of the bridge itself; the device's own faults are the device model's FaultConfig.
struct BridgeFaults {
  bool noSerial = false;       // "no-serial": the serial number cannot be read
  bool openFails = false;      // "open-fail"
  bool closeFails = false;     // "close-fail"
  bool baudFails = false;      // "baud-fail"
  bool flushFails = false;     // "flush-fail"
  bool rxQueueFails = false;   // "rxqueue-fail"
  bool readFails = false;      // "read-fail"
  int writeFailsAfter = -1;    // "write-fail-after=N": writes after the first N fail (-1: never)
  // "unplug-after=S": S seconds after the faults took effect the bridge is pulled out: it leaves
  // the device count and every call on its open handle fails (-1: never).
  double unplugAfterSeconds = -1;
};

struct Faults {
  BridgeFaults bridge;
  cardilo::simulator::FaultConfig device;
};

struct BridgeConfig {
  std::string serial;
  cardilo::simulator::DeviceConfig device = cardilo::simulator::DeviceConfig::ForType(8);
  cardilo::simulator::SourceSpec source = cardilo::simulator::SyntheticEcgConfig{};
  Faults faults;
};

struct SimConfig {
  double speed = 1.0;
  std::vector<BridgeConfig> bridges;
};

// Reads the configuration from the process environment. Values that cannot be understood keep
// their defaults and are reported in `problems` (one text per problem).
SimConfig ReadConfig(std::vector<std::string>& problems);

// Parses a fault list, e.g. "close-fail,corrupt-every=50":
//   bridge: no-serial, open-fail, close-fail, baud-fail, flush-fail, rxqueue-fail, read-fail,
//           write-fail-after=N, unplug-after=S
//   device: silent, corrupt-every=N, garbage-every=N, garbage-bytes=K, reply-payload=N (bytes of a
//           record reply's payload, 32 normally), reply-bytes=N (wire length, 66 normally)
// False for an unknown fault or a bad number, with the reason in `problem`.
bool ParseFaults(const std::string& text, Faults& faults, std::string& problem);

// "NAME" or "NAME@HEXVERSION": the device of that name's type with its defaults; a name of no
// known type gets the layout of type 8. False when the text is malformed.
bool ParseDevice(const std::string& text, cardilo::simulator::DeviceConfig& device);

bool ParseSource(const std::string& text, cardilo::simulator::SourceSpec& source);

// Settings file next to the DLL: NAME=VALUE lines for the CARDILO_USBSIM_* variables, used for a
// name the environment does not set.
inline constexpr const char* kSettingsFileName = "usbsim.env";

}  // namespace usbsim
