// The web sign-in view: the account's handler takes its redirect, which then never loads; every
// other navigation is the document viewer's.

#include "screens/accounts/WebLoginViewController.h"

#include "ui/shell/TabServices.h"
#include "foundation/net/support/CannedHTTPServer.h"
#include "platform/ui/NavigationController.h"
#include "platform/web/WebView.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "screens/settings/SettingsTestSupport.h"

#if VU_HAS_WEBKITGTK
#include "platform/web/WebEngine.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"
#endif

namespace vu::test {
namespace {

// Makes m_mail the current tab services for the fixture's lifetime, so a mail link that reaches
// the document viewer ends up in a list the test can read.
class WebLogin : public SettingsPanelTest {
protected:
    WebLogin() { TabServices::setCurrent(&m_mail); }
    ~WebLogin() override
    {
        // The screen goes before the services it may call. The global pointer is cleared here
        // because m_mail is destroyed right after this body.
        m_driver.reset();
        m_navigation.reset();
        TabServices::setCurrent(nullptr);
    }

    // Shows the sign-in page; the handler takes every address of the scheme and records it.
    WebLoginViewController& show(std::string address, std::string_view scheme)
    {
        // The scheme is copied into a string, as the viewer keeps the handler longer than the
        // caller's view of the text has to last.
        auto handler = [this, scheme = std::string(scheme)](const platform::URL& url) {
            // Noted before the scheme is checked: "asked" holds refused addresses as well, "taken"
            // just the accepted ones.
            asked.push_back(url.absoluteString());
            if (url.scheme() != scheme)
                return false;
            taken.push_back(url.absoluteString());
            return true;
        };
        auto viewer = std::make_shared<WebLoginViewController>(handler, nullptr, std::move(address));
        // The old driver goes before its navigation controller is replaced. The new controller
        // owns the viewer, so the returned reference is good until the next show().
        m_driver.reset();
        m_navigation = std::make_shared<platform::NavigationController>(viewer);
        m_driver.emplace(m_navigation);
        return *viewer;
    }
    // The cast holds because this fixture's tests run on the headless engine; it would be wrong
    // with another backend.
    static platform::HeadlessWebViewBackend& backend(WebLoginViewController& viewer)
    {
        return static_cast<platform::HeadlessWebViewBackend&>(viewer.webView()->backend());
    }

    RecordingMail m_mail;
    std::vector<std::string> asked;
    std::vector<std::string> taken;
};

// The headless engine follows only HTTP redirects itself, so here the page leads to the
// service's redirect as its script would; the real engine's test below follows a server redirect.
TEST_F(WebLogin, TheServicesRedirectIsTakenWholeAndNeverLoads)
{
    // One redirect has a host and a path, the other nothing but text after the colon. The "%2B"
    // has to arrive still encoded, as decoding it would change the code.
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "db-k3y", "db-k3y://2/token?code=a%2Bb&state=s1" },
        { "vantupocketresult", "vantupocketresult:done?status=1" },
    };
    CannedHTTPServer server([](const ReceivedRequest&) -> std::optional<std::string> {
        return CannedHTTPServer::response(200, "<title>Sign in</title>");
    });
    for (const auto& [scheme, redirect] : cases) {
        // The lists belong to the fixture, so the addresses of the previous case have to go first.
        asked.clear();
        taken.clear();
        auto& viewer = show(server.url("/authorize"), scheme);
        ASSERT_TRUE(runUntil([&] { return viewer.webView()->url() && !viewer.webView()->isLoading(); }));
        EXPECT_EQ(asked, std::vector<std::string> { server.url("/authorize") }) << "the sign-in page loads";

        // NavigationType::Other stands for a navigation that no tapped link caused, like one made
        // by a script.
        backend(viewer).activateLink(platform::URLRequest(*platform::URL::create(redirect)), platform::NavigationType::Other);
        m_driver->settle();
        EXPECT_EQ(taken, std::vector<std::string> { std::string(redirect) }) << "with its whole query";
        EXPECT_EQ(viewer.webView()->url()->absoluteString(), server.url("/authorize")) << "the redirect never loads";
    }
}

