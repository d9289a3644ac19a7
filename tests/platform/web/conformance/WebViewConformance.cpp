/*
 * Runs a web view of the backend named by the test parameter against a local HTTP server and
 * records both sides: the delegate's callbacks as event lines and the paths the server is asked
 * for. SetUp registers the routes, starts the server, then makes the engine, the delegate and the
 * view in that order. A test starts a load, runs the loop until the delegate's count of ended
 * loads grows, and then reads the records. The paths are written on server threads and so are
 * guarded by a lock; the delegate's records have none.
 */
#include "platform/web/conformance/WebViewConformance.h"

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/Navigation.h"

#include <httplib.h>

using namespace platform;

namespace vu::test {

static bool isHTTP(const URL& url)
{
    return url.scheme() == "http" || url.scheme() == "https";
}

static std::string describe(const URL& url)
{
    // Host and port are left out, so expected events can be written as "action /page"; a URL such
    // as about:blank is kept whole.
    return isHTTP(url) ? url.path() : url.absoluteString();
}

void RecordingNavigationDelegate::decidePolicyForNavigationAction(
    WebView&, const NavigationAction& action, const WebpagePreferences& preferences, NavigationActionDecisionHandler decisionHandler)
{
    events.push_back("action " + describe(action.request.url()));
    actionTypes.push_back(action.navigationType);
    // A set decideAction takes precedence over actionPolicy. The event is noted before answering,
    // so whatever the answer sets off at once is logged after it.
    decisionHandler(decideAction ? decideAction(action) : actionPolicy, preferences);
}

void RecordingNavigationDelegate::decidePolicyForNavigationResponse(
    WebView&, const NavigationResponse&, NavigationResponseDecisionHandler decisionHandler)
{
    events.push_back("response");
    decisionHandler(responsePolicy);
}

void RecordingNavigationDelegate::didFinishNavigation(WebView&, Navigation*)
{
    events.push_back("finish");
    // A count rather than a flag, so a wait can tell a new end from an earlier one. Both failure
    // callbacks add to it too; becoming a download does not.
    ++endedLoads;
}

void RecordingNavigationDelegate::didFailProvisionalNavigation(WebView&, Navigation*, const NavigationError& error)
{
    events.push_back("fail-provisional " + std::to_string(error.error.code));
    lastError = error;
    ++endedLoads;
}

void RecordingNavigationDelegate::didFailNavigation(WebView&, Navigation*, const NavigationError& error)
{
    events.push_back("fail " + std::to_string(error.error.code));
    lastError = error;
    ++endedLoads;
}

void RecordingNavigationDelegate::navigationActionDidBecomeDownload(WebView&, const NavigationAction&, const std::shared_ptr<Download>& download)
{
    events.push_back("action-download");
    // Set inside the callback, so a test must fill downloadDelegate before it starts the load.
    download->setDelegate(downloadDelegate);
    downloads.push_back(download);
}

void RecordingNavigationDelegate::navigationResponseDidBecomeDownload(WebView&, const NavigationResponse&, const std::shared_ptr<Download>& download)
{
    events.push_back("response-download");
    download->setDelegate(downloadDelegate);
    downloads.push_back(download);
}

void WebViewConformanceTest::SetUp()
{
    m_server = std::make_unique<TestHTTPServer>();
    auto& server = m_server->server();
    // Noted as it arrives: the logger would note it only after the answer had reached the view.
    m_server->noteEachRequest([this](const httplib::Request& request) {
        std::lock_guard lock(m_lock);
        m_requestedPaths.push_back(request.path);
    });
    // The title is captured by value because the handler outlives this call. It goes into the
    // markup unescaped: "A &amp; B" is served as an entity and reads "A & B" as a title.
    auto page = [](std::string title) {
        return [title](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head><title>" + title + "</title></head><body>Hello</body></html>", "text/html");
        };
    };
    server.Get("/page", page("A &amp; B"));
    server.Get("/second", page("Second"));
    server.Get("/third", page("Third"));
    server.Get("/redirect", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/page"); });
    // Redirects to itself, so no page ever comes and the load ends only when the client gives up.
    server.Get("/loop", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/loop"); });
    server.Get("/file.bin", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"file.bin\"");
        response.set_content("0123456789", "application/octet-stream");
    });
    server.Get("/cookie", [](const httplib::Request&, httplib::Response& response) {
        // Max-Age gives the cookie a lifetime of an hour, so despite its name it is not a session
        // cookie.
        response.set_header("Set-Cookie", "session=1; Path=/; Max-Age=3600");
        response.set_content("<title>Cookie</title>", "text/html");
    });
    server.Get("/with-resources", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Resources</title><link rel='stylesheet' href='/style.css'>"
                             "<script src=\"/app.js\"></script></head><body><img src=/ad.png></body></html>",
            "text/html");
    });
    for (auto* path : { "/style.css", "/app.js", "/ad.png" })
        server.Get(path, [](const httplib::Request&, httplib::Response& response) { response.set_content("x", "text/plain"); });
    m_server->start();

    m_engine = GetParam().makeEngine();
    m_delegate = std::make_shared<RecordingNavigationDelegate>();
    m_webView = makeWebView();
}

void WebViewConformanceTest::TearDown()
{
    // The view goes first, and the loop then runs what it left queued while the engine, delegate
    // and server still exist.
    m_webView.reset();
    RunLoop::main().runUntilIdle();
    // A request the test no longer waits for (a load turned into a download is asked for twice)
    // may still be logged by a server thread: stop the server before the log goes away.
    m_server.reset();
}

WebViewConfiguration WebViewConformanceTest::configuration() const
{
    WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    return configuration;
}

std::shared_ptr<WebView> WebViewConformanceTest::makeWebView(WebViewConfiguration configuration)
{
    auto webView = WebView::create({ { 0, 0 }, { 800, 600 } }, std::move(configuration), m_engine);
    // Views made by one test share the engine and the delegate, so their events and ended loads
    // mix in one record.
    webView->setNavigationDelegate(m_delegate);
    return webView;
}

std::shared_ptr<WebView> WebViewConformanceTest::makeWebView()
{
    return makeWebView(configuration());
}

std::string WebViewConformanceTest::url(const std::string& path) const
{
    return m_server->url(path);
}

URLRequest WebViewConformanceTest::request(const std::string& path) const
{
    return URLRequest(URL::create(url(path)).value());
}

bool WebViewConformanceTest::waitForLoadEnd()
{
    // Counts from this call on: a load that has already ended is not seen, and the wait would run
    // to its deadline.
    int ended = m_delegate->endedLoads;
    return runUntil([&] { return m_delegate->endedLoads > ended; });
}

bool WebViewConformanceTest::loadAndWait(const std::string& path)
{
    // Read before the load starts, so an end reported from within loadRequest still counts.
    int ended = m_delegate->endedLoads;
    m_webView->loadRequest(request(path));
    return runUntil([&] { return m_delegate->endedLoads > ended; });
}

std::vector<std::string> WebViewConformanceTest::requestedPaths()
{
    std::lock_guard lock(m_lock);
    // The copy is made under the lock, so the caller can read it while requests still arrive.
    return m_requestedPaths;
}

} // namespace vu::test
