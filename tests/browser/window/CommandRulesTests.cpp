/*
 * Feeds plain values to the rules behind window commands and compares what comes back: the next
 * text size, the next scrollbar mode, and the address handed to another app. No window or page is
 * needed. The size and address rules run from tables, and each failure prints its input.
 */
#include "browser/window/CommandRules.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    TEST(CommandRules, TextSizeStepsGrowWithTheSizeAndStopAtTheLimits)
    {
        // The size before the step picks its width: 5 below 180, 10 from 180, 25 from 200 and 50
        // from 300. The top is 600, so 590 gains only 10.
        const std::pair<int, int> increases[]
            = { { 175, 180 }, { 180, 190 }, { 199, 209 }, { 200, 225 }, { 300, 350 }, { 590, 600 }, { 600, 600 } };
        for (auto [from, to] : increases)
            EXPECT_EQ(increasedTextSize(from), to) << from;
        // Downwards a boundary belongs to the smaller step, so a step up can be undone: 200 goes
        // to 225 and 225 falls by 25, while 200 itself falls by 10.
        const std::pair<int, int> decreases[] = { { 20, 20 }, { 25, 20 }, { 181, 171 }, { 200, 190 }, { 201, 176 },
            { 300, 275 }, { 301, 251 }, { 180, 175 } };
        for (auto [from, to] : decreases)
            EXPECT_EQ(decreasedTextSize(from), to) << from;
    }

    TEST(CommandRules, TheScrollbarSettingCyclesThroughThreeModes)
    {
        EXPECT_EQ(nextScrollbarMode(nextScrollbarMode(nextScrollbarMode(0))), 0);
        EXPECT_EQ(nextScrollbarMode(1), 2);
        // A value outside the three modes starts over at 0; plain (7 + 1) % 3 would give 2.
        EXPECT_EQ(nextScrollbarMode(7), 0);
    }

    TEST(CommandRules, OtherAppsGetTheAddressWithTheirScheme)
    {
        struct Case {
            ToolbarItemType command;
            const char* address;
            std::optional<std::string> expected;
        };
        // Only web addresses get another app's scheme, and a command that hands over no address
        // yields nullopt.
        const Case cases[] = {
            { ToolbarItemType::openInCalendar, "https://example.com/cal.ics", "webcal://example.com/cal.ics" },
            { ToolbarItemType::openInGoodreader, "https://example.com/a.pdf", "ghttps://example.com/a.pdf" },
            { ToolbarItemType::openInVLC, "http://example.com/v.mp4", "vlc://example.com/v.mp4" },
            { ToolbarItemType::openInApp, "https://example.com/", "https://example.com/" },
            { ToolbarItemType::openInCalendar, "mailto:a@example.com", "mailto:a@example.com" },
            { ToolbarItemType::openInGoodreader, "mailto:a@example.com", "mailto:a@example.com" },
            { ToolbarItemType::openInVLC, "mailto:a@example.com", "mailto:a@example.com" },
            { ToolbarItemType::openInApp, "mailto:a@example.com", "mailto:a@example.com" },
            { ToolbarItemType::reload, "https://example.com/", std::nullopt },
        };
        for (auto& testCase : cases)
            EXPECT_EQ(otherAppAddress(testCase.command, testCase.address), testCase.expected) << testCase.address;
    }

} // namespace

} // namespace vu::test
