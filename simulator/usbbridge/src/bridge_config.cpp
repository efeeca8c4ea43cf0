#include "bridge_config.h"

#include <windows.h>

#include <charconv>
#include <cstdio>
#include <string_view>
#include <type_traits>

#include "cardilo/protocol/device_types.h"

namespace usbsim {
namespace {

namespace sim = cardilo::simulator;
namespace proto = cardilo::protocol;

constexpr int kMaxBridges = 16;

// The folder of this DLL, with its trailing separator.
std::string ModuleFolder() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&ModuleFolder), &self))
    return {};
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(self, path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};
  const std::string_view full(path, length);
  const auto slash = full.find_last_of("\\/");
  return slash == std::string_view::npos ? std::string() : std::string(full.substr(0, slash + 1));
}

// NAME=VALUE lines of usbsim.env next to this DLL. A Windows service gets none of its caller's
// environment, so this file is how a test configures the bridge of a program run as a service.
std::string SettingsFileValue(const std::string& name, bool& found) {
  found = false;
  const std::string folder = ModuleFolder();
  if (folder.empty()) return {};
  std::FILE* file = std::fopen((folder + kSettingsFileName).c_str(), "r");
  if (file == nullptr) return {};
  std::string result;
  char line[1024];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || text.substr(0, equals) != name) continue;
    result.assign(text.substr(equals + 1));
    found = true;
  }
  std::fclose(file);
  return result;
}

// The environment first, then the settings file.
bool GetVariable(const std::string& name, std::string& value) {
  char buffer[1024];
  const DWORD length = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
  if (length > 0 && length < sizeof buffer) {
    value.assign(buffer, length);
    return true;
  }
  bool found = false;
  std::string fromFile = SettingsFileValue(name, found);
  if (!found || fromFile.empty()) return false;
  value = std::move(fromFile);
  return true;
}

// The bridge-specific variable NAME_<i>, else NAME.
bool GetBridgeVariable(const std::string& name, int index, std::string& value) {
  return GetVariable(name + "_" + std::to_string(index), value) || GetVariable(name, value);
}

template <class T>
bool ParseNumber(std::string_view text, T& value, int base = 10) {
  const auto* end = text.data() + text.size();
  std::from_chars_result result;
  if constexpr (std::is_floating_point_v<T>)
    result = std::from_chars(text.data(), end, value);
  else
    result = std::from_chars(text.data(), end, value, base);
  return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) return parts;
    begin = end + 1;
  }
}

}  // namespace

bool ParseDevice(const std::string& text, sim::DeviceConfig& device) {
  const auto parts = Split(text, '@');
  if (parts.size() > 2 || parts[0].empty() || parts[0].size() > 8) return false;
  unsigned version = 0;
  if (parts.size() == 2 && (!ParseNumber(parts[1], version, 16) || version > 0xFFFF)) return false;

  proto::DEVINFO probe{};
  proto::SetDeviceName(probe, parts[0]);
  probe.Version = static_cast<std::uint16_t>(version);
  const auto choice = proto::ChooseDeviceType(probe);
  device = sim::DeviceConfig::ForType(choice.type != 0 ? choice.type : proto::kSerialDevType);
  proto::SetDeviceName(device.info, parts[0]);
  if (parts.size() == 2) device.info.Version = static_cast<std::uint16_t>(version);
  return true;
}

bool ParseSource(const std::string& text, sim::SourceSpec& source) {
  if (text.rfind("synthetic", 0) == 0) {
    sim::SyntheticEcgConfig synthetic;
    const auto parts = Split(text, ':');
    if (parts[0] != "synthetic" || parts.size() > 4) return false;
    if (parts.size() > 1 && (!ParseNumber(parts[1], synthetic.heartRate) || synthetic.heartRate < 20 ||
                             synthetic.heartRate > 250))
      return false;
    if (parts.size() > 2 && (!ParseNumber(parts[2], synthetic.hrvMs) || synthetic.hrvMs < 0)) return false;
    if (parts.size() > 3 && !ParseNumber(parts[3], synthetic.seed)) return false;
    source = synthetic;
    return true;
  }
  const auto parts = Split(text, '@');
  sim::RecordConfig record;
  if (parts.size() > 3 || parts[0].empty()) return false;
  record.path = std::string(parts[0]);
  if (parts.size() > 1 && (!ParseNumber(parts[1], record.sampleRate) || record.sampleRate <= 0)) return false;
  if (parts.size() > 2 && !ParseNumber(parts[2], record.gain)) return false;
  source = record;
  return true;
}