TEST_F(WebLogin, OtherNavigationsAreTheDocumentViewersIncludingMailLinks)
{
    // The title holds the requested path, so the pages of the flow differ from each other.
    CannedHTTPServer server([](const ReceivedRequest& request) -> std::optional<std::string> {
        return CannedHTTPServer::response(200, "<title>" + request.target + "</title>");
    });
    auto& viewer = show(server.url("/login"), "db-k3y");
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
    m_driver->settle();

    // The handler refuses this scheme, and the viewer then passes the address to the mail composer
    // instead of loading it.
    backend(viewer).activateLink(platform::URLRequest(*platform::URL::create("mailto:help@example.org")));
    m_driver->settle();
    EXPECT_EQ(m_mail.composed, std::vector<std::string> { "mailto:help@example.org" });

    backend(viewer).activateLink(platform::URLRequest(*platform::URL::create(server.url("/next"))));
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 2; })) << "a page of the flow loads";
    EXPECT_TRUE(taken.empty());
    // The handler is asked about the next page too, and since it refuses it, the page loads as
    // usual.
    EXPECT_EQ(asked.back(), server.url("/next"));
}

#if VU_HAS_WEBKITGTK
// The real engine asks about a server's redirect to the app's scheme like any navigation.
class WebLoginOnWebKitGTK : public WebKitGTKTest {
protected:
    // The view takes the default engine, so the real one has to be set before a test makes its
    // viewer.
    void setUpWithEngine() override { platform::WebEngine::setDefaultEngine(m_engine); }
    void TearDown() override
    {
        // The viewer's web view came from the engine, so it is let go before the engine is; the
        // base takes the engine down last.
        m_viewer.reset();
        platform::WebEngine::setDefaultEngine(nullptr);
        WebKitGTKTest::TearDown();
    }
    std::shared_ptr<WebLoginViewController> m_viewer;
};

TEST_F(WebLoginOnWebKitGTK, FollowsTheServersRedirectOnlyAsFarAsTheHandler)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "db-k3y", "db-k3y://2/token?code=a%2Bb&state=s1" },
        { "vantupocketresult", "vantupocketresult:done?status=1" },
    };
    for (const auto& [scheme, redirect] : cases) {
        // Each case has a server of its own that answers the sign-in path with a 302 to the app's
        // scheme and any other path with a 404.
        CannedHTTPServer server([redirect](const ReceivedRequest& request) -> std::optional<std::string> {
            if (request.target == "/authorize")
                return CannedHTTPServer::response(302, "", { { "Location", std::string(redirect) } });
            return CannedHTTPServer::response(404, "");
        });
        std::vector<std::string> asked;
        std::vector<std::string> taken;
        // The lists are captured by reference and end with the loop's body, which is why the
        // viewer is reset at the end of each case.
        auto handler = [&, scheme](const platform::URL& url) {
            asked.push_back(url.absoluteString());
            if (url.scheme() != scheme)
                return false;
            taken.push_back(url.absoluteString());
            return true;
        };
        m_viewer = std::make_shared<WebLoginViewController>(handler, nullptr, server.url("/authorize"));
        // No navigation controller shows this viewer, so the test makes the calls that bring its
        // view up.
        m_viewer->view();
        m_viewer->viewWillAppear(false);
        ASSERT_TRUE(runUntil([&] { return !taken.empty(); })) << scheme;
        ASSERT_TRUE(runUntil([&] { return !m_viewer->webView()->isLoading(); }));
        EXPECT_EQ(taken, std::vector<std::string> { std::string(redirect) });
        EXPECT_EQ(asked.front(), server.url("/authorize"));
        // After the refused load the view may have no address or another one; just the app's
        // scheme would mean that the redirect was followed.
        auto shown = m_viewer->webView()->url();
        EXPECT_TRUE(!shown || shown->scheme() != scheme) << "the redirect never loads";
        m_viewer.reset();
    }
}
#endif

} // namespace
} // namespace vu::test
