// The app's launch with the real panes: the shell's root controller drives browser panes.
#include "browser/window/BrowserWindowTestSupport.h"

#include "app/AppDelegate.h"
#include "app/AppUserServices.h"
#include "app/SceneDelegate.h"
#include "app/SceneSessionStore.h"
#include "app/ViewController.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Scene.h"
#include "platform/ui/Window.h"
#include "support/RunUntil.h"
#include "screens/tabs/TabsToolbar.h"
#include "ui/controls/BrowserToolbar.h"
#include "users/UserManager.h"

#include <algorithm>
#include <functional>

namespace vu::test {

class BrowserWindowLaunchTest : public BrowserWindowTest {
protected:
    void TearDown() override
    {
        auto& application = platform::Application::shared();
        if (m_app)
            application.terminate();
        application.reset();
        application.setExitHandler(nullptr);
        m_app.reset();
        platform::RunLoop::main().runUntilIdle();
        UserServices::setCurrent(nullptr);
        BrowserWindowTest::TearDown();
    }

    // Launches the app with the browser window's panes and connects its windows; the first
    // window's root controller.
    vu::ViewController* launch()
    {
        AppUserServices::install();
        m_app = std::make_unique<AppDelegate>(AppDelegate::Configuration { .paneFactory = BrowserViewController::paneFactory(),
            .sessionsFile = m_root / std::string(SceneSessionStore::kFileName) });
        auto& application = platform::Application::shared();
        application.setDelegate(m_app.get());
        EXPECT_TRUE(application.launch());
        m_app->reconnectSessions(application);
        platform::RunLoop::main().runUntilIdle();
        auto scenes = application.connectedScenes();
        if (scenes.empty())
            return nullptr;
        auto* root = SceneDelegate::rootController(*scenes.front());
        if (root) {
            root->view().window()->setFrame({ 0, 0, 1000, 700 });
            root->view().window()->layoutIfNeeded();
        }
        return root;
    }

    // Starts the app again on the same data once `quit` ended it; the first window's root
    // controller.
    vu::ViewController* relaunchAfter(const std::function<void()>& quit)
    {
        quit();
        platform::Application::shared().reset();
        m_app.reset();
        platform::RunLoop::main().runUntilIdle();
        UserManager::resetShared();
        return launch();
    }

    static BrowserViewController* paneOf(vu::ViewController& root)
    {
        for (auto& child : root.children()) {
            if (auto* pane = dynamic_cast<BrowserViewController*>(child.get()))
                return pane;
        }
        return nullptr;
    }

    std::unique_ptr<AppDelegate> m_app;
};

TEST_F(BrowserWindowLaunchTest, TheFirstWindowShowsABrowserPaneOfTheAdministratorWithBarsAndATab)
{
    auto* root = launch();
    ASSERT_NE(root, nullptr);
    auto* pane = paneOf(*root);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->user(), nullptr);
    EXPECT_EQ(pane->user(), root->user());
    EXPECT_EQ(pane->tabs().size(), 1u);
    ASSERT_NE(pane->topToolbar(), nullptr);
    EXPECT_GT(pane->view().frame().size.width, 0);
    EXPECT_GT(pane->topToolbar()->frame().size.height, 0);
    EXPECT_GT(pane->tabContainer()->frame().size.height, 0);
    EXPECT_GT(pane->activeTab()->frame().size.height, 0);
}

TEST_F(BrowserWindowLaunchTest, TheWindowsHandoffActivityFollowsThePageItShows)
{
    auto* root = launch();
    ASSERT_NE(root, nullptr);
    auto* pane = paneOf(*root);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(root->view().window()->isKeyWindow());
    root->user()->settings().setValue(platform::Value(true), "handOffEnabled");

    auto offers = [&](const std::string& path, const std::string& title) {
        return runUntil([&] {
            auto& activity = root->browsingActivity();
            return activity && activity->webpageURL == url(path) && activity->title == title;
        });
    };
    pane->newTab(webURL("/c"), { .background = false });
    EXPECT_TRUE(offers("/c", "C"));
    ASSERT_TRUE(root->browsingActivity()->userInfo.contains("session"));

    // Back on the tab of "/c", the activity shows its page again.
    pane->newTab(webURL("/d"), { .background = false });
    EXPECT_TRUE(offers("/d", "D"));
    auto shown = paths(*pane);
    auto index = std::ranges::find(shown, "/c") - shown.begin();
    ASSERT_LT(index, std::ssize(shown));
    pane->activateTab(static_cast<int>(index));
    EXPECT_TRUE(offers("/c", "C"));
}

// A person who changes something a moment before quitting finds it at the next start, whichever
// way the app was quit: the window comes back in the fullscreen it was left in, the user's stored
// mode says so too, and leaving fullscreen shows the bars as they were set last. (The changes wait
// for their save timer when the app ends.)
TEST_F(BrowserWindowLaunchTest, WhatWasChangedJustBeforeQuittingIsThereAtTheNextStart)
{
    auto& application = platform::Application::shared();
    application.setExitHandler([](int) {});
    struct Way {
        const char* name;
        bool strip;
        std::function<void(BrowserViewController&)> quit;
    };
    const std::vector<Way> ways {
        { "the last window closes", true, [&](BrowserViewController&) { application.terminate(); } },
        { "the Exit command", false,
            [](BrowserViewController& pane) { pane.performAction(ToolbarItemType::exitApp); } },
    };
    auto* root = launch();
    ASSERT_NE(root, nullptr);
    for (auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto* pane = paneOf(*root);
        ASSERT_NE(pane, nullptr);
        ASSERT_FALSE(pane->fullscreenMode());
        root->user()->settings().setValue(platform::Value(way.strip), "hasTabsToolbarLarge");
        pane->performAction(ToolbarItemType::fullscreen);
        ASSERT_TRUE(pane->fullscreenMode());

        root = relaunchAfter([&] { way.quit(*pane); });
        ASSERT_NE(root, nullptr);
        pane = paneOf(*root);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->fullscreenMode()) << "the window comes back in fullscreen";
        EXPECT_TRUE(root->user()->settings().boolForKey("fullscreenMode")) << "as the user's stored mode says";
        pane->performAction(ToolbarItemType::fullscreen);
        platform::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(pane->fullscreenMode());
        EXPECT_EQ(pane->tabsBar() != nullptr, way.strip) << "the tab strip as it was set last";
    }
}

} // namespace vu::test
