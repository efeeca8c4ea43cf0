#pragma once
// A simulated device on a pseudo-terminal (Linux): the host opens the terminal (or a symlink to
// it) as it would open a USB serial adapter. A thread answers commands and paces the frames.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cardilo/simulator/device_model.h"
#include "cardilo/simulator/signal_source.h"

namespace cardilo::simulator {

struct PtyDeviceOptions {
  DeviceConfig device = DeviceConfig::ForType(8);
  SourceSpec source = SyntheticEcgConfig{};
  FaultConfig faults;
  double speed = 1.0;              // frames at 960 per second times this
  std::uint64_t seed = 1;          // garbage and corruption
  std::filesystem::path link;      // symlink to the terminal; none when empty
  bool streaming = false;          // start as a device still streaming from an earlier run
  // A pseudo-terminal discards bytes the host wrote but the kernel has not yet passed on when the
  // host discards its pending output, so a stop command written right before such a flush (as the
  // hosts do) nearly always vanishes, where a real line would have carried it. With this set, a
  // host output flush while the device streams stops it (counted in stopsByFlush).
  bool flushStops = true;
  // Called on the device thread each time the terminal has taken the last byte of one or more
  // stream frames: how many frames the stream has handed over in full since it started (the
  // start command, or the device's start with `streaming`), and when the write that finished
  // them began (no byte of them can reach the host earlier). Frame n (from 0) carries
  // the host's sample n of that stream, so a benchmark can time each sample from here to
  // wherever it shows up. The device's lock is held: the callback must not call the device.
  std::function<void(std::uint64_t frames, std::chrono::steady_clock::time_point when)> onFramesWritten;
};

class PtyDevice {
 public:
  // Opens the terminal, makes the symlink (parent folders too; a stale symlink is replaced, any
  // other file there is an error) and starts the device thread. Throws std::system_error or
  // std::runtime_error when it cannot.
  explicit PtyDevice(const PtyDeviceOptions& options);
  // With a caller-made source instead of options.source.
  PtyDevice(const PtyDeviceOptions& options, std::unique_ptr<SignalSource> source);
  // Stops the thread, closes the terminal, removes the symlink.
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  const std::string& path() const { return path_; }               // e.g. /dev/pts/3
  const std::filesystem::path& link() const { return link_; }
  // The path a host should open: the symlink when there is one.
  std::string hostPath() const { return link_.empty() ? path_ : link_.string(); }

  void SetFaults(const FaultConfig& faults);
  // Pulls the plug now: the terminal is closed (the host reads EOF or EIO) and the symlink removed.
  void Unplug();
  bool unplugged() const { return unplugged_.load(); }
  bool streaming() const;
  DeviceCounters counters() const;

 private:
  void Run();
  void CloseLine();

  PtyDeviceOptions options_;
  std::string path_;
  std::filesystem::path link_;  // set once before the thread starts, then only read
  bool linkPlaced_ = false;     // the link is ours to remove; guarded by mutex_
  int master_ = -1;
  int slave_ = -1;  // held open so the line survives the host closing and reopening it
  mutable std::mutex mutex_;  // guards model_, the descriptors and the link
  std::unique_ptr<DeviceModel> model_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> unplugged_{false};
  std::thread thread_;
};

}  // namespace cardilo::simulator
