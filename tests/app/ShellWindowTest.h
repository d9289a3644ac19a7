/*
 * Runs the app delegate, its scenes and their root controllers inside the test process. The
 * delegate builds panes through a factory that hands each one the same log and keeps it in a list.
 * Tests open a window, reach its controller and panes through the static helpers, and read the log
 * for what happened in which order.
 */
#pragma once

#include "app/AppDelegate.h"
#include "app/AppWiringTest.h"
#include "app/SceneDelegate.h"
#include "app/ShellFakes.h"
#include "app/ViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "ui/controls/LoginViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// The application shell with a real user manager and users, and panes that record what the
// window asks of them.
class ShellWindowTest : public AppWiringTest {
protected:
    ShellWindowTest()
        : m_delegate({ .paneFactory = paneFactory(), .sessionsFile = m_root / "SceneSessions.plist" })
    {
        platform::Application::shared().setDelegate(&m_delegate);
        // With a known version stored, the launch does not bring up the news screen; the test of
        // that screen removes the key.
        platform::UserDefaults::standard().setObject("knownAppVersion", 6);
    }
    ~ShellWindowTest() override
    {
        // Runs while m_delegate still exists, so the shared application is not left pointing at a
        // destroyed delegate.
        platform::Application::shared().reset();
    }

    WindowPaneFactory paneFactory()
    {
        return [this](const WindowPaneConfiguration& configuration) {
            auto pane = std::make_shared<ShellFakePane>(configuration, m_log);
            // Keeps the pane alive after its window drops it, so tests can still look at replaced
            // panes.
            m_panes.push_back(pane);
            return pane;
        };
    }
    // A new root controller for the scene's window, not restored yet.
    ViewController& replaceRoot(platform::WindowScene& scene)
    {
        auto controller = std::make_shared<ViewController>(paneFactory());
        scene.windows().front()->setRootViewController(controller);
        controller->loadViewIfNeeded();
        return *controller;
    }

    platform::WindowScene& openWindow(platform::SceneConnectionOptions options = {})
    {
        auto& scene = platform::Application::shared().connectScene(options);
        settle();
        return scene;
    }
    static ViewController& root(platform::WindowScene& scene) { return *SceneDelegate::rootController(scene); }
    static std::vector<ShellFakePane*> panesOf(platform::WindowScene& scene)
    {
        std::vector<ShellFakePane*> panes;
        // The cast is unchecked: it holds as long as the window's panes are ShellFakePane objects,
        // as those from paneFactory() are.
        for (auto* pane : root(scene).panes())
            panes.push_back(static_cast<ShellFakePane*>(pane));
        return panes;
    }
    static bool showsPicker(platform::WindowScene& scene)
    {
        auto* navigation = dynamic_cast<platform::NavigationController*>(root(scene).presentedViewController());
        return navigation && dynamic_cast<LoginViewController*>(navigation->topViewController());
    }
    void logIn(User& user, platform::WindowScene& scene)
    {
        root(scene).loginChosenUser(user);
        settle();
    }

    std::vector<std::string> m_log;
    std::vector<std::shared_ptr<ShellFakePane>> m_panes;
    // Declared last, so it is destroyed before the log and the panes its factory uses.
    AppDelegate m_delegate;
};

} // namespace vu::test
