/*
 * Checks an address type that wraps a platform URL and adds extras such as a title, a destination
 * and a search term. The tests make it from a platform URL, from text and from a pointer that may
 * be null, then read the extras back. They also fix what is lost on the way through the platform
 * type and which raw numbers map to a destination.
 */
#include "foundation/url/WebURL.h"

#include <gtest/gtest.h>

namespace {

using vu::URLDestionation;
using vu::WebURL;

TEST(WebURL, MadeFromAPlatformURLHasEveryExtraAtItsDefault)
{
    WebURL url(*platform::URL::create("https://example.com/a"));
    EXPECT_EQ(url.absoluteString(), "https://example.com/a");
    EXPECT_EQ(url.destination(), URLDestionation::standard);
    EXPECT_FALSE(url.title());
    EXPECT_FALSE(url.state().has_value());
    EXPECT_FALSE(url.searchTerm());
    EXPECT_FALSE(url.readNow());
    EXPECT_FALSE(url.httpHeaders());
}

TEST(WebURL, CarriesTheExtrasItWasMadeWith)
{
    auto url = WebURL::create("https://example.com/search?q=a",
        { .title = "Results",
            .destination = URLDestionation::backgroundTab,
            .state = 42,
            .searchTerm = "a",
            .readNow = true });
    ASSERT_TRUE(url);
    EXPECT_EQ(url->title(), "Results");
    EXPECT_EQ(url->destination(), URLDestionation::backgroundTab);
    // The state is a std::any holding the int 42 given above; the cast must name that exact type,
    // as any_cast throws on another one.
    EXPECT_EQ(std::any_cast<int>(url->state()), 42);
    EXPECT_EQ(url->searchTerm(), "a");
    EXPECT_TRUE(url->readNow());
    EXPECT_FALSE(url->httpHeaders()) << "headers are set by the caller afterwards";

    url->setDestination(URLDestionation::newTab);
    url->setHTTPHeaders(platform::HTTPHeaderFields { { "Referer", "https://example.com/" } });
    EXPECT_EQ(url->destination(), URLDestionation::newTab);
    // The header was set as "Referer" and is looked up as "referer", so the lookup has to ignore
    // case.
    EXPECT_EQ(url->httpHeaders()->value("referer"), "https://example.com/");
}

TEST(WebURL, PercentEncodesCharactersThatMayNotStandInAURL)
{
    auto url = WebURL::create("https://example.com/a b");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://example.com/a%20b");
    // Text that gives no URL yields an empty result, so callers must test it before use.
    EXPECT_FALSE(WebURL::create(""));
    EXPECT_FALSE(WebURL::create("1http://example.com")) << "a scheme cannot begin with a digit";
}

TEST(WebURL, MadeFromAnAbsentPlatformURLIsNothing)
{
    // The cast names the platform URL pointer overload, since a bare nullptr carries no type of
    // its own.
    EXPECT_FALSE(WebURL::create(static_cast<const platform::URL*>(nullptr)));
    auto platformURL = platform::URL::create("https://example.com/");
    auto url = WebURL::create(&*platformURL, { .title = "Example" });
    ASSERT_TRUE(url);
    EXPECT_EQ(url->url(), *platformURL);
    EXPECT_EQ(url->title(), "Example");
}

TEST(WebURL, PassingThroughThePlatformKeepsTheAddressAndDropsTheExtras)
{
    auto url = WebURL::create(
        "https://example.com/", { .title = "T", .destination = URLDestionation::qrCode, .searchTerm = "s" });
    // The plain URL has no room for the extras, so whatever is rebuilt from it starts with the
    // defaults again.
    platform::URL archived = url->url();
    WebURL restored(archived);
    EXPECT_EQ(restored.absoluteString(), url->absoluteString());
    EXPECT_EQ(restored.destination(), URLDestionation::standard);
    EXPECT_FALSE(restored.title());
    EXPECT_FALSE(restored.searchTerm());
}

TEST(URLDestionation, RawValuesAreThePositionsFromZeroToTwelve)
{
    EXPECT_EQ(vu::urlDestionationFromRawValue(0), URLDestionation::standard);
    EXPECT_EQ(vu::urlDestionationFromRawValue(10), URLDestionation::activateTab);
    EXPECT_EQ(vu::urlDestionationFromRawValue(12), URLDestionation::editBookmark);
    // 13 and -1 lie just outside the two ends of the accepted range, 0 to 12.
    EXPECT_FALSE(vu::urlDestionationFromRawValue(13));
    EXPECT_FALSE(vu::urlDestionationFromRawValue(-1));
}

} // namespace
