/*
 * Copies a fake strip tab's values into its button in one full refresh, making the button on the
 * first call and reusing it afterwards.
 */
#include "TabScreensTestSupport.h"

#include "platform/ui/ImageView.h"
#include "ui/controls/ImageRoutines.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu::test {

std::shared_ptr<TabButton> FakeStripTab::updateTabButton()
{
    ++refreshes;
    // The button gets a pointer that shares the tab's ownership, so the tab must itself be held by
    // a shared_ptr; otherwise `shared_from_this` throws.
    if (!button)
        button = TabButton::make(std::shared_ptr<StripTab>(shared_from_this(), this));
    button->setUpdateBlockActive(true);
    button->setTitle(pageTitle);
    button->updateTitle();
    button->setActive(active);
    button->updateAppearance();
    button->setLoading(loading);
    button->updateBusyIndicator();
    button->setPinned(pinned);
    button->updateAppearance();
    button->setPrivate(isPrivateTab);
    button->updateAppearance();
    // A pinned tab follows its own icon setting, and a tab without a user shows no icon.
    button->setShowsIcon(user && (pinned ? user->settings().pinnedTabType() : user->settings().tabType()));
    button->updateLayout();
    button->setCloserPlacement(user ? user->settings().tabCloserPlacement() : TabCloserPlacementType::right);
    button->updateLayout();
    button->setPinColor(user ? user->settings().color("pinnedTabColor", 0, true) : std::nullopt);
    button->updateAppearance();
    button->setIcon(nullptr);
    if (auto* icon = button->iconView())
        icon->setImage(firstAvailableImage({ "globe" }));
    button->setUpdateBlockActive(false);
    button->updateLayout();
    button->updateAppearance();
    return button;
}

} // namespace vu::test
