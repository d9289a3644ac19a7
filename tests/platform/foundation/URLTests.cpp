#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_set>

namespace platform {

// Lets failed expectations show the address rather than the object's bytes.
void PrintTo(const URL& url, std::ostream* stream)
{
    *stream << '"' << url.absoluteString() << '"';
}

} // namespace platform

namespace {

using platform::percentDecode;
using platform::percentEncode;
using platform::URL;
using platform::URLCharacterSet;
using platform::URLQueryItem;

using Text = std::optional<std::string>;

struct ParseCase {
    std::string_view text;
    std::string_view absoluteString;
    Text scheme;
    Text user;
    Text password;
    Text host;
    std::optional<int> port;
    std::string path; // decoded
    Text query; // percent-encoded
    Text fragment; // percent-encoded
};

TEST(URL, ParsesComponentsAndPrintsAStableText)
{
    const ParseCase cases[] = {
        { "HTTP://User:Pw@Example.COM:8080/a/b?q=1#frag", "http://User:Pw@example.com:8080/a/b?q=1#frag", "http",
            "User", "Pw", "example.com", 8080, "/a/b", "q=1", "frag" },
        { "https://example.com:443/", "https://example.com:443/", "https", {}, {}, "example.com", 443, "/", {}, {} },
        { "http://example.com", "http://example.com", "http", {}, {}, "example.com", {}, "", {}, {} },
        { "http://a/?#", "http://a/?#", "http", {}, {}, "a", {}, "/", "", "" },
        { "http://a:/p", "http://a/p", "http", {}, {}, "a", {}, "/p", {}, {} },
        { "http://a:0080/", "http://a:80/", "http", {}, {}, "a", 80, "/", {}, {} },
        { "http://@a/", "http://@a/", "http", "", {}, "a", {}, "/", {}, {} },
        { "http://[::1]:8000/x", "http://[::1]:8000/x", "http", {}, {}, "[::1]", 8000, "/x", {}, {} },
        { "http://[FE80::A]/", "http://[fe80::a]/", "http", {}, {}, "[fe80::a]", {}, "/", {}, {} },
        { "http://B%C3%BCcher.de/", "http://b%C3%BCcher.de/", "http", {}, {}, "bücher.de", {}, "/", {}, {} },
        { "http://Bücher.DE/", "http://bücher.de/", "http", {}, {}, "bücher.de", {}, "/", {}, {} },
        { "mailto:someone@example.com", "mailto:someone@example.com", "mailto", {}, {}, {}, {}, "someone@example.com",
            {}, {} },
        { "file:///tmp/a%20b", "file:///tmp/a%20b", "file", {}, {}, {}, {}, "/tmp/a b", {}, {} },
        { "icon:star,doc", "icon:star,doc", "icon", {}, {}, {}, {}, "star,doc", {}, {} },
        { "localhost:8080", "localhost:8080", "localhost", {}, {}, {}, {}, "8080", {}, {} },
        { "../g?x#y", "../g?x#y", {}, {}, {}, {}, {}, "../g", "x", "y" },
        { "//Host/p", "//host/p", {}, {}, {}, "host", {}, "/p", {}, {} },
        { "a/b:c", "a/b:c", {}, {}, {}, {}, {}, "a/b:c", {}, {} },
        // Characters that may not stand where they are get encoded.
        { "http://a/b c", "http://a/b%20c", "http", {}, {}, "a", {}, "/b c", {}, {} },
        { "http://a/100%", "http://a/100%25", "http", {}, {}, "a", {}, "/100%", {}, {} },
        { "http://a/é?q=é", "http://a/%C3%A9?q=%C3%A9", "http", {}, {}, "a", {}, "/é", "q=%C3%A9", {} },
        { "http://a/?q=a b&c=[1]", "http://a/?q=a%20b&c=%5B1%5D", "http", {}, {}, "a", {}, "/", "q=a%20b&c=%5B1%5D",
            {} },
        { "http://u@v:p@w@host/", "http://u%40v:p%40w@host/", "http", "u@v", "p@w", "host", {}, "/", {}, {} },
        { "data:text/plain,a#b#c", "data:text/plain,a#b%23c", "data", {}, {}, {}, {}, "text/plain,a", {}, "b%23c" },
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.text);
        auto url = URL::create(expected.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), expected.absoluteString);
        EXPECT_EQ(url->scheme(), expected.scheme);
        EXPECT_EQ(url->user(), expected.user);
        EXPECT_EQ(url->password(), expected.password);
        EXPECT_EQ(url->host(), expected.host);
        EXPECT_EQ(url->port(), expected.port);
        EXPECT_EQ(url->path(), expected.path);
        EXPECT_EQ(url->percentEncodedQuery(), expected.query);
        EXPECT_EQ(url->percentEncodedFragment(), expected.fragment);

