/*
 * Presents the settings as a split view of three settings lists and keeps keyboard focus and the
 * website data in step with what shows. The primary and compact columns get lists that share one
 * finish handler, so closing either form of the window reports once; the secondary list gets none.
 * Focus goes to the compact column while collapsed and to the primary column otherwise. Appearing
 * starts the periodic data updates and disappearing stops them.
 */
#include "screens/settings/SettingsRootViewController.h"

#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/ui/NavigationController.h"
#include "screens/settings/SettingsViewController.h"

#include <utility>

namespace vu {

std::shared_ptr<SettingsRootViewController> SettingsRootViewController::present(platform::ViewController& presenting,
    User* user, bool asAdmin, std::optional<std::string> sessionId, FinishedHandler finishedHandler)
{
    auto root = std::make_shared<SettingsRootViewController>(user);
    root->setPreferredSplitBehavior(SplitBehavior::Tile);
    root->setPreferredDisplayMode(DisplayMode::OneBesideSecondary);
    root->setDisplayModeButtonVisibility(DisplayModeButtonVisibility::Never);

    // Both root lists carry the caller's handler; whichever goes first runs it, once.
    auto box = std::make_shared<FinishedHandler>(std::move(finishedHandler));
    // Both lists hold a copy of this closure, but the copies share one box. The box is emptied
    // before the handler is called, so a second list that finishes later, or during the call,
    // finds nothing to run.
    auto runOnce = [box] {
        if (auto handler = std::exchange(*box, nullptr))
            handler();
    };
    auto rootList = [&](FinishedHandler handler) {
        return std::make_shared<SettingsViewController>(
            user, sessionId, std::nullopt, std::nullopt, asAdmin, std::move(handler));
    };
    root->setViewController(std::make_shared<platform::NavigationController>(rootList(runOnce)), Column::Primary);
    root->setViewController(std::make_shared<platform::NavigationController>(rootList(runOnce)), Column::Compact);
    // Without a panel and a handler, the detail list shows the first sub-panel of the root panel.
    root->setViewController(std::make_shared<platform::NavigationController>(rootList(nullptr)), Column::Secondary);

    root->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    root->setPreferredContentSize(kPreferredContentSize);
    root->setMinimumPrimaryColumnWidth(kMinimumPrimaryColumnWidth);
    root->setMaximumPrimaryColumnWidth(kMaximumPrimaryColumnWidth);
    root->setPreferredPrimaryColumnWidth(kPreferredPrimaryColumnWidth);
    // The window is its own delegate, which is how collapsing and expanding reach the focus
    // methods below.
    root->setDelegate(root.get());

    // Climbs to the outermost container first, then follows the chain of presented screens to its
    // end, so the window lands above a sheet that is already open.
    platform::ViewController* top = &presenting;
    while (top->parent())
        top = top->parent();
    while (auto* presented = top->presentedViewController())
        top = presented;
    top->present(root, true);
    return root;
}

SettingsRootViewController::SettingsRootViewController(User* user)
    : m_user(user)
{
}

void SettingsRootViewController::focusColumn(Column column)
{
    auto* controller = viewController(column);
    // A column normally holds a navigation stack, and its topmost screen should take the focus,
    // not the container. An empty stack leaves the focus where it is.
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(controller)) {
        if (navigation->viewControllers().empty())
            return;
        controller = navigation->viewControllers().back().get();
    }
    if (controller)
        controller->becomeFirstResponder();
}

void SettingsRootViewController::viewDidAppear(bool animated)
{
    SplitViewController::viewDidAppear(animated);
    focusColumn(isCollapsed() ? Column::Compact : Column::Primary);
    if (!m_user)
        return;
    // The cookie cleaner runs now and backs off from its shortest interval again; the counts of
    // the website data stay current while the window shows them.
    auto& storage = LoadingStores::shared().webStorage(*m_user);
    storage.nudgeCookieCleaner();
    storage.startDataUpdateTimer();
}

void SettingsRootViewController::viewDidDisappear(bool animated)
{
    SplitViewController::viewDidDisappear(animated);
    // Storage is asked for only if the user already has one, so closing the window does not
    // request it just to stop a timer.
    if (m_user && LoadingStores::shared().hasWebStorage(*m_user))
        LoadingStores::shared().webStorage(*m_user).stopDataUpdateTimer();
}

void SettingsRootViewController::splitViewControllerDidCollapse(platform::SplitViewController&)
{
    focusColumn(Column::Compact);
}

void SettingsRootViewController::splitViewControllerDidExpand(platform::SplitViewController&)
{
    focusColumn(Column::Primary);
}

} // namespace vu
