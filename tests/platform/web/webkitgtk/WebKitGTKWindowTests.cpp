/*
 * Puts the fixture's web view into a WebKitGTKWindow and checks what passes between the two: the
 * size goes from window to page, the title from page to window. The fixture owns the view and each
 * test owns its window, so a window can be closed or destroyed while the view lives on. Windows
 * are locals of the test body and are gone before TearDown releases the view.
 */
#if VU_HAS_WEBKITGTK

// A window of the real engine around a web view: what it shows, its title, closing it.

#include "platform/runloop/RunLoop.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/WebKitGTKWindow.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include "support/RunUntil.h"

#include <gtest/gtest.h>

using namespace platform;
using vu::test::runUntil;

namespace {

class WebKitGTKWindowTest : public vu::test::WebKitGTKTest {
protected:
    void setUpWithEngine() override { m_webView = makeWebView(); }

    // Returns once the view reports this title, so give each page a title that differs from the
    // one before; otherwise the old page could satisfy the wait.
    void loadPage(std::string_view title)
    {
        loadHTML(*m_webView, std::string("<title>") + std::string(title) + "</title><body>Hello</body>", title);
    }

    // Gives null when the window can't be made, with the failure already recorded, so callers
    // assert on the pointer before using it.
    std::unique_ptr<WebKitGTKWindow> makeWindow(std::function<void()> didClose = nullptr)
    {
        auto window = WebKitGTKWindow::create(m_webView, std::move(didClose));
        EXPECT_TRUE(window) << window.error().message;
        return window ? std::move(*window) : nullptr;
    }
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
        // Layout follows some time after the window is shown, so the width is asked for again
        // until it matches; the view itself was made 800 wide.
        auto width = evaluate(*m_webView, "window.innerWidth");
        return width && width->isInteger() && width->integerValue() == WebKitGTKWindow::kDefaultWidth;
    }));

    // A script changes the title without a load, so nothing else waits for it and the window's
    // title has to be polled.
    ASSERT_TRUE(evaluate(*m_webView, "document.title = 'Second'"));
    EXPECT_TRUE(runUntil([&] { return window->title() == "Second"; })) << window->title();
    loadPage("Third");
    EXPECT_EQ(window->title(), "Third");
}

TEST_F(WebKitGTKWindowTest, DestroyingTheWindowLeavesTheWebViewWorking)
{
    auto window = makeWindow();
    ASSERT_TRUE(window);
    loadPage("In a window");
    // The fixture still holds the view, so only the window goes; the idle run lets the work left
    // by that finish before the view is used again.
    window.reset();
    RunLoop::main().runUntilIdle();

    loadPage("After the window");
    auto sum = evaluate(*m_webView, "6 * 7");
    ASSERT_TRUE(sum);
    EXPECT_EQ(*sum, Value(42));

    // The engine's view can be shown again in a new window.
    window = makeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "After the window");
}

TEST_F(WebKitGTKWindowTest, ClosingHidesTheWindowAndLetsTheOwnerDestroyIt)
{
    // Declared before it is filled, so that the callback can refer to the pointer and empty it.
    std::unique_ptr<WebKitGTKWindow> window;
    int closeCount = 0;
    window = makeWindow([&] {
        ++closeCount;
        EXPECT_FALSE(window->isVisible());
        // The owner destroys the window from within its own close(), so close() must not touch the
        // object once didClose has run.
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
    // Made without the fixture's engine, so the window has no WebKitGTK view to show and creation
    // returns an error, as it does for a null view.
    auto headless = WebView::create({ {}, kViewSize }, nonPersistentConfiguration());
    auto window = WebKitGTKWindow::create(headless, nullptr);
    EXPECT_FALSE(window);
    EXPECT_FALSE(WebKitGTKWindow::create(nullptr, nullptr));
}

} // namespace

#endif
