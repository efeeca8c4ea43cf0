#pragma once
// Configuration of the simulated USB bridge library, read from environment variables when the
// library loads (and again on request from a test, see usbsim_control.h).
//
//   CARDILO_USBSIM_BRIDGES       number of attached bridges (default 1; 0 = none attached)
//   CARDILO_USBSIM_SERIAL_<i>    serial number of bridge i (default "SIM0000<i+1>", e.g. "SIM00001")
//   CARDILO_USBSIM_DEVICE[_<i>]  device name and firmware version, "NAME" or "NAME@VERSION" with the
//                                version in hex (default "RQ2710A@0100")
//   CARDILO_USBSIM_SOURCE[_<i>]  "synthetic[:bpm]" (default "synthetic:72") or "PATH[@RATE]", a recorded
//                                ECG of signed 16-bit little-endian samples at RATE Hz (default 360)
//   CARDILO_USBSIM_SPEED         frames per second as a multiple of 960 (default 1; 0 = frames come
//                                only when a test pumps them)
//   CARDILO_USBSIM_FAULTS[_<i>]  comma-separated faults, see BridgeFaults
// A variable with the suffix _<i> (0-based bridge index) overrides the one without it.
#include <cstdint>
#include <string>
#include <vector>

namespace usbsim {

struct BridgeFaults {
  bool noSerial = false;       // "no-serial": the serial number cannot be read
  bool openFails = false;      // "open-fail"
  bool closeFails = false;     // "close-fail"
  bool baudFails = false;      // "baud-fail"
  bool flushFails = false;     // "flush-fail"
  bool rxQueueFails = false;   // "rxqueue-fail"
  bool readFails = false;      // "read-fail"
  int writeFailsAfter = -1;    // "write-fail-after=N": writes after the first N fail (-1: never)
  int devInfoBytes = 32;       // "devinfo-bytes=N": the DEVINFO reply carries N payload bytes
  long corruptFrame = -1;      // "corrupt-frame=K": one byte of frame K after each start is flipped
  int garbageBytes = 0;        // "garbage=N": N bytes of noise in front of the first frame
  bool silent = false;         // "silent": the device answers nothing and never streams
  int rdac = 0x40;             // "rdac=N": status byte of type-7 frames
};

struct BridgeConfig {
  std::string serial;
  std::string deviceName = "RQ2710A";
  std::uint16_t version = 0x0100;
  std::string source = "synthetic:72";
  BridgeFaults faults;
};

struct SimConfig {
  double speed = 1.0;
  std::vector<BridgeConfig> bridges;
};

// Reads the configuration from the process environment. Unparsable values keep their defaults
// and are reported in `problems` (one text per problem).
SimConfig ReadConfig(std::vector<std::string>& problems);

// Parses one fault list into `faults`; false for an unknown fault or a bad number.
bool ParseFaults(const std::string& text, BridgeFaults& faults, std::string& problem);

}  // namespace usbsim
