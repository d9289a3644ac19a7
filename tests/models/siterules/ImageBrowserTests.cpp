// The image browser scheme over a real folder of pictures: the grid, the viewer, thumbnails and
// pictures, the toolbar icons, and the addresses it refuses.
#include "models/siterules/ImageBrowserURLSchemeHandler.h"

#include "SiteRulesTestSupport.h"

#include "foundation/text/HTMLEntities.h"
#include "platform/foundation/URLCharacterSet.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "platform/ui/Screen.h"

namespace vu::test {

namespace {

// What one request gave back. A missing failure alone does not mean success: a load that never
// ended has none either, so tests look at completed as well.
struct BrowserAnswer {
    std::optional<std::string> mimeType;
    std::string body;
    std::optional<platform::Error> failure;
    bool completed { false };
};

// Writes a real, decodable picture in one colour. A failed ASSERT leaves this function only, and
// the caller goes on with its next picture.
void writePicture(const std::filesystem::path& file, platform::Size size, bool png)
{
    auto bitmap = platform::Bitmap::create(size, 1, true);
    ASSERT_TRUE(bitmap);
    platform::GraphicsContext context(**bitmap);
    context.setFillColor(platform::Color(0.2, 0.4, 0.8, 1));
    context.fillRect({ {}, size });
    auto data = png ? platform::encodePNG(**bitmap) : platform::encodeJPEG(**bitmap, 0.9);
    ASSERT_TRUE(data);
    ASSERT_TRUE(platform::writeFileAtomically(file, *data));
}

class ImageBrowser : public SiteRulesTest {
protected:
    ImageBrowser()
    {
        m_folder = *user().downloadsFolderURL() / "Pictures";
        std::filesystem::create_directories(m_folder);
        // The names hold characters that mean something in a query (& and =) or in HTML (quotes
        // and <), plus a space and a leading dot. The sizes cover a wide, a tall and a square
        // picture for the thumbnails. Only the first entry spells out std::tuple; the type of the
        // others is deduced from it.
        for (auto [name, size, png] : { std::tuple { "a&b.jpg", platform::Size { 300, 150 }, false },
                 { "c=d.png", platform::Size { 100, 400 }, true }, { "e f.jpg", platform::Size { 100, 100 }, false },
                 { "q'u\"ote.png", platform::Size { 20, 20 }, true }, { "lt<.jpg", platform::Size { 20, 20 }, false },
                 { ".hidden.jpg", platform::Size { 20, 20 }, false } })
            writePicture(m_folder / name, size, png);
        // These two files have no picture extension, so they must stay out of the grid.
        EXPECT_TRUE(platform::writeFileAtomically(m_folder / "noext", "x"));
        EXPECT_TRUE(platform::writeFileAtomically(m_folder / "notes.txt", "x"));
        // The web view is needed just as an argument for the handler. It loads no page itself, and
        // its data store keeps nothing on disk.
        platform::WebViewConfiguration configuration;
        configuration.setWebsiteDataStore(platform::WebsiteDataStore::nonPersistentDataStore());
        m_webView = platform::WebView::create({ {}, { 100, 100 } }, configuration, std::make_shared<platform::HeadlessWebEngine>());
    }

    std::string folderAddress() const
    {
        // An absolute path starts with a slash, so the address gets three in a row and its host
        // stays empty.
        return "imagebrowser://" + platform::percentEncode(m_folder.string(), platform::URLCharacterSet::urlPathAllowed());
    }
    static std::string encoded(std::string_view name)
    {
        // The characters & and = are allowed in a query but separate its parts, so they are taken
        // out of the allowed set. Thus a&b.jpg becomes a%26b.jpg; unencoded, the value would end
        // after the a.
        return platform::percentEncode(name, platform::URLCharacterSet::urlQueryAllowed().removing("&="));
    }

    // Runs one request to its end and collects what the handler sends. Data may come in several
    // pieces, which are appended in order.
    BrowserAnswer answer(const std::string& address)
    {
        BrowserAnswer result;
        auto url = platform::URL::create(address);
        EXPECT_TRUE(url) << address;
        auto task = std::make_shared<platform::URLSchemeTask>(platform::URLRequest(*url),
            platform::URLSchemeTask::Client {
                [&](std::shared_ptr<const platform::URLResponse> response) { result.mimeType = response->mimeType(); },
                [&](platform::Data data) { result.body.append(data.begin(), data.end()); },
                [&](std::optional<platform::Error> error) {
                    result.failure = std::move(error);
                    result.completed = true;
                } });
        m_handler.startURLSchemeTask(*m_webView, task);
        // Work can pass from the pool to the main loop and back, so both are emptied in turn until
        // the task reports its end. The limit of 100 rounds makes a request that never ends show
        // up as completed being false, instead of hanging the test.
        for (int round = 0; round < 100 && !result.completed; ++round) {
            platform::WorkerPool::shared().waitUntilIdle();
            platform::RunLoop::main().runUntilIdle();
        }
        return result;
    }

