#pragma once
// The watcher from start to exit status.
#include <string>
#include <vector>

namespace kioskward {

int runWatcher(const std::vector<std::string>& args);

}  // namespace kioskward
