// The start page in the real engine: the page drawn from the store, its own commands, and pages
// of other sites kept away from its schemes.

#include "support/RunUntil.h"

#if VU_HAS_WEBKITGTK

#include "platform/web/webkitgtk/support/WebKitGTKTest.h"
#include "models/startpage/QuickstarterTestSupport.h"

#include "platform/foundation/FileSystem.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/net/support/TestServers.h"
#include "platform/ui/Image.h"
#include "platform/web/SnapshotConfiguration.h"
#include "models/startpage/QuickstarterPageText.h"
#include "screens/startpage/QuickstarterUrlSchemeHandler.h"

#include <httplib.h>

namespace vu::test {

namespace {

    // The store of a user of its own in a temporary data root, next to the engine's view.
    class QuickstarterWebKitGTKTest : public WebKitGTKTest {
    protected:
        // The store is made before the view, because the scheme handler gets a raw pointer to the
        // store's user. The schemes are registered before makeWebView takes the configuration over
        // by move.
        void setUpWithEngine() override
        {
            m_data = std::make_unique<StartPageRoot>();
            auto configuration = nonPersistentConfiguration();
            QuickstarterUrlSchemeHandler::registerQuickstarterSchemes(configuration, &m_data->user());
            m_webView = makeWebView(std::move(configuration));
        }
        void TearDown() override
        {
            // The base class tears down first, while the user whose pointer the scheme handler was
            // given still exists. Resetting the store first would leave that pointer dangling
            // during the teardown.
            WebKitGTKTest::TearDown();
            m_data.reset();
        }

        std::unique_ptr<StartPageRoot> m_data;
    };

    // JPEG is lossy, so a colour read back from this picture has to be compared with a tolerance.
    platform::Data solidJPEG(platform::Bitmap::Pixel colour)
    {
        auto bitmap = *platform::Bitmap::create(64, 64, 1, true);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x)
                bitmap->setPixel(x, y, colour);
        }
        return *platform::encodeJPEG(*bitmap, 0.9);
    }

} // namespace

TEST_F(QuickstarterWebKitGTKTest, ThePageShowsTheVisibleGroupsTilesAndForgetsADeletedOne)
{
    // Group H carries one filter rule, of type 2 with value 0, which is expected to hide it, so
    // its tile must not be counted below.
    auto hiddenByWeekday = with(group("H", { tile("2", "https://hidden.example/") }, "Hidden"), "filters",
        platform::Value(platform::Dictionary { { "rules", platform::Value(platform::Array { platform::Value(
            platform::Dictionary { { "type", platform::Value(2) }, { "value", platform::Value(0) } }) }) } }));
    auto& start = m_data->storeWith({ group("unsorted", { tile("1", "https://shown.example/", "Shown") }), hiddenByWeekday });
    // The snapshot is named after the tile's id, "1" giving 1.jpg, and is written before the load
    // so that the page finds it when it first draws.
    ASSERT_TRUE(platform::writeFileAtomically(m_data->folder() / "1.jpg", solidJPEG({ 220, 30, 30, 255 })));

    loadURL(*m_webView, "quickstarter:", "Quickstarter");
    auto shown = evaluate(*m_webView, "document.querySelectorAll('.group:not(.hidden) .tile').length");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->integerValue(), 1);
    // An image that failed to load also reports complete, so a natural width above zero is needed
    // to prove success. The other two values are the centre of the picture in page coordinates.
    auto frame = evaluate(*m_webView,
        "(() => { const image = document.querySelector('.tile img.picture'); const r = image.getBoundingClientRect();"
        " return [image.complete && image.naturalWidth > 0, r.x + r.width / 2, r.y + r.height / 2]; })()");
    ASSERT_TRUE(frame && frame->array());
    ASSERT_TRUE((*frame)[0].boolValue()) << "the snapshot loaded";
    // The optional tells whether the callback has run, the Expected whether the snapshot
    // succeeded, and the pointer holds the image; the checks below peel them off in that order.
    std::optional<platform::Expected<std::shared_ptr<platform::Image>>> picture;
    m_webView->takeSnapshot({}, [&](auto image) { picture = std::move(image); });
    ASSERT_TRUE(runUntil([&] { return picture.has_value(); }));
    ASSERT_TRUE(*picture && **picture);
    auto pixels = platform::bitmapForImage(***picture, (**picture)->scale());
    ASSERT_TRUE(pixels);
    auto scale = (**picture)->scale();
    // The page answers in its own units and the bitmap counts pixels, so both coordinates are
    // multiplied by the scale: at scale 2 a centre of (100, 80) is read at pixel (200, 160).
    auto pixel = (*pixels)->pixel(static_cast<int>((*frame)[1].realValue() * scale), static_cast<int>((*frame)[2].realValue() * scale));
    // With a tolerance of 24, a red from 196 to 244 passes, which leaves room for JPEG loss and
    // for scaling.
    EXPECT_NEAR(pixel.red, 220, 24);
    EXPECT_NEAR(pixel.green, 30, 24);
    EXPECT_NEAR(pixel.blue, 30, 24);

    // The trailing true gives the script a plain result, so the assertion tests only that it ran.
    // Whether the command took effect is read from the store.
    ASSERT_TRUE(evaluate(*m_webView, "send('delete-bookmark=0|0'); true"));
    ASSERT_TRUE(runUntil([&] { return tileIds(start, 0).empty(); }));
    // The test hands the page the store's new groups itself, then counts the tiles again.
    ASSERT_TRUE(evaluate(*m_webView, "setGroups([" + start.groupsText() + "]); true"));
    auto left = evaluate(*m_webView, "document.querySelectorAll('.group:not(.hidden) .tile').length");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->integerValue(), 0);
}

