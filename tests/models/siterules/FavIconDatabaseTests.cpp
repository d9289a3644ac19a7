// The favicon cache: file names of page locations, per-user folders, the index of last uses and
// its eviction, and icons served as PNG, ICO, an error page and garbage.
#include "models/siterules/FavIconDatabase.h"

#include "SiteRulesTestSupport.h"

#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/security/Digest.h"
#include "platform/ui/Image.h"
#include "support/Bytes.h"

namespace vu::test {

namespace {

// Nothing is drawn on the bitmap: the tests ask whether an icon is kept, not what it shows. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
std::shared_ptr<platform::Image> drawnIcon(platform::Size size = { 16, 16 })
{
    auto bitmap = platform::Bitmap::create(size, 1, true);
    EXPECT_TRUE(bitmap);
    return platform::imageFromBitmap(std::shared_ptr<const platform::Bitmap>(std::move(*bitmap)));
}

class FavIcons : public SiteRulesTest {
protected:
    FavIconDatabase& cache() { return FavIconDatabase::forUser(user()); }
};

} // namespace

TEST_F(FavIcons, PagesOfOneHostAndFirstTwoPathPiecesShareAnIcon)
{
    auto name = [](std::string_view address) { return FavIconDatabase::iconFileName(siteURL(address)); };
    auto base = name("https://www.example.com/a/b");
    // These differ from the base address in scheme, port, query, fragment, user name, letter case,
    // or path pieces after the second. None of that may reach the file name, or one site would
    // store the same icon several times.
    for (auto same : { "http://www.example.com/a/b", "https://www.example.com:8443/a/b?q=1#top", "https://WWW.Example.com/A/B",
             "https://www.example.com/a/b/c/d.html", "https://user@www.example.com/a/b" })
        EXPECT_EQ(name(same), base) << same;
    EXPECT_NE(name("https://www.example.com/a/c"), base);
    // The key is the host followed directly by the first two path pieces, which are joined by a
    // dot; c.html is the third piece and drops out.
    EXPECT_EQ(FavIconDatabase::iconKey(siteURL("https://h.example/a/b/c.html")), "h.examplea.b");
    // The key is cut at the @, so the rest of that piece and the second piece z are lost too.
    EXPECT_EQ(FavIconDatabase::iconKey(siteURL("https://h.example/x@y/z")), "h.examplex");
    EXPECT_EQ(FavIconDatabase::iconKey(siteURL("about:blank")), "blank");
    // A root page adds nothing to the host, so the hash is taken of the host alone. Hashing also
    // gives keys of any length a name of the same length.
    EXPECT_EQ(name("https://h.example/"), platform::hexString(platform::sha256("h.example")) + ".db");
    // The two hosts agree in their first 61 characters, so a name made by cutting the key short
    // could not tell them apart.
    auto longHost = "https://" + std::string(60, 'a') + ".example/";
    EXPECT_NE(name(longHost), name("https://" + std::string(60, 'a') + ".other/")) << "long names do not collide";
}

TEST_F(FavIcons, EachUserHasACacheOfItsOwn)
{
    User other("u2", true, UserType::custom, "Bob");
    auto page = siteURL("https://shared.example/");
    cache().storeImage(drawnIcon(), page);
    EXPECT_TRUE(cache().icon(page));
    EXPECT_FALSE(FavIconDatabase::forUser(other).icon(page));
    EXPECT_NE(cache().folder(), FavIconDatabase::forUser(other).folder());
}

TEST_F(FavIcons, StoringReadingAndAgesFollowTheClock)
{
    auto page = siteURL("https://clock.example/");
    EXPECT_EQ(cache().iconAge(page), std::nullopt);
    cache().storeImage(drawnIcon(), page);
    EXPECT_NEAR(*cache().iconAge(page), 0, 1);
    // The index is written with a delay, so right after storing it exists in memory only.
    EXPECT_FALSE(std::filesystem::exists(*cache().folder() / "index.plist"));
    m_clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(std::filesystem::exists(*cache().folder() / "index.plist")) << "written 5 seconds after the first change";
    m_clock.advance(std::chrono::seconds(95));
    // The icon is now 5 + 95 = 100 seconds old. Two times are kept apart: the age counts from
    // storing, while the index holds the last use, which this read moves to the present.
    ASSERT_TRUE(cache().icon(page));
    EXPECT_NEAR(*cache().iconAge(page), 100, 1) << "reading keeps the age";
    auto name = FavIconDatabase::iconFileName(page);
    EXPECT_NEAR(cache().index().at(name), m_clock.now().timeIntervalSinceReferenceDate(), 1) << "but counts as a use";

    // The read changed the index, so another delayed write is due; after 5 more seconds the file
    // is read to see the entry on disk.
    m_clock.advance(std::chrono::seconds(5));
    auto index = platform::readPropertyListFile(*cache().folder() / "index.plist");
    ASSERT_TRUE(index && index->dictionary());
    EXPECT_TRUE(index->dictionary()->contains(name));

    cache().storeImage(nullptr, page);
    EXPECT_FALSE(cache().icon(page)) << "no picture removes the icon";
    EXPECT_FALSE(cache().index().contains(name));
}

TEST_F(FavIcons, TheLeastRecentlyUsedGoBeyondFiveHundredAtMostFiftyAStore)
{
    auto icon = drawnIcon();
    for (int number = 0; number < 500; ++number) {
        cache().storeImage(icon, siteURL("https://site" + std::to_string(number) + ".example/"));
        // A step of 10 ms gives every icon its own time of last use, so the order of eviction is
        // certain.
        m_clock.advance(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(cache().icon(siteURL("https://site0.example/"))) << "a read makes the oldest a recent one";
    m_clock.advance(std::chrono::milliseconds(10));
    // This is entry 501, one above the limit. Reading site0 made site1 the least recently used, so
    // site1 loses both its index entry and its file.
    cache().storeImage(icon, siteURL("https://newest.example/"));
    EXPECT_EQ(cache().index().size(), 500u);
    EXPECT_TRUE(cache().icon(siteURL("https://site0.example/")));
    EXPECT_FALSE(cache().icon(siteURL("https://site1.example/")));
    EXPECT_FALSE(std::filesystem::exists(*cache().folder() / FavIconDatabase::iconFileName(siteURL("https://site1.example/"))));

    // An index that grew beyond the limit elsewhere loses at most 50 entries per store.
    platform::Dictionary big;
    for (int number = 0; number < 600; ++number)
        big.emplace("entry" + std::to_string(number) + ".db", static_cast<double>(number));
    ASSERT_TRUE(platform::writePropertyListFile(*cache().folder() / "index.plist", big));
    // loadIndex() replaces the index in memory with the 600 entries just written. The store makes
    // it 601, which is 101 too many, but one store removes at most 50, leaving 551.
    cache().loadIndex();
    cache().storeImage(icon, siteURL("https://one-more.example/"));
    EXPECT_EQ(cache().index().size(), 551u);
}

TEST_F(FavIcons, OnlyPicturesAreKept)
{
    auto page = siteURL("https://kinds.example/");
    struct Case {
        const char* what;
        platform::Data bytes;
        bool kept;
    };
    const Case cases[] {
        { "a PNG", bytes(readFile(fixturesDirectory() / "searchengines/favicon-80x40.png")), true },
        { "an ICO", bytes(readFile(fixturesDirectory() / "images/favicon.ico")), true },
        { "an HTML error page", bytes("<html><body>404 Not Found</body></html>"), false },
        { "garbage with a PNG header", bytes(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x')), false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Each case starts with a stored icon, so a case that is not kept shows that bytes which
        // cannot be decoded remove the old icon rather than leave it in place.
        cache().storeImage(drawnIcon(), page);
        auto image = platform::Image::fromData(testCase.bytes);
        cache().storeImage(image ? *image : nullptr, page);
        EXPECT_EQ(cache().icon(page) != nullptr, testCase.kept);
    }
}

} // namespace vu::test
