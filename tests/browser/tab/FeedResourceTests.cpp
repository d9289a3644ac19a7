/*
 * Runs isFeedResource over one table in which each row sets an address, a declared type that may
 * be missing and a can-show flag, so the verdict shows how the three weigh against each other.
 */
#include "browser/tab/FeedResource.h"

#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

using namespace vu;

TEST(FeedResource, DecidesByTypeExtensionAndAddress)
{
    struct Case {
        const char* url;
        std::optional<std::string_view> mimeType;
        // Can tip the verdict alone: "/a/rss" sent as "application/octet-stream" is a feed when
        // this is false and none when it is true.
        bool canShow;
        bool isFeed;
    };
    // An ".atom" ending wins even over "text/plain", while ".xml" needs a further hint:
    // "/news.xml" is no feed, "/feed/news.xml" is one.
    const Case cases[] = {
        { "https://example.com/page", "application/rss+xml", true, true },
        { "https://example.com/page", "Application/ATOM+XML; charset=utf-8", true, true },
        { "https://example.com/news.atom", "text/plain", true, true },
        { "https://example.com/news.rdf", std::nullopt, true, true },
        { "https://example.com/news.xml", "text/plain", true, false },
        { "https://example.com/feed/news.xml", "text/plain", true, true },
        { "https://feeds.example.com/", "text/html", true, false },
        { "https://feeds.example.com/", "text/xml", true, true },
        { "https://example.com/a/rss/", "application/octet-stream", false, true },
        { "https://example.com/a/rss", "application/octet-stream", false, true },
        { "https://example.com/a/rss", "application/octet-stream", true, false },
        { "https://example.com/rss/", std::nullopt, false, false },
        { "https://example.com/x.xml?format=RSS.2", std::nullopt, true, true },
        { "https://example.com/x.xml", std::nullopt, true, false },
        { "https://example.com/index.php?type=Feed.", "application/xml", true, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isFeedResource(*platform::URL::create(c.url), c.mimeType, c.canShow), c.isFeed)
            << c.url << " " << c.mimeType.value_or("-") << " " << c.canShow;
}
