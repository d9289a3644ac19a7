#include "app/AppDelegate.h"

#include "foundation/url/WebURL.h"
#include "extensions/shared/AppIntents.h"
#include "app/LaunchSettings.h"
#include "app/SceneDelegate.h"
#include "app/TwinBrowserMenuViewController.h"
#include "app/ViewController.h"
#include "ui/shell/WindowEventHook.h"
#include "models/downloads/BackgroundDownloadSession.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/DesktopAppearance.h"
#include "platform/services/MemoryMonitor.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "models/tabs/store/TabSession.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <algorithm>

namespace vu {

AppDelegate::AppDelegate(Configuration configuration)
    : m_configuration(std::move(configuration))
{
    if (m_configuration.sessionsFile)
        m_sessionStore.emplace(*m_configuration.sessionsFile);
    OpenBrowserPanes::setCurrent(this);
    // Windows whose user chose "System" follow the desktop's light or dark style as it changes.
    m_desktopAppearanceObserver = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(platform::DesktopAppearance::kDesktopAppearanceDidChangeNotification),
        [](const platform::Notification&) { applyWindowAppearance(); });
}

AppDelegate::~AppDelegate()
{
    if (OpenBrowserPanes::current() == this)
        OpenBrowserPanes::setCurrent(nullptr);
    if (platform::UserNotificationCenter::current().delegate() == this)
        platform::UserNotificationCenter::current().setDelegate(nullptr);
}

bool AppDelegate::didFinishLaunching(platform::Application& application)
{
    WindowEventHook::install();
    platform::MemoryMonitor::start();
    StorageManager::shared().removeTemporaryFiles();
    convertLegacySettings(UserManager::shared(), m_legacySettingsHandoff);
    applyResetSwitches(UserManager::shared());
    // Transfers of the last run go on, and the ones that finished meanwhile are filed.
    BackgroundDownloadSession::shared();
    // Other programs run the widgets' intents as the application's actions.
    registerAppIntents(application);
    TwinBrowserMenuViewController::installScreenMaker();
    // The desktop asks no permission for notifications; a click on one comes back here.
    platform::UserNotificationCenter::current().setDelegate(this);
    if (shouldShowNewInApp())
        m_newInAppTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kNewInAppDelay), [] { showNewInApp(); });
    return true;
}

std::unique_ptr<platform::SceneDelegate> AppDelegate::makeSceneDelegate(
    platform::Application&, platform::SceneSession&, const platform::SceneConnectionOptions&)
{
    return std::make_unique<SceneDelegate>(*this, m_configuration.paneFactory);
}

void AppDelegate::didDiscardSceneSessions(
    platform::Application& application, const std::vector<std::shared_ptr<platform::SceneSession>>& sessions)
{
    endDiscardedSceneSessions(sessions);
    saveSessions(application);
}

void AppDelegate::willTerminate(platform::Application& application)
{
    saveSessions(application);
    stopRunningDownloads();
    // The process ends after this, however the app is quit: a change whose save still waits for
    // its timer (a setting changed a moment before the last window closed) would go with it.
    UserManager::shared().forEachUser([](User& user) { user.flushStores(); });
}

void AppDelegate::stopRunningDownloads()
{
    // A quit is a stop: what arrived stays for the next start, where ▶ goes on from it. The
    // transfers hand it over within a moment (the network thread flushes the file first); the
    // quit waits for that, and no longer than a bound.
    auto left = std::make_shared<int>(0);
    UserManager::shared().forEachUser([&](User& user) {
        if (!user.hasDownloadManager())
            return;
        ++*left;
        user.downloadManager().stopRunningDownloads([left] { --*left; });
    });
    auto& loop = platform::RunLoop::main();
    bool givenUp = false;
    auto bound = loop.scheduleTimer(kQuitStopBound, [&givenUp] { givenUp = true; });
    while (*left > 0 && !givenUp) {
        loop.waitForWork(kQuitStopBound);
        loop.runUntilIdle();
    }
}

void AppDelegate::endDiscardedSceneSessions(std::vector<std::shared_ptr<platform::SceneSession>> discarded)
{
    // A session whose scene is still connected is never cleaned up.
    std::erase_if(discarded, [](auto& session) { return session->scene() != nullptr; });
    auto remaining = static_cast<long>(connectedSceneCount() + discarded.size());
    for (auto& session : discarded) {
        auto& id = session->persistentIdentifier();
        if (--remaining < 1) {
            // The last window of the app: its login and tab sessions stay for the next launch.
            UserManager::shared().refreshCurrentUserID(id);
            continue;
        }
        UserManager::shared().forEachUser([&](User& user) {
            auto& logins = user.loginSessions();
            bool legacyOnly = logins.size() == 1 && logins.begin()->first == User::kAllSessions;
            if (legacyOnly || logins.contains(id))
                user.logout(id);
            // The logout above took the session out of the user's record and saved it.
            user.tabSession().removeSession(id, std::nullopt);
        });
    }
}

