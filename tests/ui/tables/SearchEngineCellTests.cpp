/*
 * Taps the check button of search engine cells and compares what the check handler hears with the
 * state the button ends in. Cells come from the makeCell factory as a base pointer and are cast
 * down before use. The handler reports and the button's selected state are read separately,
 * because a cell could report one value and show another.
 */
#include "ui/tables/SearchEngineCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <vector>

namespace vu {
namespace {

struct CheckTapCase {
    const char* name;
    bool isToggle;
    bool marked;
    // What the handler hears at the first and second tap. It must not be empty: its last value is
    // also the selected state expected at the end.
    std::vector<bool> reported;
};

TEST(SearchEngineCell, ASingleChoiceStaysChosenAndAToggleFlips)
{
    const CheckTapCase cases[] = {
        { "chosen engine tapped again", false, true, { true, true } },
        { "other engine chosen", false, false, { true, true } },
        { "module switched off and on", true, true, { false, true } },
        { "module switched on and off", true, false, { true, false } },
    };
    for (const auto& tapCase : cases) {
        SCOPED_TRACE(tapCase.name);
        auto made = SearchEngineCell::makeCell("Title", "detail", std::nullopt, nullptr, tapCase.isToggle, tapCase.marked);
        // The cast to a reference throws if the factory makes another type, so no null check is
        // needed. The cell lives only as long as made.
        auto& cell = dynamic_cast<SearchEngineCell&>(*made);
        EXPECT_EQ(cell.isToggle(), tapCase.isToggle);
        std::vector<bool> reported;
        cell.setCheckHandler([&](bool checked) { reported.push_back(checked); });
        // Two taps tell the modes apart: starting marked, a toggle reports false then true, a
        // single choice true both times.
        cell.checkButton()->tap();
        cell.checkButton()->tap();
        EXPECT_EQ(reported, tapCase.reported);
        EXPECT_EQ(cell.checkButton()->isSelected(), tapCase.reported.back());
    }
}

TEST(SearchEngineCell, ShowsItsTextsAndAnEmptyKeywordWithoutOne)
{
    auto made = SearchEngineCell::makeCell("DuckDuckGo", "https://duckduckgo.com/?q=%@", "[d]", nullptr, false, false);
    auto& cell = dynamic_cast<SearchEngineCell&>(*made);
    EXPECT_EQ(cell.label()->text(), "DuckDuckGo");
    EXPECT_EQ(cell.detailLabel()->text(), "https://duckduckgo.com/?q=%@");
    EXPECT_EQ(cell.shortcutLabel()->text(), "[d]");

    auto bare = SearchEngineCell::makeCell("Module", "", std::nullopt, nullptr, true, true);
    auto& keywordless = dynamic_cast<SearchEngineCell&>(*bare);
    EXPECT_EQ(keywordless.shortcutLabel()->text(), "");
    EXPECT_FALSE(keywordless.shortcutLabel()->isHidden()) << "the keyword column stays, empty";
    // Without a handler a tap only marks.
    keywordless.checkButton()->tap();
    EXPECT_FALSE(keywordless.checkButton()->isSelected());
}

} // namespace
} // namespace vu
