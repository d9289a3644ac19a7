/*
 * Drives a URL scheme handler without a real page: the fixture builds each request by hand, passes
 * it to the handler with a headless web view, and collects response, body and completion into an
 * Answer. Commands are judged by what they leave in the settings or the store, and by the scripts
 * the handler runs in the web view, which the headless engine records. Pictures and pages are
 * judged by their bytes and type. The favicon test instead waits on a local HTTP server and counts
 * the requests that reach it.
 */
#include "models/startpage/QuickstarterTestSupport.h"

#include "models/addressbar/search/SearchEngines.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "models/startpage/QuickstarterPageText.h"
#include "screens/startpage/QuickstarterUrlSchemeHandler.h"
#include "ui/menus/PopupMenuController.h"
#include "platform/graphics/Bitmap.h"
#include "platform/net/support/TestServers.h"
#include "support/LoopbackPort.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"

#include <httplib.h>

#include <atomic>

namespace vu::test {

namespace {

    // Shared between the test and the task's callbacks, which fill it in. A task that ends with an
    // error leaves finished false, so a test can tell a failed load from an answered one.
    struct Answer {
        std::shared_ptr<const platform::URLResponse> response;
        std::string body;
        bool finished { false };
    };

} // namespace

class QuickstarterUrlSchemeHandlerTest : public QuickstarterTest {
protected:
    QuickstarterUrlSchemeHandlerTest()
    {
        auto engine = std::make_shared<platform::HeadlessWebEngine>();
        // Keeps the source of each script and replies with an empty value. The tests read
        // m_scripts to see whether, and with what, the page was told to redraw.
        engine->setScriptResponder([this](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request) {
            m_scripts.push_back(request.source);
            return platform::Expected<platform::Value>(platform::Value());
        });
        platform::WebViewConfiguration configuration;
        configuration.setWebsiteDataStore(platform::WebsiteDataStore::nonPersistentDataStore());
        m_webView = platform::WebView::create({ {}, { 100, 100 } }, configuration, engine);
        m_handler = std::make_shared<QuickstarterUrlSchemeHandler>(user());
    }

    // What the handler answers for the address, asked by a page at `page`: filled in as it comes.
    std::shared_ptr<Answer> start(std::string_view address, std::optional<std::string_view> page = "quickstarter:")
    {
        auto result = std::make_shared<Answer>();
        platform::URLRequest request(*platform::URL::create(address));
        // Without a page the request carries no main document URL at all, which is a different
        // case from one that names a foreign page.
        if (page)
            request.setMainDocumentURL(platform::URL::create(*page));
        // The callbacks own the result together with the caller, so data may still arrive after
        // start has returned. Body data is appended because it may come in several pieces.
        auto task = std::make_shared<platform::URLSchemeTask>(std::move(request),
            platform::URLSchemeTask::Client {
                [result](std::shared_ptr<const platform::URLResponse> response) { result->response = std::move(response); },
                [result](platform::Data data) { result->body.append(data.begin(), data.end()); },
                [result](std::optional<platform::Error> error) { result->finished = !error; } });
        // The engine holds its tasks until they are answered.
        m_tasks.push_back(task);
        m_handler->startURLSchemeTask(*m_webView, task);
        return result;
    }
    // Copies the answer as it stands after settling. An answer that depends on the network may
    // come later than that and needs start with a wait, as in the favicon test.
    Answer request(std::string_view address, std::optional<std::string_view> page = "quickstarter:")
    {
        auto result = start(address, page);
        settle();
        return *result;
    }
    bool isPNG(const Answer& answer)
    {
        // The type alone proves nothing, since a tile's file goes out as image/png whatever its
        // bytes are, so the signature of the body is checked as well.
        return answer.response && answer.response->mimeType() == "image/png"
            && platform::sniffImageFormat(std::span(reinterpret_cast<const std::uint8_t*>(answer.body.data()), answer.body.size()))
            == platform::ImageFormat::PNG;
    }
    // The response is dereferenced unchecked, so a caller must first make sure that one has
    // arrived.
    bool isPage(const Answer& answer) { return answer.body.find("<!DOCTYPE html>") == 0 && answer.response->mimeType() == "text/html"; }
    // A command is answered with a single space as HTML; the tests tell it from the page and from
    // a picture by that body.
    bool isCommandAnswer(const Answer& answer) { return answer.finished && answer.body == " " && answer.response->mimeType() == "text/html"; }

