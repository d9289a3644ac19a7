// What only the headless backend does: read pages without running them, answer scripts
// through a responder, and stand in for what a page would do.

#include "platform/net/URLError.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewChangeObserver.h"
#include "platform/ui/Window.h"
#include "platform/web/FindInteraction.h"
#include "platform/web/Navigation.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/UIDelegate.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HTMLDocument.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Notes how navigations end: successes are counted, and of the failures the latest is kept.
class EndingDelegate : public NavigationDelegate {
public:
    int finished { 0 };
    std::optional<NavigationError> failure;
    bool terminated { false };
    void didFinishNavigation(WebView&, Navigation*) override { ++finished; }
    void didFailProvisionalNavigation(WebView&, Navigation*, const NavigationError& error) override { failure = error; }
    void webContentProcessDidTerminate(WebView&) override { terminated = true; }
};

// Only messages that want no reply are stored in bodies. One that wants a reply is answered at
// once with its own text and a "!", so a test can tell the two paths apart.
class RecordingHandler : public ScriptMessageHandler {
public:
    std::vector<Value> bodies;
    void didReceiveScriptMessage(UserContentController&, const ScriptMessage& message) override { bodies.push_back(message.body); }
    void didReceiveScriptMessageWithReply(UserContentController&, const ScriptMessage& message, ScriptMessageReply reply) override
    {
        reply(Value(std::string(message.body.stringValue()) + "!"));
    }
};

// Answers a page's request for a window with a new view and keeps both for the test to compare.
class WindowOpener : public UIDelegate {
public:
    std::shared_ptr<WebView> opened;
    std::optional<NavigationAction> action;
    std::shared_ptr<WebView> createWebView(WebView&, const WebViewConfiguration& configuration, const NavigationAction& request,
        const WindowFeatures&) override
    {
        action = request;
        // The configuration handed in is passed on unchanged, which is how the new view comes to
        // share the data store of the view that opened it.
        opened = WebView::create({ {}, { 100, 100 } }, configuration);
        return opened;
    }
};

// Sets up a 400 by 300 view on a headless engine; the frame, snapshot and PDF sizes expected below
// follow from that size.
struct HeadlessWebViewTest : ::testing::Test {
    HeadlessWebViewTest()
    {
        WebViewConfiguration configuration;
        // Nothing is kept on disk, so one test's website data cannot show up in another.
        configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
        webView = WebView::create({ {}, { 400, 300 } }, configuration, engine);
        webView->setNavigationDelegate(delegate);
    }
    // The cast is unchecked and holds because the view is made with the headless engine rather
    // than the default one.
    HeadlessWebViewBackend& backend() { return static_cast<HeadlessWebViewBackend&>(webView->backend()); }
    // Loads and script answers are delivered through the main run loop, so tests call this before
    // looking at results.
    void run() { RunLoop::main().runUntilIdle(); }

    // The engine and the delegate are declared ahead of the view, so the view is destroyed first
    // and both outlast it.
    std::shared_ptr<HeadlessWebEngine> engine = std::make_shared<HeadlessWebEngine>();
    std::shared_ptr<EndingDelegate> delegate = std::make_shared<EndingDelegate>();
    std::shared_ptr<WebView> webView;
};

} // namespace

// The markup is uneven on purpose: tags in both cases, attributes with double, single or no
// quotes, a title inside a comment and an image tag inside a script's string. The last two must
// not be taken for the real thing.
TEST(HTMLDocument, ReadsTheTitleSubresourcesAndText)
{
    auto document = HTMLDocument::parse(R"(<!-- <title>not this</title> --><HTML><head>
        <TITLE>  Fish &amp;
           Chips &#233;&#x21; &bogus; </TITLE>
        <link rel="stylesheet" href="/a.css"><link rel=preload href="/skip.js"><link rel="shortcut icon" href='/i.ico'>
        <script src="/s.js"></script><script>var x = "<img src=/not-an-image.png>";</script>
        </head><body><p>One &lt;two&gt;</p><img alt="x" src=/pic.png></body></HTML>)");

    // Runs of white space, the line break included, become one space and the ends are trimmed.
    // "&#233;" becomes the UTF-8 bytes c3 a9 and "&#x21;" a "!", while the unknown "&bogus;" stays
    // as written.
    EXPECT_EQ(document.title(), "Fish & Chips \xc3\xa9! &bogus;");
    // Document order is kept, from head to body. The preload link is left out, and "shortcut icon"
    // counts as an image because one of its words is "icon".
    EXPECT_EQ(document.subresources(), (std::vector<HTMLSubresource> { { "/a.css", ContentResourceType::StyleSheet },
                                           { "/i.ico", ContentResourceType::Image }, { "/s.js", ContentResourceType::Script },
                                           { "/pic.png", ContentResourceType::Image } }));
    EXPECT_EQ(document.text(), "One <two>");
    // A missing title is an empty optional, not an empty string.
    EXPECT_FALSE(HTMLDocument::parse("<p>no title</p>").title());
}

