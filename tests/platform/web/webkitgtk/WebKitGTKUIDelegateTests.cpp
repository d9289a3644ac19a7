/*
 * Drives real pages into asking the app for something and checks both what the delegates are asked
 * and what the page or the load makes of the answer. The two recording delegates write down each
 * request and answer from fields or callbacks that the tests set. load() waits for the navigation
 * delegate to report a finish or a failure, so that delegate must be set before a load starts.
 * Some answers are deliberately given twice, to check that only the first one counts.
 */
#if VU_HAS_WEBKITGTK

// What the real engine asks of the UI and navigation delegates: new windows, script dialogs,
// HTTP authentication and the trust of a server's certificate.

#include "platform/net/URLError.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Trust.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/UIDelegate.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include "support/TemporaryFolder.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace platform;
using vu::test::runUntil;
using vu::test::TemporaryFolder;
using vu::test::TestCertificates;
using vu::test::TestHTTPServer;

namespace {

class RecordingUIDelegate : public UIDelegate {
public:
    // Makes the web view of a new window; nothing refuses it.
    std::function<std::shared_ptr<WebView>(const WebViewConfiguration&)> makeWindow;
    std::vector<std::string> openedURLs;
    int closeCount { 0 };
    // One entry for each dialog in the order asked, its kind first, such as "confirm:Sure?"; a
    // prompt adds its default text.
    std::vector<std::string> panels;
    bool confirmAnswer { true };
    // No value means the prompt was dismissed, which the page reads as null.
    std::optional<std::string> promptAnswer;
    // When set, the alert's completion is kept here instead of being called.
    bool holdsAlert { false };
    // Stays callable after it has been called, so a test can answer the same alert twice.
    std::function<void()> heldAlert;

    std::shared_ptr<WebView> createWebView(WebView&, const WebViewConfiguration& configuration,
        const NavigationAction& action, const WindowFeatures&) override
    {
        // Noted before the answer, so refused windows are listed too. A null view is the refusal.
        openedURLs.push_back(action.request.url().absoluteString());
        return makeWindow ? makeWindow(configuration) : nullptr;
    }
    void webViewDidClose(WebView&) override { ++closeCount; }
    void runJavaScriptAlertPanel(
        WebView&, const std::string& message, const FrameInfo&, std::function<void()> completion) override
    {
        panels.push_back("alert:" + message);
        if (holdsAlert)
            heldAlert = std::move(completion);
        else
            completion();
    }
    void runJavaScriptConfirmPanel(
        WebView&, const std::string& message, const FrameInfo&, std::function<void(bool)> completion) override
    {
        panels.push_back("confirm:" + message);
        completion(confirmAnswer);
        // The second answer is the opposite of the first. With confirmAnswer false the page must
        // still read false, although true follows at once.
        completion(!confirmAnswer);
    }
    void runJavaScriptTextInputPanel(WebView&, const std::string& message,
        const std::optional<std::string>& defaultText, const FrameInfo&,
        std::function<void(std::optional<std::string>)> completion) override
    {
        // The dash marks a prompt without default text, which an empty string could not be told
        // from.
        panels.push_back("prompt:" + message + ":" + defaultText.value_or("-"));
        completion(promptAnswer);
    }
};

class RecordingNavigationDelegate : public NavigationDelegate {
public:
    // Left empty, challenges get the default handling. When set, the function takes over the
    // completion and has to call it, or the load stays waiting.
    std::function<void(const URLAuthenticationChallenge&, AuthChallengeCompletion)> onChallenge;
    std::vector<URLAuthenticationChallenge> challenges;
    int finishCount { 0 };
    std::optional<NavigationError> failure;
    bool committedWithTrust { false };
    // Addresses of the actions for a new window (no target frame), which are cancelled when asked.
    std::vector<std::string> newWindowActions;
    bool cancelsNewWindows { false };

