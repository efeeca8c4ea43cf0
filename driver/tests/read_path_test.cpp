// Start, Read and Stop: whole blocks, resynchronisation, the ring and the run statistics.
#include <cmath>
#include <cstring>

#include "driver_fixture.h"

namespace acqlink::test {
namespace {

constexpr int kBlock = 96;

class ReadPath : public DriverTest {
 protected:
  void* OpenStarted(std::vector<std::pair<std::string, std::string>> variables = {}) {
    Configure(std::move(variables));
    void* device = OpenTracked();
    if (device == nullptr || Start(device, 3) != 1) return nullptr;
    return device;
  }
  // Reads until null; the frame numbers handed out.
  static std::vector<unsigned> Drain(void* device) {
    std::vector<unsigned> numbers;
    while (const DATAFRAME* frame = Read(device)) numbers.push_back(frame->FrameNumber);
    return numbers;
  }
  static std::vector<unsigned> Range(unsigned from, unsigned to) {
    std::vector<unsigned> numbers;
    for (unsigned n = from; n < to; ++n) numbers.push_back(n);
    return numbers;
  }
};

TEST_F(ReadPath, OnlyWholeBlocksAreFetchedAndEachRecordIsHandedOutOnce) {
  void* device = OpenStarted();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(Read(device), nullptr);
  Sim().pump(0, kBlock - 1);
  EXPECT_EQ(Read(device), nullptr);
  Sim().pump(0, 1);

  const DATAFRAME* first = Read(device);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FrameNumber, 0u);
  const DATAFRAME copy = *first;
  std::vector<unsigned> rest = Drain(device);
  EXPECT_EQ(rest, Range(1, kBlock));
  EXPECT_EQ(Read(device), nullptr);
  // A record stays as it was while later ones are read: the ring never writes the slot handed out.
  EXPECT_EQ(std::memcmp(first, &copy, sizeof copy), 0);

  ASSERT_EQ(Stop(device), 1);
  EXPECT_TRUE(Logged("Device #0 Stop success"));
  EXPECT_TRUE(Logged("- bytes lost due to synchronization problems: 0"));
  EXPECT_TRUE(Logged("- frames lost due to buffer overflow: 0"));
  EXPECT_TRUE(Logged("- maximum bytes returned by SiRead: 672"));
  EXPECT_TRUE(Logged("- read 96 data frames in 100 calls (efficiency 96%)")) << ReadLog();
}

// Without settings the bridge streams by itself, at 960 frames per second.
TEST_F(ReadPath, DefaultBridgeStreamsOnItsOwn) {
  void* device = OpenStarted({{"SPEED", "1"}});
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(Logged("Device #0: Name RQ2710A, Version 2.10, Date 12-09-2018"));
  std::vector<unsigned> numbers;
  for (int poll = 0; poll < 10 && numbers.size() < 2 * kBlock; ++poll) {
    Sleep(50);
    for (unsigned n : Drain(device)) numbers.push_back(n);
  }
  ASSERT_GE(numbers.size(), 2u * kBlock);
  EXPECT_EQ(numbers, Range(0, static_cast<unsigned>(numbers.size())));
  EXPECT_EQ(numbers.size() % kBlock, 0u);  // whole blocks only
}

TEST_F(ReadPath, DecodedValuesFollowTheDeviceType) {
  void* device = OpenStarted();
  ASSERT_NE(device, nullptr);
  Sim().pump(0, kBlock);
  const DATAFRAME* frame = Read(device);
  ASSERT_NE(frame, nullptr);
  // Slot 1 of this type is the electrode level; the simulated device sends a level of 5.
  EXPECT_NEAR(frame->Chan[1].Value, 5.0, 1e-5);
  EXPECT_TRUE(std::isfinite(frame->Chan[0].Value));
  EXPECT_EQ(frame->Chan[2].Integer, 0xFFFFFFFFu);  // not written by this type: the fill of Start
}

TEST_F(ReadPath, TypesOneToSixCarryOnlyTheirFrameNumber) {
  for (const char* name : {"KX-31A", "KX-35E", "VELTAR5"}) {
    SCOPED_TRACE(name);
    void* device = OpenStarted({{"DEVICE", name}});
    ASSERT_NE(device, nullptr);
    Sim().pump(0, kBlock);
    const DATAFRAME* frame = Read(device);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FrameNumber, 0u);
    for (const DATASLOT& slot : frame->Chan) EXPECT_EQ(slot.Integer, 0xFFFFFFFFu);
    EXPECT_EQ(Drain(device).size(), kBlock - 1u);
    Stop(device);
    Close(device);
    opened_.clear();
  }
}

TEST_F(ReadPath, CorruptedByteCostsOneFrameAndItsBytes) {
  void* device = OpenStarted({{"FAULTS", "corrupt-every=50"}});
  ASSERT_NE(device, nullptr);
  Sim().pump(0, kBlock);
  std::vector<unsigned> numbers = Drain(device);
  EXPECT_EQ(numbers, Range(0, kBlock - 1));  // frame numbers count decoded frames
  Stop(device);
  EXPECT_TRUE(Logged("- bytes lost due to synchronization problems: 7")) << ReadLog();
}

