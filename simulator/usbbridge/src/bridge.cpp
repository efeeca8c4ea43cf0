#include "bridge.h"

#include <algorithm>
#include <cstring>

namespace usbsim {
namespace {

constexpr double kFramesPerSecond = 960.0;

double SecondsSince(const LARGE_INTEGER& start) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

Bridge::Bridge(const BridgeConfig& config, double speed) : config_(config), speed_(speed) {}

void Bridge::SetFaults(const BridgeFaults& faults) {
  std::lock_guard lock(mutex_);
  config_.faults = faults;
}

int Bridge::Open() {
  std::lock_guard lock(mutex_);
  if (config_.faults.openFails || open_) return kIoError;
  device_ = MakeDevice(config_);
  open_ = true;
  writes_ = 0;
  written_.clear();
  queue_.clear();
  readPos_ = 0;
  streaming_ = false;
  return kSuccess;
}

int Bridge::Close() {
  std::lock_guard lock(mutex_);
  if (!open_) return kInvalidHandle;
  if (config_.faults.closeFails) return kIoError;
  open_ = false;
  device_.reset();
  queue_.clear();
  readPos_ = 0;
  return kSuccess;
}

int Bridge::SetBaudRate(DWORD baud) {
  std::lock_guard lock(mutex_);
  if (config_.faults.baudFails) return kIoError;
  return baud == 0 ? kInvalidParameter : kSuccess;
}

int Bridge::Flush(bool /*transmit*/, bool receive) {
  std::lock_guard lock(mutex_);
  if (config_.faults.flushFails) return kIoError;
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
  if (bytes == nullptr || count == 0) return kInvalidParameter;
  if (config_.faults.writeFailsAfter >= 0 && writes_ >= config_.faults.writeFailsAfter) return kIoError;
  ++writes_;
  AdvanceLocked();
  written_.insert(written_.end(), bytes, bytes + count);
  std::vector<std::uint8_t> reply;
  device_->Receive({bytes, count}, reply);
  AppendLocked(reply);
  if (device_->Streaming() && !streaming_) {
    streaming_ = true;
    QueryPerformanceCounter(&streamStart_);
    framesDue_ = 0;
  }
  streaming_ = device_->Streaming();
  if (written != nullptr) *written = count;
  return kSuccess;
}

int Bridge::Read(std::uint8_t* out, DWORD wanted, DWORD* returned, DWORD timeoutMs) {
  if (returned != nullptr) *returned = 0;
  if (out == nullptr || returned == nullptr) return kInvalidParameter;
  if (config_.faults.readFails) return kIoError;
  const DWORD started = GetTickCount();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      AdvanceLocked();
      const bool more = streaming_ && speed_ > 0;  // nothing else can arrive without a stream
      if (QueuedLocked() >= wanted || !more || GetTickCount() - started >= timeoutMs) {
        const std::size_t count = std::min<std::size_t>(wanted, QueuedLocked());
        std::memcpy(out, queue_.data() + readPos_, count);
        readPos_ += count;
        if (readPos_ == queue_.size()) {
          queue_.clear();
          readPos_ = 0;
        }
        *returned = static_cast<DWORD>(count);
        return kSuccess;
      }
    }
    Sleep(2);
  }
}

int Bridge::QueuedBytes(DWORD* queued) {
  std::lock_guard lock(mutex_);
  if (config_.faults.rxQueueFails) return kIoError;
  AdvanceLocked();
  *queued = static_cast<DWORD>(QueuedLocked());
  return kSuccess;
}

int Bridge::Pump(int frames) {
  std::lock_guard lock(mutex_);
  if (!open_ || !device_->Streaming() || frames <= 0) return 0;
  std::vector<std::uint8_t> bytes;
  device_->Stream(static_cast<std::uint64_t>(frames), bytes);
  AppendLocked(bytes);
  return frames;
}

std::vector<std::uint8_t> Bridge::Written() {
  std::lock_guard lock(mutex_);
  return written_;
}

void Bridge::AdvanceLocked() {
  if (!open_ || !streaming_ || speed_ <= 0) return;
  const auto due = static_cast<std::uint64_t>(SecondsSince(streamStart_) * kFramesPerSecond * speed_);
  if (due <= framesDue_) return;
  std::uint64_t frames = due - framesDue_;
  framesDue_ = due;
  // Frames that cannot fit into the bridge's buffer are lost on the way, as on a real bridge.
  const std::uint64_t room = (kQueueLimit - std::min(kQueueLimit, QueuedLocked())) / 7 + 1;
  if (frames > room) {
    device_->Skip(frames - room);
    frames = room;
  }
  std::vector<std::uint8_t> bytes;
  device_->Stream(frames, bytes);
  AppendLocked(bytes);
}

void Bridge::AppendLocked(const std::vector<std::uint8_t>& bytes) {
  if (readPos_ > 0 && readPos_ >= queue_.size() / 2) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(readPos_));
    readPos_ = 0;
  }
  const std::size_t room = kQueueLimit - std::min(kQueueLimit, QueuedLocked());
  queue_.insert(queue_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
}

}  // namespace usbsim
