// The behaviour every web engine backend shares, written against the interface only. Each
// backend instantiates WebViewConformanceTest with its factory (HeadlessConformance.cpp).

#include "platform/web/conformance/WebViewConformance.h"

#include "platform/net/URLError.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/ContentRuleListStore.h"
#include "platform/web/Navigation.h"
#include "platform/web/URLSchemeHandler.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebKitError.h"
#include "platform/web/WebsiteDataType.h"
#include "support/LoopbackPort.h"

#include <fmt/core.h>

#include <algorithm>
#include <utility>

using namespace platform;
using vu::test::runUntil;
using vu::test::WebViewConformanceTest;

namespace {

using Events = std::vector<std::string>;

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::ranges::find(list, item) != list.end();
}

// Yields null after recording a test failure when the list does not compile. EXPECT_TRUE does not
// stop the calling test, so the caller goes on with that null. The streamed message is evaluated
// only when the expectation fails, so error() is not read from a good result.
std::shared_ptr<const ContentRuleList> compiledList(const std::string& identifier, const std::string& json)
{
    auto list = ContentRuleList::compile(identifier, json);
    EXPECT_TRUE(list) << list.error().message;
    return list ? *list : nullptr;
}

// Answers every load of its scheme with a page whose title is the address, or fails it.
class PageSchemeHandler : public URLSchemeHandler {
public:
    // While set, a started task fails with this error instead of getting a page. It has no effect
    // when answers is false, which is looked at first.
    std::optional<Error> failure;
    std::vector<std::string> started;
    int stopped { 0 };
    // False leaves a task unanswered once its address is recorded, so that a test can stop a load
    // that is still pending.
    bool answers { true };

    // Records the address before anything else, so that started also counts the tasks that are
    // failed or left pending. A page is answered entirely within this call, in the order response,
    // data, finish.
    void startURLSchemeTask(WebView&, std::shared_ptr<URLSchemeTask> task) override
    {
        started.push_back(task->request().url().absoluteString());
        if (!answers)
            return;
        if (failure) {
            (void)task->didFailWithError(*failure);
            return;
        }
        // The address goes into the markup as it is, so test addresses must hold no characters
        // that HTML treats specially. For vu-test:start the page is 7 + 13 + 8 = 28 bytes, the
        // length announced in the response. The string is a local, so the span handed over with
        // the data points to bytes that end with this call.
        std::string html = "<title>" + task->request().url().absoluteString() + "</title>";
        auto response = std::make_shared<URLResponse>(task->request().url(), "text/html", static_cast<std::int64_t>(html.size()), "utf-8");
        (void)task->didReceiveResponse(response);
        (void)task->didReceiveData(std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()));
        (void)task->didFinish();
    }
    // Only counts; the stopped task is neither finished nor failed from here.
    void stopURLSchemeTask(WebView&, URLSchemeTask&) override { ++stopped; }
};

} // namespace

// Looks at one plain load from two sides: the delegate's events in their order, and the property
// changes as observers saw them, where the title has to arrive between the start and the end of
// loading.
TEST_P(WebViewConformanceTest, LoadsAPageInTheEngineOrderAndReadsItsTitle)
{
    std::vector<std::string> observed;
    auto loadingToken = m_webView->addObserver(WebViewProperty::Loading,
        [&](WebView& view, WebViewProperty) { observed.push_back(view.isLoading() ? "loading" : "idle"); });
    // Missing and empty titles are skipped, so a backend may report a cleared title on the way
    // without breaking the comparison below.
    auto titleToken = m_webView->addObserver(WebViewProperty::Title, [&](WebView& view, WebViewProperty) {
        if (view.title() && !view.title()->empty())
            observed.push_back("title " + *view.title());
    });

    ASSERT_TRUE(loadAndWait("/page"));

    EXPECT_EQ(m_delegate->events, (Events { "action /page", "start", "response", "commit", "finish" }));
    EXPECT_EQ(m_delegate->actionTypes, std::vector { NavigationType::Other });
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/page"));
    EXPECT_EQ(m_webView->title(), "A & B");
    EXPECT_FALSE(m_webView->isLoading());
    EXPECT_EQ(m_webView->estimatedProgress(), 1.0);
    EXPECT_FALSE(m_webView->hasOnlySecureContent());
    EXPECT_EQ(m_webView->serverTrust(), nullptr);
    EXPECT_EQ(observed, (Events { "loading", "title A & B", "idle" }));
    ASSERT_TRUE(m_webView->backForwardList().currentItem());
    EXPECT_EQ(m_webView->backForwardList().currentItem()->title(), "A & B");
}

// A tab brought back and given another address at once hands the engine two loads before it
// starts the first: only the second is asked about and fetched, and it loads.
TEST_P(WebViewConformanceTest, ALoadReplacedBeforeItStartedIsNeitherAskedAboutNorFetched)
{
    m_webView->loadRequest(request("/page"));
    m_webView->loadRequest(request("/second"));
    ASSERT_TRUE(waitForLoadEnd());

    EXPECT_EQ(m_delegate->events, (Events { "action /second", "start", "response", "commit", "finish" }));
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/second"));
    EXPECT_EQ(m_webView->title(), "Second");
    EXPECT_FALSE(contains(requestedPaths(), "/page"));
}

