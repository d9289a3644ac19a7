#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/Responder.h"
#include "platform/ui/UserActivity.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class WindowScene;

// Where a window stood on the desktop: its size while not maximised, its place where the
// display tells it, and whether it was maximised.
struct WindowPlacement {
    Size size;
    std::optional<Point> origin;
    bool isMaximized { false };
    bool operator==(const WindowPlacement&) const = default;
};

// The persistent record of one window: it outlives disconnection, so a window that comes back
// keeps its identifier, restoration activity and place.
class SceneSession {
public:
    explicit SceneSession(std::string persistentIdentifier)
        : m_persistentIdentifier(std::move(persistentIdentifier))
    {
    }

    const std::string& persistentIdentifier() const { return m_persistentIdentifier; }
    const std::optional<UserActivity>& stateRestorationActivity() const { return m_stateRestorationActivity; }
    void setStateRestorationActivity(std::optional<UserActivity> activity) { m_stateRestorationActivity = std::move(activity); }
    const std::optional<WindowPlacement>& windowPlacement() const { return m_windowPlacement; }
    void setWindowPlacement(std::optional<WindowPlacement> placement) { m_windowPlacement = std::move(placement); }
    // The connected scene, or nullptr while disconnected.
    WindowScene* scene() const { return m_scene; }

private:
    friend class WindowScene;
    std::string m_persistentIdentifier;
    std::optional<UserActivity> m_stateRestorationActivity;
    std::optional<WindowPlacement> m_windowPlacement;
    WindowScene* m_scene { nullptr };
};

struct SceneConnectionOptions {
    std::vector<OpenURLContext> urlContexts;
    std::optional<ShortcutItem> shortcutItem;
    std::vector<UserActivity> userActivities;
};

// The calls a window scene makes to its delegate over its life; every default does nothing.
class SceneDelegate {
public:
    virtual ~SceneDelegate() = default;
    virtual void sceneWillConnect(WindowScene&, SceneSession&, const SceneConnectionOptions&) { }
    virtual void sceneDidDisconnect(WindowScene&) { }
    virtual void sceneDidBecomeActive(WindowScene&) { }
    virtual void sceneWillResignActive(WindowScene&) { }
    virtual void sceneWillEnterForeground(WindowScene&) { }
    virtual void sceneDidEnterBackground(WindowScene&) { }
    // The activity to store in the session for the next launch; nothing keeps the stored one.
    virtual std::optional<UserActivity> stateRestorationActivity(WindowScene&) { return std::nullopt; }
    virtual void continueUserActivity(WindowScene&, const UserActivity&) { }
    virtual void didFailToContinueUserActivity(WindowScene&, const std::string&, const Error&) { }
    virtual void didUpdateUserActivity(WindowScene&, const UserActivity&) { }
    virtual void openURLContexts(WindowScene&, const std::vector<OpenURLContext>&) { }
    virtual void performActionForShortcutItem(WindowScene&, const ShortcutItem&, std::function<void(bool)> completion)
    {
        completion(false);
    }
};

// One window of the application, with its delegate and session. The scene owns its windows.
class WindowScene : public Responder {
public:
    enum class ActivationState { Unattached, ForegroundActive, ForegroundInactive, Background };

    WindowScene(std::shared_ptr<SceneSession>, std::unique_ptr<SceneDelegate>, Size screenSize);
    ~WindowScene() override;

    SceneSession& session() const { return *m_session; }
    const std::shared_ptr<SceneSession>& sharedSession() const { return m_session; }
    SceneDelegate* delegate() const { return m_delegate.get(); }
    ActivationState activationState() const { return m_activationState; }
    // What the window's title bar shows: the title, and the subtitle where there is one. A
    // change is told to the scene's windows, so a presenter shows it at once.
    const std::string& title() const { return m_title; }
    void setTitle(std::string);
    const std::string& subtitle() const { return m_subtitle; }
    void setSubtitle(std::string);
    Size screenSize() const { return m_screenSize; }

    // A new window of the screen's size, owned by the scene.
    Window& makeWindow();
    const std::vector<std::shared_ptr<Window>>& windows() const { return m_windows; }
    Window* keyWindow() const;

    // Life cycle as the system drives it; each step calls the delegate.
    void connect(const SceneConnectionOptions&);
    void enterForeground();
    void activate();
    void deactivate();
    void enterBackground();
    void disconnect();
    // Asks the delegate for the activity to keep and stores it in the session.
    void saveStateRestorationActivity();

    Responder* nextResponder() const override;

private:
    std::shared_ptr<SceneSession> m_session;
    std::unique_ptr<SceneDelegate> m_delegate;
    Size m_screenSize;
    void titleDidChange() const;

    std::string m_title;
    std::string m_subtitle;
    std::vector<std::shared_ptr<Window>> m_windows;
    ActivationState m_activationState { ActivationState::Unattached };
};

} // namespace platform