    void decidePolicyForNavigationAction(
        WebView&, const NavigationAction& action, const WebpagePreferences& preferences, NavigationActionDecisionHandler decide) override
    {
        // A missing target frame is how an action for a new window is recognised.
        bool newWindow = !action.targetFrame;
        if (newWindow)
            newWindowActions.push_back(action.request.url().absoluteString());
        // Only new windows are cancelled, and only on request, so the opener's own load passes in
        // both settings.
        decide(newWindow && cancelsNewWindows ? NavigationActionPolicy::Cancel : NavigationActionPolicy::Allow, preferences);
    }

    void didReceiveAuthenticationChallenge(
        WebView&, const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) override
    {
        // Recorded before the answer, so the list is complete even when the handler completes at
        // once.
        challenges.push_back(challenge);
        if (onChallenge)
            onChallenge(challenge, std::move(completion));
        else
            completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
    }
    void didCommitNavigation(WebView& webView, Navigation*) override
    {
        // Sampled inside the callback, because reading the trust after the load could not show
        // whether it was there by the commit.
        committedWithTrust = webView.serverTrust() != nullptr;
    }
    void didFinishNavigation(WebView&, Navigation*) override { ++finishCount; }
    void didFailProvisionalNavigation(WebView&, Navigation*, const NavigationError& error) override { failure = error; }

    // Once true it stays true, since nothing resets the count or the failure. A delegate used for
    // a second load() would end that wait at once, so the tests make a new one for each view.
    bool isDone() const { return finishCount > 0 || failure.has_value(); }
};

class WebKitGTKUIDelegateTest : public vu::test::WebKitGTKTest {
protected:
    // Returns void because ASSERT_TRUE requires it. A failed wait leaves only this function; the
    // calling test carries on with its next line.
    static void load(WebView& webView, RecordingNavigationDelegate& delegate, const std::string& address)
    {
        webView.loadRequest(URLRequest(URL::create(address).value()));
        ASSERT_TRUE(runUntil([&] { return delegate.isDone(); }));
    }

