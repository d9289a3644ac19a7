// The small adapters of the page tools: a page as the share sheet gets it, and the margins of a
// PDF made from a page.
#include "models/siterules/WebActivityItemSource.h"

#include "platform/ui/TypeIdentifier.h"
#include "platform/web/PDFConfiguration.h"

#include <gtest/gtest.h>

namespace vu::test {

TEST(WebActivityItemSource, APageIsSharedAsItsAddressAndTitle)
{
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> title;
        std::string placeholder;
        bool hasItem;
        std::string_view type;
        std::string subject;
    };
    const Case cases[] {
        { std::nullopt, std::nullopt, "about:blank", false, platform::kTypeURL, "" },
        { "https://a.example/x", std::nullopt, "https://a.example/x", true, platform::kTypeURL, "https://a.example/x" },
        { "https://a.example/x", "A page", "https://a.example/x", true, platform::kTypeURL, "A page" },
        { "file:///home/ann/page.html", "Local", "file:///home/ann/page.html", true, platform::kTypeFileURL, "Local" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url.value_or("none"));
        WebActivityItemSource source(testCase.url ? platform::URL::create(*testCase.url) : std::nullopt, testCase.title);
        EXPECT_EQ(source.placeholderItem().absoluteString(), testCase.placeholder);
        EXPECT_EQ(source.item().has_value(), testCase.hasItem);
        EXPECT_EQ(source.dataTypeIdentifier(), testCase.type);
        EXPECT_EQ(source.subject(), testCase.subject);
    }
    auto item = WebActivityItemSource(platform::URL::create("https://a.example/"), "Title").item();
    EXPECT_EQ(item->title, "Title");
}

TEST(PDFConfiguration, ThePrintableAreaLiesInsideTheMargins)
{
    platform::PDFConfiguration configuration;
    configuration.margins = { 16, 16, 16, 16 };
    struct Case {
        platform::Size paper;
        platform::Rect printable;
    };
    for (auto [paper, printable] : { Case { { 595, 842 }, { { 16, 16 }, { 563, 810 } } },
             Case { { 612, 792 }, { { 16, 16 }, { 580, 760 } } } })
        EXPECT_EQ(configuration.printableRect(paper), printable);
    EXPECT_EQ(platform::PDFConfiguration {}.printableRect({ 100, 50 }), (platform::Rect { { 0, 0 }, { 100, 50 } }));
}

} // namespace vu::test
