/*
 * Checks the pictures of start page tiles: which file is shown, when a page's snapshot is renewed,
 * and which favicons are fetched and kept. A local server delivers good, broken and missing icons,
 * and tabs load small pages under made-up addresses. Pictures are stored under the tile's id as
 * ".jpg" for the snapshot and ".fav" for the favicon. Fetches finish later, so tests wait with
 * runUntil() for a file that must appear and call settle() before checking that another did not.
 */
#include "QuickstarterTestSupport.h"

#include "browser/tab/BrowserTabView.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/net/support/TestServers.h"
#include "platform/ui/Image.h"
#include "platform/web/WebView.h"
#include "support/LoopbackPort.h"
#include "support/RunUntil.h"

#include <httplib.h>

#include <atomic>

namespace vu::test {

namespace {

    // Any format but PNG gives a JPEG. The server encodes the picture anew for each request, so a
    // test that compares a stored file with a fresh call relies on equal bytes each time.
    std::string pictureBytes(platform::ImageFormat format)
    {
        auto bitmap = *platform::Bitmap::create(4, 4, 1, true);
        auto data = format == platform::ImageFormat::PNG ? *platform::encodePNG(*bitmap) : *platform::encodeJPEG(*bitmap, 0.7);
        return std::string(data.begin(), data.end());
    }

    // A 1 × 1 ICO holding a 32-bit bitmap.
    std::string icoBytes()
    {
        // Built from a list of characters and not from a text literal, because a literal would end
        // at its first zero byte.
        std::string bytes { 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 22, 0, 0, 0 };
        std::string header { 40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0, 0, 0, 0, 0 };
        // 255 does not fit a signed char, and a braced list refuses such a narrowing without the
        // cast.
        std::string pixel { 0, 0, static_cast<char>(255), static_cast<char>(255) };
        std::string mask { 0, 0, 0, 0 };
        return bytes + header + pixel + mask;
    }

} // namespace

class QuickstarterImagesTest : public QuickstarterTest {
protected:
    QuickstarterImagesTest()
    {
        // All routes are set before start(), as the server's own thread reads them once it runs.
        m_server.server().Get("/icon.png", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(pictureBytes(platform::ImageFormat::PNG), "image/png");
        });
        m_server.server().Get("/favicon.ico", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(icoBytes(), "image/x-icon");
        });
        m_server.server().Get("/counted.png", [this](const httplib::Request&, httplib::Response& response) {
            ++m_countedRequests;
            response.set_content(pictureBytes(platform::ImageFormat::PNG), "image/png");
        });
        m_server.server().Get("/broken.png", [](const httplib::Request&, httplib::Response& response) {
            // The first 40 bytes still open like a PNG and are sent as one, so neither the content
            // type nor the signature gives the damage away. Only decoding shows it.
            response.set_content(pictureBytes(platform::ImageFormat::PNG).substr(0, 40), "image/png");
        });
        m_server.server().Get("/missing.ico", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            // The answer has a body, so a fetch that ignored the status would have something to
            // store.
            response.set_content("<html><body>Not found</body></html>", "text/html");
        });
        m_server.start();
    }
    // Lets go of the tabs while the server and the user they were created with still exist.
    ~QuickstarterImagesTest() override { m_tabs.clear(); }

    // A tab that has loaded a page of that address.
    BrowserTabView& loadedTab(std::string address)
    {
        // The vector holds pointers, so a returned reference stays valid when later calls make the
        // vector grow.
        auto& tab = *m_tabs.emplace_back(BrowserTabView::create(&user(), {}, {}));
        // Without an area there is nothing to take a picture of, as the test with an empty frame
        // shows.
        tab.setFrame({ { 0, 0 }, { 800, 600 } });
        // The HTML is passed in directly and the address is just attached to it, so the named site
        // is never asked for this page.
        tab.loadHTMLString("<title>Page</title>", platform::URL::create(address));
        EXPECT_TRUE(runUntil([&] { return tab.webView() && !tab.webView()->isLoading() && tab.url(); }));
        return tab;
    }
    // Gives no value for an unknown page, a missing date or one that is not a real number, so
    // runUntil() can ask again and again before the date is there.
    std::optional<double> modified(std::string_view address)
    {
        auto found = store().findTile(address);
        auto* value = found ? platform::find(found->tile, "modified") : nullptr;
        return value && value->isReal() ? std::optional(value->realValue()) : std::nullopt;
    }

    TestHTTPServer m_server;
    // Counted on the server's thread and read by the test, hence atomic.
    std::atomic<int> m_countedRequests { 0 };
    std::vector<std::shared_ptr<BrowserTabView>> m_tabs;
};

