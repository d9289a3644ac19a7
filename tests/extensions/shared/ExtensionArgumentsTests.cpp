/*
 * Checks how a command line is split into items, options with a value, and flags. The helpers
 * build an argument vector as a program's main would receive it, parse it with the share sheet's
 * options, and pick the plain items out of the result. A line that cannot be understood gives no
 * result at all, not a partial one.
 */
#include "extensions/shared/ExtensionArguments.h"

#include <gtest/gtest.h>

namespace vu::extensions {
namespace {

// The share sheet's command line, as the desktop or a person gives it.
std::optional<ExtensionArguments> parsedShareLine(std::vector<std::string> words)
{
    // Takes the place of the program name in argv[0], which is not an item.
    words.insert(words.begin(), "viduv-share");
    // The pointers lead into the strings of words, which must not change from here on. The strings
    // end with this function, so the result has to own its text.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    // The closing null is not part of the count, which is why the size of words is passed and not
    // that of argv.
    argv.push_back(nullptr);
    return ExtensionArguments::parse("viduv-share", static_cast<int>(words.size()), argv.data(),
        { "--title", "--text", "--destination" }, { "--save", "--cancel" });
}

std::vector<std::string> items(const ExtensionArguments& arguments)
{
    std::vector<std::string> values;
    for (auto& input : arguments.inputs) {
        // Items and options share one list; an empty option name marks an item.
        if (input.option.empty())
            values.push_back(input.value);
    }
    return values;
}

TEST(ExtensionCommandLine, SeparatesTheItemsFromTheOptionsAndFlags)
{
    // After "--" even words that look like options are items, including "--cancel", which is a
    // known flag before it. The title is given twice to show which one counts.
    auto arguments = parsedShareLine({ "--data-root", "/data", "--title", "First", "https://a.example/",
        "--save", "--app", "/opt/vu", "file.url", "--title", "Second", "--", "--not-an-option", "--cancel" });
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->dataRoot, std::filesystem::path("/data"));
    EXPECT_EQ(arguments->app, std::filesystem::path("/opt/vu"));
    EXPECT_EQ(items(*arguments),
        (std::vector<std::string> { "https://a.example/", "file.url", "--not-an-option", "--cancel" }));
    EXPECT_EQ(arguments->value("--title"), "Second") << "the last value given counts";
    EXPECT_EQ(arguments->value("--text"), std::nullopt);
    EXPECT_TRUE(arguments->hasFlag("--save"));
    EXPECT_FALSE(arguments->hasFlag("--cancel")) << "after \"--\" it is an item";

    auto plain = parsedShareLine({ "https://b.example/" });
    ASSERT_TRUE(plain);
    EXPECT_EQ(items(*plain), std::vector<std::string> { "https://b.example/" });
    EXPECT_FALSE(plain->dataRoot);
    EXPECT_FALSE(plain->hasFlag("--save"));
}

TEST(ExtensionCommandLine, RefusesAnUnknownOptionAndOneWithoutItsValue)
{
    // An option outside the known ones, then a known one at the end of the line without its value,
    // once from the sheet's own list and once the common --data-root.
    for (const auto& words : std::initializer_list<std::vector<std::string>> {
             { "--language", "de", "https://a.example/" },
             { "https://a.example/", "--title" },
             { "--data-root" },
         }) {
        EXPECT_FALSE(parsedShareLine(words)) << words.front();
    }
}

} // namespace
} // namespace vu::extensions
