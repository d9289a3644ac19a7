/*
 * Checks which cookies a request URL receives, judged by domain, path, scheme and expiry, and how
 * they are joined into one header value. The tests go through headerFor, which parses the URL and
 * passes a fixed current time. Matching cookies appear in the order of the list, as name=value
 * pairs separated by "; ", and no match gives an empty optional instead of an empty text.
 */
#include "foundation/text/CookieHeader.h"

#include <gtest/gtest.h>

namespace {

using platform::Date;
using vu::RequestCookie;

// A fixed time keeps the expiry cases independent of when the tests run.
const Date kNow = Date::fromTimeIntervalSince1970(1'700'000'000);

// The URL is dereferenced after a non-fatal check, so callers must pass text that parses.
std::optional<std::string> headerFor(std::string_view url, const std::vector<RequestCookie>& cookies)
{
    auto parsed = platform::URL::create(url);
    EXPECT_TRUE(parsed) << url;
    return vu::cookieHeaderValue(*parsed, cookies, kNow);
}

TEST(CookieHeader, SendsCookiesOnlyToHostsThatDomainMatch)
{
    // "x" and "y" differ in the leading dot of the domain, which makes no difference: both reach
    // the host itself and its subdomains.
    const std::vector<RequestCookie> cookies = {
        { "x", "1", "example.com" },
        { "y", "2", ".example.com" },
        { "z", "3", "other.org" },
    };
    struct Case {
        std::string_view url;
        std::optional<std::string> header;
    };
    const Case cases[] = {
        { "https://www.example.com/", "x=1; y=2" },
        { "https://example.com/", "x=1; y=2" },
        { "https://WWW.Example.COM/", "x=1; y=2" },
        { "https://badexample.com/", std::nullopt }, // a suffix of letters is no domain match
        { "https://example.com.evil.net/", std::nullopt },
        { "https://other.org/a", "z=3" },
        { "https://unrelated.net/", std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(headerFor(testCase.url, cookies), testCase.header) << testCase.url;
}

TEST(CookieHeader, HonoursPathSecureAndExpiry)
{
    // The values are name, value, domain, path, secure flag and expiry. An empty path matches like
    // "/", and a cookie without an expiry does not expire.
    const std::vector<RequestCookie> cookies = {
        { "root", "1", "example.com", "/" },
        { "docs", "2", "example.com", "/docs" },
        { "slash", "3", "example.com", "/docs/" },
        { "secure", "4", "example.com", "", true },
        { "expired", "5", "example.com", "", false, kNow.addingTimeInterval(-1) },
        { "valid", "6", "example.com", "", false, kNow.addingTimeInterval(60) },
    };
    struct Case {
        std::string_view url;
        std::optional<std::string> header;
    };
    // "/docs/a" lies below both "/docs" and "/docs/", but "/docs" itself does not match the cookie
    // path with the closing slash. The secure cookie goes out over https and wss and is held back
    // over http.
    const Case cases[] = {
        { "https://example.com/docs/a", "root=1; docs=2; slash=3; secure=4; valid=6" },
        { "https://example.com/docs", "root=1; docs=2; secure=4; valid=6" },
        { "http://example.com/docsearch", "root=1; valid=6" }, // "/docs" is no prefix of a segment here
        { "http://example.com", "root=1; valid=6" }, // no path reads as "/"
        { "wss://example.com/", "root=1; secure=4; valid=6" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(headerFor(testCase.url, cookies), testCase.header) << testCase.url;
}

TEST(CookieHeader, NeverSendsCookiesToIPAddressesBySuffix)
{
    const std::vector<RequestCookie> cookies = { { "a", "1", "0.0.1" }, { "b", "2", "10.0.0.1" } };
    EXPECT_EQ(headerFor("http://10.0.0.1/", cookies), "b=2");
}

TEST(CookieHeader, GivesNothingWithoutHostOrCookies)
{
    EXPECT_EQ(headerFor("https://example.com/", {}), std::nullopt);
    // A mailto URL has no host, so there is nothing to match the domain against.
    EXPECT_EQ(headerFor("mailto:someone@example.com", { { "x", "1", "example.com" } }), std::nullopt);
}

} // namespace