    // Decodes the body, so the size is that of the picture really sent. A body that cannot be
    // decoded is reported and gives an empty size, which the comparisons then fail on.
    platform::Size pictureSize(const BrowserAnswer& answer)
    {
        auto bitmap = platform::decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(answer.body.data()), answer.body.size()));
        EXPECT_TRUE(bitmap);
        return bitmap ? (*bitmap)->size() : platform::Size {};
    }

    std::filesystem::path m_folder;
    std::shared_ptr<platform::WebView> m_webView;
    // Members are set up before the constructor body runs, so the handler exists before the
    // pictures do and has to read the folder when it answers.
    ImageBrowserURLSchemeHandler m_handler { user() };
};

} // namespace

TEST_F(ImageBrowser, TheGridListsThePicturesWithEscapedLinks)
{
    // The names come back sorted, an order the viewer relies on for its neighbours. The hidden
    // picture, the text file and the file without an extension are left out.
    EXPECT_EQ(ImageBrowserURLSchemeHandler::pictureNames(m_folder),
        (std::vector<std::string> { "a&b.jpg", "c=d.png", "e f.jpg", "lt<.jpg", "q'u\"ote.png" }));
    auto grid = answer(folderAddress());
    ASSERT_TRUE(grid.completed && !grid.failure);
    EXPECT_EQ(grid.mimeType, "text/html");
    // The page is made from a template, and its placeholder must have been replaced.
    EXPECT_EQ(grid.body.find("#content#"), std::string::npos);
    EXPECT_EQ(grid.body.find("lt<"), std::string::npos) << "no name reaches the page unescaped";
    EXPECT_EQ(grid.body.find("q'u"), std::string::npos);
    // The links stand in single quotes. The closing quote is part of the text searched for, which
    // shows that the whole name is in the link, and it is why an unescaped q'u would cut one
    // short.
    EXPECT_NE(grid.body.find("?file=a%26b.jpg'"), std::string::npos) << grid.body;
    EXPECT_NE(grid.body.find("?preview=c%3Dd.png'"), std::string::npos);
    EXPECT_NE(grid.body.find("alt='lt&lt;.jpg'"), std::string::npos);
    EXPECT_EQ(grid.body.find(".hidden"), std::string::npos);
    EXPECT_EQ(grid.body.find("notes.txt"), std::string::npos);

    auto unknownKey = answer(folderAddress() + "?x=1");
    EXPECT_NE(unknownKey.body.find("?x=1?file=a%26b.jpg"), std::string::npos) << "an unknown key shows the grid";
}

