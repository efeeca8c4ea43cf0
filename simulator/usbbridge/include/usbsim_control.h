#pragma once
// Test controls of the simulated USB bridge library, exported by name beside the bridge calls.
// A test finds them with GetProcAddress(GetModuleHandleA("SiUSBXp.dll"), name).
namespace usbsim {

// Reads the CARDILO_USBSIM_* environment again and replaces every bridge (open handles become
// invalid). Returns the number of configuration problems (0 = all variables understood).
using ReloadFn = int (*)();
inline constexpr const char* kReloadName = "UsbSimReload";

// Makes the device of bridge `index` send `frames` data frames now (only while it streams).
// Returns the number of frames sent.
using PumpFn = int (*)(int index, int frames);
inline constexpr const char* kPumpName = "UsbSimPump";

// Number of bridges currently open.
using OpenCountFn = int (*)();
inline constexpr const char* kOpenCountName = "UsbSimOpenCount";

// Copies up to `capacity` of the bytes the host wrote to bridge `index` since it was opened;
// returns how many were written in all.
using WrittenFn = int (*)(int index, unsigned char* out, int capacity);
inline constexpr const char* kWrittenName = "UsbSimWritten";

// Replaces the faults of bridge `index` at once (same syntax as CARDILO_USBSIM_FAULTS; "" clears
// them). Returns 0, or -1 for an unknown bridge or fault.
using SetFaultsFn = int (*)(int index, const char* faults);
inline constexpr const char* kSetFaultsName = "UsbSimSetFaults";

}  // namespace usbsim