// An address the app left for another load is loaded when the app asks for it again: after the
// engine asked about it (a tab that rewrites an address, and then rewrites it back), and after
// the newer load failed before the engine asked about the older one at all.
TEST_P(WebViewConformanceTest, AnAddressLeftForAnotherLoadLoadsWhenTheAppAsksForItAgain)
{
    // Limits the rewriting to two rounds. Asked about /page, the decider loads /second and cancels
    // (1); asked about /second, it loads /page and cancels (2); asked about /page again, the limit
    // is reached and the load is allowed. Without the limit the two addresses would replace each
    // other forever.
    int rewrites = 0;
    m_delegate->decideAction = [&](const NavigationAction& action) {
        auto path = action.request.url().path();
        if (rewrites < 2 && (path == "/page" || path == "/second")) {
            ++rewrites;
            // The new load is requested before the old action is answered, so the Cancel returned
            // next must end only the action being decided and leave the load just requested alone.
            m_webView->loadRequest(request(path == "/page" ? "/second" : "/page"));
            return NavigationActionPolicy::Cancel;
        }
        return NavigationActionPolicy::Allow;
    };
    m_webView->loadRequest(request("/page"));
    // Waits for the state of the view itself: neither of the two cancelled actions can give it
    // this title, so they cannot end the wait early.
    ASSERT_TRUE(runUntil([&] { return m_webView->title() == "A & B" && !m_webView->isLoading(); }));
    m_delegate->decideAction = nullptr;

    auto refused = fmt::format("http://127.0.0.1:{}/gone", vu::test::unusedLoopbackPort());
    // /second is replaced at once by an address that cannot be reached, so it becomes a load that
    // was requested but never finished. Asking for it again below must load it rather than take it
    // for one already under way.
    m_webView->loadRequest(request("/second"));
    m_webView->loadRequest(URLRequest(URL::create(refused).value()));
    ASSERT_TRUE(waitForLoadEnd());
    // The view must be idle as well before the next load, so that /second is asked for after the
    // failed load is over and does not merely replace it.
    ASSERT_TRUE(runUntil([&] { return !m_webView->isLoading(); }));
    ASSERT_TRUE(loadAndWait("/second"));
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/second"));
    EXPECT_EQ(m_webView->title(), "Second");
}

// One redirected load asks the delegate twice: about /redirect before the start, and about /page
// before the redirect is reported. The list item keeps both addresses, the final one as its URL
// and the requested one as its initial URL.
TEST_P(WebViewConformanceTest, PutsAServerRedirectToTheActionPolicyBeforeFollowingIt)
{
    ASSERT_TRUE(loadAndWait("/redirect"));

    EXPECT_EQ(m_delegate->events, (Events { "action /redirect", "start", "action /page", "redirect", "response", "commit", "finish" }));
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/page"));
    auto item = m_webView->backForwardList().currentItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->url().absoluteString(), url("/page"));
    EXPECT_EQ(item->initialURL().absoluteString(), url("/redirect"));
}

// The decider lets /redirect through and refuses only /page, so the cancellation comes after the
// start and must be reported as a provisional failure. A cancellation before the start, as in
// ACancelledActionStartsNothing, gives no failure at all.
TEST_P(WebViewConformanceTest, CancellingTheRedirectFailsTheProvisionalLoadAndKeepsThePage)
{
    // Gives the view a page to keep; the events are then cleared so that the comparison below
    // holds those of the redirected load alone.
    ASSERT_TRUE(loadAndWait("/second"));
    m_delegate->events.clear();
    m_delegate->decideAction = [](const NavigationAction& action) {
        return action.request.url().path() == "/page" ? NavigationActionPolicy::Cancel : NavigationActionPolicy::Allow;
    };

    // A failed load counts as an ended one too, so this wait succeeds although /page is never
    // shown.
    ASSERT_TRUE(loadAndWait("/redirect"));

    EXPECT_EQ(m_delegate->events, (Events { "action /redirect", "start", "action /page", "fail-provisional 102" }));
    EXPECT_TRUE(isWebKitError(m_delegate->lastError->error, WebKitErrorCode::FrameLoadInterruptedByPolicyChange));
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/second"));
    EXPECT_EQ(m_webView->title(), "Second");
    EXPECT_FALSE(m_webView->isLoading());
}

TEST_P(WebViewConformanceTest, ACancelledActionStartsNothing)
{
    m_delegate->actionPolicy = NavigationActionPolicy::Cancel;
    m_webView->loadRequest(request("/page"));
    ASSERT_TRUE(runUntil([&] { return !m_delegate->events.empty(); }));
    // No further event is expected, so there is no load end to wait for. Running the loop until it
    // is idle gives a wrongly started load the chance to show itself before the checks.
    RunLoop::main().runUntilIdle();

    EXPECT_EQ(m_delegate->events, (Events { "action /page" }));
    EXPECT_FALSE(m_webView->url());
    EXPECT_FALSE(m_webView->isLoading());
    EXPECT_FALSE(contains(requestedPaths(), "/page"));
}

// The response is decided after the start but before the commit. The load therefore ends in a
// provisional failure, and as nothing was committed the view has neither an address nor a list
// item.
TEST_P(WebViewConformanceTest, ACancelledResponseFailsTheProvisionalLoad)
{
    m_delegate->responsePolicy = NavigationResponsePolicy::Cancel;

    ASSERT_TRUE(loadAndWait("/page"));

    EXPECT_EQ(m_delegate->events, (Events { "action /page", "start", "response", "fail-provisional 102" }));
    EXPECT_EQ(m_delegate->lastError->failingURL->absoluteString(), url("/page"));
    EXPECT_FALSE(m_webView->url());
    EXPECT_FALSE(m_webView->backForwardList().currentItem());
}