// A tile without a snapshot shows its site's favicon, not the bookmark glyph, and a tile tells its
// title on the pointer while titles under the tiles are off.
TEST_F(QuickstarterWebKitGTKTest, ATileWithoutASnapshotShowsItsFaviconAndItsTitleAsATooltip)
{
    m_data->storeWith({ group("unsorted", { tile("3", "https://icon.example/", "Icon") }) });
    // Only 3.fav exists for this tile and no 3.jpg, so the page has to fall back from the snapshot
    // to the icon.
    ASSERT_TRUE(platform::writeFileAtomically(m_data->folder() / "3.fav", solidJPEG({ 30, 200, 30, 255 })));

    loadURL(*m_webView, "quickstarter:", "Quickstarter");
    std::optional<platform::Value> shown;
    // The source stays empty until a picture has really loaded, which keeps the loop polling. The
    // answer that ended the wait is kept in shown, so the checks below read that same state.
    ASSERT_TRUE(runUntil([&] {
        auto answer = evaluate(*m_webView,
            "(() => { const image = document.querySelector('.tile img.picture');"
            " return [image.complete && image.naturalWidth > 0 ? image.src : '', document.querySelector('.tile').title,"
            " document.querySelectorAll('.tile .title').length]; })()");
        if (answer)
            shown = *answer;
        return shown && shown->array() && !(*shown)[0].stringValue().empty();
    })) << "a picture loaded";
    EXPECT_NE((*shown)[0].stringValue().find("3.fav"), std::string_view::npos) << (*shown)[0].stringValue();
    EXPECT_EQ((*shown)[1].stringValue(), "Icon");
    EXPECT_EQ((*shown)[2].integerValue(), 0) << "no title under the tile";
}

TEST_F(QuickstarterWebKitGTKTest, APageOfAnotherSiteCanNeitherReadFilesNorCommandTheStartPage)
{
    auto& start = m_data->storeWith({ group("unsorted", { tile("1", "https://kept.example/") }) });
    auto settingsFile = *m_data->user().folder() / "settings.plist";
    m_data->user().settings().setValue(platform::Value(1), "anything");
    // The settings are flushed so that the file is there to be read; otherwise the image could
    // fail merely because nothing was on disk.
    m_data->user().settings().flush();
    TestHTTPServer server;
    // The second image uses the same command that deletes the first tile in the test above, so had
    // it been obeyed, tile "1" would be gone.
    auto page = "<title>Other</title><img id=file src=\"quickstarterimage://" + pathEncoded(settingsFile.string())
        + "\"><img id=command src=\"quickstarter:delete-bookmark=0|0\">";
    server.server().Get("/", [page](const httplib::Request&, httplib::Response& response) { response.set_content(page, "text/html"); });
    server.start();

    loadURL(*m_webView, server.url("/"), "Other");
    ASSERT_TRUE(runUntil([&] {
        // Failed images count as complete too, so this waits until both requests have ended,
        // whatever their outcome.
        auto done = evaluate(*m_webView, "[...document.images].every(image => image.complete)");
        return done && done->boolValue();
    }));
    // Natural widths are never negative, so a sum of zero means that neither image loaded.
    auto loaded = evaluate(*m_webView, "document.getElementById('file').naturalWidth + document.getElementById('command').naturalWidth");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->integerValue(), 0);
    // A command could reach the store after the images have ended, so pending work is given time
    // to run before the store is checked.
    settle();
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "1" }));
}

} // namespace vu::test

#endif
