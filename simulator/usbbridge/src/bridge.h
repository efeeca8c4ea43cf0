#pragma once
// One simulated USB-to-UART bridge with its device: the receive queue the host reads from, the
// open state, and the stream clock that turns elapsed time into data frames.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge_config.h"
#include "sim_device.h"

namespace usbsim {

// Status values of the bridge calls; only 0 (success) has a meaning for callers.
enum Status : int {
  kSuccess = 0,
  kNotFound = 1,
  kInvalidHandle = 2,
  kIoError = 3,
  kInvalidParameter = 4,
};

class Bridge {
 public:
  Bridge(const BridgeConfig& config, double speed);

  // Read without the lock: only the faults change after construction, through SetFaults.
  const BridgeConfig& config() const { return config_; }
  void SetFaults(const BridgeFaults& faults);
  bool open() const { return open_; }

  int Open();
  int Close();
  int SetBaudRate(DWORD baud);
  int Flush(bool transmit, bool receive);
  int Write(const std::uint8_t* bytes, DWORD count, DWORD* written);
  // Reads up to `wanted` bytes, waiting at most `timeoutMs` for them to arrive.
  int Read(std::uint8_t* out, DWORD wanted, DWORD* returned, DWORD timeoutMs);
  int QueuedBytes(DWORD* queued);

  // Test controls.
  int Pump(int frames);
  std::vector<std::uint8_t> Written();

 private:
  static constexpr std::size_t kQueueLimit = 64 * 1024;  // bytes the bridge holds before it drops

  void AdvanceLocked();
  void AppendLocked(const std::vector<std::uint8_t>& bytes);
  std::size_t QueuedLocked() const { return queue_.size() - readPos_; }

  BridgeConfig config_;
  double speed_;
  std::mutex mutex_;
  std::unique_ptr<SimDevice> device_;
  std::atomic<bool> open_ = false;
  int writes_ = 0;
  std::vector<std::uint8_t> written_;
  std::vector<std::uint8_t> queue_;
  std::size_t readPos_ = 0;
  bool streaming_ = false;
  LARGE_INTEGER streamStart_{};
  std::uint64_t framesDue_ = 0;  // frames the stream clock has released since the start
};

}  // namespace usbsim
