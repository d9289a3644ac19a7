#include "browser/tab/BrowserTabTestSupport.h"

#include "app/AppTabServices.h"
#include "app/AppUserServices.h"
#include "foundation/locale/LocalizedString.h"
#include "models/accounts/ExportImportManager.h"
#include "models/bookmarks/History.h"
#include "models/loading/CookieFilters.h"
#include "models/loading/WebStorage.h"
#include "platform/net/HTTPCookie.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebsiteDataStore.h"

#include "platform/net/URLError.h"
#include "platform/runloop/ManualClock.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"
#include "platform/web/SnapshotConfiguration.h"
#include "platform/web/NavigationError.h"
#include "models/startpage/Quickstarter.h"
#include "support/LoopbackPort.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"
#include "models/tabs/store/TabSession.h"

#if VU_HAS_WEBKITGTK
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#endif

#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

using namespace vu;
using vu::test::BrowserTabTest;
using vu::test::runUntil;

namespace {

std::filesystem::path BrowserTabLoadingWrite(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string BrowserTabLoadingScheme(const BrowserTabView& tab)
{
    auto address = tab.webView()->url();
    return address ? address->scheme().value_or("") : std::string();
}

// The app's services, counting the tile pictures the tabs ask for.
class BrowserTabLoadingRecordingServices final : public AppTabServices {
public:
    void updateTileSnapshot(BrowserTabView& tab) override
    {
        ++tileSnapshots;
        AppTabServices::updateTileSnapshot(tab);
    }
    int tileSnapshots { 0 };
};

} // namespace

// A finished page goes into the history and refreshes the picture of its start page tile a
// moment later; a private tab's page leaves neither.
TEST_P(BrowserTabTest, AFinishedPageIsRecordedInTheHistoryAndOnItsTileUnlessTheTabIsPrivate)
{
    auto& clock = manualClock();
    BrowserTabLoadingRecordingServices services;
    TabServices::setCurrent(&services);
    auto page = url("/page");
    auto& tiles = user().quickstarter();
    tiles.addPage(*platform::URL::create(page), std::string("Page"), 0, true, tiles.defaultIndex(), true);
    ASSERT_TRUE(tiles.findTile(page));
    auto tileModified = [&] { return platform::find(tiles.findTile(page)->tile, "modified") != nullptr; };
    auto& history = user().history();

    auto privateTab = makeTab({ .isPrivate = true });
    ASSERT_TRUE(loadAndWait(*privateTab, "/page", "Page"));
    clock.advance(platform::RunLoop::Duration(1.0));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(history.count(), 0);
    EXPECT_EQ(services.tileSnapshots, 0);

    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(history.count(), 0) << "recorded only after the pause";
    clock.advance(platform::RunLoop::Duration(1.0));
    ASSERT_EQ(history.count(), 1);
    EXPECT_EQ(history.entryAt(0).url.absoluteString(), page);
    EXPECT_EQ(history.entryAt(0).title, "Page");
    // The tile's picture is taken once the page's icon script has answered, which the engine
    // may do after the pause.
    EXPECT_TRUE(runUntil([&] { return services.tileSnapshots == 1; }));
    EXPECT_TRUE(runUntil(tileModified)) << "the tile gets the page's picture";
    TabServices::setCurrent(nullptr);
}

TEST_P(BrowserTabTest, AStateForAnHTTPAddressRestoresTheHistoryWithoutANewRequest)
{
    auto first = makeTab();
    ASSERT_TRUE(loadAndWait(*first, "/page", "Page"));
    ASSERT_TRUE(loadAndWait(*first, "/second", "Second"));
    auto state = first->savedState();
    ASSERT_TRUE(state);
    auto before = pageRequests().size();

    auto restored = makeTab();
    auto address = webURL("/second");
    address.setSearchTerm("remembered");
    restored->load(address, std::nullopt, false, state);
    EXPECT_TRUE(restored->isStateUpdate());
    ASSERT_TRUE(waitForTitle(*restored, "Second"));
    EXPECT_TRUE(restored->webView()->canGoBack());
    EXPECT_LE(pageRequests().size(), before + 1);
}

// The back-forward menu lists what the tab gives, oldest first, and a chosen page is reached in
// one step from either end of the history.
TEST_P(BrowserTabTest, ABackOrForwardPageChosenFromTheListIsReachedInOneStep)
{
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    ASSERT_TRUE(loadAndWait(*tab, "/second", "Second"));
    ASSERT_TRUE(loadAndWait(*tab, "/notfeed", "Not a feed"));
    auto back = tab->backList();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->url().absoluteString(), webURL("/page").absoluteString());
    EXPECT_EQ(back[1]->url().absoluteString(), webURL("/second").absoluteString());
    EXPECT_TRUE(tab->forwardList().empty());

    tab->goToBackForwardItem(*back[0]);
    ASSERT_TRUE(waitForTitle(*tab, "Page"));
    EXPECT_TRUE(tab->backList().empty());
    auto forward = tab->forwardList();
    ASSERT_EQ(forward.size(), 2u);
    EXPECT_EQ(forward[1]->url().absoluteString(), webURL("/notfeed").absoluteString());

