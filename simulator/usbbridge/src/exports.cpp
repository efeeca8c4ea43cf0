// The bridge calls of the simulated USB bridge library and its test controls.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge.h"
#include "bridge_config.h"

namespace usbsim {
namespace {

struct Library {
  std::mutex mutex;  // guards the bridge list; each bridge guards its own state
  std::vector<std::unique_ptr<Bridge>> bridges;
  DWORD readTimeoutMs = 0;  // 0 = wait without limit, as before any time-out is set
};

Library& Lib() {
  static Library library;
  return library;
}

int Configure() {
  std::vector<std::string> problems;
  const SimConfig config = ReadConfig(problems);
  for (const auto& problem : problems) std::fprintf(stderr, "SiUSBXp (simulated): %s\n", problem.c_str());
  std::lock_guard lock(Lib().mutex);
  Lib().bridges.clear();
  std::uint64_t seed = 1;
  for (const auto& bridge : config.bridges) Lib().bridges.push_back(std::make_unique<Bridge>(bridge, config.speed, seed++));
  return static_cast<int>(problems.size());
}

// A bridge by its configured index (test controls).
Bridge* BridgeAt(DWORD index) {
  std::lock_guard lock(Lib().mutex);
  return index < Lib().bridges.size() ? Lib().bridges[index].get() : nullptr;
}

// The bridge at `index` among those attached, as the host counts them: a pulled-out bridge leaves
// the count and the ones behind it move up.
Bridge* AttachedBridgeAt(DWORD index) {
  std::lock_guard lock(Lib().mutex);
  for (const auto& bridge : Lib().bridges)
    if (bridge->Attached() && index-- == 0) return bridge.get();
  return nullptr;
}

// The handle given out is the bridge's address; valid only while that bridge is open.
Bridge* OpenBridge(HANDLE handle) {
  std::lock_guard lock(Lib().mutex);
  for (const auto& bridge : Lib().bridges)
    if (bridge.get() == handle && bridge->open()) return bridge.get();
  return nullptr;
}

std::once_flag gConfigured;
void EnsureConfigured() { std::call_once(gConfigured, [] { Configure(); }); }

}  // namespace
}  // namespace usbsim

using namespace usbsim;

#define SIM_API extern "C" __declspec(dllexport)

SIM_API int SI_GetNumDevices(DWORD* numDevices) {
  EnsureConfigured();
  if (numDevices == nullptr) return kInvalidParameter;
  std::lock_guard lock(Lib().mutex);
  *numDevices = static_cast<DWORD>(std::count_if(Lib().bridges.begin(), Lib().bridges.end(),
                                                  [](const auto& bridge) { return bridge->Attached(); }));
  return kSuccess;
}

SIM_API int SI_GetProductString(DWORD index, void* buffer, DWORD options) {
  EnsureConfigured();
  Bridge* bridge = AttachedBridgeAt(index);
  if (bridge == nullptr) return kNotFound;
  if (buffer == nullptr || options != 0) return kInvalidParameter;  // only the serial number is offered
  const auto serial = bridge->Serial();
  if (!serial) return kIoError;
  char* text = static_cast<char*>(buffer);
  const std::size_t length = std::min<std::size_t>(serial->size(), 63);
  std::memcpy(text, serial->data(), length);
  text[length] = '\0';
  return kSuccess;
}

SIM_API int SI_Open(DWORD index, HANDLE* handle) {
  EnsureConfigured();
  Bridge* bridge = AttachedBridgeAt(index);
  if (bridge == nullptr) return kNotFound;
  if (handle == nullptr) return kInvalidParameter;
  const int status = bridge->Open();
  if (status == kSuccess) *handle = bridge;
  return status;
}

SIM_API int SI_Close(HANDLE handle) {
  Bridge* bridge = OpenBridge(handle);
  return bridge == nullptr ? kInvalidHandle : bridge->Close();
}

