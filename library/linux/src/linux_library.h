// The process-wide objects of the Linux library: its state, its pipeline, and the glue to the
// serial device layer.
#pragma once

#include "cardilo/core/state.h"
#include "cardilo/pipeline/pipeline.h"

#define CARDILO_EXPORT extern "C" __attribute__((visibility("default")))

namespace cardilo::linuxlib {

inline constexpr core::Flavor kFlavor = core::kLinuxFlavor;

core::LibraryState<kFlavor>& State();
pipeline::Pipeline<kFlavor>& Pipeline();

// The batch entry the device layer's receive task calls.
void on_data_ready();

// Stops and closes the device layer; never throws.
void CloseDeviceLayer() noexcept;

// Passes one log line of the device layer to the host's device-log callback.
void ForwardDeviceLog(const char* text);

}  // namespace cardilo::linuxlib
