// Expands the port search pattern into the list of candidate device paths.
#pragma once

#include <string>
#include <vector>

namespace cardilo::serial {

enum class PortSearchError { None, OutOfMemory, Unreadable, NoMatch, Unknown };

struct PortSearchResult {
  PortSearchError error = PortSearchError::None;
  std::vector<std::string> paths;  // sorted in lexical order ("/dev/ttyUSB10" before "/dev/ttyUSB2")
};

PortSearchResult searchPorts(const char* pattern);

// The log text for a failed search ("no match of pattern", ...).
const char* portSearchErrorText(PortSearchError error);

}  // namespace cardilo::serial
