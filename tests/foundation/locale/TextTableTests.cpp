// Every text key the code shows must have an English text, and every shipped language
// must translate the same keys. Keys are collected from the sources under src/, from the
// panel descriptions among the resources and from the command set's title table.

#include "commands/ToolbarItemType.h"
#include "foundation/locale/StringTable.h"
#include "platform/foundation/PropertyList.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>

namespace vu::test {
namespace {

    const std::filesystem::path kSourceDirectory = vu::test::sourceDirectory();

    // The app's lookup and the wrappers through which code hands it a key.
    constexpr std::string_view kLookupFunctions[] = { "localizedString", "localizedText", "userText", "localized" };
    // Lookups of a format, whose first argument is the key and the rest what fills it in.
    constexpr std::string_view kFormatFunctions[] = { "localizedFormat" };
    // Lookups of a list of keys given in braces: `localizedTitles({ "Is", "IsNot" })`.
    constexpr std::string_view kListFunctions[] = { "localizedTitles" };

    // Where each key was found, for the failure message.
    using KeyPlaces = std::map<std::string, std::set<std::string>>;

    bool isIdentifierCharacter(char character)
    {
        return std::isalnum(static_cast<unsigned char>(character)) || character == '_';
    }

    // The string literals that are the argument of a call starting at `open` (the "("),
    // counted only outside nested brackets: `localizedString(on ? "On" : "Off")` names two
    // keys, `localizedString(fmt::format("{}", x))` none. An argument that joins texts with
    // "+" is built at run time and names no key.
    std::vector<std::string> literalArguments(std::string_view text, std::size_t open)
    {
        std::vector<std::string> literals;
        int depth = 0;
        for (auto index = open + 1; index < text.size(); ++index) {
            char character = text[index];
            if (character == '"') {
                std::string literal;
                for (++index; index < text.size() && text[index] != '"'; ++index) {
                    if (text[index] == '\\')
                        ++index;
                    literal += text[index];
                }
                if (depth == 0)
                    literals.push_back(std::move(literal));
                continue;
            }
            if (character == '(' || character == '[' || character == '{')
                ++depth;
            else if (character == ')' || character == ']' || character == '}') {
                if (depth-- == 0)
                    break;
            } else if ((character == '+' && depth == 0) || character == ';')
                return {};
        }
        return literals;
    }

    // The position of the "(" of each call of the function in the text.
    std::vector<std::size_t> callOpenings(std::string_view text, std::string_view function)
    {
        std::vector<std::size_t> openings;
        for (auto position = text.find(function); position != std::string_view::npos; position = text.find(function, position + 1)) {
            if (position > 0 && isIdentifierCharacter(text[position - 1]))
                continue;
            auto open = position + function.size();
            while (open < text.size() && text[open] == ' ')
                ++open;
            if (open < text.size() && text[open] == '(')
                openings.push_back(open);
        }
        return openings;
    }

    // Where the first argument of the call at `open` ends: its "," or the call's ")".
    std::size_t firstArgumentEnd(std::string_view text, std::size_t open)
    {
        int depth = 0;
        bool inLiteral = false;
        for (auto index = open + 1; index < text.size(); ++index) {
            char character = text[index];
            if (inLiteral) {
                if (character == '\\')
                    ++index;
                else if (character == '"')
                    inLiteral = false;
            } else if (character == '"')
                inLiteral = true;
            else if (character == '(' || character == '[' || character == '{')
                ++depth;
            else if ((character == ')' || character == ']' || character == '}') && depth-- == 0)
                return index;
            else if (character == ',' && depth == 0)
                return index;
        }
        return text.size();
    }

    void collectSourceKeys(std::string_view text, const std::string& place, KeyPlaces& keys)
    {
        for (auto function : kLookupFunctions) {
            for (auto open : callOpenings(text, function)) {
                for (auto& key : literalArguments(text, open))
                    keys[key].insert(place);
            }
        }
        for (auto function : kFormatFunctions) {
            for (auto open : callOpenings(text, function)) {
                // The key alone, closed as a call of its own.
                std::string first(text.substr(open, firstArgumentEnd(text, open) - open));
                first += ')';
                for (auto& key : literalArguments(first, 0))
                    keys[key].insert(place);
            }
        }
        for (auto function : kListFunctions) {
            for (auto open : callOpenings(text, function)) {
                auto brace = text.find_first_not_of(" ", open + 1);
                if (brace == std::string_view::npos || text[brace] != '{')
                    continue;
                for (auto& key : literalArguments(text, brace))
                    keys[key].insert(place);
            }
        }
    }