TEST_F(ReadPath, GarbageIsSkippedAndPartialFramesCarryOver) {
  void* device = OpenStarted({{"FAULTS", "garbage-every=50,garbage-bytes=3"}});
  ASSERT_NE(device, nullptr);
  Sim().pump(0, kBlock);
  // 3 bytes of noise after frame 50 push the block's last frame past the first read: 95 frames,
  // and 4 bytes of frame 96 wait in the raw buffer for the rest.
  EXPECT_EQ(Drain(device), Range(0, kBlock - 1));
  Sim().pump(0, kBlock);
  // Frames 100 and 150 are followed by noise too; the carried bytes complete frame 96.
  EXPECT_EQ(Drain(device), Range(kBlock - 1, 2 * kBlock - 2));
  Stop(device);
  EXPECT_TRUE(Logged("- bytes lost due to synchronization problems: 9")) << ReadLog();
}

TEST_F(ReadPath, FullRingDropsNewFramesAndKeepsTheWaitingOnesInOrder) {
  void* device = OpenStarted();
  ASSERT_NE(device, nullptr);
  Sim().pump(0, 7 * kBlock);
  // Each Read fetches one block and hands out one record. Calls 1-5 fill slots 0-479 and hand
  // out frames 0-4 (slot 4 last). Call 6 decodes frames 480-575: 480-514 go to slots 480-511 and
  // 0-2; slot 3, next to the handed-out slot 4, takes frames 515-575 in turn and publishes none
  // (61 lost); then frame 5 is handed out. Call 7 publishes frame 576 in slot 3, loses frames
  // 577-671 (95) in slot 4 and hands out frame 6.
  for (unsigned call = 0; call < 7; ++call) {
    const DATAFRAME* frame = Read(device);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FrameNumber, call);
  }
  std::vector<unsigned> expected = Range(7, 515);
  expected.push_back(576);
  EXPECT_EQ(Drain(device), expected);
  Stop(device);
  // 516 frames returned in 7 + 509 + 1 calls; 61 + 95 lost; 516 + 156 = 672 decoded.
  EXPECT_TRUE(Logged("- frames lost due to buffer overflow: 156")) << ReadLog();
  EXPECT_TRUE(Logged("- read 516 data frames in 517 calls (efficiency 100%)")) << ReadLog();
}

TEST_F(ReadPath, StopStatisticsRoundTheEfficiency) {
  void* device = OpenStarted();
  ASSERT_NE(device, nullptr);
  for (int call = 0; call < 50; ++call) ASSERT_EQ(Read(device), nullptr);
  Sim().pump(0, 2 * kBlock);
  for (int call = 0; call < 100; ++call) ASSERT_NE(Read(device), nullptr);
  ASSERT_EQ(Stop(device), 1);
  EXPECT_TRUE(Logged("- read 100 data frames in 150 calls (efficiency 67%)")) << ReadLog();
  // The records left in the ring are still handed out after the stop, then null.
  EXPECT_EQ(Drain(device), Range(100, 2 * kBlock));
  // A new start empties the ring and resets the statistics.
  ASSERT_EQ(Start(device, 3), 1);
  ASSERT_EQ(Stop(device), 1);
  EXPECT_TRUE(Logged("- read 0 data frames in 0 calls (efficiency not measured)")) << ReadLog();
}

TEST_F(ReadPath, StartChecksItsState) {
  Configure({});
  void* device = OpenTracked();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(Read(device), nullptr);  // never started
  EXPECT_EQ(Start(device, 0), 0);
  EXPECT_TRUE(Logged("Device #0 Start: zero channel mask defined"));
  EXPECT_EQ(Start(device, 4), 1);  // trimmed to the two channels: kept as 0, the device streams anyway
  EXPECT_TRUE(Logged("Device #0 Start success"));
  Sim().pump(0, kBlock);
  ASSERT_NE(Read(device), nullptr);
  EXPECT_EQ(Start(device, 3), 0);
  EXPECT_TRUE(Logged("Device #0 Start: device is already running"));
  EXPECT_EQ(Drain(device), Range(1, kBlock));  // the ring was left as it was
  EXPECT_EQ(Written(), (std::vector<unsigned char>{0x90, 0xC0}));
}