    // A page that opens windows, with delegates that record what it asks.
    struct Opener {
        std::shared_ptr<WebView> webView;
        std::shared_ptr<RecordingNavigationDelegate> navigation { std::make_shared<RecordingNavigationDelegate>() };
        std::shared_ptr<RecordingUIDelegate> ui { std::make_shared<RecordingUIDelegate>() };
    };
    Opener loadOpener(const std::string& address)
    {
        // Only the view is given; both delegates come from their default initialisers.
        Opener opener { makeWebView() };
        opener.webView->setNavigationDelegate(opener.navigation);
        load(*opener.webView, *opener.navigation, address);
        // Set after the load, which needs only the navigation delegate. A page that opens windows
        // while loading must have its UI delegate earlier.
        opener.webView->setUIDelegate(opener.ui);
        return opener;
    }
};

void serveTitledPage(TestHTTPServer& server, const std::string& path, const std::string& title)
{
    // The title is captured by value because the server calls the handler after this function has
    // returned.
    server.server().Get(path, [title](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>" + title + "</title><body>" + title + "</body>", "text/html");
    });
}

TEST_F(WebKitGTKUIDelegateTest, WindowOpenLoadsInTheDelegatesWebViewAndRefusingOpensNothing)
{
    TestHTTPServer server;
    serveTitledPage(server, "/opener", "Opener");
    serveTitledPage(server, "/popup", "Popup");
    server.start();
    auto page = loadOpener(server.url("/opener"));
    auto& opener = page.webView;
    auto& ui = page.ui;

    // Refused: the page's window.open gets nothing back.
    EXPECT_EQ(evaluate(*opener, "window.open('" + server.url("/popup") + "') === null"), Value(true));
    // The refused request still reached the delegate once, with its full address.
    EXPECT_EQ(ui->openedURLs, std::vector<std::string> { server.url("/popup") });

    std::shared_ptr<WebView> popup;
    ui->makeWindow = [&](const WebViewConfiguration& configuration) {
        // Uses the configuration handed over with the request, not a new one, and keeps the view
        // in popup so the test can look at it once window.open returns.
        popup = WebView::create({ { 0, 0 }, { 400, 300 } }, configuration, m_engine);
        // The popup reports to the same delegate, so its window.close() shows up in the closeCount
        // checked below.
        popup->setUIDelegate(ui);
        return popup;
    };
    // The comparison with null is made in the page, so the result is a boolean and not a window
    // object.
    EXPECT_EQ(evaluate(*opener, "window.open('" + server.url("/popup") + "') !== null"), Value(true));
    ASSERT_TRUE(popup);
    waitForPage(*popup, "Popup");
    EXPECT_EQ(popup->url()->absoluteString(), server.url("/popup"));
    EXPECT_EQ(evaluate(*popup, "window.opener.document.title"), Value("Opener")) << "the window knows its opener";

    evaluate(*popup, "window.close()");
    // The callback only counts; the view itself lives on until the test lets go of it.
    ASSERT_TRUE(runUntil([&] { return ui->closeCount == 1; }));
    // The two pages share a web process: letting the window go leaves the opener working.
    popup.reset();
    // Runs what the release has queued, so the opener is asked about its title only afterwards.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(evaluate(*opener, "document.title"), Value("Opener"));
}

TEST_F(WebKitGTKUIDelegateTest, ALinkToANewWindowIsPutToTheNavigationPolicyBeforeTheUIDelegate)
{
    TestHTTPServer server;
    serveTitledPage(server, "/opener", "Opener");
    server.start();
    auto page = loadOpener(server.url("/opener"));
    auto& opener = page.webView;
    auto& navigation = page.navigation;
    auto& ui = page.ui;

    // A link to a new window; window.open goes to the UI delegate straight away.
    auto followLink = [&] {
        // The braces give the constant a scope of its own; without them the second call would
        // declare link again in the same page and throw. The relative address resolves against the
        // opener's server.
        evaluate(*opener, "{ const link = document.createElement('a'); link.href = '/popup'; link.target = '_blank'; "
                          "document.body.appendChild(link); link.click(); }");
    };
    navigation->cancelsNewWindows = true;
    followLink();
    ASSERT_TRUE(runUntil([&] { return !navigation->newWindowActions.empty(); }));
    // Lets queued work run, so a UI request wrongly made after the cancel would show up before the
    // list is checked for being empty.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(navigation->newWindowActions, std::vector<std::string> { server.url("/popup") });
    EXPECT_TRUE(ui->openedURLs.empty());

    navigation->cancelsNewWindows = false;
    followLink();
    // makeWindow is not set, so the window is refused after it has been noted, and no page has to
    // be served at /popup.
    ASSERT_TRUE(runUntil([&] { return !ui->openedURLs.empty(); }));
    // One action from each round: being allowed does not skip the policy question.
    EXPECT_EQ(navigation->newWindowActions.size(), 2u);
}

TEST_F(WebKitGTKUIDelegateTest, APageOpensWindowsByItselfOnlyWhenThePreferencesAllowIt)
{
    TestHTTPServer server;
    server.server().Get("/opens", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Opens</title><script>window.open('/popup')</script>", "text/html");
    });
    serveTitledPage(server, "/popup", "Popup");
    server.start();
    for (bool allowed : { false, true }) {
        auto configuration = nonPersistentConfiguration();
        // Each round sets the preference on a new configuration before the view is made from it.
        configuration.preferences().javaScriptCanOpenWindowsAutomatically = allowed;
        auto webView = makeWebView(std::move(configuration));
        auto navigation = std::make_shared<RecordingNavigationDelegate>();
        auto ui = std::make_shared<RecordingUIDelegate>();
        webView->setNavigationDelegate(navigation);
        // The script opens its window while the page loads, so this delegate has to be in place
        // before load() and not after it.
        webView->setUIDelegate(ui);
        load(*webView, *navigation, server.url("/opens"));

        // The request is made during the load that load() waited for, so the count is read without
        // another wait. A blocked window does not reach the delegate at all.
        EXPECT_EQ(ui->openedURLs.size(), allowed ? 1u : 0u) << "allowed: " << allowed;
    }
}