    // Panel descriptions: an array of sections ("header", "footer", "items") whose rows have a
    // numeric "type"; headers, footers, row titles and button titles are text keys.
    void collectPanelKeys(const platform::Value& panel, const std::string& place, KeyPlaces& keys)
    {
        const auto* sections = panel.array();
        if (!sections)
            return;
        for (const auto& section : *sections) {
            if (!section.dictionary() || !section["items"].isArray())
                return;
        }
        auto add = [&](const platform::Value& value) {
            if (value.isString() && !value.stringValue().empty())
                keys[std::string(value.stringValue())].insert(place);
        };
        // A placeholder may be the text itself ("https://"): only a key's shape is looked up.
        auto addKey = [&](const platform::Value& value) {
            if (value.isString() && value.stringValue().find_first_of(":/ ") == std::string::npos)
                add(value);
        };
        for (const auto& section : *sections) {
            add(section["header"]);
            add(section["footer"]);
            for (const auto& row : *section["items"].array()) {
                if (!row["type"].isNumber())
                    continue;
                add(row["title"]);
                add(row["action"]);
                addKey(row["placeholder"]);
                // A choice row's entries, and the captions of a row of two colours.
                if (const auto* values = row["values"].array()) {
                    for (const auto& value : *values)
                        add(value);
                }
                if (row["titles"].isString()) {
                    std::string_view titles = row["titles"].stringValue();
                    for (auto comma = titles.find(','); !titles.empty(); comma = titles.find(',')) {
                        keys[std::string(titles.substr(0, comma))].insert(place);
                        titles = comma == std::string_view::npos ? std::string_view {} : titles.substr(comma + 1);
                    }
                }
            }
        }
    }

    // The command set names its titles in a table of keys rather than in calls, so its keys are
    // the ones its titles ask a recording lookup for.
    void collectCommandTitleKeys(KeyPlaces& keys)
    {
        for (auto type : ToolbarItemType::allCases()) {
            auto place = fmt::format("the titles of command {}", type.rawValue());
            LocalizedTextLookup recording = [&](std::string_view key) {
                keys[std::string(key)].insert(place);
                return std::string(key);
            };
            type.titles(recording);
            type.listTitle(recording);
        }
    }

    KeyPlaces collectKeys()
    {
        KeyPlaces keys;
        collectCommandTitleKeys(keys);
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator iterator(kSourceDirectory / "src", error), end;
             !error && iterator != end; iterator.increment(error)) {
            auto extension = iterator->path().extension();
            if (extension != ".cpp" && extension != ".h")
                continue;
            collectSourceKeys(readFile(iterator->path()), iterator->path().lexically_relative(kSourceDirectory).string(), keys);
        }
        for (std::filesystem::recursive_directory_iterator iterator(kSourceDirectory / "resources", error), end;
             !error && iterator != end; iterator.increment(error)) {
            if (iterator->path().extension() == ".lproj") {
                iterator.disable_recursion_pending();
                continue;
            }
            if (iterator->path().extension() != ".plist")
                continue;
            if (auto panel = platform::readPropertyListFile(iterator->path()))
                collectPanelKeys(*panel, iterator->path().lexically_relative(kSourceDirectory).string(), keys);
        }
        return keys;
    }

    // The key without its markers ("#&#", "# #", "#Auth#", "#"), as the lookup reads it.
    std::string baseKey(std::string key)
    {
        if (!key.starts_with('#'))
            return key;
        for (std::string_view marker : { "#&#", "# #", "#Auth#", "#" }) {
            for (auto position = key.find(marker); position != std::string::npos; position = key.find(marker))
                key.erase(position, marker.size());
        }
        return key;
    }

    // A key is covered by its own text or by the text its fallback finds.
    bool hasText(const StringTable& table, const std::string& key)
    {
        if (key.empty() || table.contains(key))
            return true;
        auto found = [&](std::string_view shorter, std::string_view ending) {
            if (table.contains(shorter))
                return true;
            return shorter.ends_with(ending) && table.contains(shorter.substr(0, shorter.size() - ending.size()));
        };
        std::string_view view(key);
        if (view.size() >= 6 && (view.starts_with("Admin") || view.starts_with("Guest") || view.starts_with("Kiosk")))
            return found(view.substr(5), "Admin");
        if (view.size() >= 6 && view.starts_with("User"))
            return found(view.substr(4), "Admin");
        if (view.size() >= 11 && view.ends_with("Settings"))
            return found(view.substr(0, view.size() - 8), "Edit");
        return false;
    }

    StringTable shippedTable(std::string_view code)
    {
        auto path = kSourceDirectory / "resources" / fmt::format("{}.lproj", code) / "Localizable.strings";
        auto table = readStringTable(path);
        EXPECT_TRUE(table) << path << " is no text table";
        return table.value_or(StringTable());
    }