TEST_F(QuickstarterImagesTest, ThePreferredPictureIsTheSnapshotOrTheFaviconBySettingElseTheOtherOne)
{
    storeWith({ group("unsorted", { tile("1", "https://a.org/"), tile("2", "https://b.org/"), tile("3", "https://c.org/") }) });
    writePicture("1", "jpg", pictureBytes(platform::ImageFormat::JPEG));
    writePicture("1", "fav", pictureBytes(platform::ImageFormat::PNG));
    writePicture("2", "fav", pictureBytes(platform::ImageFormat::PNG));
    // The file exists but cannot be decoded, so tile 3 must count as having no picture.
    writePicture("3", "jpg", "not a picture");
    struct Case {
        int iconType;
        int tileIndex;
        std::optional<std::string> file;
    };
    // Type 0 prefers the snapshot and type 1 the favicon, as tile 1 shows with both files. Tile 2
    // has just a favicon and gets it under either setting.
    for (auto [iconType, tileIndex, file] : std::vector<Case> { { 0, 0, "1.jpg" }, { 1, 0, "1.fav" }, { 0, 1, "2.fav" }, { 1, 1, "2.fav" },
             { 0, 2, std::nullopt }, { 1, 2, std::nullopt } }) {
        user().settings().setValue(platform::Value(iconType), "quickstarterIconType");
        auto result = store().tileWithImage(tileIndex, 0);
        ASSERT_TRUE(result.tile);
        EXPECT_EQ(result.image ? std::optional(result.image->filePath().filename().string()) : std::nullopt, file)
            << iconType << " " << tileIndex;
    }
    // A tile index past the end, and then a group index past the end, give an empty result.
    EXPECT_FALSE(store().tileWithImage(3, 0).tile);
    EXPECT_FALSE(store().tileWithImage(0, 1).tile);
}