    tab->goToBackForwardItem(*forward[1]);
    ASSERT_TRUE(waitForTitle(*tab, "Not a feed"));
    EXPECT_EQ(tab->backList().size(), 2u);
}

// A tab that waits to be shown has no web view and no engine process: the stored title (else the
// host, else a dash) and address stand for its page until it is shown.
TEST_P(BrowserTabTest, ADelayedTabHasNoWebViewUntilShownAndTitlesItselfFromItsRecord)
{
    struct Case {
        std::optional<std::string> title;
        std::string path;
        std::string shown;
    };
    const std::string markup = "</title><script>document.title='Ran'</script>A & B";
    for (const auto& test : { Case { "Kept title", "/page", "Kept title" }, Case { std::nullopt, "/page", "127.0.0.1" },
             Case { "", "/page", "127.0.0.1" }, Case { markup, "/page", markup } }) {
        auto tab = makeTab({ .defersWebView = true });
        EXPECT_EQ(tab->webView(), nullptr);
        tab->load(webURL(test.path), test.title, true);
        EXPECT_TRUE(tab->isPurged());
        EXPECT_EQ(tab->webView(), nullptr);
        EXPECT_EQ(tab->title(), test.shown);
        EXPECT_EQ(tab->url(), platform::URL::create(url(test.path)));
        EXPECT_FALSE(tab->canGoBack());
        EXPECT_FALSE(tab->zoomState(ToolbarItemType::zoomIn));
    }
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(requests().empty()) << ::testing::PrintToString(requests());

    // Shown, it makes its web view and loads the page.
    auto shown = makeTab({ .defersWebView = true });
    shown->load(webURL("/page"), std::string("Kept title"), true);
    shown->restorePurgedState();
    EXPECT_FALSE(shown->isPurged());
    ASSERT_NE(shown->webView(), nullptr);
    ASSERT_TRUE(waitForTitle(*shown, "Page"));
}

// A stored history comes back when the tab is first shown, and purging lets the web view go but
// keeps what the tab showed.
TEST_P(BrowserTabTest, ADelayedOrPurgedTabGetsItsHistoryBackWhenShown)
{
    auto first = makeTab();
    ASSERT_TRUE(loadAndWait(*first, "/page", "Page"));
    ASSERT_TRUE(loadAndWait(*first, "/second", "Second"));
    auto state = first->savedState();
    ASSERT_TRUE(state);

    auto restored = makeTab({ .defersWebView = true });
    restored->load(webURL("/second"), std::string("Second"), true, state);
    EXPECT_EQ(restored->webView(), nullptr);
    EXPECT_EQ(restored->savedState(), state);
    restored->restorePurgedState();
    ASSERT_TRUE(waitForTitle(*restored, "Second"));
    EXPECT_TRUE(restored->canGoBack());

    auto revision = first->stateRevision();
    first->purge();
    EXPECT_TRUE(first->isPurged());
    EXPECT_EQ(first->webView(), nullptr);
    EXPECT_EQ(first->title(), "Second");
    EXPECT_EQ(first->url(), platform::URL::create(url("/second")));
    EXPECT_TRUE(first->savedState());
    // The session sees a new revision whenever the web view comes or goes.
    EXPECT_NE(first->stateRevision(), revision);
    auto purgedRevision = first->stateRevision();
    first->restorePurgedState();
    EXPECT_FALSE(first->isPurged());
    ASSERT_TRUE(waitForTitle(*first, "Second"));
    EXPECT_TRUE(first->canGoBack());
    EXPECT_NE(first->stateRevision(), purgedRevision);
    EXPECT_NE(first->stateRevision(), revision);
}

// A pane's whole save passes over a tab without web view whose record revision it stored: every
// change of what the tab's record is made of (its id, the address and title it was loaded with,
// the page the engine shows, the engine renaming the page, a purge) reaches the stored record.
TEST_P(BrowserTabTest, EveryChangeOfATabsAddressOrTitleReachesItsStoredRecord)
{
    TabSession session(nullptr, m_root.path() / "SessionStore");
    auto tab = makeTab({ .defersWebView = true });
    auto other = makeTab({ .defersWebView = true });
    other->load(webURL("/page"), std::string("Other"), true);
    std::vector<SessionTab*> pane { other.get(), tab.get() };
    auto storedRecord = [&] {
        session.saveTabs("W", "1", pane);
        auto list = session.tabs("W", "1", "", true, false);
        return list && list->size() == 2 ? *(*list)[1].dictionary() : platform::Dictionary {};
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        std::string url;
        std::string title;
        // Answered by a tab without web view; its record is then not compared.
        bool hasRevision;
    };
    std::vector<Step> steps {
        { "loaded with a title, not shown", [&] { tab->load(webURL("/page"), std::string("Kept"), true); },
            url("/page"), "Kept", true },
        { "another address, without title", [&] { tab->load(webURL("/second"), std::nullopt, true); },
            url("/second"), "127.0.0.1", true },
        { "a new id", [&] { tab->setId("RENAMED-ID"); }, url("/second"), "127.0.0.1", true },
        { "shown: the engine loads the page", [&] {
             tab->restorePurgedState();
             ASSERT_TRUE(waitForTitle(*tab, "Second"));
         },
            url("/second"), "Second", false },
        { "the engine goes to another page", [&] { ASSERT_TRUE(loadAndWait(*tab, "/page", "Page")); }, url("/page"),
            "Page", false },
        { "purged", [&] { tab->purge(); }, url("/page"), "Page", true },
        { "shown again, then a page loaded and purged", [&] {
             tab->restorePurgedState();
             ASSERT_TRUE(waitForTitle(*tab, "Page"));
             ASSERT_TRUE(loadAndWait(*tab, "/second", "Second"));
             tab->purge();
         },
            url("/second"), "Second", true },
    };
    if (!isHeadless()) {
        // Only a real engine runs the page's script.
        steps.push_back({ "the page renames itself", [&] {
                             tab->restorePurgedState();
                             ASSERT_TRUE(waitForTitle(*tab, "Second"));
                             ASSERT_TRUE(evaluate(*tab, "document.title = 'Renamed'; 1"));
                             ASSERT_TRUE(runUntil([&] { return tab->title() == "Renamed"; }));
                         },
            url("/second"), "Renamed", false });
        steps.push_back({ "purged after the rename", [&] { tab->purge(); }, url("/second"), "Renamed", true });
    }
    storedRecord();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        auto record = storedRecord();
        EXPECT_EQ(record, tab->sessionDictionary());
        EXPECT_EQ(record["id"].stringValue(), tab->id());
        EXPECT_EQ(record["url"].stringValue(), step.url);
        EXPECT_EQ(record["title"].stringValue(), step.title);
        EXPECT_EQ(tab->recordRevision().has_value(), step.hasRevision);
        // Saved again without a change, the record stays.
        EXPECT_EQ(storedRecord(), record);
    }
}