    std::shared_ptr<platform::WebView> m_webView;
    std::shared_ptr<QuickstarterUrlSchemeHandler> m_handler;
    std::vector<std::string> m_scripts;
    std::vector<std::shared_ptr<platform::URLSchemeTask>> m_tasks;
};

TEST(QuickstarterCommand, ParsesKeyAndTruncatedValuesOrNothingForThePage)
{
    struct Case {
        std::string_view specifier;
        std::optional<std::string> key;
        std::vector<int> values;
    };
    // Values are split at the bar, also when it is written %7C, and cut toward zero: 2.9 gives 2
    // and -1.5 gives -1. Text that is no finite number, or has a leading space, counts as 0, and a
    // trailing bar adds one more empty value, hence four zeros for three words. What follows the
    // ampersand is dropped, and a second equals sign makes the whole text no command.
    for (const auto& [specifier, key, values] : std::vector<Case> {
             { "iconSize=2&timestamp=12345", "iconSize", { 2 } },
             { "move-bookmark=0|1|2.9|-1.5", "move-bookmark", { 0, 1, 2, -1 } },
             { "move-bookmark=0%7C1", "move-bookmark", { 0, 1 } },
             { "iconSize=abc", "iconSize", { 0 } },
             { "iconSize= 1", "iconSize", { 0 } },
             { "iconSize=1e300|nan|inf|", "iconSize", { 0, 0, 0, 0 } },
             { "editMode=", "editMode", { 0 } },
             { "", std::nullopt, {} },
             { "a=b=c", std::nullopt, {} },
             { "nothing", std::nullopt, {} },
         }) {
        auto command = QuickstarterUrlSchemeHandler::parseCommand(specifier);
        // Stops here on a mismatch, because the key of the expected case is dereferenced below.
        ASSERT_EQ(command.has_value(), key.has_value()) << specifier;
        if (command) {
            EXPECT_EQ(command->key, *key) << specifier;
            EXPECT_EQ(command->values, values) << specifier;
        }
    }
}

TEST_F(QuickstarterUrlSchemeHandlerTest, AnswersThePageForEveryFormThatIsNoCommand)
{
    // Besides the bare forms, these are a resource that does not exist, an encoded climb out of
    // the resources and a broken percent escape. Each must get the page itself, not an error or a
    // file.
    for (auto address : { "quickstarter:", "quickstarter://", "quickstarter:a=b=c", "quickstarter:nothing", "quickstarter:/missing.css",
             "quickstarter:/..%2FInfo.plist", "quickstarter:/%ZZ" }) {
        auto answer = request(address);
        ASSERT_TRUE(answer.response) << address;
        EXPECT_TRUE(isPage(answer)) << address;
        EXPECT_EQ(answer.response->textEncodingName(), "utf-8");
        EXPECT_EQ(answer.response->expectedContentLength(), static_cast<std::int64_t>(answer.body.size()));
    }
    // A path that names an existing resource gets that resource's text, still under the type
    // text/html.
    auto style = request("quickstarter:/quickstarter.css");
    EXPECT_EQ(style.body, *platform::Bundle::main().textOfResource("quickstarter", "css"));
    EXPECT_EQ(style.response->mimeType(), "text/html");
}

TEST_F(QuickstarterUrlSchemeHandlerTest, CommandsChangeSettingsAndTheStoreAndAnswerWithASpace)
{
    auto& settings = user().settings();
    struct Case {
        std::string_view command;
        std::string_view key;
        std::int64_t stored;
    };
    // The cases share one settings object and run in order: 7 comes after a stored 2, so the
    // expected 1 shows that an out-of-range size is replaced and not ignored. The text abc parses
    // to 0, which is a size in range and is stored as such. The layout value is stored inverted, 0
    // as 1 and 1 as 0.
    for (auto [command, key, stored] : std::vector<Case> {
             { "iconSize=2&timestamp=12345", "quickstarterIconSize", 2 }, { "iconSize=7", "quickstarterIconSize", 1 },
             { "iconSize=-1", "quickstarterIconSize", 1 }, { "iconSize=abc", "quickstarterIconSize", 0 },
             { "iconType=5", "quickstarterIconType", 1 }, { "iconType=0", "quickstarterIconType", 0 },
             { "colorScheme=2", "quickstarterColorScheme", 2 }, { "colorScheme=3", "quickstarterColorScheme", 0 },
             { "layout=0", "quickstarterLayout", 1 }, { "layout=1", "quickstarterLayout", 0 } }) {
        EXPECT_TRUE(isCommandAnswer(request("quickstarter:" + std::string(command)))) << command;
        // The default of -9 matches no expected value, so a key that was never stored fails the
        // comparison.
        EXPECT_EQ(settings.valueForKey(key).integerValue(-9), stored) << command;
    }

    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/") }),
        group("B", { tile("2", "https://b.org/"), tile("3", "https://c.org/"), tile("4", "https://d.org/") }) });
    request("quickstarter:delete-bookmark=0");
    EXPECT_EQ(tileIds(start, 0).size(), 1u) << "one value is not enough";
    // Drops the scripts of the earlier commands, so that the count below belongs to the move
    // alone.
    m_scripts.clear();
    // The values are tile, group, new place, new group: tile 0 of group 1 goes to place 2 of the
    // same group, turning 2, 3, 4 into 3, 4, 2.
    request("quickstarter:move-bookmark=0|1|2|1");
    EXPECT_EQ(tileIds(start, 1), (std::vector<std::string> { "3", "4", "2" }));
    ASSERT_EQ(m_scripts.size(), 1u);
    // After a change the page receives the groups as a whole, in the same text the store gives,
    // not just the moved tile.
    EXPECT_EQ(m_scripts[0], "setGroups([" + start.groupsText() + "])");
    request("quickstarter:delete-bookmark=0|0");
    EXPECT_TRUE(tileIds(start, 0).empty());
    request("quickstarter:editMode=1");
    // One script came from the move, so the delete and the editMode command together may add
    // exactly one.
    EXPECT_EQ(m_scripts.size(), 2u);
    request("quickstarter:unknown=1");
    EXPECT_TRUE(isCommandAnswer(request("quickstarter:webkitbug=1"))) << "a web view outside a tab has no handler to restore";
}

