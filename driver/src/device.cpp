#include "device.h"

#include <cstdlib>

namespace acqlink {

bool IsRunning(const DEVICE& device) { return device.RunEvent != nullptr && device.Running; }

void SetRunning(DEVICE& device, bool running) {
  if (device.RunEvent == nullptr) return;
  if (running)
    SetEvent(device.RunEvent);
  else
    ResetEvent(device.RunEvent);
  device.Running = running;
}

void ReleaseBuffers(DEVICE& device) {
  std::free(device.FrameRing);
  device.FrameRing = device.WritePos = device.ReadPos = nullptr;
  std::free(device.RawBuf);
  device.RawBuf = nullptr;
  device.Frames.Reset();
  if (device.RunEvent != nullptr) CloseHandle(device.RunEvent);
  device.RunEvent = nullptr;
  device.Running = false;
}

}  // namespace acqlink
