// The document viewer: help and about documents completed from the app's facts, web addresses,
// keyboard scrolling, mail links and the messages a document posts back.

#include "SettingsTestSupport.h"

#include "ui/shell/TabServices.h"
#include "foundation/locale/LocaleManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/URLOpener.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "screens/settings/DocumentViewController.h"

#if VU_HAS_WEBKITGTK
#include "foundation/storage/AppInformation.h"
#include "platform/net/support/TestServers.h"
#include "platform/web/WebEngine.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"

#include <httplib.h>

#include <atomic>
#endif

namespace vu::test {
namespace {

// Stands in for the system's URL opener: it accepts every address, notes it and reports success at
// once, so no outside program starts.
class RecordingOpener : public platform::URLOpener {
public:
    bool canOpen(const std::string&) override { return true; }
    void open(const std::string& url, std::function<void(bool)> completion) override
    {
        opened.push_back(url);
        // Calling an empty std::function throws, so a caller that passes no completion has to be
        // allowed for.
        if (completion)
            completion(true);
    }
    std::vector<std::string> opened;
};

// A viewer that remembers the requests it let through, as the sign-in view derives from it.
class RecordingViewer : public DocumentViewController {
public:
    using DocumentViewController::DocumentViewController;
    void decidePolicyForNavigationAction(platform::WebView& webView, const platform::NavigationAction& action,
        const platform::WebpagePreferences& preferences, platform::NavigationActionDecisionHandler decide) override
    {
        // The address is noted before the base class decides, so the list holds each request that
        // was asked about, whatever the decision.
        requests.push_back(action.request.url().absoluteString());
        DocumentViewController::decidePolicyForNavigationAction(webView, action, preferences, std::move(decide));
    }
    std::vector<std::string> requests;
};

// Puts a document viewer on screen with recorders in place of the mail composer and the URL
// opener. Tests write a document file, call show() and read the page text back through source().
// The recorders are registered as plain pointers in process-wide places, so the destructor has to
// unregister them before they go.
class DocumentViewer : public SettingsPanelTest {
protected:
    DocumentViewer()
    {
        TabServices::setCurrent(&m_mail);
        platform::Application::shared().setURLOpener(&m_opener);
    }
    ~DocumentViewer() override
    {
        // The driver and the navigation controller belong to the base fixture and would outlive
        // the two recorders. Releasing them here takes the viewer down while its services still
        // exist.
        m_driver.reset();
        m_navigation.reset();
        // The text size is process-wide and some tests change it. 17 is the value the tests that
        // do not set it count on.
        platform::Font::setPreferredBodyPointSize(17);
        platform::Application::shared().setURLOpener(nullptr);
        TabServices::setCurrent(nullptr);
    }

    // Makes a viewer of the given class and shows it as the root of a new navigation controller.
    // The previous screen is let go first, so a reference returned by an earlier show() must not
    // be used afterwards.
    template <typename Viewer = DocumentViewController>
    Viewer& show(std::string documentId, User* user = nullptr, DocumentViewController::ResultHandler handler = {})
    {
        auto viewer = std::make_shared<Viewer>(user, std::move(documentId), std::move(handler));
        m_driver.reset();
        m_navigation = std::make_shared<platform::NavigationController>(viewer);
        m_driver.emplace(m_navigation);
        return *viewer;
    }
    // The cast is unchecked and holds only while the headless engine makes the web views. The
    // WebKitGTK tests below therefore read their pages through evaluate() instead.
    static platform::HeadlessWebViewBackend& backend(DocumentViewController& viewer)
    {
        return static_cast<platform::HeadlessWebViewBackend&>(viewer.webView()->backend());
    }
    static const std::string& source(DocumentViewController& viewer) { return backend(viewer).documentSource(); }
    // Calls the lifecycle methods on the top screen directly, as if it had been covered and
    // uncovered. The viewer builds its page anew when it appears, which is what callers want from
    // this.
    void reappear()
    {
        auto& top = m_driver->currentScreen();
        top.viewWillDisappear(false);
        top.viewWillAppear(false);
        m_driver->settle();
    }