// An action turned into a download never becomes a navigation: no start follows the action event,
// and the view keeps no address. The ten bytes of the file appear both as its contents and as a
// completed unit count of 10.
TEST_P(WebViewConformanceTest, AnActionDecidedAsDownloadWritesTheFileWhereItsDelegateSays)
{
    auto downloads = std::make_shared<vu::test::RecordingDownloadDelegate>();
    downloads->destination = m_folder / "saved.bin";
    m_delegate->downloadDelegate = downloads;
    m_delegate->actionPolicy = NavigationActionPolicy::Download;

    m_webView->loadRequest(request("/file.bin"));
    // Waits for the end of the download, since the view starts no load whose end could be awaited.
    ASSERT_TRUE(runUntil([&] { return downloads->hasEnded(); }));

    EXPECT_EQ(m_delegate->events, (Events { "action /file.bin", "action-download" }));
    ASSERT_TRUE(downloads->finished) << downloads->error->message;
    EXPECT_EQ(downloads->suggestedFilenames, std::vector<std::string> { "file.bin" });
    EXPECT_EQ(vu::test::readFile(m_folder / "saved.bin"), "0123456789");
    ASSERT_EQ(m_delegate->downloads.size(), 1u);
    EXPECT_EQ(m_delegate->downloads[0]->originalRequest().url().absoluteString(), url("/file.bin"));
    EXPECT_EQ(m_delegate->downloads[0]->completedUnitCount(), 10);
    EXPECT_FALSE(m_webView->url());
}

// Unlike a download decided at the action, this one is decided when the load has already started,
// so the load has to end first: the failure comes before the event that hands over the download.
// The download then goes on by itself, which is why the test waits twice.
TEST_P(WebViewConformanceTest, AResponseDecidedAsDownloadFailsTheLoadAndDownloads)
{
    auto downloads = std::make_shared<vu::test::RecordingDownloadDelegate>();
    downloads->destination = m_folder / "file.bin";
    m_delegate->downloadDelegate = downloads;
    m_delegate->responsePolicy = NavigationResponsePolicy::Download;

    ASSERT_TRUE(loadAndWait("/file.bin"));
    ASSERT_TRUE(runUntil([&] { return downloads->hasEnded(); }));

    EXPECT_EQ(m_delegate->events, (Events { "action /file.bin", "start", "response", "fail-provisional 102", "response-download" }));
    EXPECT_TRUE(downloads->finished);
    EXPECT_EQ(vu::test::readFile(m_folder / "file.bin"), "0123456789");
}

// The recording delegate is left without a destination, and the download must then end with an
// error rather than pick a place of its own.
TEST_P(WebViewConformanceTest, ADownloadWithoutDestinationFailsAsCancelledAndWritesNothing)
{
    auto downloads = std::make_shared<vu::test::RecordingDownloadDelegate>();
    std::shared_ptr<Download> started;
    // The download is handed over in this callback, and the delegate has to be attached here: the
    // test learns of the end through it alone.
    m_webView->startDownload(request("/file.bin"), [&](std::shared_ptr<Download> download) {
        download->setDelegate(downloads);
        started = download;
    });
    ASSERT_TRUE(runUntil([&] { return downloads->hasEnded(); }));

    ASSERT_TRUE(downloads->error);
    EXPECT_TRUE(isURLError(*downloads->error, URLErrorCode::Cancelled)) << downloads->error->message;
    EXPECT_FALSE(downloads->finished);
}

// The file is written beforehand with other contents, so an overwrite would show up as the
// server's digits in place of "mine". Which error is reported is left to the backend; only its
// presence is checked.
TEST_P(WebViewConformanceTest, ADownloadRefusesToReplaceAnExistingFile)
{
    ASSERT_TRUE(vu::test::writeFile(m_folder / "kept.bin", "mine"));
    auto downloads = std::make_shared<vu::test::RecordingDownloadDelegate>();
    downloads->destination = m_folder / "kept.bin";
    m_webView->startDownload(request("/file.bin"), [&](std::shared_ptr<Download> download) { download->setDelegate(downloads); });
    ASSERT_TRUE(runUntil([&] { return downloads->hasEnded(); }));

    EXPECT_TRUE(downloads->error);
    EXPECT_EQ(vu::test::readFile(m_folder / "kept.bin"), "mine");
}

TEST_P(WebViewConformanceTest, GoesBackAndForwardThroughTheList)
{
    // Readers that keep the list's revision (the tab session) skip a list that kept its own.
    auto revision = m_webView->backForwardList().revision();
    // Stores the current revision as the new baseline and compares it with the one before, so each
    // call answers for the time since the previous call. The call after /third thus covers two
    // loads, and every later one covers a single move.
    auto listMoved = [&] {
        auto before = std::exchange(revision, m_webView->backForwardList().revision());
        return before != revision;
    };

    ASSERT_TRUE(loadAndWait("/page"));
    EXPECT_TRUE(listMoved());
    ASSERT_TRUE(loadAndWait("/second"));
    ASSERT_TRUE(loadAndWait("/third"));
    EXPECT_TRUE(listMoved());
    EXPECT_TRUE(m_webView->canGoBack());
    EXPECT_FALSE(m_webView->canGoForward());
    // Drops the types of the three ordinary loads, so that the comparison further down sees just
    // the three moves through the list.
    m_delegate->actionTypes.clear();

    m_webView->goBack();
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_TRUE(listMoved());
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/second"));
    EXPECT_TRUE(m_webView->canGoBack());
    EXPECT_TRUE(m_webView->canGoForward());

    // The list is /page, /second, /third with /second current, so the item behind is /page. Going
    // to it leaves nothing behind and two items ahead.
    auto first = m_webView->backForwardList().backItem();
    ASSERT_TRUE(first);
    m_webView->goToBackForwardListItem(*first);
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_TRUE(listMoved());
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/page"));
    EXPECT_FALSE(m_webView->canGoBack());
    EXPECT_EQ(m_webView->backForwardList().forwardList().size(), 2u);

    m_webView->goForward();
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_TRUE(listMoved());
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/second"));
    EXPECT_EQ(m_delegate->actionTypes, (std::vector { NavigationType::BackForward, NavigationType::BackForward, NavigationType::BackForward }));

    // A new page drops the pages ahead.
    ASSERT_TRUE(loadAndWait("/page"));
    EXPECT_FALSE(m_webView->canGoForward());
    // Before this load the list was /page, /second, /third with /second current. The new /page
    // takes the place of /third, which leaves two items behind the current one and none ahead.
    EXPECT_EQ(m_webView->backForwardList().backList().size(), 2u);
}

