#pragma once
// Steps shared by the exports and the library's unloading.
#include "device.h"

namespace acqlink {

// Close as the export does, for a device known to be in the table: refused while running; a
// failing bridge close leaves the device in the table with its buffers and event released.
int CloseDevice(DEVICE* device);

// Takes a device out of the table and frees it without the bridge: for a device whose bridge
// refused to close and that nobody can hold any more (a failed Open, the last unload).
void DropDevice(DEVICE* device);

// At the last unload: stop every device that still runs and close it; a device whose bridge
// close fails is dropped from the table anyway. Never waits beyond the bridge's write time-out.
void CloseAllAtUnload();

}  // namespace acqlink
