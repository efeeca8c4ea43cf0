#pragma once
// One simulated USB-to-UART bridge with the device model behind it: the receive queue the host
// reads from, the open state, and the pacer that turns elapsed time into data frames.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge_config.h"
#include "cardilo/simulator/device_model.h"
#include "cardilo/simulator/frame_pacer.h"

namespace usbsim {

// Status values of the bridge calls; callers rely only on 0 meaning success.
enum Status : int {
  kSuccess = 0,
  kNotFound = 1,
  kInvalidHandle = 2,
  kIoError = 3,
  kInvalidParameter = 4,
};

class Bridge {
 public:
  // speed 0: frames only through Pump.
  Bridge(BridgeConfig config, double speed, std::uint64_t seed);

  bool open() const { return open_; }
  // False once the bridge has been pulled out (fault "unplug-after"): it is not in the count.
  bool Attached();
  // Empty when the serial number cannot be read (fault "no-serial").
  std::optional<std::string> Serial();

  int Open();
  int Close();
  int SetBaudRate(DWORD baud);
  int Flush(bool transmit, bool receive);
  int Write(const std::uint8_t* bytes, DWORD count, DWORD* written);
  // Reads up to `wanted` bytes, waiting at most `timeoutMs` for them while the device streams.
  int Read(std::uint8_t* out, DWORD wanted, DWORD* returned, DWORD timeoutMs);
  int QueuedBytes(DWORD* queued);

  // Test controls. Bridge faults act at once, device faults on the open device too.
  void SetFaults(const Faults& faults);
  int Pump(int frames);
  std::vector<std::uint8_t> Written();

 private:
  // Bytes the bridge holds before it drops what arrives, as a real bridge's buffer overflows.
  static constexpr std::size_t kQueueLimit = 64 * 1024;

  void AdvanceLocked();
  void AppendLocked(const std::vector<std::uint8_t>& bytes);
  std::size_t QueuedLocked() const { return queue_.size() - readPos_; }
  bool PulledLocked() const;
  void ArmUnplugLocked();

  std::mutex mutex_;
  BridgeConfig config_;
  double speed_;
  std::uint64_t seed_;
  std::atomic<bool> open_ = false;
  // Made at the first open and kept across closes, streaming or not, as a device on the bus is.
  std::unique_ptr<cardilo::simulator::DeviceModel> device_;
  std::optional<cardilo::simulator::FramePacer> pacer_;
  int writes_ = 0;
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> queue_;
  std::size_t readPos_ = 0;
  // When the bridge is pulled out (fault "unplug-after"); none: it stays attached.
  std::optional<std::chrono::steady_clock::time_point> unplugAt_;
};

}  // namespace usbsim