TEST_P(WebViewConformanceTest, ReloadIsAReloadNavigationOfTheSamePage)
{
    ASSERT_TRUE(loadAndWait("/page"));
    m_delegate->actionTypes.clear();

    m_webView->reload();
    ASSERT_TRUE(waitForLoadEnd());

    EXPECT_EQ(m_delegate->actionTypes, std::vector { NavigationType::Reload });
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/page"));
    // Only one page was ever loaded, so a way back would mean that the reload had added an item
    // instead of keeping the current one.
    EXPECT_FALSE(m_webView->canGoBack());
}

// Takes the state from a view with two pages and gives it to a fresh view, which must end up on
// the second page with the first one behind it.
TEST_P(WebViewConformanceTest, SessionStateRestoresTheListInAnotherWebView)
{
    ASSERT_TRUE(loadAndWait("/page"));
    ASSERT_TRUE(loadAndWait("/second"));
    auto state = m_webView->interactionState();
    ASSERT_TRUE(state);

    auto restored = makeWebView();
    auto emptyRevision = restored->backForwardList().revision();
    // Without a second argument the view loads the restored page by itself, so the wait below is
    // for a load that the test never requests. The new view reports to the same delegate as the
    // first, which is what makes waitForLoadEnd work for it.
    restored->setInteractionState(*state);
    ASSERT_TRUE(waitForLoadEnd());
    // Two lists never share a revision, and a restored list has a new one.
    EXPECT_NE(restored->backForwardList().revision(), emptyRevision);
    EXPECT_NE(restored->backForwardList().revision(), m_webView->backForwardList().revision());

    EXPECT_EQ(restored->url()->absoluteString(), url("/second"));
    EXPECT_TRUE(restored->canGoBack());
    ASSERT_TRUE(restored->backForwardList().backItem());
    EXPECT_EQ(restored->backForwardList().backItem()->url().absoluteString(), url("/page"));
}

// The caller loads the restored page itself (with headers of its own): the view restores the
// items before it and starts no load of its own that the caller's would cut short; the caller's
// load adds the page after them once, and going back reaches the engine's restored item.
TEST_P(WebViewConformanceTest, ARestoredListWhosePageTheCallerLoadsHoldsThePageOnce)
{
    ASSERT_TRUE(loadAndWait("/page"));
    ASSERT_TRUE(loadAndWait("/second"));
    ASSERT_TRUE(loadAndWait("/third"));
    // Makes /second the current page with /third ahead of it, so that the state holds an item on
    // either side and the test can tell which of them come back.
    m_webView->goBack();
    ASSERT_TRUE(waitForLoadEnd());
    auto state = m_webView->interactionState();
    ASSERT_TRUE(state);
    auto addresses = [](const std::vector<std::shared_ptr<BackForwardListItem>>& items) {
        std::vector<std::string> result;
        for (const auto& item : items)
            result.push_back(item->url().path());
        return result;
    };

    auto restored = makeWebView();
    m_delegate->actionTypes.clear();
    // Returns the address that the caller has to load, /second, and leaves the list ending at the
    // item before it, /page. The item ahead, /third, is not restored.
    auto page = restored->setInteractionState(*state, WebView::RestoredPage::loadedByCaller);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->absoluteString(), url("/second"));
    EXPECT_FALSE(restored->isLoading());
    ASSERT_TRUE(restored->backForwardList().currentItem());
    EXPECT_EQ(restored->backForwardList().currentItem()->url().path(), "/page");
    EXPECT_TRUE(restored->backForwardList().forwardList().empty());

    restored->loadRequest(URLRequest(*page));
    ASSERT_TRUE(waitForLoadEnd());
    // A single action of the ordinary type shows that the restoring itself asked the delegate
    // nothing and that the caller's request was treated as a new page.
    EXPECT_EQ(m_delegate->actionTypes, std::vector { NavigationType::Other });
    EXPECT_EQ(restored->url()->absoluteString(), url("/second"));
    EXPECT_EQ(addresses(restored->backForwardList().backList()), std::vector<std::string> { "/page" });
    EXPECT_TRUE(restored->backForwardList().forwardList().empty());

    restored->goBack();
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(restored->url()->absoluteString(), url("/page"));
    // The list now holds /page and /second with /page current. A second entry for /second would
    // show here as an extra item ahead.
    EXPECT_EQ(addresses(restored->backForwardList().forwardList()), std::vector<std::string> { "/second" });
}

