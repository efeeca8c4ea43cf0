#pragma once
// Command-line options: "-name value", "-name=value", two dashes alike; a flag alone means true.
#include <string>
#include <vector>

#include "config.hpp"

namespace kioskward {

struct CommandLine {
    enum class Outcome { Run, Help, Error } outcome = Outcome::Run;
    std::string error;  // for Outcome::Error
};

// Applies the options in args (without the program name) on top of config, which holds the
// environment defaults. Parsing stops at "--"; a leftover argument is an error.
CommandLine parseCommandLine(const std::vector<std::string>& args, Config& config);

// The option list with help texts; shows current defaults except for secret values.
std::string usageText(const Config& defaults);

}  // namespace kioskward
