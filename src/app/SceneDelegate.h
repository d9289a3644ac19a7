#pragma once

#include "browser/window/WindowPane.h"
#include "platform/ui/Scene.h"

namespace vu {

class AppDelegate;
class ViewController;

// The delegate of one window scene: it makes the window and its root controller, and hands each
// life-cycle call of the scene to the root controller and the users in a fixed order (state
// restoration before the reset switches, the users' foreground checks before the window refreshes
// itself).
class SceneDelegate final : public platform::SceneDelegate {
public:
    SceneDelegate(AppDelegate&, WindowPaneFactory);

    // The root controller of the scene's first window; nullptr when there is none.
    static ViewController* rootController(platform::WindowScene&);

    void sceneWillConnect(platform::WindowScene&, platform::SceneSession&, const platform::SceneConnectionOptions&) override;
    void sceneDidDisconnect(platform::WindowScene&) override;
    void sceneWillEnterForeground(platform::WindowScene&) override;
    void sceneDidEnterBackground(platform::WindowScene&) override;
    std::optional<platform::UserActivity> stateRestorationActivity(platform::WindowScene&) override;
    void continueUserActivity(platform::WindowScene&, const platform::UserActivity&) override;
    void didFailToContinueUserActivity(platform::WindowScene&, const std::string& type, const platform::Error&) override;
    void didUpdateUserActivity(platform::WindowScene&, const platform::UserActivity&) override;
    void openURLContexts(platform::WindowScene&, const std::vector<platform::OpenURLContext>&) override;
    void performActionForShortcutItem(
        platform::WindowScene&, const platform::ShortcutItem&, std::function<void(bool)> completion) override;

private:
    void performQuickAction(platform::WindowScene&, const platform::ShortcutItem&);

    AppDelegate& m_application;
    WindowPaneFactory m_paneFactory;
};

} // namespace vu