    TEST(TextTables, CollectKeysFromCallsAndPanels)
    {
        KeyPlaces keys;
        collectSourceKeys(R"(
            title = localizedString("Title");
            other = localizedString(on ? "On" : "Off") + localizedText ("Spaced");
            built = localizedString("Add" + name);
            formatted = localizedString(fmt::format("{}", name));
            notACall = my_localizedString("Not");
            std::string localizedString(std::string_view key);
            filled = localizedFormat(open ? "Open#" : "Close#", "not a key");
            choices = localizedTitles({ "LessThan", "MoreThan" });
        )",
            "sample", keys);
        EXPECT_EQ((std::set<std::string> { "Close#", "LessThan", "MoreThan", "Off", "On", "Open#", "Spaced", "Title" }), [&] {
            std::set<std::string> names;
            for (const auto& [key, places] : keys)
                names.insert(key);
            return names;
        }());

        KeyPlaces panelKeys;
        collectPanelKeys(platform::Array { platform::Dictionary { { "header", "Section" },
                             { "items",
                                 platform::Array {
                                     platform::Dictionary { { "type", 4 }, { "title", "Row" }, { "action", "Clear" } },
                                     platform::Dictionary { { "type", 5 }, { "title", "Choice" }, { "placeholder", "https://" },
                                         { "values", platform::Array { "Always", "Never" } } },
                                     platform::Dictionary { { "type", 3 }, { "placeholder", "URLPlaceholder" }, { "titles", "Back,Front" } } } } } },
            "panel", panelKeys);
        EXPECT_EQ((std::set<std::string> { "Always", "Back", "Choice", "Clear", "Front", "Never", "Row", "Section", "URLPlaceholder" }), [&] {
            std::set<std::string> names;
            for (const auto& [key, places] : panelKeys)
                names.insert(key);
            return names;
        }()) << "a placeholder that is the text itself is no key";

        // Title keys of the command table, state variants and list titles included.
        KeyPlaces commandKeys;
        collectCommandTitleKeys(commandKeys);
        for (auto key : { "AddToBookmarks", "FiltersOn", "FiltersOff", "Filters", "Translate", "Delete…" })
            EXPECT_TRUE(commandKeys.contains(key)) << key;
        EXPECT_FALSE(commandKeys.contains("")) << "a command without a title looks nothing up";
    }

    TEST(TextTables, TheEnglishTableHasATextForEveryKeyTheCodeUses)
    {
        auto english = shippedTable("en");
        auto keys = collectKeys();
        ASSERT_FALSE(keys.empty());
        for (const auto& [key, places] : keys) {
            EXPECT_TRUE(hasText(english, baseKey(key)))
                << "\"" << key << "\" has no English text; used in " << fmt::format("{}", fmt::join(places, ", "));
        }
    }

    TEST(TextTables, EveryShippedLanguageTranslatesTheEnglishKeys)
    {
        auto english = shippedTable("en");
        EXPECT_EQ(english["LanguageCode"], "en");
        for (const auto& entry : std::filesystem::directory_iterator(kSourceDirectory / "resources")) {
            if (entry.path().extension() != ".lproj" || entry.path().stem() == "en")
                continue;
            auto code = entry.path().stem().string();
            auto table = shippedTable(code);
            EXPECT_EQ(table["LanguageCode"], code);
            for (const auto& [key, text] : english)
                EXPECT_TRUE(table.contains(key)) << code << " lacks \"" << key << "\"";
            for (const auto& [key, text] : table)
                EXPECT_TRUE(english.contains(key)) << code << " has \"" << key << "\", which English lacks";
        }
    }

    // A table that names a key twice reads as the last text, so one screen's new text silently replaces another
    // screen's: every key is named once.
    TEST(TextTables, NoTableNamesAKeyTwice)
    {
        const std::regex keyLine(R"(^\s*<key>([^<]*)</key>\s*$)");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceDirectory / "resources")) {
            if (entry.path().extension() != ".strings")
                continue;
            std::ifstream file(entry.path());
            std::map<std::string, int> lineOfKey;
            std::string line;
            for (int number = 1; std::getline(file, line); ++number) {
                std::smatch match;
                if (!std::regex_match(line, match, keyLine))
                    continue;
                auto [place, added] = lineOfKey.emplace(match[1].str(), number);
                EXPECT_TRUE(added) << entry.path() << " names \"" << match[1].str() << "\" on lines " << place->second
                                   << " and " << number;
            }
        }
    }

} // namespace
} // namespace vu::test