TEST_F(HeadlessWebViewTest, ScriptsFailAsUnsupportedUnlessAResponderAnswers)
{
    std::optional<Expected<Value>> result;
    webView->evaluateJavaScript("document.title", std::nullopt, ContentWorld::page(), [&](Expected<Value> value) { result = value; });
    EXPECT_FALSE(result) << "The answer comes later, as the engine's does";
    run();
    // Two layers are checked: the optional says that an answer came, and the Expected inside it
    // that the answer is an error.
    ASSERT_TRUE(result && !*result);
    EXPECT_NE(result->error().message.find("not supported by this backend"), std::string::npos);

    std::vector<HeadlessWebViewBackend::JavaScriptRequest> requests;
    // The requests are copied out so that their fields can be checked after the run. From here on
    // the responder's value is the script's result; no script text is run.
    backend().setScriptResponder([&](WebView&, const HeadlessWebViewBackend::JavaScriptRequest& request) -> Expected<Value> {
        requests.push_back(request);
        return Value(42);
    });
    result.reset();
    webView->callAsyncJavaScript("return a", Dictionary { { "a", Value(1) } }, std::nullopt, ContentWorld::defaultClient(),
        [&](Expected<Value> value) { result = value; });
    run();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, Value(42));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].isAsyncFunction);
    // The world and the arguments have to reach the responder as the caller gave them.
    EXPECT_EQ(requests[0].world, ContentWorld::defaultClient());
    EXPECT_EQ(requests[0].arguments.at("a"), Value(1));
}

// Bars over the view's edges leave the page the rest of the view, through resizes too, and the
// whole view once they go.
TEST_F(HeadlessWebViewTest, ThePageIsLaidOutInTheRoomTheObscuredInsetsLeave)
{
    webView->setObscuredContentInsets({ 50, 0, 20, 0 });
    // The insets take 50 from the top and 20 from the bottom: 300 - 50 - 20 leaves 230, starting
    // at y 50.
    EXPECT_EQ(webView->scrollView().frame(), (Rect { { 0, 50 }, { 400, 230 } }));
    webView->setFrame({ { 0, 0 }, { 500, 400 } });
    // The insets are not set again after the resize, yet still apply: 400 - 70 = 330.
    EXPECT_EQ(webView->scrollView().frame(), (Rect { { 0, 50 }, { 500, 330 } }));
    webView->setObscuredContentInsets({});
    EXPECT_EQ(webView->scrollView().frame(), (Rect { { 0, 0 }, { 500, 400 } }));
}

// A handler is registered for a name and a world together, and the result of postScriptMessage()
// tells whether one was found for both.
TEST_F(HeadlessWebViewTest, PageMessagesReachTheHandlerOfTheirNameAndWorld)
{
    auto handler = std::make_shared<RecordingHandler>();
    auto& controller = *webView->configuration().userContentController();
    ASSERT_TRUE(controller.addScriptMessageHandler(handler, ContentWorld::page(), "VuredUvaraz"));
    ASSERT_TRUE(controller.addScriptMessageHandlerWithReply(handler, ContentWorld::defaultClient(), "VuredUvarazInternal"));
    // The name is already taken in this world, so a second registration is refused even for the
    // same handler.
    EXPECT_FALSE(controller.addScriptMessageHandler(handler, ContentWorld::page(), "VuredUvaraz"));

    EXPECT_TRUE(backend().postScriptMessage("VuredUvaraz", ContentWorld::page(), Value("print")));
    // The name exists in the page's world only, so the message finds nobody and "lost" must not
    // appear among the bodies.
    EXPECT_FALSE(backend().postScriptMessage("VuredUvaraz", ContentWorld::defaultClient(), Value("lost")));
    std::optional<Expected<Value>> reply;
    EXPECT_TRUE(backend().postScriptMessage("VuredUvarazInternal", ContentWorld::defaultClient(), Value("hi"), [&](auto answer) { reply = answer; }));

    // "hi" is missing here because it went down the reply path, which stores nothing.
    EXPECT_EQ(handler->bodies, std::vector { Value("print") });
    ASSERT_TRUE(reply && *reply);
    EXPECT_EQ(**reply, Value("hi!"));

    // Handlers are held weakly: one that went away is no longer reached.
    controller.removeScriptMessageHandler("VuredUvaraz", ContentWorld::page());
    EXPECT_FALSE(backend().postScriptMessage("VuredUvaraz", ContentWorld::page(), Value("print")));
    handler.reset();
    // This registration was never removed; the message fails only because the test held the last
    // reference to the handler.
    EXPECT_FALSE(backend().postScriptMessage("VuredUvarazInternal", ContentWorld::defaultClient(), Value("hi")));
}

