#include "foundation/text/ShortTitle.h"

#include <gtest/gtest.h>

namespace {

TEST(ShortTitle, ShortensPageTitlesForWindowTitles)
{
    struct Case {
        std::string_view title;
        std::string_view shortTitle;
    };
    const Case cases[] = {
        { "", "" },
        { "News: Today", "News" },
        { "Ärger - Bericht", "Ärger" },
        { "Shop | Angebote", "Shop" },
        { "Mail \u2012 Inbox", "Mail" },
        { "A very long page title without separators", "A very long page title" },
        { "abcdefghijklmnopqrstuvwxyz1234", "abcdefghijklmnopqrstuvwx…" },
        { ".Hidden.", "Hidden" },
        { "- starts with a separator", "" },
        { "  Padded title  ", "Padded title" },
        { "Short", "Short" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::shortTitle(24, testCase.title), testCase.shortTitle) << testCase.title;
}

TEST(ShortTitle, CountsCharactersNotBytes)
{
    // 24 letters of two bytes each fit; a 25th would not.
    std::string title;
    for (int count = 0; count < 24; ++count)
        title += "é";
    EXPECT_EQ(vu::shortTitle(24, title), title);
    EXPECT_EQ(vu::shortTitle(24, title + "é"), title + "…");
}

} // namespace
