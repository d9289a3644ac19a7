#pragma once

#if VU_HAS_WEBKITGTK

#include "platform/foundation/Value.h"
#include "platform/web/ContentWorld.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform {
class UserContentController;
class WebsiteDataStore;
}

namespace vu::test {

// A test of the real engine. It skips without a display; after each test the fixture's view
// goes and the main loop runs until idle, so the engine's last callbacks land in this test.
class WebKitGTKTest : public ::testing::Test {
protected:
    static constexpr platform::Size kViewSize { 800, 600 };

    // Makes the engine, then the fixture's own set-up, which runs only when there is an engine.
    void SetUp() final;
    virtual void setUpWithEngine() { }
    void TearDown() override;

    // A store of its own that keeps nothing, so no cookie, credential or certificate decision
    // carries over from one view or test to the next.
    static platform::WebViewConfiguration nonPersistentConfiguration();

    // Views of kViewSize on the engine.
    std::shared_ptr<platform::WebView> makeWebView(platform::WebViewConfiguration = nonPersistentConfiguration());
    std::shared_ptr<platform::WebView> makeWebView(std::shared_ptr<platform::UserContentController>);
    std::shared_ptr<platform::WebView> makeWebView(std::shared_ptr<platform::WebsiteDataStore>);

    // Runs the script and waits for its result; an empty error when none came.
    static platform::Expected<platform::Value> evaluate(
        platform::WebView&, std::string script, platform::ContentWorld = platform::ContentWorld::page());

    // Each waits for the page's title, which the engine tells only once the new page is in.
    static void loadHTML(platform::WebView&, std::string html, std::string_view title);
    static void loadURL(platform::WebView&, const std::string& url, std::string_view title);
    static void waitForPage(platform::WebView&, std::string_view title);

    std::shared_ptr<platform::WebKitGTKWebEngine> m_engine;
    // The view most tests of a fixture use, when it has one; released before the loop goes idle.
    std::shared_ptr<platform::WebView> m_webView;
};

} // namespace vu::test

#endif
