/*
 * Drives DeviceModel directly with byte commands and a ramp signal, then decodes its replies and
 * frames with the host-side protocol code. The tests cover device queries, start and stop, channel
 * queries split over calls, reply-length faults, silence, and corrupted frames and garbage.
 */
#include "cardilo/simulator/device_model.h"

#include <gtest/gtest.h>

#include "cardilo/protocol/protocol.h"
#include "test_sources.h"

namespace cardilo::simulator {
namespace {

namespace proto = cardilo::protocol;
using Bytes = std::vector<std::uint8_t>;
using testing::RampSource;

DeviceModel Model(int type, FaultConfig faults = {}) {
  return DeviceModel(DeviceConfig::ForType(type), std::make_unique<RampSource>(), faults, 7);
}

// Returns only the bytes produced in reply to this one command.
Bytes Send(DeviceModel& model, Bytes command) {
  Bytes out;
  model.OnHostBytes(command, out);
  return out;
}

struct Decoded {
  std::size_t payload;
  proto::DEVINFO info;
};
// payload is the byte count the transfer form decoded into the 32-byte record; a short reply
// leaves the rest of the record zero.
Decoded DecodeReply(const Bytes& wire) {
  std::uint8_t record[32] = {};
  const std::size_t n = proto::DecodeTransferForm(wire, record);
  return {n, proto::ParseDevInfo(record)};
}

// Slot 0 as the hosts decode it; types 1-6 are not decoded by any host, so read the raw sample.
double Slot0(int type, std::uint16_t version, const std::uint8_t* frame) {
  if (type <= 5) return proto::SampleS(frame, 0) / 4096.0;
  // Undoes the inverted encoding: a raw value of 0x7FFFFF - (ecg + 2048) * 4096 reads back as ecg
  // + 2048, which the caller matches by adding the offset.
  if (type == 6) return (0x7FFFFF - proto::SampleS(frame, 0)) / 4096.0;
  std::uint32_t slots[proto::kSlotCount] = {};
  proto::DecodeSlots({type, version, proto::FrameSizeFor(type, version)}, frame, slots);
  return proto::SlotAsFloat(slots[0]);
}

// For every supported type, the device record must lead the host's type choice back to the same
// type and frame size. 200 streamed frames must decode to the ramp within 0.01 with no sync loss,
// and frames appear only between start and stop.
TEST(DeviceModel, AnswersQueriesAndStreamsForEveryType) {
  for (int type = proto::kMinDevType; type <= proto::kMaxDevType; ++type) {
    SCOPED_TRACE(type);
    DeviceModel model = Model(type);
    const Bytes reply = Send(model, {proto::CMD_QUERY_DEVICE});
    ASSERT_EQ(reply.size(), proto::kRecordReplySize);
    const Decoded d = DecodeReply(reply);
    EXPECT_EQ(d.payload, 32u);
    const auto choice = proto::ChooseDeviceType(d.info);
    ASSERT_EQ(choice.match, proto::TypeMatch::Supported);
    EXPECT_EQ(choice.type, type);
    EXPECT_EQ(choice.frameSize, model.config().frameSize());

    Bytes stream;
    model.ProduceFrames(5, stream);
    EXPECT_TRUE(stream.empty()) << "frames before the start command";
    EXPECT_TRUE(Send(model, {proto::CMD_START}).empty());
    model.ProduceFrames(200, stream);
    ASSERT_EQ(stream.size(), 200u * std::size_t(choice.frameSize));

    proto::FrameExtractor extractor(choice.frameSize);
    const double offset = FrameEncoder(model.config()).ecgOffset();
    EXPECT_EQ(offset, type == 6 || type == 7 || type == 9 ? 2048.0 : 0.0);
    std::size_t i = 0;
    extractor.Feed(stream, [&](const std::uint8_t* frame) {
      EXPECT_NEAR(Slot0(type, d.info.Version, frame), RampSource::At(i) + offset, 0.01) << "frame " << i;
      ++i;
    });
    EXPECT_EQ(i, 200u);
    EXPECT_EQ(extractor.syncErrors(), 0u);

    Send(model, {proto::CMD_STOP});
    stream.clear();
    model.ProduceFrames(5, stream);
    EXPECT_TRUE(stream.empty()) << "frames after the stop command";
  }
}

// Type 8 frames are 7 bytes: the sample, a level channel and the CRC. The level reads back as the
// 5 that PutLevel wrote.
TEST(DeviceModel, SerialHostReadsTheEcgInDeviceUnits) {
  DeviceModel model = Model(8);
  Send(model, {proto::CMD_START});
  Bytes stream;
  model.ProduceFrames(3, stream);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto v = proto::DecodeSerialFrame(stream.data() + 7 * i);
    EXPECT_NEAR(v.ecg, RampSource::At(i), 0.01);
    EXPECT_NEAR(v.level, 5.0f, 0.01f);
  }
}

TEST(DeviceModel, ChannelQueriesInPiecesAndOutOfRange) {
  DeviceModel model = Model(12);  // five channels
  Bytes out;
  model.OnHostBytes(Bytes{proto::CMD_QUERY_CHANNEL}, out);
  // No reply comes until the third byte of the query arrives.
  model.OnHostBytes(Bytes{4}, out);
  EXPECT_TRUE(out.empty());
  model.OnHostBytes(Bytes{0x00}, out);
  ASSERT_EQ(out.size(), proto::kRecordReplySize);
  EXPECT_EQ(out.front(), proto::CMD_QUERY_CHANNEL);
  std::uint8_t record[32];
  EXPECT_EQ(proto::DecodeTransferForm(out, record), 32u);
  // Byte 8 of the record holds the channel asked for.
  EXPECT_EQ(record[8], 4);

  // Channels run from 0 to 4 here, so channel 5 draws no reply.
  EXPECT_TRUE(Send(model, {0xA2, 5, 0x00}).empty()) << "channel 5 of 5";
  // A broken query: the third byte is taken as a command of its own.
  EXPECT_EQ(Send(model, {0xA2, 1, proto::CMD_QUERY_DEVICE}).size(), proto::kRecordReplySize);
  EXPECT_TRUE(Send(model, {0x11, 0xFF}).empty()) << "unknown bytes";
  // The one device query counted is the trailing byte of the broken query.
  EXPECT_EQ(model.counters().channelQueries, 2u);
  EXPECT_EQ(model.counters().deviceQueries, 1u);
}

TEST(DeviceModel, ReplyFaults) {
  struct Case {
    int extra, payloadDelta;
    std::size_t wire, payload;
  };
  // Fields are extra, payloadDelta, wire and payload. The ±1 extra cases put the normal reply at
  // 66 bytes. Each payload byte costs two wire bytes, so delta -1 gives 64 and 31. Cutting two
  // wire bytes loses one payload byte, while cutting one loses none.
  const Case cases[] = {{-1, 0, 65, 32}, {1, 0, 67, 32}, {-2, 0, 64, 31},
                        {0, -1, 64, 31}, {0, 1, 68, 33}};
  for (const auto& c : cases) {
    FaultConfig faults;
    faults.replyExtraBytes = c.extra;
    faults.replyPayloadDelta = c.payloadDelta;
    DeviceModel model = Model(8, faults);
    const Bytes reply = Send(model, {proto::CMD_QUERY_DEVICE});
    EXPECT_EQ(reply.size(), c.wire) << c.extra << " " << c.payloadDelta;
    EXPECT_EQ(DecodeReply(reply).payload, c.payload) << c.extra << " " << c.payloadDelta;
  }
}

TEST(DeviceModel, SilentDeviceAnswersNothing) {
  FaultConfig faults;
  faults.silent = true;
  DeviceModel model = Model(8, faults);
  EXPECT_TRUE(Send(model, {proto::CMD_QUERY_DEVICE, 0xA2, 0, 0, proto::CMD_START}).empty());
  Bytes stream;
  model.ProduceFrames(10, stream);
  EXPECT_TRUE(stream.empty());
  model.SetFaults({});  // back to life
  model.ProduceFrames(10, stream);
  // The start sent while silent was still taken: once the fault is cleared, 10 frames of 7 bytes
  // arrive.
  EXPECT_EQ(stream.size(), 70u);
}

TEST(DeviceModel, CorruptedFramesAndGarbageCostOnlyThemselves) {
  FaultConfig faults;
  faults.corruptEvery = 10;
  faults.garbageEvery = 7;
  faults.garbageBytes = 3;
  DeviceModel model = Model(8, faults);
  model.StartStreaming();
  Bytes stream;
  model.ProduceFrames(701, stream);  // the last frame is whole and clean
  // Every tenth of the 701 frames is corrupted (70 frames), and garbage comes 100 times at 3 bytes
  // each (300 bytes).
  EXPECT_EQ(model.counters().framesCorrupted, 70u);
  EXPECT_EQ(model.counters().garbageBytes, 300u);
  EXPECT_EQ(stream.size(), 701u * 7 + 300);

  proto::FrameExtractor extractor(7);
  extractor.Feed(stream, [](const std::uint8_t*) {});
  // Every good frame survives: one corrupted frame costs 7 skipped bytes, garbage its own bytes.
  EXPECT_EQ(extractor.frames(), 631u);
  EXPECT_EQ(extractor.syncErrors(), 70u * 7 + 300);
}

}  // namespace
}  // namespace cardilo::simulator
