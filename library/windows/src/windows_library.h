#pragma once
// The Windows measurement library's process-wide objects, created at load and destroyed at unload.
#include "cardilo/core/flavor.h"
#include "cardilo/core/state.h"
#include "cardilo/pipeline/pipeline.h"
#include "cardilo/usb/driver_binding.h"
#include "data_reader.h"

namespace cardilo::windowslib {

inline constexpr core::Flavor kFlavor = core::kWindowsFlavor;
inline constexpr unsigned kChannelMask = 3;  // channels 1 and 2

core::LibraryState<kFlavor>& State();
pipeline::Pipeline<kFlavor>& Pipeline();
const usb::DriverBinding& Driver();
TDataReader& Reader();
HANDLE PacingEvent();
// The acqlink handle of the open device; null when none is open.
void*& Device();

// Load: bind the driver beside this module, create the pacing event and the reader object.
bool Attach();
// Unload. At process exit the other threads are gone and the driver may already be detached:
// nothing is waited for or called then; the system reclaims the rest.
void Detach(bool processEnding);

// Starts the reader's watch over a device that was just started (before the reader runs).
void WatchNewDevice();

// Close as the entry point does: the reader first, then the device.
void CloseDevice();

}  // namespace cardilo::windowslib
