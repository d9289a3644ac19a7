/*
 * Pins down how filterItems takes excluded commands out of a list and tidies what is left. The
 * context decides the tidying: in a stored list only neighbours brought together by a removal may
 * merge, while the available and defaults contexts also collapse runs and drop one leading
 * separator. A table of named cases covers these rules, and a second test covers missing input,
 * empty input and the caller's own list.
 */
#include "users/commandlists/ItemFilter.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

using T = ToolbarItemType;
using Context = ItemFilterContext;

// Two different values, so merging equal neighbours never joins a separator with a line: back,
// sep, line keeps both.
constexpr auto sep = T::separator;
constexpr auto line = T::separatorLine;

// A missing excluded list and an empty one differ: with nullopt the input comes back untouched,
// while an empty vector removes nothing but still lets the context tidy.
struct FilterCase {
    const char* name;
    Context context;
    CommandList input;
    std::optional<std::vector<int>> excluded;
    CommandList expected;
};

// Many rows contain no tabs and so show the tidying by itself.
const std::vector<int> kTabsExcluded { T::tabs };

TEST(ItemFilter, WorkedExamplesGiveTheirResults)
{
    // In the first row, dropping tabs leaves back, sep, sep, forward; the second sep has an entry
    // after it, so the pair merges. In the next row that sep is the last entry, so both stay. Ends
    // are trimmed by one entry and not repeatedly: line, sep, back becomes sep, back, and a
    // defaults list of back, sep, line becomes back, sep.
    const FilterCase cases[] = {
        { "removal between separators merges them", Context::stored, { T::back, sep, T::tabs, sep, T::forward },
            kTabsExcluded, { T::back, sep, T::forward } },
        { "a follower that is last is not compared", Context::stored, { T::back, sep, T::tabs, sep }, kTabsExcluded,
            { T::back, sep, sep } },
        { "equal neighbours at the end stay", Context::stored, { T::back, T::tabs, T::back }, kTabsExcluded,
            { T::back, T::back } },
        { "equal neighbours before a further entry merge", Context::stored, { T::back, T::tabs, T::back, T::forward },
            kTabsExcluded, { T::back, T::forward } },
        { "every occurrence is removed", Context::stored, { T::tabs, T::back, T::tabs, T::tabs }, kTabsExcluded,
            { T::back } },
        { "palette collapses runs and keeps a trailing line", Context::available,
            { sep, T::back, T::back, T::forward, line }, kTabsExcluded, { T::back, T::forward, line } },
        { "default drops a trailing line", Context::defaults, { sep, T::back, T::back, T::forward, line },
            kTabsExcluded, { T::back, T::forward } },
        { "only the first leading separator goes", Context::available, { line, sep, T::back }, kTabsExcluded,
            { sep, T::back } },
        { "palette keeps separator and line at the end", Context::available, { T::back, sep, line }, kTabsExcluded,
            { T::back, sep, line } },
        { "default keeps the separator before a dropped line", Context::defaults, { T::back, sep, line },
            kTabsExcluded, { T::back, sep } },
        { "no excluded list means no tidying", Context::defaults, { sep, T::back }, std::nullopt, { sep, T::back } },
        { "an empty excluded list still tidies", Context::defaults, { sep, T::back }, std::vector<int> {},
            { T::back } },
        { "a lone line becomes empty", Context::available, { line }, std::vector<int> {}, {} },
        { "a lone separator becomes empty", Context::defaults, { sep }, std::vector<int> {}, {} },
        { "stored lists are never tidied", Context::stored, { sep, T::back, T::back, sep }, std::vector<int> {},
            { sep, T::back, T::back, sep } },
        { "submenus survive their exclusion, menu does not", Context::stored,
            { T::rootMenu, T::menu, T::sharingMenu, T::deleteMenu },
            std::vector<int> { T::rootMenu, T::menu, T::sharingMenu, T::deleteMenu }, { T::rootMenu, T::sharingMenu,
            T::deleteMenu } },
    };
    for (auto& test : cases)
        EXPECT_EQ(filterItems(test.input, test.context, test.excluded), test.expected) << test.name;
}

TEST(ItemFilter, NothingGivesNothingAndTheCallersListIsKept)
{
    // No list and an empty list stay apart in the result too.
    EXPECT_EQ(filterItems(std::nullopt, Context::defaults, kTabsExcluded), std::nullopt);
    EXPECT_EQ(filterItems(CommandList {}, Context::defaults, kTabsExcluded), CommandList {});

    const CommandList items { T::tabs, T::back };
    EXPECT_EQ(filterItems(items, Context::stored, kTabsExcluded), CommandList { T::back });
    EXPECT_EQ(items, (CommandList { T::tabs, T::back }));
}

} // namespace

} // namespace vu::test