TEST_F(QuickstarterUrlSchemeHandlerTest, ObeysOnlyTheStartPagesOwnRequests)
{
    auto& start = storeWith({ group("unsorted", { tile("1", "https://a.org/") }) });
    // A foreign page and a request with no page are both refused, yet get the usual space, so the
    // answer does not reveal that nothing was changed.
    for (std::optional<std::string_view> page : { std::optional<std::string_view>("http://127.0.0.1/evil"), std::optional<std::string_view>() }) {
        auto answer = request("quickstarter:delete-bookmark=0|0", page);
        EXPECT_TRUE(isCommandAnswer(answer));
        request("quickstarter:iconSize=2", page);
    }
    EXPECT_EQ(tileIds(start, 0), (std::vector<std::string> { "1" }));
    EXPECT_NE(user().settings().quickstarterIconSize(), 2);
}

TEST_F(QuickstarterUrlSchemeHandlerTest, MovesSearchEnginesInTheActiveList)
{
    platform::Array engines;
    for (auto name : { "a", "b", "c" })
        engines.emplace_back(platform::Dictionary { { "title", platform::Value(name) }, { "url", platform::Value(std::string("https://") + name + ".org/?q=%@") } });
    user().searchEngines().setItems(engines);
    // The commands are checked against the list in the settings, not the engine collection filled
    // above, so the sync has to come before the first of them.
    store().syncSearchEngines();
    // Moving place 0 to place 2 turns a, b, c into b, c, a.
    request("quickstarter:move-searchengine=0|2");
    auto active = user().settings().quickstarterSearchEngines();
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(recordText(active[2], "title"), "a");
    request("quickstarter:delete-searchengine=0");
    EXPECT_EQ(user().settings().quickstarterSearchEngines().size(), 2u);
    request("quickstarter:add-searchengine=0");
    EXPECT_EQ(user().settings().quickstarterSearchEngines().size(), 3u);
}