// The tab's record revision is the largest of its parts': every change of a part, even to the same
// value, must take a revision above all earlier ones.
TEST(TabRecordPart, EveryChangeTakesARevisionAboveAllEarlierOnes)
{
    TabRecordPart<std::optional<std::string>> title;
    std::vector<std::uint64_t> revisions { title.revision() };
    title = std::string("A");
    revisions.push_back(title.revision());
    title = std::string("A");
    revisions.push_back(title.revision());
    title.emplace("B");
    revisions.push_back(title.revision());
    title.reset();
    revisions.push_back(title.revision());
    EXPECT_EQ(std::ranges::adjacent_find(revisions, std::greater_equal<>()), revisions.end())
        << ::testing::PrintToString(revisions);
    EXPECT_FALSE(title);
}

// Reading a tab's page for a share, a search or another app brings back the page of a tab not
// shown since the start and reads it once loaded; a page that cannot come answers nothing.
TEST_P(BrowserTabTest, AScriptForATabNotShownYetBringsItsPageBackAndRunsOnceItHasLoaded)
{
    // The engine-less backend answers with the title of the page the tab shows. What the
    // answers fill is shared with them: a wait that fails ends the test, and the tabs it leaves
    // answer their readers as they are torn down.
    auto reading = std::make_shared<std::weak_ptr<BrowserTabView>>();
    m_scriptAnswer = [reading](const std::string& source) -> platform::Expected<platform::Value> {
        auto tab = reading->lock();
        if (source == "document.title" && tab && tab->webView())
            return platform::Value(tab->webView()->title().value_or(""));
        return platform::unexpectedError("test", 1, "no answer");
    };
    using Answers = std::vector<std::optional<std::string>>;
    auto readInto = [](const std::shared_ptr<Answers>& answers) {
        return [answers](std::optional<std::string> text) { answers->push_back(std::move(text)); };
    };
    auto answers = std::make_shared<Answers>();
    auto tab = makeTab({ .defersWebView = true });
    *reading = tab;
    tab->load(webURL("/page"), std::string("Kept title"), true);
    for (int reads = 0; reads < 2; ++reads)
        tab->evaluateClientScript("document.title", readInto(answers));
    ASSERT_NE(tab->webView(), nullptr);
    EXPECT_FALSE(tab->isPurged());
    EXPECT_TRUE(answers->empty()) << "read before the page was there";
    ASSERT_TRUE(runUntil([&] { return answers->size() == 2; }));
    EXPECT_EQ(*answers, (Answers { "Page", "Page" }));
    EXPECT_EQ(std::ranges::count(requests(), std::string("GET /page")), 1);

    // A load that replaces the awaited one (a redirect, the person's own) gives the page read.
    auto replaced = makeTab({ .defersWebView = true });
    *reading = replaced;
    replaced->load(webURL("/page"), std::nullopt, true);
    auto read = std::make_shared<Answers>();
    replaced->evaluateClientScript("document.title", readInto(read));
    replaced->load(webURL("/second"));
    ASSERT_TRUE(runUntil([&] { return !read->empty(); }));
    EXPECT_EQ(*read, (Answers { "Second" }));

    auto deadPort = vu::test::unusedLoopbackPort();
    auto unreachable = makeTab({ .defersWebView = true });
    *reading = unreachable;
    unreachable->load(*WebURL::create("http://127.0.0.1:" + std::to_string(deadPort) + "/gone"), std::nullopt, true);
    auto failed = std::make_shared<Answers>();
    unreachable->evaluateClientScript("document.title", readInto(failed));
    ASSERT_TRUE(runUntil([&] { return !failed->empty(); }));
    EXPECT_EQ(*failed, (Answers { std::nullopt }));

    // A tab torn down before its page came tells its reader so.
    auto closed = makeTab({ .defersWebView = true });
    closed->load(webURL("/page"), std::nullopt, true);
    auto dropped = std::make_shared<Answers>();
    closed->evaluateClientScript("document.title", readInto(dropped));
    closed->tearDown();
    EXPECT_EQ(*dropped, (Answers { std::nullopt }));
}

