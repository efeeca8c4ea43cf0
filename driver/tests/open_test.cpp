// Opening and closing: refusals, the device table and its numbering.
#include "driver_fixture.h"

namespace acqlink::test {
namespace {

// One open that must fail: the bridge settings for Configure, the serial passed to Open (null
// means any device), and the log lines it must leave.
struct OpenRefusal {
  const char* name;
  std::vector<std::pair<std::string, std::string>> variables;
  const char* serial;
  std::vector<std::string> lines;  // expected in the log, in any order
};

// Lets gtest print a case by its name rather than dumping its bytes.
void PrintTo(const OpenRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class OpenRefusals : public DriverTest, public ::testing::WithParamInterface<OpenRefusal> {};

TEST_P(OpenRefusals, GiveNullAndLeaveNothingOpen) {
  const OpenRefusal& refusal = GetParam();
  Configure(refusal.variables);
  EXPECT_EQ(OpenTracked(refusal.serial), nullptr);
  for (const auto& line : refusal.lines) EXPECT_TRUE(Logged(line)) << line << "\n" << ReadLog();
  // A count of 0 means every bridge opened during the failed attempt was closed again.
  EXPECT_EQ(Sim().openCount(), 0);
  // The table is empty again: the next good device is number 0.
  Configure({});
  ASSERT_NE(OpenTracked(), nullptr);
  EXPECT_TRUE(Logged("Device #0 Open success"));
}

// The generator turns each case's name into the test name, so names must be unique identifiers.
// SerialUnreadable expects no lines; only the null result and the closed bridges are checked.
// DevInfo31Bytes and DevInfo33Bytes read 64 and 68 bytes instead of the 66 of an accepted open,
// and both are refused. VELTAR at 4.50 is refused here, while 4.70 and 3.00 open in
// AcceptedDevices.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenRefusals,
    ::testing::Values(
        OpenRefusal{"NoBridge", {{"BRIDGES", "0"}}, nullptr, {"Device #0 Open: no USB devices found"}},
        OpenRefusal{"UnknownSerial", {}, "NOPE", {"Found 1 USB Xpress device(s)", "Device #0 Open: unknown serial number"}},
        OpenRefusal{"BridgeOpenFails", {{"FAULTS", "open-fail"}}, nullptr, {"Device #0 Open: SI_Open failed"}},
        OpenRefusal{"SerialUnreadable", {{"FAULTS", "no-serial"}}, nullptr, {}},
        OpenRefusal{"BaudRateFails", {{"FAULTS", "baud-fail"}}, nullptr,
                    {"Device #0 Open: SI_SetBaudRate failed", "Device #0 Close success", "Opened 0 device(s)"}},
        OpenRefusal{"DeviceSilent", {{"FAULTS", "silent"}}, nullptr,
                    {"Device #0 QueryDevice: read 0 byte(s)", "Device #0 QueryDevice: inconsistent DEVINFO structure",
                     "Device #0 Open: QueryDevice failed"}},
        OpenRefusal{"DevInfo31Bytes", {{"FAULTS", "reply-payload=31"}}, nullptr,
                    {"Device #0 QueryDevice: read 64 byte(s)", "Device #0 QueryDevice: inconsistent DEVINFO structure",
                     "Device #0 Open: QueryDevice failed", "Device #0 Close success"}},
        OpenRefusal{"DevInfo33Bytes", {{"FAULTS", "reply-payload=33"}}, nullptr,
                    {"Device #0 QueryDevice: read 68 byte(s)", "Device #0 QueryDevice: inconsistent DEVINFO structure"}},
        OpenRefusal{"VeltarVersion45", {{"DEVICE", "VELTAR@0450"}}, nullptr,
                    {"Device #0: Name VELTAR, Version 4.50, Date 12-09-2018",
                     "Device #0 Open: VELTAR v4.7 out of v4.x just supported", "Device #0 Close success"}},
        OpenRefusal{"UnknownDeviceName", {{"DEVICE", "ZX81"}}, nullptr,
                    {"Device #0 Open: device type is not supported", "Device #0 Close success"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A DEVICE setting and the information line its open must log. The four characters after @ are
// logged as a dotted version, so 0100 becomes 1.00 and 021a becomes 2.1a.
struct Accepted {
  const char* device;
  const char* infoLine;
};

void PrintTo(const Accepted& accepted, std::ostream* out) { *out << accepted.device; }

class AcceptedDevices : public DriverTest, public ::testing::WithParamInterface<Accepted> {};

TEST_P(AcceptedDevices, OpenAndLogTheirInformation) {
  Configure({{"DEVICE", GetParam().device}});
  void* device = OpenTracked();
  ASSERT_NE(device, nullptr) << ReadLog();
  EXPECT_TRUE(Logged(GetParam().infoLine)) << ReadLog();
  // Each accepted open logs this same sequence for the single default bridge, with serial SIM00001
  // and a 66-byte reply. Logged ignores order, so only presence is checked.
  for (const char* line : {"Device #0 serial number: SIM00001", "Found 1 USB Xpress device(s)",
                           "Device #0 Open: SI_Open success", "Device #0 Open: SI_SetBaudRate success",
                           "Device #0 Open: SI_SetTimeouts success", "Device #0 Open: CreateEvent success",
                           "Device #0 QueryDevice: sending request", "Device #0 QueryDevice: read 66 byte(s)",
                           "Device #0 Open: QueryDevice success", "Device #0 Open: buffer memory allocation success",
                           "Device #0 Open: DATAFRAME memory allocation success", "Device #0 Open success",
                           "Opened 1 device(s)"})
    EXPECT_TRUE(Logged(line)) << line;
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedDevices,
                         ::testing::Values(Accepted{"RQ2710A@0100", "Device #0: Name RQ2710A, Version 1.00, Date 12-09-2018"},
                                           Accepted{"VELTAR@0470", "Device #0: Name VELTAR, Version 4.70, Date 12-09-2018"},
                                           Accepted{"VELTAR@0300", "Device #0: Name VELTAR, Version 3.00, Date 12-09-2018"},
                                           Accepted{"VELTAR5@0450", "Device #0: Name VELTAR5, Version 4.50, Date 12-09-2018"},
                                           Accepted{"RQ4710D@021a", "Device #0: Name RQ4710D, Version 2.1a, Date 12-09-2018"}));

TEST_F(DriverTest, FirstUsableBridgeIsOpenedAsDeviceZeroAfterAnUnsupportedOne) {
  // The _0 suffix applies the device name to the first bridge only; the second keeps the default
  // type, RQ2710A 2.10.
  Configure({{"BRIDGES", "2"}, {"DEVICE_0", "ZX81"}});
  void* device = OpenTracked();
  ASSERT_NE(device, nullptr);
  // The second bridge is probed as #1, yet once opened it is logged as device #0, because the
  // refused first bridge left no table entry.
  for (const char* line : {"Device #0 serial number: SIM00001", "Device #0 Open: device type is not supported",
                           "Device #0 Close success", "Device #1 serial number: SIM00002", "Found 2 USB Xpress device(s)",
                           "Device #0: Name RQ2710A, Version 2.10, Date 12-09-2018", "Device #0 Open success",
                           "Opened 1 device(s)"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << ReadLog();
  // Only the second bridge is still held by the bridge library.
  EXPECT_EQ(Sim().openCount(), 1);
}

TEST_F(DriverTest, AlreadyOpenedSerialIsRefusedAndTheOpenDeviceIsUnaffected) {
  void* first = OpenTracked("SIM00001");
  ASSERT_NE(first, nullptr);
  // Opening by the same serial and opening with no serial both find the only bridge taken. Each
  // refusal is logged under the next free number, 1, so two such lines are expected.
  EXPECT_EQ(OpenTracked("SIM00001"), nullptr);
  EXPECT_EQ(OpenTracked(), nullptr);
  EXPECT_EQ(CountLines("Device #1 Open: device is already opened"), 2) << ReadLog();
  // The first device still answers after both refusals.
  EXPECT_NE(QueryDevice(first), nullptr);
  EXPECT_EQ(Sim().openCount(), 1);
}

TEST_F(DriverTest, NinthOpenIsRefused) {
  Configure({{"BRIDGES", "9"}});
  // With nine bridges, MAXDEVS opens succeed, and the log reports 8 devices.
  for (int i = 0; i < MAXDEVS; ++i) ASSERT_NE(OpenTracked(), nullptr) << i;
  EXPECT_TRUE(Logged("Opened 8 device(s)"));
  EXPECT_EQ(OpenTracked(), nullptr);
  EXPECT_EQ(OpenTracked("SIM00009"), nullptr);
  // The ninth open is refused whether or not it names the free bridge's serial, and it is logged
  // under number 8. The bridge itself is never opened, so openCount stays 8.
  EXPECT_EQ(CountLines("Device #8 Open: number of devices exceeds MAXDEVS parameter"), 2);
  EXPECT_EQ(Sim().openCount(), 8);
  // Closing one makes room again.
  ASSERT_EQ(Close(opened_[3]), 1);
  // The closed handle is erased from opened_ so TearDown does not close it a second time.
  opened_.erase(opened_.begin() + 3);
  EXPECT_NE(OpenTracked("SIM00009"), nullptr);
}

TEST_F(DriverTest, ClosingDeviceZeroRenumbersTheOthers) {
  Configure({{"BRIDGES", "3"}});
  // The first device is opened untracked because the test closes it itself.
  void* first = Open(nullptr);
  void* second = OpenTracked();
  void* third = OpenTracked();
  ASSERT_TRUE(first && second && third);
  // Truncated so the checks below see only what the close and the later calls log.
  TruncateLog();
  EXPECT_EQ(Close(first), 1);
  EXPECT_TRUE(Logged("Device #0 Close success"));
  EXPECT_TRUE(Logged("Opened 2 device(s)"));
  EXPECT_NE(QueryDevice(second), nullptr);
  // Device numbers are table positions: after device 0 closes, the second device logs as #0 and
  // the third as #1.
  EXPECT_TRUE(Logged("Device #0 QueryDevice: sending request"));
  EXPECT_NE(QueryDevice(third), nullptr);
  EXPECT_TRUE(Logged("Device #1 QueryDevice: sending request"));
  // The closed handle is unknown from now on.
  EXPECT_EQ(Close(first), 0);
  // The stale handle matches no entry, so its number is logged as ?.
  EXPECT_TRUE(Logged("Device ? Close: invalid device handle"));
}

TEST_F(DriverTest, FailedOpenWhoseBridgeCloseAlsoFailsLeavesNoTableEntry) {
  // The first bridge fails SetBaudRate and then its close; the open moves on to the second bridge,
  // which becomes device 0.
  Configure({{"BRIDGES", "2"}, {"FAULTS_0", "baud-fail,close-fail"}});
  void* device = OpenTracked();
  ASSERT_NE(device, nullptr) << ReadLog();
  for (const char* line : {"Device #0 Open: SI_SetBaudRate failed", "Device #0 Close: SI_Close failed",
                           "Found 2 USB Xpress device(s)", "Device #0 Open success", "Opened 1 device(s)"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << ReadLog();
  // The first bridge is still held by the bridge library, but no device of the table has its
  // serial number: a new open tries it again instead of calling it already opened.
  TruncateLog();
  // The retry reaches SI_Open, which fails because the bridge library still holds the first
  // bridge. It logs under #1 because device 0 holds the first table slot.
  EXPECT_EQ(OpenTracked("SIM00001"), nullptr);
  EXPECT_TRUE(Logged("Device #1 Open: SI_Open failed")) << ReadLog();
  EXPECT_EQ(CountLines("Device #1 Open: device is already opened"), 0);
  ASSERT_EQ(Close(device), 1);
  // The only tracked device is closed now, so the list is emptied by hand.
  opened_.clear();
  EXPECT_TRUE(Logged("Opened 0 device(s)"));
}

// A device that was left streaming (its process ended with it open, or the stop command was
// lost) answers the next open's query between frame bytes; the open stops it and asks again.
TEST_F(DriverTest, OpenStopsADeviceLeftStreamingAndQueriesAgain) {
  // SPEED 1 lets the bridge stream without pumping, so bytes keep arriving after the lost stop
  // command.
  Configure({{"SPEED", "1"}});
  // Untracked, because this handle is closed here and replaced by the reopened one.
  void* device = Open(nullptr);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(Start(device, 3), 1);
  // The fault covers only bridge 0 and is cleared right after, so Close and the next open can
  // write.
  Sim().setFaults(0, "write-fail-after=0");
  ASSERT_EQ(Stop(device), 0);  // the stop command is lost
  Sim().setFaults(0, "");
  // Close succeeds despite the failed Stop, because the library treats the device as stopped all
  // the same.
  ASSERT_EQ(Close(device), 1);
  // The pause lets the still-streaming bridge queue frame bytes, so the next query reads them
  // mixed with its reply.
  Sleep(100);

  TruncateLog();
  device = OpenTracked();
  ASSERT_NE(device, nullptr) << ReadLog();
  for (const char* line : {"Device #0 QueryDevice: inconsistent DEVINFO structure",
                           "Device #0 Open: sending stop command and querying again", "Device #0 QueryDevice: read 66 byte(s)",
                           "Device #0 Open: QueryDevice success", "Device #0 Open success"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << ReadLog();
  const auto written = Written();
  ASSERT_GE(written.size(), 3u);
  // The first and third bytes are equal because the query is sent again after the stop command, as
  // the log lines above record.
  EXPECT_EQ(std::vector<unsigned char>(written.begin(), written.begin() + 3),
            (std::vector<unsigned char>{0x90, 0xD0, 0x90}));

  // The device works as after a clean open: a new run starts at frame 0.
  ASSERT_EQ(Start(device, 3), 1);
  const DATAFRAME* frame = nullptr;
  // Polls up to 40 times at 25 ms, about one second, for the first frame of the new run.
  for (int poll = 0; poll < 40 && frame == nullptr; ++poll) {
    Sleep(25);
    frame = Read(device);
  }
  ASSERT_NE(frame, nullptr);
  // Frame 0 shows that numbering restarted with this run instead of continuing from what the
  // device streamed before.
  EXPECT_EQ(frame->FrameNumber, 0u);
}

TEST_F(DriverTest, RunningDeviceCannotBeClosedOrQueriedUntilStopped) {
  // While running, Close and both queries refuse with busy and return 0 or null, while SendByte
  // still writes.
  void* device = OpenTracked();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(Start(device, 3), 1);
  EXPECT_EQ(Close(device), 0);
  EXPECT_TRUE(Logged("Device #0 Close: device is busy"));
  EXPECT_EQ(QueryDevice(device), nullptr);
  EXPECT_TRUE(Logged("Device #0 QueryDevice: device is busy"));
  EXPECT_EQ(QueryChannel(device, 0), nullptr);
  EXPECT_TRUE(Logged("Device #0 QueryChannel: device is busy"));
  EXPECT_EQ(SendByte(device, 0x1234), 1);  // accepted while running
  EXPECT_EQ(Stop(device), 1);
  EXPECT_EQ(Close(device), 1);
  // Closed by hand, so the tracked handle is dropped.
  opened_.clear();
  EXPECT_EQ(Sim().openCount(), 0);
}

TEST_F(DriverTest, ChannelQueriesCheckTheChannelNumber) {
  void* device = OpenTracked();
  ASSERT_NE(device, nullptr);
  // The default device reports two channels, so 1 is the highest valid channel number.
  ASSERT_EQ(QueryDevice(device)->MaxChans, 2u);
  const CHANINFO* info = QueryChannel(device, 1);
  ASSERT_NE(info, nullptr) << ReadLog();
  EXPECT_STREQ(reinterpret_cast<const char*>(info->Data), "AUX1");
  EXPECT_TRUE(Logged("Device #0 QueryChannel: sending request"));
  EXPECT_TRUE(Logged("Device #0 QueryChannel: read 66 byte(s)"));
  const auto written = Written();
  ASSERT_GE(written.size(), 3u);
  // The channel query is the most recent write, so its bytes are at the end of the record.
  EXPECT_EQ(std::vector<unsigned char>(written.end() - 3, written.end()), (std::vector<unsigned char>{0xA2, 0x01, 0x00}));
  // 2 is one past the last channel; 16 and the all-ones value are far out of range. Each is
  // refused and logged once, three lines in all.
  for (unsigned channel : {2u, 16u, 0xFFFFFFFFu}) EXPECT_EQ(QueryChannel(device, channel), nullptr);
  EXPECT_EQ(CountLines("Device #0 QueryChannel: invalid channel number"), 3);
}

TEST_F(DriverTest, SendByteWritesTheLowByte) {
  void* device = OpenTracked();
  ASSERT_NE(device, nullptr);
  // 0x1A5 has the low byte 0xA5, and only that byte reaches the bridge.
  EXPECT_EQ(SendByte(device, 0x1A5), 1);
  EXPECT_EQ(Written().back(), 0xA5);
  // With every write failing from the first one, SendByte returns 0 and logs the failure.
  Sim().setFaults(0, "write-fail-after=0");
  EXPECT_EQ(SendByte(device, 1), 0);
  EXPECT_TRUE(Logged("Device #0 SendByte: SI_Write failed"));
}

TEST_F(DriverTest, EveryExportRefusesAnUnknownHandle) {
  void* device = OpenTracked();
  ASSERT_NE(device, nullptr);
  int notADevice = 0;
  // A pointer to a local int and null are both unknown to the table. Every export returns its
  // failure value and logs with ? as the number.
  for (void* handle : {static_cast<void*>(&notADevice), static_cast<void*>(nullptr)}) {
    TruncateLog();
    EXPECT_EQ(Close(handle), 0);
    EXPECT_EQ(Start(handle, 3), 0);
    EXPECT_EQ(Stop(handle), 0);
    EXPECT_EQ(Read(handle), nullptr);
    EXPECT_EQ(QueryDevice(handle), nullptr);
    EXPECT_EQ(QueryChannel(handle, 0), nullptr);
    EXPECT_EQ(SendByte(handle, 0), 0);
    // Comparing the whole log, which was truncated at the start of each pass, proves that each
    // call writes exactly one line and nothing else.
    EXPECT_EQ(ReadLog(),
              "Device ? Close: invalid device handle\n"
              "Device ? Start: invalid device handle\n"
              "Device ? Stop: invalid device handle\n"
              "Device ? Read: invalid device handle\n"
              "Device ? QueryDevice: invalid device handle\n"
              "Device ? QueryChannel: invalid device handle\n"
              "Device ? SendByte: invalid device handle\n");
  }
  // The real device is unaffected by the calls on unknown handles.
  EXPECT_NE(QueryDevice(device), nullptr);
}

}  // namespace
}  // namespace acqlink::test