        auto reparsed = URL::create(url->absoluteString(), URL::InvalidCharacters::Reject);
        ASSERT_TRUE(reparsed);
        EXPECT_EQ(*reparsed, *url);
        EXPECT_EQ(reparsed->host(), url->host());
        EXPECT_EQ(reparsed->path(), url->path());
    }
}

TEST(URL, RejectsTextThatIsNoURL)
{
    const std::string_view texts[] = {
        "",
        "ht tp://example.com/",
        " http://example.com/",
        ":no-scheme",
        "1http://example.com/",
        "a b:c",
        "http://ex%G1ample.com/",
        "http://example.com%4/",
        "http://example%/",
        "http://exa mple.com/",
        "http://exa<mple.com/",
        "http://example.com:65536/",
        "http://example.com:99999999999999999999/",
        "http://example.com:12ab/",
        "http://example.com:-1/",
        "http://example.com:80:80/",
        "http://[::1/",
        "http://[::1]x/",
        "http://[::1%eth0]/",
    };
    for (auto text : texts)
        EXPECT_FALSE(URL::create(text)) << text;
    EXPECT_TRUE(URL::create("http://example.com:65535/"));
}

TEST(URL, StrictParsingRejectsWhatLenientParsingEncodes)
{
    const std::string_view encodedOnlyLeniently[] = {
        "http://a/b c",
        "http://a/é",
        "http://a/50%",
        "http://a/?q=%zz",
        "http://a/#x#y",
        "http://a/?q=\"x\"",
        "http://u@v@a/",
    };
    for (auto text : encodedOnlyLeniently) {
        EXPECT_FALSE(URL::create(text, URL::InvalidCharacters::Reject)) << text;
        EXPECT_TRUE(URL::create(text, URL::InvalidCharacters::Encode)) << text;
    }
    const std::string_view validAsWritten[] = { "http://a/%41?b=c;d@e/f?g#h:i", "http://bücher.de/", "g;x=1/../y" };
    for (auto text : validAsWritten)
        EXPECT_EQ(URL::create(text, URL::InvalidCharacters::Reject)->absoluteString(), text);
}

struct ResolveCase {
    std::string_view reference;
    std::string_view expected;
};