TEST_F(WebKitGTKUIDelegateTest, ScriptDialogsReachTheDelegateAndThePageReadsTheAnswers)
{
    auto webView = makeWebView();
    loadHTML(*webView, "<title>Dialogs</title>", "Dialogs");

    // Without a UI delegate each panel is dismissed at once.
    EXPECT_EQ(
        evaluate(*webView, "alert('a'); [confirm('b'), prompt('c', 'd')]"), Value(Array { Value(false), Value() }));

    auto ui = std::make_shared<RecordingUIDelegate>();
    webView->setUIDelegate(ui);
    struct Case {
        bool confirmAnswer;
        std::optional<std::string> promptAnswer;
        Value expected;
    };
    // The first case accepts both dialogs; the second declines both, and the missing text arrives
    // as an empty Value.
    const Case cases[] = {
        { true, "Ann", Value(Array { Value(true), Value("Ann") }) },
        { false, std::nullopt, Value(Array { Value(false), Value() }) },
    };
    for (const auto& testCase : cases) {
        // One delegate serves both cases, so entries of the first would spoil the comparison in
        // the second.
        ui->panels.clear();
        ui->confirmAnswer = testCase.confirmAnswer;
        ui->promptAnswer = testCase.promptAnswer;
        EXPECT_EQ(evaluate(*webView, "alert('Hello'); [confirm('Sure?'), prompt('Name?', 'Bob')]"), testCase.expected);
        EXPECT_EQ(ui->panels, (std::vector<std::string> { "alert:Hello", "confirm:Sure?", "prompt:Name?:Bob" }));
    }

    // Answered later: the page waits until then.
    ui->holdsAlert = true;
    std::optional<Expected<Value>> result;
    // Called directly because the evaluate() helper returns the result itself, and none can come
    // before the test calls heldAlert().
    webView->evaluateJavaScript("alert('Wait'); 'after'", std::nullopt, ContentWorld::page(),
        [&](Expected<Value> value) { result = std::move(value); });
    ASSERT_TRUE(runUntil([&] { return ui->heldAlert != nullptr; }));
    // Gives a result that came too early the chance to arrive, so the check that follows means
    // something.
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(result);
    ui->heldAlert();
    // A second answer to the same alert must do no harm: the script still ends with "after".
    ui->heldAlert();
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, Value("after"));
}

void serveBasicAuthentication(TestHTTPServer& server)
{
    server.server().Get("/files", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") == "Basic YW5uOnMzY3JldA==") { // ann:s3cret
            response.set_content("<title>Welcome</title>", "text/html");
            return;
        }
        // Missing and wrong credentials both end here. The 401 status with its WWW-Authenticate
        // header is what brings up a challenge, and the body is what the page shows when no
        // credential follows.
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"Files\"");
        response.set_content("<title>Who are you?</title>", "text/html");
    });
}

