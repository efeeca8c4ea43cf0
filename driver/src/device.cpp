#include "device.h"

#include <cstdlib>

namespace acqlink {

bool IsRunning(const DEVICE& device) {
  return device.RunEvent != nullptr && WaitForSingleObject(device.RunEvent, 0) == WAIT_OBJECT_0;
}

void ReleaseBuffers(DEVICE& device) {
  std::free(device.FrameRing);
  device.FrameRing = device.WritePos = device.ReadPos = nullptr;
  std::free(device.RawBuf);
  device.RawBuf = nullptr;
  device.RawCount = 0;
  if (device.RunEvent != nullptr) CloseHandle(device.RunEvent);
  device.RunEvent = nullptr;
}

}  // namespace acqlink
