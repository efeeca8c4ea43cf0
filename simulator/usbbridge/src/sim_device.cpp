// The simulated acquisition device: answers the query commands with its records in transfer
// form and streams frames of its device type, each closed by its CRC-8.
#include "sim_device.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cardilo/protocol/commands.h"
#include "cardilo/protocol/crc8.h"
#include "cardilo/protocol/device_types.h"
#include "cardilo/protocol/records.h"
#include "cardilo/protocol/transfer_form.h"
#include "signal_source.h"

namespace usbsim {
namespace {

namespace proto = cardilo::protocol;

void PutSample(std::uint8_t* at, long value) {
  value = std::lround(std::fmin(std::fmax(static_cast<double>(value), -8388608.0), 8388607.0));
  const auto bits = static_cast<std::uint32_t>(value);
  at[0] = bits & 0xFF;
  at[1] = (bits >> 8) & 0xFF;
  at[2] = (bits >> 16) & 0xFF;
}

long Raw(double units, double scale) { return std::lround(units * 4096.0 * scale); }

class Device : public SimDevice {
 public:
  explicit Device(const BridgeConfig& config) : config_(config) {
    proto::SetDeviceName(info_, config.deviceName);
    info_.Version = config.version;
    info_.Date = {16, 12, 2026};
    info_.MaxChans = 2;
    info_.ADC = 24;
    info_.MaxSamp = 960;
    // An unknown name still streams something: the host refuses it before it starts.
    const auto choice = proto::ChooseDeviceType(info_);
    type_ = choice.type != 0 ? choice.type : proto::kSerialDevType;
    frameSize_ = proto::FrameSizeFor(type_, config.version);
    if (frameSize_ == 0) frameSize_ = proto::kSerialFrameSize;
    std::string problem;
    source_ = MakeSignalSource(config.source, problem);
    if (!problem.empty()) std::fprintf(stderr, "SiUSBXp (simulated): %s\n", problem.c_str());
  }

  void Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& reply) override {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::uint8_t command = bytes[i];
      if (config_.faults.silent) continue;
      if (command == proto::CMD_START) {
        if (!streaming_) {
          streaming_ = true;
          framesSent_ = 0;
          garbageLeft_ = config_.faults.garbageBytes;
        }
      } else if (command == proto::CMD_STOP) {
        streaming_ = false;
      } else if (command == proto::CMD_QUERY_DEVICE) {
        AnswerDeviceQuery(reply);
      } else if (command == proto::CMD_QUERY_CHANNEL && bytes.size() - i >= 3) {
        AnswerChannelQuery(bytes[i + 1], reply);
        i += 2;
      }
    }
  }

  bool Streaming() const override { return streaming_; }

  void Stream(std::uint64_t frames, std::vector<std::uint8_t>& out) override {
    if (!streaming_) return;
    for (; garbageLeft_ > 0; --garbageLeft_) out.push_back(static_cast<std::uint8_t>(0x5A + garbageLeft_ * 7));
    for (std::uint64_t n = 0; n < frames; ++n) {
      std::uint8_t frame[proto::kMaxFrameSize];
      Encode(source_->Next(), frame);
      if (static_cast<long long>(framesSent_) == config_.faults.corruptFrame) frame[1] ^= 0x10;
      out.insert(out.end(), frame, frame + frameSize_);
      ++framesSent_;
    }
  }

  void Skip(std::uint64_t frames) override {
    for (std::uint64_t n = 0; n < frames; ++n) source_->Next();
    framesSent_ += frames;
  }

 private:
  void AnswerDeviceQuery(std::vector<std::uint8_t>& reply) {
    const auto payload = proto::SerializeDevInfo(info_);
    std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
    bytes.resize(static_cast<std::size_t>(config_.faults.devInfoBytes), 0);  // a wrong-length reply on request
    const auto wire = proto::EncodeRecordReply(bytes, 0x90);
    reply.insert(reply.end(), wire.begin(), wire.end());
  }

  void AnswerChannelQuery(std::uint8_t channel, std::vector<std::uint8_t>& reply) {
    if (channel >= info_.MaxChans) return;  // no such channel: no answer
    std::uint8_t payload[proto::kRecordSize] = {};
    std::snprintf(reinterpret_cast<char*>(payload), sizeof payload, channel == 0 ? "ECG" : "LEVEL");
    payload[16] = channel;
    const auto wire = proto::EncodeRecordReply(payload, 0xA2);
    reply.insert(reply.end(), wire.begin(), wire.end());
  }

  // Puts the ECG value where the host's decoding for this type finds it in slot 0; the other
  // samples carry fixed mid-range values.
  void Encode(double ecg, std::uint8_t* frame) const {
    std::memset(frame, 0, proto::kMaxFrameSize);
    for (int k = 3; k + 3 < frameSize_ && k + 3 < proto::kMaxFrameSize; k += 3) PutSample(frame + k, 0x300000);
    switch (type_) {
      case 7:
        PutSample(frame, 0x7FFFFF - Raw(ecg, 1.0) - 0x100000);
        frame[3] = static_cast<std::uint8_t>(config_.faults.rdac);
        PutSample(frame + 4, 0x200000);
        break;
      case 8: PutSample(frame, Raw(ecg, 0.49)); break;
      case 9: PutSample(frame, Raw(ecg, 1.0)); break;
      case 10: PutSample(frame, Raw(ecg, 0.368784)); break;
      case 11: PutSample(frame, Raw(ecg, 0.415)); break;
      case 12: PutSample(frame, Raw(ecg, 0.98555)); break;
      default: PutSample(frame, Raw(ecg, 1.0)); break;
    }
    if (frameSize_ == 14) frame[12] = static_cast<std::uint8_t>(config_.faults.rdac);
    frame[frameSize_ - 1] = proto::Crc8({frame, static_cast<std::size_t>(frameSize_ - 1)});
  }

  BridgeConfig config_;
  proto::DEVINFO info_{};
  int type_ = proto::kSerialDevType;
  int frameSize_ = proto::kSerialFrameSize;
  std::unique_ptr<SignalSource> source_;
  bool streaming_ = false;
  std::uint64_t framesSent_ = 0;
  int garbageLeft_ = 0;
};

}  // namespace

std::unique_ptr<SimDevice> MakeDevice(const BridgeConfig& config) { return std::make_unique<Device>(config); }

}  // namespace usbsim
