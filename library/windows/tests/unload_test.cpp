// Unloading cardilo.dll while its device is open and the reader task runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "cardilo_dll_fixture.h"

namespace cardilo::windows_test {
namespace {

using namespace std::chrono_literals;

TEST(CardiloDllUnload, StopsTheReaderAndClosesTheDevice) {
  // Held by the test so that the simulated bridge outlives the driver library.
  HMODULE bridge = LoadLibraryA("SiUSBXp.dll");
  ASSERT_NE(bridge, nullptr);
  SetEnvironmentVariableA("CARDILO_USBSIM_SPEED", "1");
  auto reload = reinterpret_cast<usbsim::ReloadFn>(reinterpret_cast<void (*)()>(GetProcAddress(bridge, usbsim::kReloadName)));
  auto openCount =
      reinterpret_cast<usbsim::OpenCountFn>(reinterpret_cast<void (*)()>(GetProcAddress(bridge, usbsim::kOpenCountName)));
  ASSERT_EQ(reload(), 0);

  HMODULE library = LoadLibraryA("cardilo.dll");
  ASSERT_NE(library, nullptr);
  auto open = reinterpret_cast<std::int32_t (*)(ResultCallback)>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "open")));
  Messages::Clear();
  ASSERT_EQ(open(&Messages::Callback), 0);
  ASSERT_GE(Messages::WaitFor("\"what\":\"ecg\"", 5s), 0);
  ASSERT_EQ(openCount(), 1);

  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(FreeLibrary(library));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
  EXPECT_EQ(openCount(), 0);
  const std::size_t after = Messages::All().size();
  Sleep(200);
  EXPECT_EQ(Messages::All().size(), after);

  SetEnvironmentVariableA("CARDILO_USBSIM_SPEED", nullptr);
  FreeLibrary(bridge);
}

}  // namespace
}  // namespace cardilo::windows_test
