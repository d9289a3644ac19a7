// The bars follow the active tab: its address, loading progress, security, navigation state,
// icon and feeds reach the buttons through the eight handlers the pane gives the tab.
#include "browser/window/BrowserViewController.h"

#include "foundation/url/AppSchemes.h"
#include "models/tabs/shell/WindowServices.h"
#include "browser/tab/BrowserTabView.h"
#include "browser/window/ToolbarButtonLookup.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "platform/ui/Control.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ProgressView.h"
#include "platform/web/WebView.h"
#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/ToolbarElement.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

// The control a person touches inside a button; nothing when it is missing or no control.
platform::Control* controlOf(ToolbarElement& button)
{
    return dynamic_cast<platform::Control*>(button.viewWithTag(ToolbarButton::tagOf(button.type())));
}

// A button whose touched control is not found is left as it is.
void setControlEnabled(ToolbarElement& button, bool enabled)
{
    if (auto* control = controlOf(button))
        control->setEnabled(enabled);
}

// The tab may be null, as the handlers pass on whatever their weak reference still yields.
void refreshWatch(BrowserTabView* tab) { WindowServices::current().updateWatchContext(tab); }

// Whether the notice concerns the pane's user: its object is that user, or names it by its
// identifier. An object is compared as it is, never read: it may be anything but a user.
bool concernsUser(const platform::Notification& notice, const User* user)
{
    // An identifier is compared with the user's id, and a notice without any object matches just a
    // pane that has no user. Otherwise the object must be this very user.
    if (auto* identifier = notice.object.identifier())
        return user && *identifier == user->id();
    if (!notice.object.pointer())
        return !user;
    return user && notice.object == platform::NotificationObject(user);
}

} // namespace

std::vector<ToolbarElement*> BrowserViewController::toolbarButtons(ToolbarItemType type) const
{
    return vu::toolbarButtons(m_topToolbar.get(), m_bottomToolbar.get(), type);
}

// MARK: Connecting the active tab

void BrowserViewController::connectTab(BrowserTabView& tab)
{
    // The tab stores these handlers and the pane owns the tab, so strong references to either
    // would form a circle and keep both alive.
    auto weak = weakPane();
    auto weakTab = tab.weakTab();
    BrowserTabView::Handlers handlers;
    handlers.urlUpdated = [weak, weakTab](const std::optional<platform::URL>& url) {
        if (auto pane = weak.lock())
            pane->showAddress(url);
        // The watch is refreshed even if the pane is gone, since this step needs just the tab.
        refreshWatch(weakTab.lock().get());
    };
    handlers.progressUpdated = [weak](bool isLoading, double progress) {
        if (auto pane = weak.lock())
            pane->updateProgress(isLoading, progress);
    };
    handlers.serverTrustUpdated = [weak](const std::shared_ptr<platform::Trust>& trust) {
        if (auto pane = weak.lock())
            pane->showServerTrust(trust != nullptr);
    };
    handlers.navigationUpdated = [weak, weakTab](bool canGoBack, bool canGoForward) {
        if (auto pane = weak.lock())
            pane->showNavigationState(canGoBack, canGoForward);
        refreshWatch(weakTab.lock().get());
    };
    handlers.favIconUpdated = [weak](const std::shared_ptr<platform::Image>& image) {
        auto pane = weak.lock();
        if (!pane)
            return;
        // Elements in the address field's role that are no ToolbarButton have no icon to set and
        // are passed over.
        for (auto* element : pane->toolbarButtons(ToolbarItemType::addressField)) {
            if (auto* button = dynamic_cast<ToolbarButton*>(element)) {
                button->setIcon(image);
                button->updateIcon();
            }
        }
    };
    handlers.feedsUpdated = [weak](const std::optional<std::vector<platform::Dictionary>>& feeds) {
        auto pane = weak.lock();
        if (!pane)
            return;
        for (auto* button : pane->toolbarButtons(ToolbarItemType::RSSFeeds))
            setControlEnabled(*button, feeds.has_value());
    };
    handlers.backgroundChanged = [weak](const platform::Color& color) {
        if (auto pane = weak.lock())
            pane->view().setBackgroundColor(color);
    };
    handlers.pageLoadFinished = [weak, weakTab] {
        if (auto pane = weak.lock())
            pane->pageLoadDidFinish();
        refreshWatch(weakTab.lock().get());
    };
    tab.setHandlers(std::move(handlers));

    // Sets every button by whether its command is available for this user and tab. activateTab and
    // closeTab call updateToolbarButtons after connecting, so the page's real state has the last
    // word on the back, forward and certificate buttons. Without a user the buttons stay as they
    // are.
    if (m_user) {
        for (auto* bar : { m_topToolbar.get(), m_bottomToolbar.get() }) {
            if (!bar)
                continue;
            for (auto& button : bar->buttons())
                setControlEnabled(*button, button->type().isAvailable(*m_user, &tab));
        }
    }
    applyPullGestureSettings();
}

// Connects the active tab again, which also renews the availability of the buttons; without an
// active tab it does nothing.
void BrowserViewController::connectActiveTab()
{
    if (auto* tab = activeTab())
        connectTab(*tab);
}

// MARK: What the handlers show

void BrowserViewController::showAddress(const std::optional<platform::URL>& url)
{
    // Address fields show the address with the app's own scheme unwrapped; without an address
    // their value is emptied.
    for (auto* button : toolbarButtons(ToolbarItemType::addressField)) {
        if (url)
            button->setValue(unwrapAppSchemeURL(*url));
        else
            button->setValue({});
        button->setup();
    }
}

