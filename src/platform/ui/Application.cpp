/*
 * Runs the process-wide application: it connects window scenes to sessions, passes life-cycle
 * events to the delegate and keeps the app's named actions and shortcut items. connectScene
 * creates a scene, which m_scenes owns until it is disconnected or released. Its session stays in
 * m_sessions after a disconnect, so it can connect again. Opening URLs, ending the process and
 * inhibiting idle each go through a replaceable hook.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/URLOpener.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

namespace platform {

Application& Application::shared()
{
    static Application application;
    return application;
}

// The scenes still connected at the process's end (a quit by signal leaves them for the next
// start) go before anything else of the application: their windows let go of the key window as
// they close, and a key window released again from a member already gone would be released twice.
Application::~Application()
{
    releaseScenes();
}

void Application::releaseScenes()
{
    while (!m_scenes.empty()) {
        auto scene = std::move(m_scenes.back());
        m_scenes.pop_back();
    }
}

bool Application::launch()
{
    return !m_delegate || m_delegate->didFinishLaunching(*this);
}

void Application::terminate()
{
    // The scenes go to the background before the delegate hears willTerminate. Ending the process
    // is left to exit.
    for (auto* scene : connectedScenes())
        scene->enterBackground();
    if (m_delegate)
        m_delegate->willTerminate(*this);
}

void Application::exit(int status)
{
    // With a handler installed this returns to the caller, so code after a call to exit can still
    // run.
    if (m_exitHandler) {
        m_exitHandler(status);
        return;
    }
    std::exit(status);
}

std::string Application::nextSessionIdentifier()
{
    return fmt::format("session-{}", ++m_sessionCounter);
}

WindowScene& Application::connectScene(const SceneConnectionOptions& options, std::shared_ptr<SceneSession> session)
{
    if (!session) {
        session = std::make_shared<SceneSession>(nextSessionIdentifier());
        m_sessions.push_back(session);
    } else if (std::ranges::find(m_sessions, session) == m_sessions.end())
        m_sessions.push_back(session);
    // A session that already has a scene gets that one back as it is, without a second connect or
    // activate.
    if (auto* connected = session->scene())
        return *connected;
    auto delegate = m_delegate ? m_delegate->makeSceneDelegate(*this, *session, options) : std::make_unique<SceneDelegate>();
    // The scene is in m_scenes before connect runs, so code reached from there already finds it in
    // connectedScenes. The list holds pointers, so the reference stays good when the vector grows.
    auto& scene = *m_scenes.emplace_back(std::make_unique<WindowScene>(session, std::move(delegate), m_screenSize));
    scene.connect(options);
    scene.activate();
    return scene;
}

WindowScene& Application::requestSceneSessionActivation(std::shared_ptr<SceneSession> session, std::optional<UserActivity> activity)
{
    SceneConnectionOptions options;
    if (activity)
        options.userActivities.push_back(std::move(*activity));
    return connectScene(options, std::move(session));
}

void Application::disconnectScene(WindowScene& scene)
{
    auto found = std::ranges::find_if(m_scenes, [&](auto& held) { return held.get() == &scene; });
    if (found == m_scenes.end())
        return;
    // Taken out of the list first, so the scene no longer counts as connected while disconnect
    // runs. It is destroyed on return, and the caller's reference must not be used after that.
    auto owned = std::move(*found);
    m_scenes.erase(found);
    owned->disconnect();
}

void Application::requestSceneSessionDestruction(SceneSession& session)
{
    if (auto* scene = session.scene())
        disconnectScene(*scene);
    auto found = std::ranges::find_if(m_sessions, [&](auto& held) { return held.get() == &session; });
    if (found == m_sessions.end())
        return;
    // This copy keeps the session alive past the erase for the delegate's call, as the list may
    // have held the last owner.
    auto discarded = *found;
    m_sessions.erase(found);
    if (m_delegate)
        m_delegate->didDiscardSceneSessions(*this, { discarded });
}

void Application::restoreSessions(const std::vector<std::shared_ptr<SceneSession>>& sessions)
{
    for (auto& session : sessions) {
        if (std::ranges::find(m_sessions, session) == m_sessions.end())
            m_sessions.push_back(session);
        auto& identifier = session->persistentIdentifier();
        // Raises the counter to the highest number restored: with the counter at 2, "session-7"
        // makes it 7, and the next new session is "session-8". Identifiers of another form leave
        // it alone.
        unsigned number = 0;
        if (std::sscanf(identifier.c_str(), "session-%u", &number) == 1)
            m_sessionCounter = std::max(m_sessionCounter, number);
    }
}

std::vector<WindowScene*> Application::connectedScenes() const
{
    std::vector<WindowScene*> scenes;
    for (auto& scene : m_scenes)
        scenes.push_back(scene.get());
    return scenes;
}

void Application::setKeyWindow(Window* window)
{
    // Held weakly, so being key does not keep a window alive; null leaves no key window.
    m_keyWindow = window ? std::static_pointer_cast<Window>(window->sharedView()) : std::weak_ptr<Window> {};
}

Responder* Application::firstResponder() const
{
    auto* window = keyWindow();
    return window ? window->firstResponder() : nullptr;
}

URLOpener& Application::urlOpener()
{
    if (m_urlOpener)
        return *m_urlOpener;
    static DesktopURLOpener desktop;
    return desktop;
}

bool Application::canOpenURL(const std::string& url)
{
    return urlOpener().canOpen(url);
}

void Application::openURL(const std::string& url, std::function<void(bool)> completion)
{
    urlOpener().open(url, std::move(completion));
}

void Application::addAction(const std::string& name, ActionHandler handler)
{
    m_actions.insert_or_assign(name, std::move(handler));
}

std::vector<std::string> Application::actionNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_actions)
        names.push_back(entry.first);
    return names;
}

bool Application::activateAction(std::string_view name, std::optional<std::string> parameter)
{
    auto found = m_actions.find(name);
    if (found == m_actions.end())
        return false;
    found->second(std::move(parameter));
    return true;
}

void Application::setIdleTimerDisabled(bool disabled)
{
    // The inhibitor hears only of changes: setting the same value twice calls it at most once.
    if (disabled == m_isIdleTimerDisabled)
        return;
    m_isIdleTimerDisabled = disabled;
    if (m_idleInhibitor)
        m_idleInhibitor(disabled);
}

void Application::setIdleInhibitor(IdleInhibitor inhibitor)
{
    m_idleInhibitor = std::move(inhibitor);
    // A request made before the inhibitor was installed is passed on now; without one there is
    // nothing to ask for.
    if (m_idleInhibitor && m_isIdleTimerDisabled)
        m_idleInhibitor(true);
}

void Application::setShortcutItems(const std::vector<ShortcutItem>& items)
{
    Array stored;
    for (auto& item : items) {
        stored.emplace_back(Dictionary { { "type", item.type }, { "localizedTitle", item.localizedTitle },
            { "userInfo", item.userInfo } });
    }
    UserDefaults::standard().setObject(kShortcutItemsKey, std::move(stored));
}

std::vector<ShortcutItem> Application::shortcutItems() const
{
    std::vector<ShortcutItem> items;
    auto stored = UserDefaults::standard().objectForKey(kShortcutItemsKey);
    // What is stored may be absent or of another shape, so each level is checked. A record without
    // a non-empty type is dropped, and one with only the type "compose" is also titled "compose",
    // with empty user info.
    auto* list = stored.array();
    if (!list)
        return items;
    for (auto& entry : *list) {
        auto* record = entry.dictionary();
        auto* type = record ? find(*record, "type") : nullptr;
        if (!type || !type->string() || type->string()->empty())
            continue;
        auto* title = find(*record, "localizedTitle");
        auto* info = find(*record, "userInfo");
        items.push_back({ *type->string(), title && title->string() ? *title->string() : *type->string(),
            info && info->dictionary() ? *info->dictionary() : Dictionary {} });
    }
    return items;
}

void Application::reset()
{
    // Each pass removes the scene it names, so the loop ends. The scenes go through the ordinary
    // disconnect while the delegate is still set.
    while (!m_scenes.empty())
        disconnectScene(*m_scenes.back());
    m_sessions.clear();
    m_keyWindow.reset();
    m_delegate = nullptr;
    m_urlOpener = nullptr;
    m_actions.clear();
    m_sessionCounter = 0;
    m_isIdleTimerDisabled = false;
    m_idleInhibitor = nullptr;
}

} // namespace platform