TEST_F(WebKitGTKUIDelegateTest, ABasicAuthenticationPageLoadsWithTheDelegatesCredential)
{
    TestHTTPServer server;
    serveBasicAuthentication(server);
    server.start();
    auto webView = makeWebView();
    auto navigation = std::make_shared<RecordingNavigationDelegate>();
    webView->setNavigationDelegate(navigation);
    navigation->onChallenge = [](const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) {
        // The first challenge has a failure count of 0 and gets the wrong password; the server
        // refuses it, and the next challenge has a count of 1 and gets the right one. That makes
        // the two challenges counted below.
        auto password = challenge.previousFailureCount() == 0 ? "wrong" : "s3cret";
        completion(AuthChallengeDisposition::UseCredential,
            URLCredential("ann", password, URLCredentialPersistence::ForSession));
    };
    load(*webView, *navigation, server.url("/files"));
    EXPECT_FALSE(navigation->failure);
    EXPECT_EQ(webView->title(), "Welcome");
    ASSERT_EQ(navigation->challenges.size(), 2u);
    const auto& space = navigation->challenges.front().protectionSpace();
    EXPECT_EQ(space.authenticationMethod(), kURLAuthenticationMethodHTTPBasic);
    EXPECT_EQ(space.host(), "127.0.0.1");
    EXPECT_EQ(space.port(), server.port());
    // The realm is the quoted text of the server's header, without the quotes.
    EXPECT_EQ(space.realm(), "Files");
    EXPECT_EQ(navigation->challenges[0].previousFailureCount(), 0);
    EXPECT_EQ(navigation->challenges[1].previousFailureCount(), 1);
}

TEST_F(WebKitGTKUIDelegateTest, CancellingTheChallengeFailsTheLoadAndRejectingShowsTheServersAnswer)
{
    TestHTTPServer server;
    serveBasicAuthentication(server);
    server.start();
    struct Case {
        AuthChallengeDisposition disposition;
        bool fails;
        // Compared only when the load does not fail; the cancelled case leaves it empty.
        const char* title;
    };
    const Case cases[] = {
        { AuthChallengeDisposition::CancelAuthenticationChallenge, true, "" },
        { AuthChallengeDisposition::RejectProtectionSpace, false, "Who are you?" },
        { AuthChallengeDisposition::PerformDefaultHandling, false, "Who are you?" },
    };
    for (const auto& testCase : cases) {
        auto webView = makeWebView();
        auto navigation = std::make_shared<RecordingNavigationDelegate>();
        webView->setNavigationDelegate(navigation);
        navigation->onChallenge = [&](const URLAuthenticationChallenge&, AuthChallengeCompletion completion) {
            completion(testCase.disposition, std::nullopt);
            // This late credential would open the page. If it counted, the load would end with the
            // title "Welcome" instead of failing or showing the 401 page.
            completion(AuthChallengeDisposition::UseCredential,
                URLCredential("ann", "s3cret", URLCredentialPersistence::None));
        };
        load(*webView, *navigation, server.url("/files"));
        // A scoped enum cannot be streamed as it is, so failure messages show its number.
        auto disposition = static_cast<int>(testCase.disposition);
        // Without a credential the load ends after one question; the server's 401 does not lead to
        // a second.
        EXPECT_EQ(navigation->challenges.size(), 1u) << disposition;
        // Has to be fatal, because the failing case reads the error from the optional right after
        // it.
        ASSERT_EQ(navigation->failure.has_value(), testCase.fails) << disposition;
        // Without a credential the load still finishes, with the 401 page as its content. Its
        // title gets a wait of its own, since the end of the load does not promise it.
        if (testCase.fails)
            EXPECT_TRUE(isURLError(navigation->failure->error, URLErrorCode::Cancelled))
                << navigation->failure->error.message;
        else
            EXPECT_TRUE(runUntil([&] { return webView->title() == testCase.title; })) << disposition;
    }
}