bool ParseFaults(const std::string& text, Faults& faults, std::string& problem) {
  for (std::string_view item : Split(text, ',')) {
    if (item.empty()) continue;
    const auto equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const std::string_view arg = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    BridgeFaults& bridge = faults.bridge;
    sim::FaultConfig& device = faults.device;
    int number = 0;
    bool ok = true;
    if (key == "no-serial") bridge.noSerial = true;
    else if (key == "open-fail") bridge.openFails = true;
    else if (key == "close-fail") bridge.closeFails = true;
    else if (key == "baud-fail") bridge.baudFails = true;
    else if (key == "flush-fail") bridge.flushFails = true;
    else if (key == "rxqueue-fail") bridge.rxQueueFails = true;
    else if (key == "read-fail") bridge.readFails = true;
    else if (key == "write-fail-after") ok = ParseNumber(arg, bridge.writeFailsAfter) && bridge.writeFailsAfter >= 0;
    else if (key == "unplug-after")
      ok = ParseNumber(arg, bridge.unplugAfterSeconds) && bridge.unplugAfterSeconds >= 0 &&
           bridge.unplugAfterSeconds <= 86400;
    else if (key == "silent") device.silent = true;
    else if (key == "corrupt-every") ok = ParseNumber(arg, device.corruptEvery);
    else if (key == "garbage-every") ok = ParseNumber(arg, device.garbageEvery);
    else if (key == "garbage-bytes") ok = ParseNumber(arg, device.garbageBytes);
    else if (key == "reply-payload") {
      ok = ParseNumber(arg, number) && number >= 0 && number <= 64;
      device.replyPayloadDelta = number - 32;
    } else if (key == "reply-bytes") {
      ok = ParseNumber(arg, number) && number >= 0 && number <= 200;
      device.replyExtraBytes = number - 66;
    } else {
      ok = false;
    }
    if (!ok) {
      problem = "bad fault \"" + std::string(item) + "\"";
      return false;
    }
  }
  return true;
}

SimConfig ReadConfig(std::vector<std::string>& problems) {
  SimConfig config;
  std::string value;
  int count = 1;
  if (GetVariable("CARDILO_USBSIM_BRIDGES", value) &&
      (!ParseNumber(value, count) || count < 0 || count > kMaxBridges)) {
    problems.push_back("CARDILO_USBSIM_BRIDGES: expected 0.." + std::to_string(kMaxBridges));
    count = 1;
  }
  if (GetVariable("CARDILO_USBSIM_SPEED", value)) {
    double speed = 0;
    if (!ParseNumber(value, speed) || speed < 0 || speed > 100)
      problems.push_back("CARDILO_USBSIM_SPEED: expected 0..100");
    else
      config.speed = speed;
  }
  for (int i = 0; i < count; ++i) {
    BridgeConfig bridge;
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%05d", i + 1);
    bridge.serial = serial;
    if (GetVariable("CARDILO_USBSIM_SERIAL_" + std::to_string(i), value)) bridge.serial = value.substr(0, 63);
    if (GetBridgeVariable("CARDILO_USBSIM_DEVICE", i, value) && !ParseDevice(value, bridge.device))
      problems.push_back("CARDILO_USBSIM_DEVICE: expected NAME or NAME@HEXVERSION, got \"" + value + "\"");
    if (GetBridgeVariable("CARDILO_USBSIM_SOURCE", i, value) && !ParseSource(value, bridge.source))
      problems.push_back("CARDILO_USBSIM_SOURCE: cannot use \"" + value + "\"");
    std::string problem;
    if (GetBridgeVariable("CARDILO_USBSIM_FAULTS", i, value) && !ParseFaults(value, bridge.faults, problem))
      problems.push_back("CARDILO_USBSIM_FAULTS: " + problem);
    config.bridges.push_back(bridge);
  }
  return config;
}

}  // namespace usbsim
