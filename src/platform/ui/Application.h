#pragma once

#include "platform/ui/Responder.h"
#include "platform/ui/Scene.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Application;
class URLOpener;

// The calls the application makes to the app over its life.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&) { return true; }
    // The delegate for a scene that is about to connect.
    virtual std::unique_ptr<SceneDelegate> makeSceneDelegate(Application&, SceneSession&, const SceneConnectionOptions&)
    {
        return std::make_unique<SceneDelegate>();
    }
    // Sessions the system (or the user, by closing a window for good) threw away.
    virtual void didDiscardSceneSessions(Application&, const std::vector<std::shared_ptr<SceneSession>>&) { }
    virtual void willTerminate(Application&) { }
};

// The process-wide application object: its delegate, connected scenes and key window.
class Application : public Responder {
public:
    static Application& shared();
    ~Application() override;

    ApplicationDelegate* delegate() const { return m_delegate; }
    // Borrowed; it must outlive its installation.
    void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    bool launch();
    void terminate();
    // The scenes still connected at the process's end (a quit by signal leaves their sessions for
    // the next start) go, without disconnecting, the last one first; each is out of the connected
    // scenes as it goes. The app calls it once its loop has stopped and its windows' presenters are
    // gone, before the statics: what the scenes hold (a tab's transfer on the network thread) is
    // stopped while what it stops on is still there. The application's end does it otherwise.
    void releaseScenes();

    // Opens a window: a scene for the session (a new one when nothing is given), connected and
    // brought to the foreground. Returns the scene.
    WindowScene& connectScene(const SceneConnectionOptions& = {}, std::shared_ptr<SceneSession> = nullptr);
    // What the app calls to open another window (with an activity to hand it).
    WindowScene& requestSceneSessionActivation(std::shared_ptr<SceneSession>, std::optional<UserActivity>);
    // Closes a window for good: disconnects its scene and discards its session.
    void requestSceneSessionDestruction(SceneSession&);
    // Disconnects without discarding: the session can connect again.
    void disconnectScene(WindowScene&);
    std::vector<WindowScene*> connectedScenes() const;
    // Sessions kept from an earlier run, known again without being connected; new sessions get
    // identifiers none of them has.
    void restoreSessions(const std::vector<std::shared_ptr<SceneSession>>&);
    const std::vector<std::shared_ptr<SceneSession>>& openSessions() const { return m_sessions; }
    Size defaultScreenSize() const { return m_screenSize; }
    void setDefaultScreenSize(Size size) { m_screenSize = size; }

    Window* keyWindow() const { return m_keyWindow.lock().get(); }
    void setKeyWindow(Window*);
    // The first responder of the key window.
    Responder* firstResponder() const;

    // URLs that leave the app go to the desktop's handler of their scheme (a mail client for
    // "mailto:", so canOpenURL of a "mailto:" address answers whether mail can be sent). The
    // completion runs on the main loop with whether a handler took the URL.
    bool canOpenURL(const std::string& url);
    void openURL(const std::string& url, std::function<void(bool)> completion = {});
    // Installs who opens them (borrowed; a test's fake); nullptr goes back to the desktop's.
    void setURLOpener(URLOpener* opener) { m_urlOpener = opener; }

    // Ends the process with the status, after the app has saved what it keeps. A test installs
    // a handler that records the request instead (nothing goes back to ending the process).
    void exit(int status);
    void setExitHandler(std::function<void(int status)> handler) { m_exitHandler = std::move(handler); }

    // Named actions that other programs may run, each with an optional text parameter (on the
    // desktop: the application's actions on D-Bus). Adding a name again replaces its handler.
    using ActionHandler = std::function<void(std::optional<std::string>)>;
    void addAction(const std::string& name, ActionHandler);
    std::vector<std::string> actionNames() const;
    // Runs the action's handler now; false for a name that has none.
    bool activateAction(std::string_view name, std::optional<std::string> parameter);

    // Keeps the screen from dimming and locking while set (the kiosk's choice). The desktop's
    // session manager is asked through the inhibitor the presenter installs; without one the
    // request is only kept.
    using IdleInhibitor = std::function<void(bool inhibit)>;
    void setIdleTimerDisabled(bool);
    bool isIdleTimerDisabled() const { return m_isIdleTimerDisabled; }
    void setIdleInhibitor(IdleInhibitor);

    // The app's quick actions beside the fixed ones of its desktop entry, kept in the standard
    // defaults for the next start. Each runs as the application's "quick-action" action with
    // its type.
    void setShortcutItems(const std::vector<ShortcutItem>&);
    std::vector<ShortcutItem> shortcutItems() const;
    static constexpr const char* kShortcutItemsKey = "applicationShortcutItems";

    // Back to a fresh state: no scenes, no key window, no delegate, no actions, the idle timer
    // on. For tests.
    void reset();

private:
    Application() = default;
    std::string nextSessionIdentifier();
    URLOpener& urlOpener();

    ApplicationDelegate* m_delegate { nullptr };
    std::vector<std::shared_ptr<SceneSession>> m_sessions;
    std::vector<std::unique_ptr<WindowScene>> m_scenes;
    std::weak_ptr<Window> m_keyWindow;
    Size m_screenSize { 1024, 768 };
    URLOpener* m_urlOpener { nullptr };
    std::function<void(int)> m_exitHandler;
    std::map<std::string, ActionHandler, std::less<>> m_actions;
    unsigned m_sessionCounter { 0 };
    bool m_isIdleTimerDisabled { false };
    IdleInhibitor m_idleInhibitor;
};

} // namespace platform