TEST_F(QuickstarterImagesTest, SnapshotsAreTakenAtTheFirstLoadAndAgainOnlyAfterHalfAnHour)
{
    // The limit is 1800 s. Tile 1 has no date and is due, tile 2 is 1000 s old and is not, and
    // tile 3 is 2000 s old and is due again.
    storeWith({ group("unsorted", { tile("1", "https://a.org/"), with(tile("2", "https://b.org/"), "modified", platform::Value(kMonday - 1000)),
        with(tile("3", "https://c.org/"), "modified", platform::Value(kMonday - 2000)) }) });
    for (auto address : { "https://a.org/", "https://b.org/", "https://c.org/" }) {
        auto& tab = loadedTab(address);
        tab.setFavIconUrl(platform::URL::create(m_server.url("/icon.png")));
        store().updateTileSnapshot(tab);
    }
    ASSERT_TRUE(runUntil([&] { return modified("https://a.org/") == kMonday && modified("https://c.org/") == kMonday; }));
    EXPECT_EQ(modified("https://b.org/"), kMonday - 1000) << "younger than half an hour";
    EXPECT_EQ(recordText(store().findTile("https://a.org/")->tile, "favIcon"), m_server.url("/icon.png"));
    EXPECT_TRUE(runUntil([&] { return hasFile("1.fav") && hasFile("3.fav"); }, 5));
    EXPECT_TRUE(hasFile("1.jpg"));

    store().addPage(*platform::URL::create("https://f.org/"), std::nullopt, 0, true, 0, false);
    auto& unseen = loadedTab("https://f.org/");
    // The empty frame makes a snapshot impossible, which leaves the favicon as the one picture
    // this tile can get.
    unseen.setFrame({});
    unseen.setFavIconUrl(platform::URL::create(m_server.url("/icon.png")));
    store().updateTileSnapshot(unseen);
    EXPECT_TRUE(runUntil([&] { return modified("https://f.org/") == kMonday; })) << "no picture of the page, but its favicon";
    // The store chose this id when the page was added, so it has to be looked up to know the
    // file's name.
    auto unseenId = std::string(recordText(store().findTile("https://f.org/")->tile, "id"));
    EXPECT_TRUE(runUntil([&] { return hasFile(unseenId + ".fav"); }));
    EXPECT_FALSE(hasFile(unseenId + ".jpg"));

    store().addPage(*platform::URL::create("https://d.org/"), std::nullopt, 0, true, 0, false);
    auto& plain = loadedTab("https://d.org/");
    store().updateTileSnapshot(plain);
    EXPECT_TRUE(runUntil([&] { return modified("https://d.org/") == kMonday; })) << "a page without a favicon gets its snapshot too";
    EXPECT_FALSE(platform::find(store().findTile("https://d.org/")->tile, "favIcon"));


    // One second short of the 1800 s since the last snapshot. The 2 s added below bring it to
    // 1801, and the same call then takes a new one.
    advance(1799);
    auto& again = loadedTab("https://c.org/");
    store().updateTileSnapshot(again);
    // Gives a snapshot taken by mistake time to finish, or the unchanged date would prove nothing.
    settle();
    EXPECT_EQ(modified("https://c.org/"), kMonday);
    advance(2);
    store().updateTileSnapshot(again);
    EXPECT_TRUE(runUntil([&] { return modified("https://c.org/") == kMonday + 1801; }));

    // By age a new snapshot is due again, so the purge is the reason left for the date to stay.
    advance(3600);
    again.purge();
    store().updateTileSnapshot(again);
    settle();
    EXPECT_EQ(modified("https://c.org/"), kMonday + 1801) << "a purged tab is skipped";
}

TEST_F(QuickstarterImagesTest, KeepsOnlyFaviconsThatArePicturesAsTheSiteDeliveredThem)
{
    storeWith({ group("unsorted", { tile("1", "https://a.org/"), tile("2", "https://b.org/"), tile("3", "https://c.org/") }) });
    // The error page and the refused address are asked for first; the pictures' arrival shows
    // their answers were handled too.
    store().fetchFavicon(*platform::URL::create(m_server.url("/missing.ico")), "1");
    // Nothing listens on this port, so the connection itself fails and no answer arrives.
    store().fetchFavicon(*platform::URL::create("http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/favicon.ico"), "4");
    store().fetchFavicon(*platform::URL::create(m_server.url("/broken.png")), "5");
    store().fetchFavicon(*platform::URL::create(m_server.url("/favicon.ico")), "2");
    store().fetchFavicon(*platform::URL::create(m_server.url("/icon.png")), "3");
    ASSERT_TRUE(runUntil([&] { return hasFile("2.fav") && hasFile("3.fav"); }));
    settle();
    EXPECT_FALSE(hasFile("1.fav")) << "an error page is no favicon";
    EXPECT_FALSE(hasFile("4.fav"));
    EXPECT_FALSE(hasFile("5.fav")) << "a picture that does not decode is no favicon";
    auto png = pictureBytes(platform::ImageFormat::PNG);
    // Byte for byte what the server sent: the picture is decoded as a test but not encoded again.
    EXPECT_EQ(*platform::readFile(folder() / "3.fav"), platform::Data(png.begin(), png.end()));
    // An icon file stays one and is not turned into another format.
    EXPECT_EQ(platform::sniffImageFormat(*platform::readFile(folder() / "2.fav")), platform::ImageFormat::ICO);
}

