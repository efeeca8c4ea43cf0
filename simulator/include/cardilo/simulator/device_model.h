#pragma once
// The acquisition device as software, independent of the line it is reached through: command
// bytes in, reply bytes out, and while started a stream of data frames that the front-end paces.
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "cardilo/simulator/device_config.h"
#include "cardilo/simulator/frame_encoder.h"
#include "cardilo/simulator/signal_source.h"

namespace cardilo::simulator {

struct DeviceCounters {
  std::uint64_t commandBytes = 0;     // bytes received from the host
  std::uint64_t starts = 0;
  std::uint64_t stops = 0;           // stop command bytes received
  std::uint64_t stopsByFlush = 0;    // stops taken from a line flush (see PtyDevice)
  std::uint64_t deviceQueries = 0;    // answered or not
  std::uint64_t channelQueries = 0;
  std::uint64_t framesSent = 0;       // corrupted ones included
  std::uint64_t framesCorrupted = 0;
  std::uint64_t garbageBytes = 0;
};

class DeviceModel {
 public:
  DeviceModel(DeviceConfig config, std::unique_ptr<SignalSource> source, FaultConfig faults = {},
              std::uint64_t seed = 1);

  // Command bytes from the host, in any pieces (a channel query may arrive split). Replies are
  // appended to `out`. Unknown bytes are ignored.
  void OnHostBytes(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

  // Appends `count` frames, with the configured faults, when the device streams and is not
  // silent; otherwise appends nothing. Each frame takes the next sample of the source.
  void ProduceFrames(std::size_t count, std::vector<std::uint8_t>& out);

  // As after an earlier run that was never stopped.
  void StartStreaming() { streaming_ = true; }
  // A stop that the line lost on its way, as the front-end infers it; counted apart from stop
  // command bytes.
  void StopByFlush() {
    if (streaming_) ++counters_.stopsByFlush;
    streaming_ = false;
  }
  bool streaming() const { return streaming_; }

  const DeviceConfig& config() const { return config_; }
  const FaultConfig& faults() const { return faults_; }
  void SetFaults(const FaultConfig& faults) { faults_ = faults; }
  const DeviceCounters& counters() const { return counters_; }

  // The wire reply to a device or channel query, with reply faults applied.
  std::vector<std::uint8_t> DeviceReply() const;
  std::vector<std::uint8_t> ChannelReply(std::uint8_t channel) const;

 private:
  std::vector<std::uint8_t> Reply(std::uint8_t command, std::vector<std::uint8_t> payload) const;
  void OnCommand(std::uint8_t byte, std::vector<std::uint8_t>& out);

  DeviceConfig config_;
  std::unique_ptr<SignalSource> source_;
  FaultConfig faults_;
  FrameEncoder encoder_;
  std::mt19937_64 rng_;
  bool streaming_ = false;
  int channelQueryStep_ = 0;  // bytes of a channel query seen so far (0: none pending)
  std::uint8_t queriedChannel_ = 0;
  DeviceCounters counters_;
};

}  // namespace cardilo::simulator