void BrowserViewController::updateProgress(bool isLoading, double progress)
{
    // Once loading ends the progress falls back to 0, whatever was reported last: false with 0.8
    // shows 0.
    double shown = isLoading ? progress : 0;
    bool hasAddressField = false;
    for (auto* element : toolbarButtons(ToolbarItemType::addressField)) {
        // Set before the cast, so an address field of another class also keeps the separate
        // progress bar away.
        hasAddressField = true;
        auto* button = dynamic_cast<ToolbarButton*>(element);
        if (!button)
            continue;
        button->setLoading(isLoading);
        button->updateReloadButton();
        button->setProgress(shown);
        button->updateProgress();
    }
    // The thin bar over the page stands in just when neither toolbar has an address field to show
    // the progress.
    if (!hasAddressField)
        showProgressBar(isLoading, progress);
}

// Creates the bar on the first progress report of a load and reuses it until loading ends. It is
// then removed and released, so the next load builds a new one.
void BrowserViewController::showProgressBar(bool show, double progress)
{
    if (!show) {
        if (m_progressView)
            m_progressView->removeFromSuperview();
        m_progressView.reset();
        return;
    }
    if (!m_progressView) {
        m_progressView = std::make_shared<platform::ProgressView>();
        m_progressView->setTranslatesAutoresizingMaskIntoConstraints(false);
        // The bar has to be in the view tree before its constraints are activated, because they
        // tie it to the pane's view.
        view().addSubview(m_progressView);
        ConstraintCollection edges;
        auto& pane = view();
        // Left, right and top are tied to the pane with factor 1 and offset 0, so the bar spans
        // the full width at the top edge; its height is not constrained here.
        for (auto attribute : { platform::LayoutAttribute::Left, platform::LayoutAttribute::Right,
                 platform::LayoutAttribute::Top }) {
            edges.add(platform::LayoutConstraint::make(
                pane, attribute, platform::LayoutRelation::Equal, m_progressView.get(), attribute, 1, 0));
        }
        edges.activate();
    }
    m_progressView->setProgress(static_cast<float>(progress), false);
}

// Shows the security state in the address fields and enables the certificate buttons just while
// the page has a server trust.
void BrowserViewController::showServerTrust(bool isSecure)
{
    for (auto* element : toolbarButtons(ToolbarItemType::addressField)) {
        if (auto* button = dynamic_cast<ToolbarButton*>(element)) {
            button->setSecure(isSecure);
            button->updateSecurityColor();
        }
    }
    for (auto* button : toolbarButtons(ToolbarItemType::sslCertificates))
        setControlEnabled(*button, isSecure);
}

void BrowserViewController::showNavigationState(bool canGoBack, bool canGoForward)
{
    for (auto* button : toolbarButtons(ToolbarItemType::back))
        setControlEnabled(*button, canGoBack);
    for (auto* button : toolbarButtons(ToolbarItemType::forward))
        setControlEnabled(*button, canGoForward);
}

void BrowserViewController::pageLoadDidFinish()
{
    // The value is 0 while images are shown and 1 when they are off; without a user it is 1 too.
    int imagesValue = m_user && m_user->settings().showImages() ? 0 : 1;
    for (auto* button : toolbarButtons(ToolbarItemType::toggleImages)) {
        button->setValue(imagesValue);
        button->setup();
    }
    if (auto* root = parentController())
        root->updateBrowsingActivity();
    if (auto* root = parentController())
        root->updateSceneTitle();
}

// MARK: Refreshers

void BrowserViewController::updateNavigationButtons()
{
    auto* tab = activeTab();
    auto* webView = tab ? tab->webView() : nullptr;
    // Without a tab or a web view, both directions are disabled.
    showNavigationState(webView && webView->canGoBack(), webView && webView->canGoForward());
}

// Reads the active tab's present state and pushes it to the bars. The handlers report just
// changes, so after a switch of tabs the bars would otherwise keep showing the previous page until
// the new one reports something.
void BrowserViewController::updateToolbarButtons()
{
    updateNavigationButtons();
    // With no active tab, progress and security keep what they last showed, while the navigation
    // buttons above are disabled.
    if (auto* tab = activeTab()) {
        auto* webView = tab->webView();
        updateProgress(webView && webView->isLoading(), webView ? webView->estimatedProgress() : 0);
        showServerTrust(tab->hasServerTrust());
    }
    // The window's Handoff activity follows the page the bars show.
    if (auto* root = parentController())
        root->updateBrowsingActivity();
    refreshWatch(activeTab());
}

void BrowserViewController::updateTwinButtons()
{
    // Twin buttons carry 1 in twin mode and 0 outside it.
    int value = isInTwinMode() ? 1 : 0;
    for (auto* button : toolbarButtons(ToolbarItemType::twinBrowser)) {
        button->setValue(value);
        button->setup();
    }
}

// MARK: Notices

void BrowserViewController::downloadProgressUpdate(const platform::Notification& notice)
{
    // Notices for another user are dropped, so the download buttons of this pane follow its own
    // user.
    if (!concernsUser(notice, m_user))
        return;
    auto* progress = platform::find(notice.userInfo, "progress");
    // A notice without a whole-number progress leaves the buttons at their last value.
    if (!progress || !progress->isInteger())
        return;
    for (auto* button : toolbarButtons(ToolbarItemType::downloads)) {
        button->setValue(static_cast<int>(progress->integerValue()));
        button->setup();
    }
}

void BrowserViewController::brightnessChanged(const platform::Notification& notice)
{
    if (concernsUser(notice, m_user))
        updateBrightnessOverlay(0, true);
}

} // namespace vu
