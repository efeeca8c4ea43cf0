#pragma once
// The option table: names, environment variables, built-in defaults and help texts.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config.hpp"

namespace kioskward {

enum class OptionKind { Text, Duration, Flag };

struct OptionSpec {
    std::string_view name;
    std::string_view envVar;
    OptionKind kind;
    std::string_view help;
    bool sensitive;  // its value is never printed
};

std::span<const OptionSpec> optionTable();

// Looks up an environment variable; empty optional when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
EnvLookup processEnvironment();

// Built-in defaults overridden by the environment. Values that do not parse silently mean the default.
Config configFromEnvironment(const EnvLookup& env);

// Flag variables: trimmed and lower-cased; "1", "true", "yes", "on" are true, anything else false.
bool parseEnvFlag(std::string_view text);

// Stores a command-line value for the named option. Returns an error text, empty on success.
std::string applyOptionValue(Config& config, const OptionSpec& option, std::string_view value);

// The current value of an option as shown in the help.
std::string optionValueText(const Config& config, const OptionSpec& option);

}  // namespace kioskward
