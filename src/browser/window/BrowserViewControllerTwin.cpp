// Twin panes, fullscreen switching and the second pane on demand.
#include "browser/window/BrowserViewController.h"

#include "browser/tab/BrowserTabView.h"
#include "models/tabs/store/TabSession.h"
#include "platform/ui/Window.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {
namespace {

// The browser panes among the root controller's children.
std::vector<BrowserViewController*> panesOf(platform::ViewController* root)
{
    std::vector<BrowserViewController*> panes;
    if (!root)
        return panes;
    for (auto& child : root->children()) {
        if (auto* pane = dynamic_cast<BrowserViewController*>(child.get()))
            panes.push_back(pane);
    }
    return panes;
}

// A second pane for the window of `pane`: same window session and user, the user's stored
// fullscreen mode, the other twin index. Without a root controller it is dropped.
void addSecondPane(const BrowserViewController& pane, User& user, BrowserWindowRoot* root, TwinBrowserMode mode,
    TwinBrowserAspectRatio ratio)
{
    auto second = BrowserViewController::make({ .id = std::nullopt,
        .sessionId = pane.sessionId(),
        .user = &user,
        .fullscreenMode = user.settings().boolForKey("fullscreenMode"),
        .twinIndex = pane.twinIndex() == 1 ? 2 : 1 });
    if (root)
        root->addBrowserController(std::move(second), mode, ratio);
}

} // namespace

void BrowserViewController::setTwinMode(TwinBrowserMode mode, TwinBrowserAspectRatio ratio)
{
    if (!m_user)
        return;
    auto& settings = m_user->settings();
    settings.setTwinMode(mode);
    settings.setValue(static_cast<int>(ratio), "twinModeRatio");

    auto* root = parentController();
    auto* rootController = root ? parent() : nullptr;
    auto panes = panesOf(rootController);
    if (mode == TwinBrowserMode::off && panes.size() >= 2) {
        for (auto& child : std::vector(rootController->children())) {
            auto* pane = dynamic_cast<BrowserViewController*>(child.get());
            if (!pane || pane == this)
                continue;
            // Its tabs close with it: they can be reopened from the closed tabs.
            for (auto* tab : pane->tabs())
                pane->recordClosedTab(*tab);
            // `child` keeps the pane alive until it is torn down.
            root->detachPane(*pane);
            pane->setUser(nullptr);
            if (auto* user = root->user())
                user->tabSession().removeSession(root->sceneSessionId(), pane->m_id);
            pane->tearDown();
        }
    } else if (panes.size() >= 2) {
        root->setTwinAspectRatio(ratio);
        root->setTwinOrientation(mode);
        root->layoutBrowserControllers();
    } else {
        // Also for "off": a one-pane window then shows two panes, arranged as "off" says.
        addSecondPane(*this, *m_user, root, mode, ratio);
    }

    for (auto* pane : panesOf(rootController))
        pane->buildLayout();
    updateTwinButtons();
    showFullscreenInWindow();
}

void BrowserViewController::toggleTwinMode()
{
    if (!m_user)
        return;
    auto& settings = m_user->settings();
    if (isInTwinMode())
        setTwinMode(TwinBrowserMode::off, settings.twinModeRatio());
    else
        setTwinMode(settings.preferredTwinMode(), settings.twinModeRatio());
    updateTwinButtons();
}

void BrowserViewController::swapTwinPanes()
{
    auto* root = parentController();
    if (!root)
        return;
    root->swapBrowserControllers();
    for (auto* pane : panesOf(parent()))
        pane->buildLayout();
}

void BrowserViewController::setFullscreen(bool fullscreen)
{
    if (m_fullscreenMode == fullscreen)
        return;
    m_fullscreenMode = fullscreen;
    // The window has no status bar or home indicator to ask again: the pane's answers follow
    // fullscreenMode when they are read.
    if (m_user)
        m_user->settings().setValue(fullscreen, "fullscreenMode");
    buildLayout();
    if (!fullscreen && m_fillsScreen) {
        m_fillsScreen = false;
        showFullscreenInWindow();
    }
}

void BrowserViewController::toggleFullscreenMode() { setFullscreen(!m_fullscreenMode); }

void BrowserViewController::toggleScreenFullscreen()
{
    if (m_fillsScreen) {
        setFullscreen(false);
        return;
    }
    m_fillsScreen = true;
    setFullscreen(true);
    showFullscreenInWindow();
}

// Called where the pane has the focus (its key, its commands, its taking the focus): in twin
// panes the window follows the pane that has the focus.
void BrowserViewController::showFullscreenInWindow()
{
    if (auto* window = isViewLoaded() ? view().window() : nullptr)
        window->setFullscreen(m_fillsScreen);
}

BrowserViewController* BrowserViewController::twinBrowserController()
{
    auto* root = parentController();
    if (!isInTwinMode() && m_user) {
        auto& settings = m_user->settings();
        addSecondPane(*this, *m_user, root, settings.preferredTwinMode(), settings.twinModeRatio());
        updateTwinButtons();
    }
    for (auto* pane : panesOf(root ? parent() : nullptr)) {
        if (pane != this)
            return pane;
    }
    return nullptr;
}

} // namespace vu