TEST_P(BrowserTabTest, AScriptAddressRunsOnlyFromTheUsersOwnInput)
{
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    auto script = *WebURL::create("javascript:document.title%3D'Changed'");
    m_scriptAnswer = [](const std::string&) { return platform::Value(); };

    tab->load(script);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(tab->webView()->title(), "Page");
    EXPECT_EQ(std::ranges::count(m_scripts, std::string("document.title='Changed'")), 0);

    tab->load(script, std::nullopt, false, std::nullopt, true);
    if (isHeadless()) {
        EXPECT_TRUE(
            runUntil([&] { return std::ranges::count(m_scripts, std::string("document.title='Changed'")) == 1; }));
    } else {
        EXPECT_TRUE(waitForTitle(*tab, "Changed"));
    }
}

TEST_P(BrowserTabTest, FilesOpenOnlyInsideTheDownloadsAndTemporaryFolders)
{
    auto downloads = *user().downloadsFolderURL();
    auto inside = BrowserTabLoadingWrite(downloads / "note.html", "<title>Inside</title>");
    auto outside = BrowserTabLoadingWrite(m_root / "elsewhere" / "secret.html", "<title>Secret</title>");
    auto escape = downloads / ".." / ".." / "elsewhere" / "secret.html";

    auto tab = makeTab();
    tab->load(WebURL(platform::URL::fileURLWithPath(inside.string())));
    ASSERT_TRUE(waitForTitle(*tab, "Inside"));

    for (const auto& path : { outside, escape }) {
        auto refused = makeTab();
        refused->load(WebURL(platform::URL::fileURLWithPath(path.string())));
        // Either refused, or looked for inside the downloads folder, where it is not.
        ASSERT_TRUE(runUntil([&] { return BrowserTabLoadingScheme(*refused) == "error" && !refused->isLoading(); }))
            << path;
        EXPECT_NE(refused->webView()->title(), "Secret");
    }
}

TEST_P(BrowserTabTest, AnAudioFileInTheDownloadsPlaysInAPlayerPageThatGoesAfterASecond)
{
    auto& clock = manualClock();
    auto downloads = *user().downloadsFolderURL();
    auto media = BrowserTabLoadingWrite(downloads / "it's a song.mp3", "ID3");
    auto player = downloads / ".__it's a song.mp3.html";

    auto tab = makeTab();
    tab->load(WebURL(platform::URL::fileURLWithPath(media.string())));
    ASSERT_TRUE(std::filesystem::exists(player));
    std::ifstream file(player);
    std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name cannot leave the attribute: its apostrophe and spaces are percent-encoded.
    EXPECT_NE(page.find("src='it%27s%20a%20song.mp3'"), std::string::npos);
    waitUntilIdle(*tab);
    clock.advance(platform::RunLoop::Duration(1.0));
    EXPECT_FALSE(std::filesystem::exists(player));
}

TEST_P(BrowserTabTest, ADelayedLoadGoesToThisTabOrToTheWindowWithItsHeaders)
{
    auto& clock = manualClock();
    auto tab = makeTab({ .isPrivate = true });
    platform::URLRequest request(*platform::URL::create(url("/second")));
    request.setValue("1", "DNT");
    tab->loadAfterDelay(request, URLDestionation::newTab);
    EXPECT_TRUE(tab->wasRedirected());
    EXPECT_TRUE(m_controller->opened.empty());
    clock.advance(platform::RunLoop::Duration(0.05));
    ASSERT_EQ(m_controller->opened.size(), 1u);
    EXPECT_EQ(m_controller->opened[0].destination, URLDestionation::newTab);
    EXPECT_EQ(m_controller->opened[0].isPrivate, true);

    tab->redirect(*platform::URL::create(url("/page")));
    clock.advance(platform::RunLoop::Duration(0.05));
    ASSERT_TRUE(waitForTitle(*tab, "Page"));
    EXPECT_EQ(tab->redirectedURLCount(), 0);
}

TEST_P(BrowserTabTest, ALoadOrAStopMeanwhileDropsTheWaitingDelayedLoad)
{
    auto& clock = manualClock();
    auto tab = makeTab();
    // A reissued request waits a moment; what the person loads in that moment must stay.
    tab->redirect(*platform::URL::create(url("/page")));
    tab->load(webURL("/second"));
    ASSERT_TRUE(waitForTitle(*tab, "Second"));
    clock.advance(platform::RunLoop::Duration(0.05));
    waitUntilIdle(*tab);
    EXPECT_EQ(tab->webView()->url()->absoluteString(), url("/second"));

    tab->redirect(*platform::URL::create(url("/page")));
    tab->stopLoading();
    clock.advance(platform::RunLoop::Duration(0.05));
    waitUntilIdle(*tab);
    EXPECT_EQ(tab->webView()->url()->absoluteString(), url("/second"));
}