// A history of the page alone leaves the view with none until the caller's page comes.
TEST_P(WebViewConformanceTest, ARestoredPageWithoutEarlierItemsIsTheOnlyItemWhenTheCallerLoadsIt)
{
    ASSERT_TRUE(loadAndWait("/second"));
    auto state = m_webView->interactionState();
    ASSERT_TRUE(state);

    auto restored = makeWebView();
    auto page = restored->setInteractionState(*state, WebView::RestoredPage::loadedByCaller);
    ASSERT_TRUE(page);
    // The state holds /second alone and nothing comes before it, so the list stays empty until the
    // caller's load adds the page.
    EXPECT_FALSE(restored->backForwardList().currentItem());
    EXPECT_FALSE(restored->canGoBack());

    restored->loadRequest(URLRequest(*page));
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(restored->url()->absoluteString(), url("/second"));
    EXPECT_TRUE(restored->backForwardList().backList().empty());
    EXPECT_TRUE(restored->backForwardList().forwardList().empty());
}

TEST_P(WebViewConformanceTest, AFailedLoadGoesBackToTheShownAddress)
{
    ASSERT_TRUE(loadAndWait("/page"));
    m_delegate->events.clear();
    // Nothing listens on this port, so the connection is refused on the machine itself and the
    // test needs no outside network.
    auto refused = fmt::format("http://127.0.0.1:{}/gone", vu::test::unusedLoopbackPort());
    m_webView->loadRequest(URLRequest(URL::create(refused).value()));
    ASSERT_TRUE(waitForLoadEnd());

    // The three events are the action, the start and the failure. The count is asserted so that
    // the index 2 below is valid.
    ASSERT_EQ(m_delegate->events.size(), 3u);
    EXPECT_EQ(m_delegate->events[2], "fail-provisional " + std::to_string(static_cast<int>(URLErrorCode::CannotConnectToHost)));
    EXPECT_EQ(m_delegate->lastError->failingURL->path(), "/gone");
    // While the load was under way the view may have shown the new address; after the failure both
    // address and title must be those of the page still on screen.
    EXPECT_EQ(m_webView->url()->absoluteString(), url("/page"));
    EXPECT_EQ(m_webView->title(), "A & B");
}

// The error page names the failure: an engine's own word for it must not come as code 0.
TEST_P(WebViewConformanceTest, ARedirectLoopFailsAsTooManyRedirects)
{
    m_webView->loadRequest(URLRequest(URL::create(url("/loop")).value()));
    ASSERT_TRUE(waitForLoadEnd());

    ASSERT_FALSE(m_delegate->events.empty());
    // Each redirect that is followed adds events of its own, and how many are followed is up to
    // the backend, so only the last event is compared.
    EXPECT_EQ(m_delegate->events.back(), "fail-provisional " + std::to_string(static_cast<int>(URLErrorCode::HTTPTooManyRedirects)));
    ASSERT_TRUE(m_delegate->lastError);
    EXPECT_EQ(m_delegate->lastError->error.domain, kURLErrorDomain);
    EXPECT_FALSE(m_delegate->lastError->error.message.empty());
}

// The scheme is not refused up front: the delegate is still asked and the load still starts, so
// the app hears of it through the same failure path as any other load.
TEST_P(WebViewConformanceTest, AnUnknownSchemeFailsAsUnsupported)
{
    m_webView->loadRequest(URLRequest(URL::create("nosuchscheme:thing").value()));
    ASSERT_TRUE(waitForLoadEnd());

    EXPECT_EQ(m_delegate->events, (Events { "action nosuchscheme:thing", "start", "fail-provisional -1002" }));
}

// The given address is put to the delegate and becomes the address of the page, yet the server
// must see no request for it because the content is already there. The title also shows that
// entities are decoded: &lt;here&gt; becomes <here>.
TEST_P(WebViewConformanceTest, LoadsAnHTMLStringAtItsBaseAddress)
{
    auto base = URL::create(url("/base/")).value();
    m_webView->loadHTMLString("<title>Made &lt;here&gt;</title><p>text</p>", base);
    ASSERT_TRUE(waitForLoadEnd());

    EXPECT_EQ(m_delegate->events, (Events { "action /base/", "start", "response", "commit", "finish" }));
    EXPECT_EQ(m_webView->url(), base);
    EXPECT_EQ(m_webView->title(), "Made <here>");
    EXPECT_FALSE(contains(requestedPaths(), "/base/"));
}

TEST_P(WebViewConformanceTest, SchemeHandlersAnswerTheLoadsOfTheirScheme)
{
    auto handler = std::make_shared<PageSchemeHandler>();
    // The local hides the fixture's method of the same name already within its own initializer, so
    // the call has to go through this.
    auto configuration = this->configuration();
    ASSERT_TRUE(configuration.setURLSchemeHandler(handler, "vu-test"));
    auto webView = makeWebView(configuration);

    webView->loadRequest(URLRequest(URL::create("vu-test:start").value()));
    ASSERT_TRUE(waitForLoadEnd());

    EXPECT_EQ(m_delegate->events, (Events { "action vu-test:start", "start", "response", "commit", "finish" }));
    // Exactly one task is expected for one load. The title checked next can only come from the
    // handler's page, which puts the address there.
    EXPECT_EQ(handler->started, std::vector<std::string> { "vu-test:start" });
    EXPECT_EQ(webView->title(), "vu-test:start");
    EXPECT_EQ(webView->url()->absoluteString(), "vu-test:start");
}

