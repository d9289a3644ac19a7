/*
 * Checks the list of keys and the symbols drawn for modifier flags. Position matters in both, so
 * the tests pin sample indexes along with the contents.
 */
#include "ui/controls/KeyNames.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vu {
namespace {

using namespace platform;

TEST(KeyNames, TableHoldsEightySixKeysInTheEditorsOrder)
{
    auto names = keyNames();
    // This must stop the test on failure, because the loop below reads up to index 85 and would
    // run past the end of a shorter table.
    ASSERT_EQ(names.size(), 86u);
    struct Row {
        std::size_t index;
        std::string name;
        std::string input;
    };
    // The samples sit at the ends of runs: F1 at 13 and F12 at 24, the digits from 1 at 50 to 0 at
    // 59, and the letters from A at 60 to Z at 85 (60 + 25).
    for (auto& [index, name, input] : std::vector<Row> {
             { 0, "Esc", std::string(kKeyInputEscape) }, { 1, "Tab", "\t" }, { 2, "⏎", "\r" }, { 3, "⌫", "\b" },
             { 4, "↑", std::string(kKeyInputUpArrow) }, { 7, "→", std::string(kKeyInputRightArrow) },
             { 8, "Pg↑", std::string(kKeyInputPageUp) }, { 11, "⤓", std::string(kKeyInputEnd) }, { 12, "␣", " " },
             { 13, "F1", "UIKeyInputF1" }, { 24, "F12", "UIKeyInputF12" }, { 25, ",", "," }, { 40, "\\", "\\" },
             { 49, "@", "@" }, { 50, "1", "1" }, { 59, "0", "0" }, { 60, "A", "a" }, { 65, "F", "f" }, { 85, "Z", "z" } }) {
        EXPECT_EQ(names[index].name, name) << index;
        EXPECT_EQ(names[index].input, input) << index;
    }
    // An upper-case letter is stored by no row.
    EXPECT_TRUE(std::ranges::none_of(names, [](auto& key) { return key.input == "F"; }));
}

TEST(KeyNames, ModifierSymbolsKeepTheirOrderAndIgnoreOtherBits)
{
    struct Case {
        KeyModifierFlags mask;
        std::string symbols;
    };
    for (auto& [mask, symbols] : std::vector<Case> {
             { 0, "" },
             { kKeyModifierShift, "⇧" },
             { kKeyModifierShift | kKeyModifierCommand, "⌘ ⇧" },
             { kKeyModifierShift | kKeyModifierControl | kKeyModifierAlternate | kKeyModifierCommand, "⌘ ⌥ ⌃ ⇧" },
             { kKeyModifierAlphaShift | kKeyModifierNumericPad, "" },
         })
        EXPECT_EQ(modifierSymbols(mask), symbols) << mask;
    ASSERT_EQ(modifierKeys().size(), 4u);
    // Index 2 matches the third symbol in the full "⌘ ⌥ ⌃ ⇧" above.
    EXPECT_EQ(modifierKeys()[2].flag, kKeyModifierControl);
}

} // namespace
} // namespace vu