TEST_P(BrowserTabTest, TitlesFallBackToTheHostAndFileNamesAreCut)
{
    auto tab = makeTab();
    EXPECT_EQ(tab->title(), "");
    EXPECT_EQ(tab->suggestedFileName(), "Unknown");
    ASSERT_TRUE(loadAndWait(*tab, "/untitled", ""));
    EXPECT_EQ(tab->title(), "127.0.0.1");

    // A tab restored with its stored title shows that title, not the bare host, until its load
    // ends; then the page's own title (here none) holds.
    auto restored = makeTab();
    restored->load(webURL("/untitled"), std::string("Stored title"));
    EXPECT_EQ(restored->title(), "Stored title");
    ASSERT_TRUE(waitForTitle(*restored, ""));
    EXPECT_TRUE(runUntil([&] { return restored->title() == "127.0.0.1"; }));
    EXPECT_EQ(tab->title(), "127.0.0.1");

    ASSERT_TRUE(loadAndWait(*tab, "/long", std::string(100, 'x')));
    EXPECT_EQ(tab->suggestedFileName(), std::string(64, 'x'));
}

TEST_P(BrowserTabTest, AFailedLoadShowsTheErrorPageWithItsAddressEncoded)
{
    auto deadPort = vu::test::unusedLoopbackPort();
    auto tab = makeTab();
    tab->load(*WebURL::create("http://127.0.0.1:" + std::to_string(deadPort) + "/a?b=1&c=2"));
    ASSERT_TRUE(runUntil([&] { return BrowserTabLoadingScheme(*tab) == "error"; }));
    auto address = tab->webView()->url()->absoluteString();
    EXPECT_TRUE(address.starts_with("error:status=-1004&msg=")) << address;
    EXPECT_NE(address.find("&url=http://127.0.0.1:" + std::to_string(deadPort) + "/a?b%3D1%26c%3D2"), std::string::npos)
        << address;
}

