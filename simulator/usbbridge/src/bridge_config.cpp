#include "bridge_config.h"

#include <windows.h>

#include <charconv>
#include <cstdio>
#include <type_traits>

namespace usbsim {
namespace {

constexpr int kMaxBridges = 16;

bool GetVariable(const std::string& name, std::string& value) {
  char buffer[1024];
  const DWORD length = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return false;
  value.assign(buffer, length);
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

bool ParseDevice(const std::string& text, BridgeConfig& bridge) {
  const auto at = text.find('@');
  const std::string name = text.substr(0, at);
  if (name.empty() || name.size() > 8) return false;
  if (at != std::string::npos) {
    unsigned version = 0;
    if (!ParseNumber(std::string_view(text).substr(at + 1), version, 16) || version > 0xFFFF) return false;
    bridge.version = static_cast<std::uint16_t>(version);
  }
  bridge.deviceName = name;
  return true;
}

}  // namespace

bool ParseFaults(const std::string& text, BridgeFaults& faults, std::string& problem) {
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(begin, end - begin);
    begin = end + 1;
    if (item.empty()) continue;
    const auto equals = item.find('=');
    const std::string key = item.substr(0, equals);
    const std::string_view arg = equals == std::string::npos ? std::string_view() : std::string_view(item).substr(equals + 1);
    bool ok = true;
    if (key == "no-serial") faults.noSerial = true;
    else if (key == "open-fail") faults.openFails = true;
    else if (key == "close-fail") faults.closeFails = true;
    else if (key == "baud-fail") faults.baudFails = true;
    else if (key == "flush-fail") faults.flushFails = true;
    else if (key == "rxqueue-fail") faults.rxQueueFails = true;
    else if (key == "read-fail") faults.readFails = true;
    else if (key == "silent") faults.silent = true;
    else if (key == "write-fail-after") ok = ParseNumber(arg, faults.writeFailsAfter) && faults.writeFailsAfter >= 0;
    else if (key == "devinfo-bytes") ok = ParseNumber(arg, faults.devInfoBytes) && faults.devInfoBytes >= 0 && faults.devInfoBytes <= 40;
    else if (key == "corrupt-frame") ok = ParseNumber(arg, faults.corruptFrame) && faults.corruptFrame >= 0;
    else if (key == "garbage") ok = ParseNumber(arg, faults.garbageBytes) && faults.garbageBytes >= 0;
    else if (key == "rdac") ok = ParseNumber(arg, faults.rdac) && faults.rdac >= 0 && faults.rdac <= 255;
    else ok = false;
    if (!ok) {
      problem = "bad fault \"" + item + "\"";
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
    if (!ParseNumber(value, speed) || speed < 0 || speed > 100) problems.push_back("CARDILO_USBSIM_SPEED: expected 0..100");
    else config.speed = speed;
  }
  for (int i = 0; i < count; ++i) {
    BridgeConfig bridge;
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%05d", i + 1);
    bridge.serial = serial;
    if (GetVariable("CARDILO_USBSIM_SERIAL_" + std::to_string(i), value)) bridge.serial = value.substr(0, 63);
    if (GetBridgeVariable("CARDILO_USBSIM_DEVICE", i, value) && !ParseDevice(value, bridge))
      problems.push_back("CARDILO_USBSIM_DEVICE: expected NAME or NAME@HEXVERSION");
    if (GetBridgeVariable("CARDILO_USBSIM_SOURCE", i, value)) bridge.source = value;
    std::string problem;
    if (GetBridgeVariable("CARDILO_USBSIM_FAULTS", i, value) && !ParseFaults(value, bridge.faults, problem))
      problems.push_back("CARDILO_USBSIM_FAULTS: " + problem);
    config.bridges.push_back(bridge);
  }
  return config;
}

}  // namespace usbsim