TEST_F(QuickstarterUrlSchemeHandlerTest, ServesPicturesOnlyFromTheStartPageTheEngineIconsAndTheResources)
{
    storeWith({ group("unsorted", { tile("1", "https://a.org/") }) });
    // The bytes are no image on purpose: getting them back unchanged shows that the file is passed
    // on without being decoded.
    writePicture("1", "jpg", "snapshot bytes");
    auto tilePicture = request("quickstarterimage://" + pathEncoded((folder() / "1.jpg").string()) + "?727012800");
    EXPECT_EQ(tilePicture.body, "snapshot bytes");
    EXPECT_EQ(tilePicture.response->mimeType(), "image/png");

    auto settingsFile = *user().folder() / "settings.plist";
    // Writes the settings to disk first. Without an existing file, the refusals below could come
    // from its absence and would prove nothing.
    user().settings().setValue(platform::Value(1), "anything");
    user().settings().flush();
    ASSERT_TRUE(std::filesystem::exists(settingsFile));
    // The link lies in the allowed folder and has a picture's name, so a check of the path's text
    // alone would let it through to the settings file.
    std::filesystem::create_symlink(settingsFile, folder() / "link.jpg");
    for (auto address : { "quickstarterimage://" + pathEncoded(settingsFile.string()),
             "quickstarterimage://" + pathEncoded((folder() / "../settings.plist").string()),
             "quickstarterimage://" + pathEncoded((folder() / "link.jpg").string()),
             std::string("quickstarterimage://FavIcon?1"), std::string("quickstarterimage://-1"), std::string("quickstarterimage://99") }) {
        auto answer = request(address);
        EXPECT_TRUE(isPNG(answer)) << address << " gets the fallback picture";
    }

    // A tile's missing snapshot or favicon file is no picture, so that the page shows the tile's
    // other one; the bookmark glyph comes only when that fails too.
    for (auto kind : { "jpg", "fav" }) {
        // Only 1.jpg was written, so both files are absent. The body must not decode as an image
        // of another format either.
        auto missing = request("quickstarterimage://" + pathEncoded((folder() / fmt::format("2.{}", kind)).string()) + "?1");
        EXPECT_FALSE(isPNG(missing)) << kind;
        EXPECT_FALSE(platform::decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(missing.body.data()), missing.body.size())))
            << kind;
    }

    // The fallback picture: a dark bookmark symbol on white, not a black square in a white frame.
    auto fallback = request("quickstarterimage://FavIcon?1");
    auto pixels = platform::decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(fallback.body.data()), fallback.body.size()));
    ASSERT_TRUE(pixels);
    int dark = 0;
    int light = 0;
    // Cuts the border off in proportion to the width, 24 pixels a side for a picture 176 wide, so
    // that a frame does not enter the counts.
    int margin = (*pixels)->pixelWidth() * 24 / 176;
    for (int y = margin; y < (*pixels)->pixelHeight() - margin; ++y) {
        for (int x = margin; x < (*pixels)->pixelWidth() - margin; ++x) {
            auto pixel = (*pixels)->pixel(x, y);
            // Below 150 the three channels average under 50, above 600 over 200; the shades
            // between, such as smoothed edges, count as neither.
            int sum = pixel.red + pixel.green + pixel.blue;
            dark += sum < 150;
            light += sum > 600;
        }
    }
    EXPECT_GT(dark, 0) << "the symbol shows";
    EXPECT_GT(light, dark) << "on white";

    auto engineIcon = request("quickstarterimage://SE_Google");
    EXPECT_TRUE(isPNG(engineIcon));
    // With no engines, index 0 would itself be past the end, and the checks on the first engine
    // below would mean nothing.
    ASSERT_GT(user().searchEngines().count(), 0);
    EXPECT_EQ(request("quickstarterimage://" + std::to_string(user().searchEngines().count())).body, request("quickstarterimage://99").body)
        << "one past the last engine is the fallback";
    auto firstEngine = request("quickstarterimage://0");
    EXPECT_TRUE(isPNG(firstEngine));
    EXPECT_NE(firstEngine.body, request("quickstarterimage://99").body) << "the first engine's own icon, not the fallback";
    EXPECT_TRUE(isPNG(request("quickstartericon:bookmark")));
    // An icon address without a name gets the same space as a command, not the fallback picture.
    auto missing = request("quickstartericon:");
    EXPECT_EQ(missing.body, " ");
    EXPECT_EQ(missing.response->mimeType(), "text/html");
}

TEST_F(QuickstarterUrlSchemeHandlerTest, RegistersItsSchemesAsLocalOnceAndLeavesTakenOnesAlone)
{
    platform::WebViewConfiguration configuration;
    auto other = std::make_shared<QuickstarterUrlSchemeHandler>(user());
    // Occupies one scheme beforehand, so that the registration meets a configuration where that
    // one is already taken.
    ASSERT_TRUE(configuration.setURLSchemeHandler(other, "quickstartericon"));
    QuickstarterUrlSchemeHandler::registerQuickstarterSchemes(configuration, &user());
    EXPECT_EQ(configuration.urlSchemeHandler("quickstartericon"), other);
    auto page = configuration.urlSchemeHandler("quickstarter");
    // Needed before the comparison below, which two missing handlers would also pass.
    ASSERT_TRUE(page);
    EXPECT_EQ(configuration.urlSchemeHandler("quickstarterimage"), page) << "one handler serves the schemes of one call";
    EXPECT_TRUE(configuration.isLocalURLScheme("quickstarter"));
    // The lookup of local schemes ignores case.
    EXPECT_TRUE(configuration.isLocalURLScheme("QuickstarterImage"));
    // The scheme set by hand stays non-local: registration marks the schemes it takes over itself
    // and leaves the other's untouched.
    EXPECT_FALSE(configuration.isLocalURLScheme("quickstartericon"));
}