void AppDelegate::didReceiveNotificationResponse(const std::string& identifier)
{
    auto prefix = platform::Bundle::reverseDomainPrefix() + std::string(ViewController::kURLInPasteboardSuffix);
    if (!identifier.starts_with(prefix))
        return;
    auto& pasteboard = platform::Pasteboard::general();
    auto address = pasteboard.url();
    if (!address)
        address = pasteboard.string();
    if (!address)
        return;
    auto* window = platform::Application::shared().keyWindow();
    auto* root = window ? dynamic_cast<ViewController*>(window->rootViewController()) : nullptr;
    auto* pane = root ? root->currentPane() : nullptr;
    auto url = pane ? WebURL::create(*address, { .destination = URLDestionation::newTab }) : std::nullopt;
    if (url)
        pane->openURL(*url);
}

std::vector<std::string> AppDelegate::browserIds() const
{
    std::vector<std::string> ids;
    for (auto* window : allWindows()) {
        if (auto* root = dynamic_cast<ViewController*>(window->rootViewController())) {
            for (auto* pane : root->panes())
                ids.push_back(pane->browserId());
        }
    }
    return ids;
}

void AppDelegate::reconnectSessions(platform::Application& application)
{
    auto sessions = m_sessionStore ? m_sessionStore->load() : std::vector<std::shared_ptr<platform::SceneSession>> {};
    application.restoreSessions(sessions);
    for (auto& session : sessions)
        application.connectScene({}, session);
    if (sessions.empty())
        application.connectScene();
}

void AppDelegate::saveSessions(platform::Application& application)
{
    if (m_sessionStore)
        (void)m_sessionStore->save(application.openSessions());
}

std::vector<platform::Window*> AppDelegate::allWindows()
{
    std::vector<platform::Window*> windows;
    for (auto* scene : platform::Application::shared().connectedScenes()) {
        for (auto& window : scene->windows())
            windows.push_back(window.get());
    }
    return windows;
}

std::size_t AppDelegate::connectedSceneCount()
{
    return platform::Application::shared().connectedScenes().size();
}

std::optional<std::string> AppDelegate::firstConnectedSceneSessionId()
{
    auto scenes = platform::Application::shared().connectedScenes();
    if (scenes.empty())
        return std::nullopt;
    return scenes.front()->session().persistentIdentifier();
}

void AppDelegate::requestSceneDestruction(std::string_view sessionId)
{
    auto& application = platform::Application::shared();
    for (auto* scene : application.connectedScenes()) {
        if (scene->session().persistentIdentifier() == sessionId) {
            application.requestSceneSessionDestruction(scene->session());
            return;
        }
    }
}

void AppDelegate::applyWindowAppearance()
{
    // The desktop's preference once its settings portal has told it; until then the style the
    // window's backend read from the desktop.
    auto desktopPrefersDark = platform::DesktopAppearance::shared().prefersDark();
    for (auto* window : allWindows()) {
        auto before = window->traitCollection().userInterfaceStyle;
        if (desktopPrefersDark)
            window->setSystemUserInterfaceStyle(
                *desktopPrefersDark ? platform::UserInterfaceStyle::Dark : platform::UserInterfaceStyle::Light);
        auto* root = dynamic_cast<ViewController*>(window->rootViewController());
        auto* user = root ? root->user() : nullptr;
        if (!user)
            continue;
        auto& settings = user->settings();
        auto darkTint = settings.color("tintColorDarkMode", 0, true).value_or(platform::Color::systemBlue());
        auto lightTint = settings.color("tintColorLightMode", 0, true).value_or(platform::Color::systemBlue());
        auto style = settings.valueForKey("appearance").integerValue(0);
        // 0 follows the desktop: the window goes back to the style the desktop gives it.
        if (style == 1)
            window->setUserInterfaceStyle(platform::UserInterfaceStyle::Light);
        else if (style == 2)
            window->setUserInterfaceStyle(platform::UserInterfaceStyle::Dark);
        else
            window->followSystemUserInterfaceStyle();
        bool dark = window->traitCollection().userInterfaceStyle == platform::UserInterfaceStyle::Dark;
        window->setTintColor(dark ? darkTint : lightTint);
        // The bars took their colours when they were built, before the style came (0.2 s after a
        // login): they are built again in the colours of the appearance now shown.
        if (window->traitCollection().userInterfaceStyle != before) {
            for (auto* pane : root->panes())
                pane->windowAppearanceDidChange();
        }
    }
}

} // namespace vu
