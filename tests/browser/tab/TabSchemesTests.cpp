/*
 * Pins two address decisions: which schemes handlesSchemeItself accepts, and how an App Store
 * product number is read from an address and written back into one.
 */
#include "browser/tab/TabSchemes.h"

#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

using namespace vu;

TEST(TabSchemes, TheTabLoadsItsOwnAndTheEnginesSchemes)
{
    // Upper-case "HTTP" is in the list because the scheme must match regardless of case.
    for (const char* url : { "https://a.b/", "HTTP://a.b/", "data:text/plain,x", "javascript:void(0)", "about:blank",
             "quickstarter://home", "blob:https://a.b/1", "vureduvarazs://a.b/", "x-apple-data-detectors://1",
             "web://a.b", "nofilters-https://a.b", "error:status=1", "abp:subscribe?location=x", "vantumodules://a.b/m",
             "file:///tmp/x", "feeds://a.b/rss", "imagebrowser://x" })
        EXPECT_TRUE(handlesSchemeItself(*platform::URL::create(url))) << url;
    for (const char* url : { "mailto:a@b.c", "tel:123", "sms:123", "spotify:track:1", "itms-apps://x", "magnet:?xt=1" })
        EXPECT_FALSE(handlesSchemeItself(*platform::URL::create(url))) << url;
}

TEST(TabSchemes, AppStoreProductIdentifierComesFromTheQueryOrTheLastPathComponent)
{
    struct Case {
        const char* url;
        std::optional<std::int64_t> identifier;
    };
    // The number may stand in an "id" query item, at any position, or in a last path component of
    // "id" plus digits. An unusable query falls back to the path: "/id99?id=abc" gives 99. Digits
    // must fill the rest of the component, so "id12x" and a bare "id" give none.
    const Case cases[] = {
        { "https://apps.apple.com/us/app/some-app/id284882215", 284882215 },
        { "https://apps.apple.com/us/app/some-app/id284882215?mt=8", 284882215 },
        { "itms-apps://itunes.apple.com/app?id=12345&mt=8", 12345 },
        { "itms-apps://itunes.apple.com/app?mt=8&id=+77", 77 },
        { "https://itunes.apple.com/app/name/id99?id=abc", 99 },
        { "https://apps.apple.com/us/app/some-app", std::nullopt },
        { "https://apps.apple.com/us/app/some-app/id12x", std::nullopt },
        { "https://apps.apple.com/us/app/some-app/id", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(appStoreProductIdentifier(*platform::URL::create(c.url)), c.identifier) << c.url;
    // The built address carries neither country nor app name, just the number.
    EXPECT_EQ(appStoreProductPageURL(284882215).absoluteString(), "https://apps.apple.com/app/id284882215");
}