SIM_API int SI_Read(HANDLE handle, void* buffer, DWORD wanted, DWORD* returned, OVERLAPPED* overlapped) {
  Bridge* bridge = OpenBridge(handle);
  if (bridge == nullptr) return kInvalidHandle;
  if (overlapped != nullptr) return kInvalidParameter;  // only blocking reads are simulated
  DWORD timeout;
  {
    std::lock_guard lock(Lib().mutex);
    timeout = Lib().readTimeoutMs == 0 ? INFINITE : Lib().readTimeoutMs;
  }
  return bridge->Read(static_cast<std::uint8_t*>(buffer), wanted, returned, timeout);
}

SIM_API int SI_Write(HANDLE handle, const void* buffer, DWORD count, DWORD* written, OVERLAPPED* overlapped) {
  Bridge* bridge = OpenBridge(handle);
  if (bridge == nullptr) return kInvalidHandle;
  if (overlapped != nullptr) return kInvalidParameter;
  return bridge->Write(static_cast<const std::uint8_t*>(buffer), count, written);
}

SIM_API int SI_FlushBuffers(HANDLE handle, BYTE flushTransmit, BYTE flushReceive) {
  Bridge* bridge = OpenBridge(handle);
  return bridge == nullptr ? kInvalidHandle : bridge->Flush(flushTransmit != 0, flushReceive != 0);
}

SIM_API int SI_SetTimeouts(DWORD readTimeoutMs, DWORD /*writeTimeoutMs*/) {
  // Writes complete at once in the simulation, so only the read time-out is kept.
  std::lock_guard lock(Lib().mutex);
  Lib().readTimeoutMs = readTimeoutMs;
  return kSuccess;
}

SIM_API int SI_CheckRXQueue(HANDLE handle, DWORD* queued, DWORD* queueStatus) {
  Bridge* bridge = OpenBridge(handle);
  if (bridge == nullptr) return kInvalidHandle;
  if (queued == nullptr || queueStatus == nullptr) return kInvalidParameter;
  const int status = bridge->QueuedBytes(queued);
  *queueStatus = status == kSuccess && *queued > 0 ? 2 : 0;  // 2: bytes waiting
  return status;
}

SIM_API int SI_SetBaudRate(HANDLE handle, DWORD baudRate) {
  Bridge* bridge = OpenBridge(handle);
  return bridge == nullptr ? kInvalidHandle : bridge->SetBaudRate(baudRate);
}

SIM_API int UsbSimReload() {
  EnsureConfigured();
  return Configure();
}

SIM_API int UsbSimPump(int index, int frames) {
  EnsureConfigured();
  Bridge* bridge = index >= 0 ? BridgeAt(static_cast<DWORD>(index)) : nullptr;
  return bridge == nullptr ? 0 : bridge->Pump(frames);
}

SIM_API int UsbSimOpenCount() {
  EnsureConfigured();
  std::lock_guard lock(Lib().mutex);
  return static_cast<int>(std::count_if(Lib().bridges.begin(), Lib().bridges.end(),
                                         [](const auto& bridge) { return bridge->open(); }));
}

SIM_API int UsbSimWritten(int index, unsigned char* out, int capacity) {
  EnsureConfigured();
  Bridge* bridge = index >= 0 ? BridgeAt(static_cast<DWORD>(index)) : nullptr;
  if (bridge == nullptr) return 0;
  const auto bytes = bridge->Written();
  if (out != nullptr && capacity > 0)
    std::memcpy(out, bytes.data(), std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(capacity)));
  return static_cast<int>(bytes.size());
}

SIM_API int UsbSimSetFaults(int index, const char* faults) {
  EnsureConfigured();
  Bridge* bridge = index >= 0 ? BridgeAt(static_cast<DWORD>(index)) : nullptr;
  Faults parsed;
  std::string problem;
  if (bridge == nullptr || faults == nullptr || !ParseFaults(faults, parsed, problem)) return -1;
  bridge->SetFaults(parsed);
  return 0;
}