TEST_F(QuickstarterImagesTest, AFaviconThatNeverComesLeavesNoFile)
{
    storeWith({ group("unsorted", { tile("1", "https://a.org/") }) });
    // The handler returns without sending anything, so the fetch gets no picture to store.
    RawServer silent([](RawServer::Connection&, int) { });
    store().fetchFavicon(*platform::URL::create(silent.url("/favicon.ico")), "1");
    // Allows the request up to 5 s to reach the server, so that the check below does not run
    // before the fetch has begun.
    runUntil([&] { return silent.connectionCount() > 0; }, 5);
    settle();
    EXPECT_FALSE(hasFile("1.fav"));
}

TEST_F(QuickstarterImagesTest, LoadingAPageWithoutItsDefaultGroupFetchesTheFaviconsOfTilesWithoutPictures)
{
    std::filesystem::create_directories(folder());
    // Returns nothing because ASSERT_TRUE leaves the enclosing function with a plain return.
    auto write = [&](std::vector<platform::Dictionary> groups) {
        auto data = platform::serializePropertyList(platform::Value(platform::Array(groups.begin(), groups.end())), platform::PropertyListFormat::Binary);
        ASSERT_TRUE(platform::writeFileAtomically(folder() / "quickstarterBookmarks.plist", *data));
    };
    auto favored = [&](std::string id, std::string path) { return with(tile(id, "https://" + id + ".org/"), "favIcon", platform::Value(m_server.url(path))); };
    // The tile with a picture comes first: when the one without has its favicon, the other was
    // asked for already, had it been fetched.
    writePicture("2", "jpg", pictureBytes(platform::ImageFormat::JPEG));
    // Group "A" is the only one in the file, so the default group is missing when the store loads.
    write({ group("A", { favored("2", "/counted.png"), favored("1", "/icon.png") }) });
    // The first access creates the store, so the file and the picture have to be in place before
    // this line.
    store();
    EXPECT_TRUE(runUntil([&] { return hasFile("1.fav"); }));
    settle();
    EXPECT_EQ(m_countedRequests, 0) << "a tile with a picture is left alone";
    EXPECT_FALSE(hasFile("2.fav"));
}

TEST_F(QuickstarterImagesTest, ImportedTilesFetchTheFaviconsTheyLack)
{
    storeWith({ group("unsorted", {}) });
    // Tile 6 has its favicon before it is imported, so neither round may ask for "/counted.png".
    writePicture("6", "fav", pictureBytes(platform::ImageFormat::PNG));
    platform::Array records { platform::Value(platform::Dictionary { { "gid", platform::Value("unsorted") }, { "url", platform::Value("quick") } }) };
    // Tile 6 comes first for the same reason as above: once the favicon of tile 5 arrives, a wrong
    // request for tile 6 would have been sent already.
    for (auto [id, path] : { std::pair { 6, "/counted.png" }, std::pair { 5, "/icon.png" } }) {
        records.emplace_back(platform::Dictionary { { "id", platform::Value(id) }, { "url", platform::Value("https://p" + std::to_string(id) + ".org/") },
            { "groupId", platform::Value("unsorted") }, { "favIcon", platform::Value(m_server.url(path)) } });
    }
    auto data = *platform::serializePropertyList(platform::Value(std::move(records)));
    for (bool merge : { true, false }) {
        // Removes what the merge round fetched, so the replace round has to fetch it again for a
        // tile the store already knows.
        std::filesystem::remove(folder() / "5.fav");
        ASSERT_TRUE(store().importData(&data, "Quickstarter.plist", merge));
        EXPECT_TRUE(runUntil([&] { return hasFile("5.fav"); })) << merge;
    }
    settle();
    // The count covers both rounds, so the replacing import must not drop and reload the favicon
    // of tile 6 either.
    EXPECT_EQ(m_countedRequests, 0) << "a tile that has its favicon keeps it";
}

} // namespace vu::test