TEST_F(HeadlessWebViewTest, AFileOutsideTheReadAccessFolderIsRefused)
{
    vu::test::TemporaryFolder folder;
    ASSERT_TRUE(vu::test::writeFile(folder / "inside" / "page.html", "<title>Inside</title>"));
    ASSERT_TRUE(vu::test::writeFile(folder / "outside.html", "<title>Outside</title>"));
    // The folder the page may read from; both loads below are given the same one.
    auto inside = URL::fileURLWithPath((folder / "inside").string(), true);

    webView->loadFileURL(URL::fileURLWithPath((folder / "inside" / "page.html").string()), inside);
    run();
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(webView->title(), "Inside");

    // As text this path begins with the permitted folder, but its ".." leads out again, so a plain
    // comparison of prefixes would let it through.
    webView->loadFileURL(URL::fileURLWithPath((folder / "inside" / ".." / "outside.html").string()), inside);
    run();
    ASSERT_TRUE(delegate->failure);
    EXPECT_EQ(delegate->failure->error.code, -1102);
    // A refused load never replaces the page, so the title of the first one is still there.
    EXPECT_EQ(webView->title(), "Inside");
}

TEST_F(HeadlessWebViewTest, ATerminatedContentProcessLeavesNoAddressButKeepsTheHistory)
{
    webView->loadHTMLString("<title>Page</title>", URL::create("https://example.com/").value());
    run();
    ASSERT_EQ(webView->title(), "Page");

    // The effects are checked without running the loop, so the delegate has to be told before this
    // call returns.
    backend().terminateWebContentProcess();

    EXPECT_TRUE(delegate->terminated);
    EXPECT_FALSE(webView->url());
    EXPECT_FALSE(webView->title());
    // The current history item survives the loss of the page, and it is what lets reload() find
    // the address again.
    EXPECT_TRUE(webView->backForwardList().currentItem());
    webView->reload();
    run();
    EXPECT_EQ(webView->url()->absoluteString(), "https://example.com/");
}

TEST_F(HeadlessWebViewTest, AWindowThePageOpensComesFromTheUIDelegateAndLoadsTheRequest)
{
    // With no UI delegate nobody can supply a view, so the page gets none.
    EXPECT_FALSE(backend().openWindow(URLRequest(URL::create("about:blank").value())));
    auto opener = std::make_shared<WindowOpener>();
    webView->setUIDelegate(opener);

    auto opened = backend().openWindow(URLRequest(URL::create("about:blank").value()));
    run();

    ASSERT_TRUE(opened);
    EXPECT_EQ(opened, opener->opened);
    // An action for a new window has no target frame, as the frame does not exist yet.
    EXPECT_FALSE(opener->action->targetFrame);
    EXPECT_EQ(opened->url()->absoluteString(), "about:blank");
    // Both views share one data store, so the opened page sees the same session as its opener.
    EXPECT_EQ(opened->configuration().websiteDataStore(), webView->configuration().websiteDataStore());
}