// A reload of an error page tries the failed address again, and so does a reload pressed while
// that try is still under way: it must not bring the error page back in its place.
TEST_P(BrowserTabTest, AReloadOfAnErrorPageTriesTheAddressAgainAlsoWhileTheTryIsUnderWay)
{
    // The page answers only once the test lets it: the try stays under way until then. The
    // server's threads share the gate, which may outlive the test by a late request.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool isOpen = false;
        void open()
        {
            {
                std::lock_guard guard(lock);
                isOpen = true;
            }
            opened.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    m_server->server().Get("/held", [gate](const httplib::Request&, httplib::Response& response) {
        std::unique_lock guard(gate->lock);
        gate->opened.wait_for(guard, std::chrono::seconds(20), [&] { return gate->isOpen; });
        response.set_content("<title>Held</title>", "text/html");
    });
    struct OpenAtEnd {
        std::shared_ptr<Gate> gate;
        ~OpenAtEnd() { gate->open(); }
    } openAtEnd { gate };
    auto tries = [&] { return std::ranges::count(requests(), std::string("GET /held")); };

    auto tab = makeTab();
    auto lost = platform::makeError("NSURLErrorDomain", -1005, "The network connection was lost.");
    tab->load(*WebURL::create(BrowserTabView::errorPageAddress(platform::URL::create(url("/held")), lost)));
    ASSERT_TRUE(runUntil([&] {
        auto shown = tab->webView()->backForwardList().currentItem();
        return BrowserTabLoadingScheme(*tab) == "error" && !tab->isLoading() && shown && shown->url().scheme() == "error";
    }));
    EXPECT_EQ(tries(), 0);

    tab->reload();
    ASSERT_TRUE(runUntil([&] { return tries() == 1; })) << "the reload tries the failed address";
    EXPECT_EQ(tab->url(), platform::URL::create(url("/held")));
    tab->reload();
    EXPECT_TRUE(runUntil([&] { return tries() == 2; })) << "a reload during the try tries again";
    gate->open();
    EXPECT_TRUE(waitForTitle(*tab, "Held"));
    EXPECT_EQ(tab->url(), platform::URL::create(url("/held")));
}

TEST(BrowserTabErrorPage, AddressesKeepTheirParametersApart)
{
    auto address = BrowserTabView::errorPageAddress(platform::URL::create("https://x.test/?q=a&r=b"),
        platform::makeError("NSURLErrorDomain", -1003, "Host & server=gone"));
    EXPECT_EQ(address, "error:status=-1003&msg=Host%20%26%20server%3Dgone&url=https://x.test/?q%3Da%26r%3Db");
    EXPECT_EQ(BrowserTabView::errorPageAddress(std::nullopt, std::nullopt), "error:status=0&msg=&url=");
}

TEST_P(BrowserTabTest, ABlockedPageOffersTheUnfilteredLoadOnlyWhileFiltersAreOn)
{
    auto tab = makeTab();
    auto address = platform::URL::create(url("/page?x=\"><script>"));
    settings().setValue(platform::Value(true), "filtersEnabled");
    tab->showBlockedPage(address);
    EXPECT_EQ(tab->pageLoadOptions().loadsInternal, address->absoluteString());
    ASSERT_TRUE(waitForTitle(*tab, "Blocked"));
    // The navigation decision let the internal load through once and used the mark up.
    EXPECT_FALSE(tab->pageLoadOptions().loadsInternal);
    if (!isHeadless()) {
        auto link = evaluate(*tab, "document.querySelector('a').getAttribute('href')");
        ASSERT_TRUE(link && link->string());
        EXPECT_EQ(*link->string(), "nofilters-" + address->absoluteString());
    }

    settings().setValue(platform::Value(false), "filtersEnabled");
    auto restricted = makeTab();
    restricted->showBlockedPage(address);
    ASSERT_TRUE(waitForTitle(*restricted, "Blocked"));
    if (!isHeadless()) {
        auto links = evaluate(*restricted, "document.querySelectorAll('a').length");
        ASSERT_TRUE(links);
        EXPECT_EQ(links->integerValue(), 0);
    }
}

TEST_P(BrowserTabTest, AProbeShowsTheFeedPageOrTheOriginalError)
{
    auto tab = makeTab();
    auto failure = platform::makeError("WebKitErrorDomain", 102, "Frame load interrupted");
    tab->probeFailedAddress(platform::URL::create(url("/feed.xml")), failure);
    ASSERT_TRUE(runUntil(
        [&] { return tab->webView()->url() == platform::URL::create(url("/feed.xml")) && !tab->isLoading(); }));
    ASSERT_FALSE(requests().empty());
    EXPECT_EQ(requests().front(), "HEAD /feed.xml");
    if (!isHeadless())
        EXPECT_TRUE(runUntil([&] { return tab->webView()->title() == "News"; }));

    auto notFeed = makeTab();
    notFeed->probeFailedAddress(platform::URL::create(url("/notfeed")), failure);
    ASSERT_TRUE(runUntil([&] { return BrowserTabLoadingScheme(*notFeed) == "error"; }));
    EXPECT_TRUE(notFeed->webView()->url()->absoluteString().starts_with("error:status=102&"));
}

TEST_P(BrowserTabTest, AVisibleTabReloadsAfterTwoCrashesInARowAndShowsTheErrorPageAfterTheThird)
{
    // The page answers only once the test lets it, so no reload finishes between the crashes.
    // The gate lives as long as the server's handler: the last reload's answer may still be on
    // its way when the test ends.
    struct Gate {
        std::mutex lock;
        std::condition_variable released;
        bool isReleased = false;
    };
    auto gate = std::make_shared<Gate>();
    m_server->server().Get("/held", [gate](const httplib::Request&, httplib::Response& response) {
        std::unique_lock guard(gate->lock);
        gate->released.wait_for(guard, std::chrono::seconds(20), [&] { return gate->isReleased; });
        response.set_content("<title>Held</title>", "text/html");
    });
    auto container = std::make_shared<platform::View>(platform::Rect { 0, 0, 800, 600 });
    auto tab = makeTab();
    tab->activate(container.get());
    auto count = [&] { return std::ranges::count(requests(), std::string("GET /held")); };
    tab->load(webURL("/held"));
    ASSERT_TRUE(runUntil([&] { return tab->webView()->url().has_value(); }));
    for (int crash = 1; crash <= 3; ++crash) {
        tab->webContentProcessDidTerminate(*tab->webView());
        EXPECT_EQ(tab->crashCount(), crash);
    }
    // The first load and two reloads; after the third crash the tab tells why the page is gone.
    // The error page's finished load starts the count of crashes again.
    ASSERT_TRUE(runUntil([&] { return BrowserTabLoadingScheme(*tab) == "error" && tab->crashCount() == 0; }));
    auto address = tab->webView()->url()->absoluteString();
    EXPECT_NE(address.find("&msg=The%20page%20stopped%20working"), std::string::npos) << address;
    EXPECT_NE(address.find("&url=" + url("/held")), std::string::npos) << address;
    {
        std::lock_guard guard(gate->lock);
        gate->isReleased = true;
    }
    gate->released.notify_all();
    EXPECT_LE(count(), 3);
    // A crash of a page that had finished loads it again at once.
    ASSERT_TRUE(loadAndWait(*tab, "/held", "Held"));
    auto loaded = count();
    tab->webContentProcessDidTerminate(*tab->webView());
    EXPECT_TRUE(runUntil([&] { return count() == loaded + 1; }));

    auto hidden = makeTab();
    hidden->webContentProcessDidTerminate(*hidden->webView());
    EXPECT_TRUE(hidden->isPurged());
}

// A page that grows without end is ended by the engine at the limit of its web process; the tab
// then tells why instead of loading the page again.
TEST_P(BrowserTabTest, APageThatPassesTheMemoryLimitEndsInTheErrorPage)
{
#if VU_HAS_WEBKITGTK
    if (GetParam().name == "webkitgtk") {
        m_engine = platform::WebKitGTKWebEngine::create({ .webProcessMemoryLimit = 384 });
        platform::WebEngine::setDefaultEngine(m_engine);
    }
#endif
    // Once loaded, 768 MB at once, in 8 MB steps.
    m_server->server().Get("/greedy", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Greedy</title><script>const kept = []; setTimeout(() => { for (let step = 0; step < 96; "
                             "++step) kept.push(new Float64Array(1 << 20).fill(step)); }, 0);</script>",
            "text/html");
    });
    auto container = std::make_shared<platform::View>(platform::Rect { 0, 0, 800, 600 });
    auto tab = makeTab();
    tab->activate(container.get());
    // The engine may end the page before its load is over.
    tab->load(webURL("/greedy"));
    if (GetParam().name == "headless") {
        ASSERT_TRUE(waitForTitle(*tab, "Greedy"));
        tab->webContentProcessDidExceedMemoryLimit(*tab->webView());
    }

    // A loaded machine takes its time to start the page's process and to fill it.
    ASSERT_TRUE(runUntil([&] { return BrowserTabLoadingScheme(*tab) == "error" && !tab->isLoading(); }, 120));
    auto address = tab->webView()->url()->absoluteString();
    EXPECT_NE(address.find("&msg=This%20page%20used%20too%20much%20memory."), std::string::npos) << address;
    EXPECT_NE(address.find("&url=" + url("/greedy")), std::string::npos) << address;
    EXPECT_EQ(std::ranges::count(requests(), std::string("GET /greedy")), 1);
}

TEST_P(BrowserTabTest, TheKioskHomePageGetsASchemeBeforeABareHost)
{
    EXPECT_EQ(BrowserTabView::homePageText(settings()), Settings::kDefaultHomePage);
    const std::pair<std::string, std::string> cases[] = {
        { "example.org", "https://example.org" },
        { "HTTP://example.org/x", "HTTP://example.org/x" },
        { "", "" },
    };
    for (const auto& [setting, expected] : cases) {
        settings().setValue(platform::Value(setting), "homePage");
        EXPECT_EQ(BrowserTabView::homePageText(settings()), expected) << setting;
    }
    // Not a kiosk tab: nothing happens.
    auto tab = makeTab();
    tab->loadHomePage();
    EXPECT_FALSE(tab->crashURL().has_value());
}

// A rule list a person imports from a file blocks at once: its script rule keeps the page's listed
// script from the server, where before the import the page ran it. (The headless engine runs no
// page script, so the page tells nothing there.)
TEST_P(BrowserTabTest, ARuleListImportedFromAFileKeepsThePagesListedScriptFromTheServer)
{
    if (isHeadless())
        GTEST_SKIP() << "the page's own script tells whether the listed one ran";
    AppTabServices services;
    TabServices::setCurrent(&services);
    settings().setValue(platform::Value(true), "filtersEnabled");
    m_server->server().Get("/scripted", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Scripted</title><script src='/listed.js'></script></head>"
                             "<body onload=\"document.title = window.ran ? 'Ran' : 'Kept out'\">Page</body></html>",
            "text/html");
    });
    m_server->server().Get("/listed.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("window.ran = true;", "application/javascript");
    });
    ASSERT_TRUE(loadAndWait(*makeTab(), "/scripted", "Ran"));

    auto list = BrowserTabLoadingWrite(m_root / "Small Block2.txt", "[Adblock Plus 2.0]\n/listed.js$script\n");
    auto screen = std::make_shared<platform::ViewController>();
    vu::test::ScreenDriver driver(screen);
    std::optional<ImportOutcome> outcome;
    user().exportImportManager().importData(
        "filter", list, std::nullopt, screen.get(), nullptr, [&](ImportOutcome answer) { outcome = answer; });
    // The question comes once a worker has read the file.
    ASSERT_TRUE(runUntil([&] { return driver.alert() != nullptr; })) << "no question";
    driver.chooseAlertAction(localizedString("Replace"));
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, ImportOutcome::imported);

    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/scripted", "Kept out"));
    EXPECT_EQ(std::ranges::count(requests(), std::string("GET /listed.js")), 1)
        << "only the load before the import fetched it";
}