TEST_F(ImageBrowser, TheViewerLinksItsNeighboursAndDisablesTheEnds)
{
    struct Case {
        const char* name;
        std::string previous;
        std::string next;
    };
    // Neighbours follow the sorted list of names: e f.jpg lies between c=d.png and lt<.jpg. The
    // first picture has no previous one and the last no next one, which an empty string stands for
    // here.
    const Case cases[] {
        { "a&b.jpg", "", "c%3Dd.png" },
        { "e f.jpg", "c%3Dd.png", "lt%3C.jpg" },
        { "q'u\"ote.png", "lt%3C.jpg", "" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto viewer = answer(folderAddress() + "?file=" + encoded(testCase.name));
        ASSERT_TRUE(viewer.completed && !viewer.failure);
        EXPECT_NE(viewer.body.find(escapingHTML("?image=" + encoded(testCase.name))), std::string::npos);
        // The link is searched for as it stands in the page, escaped and with its closing double
        // quote, so that a longer name beginning the same way is not taken for it.
        auto hasLink = [&](const std::string& name) { return viewer.body.find(escapingHTML("?file=" + name) + "\"") != std::string::npos; };
        EXPECT_TRUE(testCase.previous.empty() || hasLink(testCase.previous)) << viewer.body;
        EXPECT_TRUE(testCase.next.empty() || hasLink(testCase.next));
        // An empty neighbour passes the two checks above without a search, so this line covers the
        // ends: a disabled link appears exactly when one neighbour is missing.
        EXPECT_EQ(viewer.body.find("class=\"disabled\"") != std::string::npos, testCase.previous.empty() || testCase.next.empty());
        EXPECT_EQ(viewer.body.find('#' + std::string("title#")), std::string::npos);
    }
    EXPECT_TRUE(answer(folderAddress() + "?file=notes.txt").failure) << "a file that is no picture by its name";
    EXPECT_TRUE(answer(folderAddress() + "?file=missing.jpg").failure);
}

TEST_F(ImageBrowser, ThumbnailsFitIntoTheirBoxAndPicturesKeepTheirSize)
{
    struct Case {
        const char* name;
        platform::Size thumbnail;
        platform::Size picture;
    };
    // The box is 140 pixels on each side and the proportions stay. For 300 x 150 the factor is 140
    // / 300, which gives 140 x 70; for 100 x 400 it is 140 / 400, which gives 35 x 140. The 100 x
    // 100 picture already fits and is not enlarged.
    const Case cases[] {
        { "a&b.jpg", { 140, 70 }, { 300, 150 } },
        { "c=d.png", { 35, 140 }, { 100, 400 } },
        { "e f.jpg", { 100, 100 }, { 100, 100 } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto thumbnail = answer(folderAddress() + "?preview=" + encoded(testCase.name));
        ASSERT_TRUE(thumbnail.completed && !thumbnail.failure);
        // Thumbnails are sent as JPEG even when the picture is a PNG, as c=d.png is.
        EXPECT_EQ(thumbnail.mimeType, "image/jpeg");
        EXPECT_EQ(pictureSize(thumbnail), testCase.thumbnail);
        auto picture = answer(folderAddress() + "?image=" + encoded(testCase.name));
        EXPECT_EQ(pictureSize(picture), testCase.picture);
    }
}

TEST_F(ImageBrowser, OnlyListedPicturesInTheUsersOwnFoldersAreServed)
{
    ASSERT_TRUE(platform::writeFileAtomically(*user().folder() / "secret.jpg", "x"));
    // This one is a real picture, so a refusal cannot come from a file that fails to decode.
    writePicture(m_root / "outside.jpg", { 10, 10 }, false);
    // The link lies inside the user's folder but leads out of it, so looking at the text of the
    // path would not be enough to refuse it.
    std::filesystem::create_directory_symlink(m_root.path(), m_folder / "link");
    auto outside = "imagebrowser://" + platform::percentEncode(m_root.path().string(), platform::URLCharacterSet::urlPathAllowed());
    struct Case {
        const char* what;
        std::string address;
    };
    const Case cases[] {
        { "a picture of another folder", outside + "?image=outside.jpg" },
        { "a folder linked from the user's", folderAddress() + "/link" },
        { "a picture through that link", folderAddress() + "/link?image=outside.jpg" },
        { "a path that climbs out", folderAddress() + "/..?image=secret.jpg" },
        { "a name that is no listed picture", folderAddress() + "?image=..%2F..%2Fsecret.jpg" },
        { "a hidden picture", folderAddress() + "?preview=.hidden.jpg" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto refused = answer(testCase.address);
        ASSERT_TRUE(refused.failure);
        EXPECT_EQ(refused.failure->code, 404);
    }
    auto elsewhere = answer(outside);
    EXPECT_FALSE(elsewhere.failure) << "another folder's address means the user's own folder of that name";
    EXPECT_EQ(elsewhere.body.find("outside.jpg"), std::string::npos);
}

TEST_F(ImageBrowser, ToolbarIconsAreSymbolsByTheirPathsEnd)
{
    EXPECT_EQ(ImageBrowserURLSchemeHandler::iconSymbolName("/img_zoomout"), "minus.magnifyingglass");
    EXPECT_EQ(ImageBrowserURLSchemeHandler::iconSymbolName("/img_fwd"), "chevron.forward");
    EXPECT_EQ(ImageBrowserURLSchemeHandler::iconSymbolName("/img_other"), "photo");
    // An icon address names no folder, just the icon's path.
    auto icon = answer("imagebrowser:///img_back");
    ASSERT_FALSE(icon.failure) << "the symbols come from the icon theme the app installs";
    EXPECT_EQ(icon.mimeType, "image/png");
    // The size is in pixels, so the limit of 80 is multiplied by the screen's scale. It applies to
    // the longer side; a symbol may be smaller.
    auto size = pictureSize(icon);
    EXPECT_LE(std::max(size.width, size.height), 80 * platform::Screen::mainScale());
}

} // namespace vu::test
