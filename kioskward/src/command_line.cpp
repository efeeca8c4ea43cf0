/*
 * Turns the argument list into settings by matching each "-name", "--name" or "name=value" word
 * against the shared option table and handing the value to applyOptionValue, which writes it into
 * the config passed in. Parsing stops at the first error, and the error text never echoes a value
 * from an option marked sensitive. usageText walks the same table, so the help output and the
 * parser always list the same options. Help is recognised only as a name that is missing from the
 * table.
 */
#include "command_line.hpp"

#include "options.hpp"
#include "redact.hpp"

namespace kioskward {
namespace {

// Linear search by exact name; null sends the caller on to the help check and then to the
// undefined-option error.
const OptionSpec* findOption(std::string_view name) {
    for (const OptionSpec& option : optionTable())
        if (option.name == name) return &option;
    return nullptr;
}

CommandLine failure(std::string message) { return {CommandLine::Outcome::Error, std::move(message)}; }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, Config& config) {
    const OptionSpec* previous = nullptr;  // the option whose value came last
    // A stray word after a secret's value is most likely the rest of that value (a blank in an
    // unquoted "Bearer <token>"): it is named, never shown. Other strays are shown without
    // passwords.
    const auto unexpected = [&previous](std::string_view word) {
        if (previous != nullptr && previous->sensitive)
            return failure("unexpected argument after the value of -" + std::string(previous->name) +
                           " (not shown; quote a value that holds blanks)");
        return failure("unexpected argument: " + redactURL(word));
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A "--" ends parsing; any word after it is reported as a stray, because no positional
        // arguments exist.
        if (arg == "--") {
            if (i + 1 < args.size()) return unexpected(args[i + 1]);
            break;
        }
        // A bare "-" or any word without a leading dash is a stray.
        if (arg.size() < 2 || arg.front() != '-') return unexpected(arg);
        // Only the part before '=' is quoted: the rest may be a secret.
        const std::string_view written = arg.substr(0, arg.find('='));
        arg.remove_prefix(arg[1] == '-' ? 2 : 1);
        // Rejects "---x", "-=x", "--" followed by "=", and similar forms, once the one or two
        // dashes are stripped.
        if (arg.empty() || arg.front() == '-' || arg.front() == '=')
            return failure("bad option syntax: " + std::string(written));

        std::string_view name = arg;
        std::optional<std::string_view> value;
        // The split is at the first '=', so the value may itself contain '='; "-x=" gives an empty
        // value rather than taking the next word.
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const OptionSpec* option = findOption(name);
        if (option == nullptr) {
            if (name == "h" || name == "help") return {CommandLine::Outcome::Help, {}};
            return failure("option provided but not defined: -" + std::string(name));
        }
        if (!value) {
            if (option->kind == OptionKind::Flag) {
                value = "true";
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return failure("option needs an argument: -" + std::string(name));
            }
        }
        if (const std::string error = applyOptionValue(config, *option, *value); !error.empty()) {
            // A secret given with the wrong type is still not echoed.
            std::string shown = "(hidden)";
            if (!option->sensitive) shown = std::string(1, '"').append(*value).append(1, '"');
            return failure("invalid value " + shown + " for option -" + std::string(name) + ": " + error);
        }
        // Set only after a successful apply, so a stray word is judged against the last option
        // actually accepted.
        previous = option;
    }
    return {};
}

std::string usageText(const Config& defaults) {
    std::string text = "Usage of kioskward:\n";
    for (const OptionSpec& option : optionTable()) {
        text += "  -";
        text += option.name;
        if (option.kind == OptionKind::Text) text += " string";
        if (option.kind == OptionKind::Duration) text += " duration";
        text += "\n    \t";
        text += option.help;
        text += " (env ";
        text += option.envVar;
        const std::string current = optionValueText(defaults, option);
        // A secret shows only whether it is set, never its value.
        if (option.sensitive) {
            if (!current.empty()) text += ", set";
        } else if (!current.empty()) {
            text += ", default ";
            // URLs are shown without their passwords.
            if (option.kind == OptionKind::Text) text.append(1, '"').append(redactURL(current)).append(1, '"');
            else text += current;
        }
        text += ")\n";
    }
    return text;
}

}  // namespace kioskward