TEST(URL, ResolvesTheNormalAndAbnormalExamplesOfRFC3986)
{
    const ResolveCase cases[] = {
        // Normal examples.
        { "g:h", "g:h" },
        { "g", "http://a/b/c/g" },
        { "./g", "http://a/b/c/g" },
        { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" },
        { "//g", "http://g" },
        { "?y", "http://a/b/c/d;p?y" },
        { "g?y", "http://a/b/c/g?y" },
        { "#s", "http://a/b/c/d;p?q#s" },
        { "g#s", "http://a/b/c/g#s" },
        { "g?y#s", "http://a/b/c/g?y#s" },
        { ";x", "http://a/b/c/;x" },
        { "g;x", "http://a/b/c/g;x" },
        { "g;x?y#s", "http://a/b/c/g;x?y#s" },
        { "", "http://a/b/c/d;p?q" },
        { ".", "http://a/b/c/" },
        { "./", "http://a/b/c/" },
        { "..", "http://a/b/" },
        { "../", "http://a/b/" },
        { "../g", "http://a/b/g" },
        { "../..", "http://a/" },
        { "../../", "http://a/" },
        { "../../g", "http://a/g" },
        // Abnormal examples.
        { "../../../g", "http://a/g" },
        { "../../../../g", "http://a/g" },
        { "/./g", "http://a/g" },
        { "/../g", "http://a/g" },
        { "g.", "http://a/b/c/g." },
        { ".g", "http://a/b/c/.g" },
        { "g..", "http://a/b/c/g.." },
        { "..g", "http://a/b/c/..g" },
        { "./../g", "http://a/b/g" },
        { "./g/.", "http://a/b/c/g/" },
        { "g/./h", "http://a/b/c/g/h" },
        { "g/../h", "http://a/b/c/h" },
        { "g;x=1/./y", "http://a/b/c/g;x=1/y" },
        { "g;x=1/../y", "http://a/b/c/y" },
        { "g?y/./x", "http://a/b/c/g?y/./x" },
        { "g?y/../x", "http://a/b/c/g?y/../x" },
        { "g#s/./x", "http://a/b/c/g#s/./x" },
        { "g#s/../x", "http://a/b/c/g#s/../x" },
        { "http:g", "http:g" },
    };
    auto base = URL::create("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    for (const auto& entry : cases) {
        auto resolved = URL::create(entry.reference, *base);
        ASSERT_TRUE(resolved) << entry.reference;
        EXPECT_EQ(resolved->absoluteString(), entry.expected) << entry.reference;
    }
}

TEST(URL, ResolvesAgainstABaseWithoutPathAndEncodesTheReference)
{
    auto base = URL::create("https://example.com");
    ASSERT_TRUE(base);
    EXPECT_EQ(URL::create("a b/c", *base)->absoluteString(), "https://example.com/a%20b/c");
    EXPECT_EQ(URL::create("?x", *base)->absoluteString(), "https://example.com?x");
    EXPECT_FALSE(URL::create("a b:c", *base));
    EXPECT_FALSE(URL::create("a b", *base, URL::InvalidCharacters::Reject));
}

TEST(URLPercentCoding, EncodesWithEachComponentsSet)
{
    struct Case {
        std::string_view text;
        URLCharacterSet allowed;
        std::string_view expected;
    };
    const auto queryValue = URLCharacterSet::urlQueryAllowed().removing("&=");
    const Case cases[] = {
        { "a b&c=d+e/f?g#h%", queryValue, "a%20b%26c%3Dd+e/f?g%23h%25" },
        { "a b&c=d", URLCharacterSet::urlQueryAllowed(), "a%20b&c=d" },
        { "/dir/a b;c?d#e", URLCharacterSet::urlPathAllowed(), "/dir/a%20b%3Bc%3Fd%23e" },
        { "x#y?z", URLCharacterSet::urlFragmentAllowed(), "x%23y?z" },
        { "us:er@x", URLCharacterSet::urlUserInfoAllowed(), "us%3Aer%40x" },
        { "[::1]:80/", URLCharacterSet::urlHostAllowed(), "[::1]:80%2F" },
        { "é\x01\x7F", URLCharacterSet::urlPathAllowed(), "%C3%A9%01%7F" },
        { "", URLCharacterSet::urlPathAllowed(), "" },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(percentEncode(entry.text, entry.allowed), entry.expected) << entry.text;
}

TEST(URLPercentCoding, DecodesValidEscapesAndRefusesBrokenOnes)
{
    EXPECT_EQ(percentDecode("a%20b%2Bc+d%c3%A9"), "a b+c+dé");
    EXPECT_EQ(percentDecode("%25%32%30"), "%20"); // decoded once, not twice
    EXPECT_EQ(percentDecode(""), "");
    EXPECT_EQ(percentDecode("%FF"), "\xFF");
    for (std::string_view broken : { "%G1", "%", "a%", "%4", "a%2", "%%41", "%-1" })
        EXPECT_FALSE(percentDecode(broken)) << broken;
}

TEST(URLQueryItems, SplitsAndDecodesPairs)
{
    auto url
        = URL::create("x-app://x-callback-url/open?url=http%3A%2F%2Fa.com%2F%3Fb%3Dc&flag&empty=&sum=1+2&eq=a=b&&");
    ASSERT_TRUE(url);
    const std::vector<URLQueryItem> expected {
        { "url", "http://a.com/?b=c" },
        { "flag", std::nullopt },
        { "empty", "" },
        { "sum", "1+2" },
        { "eq", "a=b" },
    };
    EXPECT_EQ(url->queryItems(), expected);
    EXPECT_EQ(URL::create("http://a/")->queryItems(), std::nullopt);
    EXPECT_EQ(URL::create("http://a/?")->queryItems(), std::vector<URLQueryItem>());
}

TEST(URLComponents, ComposesAURLWhoseQueryItemsReadBack)
{
    const std::vector<URLQueryItem> items {
        { "url", "http://a.com/?b=c&d#e" },
        { "term", "1 + 1 = 2 € 50%" },
        { "bare", std::nullopt },
    };
    auto url = URL::fromComponents({ .scheme = "x-vureduvaraz", .host = "x-callback-url", .path = "/open",
        .queryItems = items });
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(),
        "x-vureduvaraz://x-callback-url/open?url=http://a.com/"
        "?b%3Dc%26d%23e&term=1%20+%201%20%3D%202%20%E2%82%AC%2050%25"
        "&bare");
    EXPECT_EQ(url->queryItems(), items);
}

TEST(URLComponents, EncodesEveryComponent)
{
    auto url = URL::fromComponents({ .scheme = "HTTPS", .user = "a@b", .password = "p:w", .host = "Example.com",
        .port = 8443, .path = "/a b/ü", .fragment = "f g" });
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://a%40b:p%3Aw@example.com:8443/a%20b/%C3%BC#f%20g");
    EXPECT_EQ(url->user(), "a@b");
    EXPECT_EQ(url->password(), "p:w");
    EXPECT_EQ(url->path(), "/a b/ü");
    EXPECT_EQ(url->fragment(), "f g");
    EXPECT_EQ(URL::fromComponents({ .scheme = "file", .host = "", .path = "/tmp" })->absoluteString(), "file:///tmp");
}

TEST(URLComponents, RefusesPartsThatMakeNoURL)
{
    const URL::Components invalid[] = {
        { .scheme = "ht tp", .host = "a" },
        { .scheme = "http", .host = "a", .port = 65536 },
        { .scheme = "http", .host = "a", .port = -1 },
        { .scheme = "http", .user = "u", .path = "/" },
        { .scheme = "http", .host = "a", .path = "relative" },
        { .scheme = "x", .path = "//looks-like-a-host" },
        { .path = "a:b" },
        {},
    };
    for (const auto& components : invalid)
        EXPECT_FALSE(URL::fromComponents(components)) << components.path;
}

TEST(URLFile, RoundTripsPathsThroughFileURLs)
{
    const std::string_view paths[] = { "/tmp/a b/é#1?.txt", "/", "/50%/x;y", "/bytes/\xFF\xFE" };
    for (auto path : paths) {
        auto url = URL::fileURLWithPath(path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.path(), path);
        EXPECT_EQ(URL::create(url.absoluteString(), URL::InvalidCharacters::Reject), url) << path;
    }
    EXPECT_EQ(URL::fileURLWithPath("/tmp/a b/é#1?.txt").absoluteString(), "file:///tmp/a%20b/%C3%A9%231%3F.txt");
    EXPECT_EQ(URL::fileURLWithPath("/tmp/folder", true).absoluteString(), "file:///tmp/folder/");
    EXPECT_EQ(URL::fileURLWithPath("/tmp/folder/", true).absoluteString(), "file:///tmp/folder/");
}

TEST(URLFile, TakesARelativePathFromTheCurrentFolder)
{
    auto folder = std::filesystem::current_path().string();
    EXPECT_EQ(URL::fileURLWithPath("a b.txt").path(), folder + (folder.ends_with('/') ? "" : "/") + "a b.txt");
}

TEST(URLPath, ComponentsExtensionsAndFolders)
{
    struct Case {
        std::string_view url;
        std::string_view lastPathComponent;
        std::string_view pathExtension;
        std::string_view deletingLastPathComponent;
        std::string_view appendingXY;
    };
    const Case cases[] = {
        { "http://a/b/c.tar.gz?q#f", "c.tar.gz", "gz", "http://a/b/?q#f", "http://a/b/c.tar.gz/x%20y?q#f" },
        { "http://a/b/dir.d/", "dir.d", "d", "http://a/b/", "http://a/b/dir.d/x%20y" },
        { "http://a/b/.hidden", ".hidden", "", "http://a/b/", "http://a/b/.hidden/x%20y" },
        { "http://a/b/name.", "name.", "", "http://a/b/", "http://a/b/name./x%20y" },
        { "http://a/%C3%A9t%C3%A9.txt", "été.txt", "txt", "http://a/", "http://a/%C3%A9t%C3%A9.txt/x%20y" },
        { "http://a/", "/", "", "http://a/", "http://a/x%20y" },
        { "http://a", "", "", "http://a", "http://a/x%20y" },
        { "file:///Help.html", "Help.html", "html", "file:///", "file:///Help.html/x%20y" },
        { "a", "a", "", "./", "a/x%20y" },
        { "mailto:x", "x", "", "mailto:", "mailto:x/x%20y" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.url);
        auto url = URL::create(entry.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->lastPathComponent(), entry.lastPathComponent);
        EXPECT_EQ(url->pathExtension(), entry.pathExtension);
        EXPECT_EQ(url->deletingLastPathComponent().absoluteString(), entry.deletingLastPathComponent);
        EXPECT_EQ(url->appendingPathComponent("x y").absoluteString(), entry.appendingXY);
    }
}

TEST(URLPath, AppendsComponentsWithSlashesAndDirectories)
{
    auto base = URL::create("https://example.com/.well-known/");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->appendingPathComponent("/a/b%").absoluteString(), "https://example.com/.well-known/a/b%25");
    EXPECT_EQ(base->appendingPathComponent("dir", true).absoluteString(), "https://example.com/.well-known/dir/");
    // A relative path whose first segment holds a colon must not turn into a scheme.
    auto relative = URL::create("?q")->appendingPathComponent("a:b");
    EXPECT_EQ(relative.absoluteString(), "./a:b?q");
    EXPECT_EQ(URL::create(relative.absoluteString()), relative);
}

