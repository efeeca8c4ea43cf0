// Close and the closing of all devices when the library is unloaded.
#include <cstdlib>

#include "bridge_api.h"
#include "device_lifecycle.h"
#include "device_table.h"
#include "log.h"

namespace acqlink {

int CloseDevice(DEVICE* device) {
  const int number = table::Find(device);
  if (IsRunning(*device)) {
    log::Line("Device #%d Close: device is busy\n", number);
    return 0;
  }
  ReleaseBuffers(*device);
  if (SI_Close(device->Handle) != bridge::kSuccess) {
    log::Line("Device #%d Close: SI_Close failed\n", number);
    return 0;
  }
  table::Remove(device);
  std::free(device);
  log::Line("Device #%d Close success\n", number);
  log::Line("Opened %d device(s)\n", table::Count());
  return 1;
}

void DropDevice(DEVICE* device) {
  ReleaseBuffers(*device);
  table::Remove(device);
  std::free(device);
}

void CloseAllAtUnload() {
  // Each pass removes the first device, one way or the other, so this ends after Count() passes.
  while (DEVICE* device = table::At(0)) {
    if (IsRunning(*device)) Stop(device);
    // The bridge refused to close it; nobody can use the handle after unloading.
    if (CloseDevice(device) == 0) DropDevice(device);
  }
}

}  // namespace acqlink

using namespace acqlink;

ACQLINK_API int Close(void* handle) {
  const int number = table::Find(handle);
  if (number < 0) {
    log::Line("Device ? Close: invalid device handle\n");
    return 0;
  }
  return CloseDevice(table::At(number));
}
