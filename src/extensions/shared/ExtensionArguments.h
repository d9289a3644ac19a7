#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu::extensions {

// The command line of an extension that the desktop starts with what it hands over
// ("viduv-share %U"): the data root and the app's program, options with a value and flags of
// its own, and the other arguments, each an item handed over. A "--" ends the options.
struct ExtensionArguments {
    struct Input {
        // Empty for an argument that is not an option's value.
        std::string option;
        std::string value;
    };
    std::optional<std::filesystem::path> dataRoot;
    std::optional<std::filesystem::path> app;
    // The items and the values of the extension's options, in the order given.
    std::vector<Input> inputs;
    std::vector<std::string> flags;

    bool hasFlag(std::string_view flag) const;
    // The last value given to the option.
    std::optional<std::string> value(std::string_view option) const;

    // Nothing, after a message on standard error, for an unknown option or one without its value.
    static std::optional<ExtensionArguments> parse(std::string_view program, int argc, char** argv,
        std::initializer_list<std::string_view> valueOptions, std::initializer_list<std::string_view> flagOptions = {});
};

} // namespace vu::extensions