TEST(URL, HostWithPortAndResourceSpecifier)
{
    struct Case {
        std::string_view url;
        Text hostWithPort;
        std::string_view resourceSpecifier;
    };
    const Case cases[] = {
        { "http://example.com:8080/a", "example.com:8080", "//example.com:8080/a" },
        { "http://example.com/a", "example.com", "//example.com/a" },
        { "http://[::1]:80/", "[::1]:80", "//[::1]:80/" },
        { "file:///tmp", std::nullopt, "///tmp" },
        { "icon:a%2Cb,c", std::nullopt, "a%2Cb,c" },
        { "../x", std::nullopt, "../x" },
    };
    for (const auto& entry : cases) {
        auto url = URL::create(entry.url);
        ASSERT_TRUE(url) << entry.url;
        EXPECT_EQ(url->hostWithPort(), entry.hostWithPort) << entry.url;
        EXPECT_EQ(url->resourceSpecifier(), entry.resourceSpecifier) << entry.url;
    }
}

TEST(URL, EqualityAndHashingFollowTheText)
{
    auto lower = URL::create("http://example.com/a");
    auto upper = URL::create("HTTP://EXAMPLE.COM/a");
    auto explicitPort = URL::create("http://example.com:80/a");
    auto otherPathCase = URL::create("http://example.com/A");
    ASSERT_TRUE(lower && upper && explicitPort && otherPathCase);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(std::hash<URL>()(*lower), std::hash<URL>()(*upper));
    EXPECT_NE(*lower, *explicitPort);
    EXPECT_NE(*lower, *otherPathCase);

    std::unordered_set<URL> set { *lower, *upper, *explicitPort };
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(*URL::create("Http://Example.Com/a")));
}

} // namespace
