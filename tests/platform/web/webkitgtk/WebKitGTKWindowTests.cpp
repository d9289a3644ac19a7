#if VU_HAS_WEBKITGTK

// A window of the real engine around a web view: what it shows, its title, closing it.

#include "platform/runloop/RunLoop.h"
#include "platform/web/WebView.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"
#include "platform/web/webkitgtk/WebKitGTKWindow.h"

#include "support/RunUntil.h"

#include <gtest/gtest.h>

using namespace platform;
using vu::test::runUntil;

namespace {

class WebKitGTKWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_engine = WebKitGTKWebEngine::create();
        if (!m_engine)
            GTEST_SKIP() << "WebKitGTK needs a display (run under xvfb-run)";
        WebViewConfiguration configuration;
        configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
        m_webView = WebView::create({ { 0, 0 }, { 800, 600 } }, std::move(configuration), m_engine);
    }

    void TearDown() override
    {
        m_webView.reset();
        RunLoop::main().runUntilIdle();
    }

    void loadPage(std::string_view title)
    {
        m_webView->loadHTMLString(std::string("<title>") + std::string(title) + "</title><body>Hello</body>",
            URL::create("https://example.test/"));
        ASSERT_TRUE(runUntil([&] { return !m_webView->isLoading() && m_webView->title() == title; }));
    }

    std::optional<Value> evaluate(std::string script)
    {
        std::optional<Expected<Value>> result;
        m_webView->evaluateJavaScript(std::move(script), std::nullopt, ContentWorld::page(),
            [&](Expected<Value> value) { result = std::move(value); });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        if (!result || !*result)
            return std::nullopt;
        return **result;
    }

    std::unique_ptr<WebKitGTKWindow> makeWindow(std::function<void()> didClose = nullptr)
    {
        auto window = WebKitGTKWindow::create(m_webView, std::move(didClose));
        EXPECT_TRUE(window) << window.error().message;
        return window ? std::move(*window) : nullptr;
    }

    std::shared_ptr<WebKitGTKWebEngine> m_engine;
    std::shared_ptr<WebView> m_webView;
};

TEST_F(WebKitGTKWindowTest, ShowsTheWebViewAtItsSizeAndFollowsThePageTitle)
{
    loadPage("First");
    auto window = makeWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(&window->webView(), m_webView.get());
    EXPECT_EQ(window->title(), "First");

    // The page is laid out in the window: its viewport takes the window's size.
    EXPECT_TRUE(runUntil([&] {
        auto width = evaluate("window.innerWidth");
        return width && width->isInteger() && width->integerValue() == WebKitGTKWindow::kDefaultWidth;
    }));

    ASSERT_TRUE(evaluate("document.title = 'Second'"));
    EXPECT_TRUE(runUntil([&] { return window->title() == "Second"; })) << window->title();
    loadPage("Third");
    EXPECT_EQ(window->title(), "Third");
}

TEST_F(WebKitGTKWindowTest, DestroyingTheWindowLeavesTheWebViewWorking)
{
    auto window = makeWindow();
    ASSERT_TRUE(window);
    loadPage("In a window");
    window.reset();
    RunLoop::main().runUntilIdle();

    loadPage("After the window");
    auto sum = evaluate("6 * 7");
    ASSERT_TRUE(sum);
    EXPECT_EQ(*sum, Value(42));

    // The engine's view can be shown again in a new window.
    window = makeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "After the window");
}

TEST_F(WebKitGTKWindowTest, ClosingHidesTheWindowAndLetsTheOwnerDestroyIt)
{
    std::unique_ptr<WebKitGTKWindow> window;
    int closeCount = 0;
    window = makeWindow([&] {
        ++closeCount;
        EXPECT_FALSE(window->isVisible());
        window.reset();
    });
    ASSERT_TRUE(window);
    window->close();
    EXPECT_EQ(closeCount, 1);
    EXPECT_FALSE(window);

    loadPage("Still here");
}

TEST_F(WebKitGTKWindowTest, RefusesAWebViewOfAnotherEngine)
{
    WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    auto headless = WebView::create({ { 0, 0 }, { 800, 600 } }, std::move(configuration));
    auto window = WebKitGTKWindow::create(headless, nullptr);
    EXPECT_FALSE(window);
    EXPECT_FALSE(WebKitGTKWindow::create(nullptr, nullptr));
}

} // namespace

#endif
