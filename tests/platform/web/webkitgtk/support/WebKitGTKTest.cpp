/*
 * Implements the shared fixture: it makes the engine, builds views on it and turns the engine's
 * asynchronous answers into calls that wait by running the main loop. The makeWebView overloads
 * end in the one that takes a configuration, and both loaders end in waitForPage.
 */
#if VU_HAS_WEBKITGTK

#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include "platform/runloop/RunLoop.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebsiteDataStore.h"

#include "support/RunUntil.h"

#include <optional>

using namespace platform;

namespace vu::test {

void WebKitGTKTest::SetUp()
{
    m_engine = WebKitGTKWebEngine::create();
    // Skipping returns from here, so neither setUpWithEngine nor the test body runs. TearDown
    // still does, and finds m_webView null, which reset() accepts.
    if (!m_engine)
        GTEST_SKIP() << "WebKitGTK needs a display (run under xvfb-run)";
    setUpWithEngine();
}

void WebKitGTKTest::TearDown()
{
    // The view goes first, so that callbacks set off by its end are run by the loop below and not
    // during the next test.
    m_webView.reset();
    RunLoop::main().runUntilIdle();
}

WebViewConfiguration WebKitGTKTest::nonPersistentConfiguration()
{
    WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    return configuration;
}

// Needs m_engine, so it can be called from setUpWithEngine onwards.
std::shared_ptr<WebView> WebKitGTKTest::makeWebView(WebViewConfiguration configuration)
{
    return WebView::create({ {}, kViewSize }, std::move(configuration), m_engine);
}

std::shared_ptr<WebView> WebKitGTKTest::makeWebView(std::shared_ptr<UserContentController> userContent)
{
    auto configuration = nonPersistentConfiguration();
    configuration.setUserContentController(std::move(userContent));
    return makeWebView(std::move(configuration));
}

// The caller chooses the store, so several views can share one, or a test can keep it to look at
// its cookies.
std::shared_ptr<WebView> WebKitGTKTest::makeWebView(std::shared_ptr<WebsiteDataStore> store)
{
    WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(std::move(store));
    return makeWebView(std::move(configuration));
}

Expected<Value> WebKitGTKTest::evaluate(WebView& webView, std::string script, ContentWorld world)
{
    // The outer optional says whether an answer came, the inner Expected whether the script
    // succeeded.
    std::optional<Expected<Value>> result;
    webView.evaluateJavaScript(
        std::move(script), std::nullopt, std::move(world), [&](Expected<Value> value) { result = std::move(value); });
    EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
    return result.value_or(std::unexpected(Error {}));
}

void WebKitGTKTest::loadHTML(WebView& webView, std::string html, std::string_view title)
{
    // The base address gives the page an https origin, though nothing is fetched from there for
    // the page itself.
    webView.loadHTMLString(std::move(html), URL::create("https://example.test/"));
    waitForPage(webView, title);
}

void WebKitGTKTest::loadURL(WebView& webView, const std::string& url, std::string_view title)
{
    webView.loadRequest(URLRequest(URL::create(url).value()));
    waitForPage(webView, title);
}

void WebKitGTKTest::waitForPage(WebView& webView, std::string_view title)
{
    // Both conditions count: the title can arrive while the page is still loading. A view without
    // a title matches no text, not even an empty one. The ASSERT ends only this function, so the
    // calling test continues with the failure recorded.
    ASSERT_TRUE(runUntil([&] { return !webView.isLoading() && webView.title() == title; }))
        << "waiting for \"" << title << "\", the title is \"" << webView.title().value_or("") << "\"";
}

} // namespace vu::test

#endif
