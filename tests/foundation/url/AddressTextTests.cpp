#include "foundation/url/AddressText.h"
#include "foundation/url/IDNHost.h"

#include <gtest/gtest.h>

namespace {

using vu::IDNDisplayMode;
using vu::makeURLFromText;
using vu::urlDisplayString;

TEST(MakeURLFromText, RepairsAddressTexts)
{
    struct Case {
        const char* typed;
        const char* url;
    };
    const Case cases[] = {
        // The body of a script address is encoded for a path once, not twice.
        { "javascript:alert(%22hi%22 there)", "javascript:alert(%22hi%22%20there)" },
        { "javascript:void(0)", "javascript:void(0)" },
        // A host outside ASCII gets its "xn--" form; scheme, user, port and path stay in place.
        { "https://bücher.de/pfad", "https://xn--bcher-kva.de/pfad" },
        { "https://bücher.de", "https://xn--bcher-kva.de/" },
        { "https://user:pw@bücher.de:8080/a", "https://user:pw@xn--bcher-kva.de:8080/a" },
        { "https://user:p@ss@bücher.de/", "https://user:p%40ss@xn--bcher-kva.de/" },
        { "https://bücher..de/", "https://xn--bcher-kva.de/" },
        { "https://bücher.de?q=1", "https://xn--bcher-kva.de/?q=1" },
        { "https://bücher.de#top", "https://xn--bcher-kva.de/#top" },
        // An ASCII host leaves the text as typed; the parser encodes the rest.
        { "https://example.com/ü", "https://example.com/%C3%BC" },
        { "http://[::1]:8080/", "http://[::1]:8080/" },
        // A "data:" body is encoded; its "#" fragment stays.
        { "data:text/plain,a b#frag", "data:text/plain,a%20b#frag" },
    };
    for (auto entry : cases) {
        auto url = makeURLFromText(entry.typed);
        ASSERT_TRUE(url) << entry.typed;
        EXPECT_EQ(url->absoluteString(), entry.url) << entry.typed;
    }
    EXPECT_FALSE(makeURLFromText(""));
    EXPECT_FALSE(makeURLFromText("https://exa mple.com/")) << "a space never belongs to a host";
}

TEST(URLDisplayString, UnwrapsTheAppsSchemes)
{
    auto url = platform::URL::create("vureduvarazs://example.com/a?b#c");
    EXPECT_EQ(urlDisplayString(*url, IDNDisplayMode::asEncoded), "https://example.com/a?b#c");
    url = platform::URL::create("vureduvaraz://example.com/");
    EXPECT_EQ(urlDisplayString(*url, IDNDisplayMode::asEncoded), "http://example.com/");
}

TEST(URLDisplayString, ShowsTheFragmentMarkerOfDataAddresses)
{
    EXPECT_EQ(urlDisplayString(*platform::URL::create("data:text/plain,a%23b%20c%23d"), IDNDisplayMode::asEncoded),
        "data:text/plain,a%23b%20c#d");
    EXPECT_EQ(urlDisplayString(*platform::URL::create("data:text/plain,a%23b%20c"), IDNDisplayMode::asEncoded),
        "data:text/plain,a%23b%20c")
        << "only a last escape that is \"%23\" is shown";
    EXPECT_EQ(urlDisplayString(*platform::URL::create("data:text/plain,a%23b#c"), IDNDisplayMode::asEncoded),
        "data:text/plain,a%23b#c");
}

TEST(URLDisplayString, ShowsInternationalHostsByMode)
{
    auto lookalike = vu::encodeIDNHost("\u0430pple.com");
    auto plain = "https://user:pw@xn--bcher-kva.de:8080/a%20b?c=d#e";
    auto spoof = platform::URL::create("https://" + lookalike + "/");

    EXPECT_EQ(urlDisplayString(*platform::URL::create(plain), IDNDisplayMode::asEncoded), plain);
    EXPECT_EQ(
        urlDisplayString(*platform::URL::create(plain), IDNDisplayMode::decoded), "https://bücher.de:8080/a%20b?c=d#e");
    EXPECT_EQ(urlDisplayString(*platform::URL::create(plain), IDNDisplayMode::decodedUnlessLookalike),
        "https://bücher.de:8080/a%20b?c=d#e");

    EXPECT_EQ(urlDisplayString(*spoof, IDNDisplayMode::asEncoded), "https://" + lookalike + "/");
    EXPECT_EQ(urlDisplayString(*spoof, IDNDisplayMode::decoded), "https://\u0430pple.com/");
    EXPECT_EQ(urlDisplayString(*spoof, IDNDisplayMode::decodedUnlessLookalike), "https://" + lookalike + "/");
}

TEST(URLDisplayString, DecodesTheHostOfTheUnwrappedAddress)
{
    auto url = platform::URL::create("webs://xn--bcher-kva.de/a");
    EXPECT_EQ(urlDisplayString(*url, IDNDisplayMode::decodedUnlessLookalike), "https://bücher.de/a");
}

TEST(URLDisplayString, ReadsTheStoredSettingAsAMode)
{
    EXPECT_EQ(vu::idnDisplayModeFromSetting(-1), IDNDisplayMode::asEncoded);
    EXPECT_EQ(vu::idnDisplayModeFromSetting(0), IDNDisplayMode::asEncoded);
    EXPECT_EQ(vu::idnDisplayModeFromSetting(1), IDNDisplayMode::decoded);
    EXPECT_EQ(vu::idnDisplayModeFromSetting(2), IDNDisplayMode::decodedUnlessLookalike);
    EXPECT_EQ(vu::idnDisplayModeFromSetting(7), IDNDisplayMode::decodedUnlessLookalike);
}

TEST(URLPagePattern, IsAnyProtocolWithHostAndPath)
{
    EXPECT_EQ(vu::urlPagePattern(*platform::URL::create("https://example.com/a/b/")), "*://example.com/a/b");
    EXPECT_EQ(vu::urlPagePattern(*platform::URL::create("https://example.com/")), "*://example.com/");
    EXPECT_EQ(vu::urlPagePattern(*platform::URL::create("http://example.com:8080/a?q#f")), "*://example.com/a");
    EXPECT_EQ(vu::urlPagePattern(*platform::URL::create("file:///tmp/x/")), "*:///tmp/x");
}

} // namespace
