/*
 * Turns the calls of a window scene into work for its root ViewController and for the users.
 * Connecting makes the window and gives a new session a first restoration activity; coming to the
 * foreground restores that activity, and stateRestorationActivity later replaces it with the
 * window's current state and saves it. Links, quick actions and activities go to the root
 * controller, which is looked up anew in each call and may be missing.
 */
#include "app/SceneDelegate.h"

#include "app/AppDelegate.h"
#include "app/Handoff.h"
#include "app/LaunchSettings.h"
#include "app/ViewController.h"
#include "platform/ui/Window.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <cstdio>

namespace vu {

SceneDelegate::SceneDelegate(AppDelegate& application, WindowPaneFactory paneFactory)
    : m_application(application)
    , m_paneFactory(std::move(paneFactory))
{
}

ViewController* SceneDelegate::rootController(platform::WindowScene& scene)
{
    // front() needs a window, so an empty scene is answered first. A root of another class gives
    // nullptr through the cast, and the callers test for it.
    if (scene.windows().empty())
        return nullptr;
    return dynamic_cast<ViewController*>(scene.windows().front()->rootViewController());
}

void SceneDelegate::sceneWillConnect(
    platform::WindowScene& scene, platform::SceneSession& session, const platform::SceneConnectionOptions& options)
{
    // What the scene manifest's "Default Configuration" names: a window whose root is the
    // window's root controller.
    auto& window = scene.makeWindow();
    window.setRootViewController(std::make_shared<ViewController>(m_paneFactory));
    window.makeKeyAndVisible();
    // A session loaded from an earlier launch keeps its activity, since that is what
    // sceneWillEnterForeground restores from. A default here would replace the stored panes.
    if (!session.stateRestorationActivity())
        session.setStateRestorationActivity(ViewController::makeWindowSceneActivity());
    auto* root = rootController(scene);
    if (root && !options.urlContexts.empty())
        root->openURLContexts(options.urlContexts);
    if (options.shortcutItem)
        performQuickAction(scene, *options.shortcutItem);
    for (auto& activity : options.userActivities)
        continueUserActivity(scene, activity);
}

void SceneDelegate::sceneDidDisconnect(platform::WindowScene&)
{
    std::puts("sceneDidDisconnect");
}

void SceneDelegate::sceneWillEnterForeground(platform::WindowScene& scene)
{
    auto* root = rootController(scene);
    auto& session = scene.session();
    // This runs at each return to the foreground, but restoreState works once per controller, so
    // panes in use are not rebuilt.
    if (root && session.stateRestorationActivity())
        root->restoreState(session.stateRestorationActivity()->userInfo);
    applyResetSwitches(UserManager::shared());
    auto sessionId = session.persistentIdentifier();
    UserManager::shared().forEachUser([&](User& user) { user.sceneWillEnterForeground(sessionId); });
    if (root) {
        root->prepareForForeground();
        root->showPrivacyShields();
    }
}

void SceneDelegate::sceneDidEnterBackground(platform::WindowScene& scene)
{
    auto* root = rootController(scene);
    if (root)
        root->applyOpenAtLaunch();
    auto sessionId = scene.session().persistentIdentifier();
    UserManager::shared().forEachUser([&](User& user) { user.sceneDidEnterBackground(sessionId); });
    if (root) {
        root->makePrivacyShields();
        root->removeOpenURLCopies();
    }
}

std::optional<platform::UserActivity> SceneDelegate::stateRestorationActivity(platform::WindowScene& scene)
{
    auto* root = rootController(scene);
    auto activity = root ? root->stateRestorationActivity() : std::nullopt;
    // A root without a user has no state to give. The session's last activity is kept then, so a
    // window waiting at its login does not overwrite what it could restore.
    if (!activity)
        activity = scene.session().stateRestorationActivity();
    // Kept at once: nothing else on this desktop keeps a window's state until the next launch.
    auto session = scene.sharedSession();
    session->setStateRestorationActivity(activity);
    m_application.saveSessions(platform::Application::shared());
    return activity;
}

void SceneDelegate::continueUserActivity(platform::WindowScene& scene, const platform::UserActivity& activity)
{
    auto* root = rootController(scene);
    if (!root)
        return;
    // A browsing activity handed over from another device carries a page to open, not a window's
    // layout, so it must not reach restoreState, which would use up its single run.
    if (activity.activityType == browsingActivityType())
        root->continueHandoff(activity);
    else
        root->restoreState(activity.userInfo);
}

void SceneDelegate::didFailToContinueUserActivity(platform::WindowScene&, const std::string& type, const platform::Error&)
{
    std::printf("scene didFailToContinueUserActivityWithType: %s\n", type.c_str());
}

void SceneDelegate::didUpdateUserActivity(platform::WindowScene&, const platform::UserActivity& activity)
{
    std::printf("scene didUpdate: %s\n", activity.activityType.c_str());
}

void SceneDelegate::openURLContexts(platform::WindowScene& scene, const std::vector<platform::OpenURLContext>& contexts)
{
    if (auto* root = rootController(scene))
        root->openURLContexts(contexts);
}

void SceneDelegate::performActionForShortcutItem(
    platform::WindowScene& scene, const platform::ShortcutItem& item, std::function<void(bool)> completion)
{
    performQuickAction(scene, item);
    completion(true);
}

void SceneDelegate::performQuickAction(platform::WindowScene& scene, const platform::ShortcutItem& item)
{
    auto command = ToolbarItemType::fromShortcutName(item.type);
    if (!command)
        return;
    auto* root = rootController(scene);
    if (!root)
        return;
    // Without a user the command stays stored with the root for later. With one it is taken back
    // before it runs, so that it is not performed a second time.
    root->setDelayedShortCutAction(command);
    if (!root->user())
        return;
    root->setDelayedShortCutAction(std::nullopt);
    root->performCommand(*command);
}

} // namespace vu
