// The open mutex is shared by every process that loads the driver.
#include <chrono>

#include "driver_fixture.h"

namespace acqlink::test {
namespace {

TEST_F(DriverTest, OpenGivesUpWhenAnotherProcessHoldsTheMutexTooLong) {
  const char* readyName = "acqlink_test_mutex_ready";
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName);
  ASSERT_NE(ready, nullptr);
  std::string command(1, '"');
  command += DriverFolder() + "mutex_holder.exe\" " + readyName + " 20000";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder));
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);

  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenTracked(), nullptr);
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_TRUE(Logged("Device #0 Open: mutex waiting timeout or failed")) << ReadLog();
  EXPECT_EQ(Sim().openCount(), 0);

  // A holder that dies leaves the mutex abandoned; the next open takes it over.
  TerminateProcess(holder.hProcess, 1);
  WaitForSingleObject(holder.hProcess, 10000);
  CloseHandle(holder.hProcess);
  CloseHandle(holder.hThread);
  CloseHandle(ready);
  EXPECT_NE(OpenTracked(), nullptr) << ReadLog();
}

}  // namespace
}  // namespace acqlink::test
