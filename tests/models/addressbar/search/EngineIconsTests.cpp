/*
 * Checks how search engines get their icons: fitting a picture into a square, loading a site's
 * favicon, taking a page's icon, and dropping the cached file when the template changes. The
 * fixture runs a local HTTP server that counts requests and answers with a file the test names.
 * addSiteEngine names that file, appends an engine pointing at the server, and waits for the
 * request and then for an idle session. Only after that may a test look at the icon file, whose
 * name comes from the site's host.
 */
#include "models/addressbar/search/EngineIconImages.h"
#include "models/addressbar/search/SearchEngines.h"

#include "models/addressbar/AddressBarTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/net/URLSession.h"
#include "platform/net/support/TestServers.h"
#include "platform/ui/Image.h"
#include "support/RunUntil.h"
#include "support/SourcePaths.h"

#include <httplib.h>

#include <atomic>
#include <gtest/gtest.h>

namespace vu::test {

namespace {

using platform::Size;
using platform::Value;

TEST(EngineIconImages, FitsPicturesIntoASquare)
{
    struct Case {
        Size size;
        double limit;
        std::optional<Size> fitted;
    };
    // The longer side is brought to the limit and the shorter one follows, cut to a whole number:
    // 99x1 at 50 gives 1 * 50 / 99, about 0.5, so 0. A picture that already fits, even exactly,
    // gives no size, meaning that no scaling is needed.
    const Case cases[] = {
        { { 4000, 3000 }, 400, Size { 400, 300 } },
        { { 3000, 4000 }, 400, Size { 300, 400 } },
        { { 300, 200 }, 400, std::nullopt },
        { { 400, 400 }, 400, std::nullopt },
        { { 80, 40 }, 50, Size { 50, 25 } },
        { { 64, 64 }, 50, Size { 50, 50 } },
        { { 99, 1 }, 50, Size { 50, 0 } },
        { { 10, 500 }, 50, Size { 1, 50 } },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(fittingSize(entry.size, entry.limit), entry.fitted) << entry.size.width << "x" << entry.size.height;
}

// A site whose "/favicon.ico" answers with the bytes the test chooses.
class FavIconTest : public AddressBarTest {
protected:
    FavIconTest()
    {
        // Registered before the server starts. All fixtures go out as "image/x-icon", PNG files
        // included, so the picture has to be recognised from its bytes.
        m_site.server().Get("/favicon.ico", [this](const httplib::Request&, httplib::Response& response) {
            ++m_requests;
            auto body = readFile(fixturesDirectory() / "searchengines" / m_served);
            response.set_content(body, "image/x-icon");
        });
        m_site.start();
        m_engines = ItemsCollection::create<SearchEngines>(m_user.get(), userFolder());
        m_engines->setURLSession(m_session);
    }

    std::string templateURL() const { return m_site.url("/search?q=%@"); }
    std::filesystem::path iconFile() const { return *m_engines->cacheFolder() / "se_127.0.0.1.png"; }
    // Adds an engine of the site and waits until its favicon download has ended.
    void addSiteEngine(std::string fixture)
    {
        m_served = std::move(fixture);
        // Read before the engine is appended, because appending starts the download. Waiting for
        // an idle session alone could succeed before the request was even made.
        int before = m_requests;
        m_engines->appendItem({ { "title", Value("Local") }, { "url", Value(templateURL()) } });
        ASSERT_TRUE(runUntil([&] { return m_requests > before; }));
        ASSERT_TRUE(runUntil([&] { return sessionIsIdle(); }));
    }
    // The task list arrives through a callback, so the optional tells "no answer yet" from a count
    // of zero. The callback writes to a local variable, which is why the wait for it happens here.
    bool sessionIsIdle()
    {
        std::optional<std::size_t> running;
        m_engines->urlSession()->getAllTasks([&](auto tasks) { running = tasks.size(); });
        return runUntil([&] { return running.has_value(); }) && running == 0u;
    }
    Size storedIconSize() const
    {
        auto bitmap = platform::decodeImageFile(iconFile());
        // An EXPECT, since ASSERT cannot return from a function with a result. The empty size
        // returned on failure then fails the caller's comparison as well.
        EXPECT_TRUE(bitmap);
        return bitmap ? (*bitmap)->size() : Size {};
    }

    // Atomic because the server's handler raises it while the test is reading it.
    std::atomic<int> m_requests { 0 };
    std::string m_served;
    // After what its handler reads and writes, so it stops before they go.
    TestHTTPServer m_site;
    // Declared last, so the engines are destroyed before the server their downloads talk to.
    std::unique_ptr<SearchEngines> m_engines;
};

TEST_F(FavIconTest, StoresTheSitesFavIconScaledAsPNG)
{
    addSiteEngine("favicon-80x40.png");
    // The new engine is looked up from the end, so engines already in the list don't matter. Its
    // record was appended without an icon and has been given the name of the cache file.
    EXPECT_EQ((*m_engines->item(m_engines->count() - 1))["icon"], Value("se_127.0.0.1.png"));
    ASSERT_TRUE(std::filesystem::exists(iconFile()));
    // The limit is 50: 80x40 is scaled by 50 / 80 to 50x25.
    EXPECT_EQ(storedIconSize(), (Size { 50, 25 }));
    EXPECT_TRUE(m_engines->itemIcon(*m_engines->item(m_engines->count() - 1)));
    EXPECT_EQ(m_engines->iconPath(*m_engines->item(m_engines->count() - 1)), iconFile().string());
}

TEST_F(FavIconTest, ReadsIconFiles)
{
    addSiteEngine("favicon-32x32.ico");
    ASSERT_TRUE(std::filesystem::exists(iconFile()));
    // Both sides are below 50, so the size stays as it was.
    EXPECT_EQ(storedIconSize(), (Size { 32, 32 }));
}

TEST_F(FavIconTest, StoresNothingForAnAnswerThatIsNoPicture)
{
    // The server does answer, so the waits inside end normally and only decoding can fail.
    addSiteEngine("favicon-garbage.ico");
    EXPECT_FALSE(std::filesystem::exists(iconFile()));
    EXPECT_EQ((*m_engines->item(m_engines->count() - 1))["icon"], Value("se_127.0.0.1.png"))
        << "the record keeps its name and shows the fallback image";
    EXPECT_EQ(m_engines->itemIcon(*m_engines->item(m_engines->count() - 1))->name(), SearchEngines::kFallbackIconName);
}

TEST_F(FavIconTest, ChangingTheTemplateRemovesTheCachedIcon)
{
    addSiteEngine("favicon-80x40.png");
    ASSERT_TRUE(std::filesystem::exists(iconFile()));
    int last = m_engines->count() - 1;
    // A copy, which carries the icon name along through both replacements below.
    auto record = *m_engines->item(last);
    record["title"] = Value("Renamed");
    m_engines->replaceItem(last, record, false, false);
    EXPECT_TRUE(std::filesystem::exists(iconFile())) << "the same template keeps its icon";

    record["url"] = Value("https://elsewhere.example/?q=%@");
    m_engines->replaceItem(last, record, false, false);
    EXPECT_FALSE(std::filesystem::exists(iconFile()));
    EXPECT_EQ((*m_engines->item(last))["icon"], Value("se_127.0.0.1.png")) << "the edited record keeps the name";
}

TEST_F(FavIconTest, PageIconsAreStoredWithTheEngine)
{
    auto image = platform::Image::fromFile(fixturesDirectory() / "searchengines" / "favicon-80x40.png");
    ASSERT_TRUE(image);
    int before = m_requests;
    m_engines->addEngine(templateURL(), "From a page", image->get());
    auto record = *m_engines->item(m_engines->count() - 1);
    EXPECT_EQ(record["icon"], Value("se_127.0.0.1.png"));
    // Checked without any wait, so addEngine must have written the file before it returned.
    ASSERT_TRUE(std::filesystem::exists(iconFile()));
    EXPECT_EQ(storedIconSize(), (Size { 50, 25 }));
    EXPECT_EQ(m_requests, before) << "a page's icon needs no download";
}

TEST(EngineIconImages, EncodesNothingForBytesThatAreNoPicture)
{
    // These four bytes begin like a GIF signature, so a glance at the start is not enough; the
    // bytes have to decode.
    const std::uint8_t garbage[] = { 'G', 'I', 'F', '8' };
    EXPECT_FALSE(pngFittingIn(std::span(garbage), 50));
}

} // namespace

} // namespace vu::test