// Clearing private mode's cookies deletes those the engine holds: none is left where no cookie rule
// keeps a domain, and only the kept domain's where one does.
TEST_P(BrowserTabTest, ClearingPrivateModesCookiesLeavesTheEngineOnlyTheKeptDomainsCookie)
{
    struct PrivacyServices final : AppUserServices {
        ~PrivacyServices() override { UserServices::setCurrent(nullptr); }
    } services;
    UserServices::setCurrent(&services);
    struct KeptDomains final : CookieFilters {
        std::vector<std::string> kept;
        int cookieRuleCount() const override { return static_cast<int>(kept.size()); }
        std::optional<std::vector<std::string>> keptCookieDomains() const override
        {
            return kept.empty() ? std::nullopt : std::optional(kept);
        }
        bool blocksCookiesForDomain(std::string_view) const override { return false; }
    } filters;
    auto& storage = LoadingStores::shared().webStorage(user());
    storage.setCookieFilters(&filters);
    bool opened = false;
    storage.websiteDataStore([&] { opened = true; });
    ASSERT_TRUE(runUntil([&] { return opened; }));
    for (auto* key : { "privateModeClearHistory", "privateModeClearTabsHistory", "privateModeClearSearchHistory",
             "privateModeClearDownloads", "privateModeClearHTTPAuth", "privateModeClearStorage",
             "privateModeClearCache" })
        settings().setValue(platform::Value(false), key);
    settings().setValue(platform::Value(true), "privateModeClearCookies");
    auto& cookies = storage.dataStore()->httpCookieStore();
    auto cookieDomains = [&] {
        std::optional<std::vector<std::string>> domains;
        cookies.getAllCookies([&](std::vector<platform::HTTPCookie> all) {
            domains.emplace();
            for (auto& cookie : all)
                domains->emplace_back(cookie.domain());
            std::ranges::sort(*domains);
        });
        EXPECT_TRUE(runUntil([&] { return domains.has_value(); }));
        return domains.value_or(std::vector<std::string> {});
    };

    struct Case {
        std::vector<std::string> kept;
        std::vector<std::string> left;
    };
    const Case cases[] = { { {}, {} }, { { "keep.example" }, { "keep.example" } } };
    for (auto& test : cases) {
        SCOPED_TRACE(test.kept.empty() ? "no domain kept" : test.kept.front());
        filters.kept = test.kept;
        int set = 0;
        for (auto* domain : { "keep.example", "other.example" }) {
            cookies.setCookie(*platform::HTTPCookie::create({ { platform::kHTTPCookieName, "token" },
                                  { platform::kHTTPCookieValue, "secret" }, { platform::kHTTPCookieDomain, domain },
                                  { platform::kHTTPCookiePath, "/" },
                                  { platform::kHTTPCookieExpires, platform::Date::now().addingTimeInterval(3600) } }),
                [&] { ++set; });
        }
        ASSERT_TRUE(runUntil([&] { return set == 2; }));
        ASSERT_EQ(cookieDomains(), (std::vector<std::string> { "keep.example", "other.example" }));
        bool cleared = false;
        user().clearPrivateModeData([&] { cleared = true; });
        ASSERT_TRUE(runUntil([&] { return cleared; }));
        EXPECT_EQ(cookieDomains(), test.left);
    }
}

