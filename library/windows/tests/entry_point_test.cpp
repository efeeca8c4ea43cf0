// cardilo.dll's entry points as the service calls them, down to acqlink.dll and the simulated
// bridge.
#include <regex>
#include <stdexcept>
#include <string>

#include "cardilo_dll_fixture.h"

namespace cardilo::windows_test {
namespace {

using namespace std::chrono_literals;

TEST_F(CardiloDll, SettingsAreClampedAndTheStoredValueReturned) {
  for (auto [argument, expected] : {std::pair{59, 60}, {601, 600}, {-1, 60}, {300, 300}, {60, 60}, {600, 600}})
    EXPECT_EQ(dll_.duration(argument), expected) << argument;
  for (auto [argument, expected] : {std::pair{0, 100}, {1000, 300}, {150, 150}, {100, 100}, {300, 300}})
    EXPECT_EQ(dll_.set_rr_count(argument), expected) << argument;
  // Values per second of the ECG blocks: 960 / rate is the step, clamped to 1..96.
  for (auto [argument, expected] :
       {std::pair{0, 240}, {-5, 240}, {240, 240}, {960, 960}, {5000, 960}, {10, 10}, {1, 10}, {500, 960}, {300, 320}})
    EXPECT_EQ(dll_.set_ecg_data_rate(argument), expected) << argument;
  dll_.set_ecg_data_rate(0);
}

TEST_F(CardiloDll, VersionAndTestMessage) {
  EXPECT_STREQ(dll_.version(), "2.7");
  const char* first = dll_.test();
  EXPECT_STREQ(first, "{\"what\":\"results\",\"pars_text\":\"\xD0\xA1\xD0\xBE\xD1\x81\xD1\x82\xD0\xBE\xD1\x8F\xD0\xBD"
                      "\xD0\xB8\xD0\xB5\"}");
  EXPECT_STREQ(dll_.test(), first);
}

TEST_F(CardiloDll, VersionResourceCarriesFileAndProductVersion) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(library_, path, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020007u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x0001001Cu);
  char* product = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_STREQ(product, "2.7");
}

TEST_F(CardiloDll, CloseWithoutOpenAndStartBeforeOpenLeaveNoTrace) {
  EXPECT_EQ(dll_.close(), 0);
  EXPECT_EQ(dll_.start(), 0);
  ASSERT_EQ(dll_.open(&Messages::Callback), 0);
  // Ready, not measuring: ECG flows, no start notice.
  ASSERT_GE(Messages::WaitFor("\"what\":\"ecg\"", 5s), 0);
  EXPECT_EQ(Messages::WaitFor("\"info\":\"start\"", 300ms), -1);
  EXPECT_EQ(dll_.start(), 0);
  EXPECT_GE(Messages::WaitFor("\"info\":\"start\"", 5s), 0);
}

// The frames come as fast as the reader takes them (LockStepFeeder): the count of intervals decides
// the end, and the machine's load cannot cost a frame.
TEST_F(CardiloDll, CountMeasurementEndsWithResultsAndTheReaderStops) {
  ConfigureBridges({{"SPEED", "0"}});
  ASSERT_EQ(dll_.set_ecg_data_rate(960), 960);  // one value per sample: the feeder counts them
  dll_.set_mode(7);  // any mode but 0 ends by count
  ASSERT_EQ(dll_.set_rr_count(100), 100);
  ASSERT_EQ(dll_.open(&Messages::Callback), 0);
  LockStepFeeder feeder(pump_);
  ASSERT_GE(Messages::WaitFor("\"what\":\"rr\"", 10s), 0);  // beats are reported while ready
  ASSERT_EQ(dll_.start(), 0);
  EXPECT_EQ(dll_.start(), 1);
  const int results = Messages::WaitFor("\"what\":\"results\"", 60s);
  ASSERT_GE(results, 0) << Messages::All().size() << " messages";

  auto messages = Messages::All();
  const int started = Messages::WaitFor("\"info\":\"start\"", 0s);
  ASSERT_GE(started, 0);
  ASSERT_LT(started, results);
  int intervals = 0;
  for (int i = started + 1; i < results; ++i)
    if (messages[i].rfind("{\"what\":\"rr\",\"rr\":[", 0) == 0) {
      const std::size_t open = messages[i].find('[');
      intervals += 1 + Count(messages[i].substr(open, messages[i].find(']') - open), ",");
    }
  EXPECT_GE(intervals, 100);
  EXPECT_LT(intervals, 110);  // the end is checked at every batch, here of at most 0.4 s of signal
  EXPECT_NE(messages[results].find("\"pulsef\""), std::string::npos) << messages[results];

  // The details follow the results in the same batch; then the reader task has ended.
  Sleep(300);
  messages = Messages::All();
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(results + 2));
  // They are those of the intervals the beat blocks sent since the start, and end with what a page
  // needs for the recording's quality; the driver tells no link errors.
  const std::string& details = messages[results + 1];
  EXPECT_EQ(details.rfind("{\"what\":\"details\",\"received\":" + std::to_string(intervals) + ",", 0), 0u) << details;
  for (const char* member : {",\"sd2\":", ",\"pairs\":", ",\"removed\":[", ",\"rr\":[", ",\"histogram\":{\"from\":350,\"width\":50,"})
    EXPECT_NE(details.find(member), std::string::npos) << member << " in " << details;
  EXPECT_TRUE(details.ends_with("]},\"sync_errors\":null}")) << details;
  EXPECT_EQ(dll_.start(), 0);
  Sleep(200);
  EXPECT_EQ(Messages::All().size(), static_cast<std::size_t>(results + 2));

