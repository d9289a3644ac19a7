/*
 * Ties the window's controller to handoff and to its child panes. The current pane and the other
 * browser are published as the browsing activity, and an incoming activity is either continued or
 * stored while a login is presented. The stored one stays in m_delayedHandOffActivity until
 * performDelayedActions takes it.
 */
#include "app/ViewController.h"

#include "platform/ui/Window.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

void ViewController::updateBrowsingActivity()
{
    // Only the key window offers what it shows.
    auto* window = isViewLoaded() ? view().window() : nullptr;
    if (!window || !window->isKeyWindow())
        return;
    auto* current = currentPane();
    auto* other = current ? otherBrowserController(*current) : nullptr;
    vu::updateBrowsingActivity(m_browsingActivity, m_user, current, other);
}

void ViewController::continueHandoff(const platform::UserActivity& activity)
{
    vu::continueHandoff(*this, activity);
}

std::vector<ShellPane*> ViewController::shellPanes() const
{
    auto all = panes();
    return { all.begin(), all.end() };
}

void ViewController::removeAllLayoutConstraints()
{
    m_layoutConstraints.removeAll();
}

void ViewController::removePane(ShellPane& pane)
{
    // Iterates over a copy, because detaching a pane changes the children during the loop.
    for (auto& child : std::vector(children())) {
        auto* windowPane = dynamic_cast<WindowPane*>(child.get());
        if (!windowPane || static_cast<ShellPane*>(windowPane) != &pane)
            continue;
        detachPane(*child);
        windowPane->setUser(nullptr);
        return;
    }
}

ShellPane* ViewController::addPane(int twinIndex)
{
    bool fullscreen = m_user && m_user->settings().boolForKey("fullscreenMode");
    auto child = makePane({ std::nullopt, sceneSessionId(), m_user, fullscreen, twinIndex });
    auto* pane = dynamic_cast<WindowPane*>(child.get());
    if (!pane)
        return nullptr;
    addBrowserController(child, m_twinOrientation, m_twinAspectRatio);
    // A child that did not end up under this controller counts as not added and gives null.
    return child->parent() == this ? pane : nullptr;
}

void ViewController::delayHandoffActivity(platform::UserActivity activity)
{
    m_delayedHandOffActivity = std::move(activity);
    presentLogin();
}

} // namespace vu
