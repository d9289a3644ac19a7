// The pane's privacy shield and dimming overlay.
#include "browser/window/BrowserViewController.h"

#include "browser/tab/BrowserTabView.h"
#include "screens/addressbar/SuggestionsTextField.h"
#include "browser/window/BrightnessOverlay.h"
#include "browser/window/PaneView.h"
#include "browser/window/PrivacyShield.h"
#include "users/User.h"

#include <algorithm>
#include <utility>

namespace vu {

void BrowserViewController::updateBrightnessOverlay(double level, bool fromSetting)
{
    BrightnessOverlay::update(m_brightnessView, view(), m_user, level, fromSetting);
}

void BrowserViewController::makePrivacyShield(bool force)
{
    if (m_privacyShieldView || !m_user)
        return;
    auto mode = PrivacyShield::modeFor(*m_user, force);
    if (!mode)
        return;
    // What floats over the pane's content would show above the shield.
    if (auto* presented = presentedViewController())
        presented->view().setAlpha(0);
    if (auto* field = addressTextField())
        field->setAlpha(0);
    m_privacyShieldView = PrivacyShield::raise(view(), *mode);
    if (auto* pane = dynamic_cast<PaneView*>(&view()))
        pane->keepInFront(m_privacyShieldView);
    // The window's title names the tabs: it says no more than that the pane is covered.
    if (auto* root = parentController())
        root->updateSceneTitle();
}

void BrowserViewController::showPrivacyShield()
{
    if (m_user && m_user->isAuthenticating())
        return;
    if (m_privacyShieldView)
        view().bringSubviewToFront(*m_privacyShieldView);
    platform::ViewController* presenter = presentedViewController();
    if (!presenter)
        presenter = this;
    if (!m_privacyShieldView && m_user && m_user->needsAppAuthentication())
        makePrivacyShield(true);
    unlockOnReturn(presenter);
}

void BrowserViewController::authenticateOnReturn(
    platform::ViewController* presenter, std::function<void(AuthenticationResult)> completion)
{
    if (!m_user || !view().window())
        return completion(AuthenticationResult::authenticated);
    m_user->authenticate(presenter, "app", std::move(completion));
}

bool BrowserViewController::isBesideACoveredPaneOfItsUser() const
{
    auto* root = parentController();
    if (!root || !m_user)
        return false;
    return std::ranges::any_of(root->browserPanes(), [this](auto* pane) {
        auto* other = dynamic_cast<BrowserViewController*>(pane);
        return other && other != this && other->m_user == m_user && other->m_privacyShieldView;
    });
}

void BrowserViewController::fadeOutPrivacyShield()
{
    // The layer does not animate: the fade ends at once.
    if (auto* field = addressTextField())
        field->setAlpha(1);
    if (auto* presented = presentedViewController())
        presented->view().setAlpha(1);
    auto shield = std::exchange(m_privacyShieldView, nullptr);
    if (shield) {
        shield->setAlpha(0);
        shield->removeFromSuperview();
    }
    // The pages held while the pane was covered are the user's to load now: the shown one at
    // once, the others as a delayed tab's, when they are shown.
    for (auto& tab : m_tabs) {
        if (tab->isLoadHeld())
            tab->resumeHeldLoad(tab.get() == activeTab());
    }
    if (!shield)
        return;
    auto* root = parentController();
    if (!root)
        return;
    root->updateSceneTitle();
    // The user unlocked the window: the other pane of the same user, which asked nothing while
    // this one asked (one prompt a user), is unlocked with it.
    for (auto* pane : root->browserPanes()) {
        auto* other = dynamic_cast<BrowserViewController*>(pane);
        if (other && other != this && other->m_user == m_user && other->m_privacyShieldView)
            other->fadeOutPrivacyShield();
    }
}

} // namespace vu