// The same handler is asked for from two sides. An image inside a page of another scheme must not
// even start a task, while a load requested by the app itself must reach the handler.
TEST_P(WebViewConformanceTest, ALocalSchemeServesItsOwnPagesButNoPageOfAnotherScheme)
{
    auto handler = std::make_shared<PageSchemeHandler>();
    auto configuration = this->configuration();
    ASSERT_TRUE(configuration.setURLSchemeHandler(handler, "vu-local", WebViewConfiguration::SchemeAccess::local));
    // Registered in lower case and looked up in mixed case: schemes are compared without regard to
    // case.
    EXPECT_TRUE(configuration.isLocalURLScheme("VU-Local"));
    auto webView = makeWebView(configuration);

    webView->loadHTMLString("<title>Other</title><img src='vu-local:picture'>", URL::create(url("/other/")).value());
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_TRUE(handler->started.empty()) << "a page of another scheme cannot load it";

    webView->loadRequest(URLRequest(URL::create("vu-local:start").value()));
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(handler->started, std::vector<std::string> { "vu-local:start" }) << "the app itself opens it";
}

// The handler's own error must reach the delegate unchanged, with its domain and its code 42,
// rather than be turned into a general network error.
TEST_P(WebViewConformanceTest, ASchemeHandlerFailureFailsTheLoadWithItsError)
{
    auto handler = std::make_shared<PageSchemeHandler>();
    handler->failure = makeError("Test", 42, "no page here");
    auto configuration = this->configuration();
    ASSERT_TRUE(configuration.setURLSchemeHandler(handler, "vu-test"));
    auto webView = makeWebView(configuration);

    webView->loadRequest(URLRequest(URL::create("vu-test:missing").value()));
    ASSERT_TRUE(waitForLoadEnd());

    EXPECT_EQ(m_delegate->events, (Events { "action vu-test:missing", "start", "fail-provisional 42" }));
    EXPECT_EQ(m_delegate->lastError->error.domain, "Test");
}

TEST_P(WebViewConformanceTest, StoppingAPendingSchemeLoadStopsItsTask)
{
    auto handler = std::make_shared<PageSchemeHandler>();
    // Keeps the task open, so that there is still something to stop when stopLoading is called.
    handler->answers = false;
    auto configuration = this->configuration();
    ASSERT_TRUE(configuration.setURLSchemeHandler(handler, "vu-test"));
    auto webView = makeWebView(configuration);

    webView->loadRequest(URLRequest(URL::create("vu-test:slow").value()));
    // The handler must have received the task first; stopping any earlier could end the load
    // before there was a task, and the count of stopped tasks would stay 0.
    ASSERT_TRUE(runUntil([&] { return !handler->started.empty(); }));
    webView->stopLoading();
    // The engine tells of the cancelled load from its other processes, a little later.
    ASSERT_TRUE(runUntil([&] { return !webView->isLoading(); }));

    EXPECT_EQ(handler->stopped, 1);
    EXPECT_EQ(m_delegate->events.back(), "fail-provisional -999");
    EXPECT_FALSE(webView->isLoading());
}

// Schemes are compared without regard to case, so "File" is refused just like "file" would be.
// "Error" is not one of the engine's own schemes and is accepted once; a second handler for
// "error" is refused, and the lookup of "ERROR" still finds the first.
TEST_P(WebViewConformanceTest, ConfigurationsRefuseHandlersForTheEngineSchemesAndASecondHandler)
{
    auto configuration = this->configuration();
    auto handler = std::make_shared<PageSchemeHandler>();
    EXPECT_FALSE(configuration.setURLSchemeHandler(handler, "https"));
    EXPECT_FALSE(configuration.setURLSchemeHandler(handler, "File"));
    EXPECT_TRUE(configuration.setURLSchemeHandler(handler, "Error"));
    EXPECT_FALSE(configuration.setURLSchemeHandler(std::make_shared<PageSchemeHandler>(), "error"));
    EXPECT_EQ(configuration.urlSchemeHandler("ERROR"), handler);
}

// The filter matches addresses that end in /second, and the resource type limits it to documents.
// The block takes effect after the action is allowed and the load has started, hence the start
// before the failure, but before anything is sent, hence no request at the server.
TEST_P(WebViewConformanceTest, ARuleListThatBlocksTheDocumentFailsTheLoadBeforeAnyRequest)
{
    auto configuration = this->configuration();
    configuration.userContentController()->addContentRuleList(
        compiledList("blocker", R"([{"trigger":{"url-filter":"/second$","resource-type":["document"]},"action":{"type":"block"}}])"));
    auto webView = makeWebView(configuration);

    webView->loadRequest(request("/second"));
    ASSERT_TRUE(waitForLoadEnd());

    EXPECT_EQ(m_delegate->events, (Events { "action /second", "start", "fail-provisional 104" }));
    EXPECT_TRUE(isWebKitError(m_delegate->lastError->error, WebKitErrorCode::FrameLoadBlockedByContentRuleList));
    EXPECT_EQ(m_delegate->lastError->failingURL->absoluteString(), url("/second"));
    EXPECT_FALSE(contains(requestedPaths(), "/second"));
}

