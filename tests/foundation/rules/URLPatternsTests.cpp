/*
 * Checks what is kept of an address when it becomes a rule pattern, a host pattern or a site
 * origin. Patterns of web addresses put * in place of the scheme and drop the port, whereas an
 * origin keeps the scheme and a port that is not its default. The larger sets of cases are tables,
 * walked row by row.
 */
#include "foundation/rules/SiteOrigin.h"
#include "foundation/rules/URLPatterns.h"
#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

TEST(URLPatterns, RulePatternsKeepHostAndPathOnly)
{
    struct Case {
        const char* address;
        const char* page;
        const char* site;
    };
    const Case cases[] = {
        { "https://Example.com/a/b/?q=1#f", "*://example.com/a/b", "*://example.com/*" },
        { "http://example.com/a/b", "*://example.com/a/b", "*://example.com/*" },
        { "https://example.com/", "*://example.com/", "*://example.com/*" },
        { "https://example.com/caf%C3%A9/", "*://example.com/café", "*://example.com/*" },
        { "file:///tmp/page.html", "*:///tmp/page.html", "*:///*" },
        { "about:blank", "*://blank", "*:///*" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.address);
        auto address = platform::URL::create(testCase.address);
        // Stops the test here, since the next lines dereference the result.
        ASSERT_TRUE(address);
        EXPECT_EQ(urlRulePattern(*address, false), testCase.page);
        EXPECT_EQ(urlRulePattern(*address, true), testCase.site);
    }
}

TEST(URLPatterns, HostPatternFallsBackToTheSchemeThenTheCatchAll)
{
    EXPECT_EQ(urlHostPattern(*platform::URL::create("https://www.example.com:8080/x")), "*://www.example.com/*");
    EXPECT_EQ(urlHostPattern(*platform::URL::create("about:blank")), "about:*");
    EXPECT_EQ(urlHostPattern(*platform::URL::create("relative/page")), "*");
}

TEST(SiteOrigin, SchemeHostAndPortMakeTheOrigin)
{
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // A port is dropped only when it is the default of its own scheme: 443 disappears from https
    // but stays with http. A bare host may carry a port but no path.
    const Case cases[] = {
        { "https://Example.COM/path?q", "https://example.com" },
        { "https://example.com:443", "https://example.com" },
        { "http://example.com:80", "http://example.com" },
        { "https://example.com:8443", "https://example.com:8443" },
        { "http://example.com:443", "http://example.com:443" },
        // A bare host, as the user types it into a record, is the host's secure origin.
        { "example.com", "https://example.com" },
        { "example.com:8443", "https://example.com:8443" },
        { "example.com/path", std::nullopt },
        { "", std::nullopt },
        { "file:///tmp/a", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        auto origin = SiteOrigin::fromText(testCase.text);
        EXPECT_EQ(origin ? std::optional(origin->text()) : std::nullopt, testCase.expected);
    }
    // Port 0 counts as no port given, and the case of scheme and host makes no difference.
    EXPECT_EQ(SiteOrigin::create("HTTPS", "Example.com", 0), SiteOrigin::fromText("https://example.com"));
    EXPECT_NE(SiteOrigin::fromText("https://example.com"), SiteOrigin::fromText("http://example.com"));
    EXPECT_NE(SiteOrigin::fromText("https://example.com"), SiteOrigin::fromText("https://www.example.com"));
}

} // namespace

} // namespace vu::test
