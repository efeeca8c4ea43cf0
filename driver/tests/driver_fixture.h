#pragma once
// Fixture for the driver tests: acqlink.dll with the simulated bridge library beside it, steered
// through its environment and test controls. The bridge streams only when a test pumps frames.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "acqlink/acqlink.h"
#include "usbsim_control.h"

namespace acqlink::test {

// The folder of acqlink.dll, with a trailing backslash.
std::string DriverFolder();
std::string LogPath();
std::string ReadLog();
void TruncateLog();

struct SimControls {
  usbsim::ReloadFn reload;
  usbsim::PumpFn pump;
  usbsim::OpenCountFn openCount;
  usbsim::WrittenFn written;
  usbsim::SetFaultsFn setFaults;
};
const SimControls& Sim();

// Sets CARDILO_USBSIM_* variables for the next reload; all are cleared in TearDown.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the variables of an earlier call with these (SPEED 0 unless they set it) (name without the CARDILO_USBSIM_ prefix) and reloads the bridges.
  void Configure(std::vector<std::pair<std::string, std::string>> variables);
  // Opens and remembers the device for closing in TearDown.
  void* OpenTracked(const char* serial = nullptr);
  // Bytes the host wrote to bridge `index`.
  std::vector<unsigned char> Written(int index = 0);
  // True when the log holds this exact line (without its line feed).
  static bool Logged(const std::string& line);
  // How many lines of the log start with `prefix`.
  static int CountLines(const std::string& prefix);

  std::vector<void*> opened_;
  std::vector<std::string> variables_;
};

}  // namespace acqlink::test