// The filter .* matches every address, so the resource type alone decides: the image is blocked,
// while the document, script and style sheet get through.
TEST_P(WebViewConformanceTest, ARuleListBlocksTheSubresourcesItNames)
{
    auto configuration = this->configuration();
    configuration.userContentController()->addContentRuleList(
        compiledList("images", R"([{"trigger":{"url-filter":".*","resource-type":["image"]},"action":{"type":"block"}}])"));
    auto webView = makeWebView(configuration);

    webView->loadRequest(request("/with-resources"));
    ASSERT_TRUE(waitForLoadEnd());
    // The requests for the script and the style sheet show that the page's resources really were
    // being fetched, so a missing /ad.png is not just a page that loaded nothing.
    ASSERT_TRUE(runUntil([&] { return contains(requestedPaths(), "/app.js") && contains(requestedPaths(), "/style.css"); }));

    EXPECT_EQ(m_delegate->events.back(), "finish");
    EXPECT_FALSE(contains(requestedPaths(), "/ad.png"));
}

// The tab puts a page's rule lists in place while it decides on the page's navigation (a
// subscribed list added since the last page), then allows it: that same load must be filtered.
TEST_P(WebViewConformanceTest, ARuleListAddedWhileTheActionIsDecidedFiltersThatLoad)
{
    auto configuration = this->configuration();
    auto webView = makeWebView(configuration);
    // Compiled before the load, so that the decision below only has to put the finished list in
    // place.
    auto list = compiledList("images", R"([{"trigger":{"url-filter":".*","resource-type":["image"]},"action":{"type":"block"}}])");
    m_delegate->decideAction = [&](const NavigationAction&) {
        // The view was made from this configuration earlier, so the test holds only if both reach
        // the same controller: the change has to count for a view that already exists, and for the
        // very load being decided.
        configuration.userContentController()->removeAllContentRuleLists();
        configuration.userContentController()->addContentRuleList(list);
        return NavigationActionPolicy::Allow;
    };

    webView->loadRequest(request("/with-resources"));
    ASSERT_TRUE(waitForLoadEnd());
    ASSERT_TRUE(runUntil([&] { return contains(requestedPaths(), "/app.js") && contains(requestedPaths(), "/style.css"); }));

    EXPECT_EQ(m_delegate->events.back(), "finish");
    EXPECT_FALSE(contains(requestedPaths(), "/ad.png"));
}

TEST_P(WebViewConformanceTest, RemovingTheRuleListLetsTheDocumentLoadAgain)
{
    auto configuration = this->configuration();
    // The filter has no resource type and no anchors, so any address containing "page" is blocked,
    // the document /page among them.
    auto list = compiledList("blocker", R"([{"trigger":{"url-filter":"page"},"action":{"type":"block"}}])");
    configuration.userContentController()->addContentRuleList(list);
    auto webView = makeWebView(configuration);
    webView->loadRequest(request("/page"));
    ASSERT_TRUE(waitForLoadEnd());
    // The block has to be seen working first; otherwise the successful load after the removal
    // would prove nothing.
    ASSERT_EQ(m_delegate->events.back(), "fail-provisional 104");

    configuration.userContentController()->removeContentRuleList(*list);
    webView->loadRequest(request("/page"));
    ASSERT_TRUE(waitForLoadEnd());

    EXPECT_EQ(m_delegate->events.back(), "finish");
    EXPECT_EQ(webView->title(), "A & B");
}

TEST_P(WebViewConformanceTest, ARuleListThatDoesNotCompileFailsInTheStoreAndKeepsTheStoredOne)
{
    auto store = ContentRuleListStore::storeWithFolder(m_folder / "ContentRuleLists");
    // Two layers: the optional tells whether the callback has come, the Expected inside it whether
    // the compilation succeeded. That is why *first is tested for success and **found is the list
    // itself.
    std::optional<Expected<std::shared_ptr<const ContentRuleList>>> first;
    std::optional<Expected<std::shared_ptr<const ContentRuleList>>> second;
    // One after the other: a compilation that a newer one of the list comes after keeps nothing.
    store->compileContentRuleList("list", R"([{"trigger":{"url-filter":"ads"},"action":{"type":"block"}}])", [&](auto result) { first = result; });
    ASSERT_TRUE(runUntil([&] { return first.has_value(); }));
    store->compileContentRuleList("list", R"([{"trigger":{"url-filter":"ads"},"action":{"type":"hide"}}])", [&](auto result) { second = result; });
    ASSERT_TRUE(runUntil([&] { return second.has_value(); }));

    ASSERT_TRUE(*first);
    ASSERT_FALSE(*second);
    EXPECT_TRUE(isWebViewError(second->error(), WebViewErrorCode::ContentRuleListStoreCompileFailed));
    // The message names the rule by its position, counted from one, so the only rule of the list
    // is rule 1.
    EXPECT_EQ(second->error().message, "Rule list compilation failed: Invalid action type. (rule 1)");

    std::optional<Expected<std::shared_ptr<const ContentRuleList>>> found;
    store->lookUpContentRuleList("list", [&](auto result) { found = result; });
    ASSERT_TRUE(runUntil([&] { return found.has_value(); }));
    ASSERT_TRUE(*found);
    // The failed compilation used the same identifier, so finding one rule here shows that the
    // list stored first is still in place.
    EXPECT_EQ((**found)->ruleCount(), 1u);
}