TEST_F(ReadPath, RdacRangeIsLoggedOnlyForOldVeltarFirmware) {
  struct Case {
    const char* device;
    int pump;
    bool logged;
    const char* minimum;
    const char* maximum;
  };
  for (const Case& c : {Case{"VELTAR@0300", 0, true, "7F", "7F"}, Case{"VELTAR@0300", kBlock, true, "7F", "7F"},
                        Case{"VELTAR@0470", kBlock, false, "", ""}}) {
    SCOPED_TRACE(c.device);
    TruncateLog();
    void* device = OpenStarted({{"DEVICE", c.device}});
    ASSERT_NE(device, nullptr);
    Sim().pump(0, c.pump);
    Drain(device);
    ASSERT_EQ(Stop(device), 1);
    EXPECT_EQ(Logged(std::string("- minimum RDAC value: ") + c.minimum + "h"), c.logged) << ReadLog();
    EXPECT_EQ(Logged(std::string("- maximum RDAC value: ") + c.maximum + "h"), c.logged);
    EXPECT_EQ(CountLines("- minimum RDAC value:"), c.logged ? 1 : 0);
    Close(device);
    opened_.clear();
  }
}

TEST_F(ReadPath, BridgeFailuresAreLoggedAndTheCallGoesOn) {
  void* device = OpenStarted();
  ASSERT_NE(device, nullptr);
  Sim().pump(0, 2 * kBlock);
  SetLastError(ERROR_READ_FAULT);
  ASSERT_NE(Read(device), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the bridge answered";
  Sim().setFaults(0, "rxqueue-fail");
  EXPECT_NE(Read(device), nullptr);  // from the ring
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
  EXPECT_TRUE(Logged("Device #0 Read: SI_CheckRXQueue failed"));
  Sim().setFaults(0, "read-fail");
  Sim().pump(0, kBlock);
  EXPECT_NE(Read(device), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
  EXPECT_TRUE(Logged("Device #0 Read: SI_Read failed"));
  Sim().setFaults(0, "write-fail-after=0");
  EXPECT_EQ(Stop(device), 0);
  EXPECT_TRUE(Logged("Device #0 Stop: SI_Write failed"));
  EXPECT_EQ(CountLines("- bytes lost"), 0);
  // Stopped on the library's side all the same: it can be closed.
  Sim().setFaults(0, "");
  EXPECT_EQ(Close(device), 1);
  opened_.clear();
}

// A bridge pulled out while its device streams: reads and the stop command fail, the handle
// closes, and the device is gone from the count until it is plugged in again.
TEST_F(ReadPath, PulledOutBridgeFailsItsReadsAndLeavesTheCount) {
  void* device = OpenStarted();
  ASSERT_NE(device, nullptr);
  Sim().setFaults(0, "unplug-after=0");
  EXPECT_EQ(Read(device), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
  EXPECT_TRUE(Logged("Device #0 Read: SI_CheckRXQueue failed"));
  EXPECT_EQ(Stop(device), 0);
  EXPECT_TRUE(Logged("Device #0 Stop: SI_Write failed"));
  EXPECT_EQ(Close(device), 1);
  opened_.clear();
  EXPECT_EQ(Open(nullptr), nullptr);
  EXPECT_TRUE(Logged("Device #0 Open: no USB devices found"));

  Sim().setFaults(0, "");
  device = OpenStarted();
  ASSERT_NE(device, nullptr);
  Sim().pump(0, kBlock);
  EXPECT_NE(Read(device), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(ReadPath, FailedStartCommandLeavesTheDeviceStopped) {
  Configure({});
  void* device = OpenTracked();
  ASSERT_NE(device, nullptr);
  Sim().setFaults(0, "flush-fail");
  EXPECT_EQ(Start(device, 3), 0);
  EXPECT_TRUE(Logged("Device #0 Start: SI_FlushBuffers failed"));
  Sim().setFaults(0, "write-fail-after=1");
  EXPECT_EQ(Start(device, 3), 0);
  EXPECT_TRUE(Logged("Device #0 Start: SI_Write failed"));
  Sim().setFaults(0, "");
  EXPECT_EQ(Start(device, 3), 1);
}

// After a failed bridge close the device stays in the table without its buffers: only Close
// (again), QueryDevice, QueryChannel and SendByte still work; Start is refused and Read gives null.
TEST_F(ReadPath, DeviceWhoseCloseFailedCanOnlyBeClosedAgainOrQueried) {
  void* device = OpenStarted();
  ASSERT_NE(device, nullptr);
  Sim().pump(0, kBlock);
  ASSERT_EQ(Stop(device), 1);
  Sim().setFaults(0, "close-fail");
  EXPECT_EQ(Close(device), 0);
  EXPECT_TRUE(Logged("Device #0 Close: SI_Close failed"));
  EXPECT_EQ(Read(device), nullptr);
  EXPECT_EQ(Start(device, 3), 0);
  EXPECT_TRUE(Logged("Device #0 Start: device buffers released"));
  EXPECT_NE(QueryDevice(device), nullptr);
  EXPECT_EQ(Stop(device), 1);
  EXPECT_EQ(Close(device), 0);
  EXPECT_EQ(CountLines("Device #0 Close: SI_Close failed"), 2);
  Sim().setFaults(0, "");
  EXPECT_EQ(Close(device), 1);
  opened_.clear();
  EXPECT_EQ(Sim().openCount(), 0);
}

}  // namespace
}  // namespace acqlink::test
