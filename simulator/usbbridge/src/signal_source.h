#pragma once
// ECG signal sources for the simulated device, in device units (the value the host decodes into
// slot 0), one value per frame at 960 frames per second.
#include <cstdint>
#include <memory>
#include <string>

namespace usbsim {

class SignalSource {
 public:
  virtual ~SignalSource() = default;
  virtual double Next() = 0;
};

// "synthetic[:bpm]" gives a seeded synthetic ECG; "path[@rate]" a recorded signal of signed
// 16-bit little-endian samples at `rate` Hz (default 360), resampled to 960 Hz and repeated.
// An unreadable file falls back to the synthetic signal and says so in `problem`.
std::unique_ptr<SignalSource> MakeSignalSource(const std::string& spec, std::string& problem);

}  // namespace usbsim
