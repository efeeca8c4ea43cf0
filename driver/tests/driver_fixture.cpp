/*
 * Supports the driver tests by finding the folder of acqlink.dll and its log, resolving the
 * simulated bridge's test controls once, and holding per-test state. SetUp checks that the
 * controls resolved, applies the default configuration and empties the log. Configure sets
 * prefixed environment variables and reloads the bridge. TearDown clears faults, stops and closes
 * tracked devices, removes the variables and reloads again. The log helpers reread the whole file
 * on each call, so a check sees everything logged since the last truncation.
 */
#include "driver_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace acqlink::test {

std::string DriverFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(GetModuleHandleA("acqlink.dll"), path, MAX_PATH);
  std::string folder = path;
  // The path is cut after its last slash or backslash, so the separator is kept; with no
  // separator, npos plus one wraps to 0 and the result is empty.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string LogPath() { return DriverFolder() + "acqlink_0.log"; }

std::string ReadLog() {
  std::ifstream file(LogPath());  // text mode: CR LF reads as LF
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The temporary stream truncates the file and closes it at the end of the statement.
void TruncateLog() { std::ofstream(LogPath(), std::ios::trunc); }

namespace {
// Through a plain function pointer type, so the conversion to the real signature is explicit.
void (*Proc(HMODULE module, const char* name))() { return reinterpret_cast<void (*)()>(GetProcAddress(module, name)); }
}  // namespace

const SimControls& Sim() {
  // Resolved once on first use; if SiUSBXp.dll is not loaded, every entry is null, which SetUp
  // catches through reload.
  static const SimControls controls = [] {
    HMODULE bridge = GetModuleHandleA("SiUSBXp.dll");
    return SimControls{
        reinterpret_cast<usbsim::ReloadFn>(Proc(bridge, usbsim::kReloadName)),
        reinterpret_cast<usbsim::PumpFn>(Proc(bridge, usbsim::kPumpName)),
        reinterpret_cast<usbsim::OpenCountFn>(Proc(bridge, usbsim::kOpenCountName)),
        reinterpret_cast<usbsim::WrittenFn>(Proc(bridge, usbsim::kWrittenName)),
        reinterpret_cast<usbsim::SetFaultsFn>(Proc(bridge, usbsim::kSetFaultsName)),
    };
  }();
  return controls;
}

void DriverTest::SetUp() {
  ASSERT_NE(Sim().reload, nullptr) << "the simulated bridge library is not loaded";
  Configure({});
  TruncateLog();
}

void DriverTest::TearDown() {
  // Faults are cleared on indices 0 to 15 first, so a fault left by a test cannot fail the Stop
  // and Close below. Stop comes before Close because a running device refuses Close.
  for (int index = 0; index < 16; ++index) Sim().setFaults(index, "");
  for (void* device : opened_) {
    Stop(device);
    Close(device);
  }
  opened_.clear();
  for (const auto& name : variables_) SetEnvironmentVariableA(name.c_str(), nullptr);
  variables_.clear();
  Sim().reload();
}

void DriverTest::Configure(std::vector<std::pair<std::string, std::string>> variables) {
  // The previous call's variables are removed first, so they cannot leak into this reload.
  for (const auto& name : variables_) SetEnvironmentVariableA(name.c_str(), nullptr);
  variables_.clear();
  // SPEED is set to 0 unless the caller gives it, and it is inserted at the front of the list.
  if (std::none_of(variables.begin(), variables.end(), [](const auto& v) { return v.first == "SPEED"; }))
    variables.insert(variables.begin(), {"SPEED", "0"});
  for (const auto& [name, value] : variables) {
    const std::string full = "CARDILO_USBSIM_" + name;
    SetEnvironmentVariableA(full.c_str(), value.c_str());
    variables_.push_back(full);
  }
  // The ASSERT returns from this void function, so a failed reload also stops SetUp at this point.
  ASSERT_EQ(Sim().reload(), 0);
}

void* DriverTest::OpenTracked(const char* serial) {
  void* device = Open(serial);
  // Only non-null handles are remembered, so TearDown never closes a refused open.
  if (device != nullptr) opened_.push_back(device);
  return device;
}

std::vector<unsigned char> DriverTest::Written(int index) {
  std::vector<unsigned char> bytes(256);
  // The buffer holds at most 256 bytes and is shrunk to the count the control returns.
  bytes.resize(static_cast<std::size_t>(Sim().written(index, bytes.data(), static_cast<int>(bytes.size()))));
  return bytes;
}

bool DriverTest::Logged(const std::string& line) {
  std::istringstream log(ReadLog());
  for (std::string text; std::getline(log, text);)
    if (text == line) return true;
  return false;
}

int DriverTest::CountLines(const std::string& prefix) {
  std::istringstream log(ReadLog());
  int count = 0;
  for (std::string text; std::getline(log, text);)
    if (text.rfind(prefix, 0) == 0) ++count;
  return count;
}

}  // namespace acqlink::test