// A site's tile handed over without a path (as another program names the site) takes its picture
// when the site's root page is visited: the snapshot waits for the address of the page's PNG icon
// (the headless engine answers the icon script as a page would, and posts no message), whose
// picture the tile then shows on the start page.
TEST_P(BrowserTabTest, AVisitedSitesTileDrawsTheSitesIcon)
{
    AppTabServices services;
    TabServices::setCurrent(&services);
    auto red = *platform::Bitmap::create(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            red->setPixel(x, y, { 220, 20, 20, 255 });
    }
    auto png = *platform::encodePNG(*red);
    m_server->server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Site</title><link rel=\"icon\" type=\"image/png\" href=\"/icon.png\">"
                             "</head><body>Welcome</body></html>",
            "text/html");
    });
    m_server->server().Get("/icon.png", [png](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    m_scriptAnswer = [&](const std::string& script) -> platform::Expected<platform::Value> {
        if (script == "getFavIcon()")
            return platform::Value(url("/icon.png"));
        return platform::unexpectedError("test", 1, "no answer");
    };
    auto root = url("/");
    root.pop_back();
    auto& tiles = user().quickstarter();
    tiles.addPage(*platform::URL::create(root), std::string("Site"), 0, true, tiles.defaultIndex(), true);
    auto id = std::string(recordText(tiles.findTile(root)->tile, "id"));
    auto iconFile = *tiles.imageFileURL(Quickstarter::ImageKind::favicon, id);

    auto tab = makeTab();
    tab->layoutIfNeeded();
    ASSERT_TRUE(loadAndWait(*tab, "/", "Site"));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(iconFile); })) << "the icon is fetched for the tile";
    EXPECT_EQ(recordText(tiles.findTile(root)->tile, "favIcon"), url("/icon.png"));
    if (isHeadless())
        return;

    settings().setValue(platform::Value(1), "quickstarterIconType");
    tab->load(*WebURL::create("quickstarter:"));
    ASSERT_TRUE(waitForTitle(*tab, "Quickstarter"));
    std::optional<platform::Value> frame;
    ASSERT_TRUE(runUntil([&] {
        auto answer = evaluate(*tab,
            "(() => { const image = document.querySelector('.tile[title=\"Site\"] img.picture');"
            " const r = image.getBoundingClientRect(); return [image.complete && image.naturalWidth > 0 ? image.src : '', r.x + r.width / 2, r.y + r.height / 2]; })()");
        if (answer && answer->array() && !(*answer)[0].stringValue().empty())
            frame = *answer;
        return frame.has_value();
    })) << "the tile's picture loaded";
    EXPECT_NE((*frame)[0].stringValue().find(id + ".fav"), std::string_view::npos) << (*frame)[0].stringValue();
    std::optional<platform::Expected<std::shared_ptr<platform::Image>>> picture;
    tab->webView()->takeSnapshot({}, [&](auto image) { picture = std::move(image); });
    ASSERT_TRUE(runUntil([&] { return picture.has_value(); }));
    ASSERT_TRUE(*picture && **picture);
    auto scale = (**picture)->scale();
    auto pixels = platform::bitmapForImage(***picture, scale);
    ASSERT_TRUE(pixels);
    auto pixel = (*pixels)->pixel(static_cast<int>((*frame)[1].realValue() * scale), static_cast<int>((*frame)[2].realValue() * scale));
    EXPECT_NEAR(pixel.red, 220, 24);
    EXPECT_NEAR(pixel.green, 20, 24);
    EXPECT_NEAR(pixel.blue, 20, 24);
    TabServices::setCurrent(nullptr);
}