    RecordingMail m_mail;
    RecordingOpener m_opener;
};

// The completed text of a document that has no document type.
std::string framed(std::string_view text) { return std::string(DocumentViewController::kFramePolicy).append(text); }

// Every fact has a value of its own, so a placeholder filled from the wrong field shows in the
// result. The bundle address ends in a slash because it replaces the whole of "../" in a
// reference.
DocumentViewController::DocumentFacts sampleFacts()
{
    return { .version = "9.1", .author = "Ann Author", .email = "help@example.org", .webAddress = "example.org",
        .faqAddress = "https://example.org/faq", .socialAddress = "social.example/app", .releaseYear = 2031,
        .bundleAddress = "file:///app/resources/", .bodyPointSize = 21 };
}

TEST(DocumentCompletion, ReplacesEachPlaceholderInTheTablesOrder)
{
    struct Case {
        const char* text;
        const char* completed;
    };
    // Each text has no document type, so the expected result is framed() around it. Placeholders
    // are matched letter by letter, including the spelling facebookadress. In "%version%%version%"
    // both are replaced, and 9.1 next to 9.1 reads 9.19.1.
    const Case cases[] = {
        { "v%version% by %author%", "v9.1 by Ann Author" },
        { "<a href=\"mailto:%email%\">", "<a href=\"mailto:help@example.org\">" },
        { "%webaddress% %faqaddress% %facebookadress%", "example.org https://example.org/faq social.example/app" },
        { "© %releaseyear%", "© 2031" },
        { "<img src=\"../logo.png\"><a href=\"../x\">", "<img src=\"file:///app/resources/logo.png\"><a href=\"file:///app/resources/x\">" },
        { "<head></head>", "<head><style>body { font-size: 21px; }</style></head>" },
        // Case-sensitive, single-quoted and unquoted references are left alone.
        { "%Version% %VERSION% src='../a' src=../b", "%Version% %VERSION% src='../a' src=../b" },
        { "%version%%version%", "9.19.1" },
        // What one replacement writes is not taken for a later placeholder of the table.
        { "%author%", "Ann Author" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(DocumentViewController::completedDocument(test.text, sampleFacts(), std::nullopt),
            framed(test.completed))
            << test.text;

    auto placeholderAuthor = sampleFacts();
    placeholderAuthor.author = "%email%";
    EXPECT_EQ(DocumentViewController::completedDocument("%author%", placeholderAuthor, std::nullopt),
        framed("help@example.org"))
        << "a fact is rewritten by the placeholders that follow it in the table";
}

TEST(DocumentCompletion, PutsTheNoticeAtTheTopOfTheBodyOnly)
{
    // The notice goes directly behind the opening body tag, ahead of the document's own content.
    EXPECT_EQ(DocumentViewController::completedDocument("<html><body><p>x</p></body>", sampleFacts(), "Wait"),
        framed("<html><body><div class='info'>Wait</div><p>x</p></body>"));
    // Without a body tag there is no place for the notice, and it is left out of the text.
    EXPECT_EQ(
        DocumentViewController::completedDocument("<p>no body</p>", sampleFacts(), "Wait"), framed("<p>no body</p>"));
    // The tag is matched in lower case only, so this counts as having no body.
    EXPECT_EQ(DocumentViewController::completedDocument("<BODY>", sampleFacts(), "Wait"), framed("<BODY>"));
}

// A document type counts only ahead of other markup. Anything put before it would make a browser
// ignore it and fall back to quirks mode, so the policy follows it directly.
TEST(DocumentCompletion, PutsTheFramePolicyFirstButAfterTheDocumentType)
{
    // Made a std::string so that the cases can join it to literals with +.
    const std::string policy(DocumentViewController::kFramePolicy);
    struct Case {
        std::string text;
        std::string completed;
    };
    // The document type is found in any letter case and after leading white space, and the policy
    // goes right behind its ">", before the line break that follows. One that comes after other
    // markup, or is never closed, does not count, so the policy then goes to the very front. An
    // empty text yields the policy alone.
    const Case cases[] = {
        { "<!DOCTYPE html><html><iframe src='x'>", "<!DOCTYPE html>" + policy + "<html><iframe src='x'>" },
        { "\n <!doctype html>\n<p>", "\n <!doctype html>" + policy + "\n<p>" },
        { "<iframe src='x'><head></head>",
            policy + "<iframe src='x'><head><style>body { font-size: 21px; }</style></head>" },
        { "<p><!DOCTYPE html>", policy + "<p><!DOCTYPE html>" },
        { "<!DOCTYPE html", policy + "<!DOCTYPE html" },
        { "", policy },
    };
    for (const auto& test : cases)
        EXPECT_EQ(DocumentViewController::completedDocument(test.text, sampleFacts(), std::nullopt), test.completed)
            << test.text;
}

TEST_F(DocumentViewer, ShowsAResourceDocumentCompletedWithTheAppsFactsFromItsFolder)
{
    writeDocument("About", "<html><head><title>About it</title></head><body>%version% %releaseyear% "
                           "<img src=\"../logo.png\"></body></html>");
    // Set before show(), because the facts are read when the page is built.
    platform::Font::setPreferredBodyPointSize(19.8);
    auto& viewer = show("About");

    auto facts = DocumentViewController::currentFacts();
    EXPECT_EQ(facts.bodyPointSize, 19) << "the size is cut to a whole number";
    // The expected text is completed with the app's current facts, so the test does not depend on
    // a particular version or release year.
    EXPECT_EQ(source(viewer), DocumentViewController::completedDocument(
                                  "<html><head><title>About it</title></head><body>%version% %releaseyear% "
                                  "<img src=\"../logo.png\"></body></html>",
                                  facts, std::nullopt));
    EXPECT_NE(source(viewer).find("font-size: 19px"), std::string::npos);
    // The page's address is the language folder that holds the document, not the document file
    // itself.
    EXPECT_EQ(viewer.webView()->url()->absoluteString(),
        platform::URL::fileURLWithPath((m_root / "resources" / "en.lproj").string(), true).absoluteString());

    // The title is not expected straight after show(). The test clock has to move on and the
    // driver settle before it is checked.
    m_clock.advance(std::chrono::milliseconds(100));
    m_driver->settle();
    EXPECT_EQ(viewer.title(), "About it") << "the page's title replaces the caller's";
}

TEST_F(DocumentViewer, ShowingAgainRebuildsThePageWithTheCurrentTextSize)
{
    writeDocument("Help", "<head></head><body>v</body>");
    auto& viewer = show("Help");
    // No size was set here, so this is the 17 that the fixture restores after each test.
    EXPECT_NE(source(viewer).find("font-size: 17px"), std::string::npos);
    platform::Font::setPreferredBodyPointSize(24);
    reappear();
    EXPECT_NE(source(viewer).find("font-size: 24px"), std::string::npos);
}

TEST_F(DocumentViewer, AMissingDocumentIsABlankPageThatKeepsThePendingNotice)
{
    auto& viewer = show("Nowhere");
    // The page is empty, without even the frame policy that completing an empty text would give,
    // so a missing file is not run through the completion.
    EXPECT_EQ(source(viewer), "");
    viewer.setInfoMessage("Later");
    reappear();
    // Reappearing rendered no document, so the notice has not been used up and still waits for
    // one.
    EXPECT_EQ(viewer.infoMessage(), "Later");
}

TEST_F(DocumentViewer, ATranslationNoticeShowsInExactlyOneRendering)
{
    writeDocument("Help", "<body>text</body>");
    auto& viewer = show("Help");
    // The viewer has no user and the object is a text naming someone else, yet the notice is
    // taken.
    platform::NotificationCenter::defaultCenter().post(LocaleManager::kStartTranslation, "someone else");
    EXPECT_EQ(viewer.infoMessage(), "TranslationInProgress");
    reappear();
    // The first rendering after the notification carries the notice and uses it up, so the second
    // one below is plain again.
    EXPECT_EQ(source(viewer), framed("<body><div class='info'>TranslationInProgress</div>text</body>"));
    reappear();
    EXPECT_EQ(source(viewer), framed("<body>text</body>"));
}

TEST_F(DocumentViewer, AnUnreadableOrForeignlyEncodedDocumentStillShows)
{
    // ISO Latin 1, as an older translation may have been saved.
    writeDocument("Latin", std::string("<body>Caf\xe9</body>"));
    auto& viewer = show("Latin");
    // The byte E9 is é in ISO Latin 1. In UTF-8 it would open a three-byte sequence, and "<"
    // cannot continue one, so the file is not valid UTF-8 and has to be read in the older
    // encoding.
    EXPECT_EQ(source(viewer), framed("<body>Café</body>"));
}

TEST_F(DocumentViewer, ReloadsOnALanguageChangeForItsUserOrForEveryone)
{
    writeDocument("Help", "<body>one</body>");
    auto& ann = addCustomUser();
    auto& viewer = show("Help", &ann);
    struct Case {
        platform::NotificationObject object;
        bool reloads;
    };
    // For a viewer with a user, no object means everyone and a text has to equal the user's id.
    // The last case passes the user object itself, which does not count even though it is the same
    // user.
    const Case cases[] = {
        { {}, true },
        { ann.id(), true },
        { "another user", false },
        { &ann, false },
    };
    // The number makes each round's text unique. When no reload happens, the page still shows an
    // earlier round: after the third case it reads version 2 while the file says version 3.
    int round = 0;
    for (const auto& test : cases) {
        auto text = "<body>version " + std::to_string(++round) + "</body>";
        writeDocument("Help", text);
        platform::NotificationCenter::defaultCenter().post(LocaleManager::kLocaleHasChanged, test.object);
        m_driver->settle();
        EXPECT_EQ(source(viewer) == framed(text), test.reloads) << round;
    }

    // The same kind of object that the viewer with a user ignored above makes this one reload.
    auto& anonymous = show("Help");
    // Written after show(), so the new text can reach the page only through a reload.
    writeDocument("Help", "<body>for no user</body>");
    platform::NotificationCenter::defaultCenter().post(LocaleManager::kLocaleHasChanged, &ann);
    m_driver->settle();
    EXPECT_EQ(source(anonymous), framed("<body>for no user</body>"))
        << "a viewer without a user takes any non-text object";
}

TEST_F(DocumentViewer, AWebAddressIsLoadedAsARequestAndAnInvalidOneIsADocumentId)
{
    // The address is noted when the viewer is asked for its navigation policy, so the check needs
    // no server to answer.
    auto& web = show<RecordingViewer>("http://127.0.0.1:9/login");
    ASSERT_FALSE(web.requests.empty());
    EXPECT_EQ(web.requests.front(), "http://127.0.0.1:9/login");

    // The name starts like a web address, but the space keeps it from being a valid one, so it is
    // looked up as a document.
    writeDocument("http page", "<body>a document after all</body>");
    auto& local = show("http page");
    EXPECT_EQ(source(local), framed("<body>a document after all</body>"));
}

TEST_F(DocumentViewer, ScrollsByKeyWithinThePage)
{
    writeDocument("Help", "<body>long</body>");
    auto& viewer = show("Help");
    auto& scroll = viewer.webView()->scrollView();
    double h = scroll.frame().height();
    ASSERT_GT(h, 100);
    // The content is ten times as high as the visible part, so the largest offset is 10h - h = 9h.
    scroll.setContentSize({ scroll.frame().width(), 10 * h });
    double bottom = 9 * h;
    struct Case {
        std::string_view key;
        double from;
        double to;
    };
    // An arrow key moves 32 points and a page key nine tenths of the visible height, so page up
    // from 2h lands on 1.1h. Each move stops at the ends: down from bottom - 10 would pass the end
    // by 22 and lands on bottom, and up from 10 lands on 0.
    const Case cases[] = {
        { platform::kKeyInputEnd, 0, bottom },
        { platform::kKeyInputHome, 5 * h, 0 },
        { platform::kKeyInputDownArrow, 100, 132 },
        { platform::kKeyInputDownArrow, bottom - 10, bottom },
        { platform::kKeyInputUpArrow, 100, 68 },
        { platform::kKeyInputUpArrow, 10, 0 },
        { platform::kKeyInputPageDown, 100, 100 + 0.9 * h },
        { platform::kKeyInputPageDown, bottom - 1, bottom },
        { platform::kKeyInputPageUp, 2 * h, 1.1 * h },
        { platform::kKeyInputPageUp, 1, 0 },
    };
    for (const auto& test : cases) {
        // The horizontal offset is not zero, so a key that reset it would be noticed.
        scroll.setContentOffset({ 3, test.from });
        EXPECT_TRUE(m_driver->pressKey(test.key)) << test.key;
        EXPECT_DOUBLE_EQ(scroll.contentOffset().y, test.to) << test.key << " from " << test.from;
        EXPECT_EQ(scroll.contentOffset().x, 3) << "the horizontal position stays";
    }

    auto commands = viewer.keyCommands();
    std::vector<std::string> titles;
    for (auto& command : commands)
        titles.push_back(command->title());
    // Only the last six titles are compared, so commands listed before the scrolling ones do not
    // matter here.
    EXPECT_EQ(std::vector(titles.end() - 6, titles.end()),
        (std::vector<std::string> { "ScrollToTop", "ScrollToBottom", "ScrollLineUp", "ScrollLineDown", "ScrollPageUp",
            "ScrollPageDown" }));
}

TEST_F(DocumentViewer, MailLinksGoToTheComposerUnlessTheUserAlwaysWantsTheMailProgram)
{
    writeDocument("Help", "<body><a href='mailto:a@example.org'>mail</a></body>");
    auto& ann = addCustomUser();
    struct Case {
        User* user;
        bool defaultMailApp;
        bool composed;
    };
    // In the first case the setting is on for Ann, but the viewer has no user, so the composer is
    // still used. Only a viewer whose own user has the setting on hands the link to the opener.
    const Case cases[] = { { nullptr, true, true }, { &ann, false, true }, { &ann, true, false } };
    for (const auto& test : cases) {
        ann.settings().setBool(test.defaultMailApp, "sharingAlwaysDefaultMailApp");
        // The recorders live as long as the fixture, so both are emptied before each round to make
        // the counts below belong to one link.
        m_mail.composed.clear();
        m_opener.opened.clear();
        auto& viewer = show("Help", test.user);
        backend(viewer).activateLink(platform::URLRequest(*platform::URL::create("mailto:a@example.org")));
        m_driver->settle();
        EXPECT_EQ(m_mail.composed.size(), test.composed ? 1U : 0U);
        EXPECT_EQ(m_opener.opened.size(), test.composed ? 0U : 1U);
        // The link is handled outside the web view, so the document must not be navigated away.
        EXPECT_EQ(source(viewer), framed("<body><a href='mailto:a@example.org'>mail</a></body>")) << "the page stays";
    }
}

TEST_F(DocumentViewer, TakesDictionariesOnlyFromTheMainFrameOfItsOwnDocument)
{
    writeDocument("News", "<body>news</body>");
    std::vector<platform::Dictionary> results;
    // The handler writes to a local vector by reference. Each rejected message below is seen by
    // the vector not growing past one entry.
    auto& viewer = show("News", nullptr, [&results](const platform::Dictionary& result) { results.push_back(result); });
    auto& page = backend(viewer);
    platform::Dictionary choice { { "tabs", platform::Value(true) } };

    EXPECT_TRUE(page.postScriptMessage("VuredUvaraz", platform::ContentWorld::page(), platform::Value(choice)));
    // A message whose body is a plain text is dropped without reaching the result handler.
    page.postScriptMessage("VuredUvaraz", platform::ContentWorld::page(), platform::Value("not a dictionary"));
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results.front(), choice);

    // Starts from the main frame's data with the document's own address and changes just the flag,
    // so a rejection can only come from the flag.
    auto frame = platform::FrameInfo::mainFrame(*viewer.webView()->url());
    frame.isMainFrame = false;
    // Handed to the viewer directly, because the backend's postScriptMessage() takes no frame.
    viewer.didReceiveScriptMessage(*viewer.webView()->configuration().userContentController(),
        platform::ScriptMessage { .name = "VuredUvaraz", .body = platform::Value(choice), .frameInfo = frame });
    EXPECT_EQ(results.size(), 1U) << "an iframe of the document";

    page.activateLink(platform::URLRequest(*platform::URL::create("about:blank")));
    m_driver->settle();
    // Asserted because the next message proves something only if the page has really left the
    // document. It then comes from a main frame, but one with another address.
    ASSERT_EQ(viewer.webView()->url()->absoluteString(), "about:blank");
    page.postScriptMessage("VuredUvaraz", platform::ContentWorld::page(), platform::Value(choice));
    EXPECT_EQ(results.size(), 1U) << "a page a link led to";

    m_driver->currentScreen().viewWillDisappear(false);
    // The message handler is taken off the web view when the viewer disappears, so the content
    // controller no longer refers to it.
    EXPECT_TRUE(viewer.webView()->configuration().userContentController()->scriptMessageHandlers().empty())
        << "leaving lets the viewer go";
}

TEST_F(DocumentViewer, HasNoMessageHandlerWithoutAResultHandler)
{
    writeDocument("Help", "<body>x</body>");
    auto& viewer = show("Help");
    // The handler argument of show() was left empty, so the viewer registers nothing for scripts
    // to post to.
    EXPECT_TRUE(viewer.webView()->configuration().userContentController()->scriptMessageHandlers().empty());
}

TEST_F(DocumentViewer, SettingsRowsOpenTheirDocumentOrHelp)
{
    writeDocument("Help", "<head><title>General help</title></head><body>help</body>");
    writeDocument("HelpUsers", "<head><title>Users</title></head><body>users</body>");
    writePanel("Panel", platform::Array { section(platform::Array {
        row({ { "controller", "DocumentViewController" }, { "parameter", "HelpUsers" }, { "title", "About users" } }),
        row({ { "controller", "DocumentViewController" }, { "title", "Plain help" } }) }) });
    auto& user = addCustomUser();
    // The first row names its document in "parameter". The second has none and falls back to Help.
    // The two search texts tell the documents apart, as neither text written above contains the
    // other's word.
    for (auto [rowTitle, text] : { std::pair { "About users", "users" }, std::pair { "Plain help", "help" } }) {
        open("Panel", user);
        m_driver->tapRow(rowTitle);
        auto* viewer = top<DocumentViewController>();
        ASSERT_TRUE(viewer) << rowTitle;
        // The viewer works for the user whose settings panel is open, which decides its language
        // notices and mail links.
        EXPECT_EQ(viewer->user(), &user);
        EXPECT_NE(source(*viewer).find(text), std::string::npos) << rowTitle;
    }
}

#if VU_HAS_WEBKITGTK
// The viewer in the real engine, which labels every script message as the main frame's.
class DocumentViewerOnWebKitGTK : public DocumentViewer {
protected:
    // The engine has to be the default before show() makes the first web view. Without a display
    // create() gives null and the test is skipped, but TearDown() still runs and so must cope with
    // a null engine.
    void SetUp() override
    {
        m_engine = platform::WebKitGTKWebEngine::create();
        if (!m_engine)
            GTEST_SKIP() << "WebKitGTK needs a display (run under xvfb-run)";
        platform::WebEngine::setDefaultEngine(m_engine);
    }
    // The views go first, while their engine is still the default. The main loop then runs until
    // idle, so work left over from closing them is done before the engine itself is released with
    // the fixture.
    void TearDown() override
    {
        m_driver.reset();
        m_navigation.reset();
        platform::WebEngine::setDefaultEngine(nullptr);
        platform::RunLoop::main().runUntilIdle();
    }
    // Runs a script in the page and waits for its answer by turning the run loop. A script error,
    // or no answer in time, gives an empty value, and the second also fails the test.
    static platform::Value evaluate(DocumentViewController& viewer, std::string script)
    {
        std::optional<platform::Expected<platform::Value>> result;
        viewer.webView()->evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::page(),
            [&](platform::Expected<platform::Value> value) { result = std::move(value); });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result && *result ? **result : platform::Value();
    }

    std::shared_ptr<platform::WebKitGTKWebEngine> m_engine;
};

TEST_F(DocumentViewerOnWebKitGTK, ShowsItsDocumentAndHearsItsScriptButNoFrameInIt)
{
    TestHTTPServer server;
    // The server answers on its own threads while the test reads the count here, hence the atomic.
    std::atomic<int> frameRequests { 0 };
    server.server().Get("/frame", [&](const httplib::Request&, httplib::Response& response) {
        ++frameRequests;
        response.set_content(
            "<script>webkit.messageHandlers.VuredUvaraz.postMessage({ from: 'frame' })</script>", "text/html");
    });
    server.start();
    // The document speaks once everything in it has loaded, its frames included.
    auto frame = server.url("/frame");
    // The same address is embedded in three ways, as iframe, object and embed, so a policy that
    // stops only one of them is noticed. The load event waits for embedded content, so a message
    // from a frame would have arrived before the document's own.
    writeDocument("News",
        "<!DOCTYPE html><html><head><title>News</title></head><body><p id='version'>%version%</p>"
        "<iframe src='" + frame + "'></iframe><object type='text/html' data='" + frame + "'></object>"
        "<embed type='text/html' src='" + frame + "'><script>addEventListener('load', () => "
        "webkit.messageHandlers.VuredUvaraz.postMessage({ from: 'document' }))</script></body></html>");
    std::vector<platform::Dictionary> results;
    auto& viewer = show("News", nullptr, [&results](const platform::Dictionary& result) { results.push_back(result); });
    // Waiting for the message alone could end before the web view reports that loading is over, so
    // both are required.
    ASSERT_TRUE(runUntil([&] { return !results.empty() && !viewer.webView()->isLoading(); }));
    EXPECT_EQ(results, (std::vector { platform::Dictionary { { "from", "document" } } }));
    EXPECT_EQ(frameRequests, 0) << "no frame loads";

    // The text is read from the live page, which shows that the placeholder was filled in before
    // the engine parsed the document.
    EXPECT_EQ(evaluate(viewer, "document.getElementById('version').textContent"),
        platform::Value(AppInformation::current().shortVersionString()));
    m_clock.advance(std::chrono::milliseconds(100));
    m_driver->settle();
    EXPECT_EQ(viewer.title(), "News");
}

// A document shown again in another language (its translated copy stored) takes that copy's title.
TEST_F(DocumentViewerOnWebKitGTK, ADocumentLoadedAgainTakesItsNewTitle)
{
    writeDocument("Help", "<!DOCTYPE html><html><head><title>Help</title></head><body><h1>Help</h1></body></html>");
    auto& viewer = show("Help");
    // Each try moves the test clock on by 100 ms and lets the driver settle, since the title
    // arrives at no fixed moment in the real engine. The result is false if the title never comes
    // before runUntil() gives up.
    auto showsTitle = [&](std::string_view title) {
        return runUntil([&] {
            m_clock.advance(std::chrono::milliseconds(100));
            m_driver->settle();
            return viewer.title() == title;
        });
    };
    // The first title has to be in place before the file changes. Otherwise the later check would
    // not show that a title already taken is replaced.
    ASSERT_TRUE(showsTitle("Help"));
    writeDocument("Help", "<!DOCTYPE html><html><head><title>Ayuda</title></head><body><h1>Ayuda</h1></body></html>");
    // Posted without an object, so it is meant for everyone and the viewer, which has no user,
    // reloads the rewritten file.
    platform::NotificationCenter::defaultCenter().post(LocaleManager::kLocaleHasChanged);
    EXPECT_TRUE(showsTitle("Ayuda")) << viewer.title().value_or("");
}
#endif

} // namespace
} // namespace vu::test
