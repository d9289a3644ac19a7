/*
 * Sorts a command line into data root, app program, flags, option values and plain items in one
 * pass from left to right. Items and option values share one list, so their relative order
 * survives, and value() later searches that list by option name. The first bad option ends the
 * parsing with no result, so a caller does not see half-read arguments.
 */
#include "extensions/shared/ExtensionArguments.h"

#include "platform/foundation/TerminalText.h"

#include <algorithm>
#include <cstdio>

namespace vu::extensions {

bool ExtensionArguments::hasFlag(std::string_view flag) const
{
    return std::ranges::find(flags, flag) != flags.end();
}

std::optional<std::string> ExtensionArguments::value(std::string_view option) const
{
    // Walking backwards meets the last occurrence first: "--language en --language de" gives "de".
    // The name is compared with its dashes, as parse() stores it.
    for (auto input = inputs.rbegin(); input != inputs.rend(); ++input) {
        if (input->option == option)
            return input->value;
    }
    return std::nullopt;
}

std::optional<ExtensionArguments> ExtensionArguments::parse(std::string_view program, int argc, char** argv,
    std::initializer_list<std::string_view> valueOptions, std::initializer_list<std::string_view> flagOptions)
{
    ExtensionArguments arguments;
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        // A single dash does not mark an option, so "-x" is an item; after "--" even "--app" is
        // one.
        if (optionsEnded || !argument.starts_with("--")) {
            arguments.inputs.push_back({ {}, std::string(argument) });
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (std::ranges::find(flagOptions, argument) != flagOptions.end()) {
            arguments.flags.emplace_back(argument);
            continue;
        }
        bool isOwn = argument == "--data-root" || argument == "--app";
        if (!isOwn && std::ranges::find(valueOptions, argument) == valueOptions.end()) {
            std::fprintf(stderr, "%s: %s is not an option\n", std::string(program).c_str(), platform::terminalSafe(argument).c_str());
            return std::nullopt;
        }
        if (index + 1 == argc) {
            std::fprintf(stderr, "%s: %s needs a value\n", std::string(program).c_str(), platform::terminalSafe(argument).c_str());
            return std::nullopt;
        }
        // The next argument is taken whatever it looks like, and the increment keeps the loop from
        // reading it again: "--app --" sets the app to "--".
        std::string value = argv[++index];
        if (argument == "--data-root")
            arguments.dataRoot = value;
        else if (argument == "--app")
            arguments.app = value;
        else
            arguments.inputs.push_back({ std::string(argument), std::move(value) });
    }
    return arguments;
}

} // namespace vu::extensions
