/*
 * Checks the decisions about where a followed link opens, without building a window. One rule
 * redirects links that would replace the page of a pinned tab. Others supply the label and the
 * three answers for asking the user, and pick the tab that a "tab:" address activates. All take
 * plain values, so the tables and literals below describe the behaviour completely enough to read
 * it case by case.
 */
#include "browser/window/LinkDestinations.h"

#include "foundation/url/WebURL.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    platform::URL address(std::string_view text) { return *platform::URL::create(text); }

    TEST(LinkDestinations, APinnedTabKeepsItsSiteAndOpensOtherSitesBesideIt)
    {
        using enum URLDestionation;
        struct Case {
            const char* what;
            URLDestionation destination;
            bool pinned;
            std::optional<platform::URL> pinnedPage;
            bool inBackground;
            URLDestionation expected;
        };
        auto page = address("https://www.example.com/start");
        // Only standard and currentTab can be redirected, and only in a pinned tab when the link
        // leaves its site. The background setting then chooses between backgroundTab and newTab.
        // Without a pinned page the link here counts as leaving.
        const Case cases[] = {
            { "same site loads in the pinned tab", standard, true, page, false, standard },
            { "same site, current tab", currentTab, true, page, true, currentTab },
            { "other site opens a new tab", standard, true, page, false, newTab },
            { "other site, background setting", currentTab, true, page, true, backgroundTab },
            { "pinned tab without a page", standard, true, std::nullopt, false, newTab },
            { "a new tab is left alone", newTab, true, page, true, newTab },
            { "a download is left alone", download, true, page, false, download },
            { "an unpinned tab is left alone", standard, false, page, true, standard },
        };
        for (auto& testCase : cases) {
            auto link = testCase.expected == standard || testCase.expected == currentTab
                ? address("https://example.com/other")
                : address("https://other.org/");
            EXPECT_EQ(destinationBesidePinnedTab(
                          testCase.destination, link, testCase.pinned, testCase.pinnedPage, testCase.inBackground),
                testCase.expected)
                << testCase.what;
        }
    }

    TEST(LinkDestinations, AskUserLabelsTheAddressAndMapsTheThreeChoices)
    {
        auto titled = *WebURL::create("https://example.com/a");
        // The leading slashes are cut from a title too, not only from an address shown without its
        // scheme.
        titled.setTitle("//Shown title");
        EXPECT_EQ(askUserLabel(titled), "Shown title");
        EXPECT_EQ(askUserLabel(*WebURL::create("https://example.com/a")), "example.com/a");
        EXPECT_EQ(askUserLabel(*WebURL::create("mailto:someone@example.com")), "someone@example.com");

        EXPECT_EQ(askUserChoice(0), URLDestionation::currentTab);
        EXPECT_EQ(askUserChoice(1), URLDestionation::newTab);
        EXPECT_EQ(askUserChoice(2), URLDestionation::backgroundTab);
        // An index outside the three choices gives no destination, so it cannot be mistaken for
        // the current tab.
        EXPECT_EQ(askUserChoice(3), std::nullopt);
        EXPECT_EQ(askUserChoice(-1), std::nullopt);
    }

    TEST(LinkDestinations, ActivationFindsTheFirstTabOfTheIdElseTheFirstTab)
    {
        // The id "c" occurs twice, and index 2 shows that the first one wins. An unknown id falls
        // back to tab 0, but an address with no id at all activates nothing.
        std::vector<std::string> ids { "a", "b", "c", "c" };
        EXPECT_EQ(tabIndexForActivation(address("tab:c"), ids), 2);
        EXPECT_EQ(tabIndexForActivation(address("tab:zzz"), ids), 0);
        EXPECT_EQ(tabIndexForActivation(address("tab:"), ids), std::nullopt);
    }

} // namespace

} // namespace vu::test
