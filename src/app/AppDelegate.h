#pragma once

#include "app/AppLegacySettingsHandoff.h"
#include "app/SceneSessionStore.h"
#include "browser/window/WindowPane.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/ui/Application.h"
#include "models/tabs/store/OpenBrowserPanes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ObserverToken;
class Timer;
class Window;
} // namespace platform

namespace vu {

// The spine of the process: the launch sequence, a scene delegate and root controller for every
// window, the clean-up when windows are closed for good, the answer to a click on one of the
// app's notifications, and the operations that reach all windows.
class AppDelegate final : public platform::ApplicationDelegate,
                          public platform::UserNotificationCenterDelegate,
                          public OpenBrowserPanes {
public:
    static constexpr double kNewInAppDelay = 1.0;
    // How long a quit waits for the running downloads to hand over what arrived: the network thread
    // answers within moments, and the whole quit (the keychain's last writes after this) stays
    // within a second when it does not.
    static constexpr platform::RunLoop::Duration kQuitStopBound { 0.5 };

    struct Configuration {
        // Makes each window's panes.
        WindowPaneFactory paneFactory;
        // Keeps the windows' sessions between launches; none keeps nothing.
        std::optional<std::filesystem::path> sessionsFile;
    };

    explicit AppDelegate(Configuration);
    ~AppDelegate() override;

    bool didFinishLaunching(platform::Application&) override;
    std::unique_ptr<platform::SceneDelegate> makeSceneDelegate(
        platform::Application&, platform::SceneSession&, const platform::SceneConnectionOptions&) override;
    void didDiscardSceneSessions(platform::Application&, const std::vector<std::shared_ptr<platform::SceneSession>>&) override;
    void willTerminate(platform::Application&) override;
    // A click on a notification: the clipboard's address opens in a new tab.
    void didReceiveNotificationResponse(const std::string& identifier) override;

    // The panes of every window, for the tab stores.
    std::vector<std::string> browserIds() const override;

    // The sessions kept from the last run, connected again: one window each, or one fresh window
    // when none was kept.
    void reconnectSessions(platform::Application&);
    // Writes the sessions of the open windows; each window's scene delegate asks after saving its
    // state.
    void saveSessions(platform::Application&);

    // Operations over all windows.
    static std::vector<platform::Window*> allWindows();
    static std::size_t connectedSceneCount();
    static std::optional<std::string> firstConnectedSceneSessionId();
    static void requestSceneDestruction(std::string_view sessionId);
    // Tint and light or dark style of every window from its user's settings, and the desktop's
    // style for the windows that follow it.
    static void applyWindowAppearance();

private:
    // Every user's running downloads stop keeping what arrived, as the app quits.
    static void stopRunningDownloads();
    void endDiscardedSceneSessions(std::vector<std::shared_ptr<platform::SceneSession>>);

    Configuration m_configuration;
    // Where the conversion of older settings hands over what later stores keep.
    AppLegacySettingsHandoff m_legacySettingsHandoff;
    std::optional<SceneSessionStore> m_sessionStore;
    std::unique_ptr<platform::Timer> m_newInAppTimer;
    std::unique_ptr<platform::ObserverToken> m_desktopAppearanceObserver;
};

} // namespace vu