// The find bar is the presenter's: the interaction tells it each time the bar is to show or hide,
// and only then.
TEST_F(HeadlessWebViewTest, TheFindInteractionTellsThePresenterWhenItsBarShowsOrHides)
{
    // Counts the reports that carry a value change and lets the other kinds of view change pass.
    struct Recorder : ViewChangeObserver {
        int changes { 0 };
        void viewDidChange(View&, ViewChanges what) override { changes += (what & kViewChangeValue) ? 1 : 0; }
    } recorder;
    auto window = std::make_shared<Window>(Rect { {}, { 400, 300 } });
    // The observer hangs on the window, so the view has to be inside it for its changes to be
    // heard.
    window->addSubview(webView);
    window->setChangeObserver(&recorder);
    FindInteraction find(*webView);
    find.presentFindNavigator();
    EXPECT_TRUE(find.isFindNavigatorVisible());
    EXPECT_EQ(recorder.changes, 1);
    find.presentFindNavigator();
    EXPECT_EQ(recorder.changes, 1) << "already shown";
    // With the bar showing, a new text is reported as well, taking the count from 1 to 2; the
    // dismissal then makes it 3.
    find.setSearchText("term");
    EXPECT_EQ(recorder.changes, 2);
    find.dismissFindNavigator();
    EXPECT_FALSE(find.isFindNavigatorVisible());
    EXPECT_EQ(recorder.changes, 3);
    find.dismissFindNavigator();
    EXPECT_EQ(recorder.changes, 3) << "already hidden";
    // The window holds a bare pointer to a local, so it is made to let go before the locals are
    // destroyed.
    window->setChangeObserver(nullptr);
}

// The bar says where the search stands only once the page has answered the text in the field: a
// text just typed shows nothing yet, not "Not found".
TEST_F(HeadlessWebViewTest, TheFindBarShowsAPositionOnlyForTheTextThePageAnswered)
{
    // The page has three matches, which is where the "of 3" below comes from.
    webView->loadHTMLString("<p>word word word</p>", std::nullopt);
    run();
    FindInteraction find(*webView);
    find.presentFindNavigator();
    find.setSearchText("word");
    EXPECT_EQ(find.matchPositionText(), std::nullopt) << "nothing asked yet";
    find.findNext();
    // The search has been sent but the loop has not run, so the old silence has to hold.
    EXPECT_EQ(find.matchPositionText(), std::nullopt) << "the page has not answered";
    run();
    ASSERT_TRUE(find.matchPositionText());
    EXPECT_TRUE(find.matchPositionText()->starts_with("1 of")) << *find.matchPositionText();
    // A page that cannot tell where its match stands: the steps count round the matches, and a
    // new search's first step backwards stands on the last.
    find.setSearchText("WORD");
    find.findPrevious();
    run();
    EXPECT_EQ(find.matchPositionText(), "3 of 3");
    // Starting from 3, a step back gives 2, a step on gives 3, and one more goes past the end and
    // round to 1.
    for (auto [backwards, position] : { std::pair { true, "2 of 3" }, { false, "3 of 3" }, { false, "1 of 3" } }) {
        if (backwards)
            find.findPrevious();
        else
            find.findNext();
        run();
        EXPECT_EQ(find.matchPositionText(), position);
    }
    find.setSearchText("absent");
    EXPECT_EQ(find.matchPositionText(), std::nullopt) << "a new text, not answered yet";
    find.findNext();
    run();
    EXPECT_EQ(find.matchPositionText(), "Not found");
    // An empty field is no search, so the "Not found" of the text before it has to go as well.
    find.setSearchText("");
    EXPECT_EQ(find.matchPositionText(), std::nullopt);
}

TEST_F(HeadlessWebViewTest, CapturesFindTextAndDescribeThePage)
{
    webView->loadHTMLString("<title>T</title><p>Hello World</p>", std::nullopt);
    run();
    std::optional<FindResult> caseless, exact;
    // The default options ignore case, so "hello" finds "Hello"; the second search asks for case
    // and misses it.
    webView->find("hello", {}, [&](FindResult result) { caseless = result; });
    webView->find("hello", { .caseSensitive = true }, [&](FindResult result) { exact = result; });
    std::optional<Expected<std::shared_ptr<Image>>> snapshot;
    webView->takeSnapshot({ .snapshotWidth = 200 }, [&](auto image) { snapshot = image; });
    std::optional<Expected<Data>> pdf;
    webView->createPDF({}, [&](auto data) { pdf = data; });
    // All four requests are under way by now, and this one run has to bring every answer.
    run();

    EXPECT_TRUE(caseless->matchFound);
    EXPECT_FALSE(exact->matchFound);
    ASSERT_TRUE(snapshot && *snapshot);
    // Only the width was given, so the height follows the view's shape: 300 * 200 / 400 = 150.
    EXPECT_EQ((**snapshot)->size(), (Size { 200, 150 }));
    ASSERT_TRUE(pdf && *pdf);
    std::string text((*pdf)->begin(), (*pdf)->end());
    EXPECT_TRUE(text.starts_with("%PDF-1.4")) << text;
    // With no area asked for, the PDF page takes the size of the whole view.
    EXPECT_NE(text.find("/MediaBox [0 0 400 300]"), std::string::npos);
}