TEST_F(QuickstarterUrlSchemeHandlerTest, TheGroupMenuCommandOpensTheMenuOverThePageAndRedrawsItAfterAChange)
{
    auto& start = storeWith({ group("unsorted", {}), group("B", {}, "Bees") });
    EXPECT_TRUE(isCommandAnswer(request("quickstarter:group-menu=1|10|20"))) << "a page on no screen has nothing to show a menu over";
    auto host = std::make_shared<platform::ViewController>();
    // From here on the web view sits in a controller's view, which gives the menu something to be
    // presented over.
    host->view().addSubview(m_webView);
    ScreenDriver driver(host);

    request("quickstarter:group-menu=1|10");
    EXPECT_FALSE(driver.presented()) << "without its point the menu does not open";
    // The first value is the group's index, the other two the point in the page: group 1 at 10,
    // 20.
    request("quickstarter:group-menu=1|10|20");
    auto* menu = dynamic_cast<PopupMenuController*>(driver.presented());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->items().size(), 7u) << "the menu of the second group";
    m_scripts.clear();
    // This row moves the group one place up, so unsorted, B becomes B, unsorted. The script that
    // redraws the page is expected once, after settling.
    menu->tableView().userTapRow({ 0, 4 });
    driver.settle();
    EXPECT_EQ(groupIds(start), (std::vector<std::string> { "B", "unsorted" }));
    ASSERT_EQ(m_scripts.size(), 1u);
    EXPECT_EQ(m_scripts[0], "setGroups([" + start.groupsText() + "])");
}

TEST_F(QuickstarterUrlSchemeHandlerTest, AFaviconMissingOnDiskIsFetchedFromItsStoredAddressOnly)
{
    // Atomic because the server runs its handlers on threads of its own while the test reads the
    // count.
    std::atomic<int> asked { 0 };
    TestHTTPServer server;
    server.server().Get("/icon.png", [&](const httplib::Request&, httplib::Response& response) {
        ++asked;
        // The odd size of 3 by 5 marks the picture, so that its width below tells it from the
        // fallback.
        auto bitmap = *platform::Bitmap::create(3, 5, 1, true);
        auto png = *platform::encodePNG(*bitmap);
        response.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    server.server().Get("/error.ico", [&](const httplib::Request&, httplib::Response& response) {
        ++asked;
        response.status = 404;
        response.set_content("<html>gone</html>", "text/html");
    });
    // Served and counted like the others, though no tile stores its address, so a request for it
    // would show in the count.
    server.server().Get("/other.png", [&](const httplib::Request&, httplib::Response& response) {
        ++asked;
        response.set_content("", "image/png");
    });
    server.start();
    auto icon = server.url("/icon.png");
    auto error = server.url("/error.ico");
    // Nothing listens on this port, so the connection itself fails, in contrast to the 404 above,
    // where an answer arrives with the wrong content.
    auto closed = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/favicon.ico";
    storeWith({ group("unsorted", { with(tile("1", "https://a.org/"), "favIcon", platform::Value(icon)),
        with(tile("2", "https://b.org/"), "favIcon", platform::Value(error)), with(tile("3", "https://c.org/"), "favIcon", platform::Value(closed)) }) });
    auto fallback = request("quickstarterimage://FavIcon?1").body;
    auto fetch = [&](std::string address) {
        // The address is encoded to travel as one query value. Since finished stays false on an
        // error, the wait also demands that a failed fetch ends in a proper answer.
        auto answer = start("quickstarterimage://FavIcon?1&originalURL=" + pathEncoded(address));
        EXPECT_TRUE(runUntil([&] { return answer->finished; })) << address;
        return *answer;
    };

    auto fetched = fetch(icon);
    EXPECT_TRUE(isPNG(fetched));
    auto pixels = platform::decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(fetched.body.data()), fetched.body.size()));
    ASSERT_TRUE(pixels);
    EXPECT_EQ((*pixels)->pixelWidth(), 3) << "the site's picture";
    EXPECT_EQ(asked, 1);
    for (auto address : { error, closed })
        EXPECT_EQ(fetch(address).body, fallback) << address;
    // The 404 adds one request; the closed port never reaches this server, so the count goes from
    // 1 to 2.
    EXPECT_EQ(asked, 2);

    EXPECT_EQ(fetch(server.url("/other.png")).body, fallback) << "an address no tile has is not fetched";
    EXPECT_EQ(asked, 2);
}

} // namespace vu::test