TEST_F(WebKitGTKUIDelegateTest, ASelfSignedPageFailsWithTheCertificateErrorUnlessTheDelegateTrustsIt)
{
    // Declared first and so destroyed last, after the server that was given files from this
    // folder.
    TemporaryFolder folder;
    TestCertificates certificates(folder.path());
    // The certificate and key make this an HTTPS server, and no authority vouches for a
    // certificate that signed itself.
    TestHTTPServer server(certificates.selfSignedCertificateFile, certificates.selfSignedKeyFile);
    serveTitledPage(server, "/", "Secret");
    server.start();
    auto address = server.url("/");
    // Made for the same host but from another certificate, so only the certificate tells it from
    // the trust in the challenge.
    auto otherTrust = Trust::create({ Certificate::fromPEM(certificates.serverPEM).value() }, "127.0.0.1");

    enum class Answer { DefaultHandling, Cancel, OtherTrust, ThisTrust };
    struct Case {
        Answer answer;
        // Not compared for ThisTrust, whose load must succeed; Unknown only fills the place there.
        URLErrorCode failure;
    };
    const Case cases[] = {
        { Answer::DefaultHandling, URLErrorCode::ServerCertificateUntrusted },
        { Answer::Cancel, URLErrorCode::Cancelled },
        { Answer::OtherTrust, URLErrorCode::ServerCertificateUntrusted },
        { Answer::ThisTrust, URLErrorCode::Unknown },
    };
    for (const auto& testCase : cases) {
        auto label = static_cast<int>(testCase.answer);
        auto webView = makeWebView();
        auto navigation = std::make_shared<RecordingNavigationDelegate>();
        webView->setNavigationDelegate(navigation);
        // Keeps the very trust object from the challenge, so it can be compared with the view's
        // after the load.
        std::shared_ptr<Trust> accepted;
        navigation->onChallenge = [&](const URLAuthenticationChallenge& challenge, AuthChallengeCompletion completion) {
            switch (testCase.answer) {
            case Answer::DefaultHandling:
                return completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
            case Answer::Cancel:
                return completion(AuthChallengeDisposition::CancelAuthenticationChallenge, std::nullopt);
            case Answer::OtherTrust:
                // Using a credential is not enough by itself: one that carries a different trust
                // must fail just as the default handling does.
                return completion(AuthChallengeDisposition::UseCredential, URLCredential(otherTrust));
            case Answer::ThisTrust:
                accepted = challenge.protectionSpace().serverTrust();
                return completion(AuthChallengeDisposition::UseCredential, URLCredential(accepted));
            }
        };
        load(*webView, *navigation, address);
        // Whatever the answer, the delegate is asked once. The checks up to the certificate's name
        // hold for each case, since the question comes before the answer.
        ASSERT_EQ(navigation->challenges.size(), 1u) << label;
        const auto& space = navigation->challenges.front().protectionSpace();
        EXPECT_EQ(space.authenticationMethod(), kURLAuthenticationMethodServerTrust) << label;
        ASSERT_TRUE(space.serverTrust()) << label;
        EXPECT_EQ(space.serverTrust()->certificates().front().subjectSummary(), "self-signed.test") << label;

        // The three answers that do not accept the certificate share these checks and differ only
        // in the error code.
        if (testCase.answer != Answer::ThisTrust) {
            ASSERT_TRUE(navigation->failure) << label;
            EXPECT_TRUE(isURLError(navigation->failure->error, testCase.failure))
                << label << ": " << navigation->failure->error.message;
            ASSERT_TRUE(navigation->failure->failingURL) << label;
            EXPECT_EQ(navigation->failure->failingURL->absoluteString(), address) << label;
            // A load that failed before its commit leaves no trust on the view, though the
            // challenge carried one.
            EXPECT_FALSE(webView->serverTrust()) << label;
            continue;
        }
        EXPECT_FALSE(navigation->failure) << navigation->failure->error.message;
        // The finish has been seen already; the title may follow it, so it is waited for.
        EXPECT_TRUE(runUntil([&] { return webView->title() == "Secret"; }));
        ASSERT_TRUE(webView->serverTrust());
        EXPECT_TRUE(navigation->committedWithTrust) << "the trust is set before the commit is told";
        EXPECT_EQ(webView->serverTrust()->certificates().front().subjectSummary(), "self-signed.test");
        // Shared pointers compare by address, so this asks for the same object and not merely an
        // equal certificate.
        EXPECT_EQ(webView->serverTrust(), accepted) << "the trust the delegate accepted";
        // The page is plain text over HTTPS and pulls in nothing else, so no part of it comes over
        // an insecure connection.
        EXPECT_TRUE(webView->hasOnlySecureContent());
    }
}

} // namespace

#endif
