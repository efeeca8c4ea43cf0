/*
 * DeviceModel processes host command bytes one at a time: start and stop switch streaming, and
 * queries append their replies to the caller's buffer. A small state machine lets a three-byte
 * channel query span several calls. Reply applies the payload-size and reply-length faults to
 * every record reply. ProduceFrames encodes one source sample per frame while the device streams
 * and adds corruption and garbage, chosen by a lifetime frame count.
 */
#include "cardilo/simulator/device_model.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "cardilo/protocol/commands.h"
#include "cardilo/protocol/transfer_form.h"

namespace cardilo::simulator {

namespace proto = cardilo::protocol;

DeviceModel::DeviceModel(DeviceConfig config, std::unique_ptr<SignalSource> source,
                         FaultConfig faults, std::uint64_t seed)
    : config_(config), source_(std::move(source)), faults_(faults), encoder_(config), rng_(seed) {
  // Checked after the members are built, so a null source throws before any use.
  if (!source_) throw std::invalid_argument("device model needs a signal source");
}

void DeviceModel::OnHostBytes(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  for (std::uint8_t b : bytes) {
    ++counters_.commandBytes;
    OnCommand(b, out);
  }
}

void DeviceModel::OnCommand(std::uint8_t byte, std::vector<std::uint8_t>& out) {
  // A channel query is three bytes: 0xA2, the channel, 0x00.
  if (channelQueryStep_ == 1) {
    queriedChannel_ = byte;
    channelQueryStep_ = 2;
    return;
  }
  if (channelQueryStep_ == 2) {
    channelQueryStep_ = 0;
    // If the third byte is not 0x00, it falls through to the switch below and the channel byte is
    // discarded; for example, a start command in third place still starts streaming.
    if (byte == 0x00) {
      ++counters_.channelQueries;
      // The query is counted even when no reply is sent because the device is silent or the
      // channel is at least MaxChans.
      if (!faults_.silent && queriedChannel_ < config_.info.MaxChans) {
        const auto reply = ChannelReply(queriedChannel_);
        out.insert(out.end(), reply.begin(), reply.end());
      }
      return;
    }
    // Not a channel query after all: take the byte as a command of its own.
  }
  switch (byte) {
    case proto::CMD_STOP:
      ++counters_.stops;
      streaming_ = false;
      break;
    case proto::CMD_START:
      ++counters_.starts;
      streaming_ = true;
      break;
    case proto::CMD_QUERY_DEVICE:
      ++counters_.deviceQueries;
      if (!faults_.silent) {
        const auto reply = DeviceReply();
        out.insert(out.end(), reply.begin(), reply.end());
      }
      break;
    case proto::CMD_QUERY_CHANNEL:
      channelQueryStep_ = 1;
      break;
    default:
      break;  // no meaning to this device
  }
}

std::vector<std::uint8_t> DeviceModel::Reply(std::uint8_t command,
                                             std::vector<std::uint8_t> payload) const {
  // A negative delta shortens the payload, stopping at empty; a positive one pads it with zeros.
  // For example, -1 gives 31 bytes from a 32-byte record.
  if (faults_.replyPayloadDelta < 0)
    payload.resize(payload.size() - std::min<std::size_t>(payload.size(), std::size_t(-faults_.replyPayloadDelta)));
  else
    payload.resize(payload.size() + std::size_t(faults_.replyPayloadDelta), 0);
  std::vector<std::uint8_t> wire = proto::EncodeRecordReply(payload, command, 0x80);
  // Extra framing bytes go after the 0x80 trailer; at zero the resize removes nothing, and a
  // negative value trims from the end, stopping at empty. For example, -1 removes only the
  // trailer, and -2 also removes the last high byte.
  if (faults_.replyExtraBytes > 0)
    wire.insert(wire.end(), std::size_t(faults_.replyExtraBytes), 0x80);
  else
    wire.resize(wire.size() - std::min<std::size_t>(wire.size(), std::size_t(-faults_.replyExtraBytes)));
  return wire;
}

std::vector<std::uint8_t> DeviceModel::DeviceReply() const {
  const auto record = proto::SerializeDevInfo(config_.info);
  return Reply(proto::CMD_QUERY_DEVICE, {record.begin(), record.end()});
}

std::vector<std::uint8_t> DeviceModel::ChannelReply(std::uint8_t channel) const {
  // CHANINFO is not interpreted by the hosts; it names the channel and repeats the device type.
  std::vector<std::uint8_t> record(proto::kRecordSize, 0);
  // Channel 0 is named "ECG" and all others "AUX", followed by the channel number modulo 10 as a
  // digit.
  const char* name = channel == 0 ? "ECG" : "AUX";
  std::memcpy(record.data(), name, 3);
  record[3] = '0' + channel % 10;
  record[8] = channel;
  record[9] = std::uint8_t(config_.type);
  record[12] = 24;  // bits per sample
  return Reply(proto::CMD_QUERY_CHANNEL, std::move(record));
}

void DeviceModel::ProduceFrames(std::size_t count, std::vector<std::uint8_t>& out) {
  // Nothing is drawn from the source while stopped or silent, so the signal resumes where it
  // paused.
  if (!streaming_ || faults_.silent) return;
  const std::size_t size = std::size_t(encoder_.frameSize());
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = out.size();
    out.resize(at + size);
    encoder_.Encode(source_->Next(), out.data() + at);
    ++counters_.framesSent;
    // n counts frames over the device's lifetime, across calls and restarts: with corruptEvery 3,
    // frames 3, 6, 9 and so on are hit.
    const std::uint64_t n = counters_.framesSent;
    if (faults_.corruptEvery && n % faults_.corruptEvery == 0) {
      // Any single flipped bit changes the CRC, so the frame never checks.
      out[at + rng_() % size] ^= std::uint8_t(1u << (rng_() % 8));
      ++counters_.framesCorrupted;
    }
    if (faults_.garbageEvery && n % faults_.garbageEvery == 0) {
      // The garbage follows frame n, between it and the next frame.
      for (std::uint32_t g = 0; g < faults_.garbageBytes; ++g) out.push_back(std::uint8_t(rng_()));
      counters_.garbageBytes += faults_.garbageBytes;
    }
  }
}

}  // namespace cardilo::simulator