  EXPECT_EQ(dll_.close(), 0);
  const std::string log = DriverLog();
  EXPECT_EQ(Count(log, "Device #0 Start success\n"), 1) << log;
  EXPECT_EQ(Count(log, "Device #0 Stop success\n"), 1);
  EXPECT_EQ(Count(log, "Device #0 Close success\n"), 1);
  EXPECT_EQ(Count(log, "- frames lost due to buffer overflow: 0\n"), 1) << log;
}

TEST_F(CardiloDll, OpenWhileOpenReopensWithTheSampleClockAtZero) {
  ASSERT_EQ(dll_.open(&Messages::Callback), 0);
  ASSERT_GE(Messages::WaitFor("\"what\":\"ecg\"", 5s), 0);
  ASSERT_GE(Messages::WaitFor("\"what\":\"ecg\"", 5s, Messages::All().size()), 0);
  ASSERT_EQ(dll_.open(&Messages::Callback), 0);
  const std::size_t before = Messages::All().size();
  const int first = Messages::WaitFor("\"what\":\"ecg\"", 5s, before);
  ASSERT_GE(first, 0);
  EXPECT_EQ(Messages::All()[first].rfind("{\"what\":\"ecg\",\"ecgpos\":0.00,", 0), 0u) << Messages::All()[first];
  const std::string log = DriverLog();
  EXPECT_EQ(Count(log, "Device #0 Close success\n"), 1) << log;
  EXPECT_EQ(Count(log, "Device #0 Open success\n"), 2);
}

// Device types whose first channel the driver does not decode: every record keeps the fill of
// Start in slot 0, a NaN. It must never reach the filters, whose state would carry it into every
// later message of the process, also those of the next device.
TEST_F(CardiloDll, DeviceWithoutADecodedFirstChannelSendsNoNanAndLeavesTheFiltersClean) {
  ConfigureBridges({{"DEVICE", "KX-31A"}});
  ASSERT_EQ(dll_.open(&Messages::Callback), 0);
  Sleep(1000);  // about 20 batches
  EXPECT_EQ(dll_.close(), 0);
  std::smatch read;
  const std::string log = DriverLog();
  ASSERT_TRUE(std::regex_search(log, read, std::regex("- read (\\d+) data frames"))) << log;
  EXPECT_GT(std::stoi(read[1]), 0) << log;  // records were handed to the library

  ConfigureBridges({});
  ASSERT_EQ(dll_.open(&Messages::Callback), 0);
  ASSERT_GE(Messages::WaitFor("\"what\":\"ecg\"", 5s), 0);
  ASSERT_GE(Messages::WaitFor("\"what\":\"rr\"", 10s), 0);  // the detector sees the beats
  for (const std::string& message : Messages::All()) EXPECT_EQ(message.find("nan"), std::string::npos) << message;
}

// A host callback that throws: the library catches it and goes on with the next message.
void ThrowingCallback(const char* text, std::int32_t length) {
  Messages::Callback(text, length);
  throw std::runtime_error("host failure");
}

TEST_F(CardiloDll, CallbackThatThrowsDoesNotStopTheAcquisition) {
  ASSERT_EQ(dll_.open(&ThrowingCallback), 0);
  const int first = Messages::WaitFor("\"what\":\"ecg\"", 5s);
  ASSERT_GE(first, 0);
  EXPECT_GE(Messages::WaitFor("\"what\":\"ecg\"", 5s, first + 1), 0);
}

// Points cardilo.dll's import of `name` at `replacement`; gives the entry it held (null when the
// library does not import that name).
FARPROC ReplaceImport(HMODULE module, const char* name, FARPROC replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name != 0; ++dll) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::string(reinterpret_cast<const char*>(byName->Name)) != name) continue;
      DWORD protection = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      const auto previous = reinterpret_cast<FARPROC>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return previous;
    }
  }
  return nullptr;
}

HANDLE WINAPI NoThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// The system gives no thread for the reader task: open stops the device again and reports that it
// did not start, instead of a stream that would stay silent for ever.
TEST_F(CardiloDll, OpenWithoutAReaderTaskStopsTheDeviceAndFails) {
  const FARPROC createThread = ReplaceImport(library_, "CreateThread", reinterpret_cast<FARPROC>(&NoThread));
  ASSERT_NE(createThread, nullptr);
  const std::int32_t result = dll_.open(&Messages::Callback);
  ReplaceImport(library_, "CreateThread", createThread);
  EXPECT_EQ(result, 2);
  const std::string log = DriverLog();
  EXPECT_EQ(Count(log, "Device #0 Start success\n"), 1) << log;
  EXPECT_EQ(Count(log, "Device #0 Stop success\n"), 1) << log;
  EXPECT_EQ(Count(log, "Device #0 Close success\n"), 1) << log;

  ASSERT_EQ(dll_.open(&Messages::Callback), 0);  // with threads again, the device opens afresh
  EXPECT_GE(Messages::WaitFor("\"what\":\"ecg\"", 5s), 0);
}

TEST_F(CardiloDll, OpenReportsADeviceThatCannotBeOpenedOrStarted) {
  ConfigureBridges({{"BRIDGES", "0"}});
  EXPECT_EQ(dll_.open(&Messages::Callback), 2);
  ConfigureBridges({{"FAULTS", "write-fail-after=1"}});  // the start command fails
  EXPECT_EQ(dll_.open(&Messages::Callback), 2);
  // The device stays open until the next close, which stops and closes it.
  EXPECT_EQ(dll_.close(), 0);
  const std::string log = DriverLog();
  EXPECT_EQ(Count(log, "Device #0 Start: SI_Write failed\n"), 1) << log;
  EXPECT_EQ(Count(log, "Device #0 Close success\n"), 1) << log;
  Sleep(200);
  EXPECT_TRUE(Messages::All().empty());
}

}  // namespace
}  // namespace cardilo::windows_test
