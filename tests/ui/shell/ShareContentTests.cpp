/*
 * Checks what is handed over when a page is shared: the items for a stored setting, the link with
 * its metadata, the text of a template, the thumbnail's square and the address after the user's
 * rewrite rules. Most tests are tables whose rows go through one function and are compared with
 * the expected text or values. The last test replaces the current TabServices, which is shared
 * state, and has to take its own object out again before it ends.
 */
#include "ui/shell/ShareContent.h"

#include "ui/shell/TabServices.h"
#include "platform/ui/TypeIdentifier.h"
#include "browser/window/WindowServicesTestSupport.h"

#include <gtest/gtest.h>

using namespace vu;

namespace {

// The text must parse, because the optional is dereferenced without a check.
platform::URL url(std::string_view text)
{
    return *platform::URL::create(text);
}

// The items as texts, a link written as "link:<url>|<title>".
std::vector<std::string> texts(const std::vector<ShareItem>& items)
{
    std::vector<std::string> result;
    for (auto& item : items) {
        if (auto* text = std::get_if<std::string>(&item))
            result.push_back(*text);
        else {
            // An item is taken to be either a text or a link; std::get throws for any other
            // alternative. The link must have an address, since item() is dereferenced next, while
            // a missing title is written as nothing after the bar.
            auto& link = std::get<WebActivityItemSource>(item);
            result.push_back("link:" + link.item()->absoluteString() + "|" + link.linkMetadata().title.value_or(""));
        }
    }
    return result;
}

} // namespace

TEST(ShareSheetContent, GivesTheItemsOfEachStoredValue)
{
    auto page = url("https://example.com/a");
    // With 0 an empty title also drops the line break before the address. With 4 an empty
    // selection counts like none, and a real one follows the address on its own line. With 6 the
    // title goes into a Markdown link with its own brackets unescaped. The values 7 and -1 give
    // the same items as 3, the link and then the title.
    struct Case {
        std::int64_t stored;
        std::string title;
        std::optional<std::string> selection;
        std::vector<std::string> expected;
    } cases[] = {
        { 0, "Title", std::nullopt, { "Title\nhttps://example.com/a" } },
        { 0, "", std::nullopt, { "https://example.com/a" } },
        { 1, "Title", std::nullopt, { "link:https://example.com/a|Title" } },
        { 2, "Title", std::nullopt, { "Title" } },
        { 3, "Title", std::nullopt, { "link:https://example.com/a|Title", "Title" } },
        { 4, "Title", std::nullopt, { "https://example.com/a" } },
        { 4, "Title", "", { "https://example.com/a" } },
        { 4, "Title", "picked words", { "https://example.com/a\npicked words" } },
        { 5, "Title", std::nullopt, { "https://example.com/a" } },
        { 6, "A [bracketed] title", std::nullopt, { "[A [bracketed] title](https://example.com/a)" } },
        { 7, "Title", std::nullopt, { "link:https://example.com/a|Title", "Title" } },
        { -1, "Title", std::nullopt, { "link:https://example.com/a|Title", "Title" } },
    };
    for (auto& test : cases)
        EXPECT_EQ(texts(shareSheetItems(shareSheetContent(test.stored), page, test.title, test.selection)), test.expected)
            << test.stored;
}

TEST(WebActivityItemSource, APageIsSharedAsItsAddressAndTitle)
{
    // Without an address the placeholder is still "about:blank", but there is no item. The subject
    // is the title, else the address, else empty. A file address changes the type identifier as
    // well.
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
    // The source is a temporary that is gone after this statement; auto makes preview a copy of
    // its own.
    auto preview = WebActivityItemSource(platform::URL::create("https://a.example/"), "Title").linkMetadata();
    EXPECT_EQ(preview.originalURL->absoluteString(), "https://a.example/");
    EXPECT_EQ(preview.url->absoluteString(), "https://a.example/");
    EXPECT_EQ(preview.title, "Title");
}

