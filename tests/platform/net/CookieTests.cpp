/*
 * Covers the life of a cookie: reading a Set-Cookie line and its dates, choosing which cookies go
 * with a request, and keeping them on disk. Tests that depend on time put a ManualClock at a fixed
 * date and advance it by hand, which moves Date::now() and lets the delayed save run. A storage
 * made without a path is used for the matching rules, and one with a file path for saving,
 * reloading and setting aside unreadable files.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TerminalText.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/runloop/ManualClock.h"
#include "support/HostilePropertyLists.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

URL url(std::string_view text)
{
    return URL::create(text).value();
}

// Lifetimes in the tests are counted from this moment, so the expected expiry dates are exact.
const Date kNow = Date::fromTimeIntervalSince1970(1704067200.0); // 2024-01-01

} // namespace

TEST(HTTPCookie, ParsesSetCookieLinesAsRFC6265Stores)
{
    // One line, the address it came from and the cookie expected from it. A domain with a leading
    // dot comes from a Domain attribute and also covers subdomains; without the dot the cookie
    // belongs to that host alone. No lifetime means a session cookie.
    struct Case {
        std::string line;
        std::string from;
        std::optional<std::string> domain; // nothing: the line makes no cookie
        std::string path;
        bool secure { false };
        bool httpOnly { false };
        std::optional<double> lifetime;
        std::optional<std::string> sameSite;
    };
    // Without a usable Path the directory of the address counts: /docs/page.html gives /docs, and
    // "relative" is ignored, so /x/y gives /x. A Domain must cover the sending host at a dot, so
    // ample.org is refused for example.org although the text ends alike. Max-Age beats Expires,
    // hence 60 and not a date in 2015; 2 January less the start date is 86400 seconds. An
    // unreadable date or SameSite value is dropped and the cookie stays, while Secure over http
    // makes no cookie.
    const std::vector<Case> cases {
        { "a=1", "http://www.example.org/docs/page.html", "www.example.org", "/docs" },
        { "a=1; Path=/; Domain=example.org", "http://www.example.org/", ".example.org", "/" },
        { "a=1; Domain=.Example.ORG", "http://www.example.org/", ".example.org", "/" },
        { "a=1; Domain=other.org", "http://www.example.org/", std::nullopt, "" },
        { "a=1; Domain=org", "http://example.org/", std::nullopt, "" },
        { "a=1; Domain=ample.org", "http://example.org/", std::nullopt, "" },
        { "a=1; Path=relative", "http://example.org/x/y", "example.org", "/x" },
        { "a=1; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "http://example.org/", "example.org", "/", false, false, 60 },
        { "a=1; Expires=Tue, 02 Jan 2024 00:00:00 GMT", "http://example.org/", "example.org", "/", false, false, 86400 },
        { "a=1; Expires=not a date", "http://example.org/", "example.org", "/" },
        { "a=1; Secure; HttpOnly; SameSite=Strict", "https://example.org/", "example.org", "/", true, true, std::nullopt, "strict" },
        { "a=1; Secure", "http://example.org/", std::nullopt, "" },
        { "a=1; SameSite=Bogus", "http://example.org/", "example.org", "/" },
        { "novalue", "http://example.org/", std::nullopt, "" },
        { "=1", "http://example.org/", std::nullopt, "" },
        { "a=1", "http://127.0.0.1:8080/", "127.0.0.1", "/" },
    };
    for (const auto& test : cases) {
        auto cookie = HTTPCookie::fromSetCookieHeader(test.line, url(test.from), kNow);
        // Whether a cookie exists at all must match first, as the checks below dereference both
        // optionals.
        ASSERT_EQ(cookie.has_value(), test.domain.has_value()) << test.line;
        if (!cookie)
            continue;
        EXPECT_EQ(cookie->domain(), *test.domain) << test.line;
        EXPECT_EQ(cookie->path(), test.path) << test.line;
        EXPECT_EQ(cookie->isSecure(), test.secure) << test.line;
        EXPECT_EQ(cookie->isHTTPOnly(), test.httpOnly) << test.line;
        EXPECT_EQ(cookie->sameSitePolicy(), test.sameSite) << test.line;
        if (test.lifetime)
            EXPECT_EQ(cookie->expiresDate(), kNow.addingTimeInterval(*test.lifetime)) << test.line;
        else
            EXPECT_TRUE(cookie->isSessionOnly()) << test.line;
    }
}

TEST(HTTPCookie, ReadsTheDateFormsServersSend)
{
    const auto expected = Date::fromTimeIntervalSince1970(1445412480.0); // 2015-10-21 07:28:00 UTC
    // The forms differ in weekday, separators, order and zone. The two-digit year 15 is read as
    // 2015, and the last text has neither weekday nor zone and a month in lower case.
    for (const char* text : { "Wed, 21 Oct 2015 07:28:00 GMT", "Wednesday, 21-Oct-15 07:28:00 GMT", "Wed Oct 21 07:28:00 2015",
             "21 oct 2015 07:28:00" })
        EXPECT_EQ(parseCookieDate(text), expected) << text;
    // No date comes from an empty text, a day 32, the year 1500 or a date without a time.
    for (const char* text : { "", "Wed, 32 Oct 2015 07:28:00 GMT", "Wed, 21 Oct 1500 07:28:00 GMT", "21 Oct 2015" })
        EXPECT_FALSE(parseCookieDate(text)) << text;
}

TEST(HTTPCookieStorage, SendsCookiesOnlyWhereTheyBelongLongestPathFirst)
{
    ManualClock clock(kNow);
    HTTPCookieStorage storage;
    // Stores a cookie and moves the clock on by one second, so that no two share a creation time.
    // Cookies with paths of equal length are sent in that order.
    auto set = [&](std::string_view line, std::string_view from) {
        auto cookie = HTTPCookie::fromSetCookieHeader(line, url(from), Date::now());
        ASSERT_TRUE(cookie) << line;
        storage.setCookie(*cookie);
        clock.advance(RunLoop::Duration(1));
    };
    set("host=1", "http://example.org/");
    set("domain=2; Domain=example.org", "http://example.org/");
    set("deep=3; Path=/a/b", "http://example.org/a/b/c");
    set("secure=4; Secure", "https://example.org/");
    set("short=5; Max-Age=10", "http://example.org/");

    auto names = [&](std::string_view address) {
        std::string joined;
        for (const auto& cookie : storage.cookiesForURL(url(address)))
            joined += (joined.empty() ? "" : " ") + cookie.name();
        return joined;
    };
    // The cookie for /a/b comes first because its path is longest, and the others follow by age.
    // The secure one is missing over http.
    EXPECT_EQ(names("http://example.org/a/b/x"), "deep host domain short");
    // A path matches whole segments: /a/bc begins with the text /a/b but does not lie below it.
    EXPECT_EQ(names("http://example.org/a/bc"), "host domain short");
    EXPECT_EQ(names("https://example.org/"), "host domain secure short");
    // Only the cookie with a Domain attribute reaches the subdomain; the others stay with the
    // exact host.
    EXPECT_EQ(names("https://www.example.org/"), "domain");
    // The host ends with the text example.org but not at a dot, so even the domain cookie stays
    // away.
    EXPECT_EQ(names("http://badexample.org/"), "");
    EXPECT_EQ(HTTPCookie::requestHeaderFields(storage.cookiesForURL(url("http://example.org/"))).value("Cookie"),
        "host=1; domain=2; short=5");

    // The short cookie was set at second 4 with 10 seconds to live. Five calls of set brought the
    // clock to 5, so this moves it to 15, past the end at 14.
    clock.advance(RunLoop::Duration(10));
    EXPECT_EQ(names("http://example.org/"), "host domain");

    // A newer cookie of the same name, domain and path replaces the old one; an expired one removes it.
    set("host=changed", "http://example.org/");
    // The replacement is still first, ahead of the older domain cookie, so it kept the creation
    // time of the cookie it replaced.
    EXPECT_EQ(storage.cookiesForURL(url("http://example.org/")).front().value(), "changed");
    set("host=gone; Max-Age=0", "http://example.org/");
    EXPECT_EQ(names("http://example.org/"), "domain");
}

TEST(HTTPCookieStorage, AcceptPolicyDecidesWhichResponsesMaySetCookies)
{
    HTTPCookieStorage storage;
    auto cookie = HTTPCookie::fromSetCookieHeader("a=1", url("http://ads.example.net/"));
    storage.setCookieAcceptPolicy(HTTPCookieAcceptPolicy::OnlyFromMainDocumentDomain);
    // The second address is the page that the response belongs to. A cookie from ads.example.net
    // is dropped under example.org and kept under example.net, which shares its domain.
    storage.setCookies({ *cookie }, url("http://ads.example.net/"), url("http://example.org/"));
    EXPECT_TRUE(storage.cookies().empty());
    storage.setCookies({ *cookie }, url("http://ads.example.net/"), url("http://example.net/"));
    EXPECT_EQ(storage.cookies().size(), 1u);
    // Never blocks new cookies but leaves the stored one alone, so the count stays at 1.
    storage.setCookieAcceptPolicy(HTTPCookieAcceptPolicy::Never);
    storage.setCookies({ *HTTPCookie::fromSetCookieHeader("b=2", url("http://example.org/")) }, url("http://example.org/"), std::nullopt);
    EXPECT_EQ(storage.cookies().size(), 1u);
}

TEST(HTTPCookieStorage, KeepsPersistentCookiesOfAUserAcrossRestarts)
{
    ManualClock clock(kNow);
    vu::test::TemporaryFolder folder;
    {
        // The inner scope ends this storage before the file is opened again, so what is found
        // later came from disk.
        auto storage = HTTPCookieStorage::forUserFolder(folder.path());
        storage->setCookie(*HTTPCookie::fromSetCookieHeader("kept=1; Max-Age=3600; Secure; HttpOnly; SameSite=Lax", url("https://example.org/")));
        storage->setCookie(*HTTPCookie::fromSetCookieHeader("session=1", url("https://example.org/")));
        // Saved by the delayed save, without an explicit call.
        clock.advance(RunLoop::Duration(HTTPCookieStorage::kSaveDelay));
        // Checked while the storage still exists, so the file must come from the timer and not
        // from its destruction.
        EXPECT_TRUE(std::filesystem::exists(folder / HTTPCookieStorage::kFileName));
    }
    HTTPCookieStorage reloaded(folder / HTTPCookieStorage::kFileName);
    auto cookies = reloaded.cookies();
    // The cookie without Max-Age ended with its session; only the persistent one was written.
    ASSERT_EQ(cookies.size(), 1u);
    const auto& cookie = cookies.front();
    EXPECT_EQ(cookie.name(), "kept");
    EXPECT_TRUE(cookie.isSecure());
    EXPECT_TRUE(cookie.isHTTPOnly());
    EXPECT_EQ(cookie.sameSitePolicy(), "lax");
    EXPECT_EQ(cookie.expiresDate(), kNow.addingTimeInterval(3600));
    // A cookie rebuilt from its own properties must equal the original, so no attribute is lost on
    // the way.
    EXPECT_EQ(HTTPCookie::create(cookie.properties()), cookie);
}

TEST(HTTPCookieStorage, MovesABrokenFileAsideInsteadOfOverwritingIt)
{
    vu::test::TemporaryFolder folder;
    auto file = folder / HTTPCookieStorage::kFileName;
    ASSERT_TRUE(vu::test::writeFile(file, "bplist00 broken"));
    // The first name for a file set aside is already taken here, so the new one must get the
    // suffix .2 and leave the older content untouched.
    ASSERT_TRUE(vu::test::writeFile(folder / "Cookies.plist.unreadable", "kept the time before"));
    HTTPCookieStorage storage(file);
    EXPECT_TRUE(storage.loadError());
    EXPECT_TRUE(storage.cookies().empty());
    EXPECT_EQ(vu::test::readFile(folder / "Cookies.plist.unreadable"), "kept the time before");
    EXPECT_EQ(vu::test::readFile(folder / "Cookies.plist.unreadable.2"), "bplist00 broken");

    // Every hostile file is kept aside in turn, each under a name of its own.
    int number = 3;
    // The names up to .2 are in use, so the counter starts at 3 and grows with each file. The
    // broken file has to be written again each time, because the storage before moved it away.
    for (auto& hostile : vu::test::hostilePropertyLists()) {
        SCOPED_TRACE(hostile.name);
        ASSERT_TRUE(vu::test::writeFile(file, hostile.bytes));
        HTTPCookieStorage again(file);
        EXPECT_TRUE(again.loadError());
        EXPECT_TRUE(again.cookies().empty());
        EXPECT_EQ(vu::test::readFile(folder / ("Cookies.plist.unreadable." + std::to_string(number++))), hostile.bytes);
    }
}

// The person learns once where the cookies went, by a path that cannot drive the terminal.
TEST(HTTPCookieStorage, SaysOnceOnTheConsoleThatItKeptABrokenFileAside)
{
    vu::test::TemporaryFolder root;
    // The folder name holds an escape sequence that would change a terminal's title if it were
    // printed raw.
    auto folder = root / "profile\x1b]0;title\x07";
    std::filesystem::create_directories(folder);
    auto file = folder / HTTPCookieStorage::kFileName;
    ASSERT_TRUE(vu::test::writeFile(file, "bplist00 broken"));
    // Capturing spans both storages, so a second message from the reopened one would show up in
    // the comparison.
    testing::internal::CaptureStderr();
    std::string reason;
    {
        HTTPCookieStorage storage(file);
        reason = storage.loadError().value_or(platform::Error {}).message;
        auto cookie = HTTPCookie::fromSetCookieHeader("a=1; Max-Age=3600", url("http://example.org/"), Date::now());
        ASSERT_TRUE(cookie);
        storage.setCookie(*cookie);
    }
    // The first storage is gone by now and its cookie is in a new, readable file, so this one
    // loads it without anything to report.
    HTTPCookieStorage reopened(file);
    auto output = testing::internal::GetCapturedStderr();

    EXPECT_EQ(reopened.cookies().size(), 1u);
    // The expected path shows the control characters as visible text, a backslash followed by x1b
    // or x07.
    auto shown = (root / "profile\\x1b]0;title\\x07" / "Cookies.plist").string();
    EXPECT_EQ(output, "Cookies of " + shown + " could not be read (" + platform::terminalSafe(reason) + "); the file is kept as " + shown + ".unreadable\n");
}

TEST(HTTPCookie, PropertyDictionariesNeedANameAValueAndADomain)
{
    // A name and a value alone are not enough, since neither a domain nor an origin address says
    // where the cookie belongs.
    EXPECT_FALSE(HTTPCookie::create({ { kHTTPCookieName, Value("a") }, { kHTTPCookieValue, Value("1") } }));
    // A semicolon separates the parts of a cookie line, so it cannot be part of a name.
    EXPECT_FALSE(HTTPCookie::create({ { kHTTPCookieName, Value("a;b") }, { kHTTPCookieValue, Value("1") }, { kHTTPCookieDomain, Value("x.org") } }));
    auto fromOrigin = HTTPCookie::create({ { kHTTPCookieName, Value("a") }, { kHTTPCookieValue, Value("1") },
        { kHTTPCookieOriginURL, Value("https://Example.org/path") }, { kHTTPCookieSecure, Value("TRUE") } });
    ASSERT_TRUE(fromOrigin);
    // The domain is taken from the origin address and put in lower case. As no expiry was given,
    // the cookie lasts for the session.
    EXPECT_EQ(fromOrigin->domain(), "example.org");
    EXPECT_EQ(fromOrigin->path(), "/");
    EXPECT_TRUE(fromOrigin->isSecure());
    EXPECT_TRUE(fromOrigin->isSessionOnly());
}
