/*
 * Runs a window scene through its life and tells the delegate at each change of state. The states
 * are passed in order: activating goes through the foreground step, and disconnecting first
 * deactivates and enters the background. The delegate's "will" calls to enter the foreground or
 * resign active come while the old state still stands, its "did" calls after the new one is set.
 * Going to the background also saves the restoration activity in the session, which can outlive
 * the scene.
 */
#include "platform/ui/Scene.h"

#include "platform/ui/Application.h"

namespace platform {

WindowScene::WindowScene(std::shared_ptr<SceneSession> session, std::unique_ptr<SceneDelegate> delegate, Size screenSize)
    : m_session(std::move(session))
    , m_delegate(std::move(delegate))
    , m_screenSize(screenSize)
{
    // The session points back without owning the scene; the destructor clears this pointer.
    m_session->m_scene = this;
}

void WindowScene::setTitle(std::string title)
{
    if (title == m_title)
        return;
    m_title = std::move(title);
    titleDidChange();
}

void WindowScene::setSubtitle(std::string subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = std::move(subtitle);
    titleDidChange();
}

void WindowScene::titleDidChange() const
{
    for (auto& window : m_windows)
        window->notifyChange(kViewChangeText);
}

WindowScene::~WindowScene()
{
    // Another scene may have been attached to the same session since, and its pointer must stay.
    if (m_session->m_scene == this)
        m_session->m_scene = nullptr;
    for (auto& window : m_windows) {
        window->close();
        // Windows are shared and may outlive the scene, so their pointer back to it is cleared.
        window->m_windowScene = nullptr;
    }
}

Window& WindowScene::makeWindow()
{
    auto window = std::make_shared<Window>(Rect { {}, m_screenSize });
    window->m_windowScene = this;
    // The list's shared pointer keeps the window alive, so the returned reference stays valid when
    // more windows are added.
    m_windows.push_back(window);
    return *window;
}

Window* WindowScene::keyWindow() const
{
    for (auto& window : m_windows) {
        if (window->isKeyWindow())
            return window.get();
    }
    return nullptr;
}

void WindowScene::connect(const SceneConnectionOptions& options)
{
    if (m_delegate)
        m_delegate->sceneWillConnect(*this, *m_session, options);
}

void WindowScene::enterForeground()
{
    if (m_activationState == ActivationState::ForegroundActive || m_activationState == ActivationState::ForegroundInactive)
        return;
    if (m_delegate)
        m_delegate->sceneWillEnterForeground(*this);
    m_activationState = ActivationState::ForegroundInactive;
}

void WindowScene::activate()
{
    enterForeground();
    if (m_activationState == ActivationState::ForegroundActive)
        return;
    m_activationState = ActivationState::ForegroundActive;
    if (m_delegate)
        m_delegate->sceneDidBecomeActive(*this);
}

void WindowScene::deactivate()
{
    if (m_activationState != ActivationState::ForegroundActive)
        return;
    if (m_delegate)
        m_delegate->sceneWillResignActive(*this);
    m_activationState = ActivationState::ForegroundInactive;
}

void WindowScene::enterBackground()
{
    deactivate();
    // A scene that was never in the foreground, or is already in the background, stops here, so
    // disconnecting it brings just the disconnect call.
    if (m_activationState != ActivationState::ForegroundInactive)
        return;
    m_activationState = ActivationState::Background;
    if (m_delegate)
        m_delegate->sceneDidEnterBackground(*this);
    saveStateRestorationActivity();
}

void WindowScene::disconnect()
{
    enterBackground();
    m_activationState = ActivationState::Unattached;
    if (m_delegate)
        m_delegate->sceneDidDisconnect(*this);
}

void WindowScene::saveStateRestorationActivity()
{
    if (!m_delegate)
        return;
    // When the delegate returns nothing, the activity stored earlier stays in the session.
    if (auto activity = m_delegate->stateRestorationActivity(*this))
        m_session->setStateRestorationActivity(std::move(activity));
}

Responder* WindowScene::nextResponder() const
{
    return &Application::shared();
}

} // namespace platform
