// Loading and unloading acqlink.dll at run time: the log file's entry lines, and what happens to
// devices that are still open when the last user unloads the library.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "acqlink/acqlink.h"
#include "usbsim_control.h"

namespace {

// Returns the directory of the running test executable with its trailing separator, so a file name
// can be appended directly; if the path holds no separator, find_last_of gives npos, npos + 1
// wraps to 0, and the result is empty.
std::string Folder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Reads the whole driver log from beside the executable; each call reads it afresh, so the text
// reflects every line written up to that moment.
std::string ReadLog() {
  std::ifstream file(Folder() + "acqlink_0.log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

template <class Fn>
Fn Bind(HMODULE module, const char* name) {
  // GetProcAddress returns a generic function pointer, so it is cast to a plain void function
  // pointer first and then to the wanted signature; the result is called unchecked, so the export
  // must exist.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class Unload : public ::testing::Test {
 protected:
  // The order matters: the bridge is loaded and reloaded with the speed variable set before the
  // driver loads, so the driver attaches to a freshly reset simulator.
  void SetUp() override {
    // Held by the test, so the simulated bridges outlive the driver's unloading.
    bridge_ = LoadLibraryA("SiUSBXp.dll");
    ASSERT_NE(bridge_, nullptr);
    SetEnvironmentVariableA("CARDILO_USBSIM_SPEED", "0");
    ASSERT_EQ(Bind<usbsim::ReloadFn>(bridge_, usbsim::kReloadName)(), 0);
    // Loading the driver here runs its DLL_PROCESS_ATTACH, whose log line the first test expects
    // to be the only one present.
    driver_ = LoadLibraryA("acqlink.dll");
    ASSERT_NE(driver_, nullptr);
    open_ = Bind<acqlink::OpenFn>(driver_, "Open");
    start_ = Bind<acqlink::StartFn>(driver_, "Start");
  }
  // A test that already unloaded the driver sets driver_ to null so it is not freed twice; faults
  // are then cleared and the simulator reset before the test drops its own reference to the
  // bridge.
  void TearDown() override {
    if (driver_ != nullptr) FreeLibrary(driver_);
    Bind<usbsim::SetFaultsFn>(bridge_, usbsim::kSetFaultsName)(0, "");
    Bind<usbsim::ReloadFn>(bridge_, usbsim::kReloadName)();
    FreeLibrary(bridge_);
  }
  int OpenBridges() { return Bind<usbsim::OpenCountFn>(bridge_, usbsim::kOpenCountName)(); }

  HMODULE bridge_ = nullptr;
  HMODULE driver_ = nullptr;
  acqlink::OpenFn open_ = nullptr;
  acqlink::StartFn start_ = nullptr;
};

TEST_F(Unload, LogFileCarriesTheEntryLines) {
  // regex_match must cover the whole text, so the log may hold exactly this one attach line at
  // this point.
  const std::regex attach(R"(Driver entry: DLL_PROCESS_ATTACH, date: \d\d-\d\d-\d{4}, time: \d\d:\d\d:\d\d\n)");
  EXPECT_TRUE(std::regex_match(ReadLog(), attach)) << ReadLog();

  DWORD threadId = 0;
  // A short-lived thread makes the loaded driver see one thread attach and one detach; join
  // ensures both have happened before the log is read. The id is printed in uppercase hex with no
  // leading zeros, so an id of 4660 is expected as "1234h".
  std::thread([&] { threadId = GetCurrentThreadId(); }).join();
  char hex[16];
  std::snprintf(hex, sizeof hex, "%lX", threadId);
  const std::string log = ReadLog();
  EXPECT_NE(log.find(std::string("Driver entry: DLL_THREAD_ATTACH, thread ") + hex + "h\n"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("Driver entry: DLL_THREAD_DETACH, thread ") + hex + "h\n"), std::string::npos) << log;

  ASSERT_TRUE(FreeLibrary(driver_));
  driver_ = nullptr;
  // The leading [\s\S]* accepts all earlier lines, while regex_match still requires the detach
  // line to be the last one.
  const std::regex detach(R"([\s\S]*Driver entry: DLL_PROCESS_DETACH, date: \d\d-\d\d-\d{4}, time: \d\d:\d\d:\d\d\n)");
  EXPECT_TRUE(std::regex_match(ReadLog(), detach)) << ReadLog();
}

TEST_F(Unload, RunningDeviceIsStoppedAndClosed) {
  void* device = open_(nullptr);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(start_(device, 3), 1);
  ASSERT_TRUE(FreeLibrary(driver_));
  driver_ = nullptr;
  EXPECT_EQ(OpenBridges(), 0);
  unsigned char written[8] = {};
  // Reads back at most 8 bytes that the simulated bridge recorded as written; exactly 3 are
  // expected for the start-then-unload sequence.
  const int count = Bind<usbsim::WrittenFn>(bridge_, usbsim::kWrittenName)(0, written, sizeof written);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(written[2], 0xD0);  // the stop command went out before the close
}

TEST_F(Unload, DeviceThatRefusesToCloseDoesNotHoldUpTheUnload) {
  void* device = open_(nullptr);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(start_(device, 3), 1);
  // Faults are set only after the device has started, so the driver sees the failing close and
  // writes during unloading alone.
  Bind<usbsim::SetFaultsFn>(bridge_, usbsim::kSetFaultsName)(0, "close-fail,write-fail-after=2");
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(FreeLibrary(driver_));
  driver_ = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  EXPECT_EQ(OpenBridges(), 1);  // the bridge refused; the driver let go of it all the same
}

}  // namespace
