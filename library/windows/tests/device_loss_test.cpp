// A device that goes away under cardilo.dll: pulled out of the bridge, or hanging silent. The
// reader task ends (its one line goes to the event log, see device_loss_test.sh), the close after
// it does not claim a successful stop, and a device plugged in again opens afresh.
#include <string>

#include "cardilo_dll_fixture.h"

namespace cardilo::windows_test {
namespace {

using namespace std::chrono_literals;

template <class Predicate>
bool Eventually(Predicate done, DWORD limitMs) {
  for (DWORD waited = 0; !done(); waited += 20) {
    if (waited >= limitMs) return false;
    Sleep(20);
  }
  return true;
}

TEST_F(CardiloDll, PulledOutDeviceEndsTheReaderAtItsFirstFailedReadAndOpensAgainWhenPluggedIn) {
  ASSERT_EQ(dll_.open(&Messages::Callback), 0);
  ASSERT_GE(Messages::WaitFor("\"what\":\"ecg\"", 5s), 0);
  ASSERT_EQ(setFaults_(0, "unplug-after=0"), 0);

  const std::string failedRead = "Device #0 Read: SI_CheckRXQueue failed\n";
  ASSERT_TRUE(Eventually([&] { return Count(DriverLog(), failedRead) > 0; }, 2000)) << DriverLog();
  const std::size_t delivered = Messages::All().size();
  Sleep(500);  // ten passes of a reader that would still be running
  EXPECT_EQ(Count(DriverLog(), failedRead), 1) << "the reader reads no more after the failure";
  EXPECT_EQ(Messages::All().size(), delivered) << "no message after the loss";

  EXPECT_EQ(dll_.close(), 0);
  std::string log = DriverLog();
  EXPECT_EQ(Count(log, "Device #0 Stop success\n"), 0) << log;
  EXPECT_EQ(Count(log, "Device #0 Stop: SI_Write failed\n"), 1) << log;
  EXPECT_EQ(Count(log, "Device #0 Close success\n"), 1) << log;

  EXPECT_EQ(dll_.open(&Messages::Callback), 2) << "nothing is plugged in";
  EXPECT_NE(DriverLog().find("Open: no USB devices found\n"), std::string::npos) << DriverLog();

  ASSERT_EQ(setFaults_(0, ""), 0);  // plugged in again
  Messages::Clear();
  ASSERT_EQ(dll_.open(&Messages::Callback), 0);
  EXPECT_GE(Messages::WaitFor("\"what\":\"ecg\",\"ecgpos\":0.00,", 5s), 0);
}

TEST_F(CardiloDll, DeviceSilentForTwoSecondsEndsTheReader) {
  ASSERT_EQ(dll_.open(&Messages::Callback), 0);
  ASSERT_GE(Messages::WaitFor("\"what\":\"ecg\"", 5s), 0);
  ASSERT_EQ(setFaults_(0, "silent"), 0);
  Sleep(1200);
  ASSERT_EQ(setFaults_(0, ""), 0);  // speaks again before the limit: the reader goes on
  const std::size_t before = Messages::All().size();
  ASSERT_GE(Messages::WaitFor("\"what\":\"ecg\"", 2s, before), 0);

  ASSERT_EQ(setFaults_(0, "silent"), 0);
  Sleep(2600);
  ASSERT_EQ(setFaults_(0, ""), 0);  // too late: the reader has ended
  const std::size_t after = Messages::All().size();
  Sleep(600);
  EXPECT_EQ(Messages::All().size(), after) << Messages::All().back();
  EXPECT_EQ(Count(DriverLog(), "Read: SI_"), 0) << "the bridge itself never failed";
  EXPECT_EQ(dll_.close(), 0);
}

}  // namespace
}  // namespace cardilo::windows_test