TEST(ShareTemplate, ExpandsAddressTitleAndLineBreaks)
{
    auto page = url("https://example.com/p");
    // A template without %u% gets a line break, the address and another line break at its end:
    // "Look %t%" with "Page" becomes "Look Page", then the address on its own line. A missing or
    // empty template follows the same rule, so its title is unused. With %u% present nothing is
    // appended, and each occurrence is replaced. The "\\n" is a backslash and an n in the
    // template, which becomes a line break; a real line break stays.
    struct Case {
        std::optional<std::string> shareTemplate;
        std::optional<std::string> title;
        std::string expected;
    } cases[] = {
        { std::nullopt, "T", "\nhttps://example.com/p\n" },
        { "", "T", "\nhttps://example.com/p\n" },
        { "Look %t%", "Page", "Look Page\nhttps://example.com/p\n" },
        { "Look %t%", std::nullopt, "Look \nhttps://example.com/p\n" },
        { "%t%\\n%u%", "Page", "Page\nhttps://example.com/p" },
        { "a\nb %u% %u%", "x", "a\nb https://example.com/p https://example.com/p" },
    };
    for (auto& test : cases)
        EXPECT_EQ(expandShareTemplate(test.shareTemplate, page, test.title), test.expected);
}

TEST(ShareThumbnail, IsTheTopLeftSquareOfHalfTheSmallerSide)
{
    // The smaller side is 768, and half of it is 384. The second size is upright, so there the
    // width decides: 300 gives 150. The outer parentheses keep the commas in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(thumbnailRect({ 1024, 768 }), (platform::Rect { { 0, 0 }, { 384, 384 } }));
    EXPECT_EQ(thumbnailRect({ 300, 900 }), (platform::Rect { { 0, 0 }, { 150, 150 } }));
}

namespace {

// The user's rewrite rules, as the content filtering answers them: a rule set of the sharing
// occasion that turns every "tracking" address into a clean one.
class RewritingServices final : public TabServices {
public:
    // The occasion for which the rules exist; 0 makes them hold for any occasion.
    int occasionOfRules { 2 };
    bool hasRewriteRules(User&, const platform::URL& url, int occasion) override
    {
        return (occasionOfRules == 0 || occasionOfRules == occasion) && url.absoluteString().find("tracking") != std::string::npos;
    }
    // Ignores the address and answers the same for each call, so an address that comes back
    // unchanged shows that hasRewriteRules() was heeded first.
    std::optional<platform::URL> rewriteURL(User&, const platform::URL&, int) override
    {
        return platform::URL::create("https://clean.example/");
    }
};

} // namespace

using SharedAddress = vu::test::WindowServicesTest;

TEST_F(SharedAddress, IsRewrittenOnlyForWebAddressesByRulesOfSharing)
{
    RewritingServices services;
    // Registers a local object by pointer, so the reset at the end must be reached. The checks
    // between are EXPECTs, which go on after a failure.
    TabServices::setCurrent(&services);
    auto* user = &this->user();
    // The upper-case scheme still counts as a web address. The fake's rules exist for occasion 2
    // only, so this also shows that sharing asks with 2.
    EXPECT_EQ(sharedAddress(user, url("HTTPS://a.example/tracking")).absoluteString(), "https://clean.example/");
    // The path contains "tracking", so the fake would rewrite it; the scheme alone keeps the
    // address as it is.
    EXPECT_EQ(sharedAddress(user, url("file:///tmp/tracking")).absoluteString(), "file:///tmp/tracking");
    EXPECT_EQ(sharedAddress(user, url("https://a.example/plain")).absoluteString(), "https://a.example/plain");
    EXPECT_EQ(sharedAddress(nullptr, url("https://a.example/tracking")).absoluteString(), "https://a.example/tracking");
    // The same kind of address now stays unchanged, because rules for occasion 1 do not match the
    // 2 that sharing asks with.
    services.occasionOfRules = 1;
    EXPECT_EQ(sharedAddress(user, url("https://a.example/tracking")).absoluteString(), "https://a.example/tracking");
    TabServices::setCurrent(nullptr);
}
