#include "bridge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace usbsim {
namespace {

namespace sim = cardilo::simulator;

std::unique_ptr<sim::SignalSource> MakeSignal(const sim::SourceSpec& source) {
  try {
    return sim::MakeSource(source);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "SiUSBXp (simulated): %s; using the synthetic ECG\n", error.what());
    return sim::MakeSource(sim::SyntheticEcgConfig{});
  }
}

}  // namespace

Bridge::Bridge(BridgeConfig config, double speed, std::uint64_t seed)
    : config_(std::move(config)), speed_(speed), seed_(seed) {
  ArmUnplugLocked();
}

void Bridge::ArmUnplugLocked() {
  unplugAt_.reset();
  const double seconds = config_.faults.bridge.unplugAfterSeconds;
  if (seconds >= 0)
    unplugAt_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

bool Bridge::PulledLocked() const { return unplugAt_ && std::chrono::steady_clock::now() >= *unplugAt_; }

bool Bridge::Attached() {
  std::lock_guard lock(mutex_);
  return !PulledLocked();
}

std::optional<std::string> Bridge::Serial() {
  std::lock_guard lock(mutex_);
  if (config_.faults.bridge.noSerial) return std::nullopt;
  return config_.serial;
}

int Bridge::Open() {
  std::lock_guard lock(mutex_);
  if (PulledLocked()) return kNotFound;
  if (config_.faults.bridge.openFails || open_) return kIoError;
  // The device is powered by the bus, not by the bridge's handle: one that was left streaming
  // when the bridge was closed streams on.
  if (!device_)
    device_ = std::make_unique<sim::DeviceModel>(config_.device, MakeSignal(config_.source), config_.faults.device, seed_);
  if (speed_ > 0) {
    pacer_.emplace(speed_);
    pacer_->Restart(sim::FramePacer::Clock::now());
  }
  writes_ = 0;
  written_.clear();
  queue_.clear();
  readPos_ = 0;
  open_ = true;
  return kSuccess;
}

int Bridge::Close() {
  std::lock_guard lock(mutex_);
  if (!open_) return kInvalidHandle;
  // The handle of a pulled-out bridge is released as usual; only its I/O fails.
  if (config_.faults.bridge.closeFails && !PulledLocked()) return kIoError;
  open_ = false;
  queue_.clear();
  readPos_ = 0;
  return kSuccess;
}

int Bridge::SetBaudRate(DWORD baud) {
  std::lock_guard lock(mutex_);
  if (!open_) return kInvalidHandle;  // closed by another thread meanwhile
  if (config_.faults.bridge.baudFails || PulledLocked()) return kIoError;
  return baud == 0 ? kInvalidParameter : kSuccess;
}

int Bridge::Flush(bool /*transmit*/, bool receive) {
  std::lock_guard lock(mutex_);
  if (!open_) return kInvalidHandle;  // closed by another thread meanwhile
  if (config_.faults.bridge.flushFails || PulledLocked()) return kIoError;
  AdvanceLocked();
  if (receive) {
    queue_.clear();
    readPos_ = 0;
  }
  return kSuccess;
}

int Bridge::Write(const std::uint8_t* bytes, DWORD count, DWORD* written) {
  std::lock_guard lock(mutex_);
  if (written != nullptr) *written = 0;
  if (!open_) return kInvalidHandle;
  if (bytes == nullptr || count == 0) return kInvalidParameter;
  const int failAfter = config_.faults.bridge.writeFailsAfter;
  if ((failAfter >= 0 && writes_ >= failAfter) || PulledLocked()) return kIoError;
  ++writes_;
  AdvanceLocked();  // frames sent before the command arrives stay in front of its answer
  written_.insert(written_.end(), bytes, bytes + count);
  const bool wasStreaming = device_->streaming();
  std::vector<std::uint8_t> reply;
  device_->OnHostBytes({bytes, count}, reply);
  AppendLocked(reply);
  if (!wasStreaming && device_->streaming() && pacer_) pacer_->Restart(sim::FramePacer::Clock::now());
  if (written != nullptr) *written = count;
  return kSuccess;
}

int Bridge::Read(std::uint8_t* out, DWORD wanted, DWORD* returned, DWORD timeoutMs) {
  if (returned != nullptr) *returned = 0;
  if (out == nullptr || returned == nullptr) return kInvalidParameter;
  const DWORD started = GetTickCount();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!open_) return kInvalidHandle;
      if (config_.faults.bridge.readFails || PulledLocked()) return kIoError;
      AdvanceLocked();
      // Without a paced stream nothing more can arrive: answer at once instead of at the time-out.
      const bool more = device_->streaming() && pacer_;
      if (QueuedLocked() >= wanted || !more || GetTickCount() - started >= timeoutMs) {
        const std::size_t count = std::min<std::size_t>(wanted, QueuedLocked());
        std::memcpy(out, queue_.data() + readPos_, count);
        readPos_ += count;
        *returned = static_cast<DWORD>(count);
        return kSuccess;
      }
    }
    Sleep(2);
  }
}

int Bridge::QueuedBytes(DWORD* queued) {
  std::lock_guard lock(mutex_);
  if (!open_) return kInvalidHandle;  // closed by another thread meanwhile
  if (config_.faults.bridge.rxQueueFails || PulledLocked()) return kIoError;
  AdvanceLocked();
  *queued = static_cast<DWORD>(QueuedLocked());
  return kSuccess;
}

void Bridge::SetFaults(const Faults& faults) {
  std::lock_guard lock(mutex_);
  if (PulledLocked()) {
    // Plugged in again: the old handle died with the unplug, and the device starts unpowered.
    open_ = false;
    device_.reset();
    queue_.clear();
    readPos_ = 0;
  }
  config_.faults = faults;
  ArmUnplugLocked();
  if (device_) device_->SetFaults(faults.device);
}

int Bridge::Pump(int frames) {
  std::lock_guard lock(mutex_);
  if (!open_ || PulledLocked() || !device_->streaming() || frames <= 0) return 0;
  std::vector<std::uint8_t> bytes;
  device_->ProduceFrames(static_cast<std::size_t>(frames), bytes);
  AppendLocked(bytes);
  return frames;
}

std::vector<std::uint8_t> Bridge::Written() {
  std::lock_guard lock(mutex_);
  return written_;
}

void Bridge::AdvanceLocked() {
  if (!open_ || !pacer_ || !device_->streaming()) return;
  const std::size_t due = pacer_->Due(sim::FramePacer::Clock::now());
  if (due == 0) return;
  std::vector<std::uint8_t> bytes;
  device_->ProduceFrames(due, bytes);
  AppendLocked(bytes);
}

void Bridge::AppendLocked(const std::vector<std::uint8_t>& bytes) {
  if (readPos_ > 0) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(readPos_));
    readPos_ = 0;
  }
  const std::size_t room = kQueueLimit - std::min(kQueueLimit, queue_.size());
  queue_.insert(queue_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
}

}  // namespace usbsim