TEST_P(WebViewConformanceTest, TheDataStoreListsRemovesCookiesAndOtherDataBySite)
{
    auto configuration = this->configuration();
    // A folder of the test's own means that the store starts empty and the single record below can
    // only come from the load of /cookie.
    configuration.setWebsiteDataStore(WebsiteDataStore::dataStoreInFolder(m_folder / "store"));
    auto store = configuration.websiteDataStore();
    auto webView = makeWebView(configuration);
    webView->loadRequest(request("/cookie"));
    ASSERT_TRUE(waitForLoadEnd());

    // Turns the callback into a return value by running the loop until the records arrive. If they
    // never come, a failure is recorded and an empty vector returned.
    auto fetch = [&] {
        std::optional<std::vector<WebsiteDataRecord>> records;
        store->fetchDataRecordsOfTypes(WebsiteDataStore::allWebsiteDataTypes(), [&](auto result) { records = std::move(result); });
        EXPECT_TRUE(runUntil([&] { return records.has_value(); }));
        return records.value_or(std::vector<WebsiteDataRecord> {});
    };
    auto records = fetch();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].displayName, "127.0.0.1");
    EXPECT_TRUE(records[0].dataTypes.contains(kWebsiteDataTypeCookies));

    bool removed = false;
    // Removes by record first, taking the site from the records fetched above and only the cookies
    // from its data.
    store->removeDataOfTypes({ kWebsiteDataTypeCookies }, records, [&] { removed = true; });
    ASSERT_TRUE(runUntil([&] { return removed; }));
    // A record for the site may remain because of other kinds of data, so the check is for the
    // cookie kind and not for an empty result.
    for (auto& record : fetch())
        EXPECT_FALSE(record.dataTypes.contains(kWebsiteDataTypeCookies));

    removed = false;
    // The second way of removing goes by date: with the distant past as its start it covers
    // everything stored, so no record of any kind may be left.
    store->removeDataOfTypes(WebsiteDataStore::allWebsiteDataTypes(), Date::distantPast(), [&] { removed = true; });
    ASSERT_TRUE(runUntil([&] { return removed; }));
    EXPECT_TRUE(fetch().empty());
}

// A removal since the epoch (as the users' deletions ask) is one of all time, and one since an hour
// ago takes a cookie set now: the engine keeps no cookie either way, with or without other kinds.
TEST_P(WebViewConformanceTest, RemovingCookiesSinceTheEpochOrAnHourAgoLeavesNone)
{
    struct Case {
        const char* name;
        Date since;
        std::set<std::string> types;
    };
    // The cases vary the start of the period and the kinds of data separately, so that a backend
    // that handles one combination by a path of its own is caught. The last starts 3600 seconds
    // before now, which includes the cookie set during the test.
    const Case cases[] = {
        { "every kind since the epoch", Date::fromTimeIntervalSince1970(0), WebsiteDataStore::allWebsiteDataTypes() },
        { "cookies since the epoch", Date::fromTimeIntervalSince1970(0), { kWebsiteDataTypeCookies } },
        { "every kind since an hour ago", Date::now().addingTimeInterval(-3600),
            WebsiteDataStore::allWebsiteDataTypes() },
    };
    int run = 0;
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto configuration = this->configuration();
        // The counter is raised before use, so the folders are store1, store2 and store3. A cookie
        // that survives one case cannot be counted in the next.
        configuration.setWebsiteDataStore(
            WebsiteDataStore::dataStoreInFolder(m_folder / fmt::format("store{}", ++run)));
        auto store = configuration.websiteDataStore();
        auto webView = makeWebView(configuration);
        webView->loadRequest(request("/cookie"));
        ASSERT_TRUE(waitForLoadEnd());
        auto cookieCount = [&] {
            // The optional keeps "no answer yet" apart from "no cookies": a count of 0 is a valid
            // answer and must end the wait.
            std::optional<std::size_t> count;
            store->httpCookieStore().getAllCookies([&](auto cookies) { count = cookies.size(); });
            EXPECT_TRUE(runUntil([&] { return count.has_value(); }));
            return count.value_or(0);
        };
        // The cookie must be there before the removal, or the 0 expected afterwards would pass
        // without anything having been removed.
        ASSERT_EQ(cookieCount(), 1u);

        bool removed = false;
        store->removeDataOfTypes(test.types, test.since, [&] { removed = true; });
        ASSERT_TRUE(runUntil([&] { return removed; }));
        EXPECT_EQ(cookieCount(), 0u);
    }
}

TEST_P(WebViewConformanceTest, TwoWebViewsOfOneStoreShareCookiesAndANonPersistentStoreDoesNot)
{
    auto shared = configuration();
    shared.setWebsiteDataStore(WebsiteDataStore::dataStoreInFolder(m_folder / "user"));
    auto first = makeWebView(shared);
    first->loadRequest(request("/cookie"));
    ASSERT_TRUE(waitForLoadEnd());

    std::optional<std::vector<HTTPCookie>> sameUser;
    // Asks for the store of the same folder anew instead of using the one in the configuration.
    // The cookie set through the first view must be found by way of the folder alone.
    WebsiteDataStore::dataStoreInFolder(m_folder / "user")->httpCookieStore().getAllCookies([&](auto cookies) { sameUser = cookies; });
    std::optional<std::vector<HTTPCookie>> privateCookies;
    m_webView->configuration().websiteDataStore()->httpCookieStore().getAllCookies([&](auto cookies) { privateCookies = cookies; });
    // Both answers come through callbacks and in no fixed order, so one wait covers the two.
    ASSERT_TRUE(runUntil([&] { return sameUser && privateCookies; }));

    ASSERT_EQ(sameUser->size(), 1u);
    EXPECT_EQ((*sameUser)[0].name(), "session");
    // The fixture's own view uses a different store, so the cookie from the shared folder must not
    // appear in it.
    EXPECT_TRUE(privateCookies->empty());
}
