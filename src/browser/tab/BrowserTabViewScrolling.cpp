/*
 * Turns drags beyond the page's edges into a reload, a switch to a neighbour tab or a new tab, and
 * reports scrolling to the controller and the watch. The start of a drag reads the settings into
 * m_pullScrollViewOptions, each scroll step updates the label and the neighbours' frames from it,
 * and the end of the drag acts on the distance reached. A neighbour stays in leftTab or rightTab
 * from prepareNeighbourTab until finishTabSwitch, which has to run to put it away.
 */
#include "browser/tab/BrowserTabView.h"

#include "models/tabs/shell/ShellTab.h"
#include "models/tabs/shell/WindowServices.h"
#include "browser/tab/BrowserTabController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <cmath>

namespace vu {

namespace {

// A pull shows its label from here, and the page follows a pull to reload beyond the second.
constexpr double kPullThreshold = 25;
// Used both for the label's text and for the test on release, so "ReleaseToReload" shows exactly
// when letting go would reload.
constexpr double kReloadDistance = 50;
// The sideways distance that switches tabs: a fifth of the view, at most this.
constexpr double kMaximumSwitchDistance = 120;
// Seconds before the switched-to tab is activated; the frames themselves change at once.
constexpr double kSwitchAnimationDuration = 0.25;
// What the window reads as "scrolling ended".
constexpr double kEndOffset = -10000000;

// A view 400 wide switches beyond 80; one 800 wide would give 160 and is held to 120.
double switchLimit(const platform::ScrollView& scroll) { return std::min(scroll.frame().width() / 5, kMaximumSwitchDistance); }

} // namespace

bool BrowserTabView::pullSetting(std::string_view key) const
{
    auto* owner = user();
    return owner && owner->settings().boolForKey(key);
}

// How far the page is pulled past its side edges: negative past the left, positive past the right,
// 0 in between. With content 500 wide in a frame of 400 and no insets, the page can move 100, so
// offset 130 gives 30 and offset -40 gives -40.
double BrowserTabView::horizontalOverscroll() const
{
    if (!m_webView)
        return 0;
    auto& scroll = m_webView->scrollView();
    auto insets = scroll.safeAreaInsets();
    double x = scroll.contentOffset().x + insets.left;
    if (x < 0)
        return x;
    double movable = scroll.contentSize().width - scroll.frame().width() + insets.left + insets.right;
    // Content narrower than the frame makes the movable width negative. Counting it as 0 stops a
    // page at rest from appearing pulled.
    double beyond = x - std::max(movable, 0.0);
    return beyond > 0 ? beyond : 0;
}

void BrowserTabView::reportScrollingToWatch()
{
    // The watch follows the shell's view of a tab; a tab that is none has nothing to report.
    if (auto* shellTab = dynamic_cast<ShellTab*>(this))
        WindowServices::current().updateWatchContext(shellTab);
}

void BrowserTabView::scrollViewWillBeginDragging(platform::ScrollView& scroll)
{
    cancelPendingPageMenu();
    // 0 means no drag is under way, 1 a drag or its deceleration, and 2 that scrollViewDidScroll
    // is working on a step of it.
    m_pullScrollViewOptions.didScrollFlag = 1;
    m_touchTimestamp = 0;
    m_scrollStartYOffset = scroll.contentOffset().y;
    m_pullScrollViewOptions.reloadTracking = pullSetting("pullToReload");
    bool switchesTabs = pullSetting("pullToSwitchTabs");
    m_pullScrollViewOptions.tabsTracking = switchesTabs;
    // Creating a tab is an extension of the sideways pull, so it needs both settings.
    m_pullScrollViewOptions.canCreateTab = switchesTabs && pullSetting("pullToCreateTab");
}

void BrowserTabView::scrollViewDidScroll(platform::ScrollView& scroll)
{
    auto& options = m_pullScrollViewOptions;
    int flag = options.didScrollFlag;
    // Changing views below can scroll again and call back into this method; the value 2 turns such
    // a nested call away.
    if (flag > 1)
        return;
    if (flag == 1)
        options.didScrollFlag = 2;
    cancelPendingPageMenu();
    auto controller = browserController();
    if (controller)
        controller->applyPullGestureSettings();
    m_touchTimestamp = 0;

    bool removeLabel = true;
    auto offset = scroll.contentOffset();
    if (options.reloadTracking && offset.y < -kPullThreshold) {
        // The first pull past the threshold decides the gesture: a downward one ends tab switching
        // and puts any neighbours away, while a sideways one turns reloading off below. The choice
        // holds until the next drag begins.
        if (options.tabsTracking) {
            options.tabsTracking = false;
            finishTabSwitch(0);
        }
        showPullLabel(localizedString(offset.y < -kReloadDistance ? "ReleaseToReload" : "PullDownToReload"), false, offset.y);
        removeLabel = false;
    }
    if (options.tabsTracking) {
        double pulled = horizontalOverscroll();
        if (std::abs(pulled) > kPullThreshold) {
            options.reloadTracking = false;
            prepareNeighbourTab(pulled > kPullThreshold ? 1 : -1);
            removeLabel = false;
            auto tabs = controller ? controller->tabs() : std::vector<BrowserTabView*> {};
            // Without a controller this is false, so no label offers a new tab.
            bool isLast = controller && controller->activeTabIndex() == static_cast<int>(tabs.size()) - 1;
            if (options.canCreateTab && isLast && pulled > kPullThreshold) {
                showPullLabel(localizedString(pulled > switchLimit(scroll) ? "ReleaseToCreateTab" : "PullLeftToCreateTab"),
                    true, offset.x);
            }
        }
        // Measured again, since placing a neighbour may have changed the layout.
        pulled = horizontalOverscroll();
        auto own = frame();
        if (auto& left = options.leftTab) {
            auto placed = left->frame();
            // The neighbour stays attached to the page's edge. With this view at 0 and 400 wide, a
            // pull of -50 puts the left tab at -350, showing 50 of it; a pull of 50 puts the right
            // tab at 350.
            placed.origin.x = own.minX() - own.width() - pulled;
            left->setFrame(placed);
            if (auto* container = superview())
                container->bringSubviewToFront(*left);
        }
        if (auto& right = options.rightTab) {
            auto placed = right->frame();
            placed.origin.x = own.minX() + own.width() - pulled;
            right->setFrame(placed);
            if (auto* container = superview())
                container->bringSubviewToFront(*right);
        }
    }
    if (removeLabel)
        removePullLabel();

    // Positive when the page has moved back towards its top: a drag begun at 300 and now at 250
    // gives 50.
    double delta = m_scrollStartYOffset - offset.y;
    if (delta != 0 && !screenShotTaskIsActive() && options.didScrollFlag >= 1 && controller)
        controller->updateAutoFullscreen(delta, offset.y, scroll.contentSize().height);
    // Back to the value at entry, so that the next scroll step is let in again.
    options.didScrollFlag = flag;
    reportScrollingToWatch();
}

void BrowserTabView::scrollViewWillEndDragging(platform::ScrollView& scroll, platform::Point, platform::Point& target)
{
    // A one-time request: making the current offset the target keeps the page from gliding on, and
    // the flag is then cleared.
    if (!m_pullScrollViewOptions.stopScrolling)
        return;
    target = scroll.contentOffset();
    m_pullScrollViewOptions.stopScrolling = false;
}

void BrowserTabView::scrollViewDidEndDragging(platform::ScrollView& scroll, bool willDecelerate)
{
    cancelPendingPageMenu();
    auto& options = m_pullScrollViewOptions;
    // With both settings on and no pull past the threshold, both flags are still set. This branch
    // then runs and does nothing unless the reload distance was passed.
    if (options.reloadTracking) {
        if (scroll.contentOffset().y < -kReloadDistance)
            reload();
    } else if (options.tabsTracking) {
        double pulled = horizontalOverscroll();
        double limit = switchLimit(scroll);
        // In a view 400 wide the limit is 80: a pull of 90 moves to the next tab, while 70 only
        // puts the neighbour away.
        finishTabSwitch(pulled < -limit ? -1 : pulled > limit ? 1 : 0);
    } else if (options.leftTab || options.rightTab) {
        finishTabSwitch(0);
    }
    removePullLabel();
    // Cleared before any deceleration, whose scroll steps would otherwise bring the label or a
    // neighbour back.
    options.reloadTracking = false;
    options.tabsTracking = false;
    reportScrollingToWatch();
    // While the page still glides, the flag reset and the end report are left to
    // scrollViewDidEndDecelerating.
    if (willDecelerate)
        return;
    options.didScrollFlag = 0;
    if (auto controller = browserController())
        controller->updateAutoFullscreen(0, kEndOffset, -1);
}

void BrowserTabView::scrollViewWillBeginDecelerating(platform::ScrollView&) { cancelPendingPageMenu(); }

void BrowserTabView::scrollViewDidEndDecelerating(platform::ScrollView&)
{
    cancelPendingPageMenu();
    reportScrollingToWatch();
    m_pullScrollViewOptions.didScrollFlag = 0;
    if (auto controller = browserController())
        controller->updateAutoFullscreen(0, kEndOffset, -1);
}

void BrowserTabView::scrollViewDidZoom(platform::ScrollView&)
{
    cancelPendingPageMenu();
    if (auto controller = browserController())
        controller->applyPullGestureSettings();
    // Zooming changes the content size from which the overscroll is measured, so a pull in
    // progress is called off.
    endPullGesture();
    reportScrollingToWatch();
}

void BrowserTabView::showPullLabel(const std::string& text, bool rotated, double offset)
{
    auto& label = m_pullScrollViewOptions.label;
    // Built on the first step of a pull and reused until removePullLabel drops it.
    if (!label) {
        auto made = std::make_shared<platform::Label>();
        made->setTranslatesAutoresizingMaskIntoConstraints(false);
        made->setTextAlignment(platform::TextAlignment::Center);
        made->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Body));
        made->setBackgroundColor(platform::Color::clear());
        addSubview(made);
        using Attribute = platform::LayoutAttribute;
        // The -4 applies to the label's side of the equation, so the label's top lies 4 points
        // below the view's top.
        constexpr auto equal = platform::LayoutRelation::Equal;
        std::vector<std::shared_ptr<platform::LayoutConstraint>> constraints {
            platform::LayoutConstraint::make(*this, Attribute::CenterX, equal, made.get(), Attribute::CenterX),
            platform::LayoutConstraint::make(*this, Attribute::Top, equal, made.get(), Attribute::Top, 1, -4),
        };
        platform::LayoutConstraint::activate(constraints);
        label = made;
    }
    bringSubviewToFront(*label);
    static_cast<platform::Label&>(*label).setText(text);
    // Fades in with the distance: 30 or less gives 0, 40 gives 0.5, and 50 or more gives 1.
    label->setAlpha(std::clamp((std::abs(offset) - 30) / 20, 0.0, 1.0));
    if (auto controller = browserController()) {
        // Hidden while the label shows; removePullLabel brings it back, so the two calls belong
        // together.
        if (auto* scrollbar = controller->scrollbarControl())
            scrollbar->setHidden(true);
    }
    if (rotated) {
        // Along the right edge. The interface layer draws no rotated views: the label is
        // centred where its turned text would run.
        auto own = bounds();
        auto placed = label->frame();
        // In a view of 400 by 800, a label of 100 by 20 is placed at x 332 and y 388.
        placed.origin = { own.width() - 18 - placed.width() / 2, own.height() * 0.5 - 2 - placed.height() / 2 };
        label->setFrame(placed);
    }
}

void BrowserTabView::removePullLabel()
{
    auto& label = m_pullScrollViewOptions.label;
    // Returning here leaves the scrollbar as it is when no label had hidden it.
    if (!label)
        return;
    if (auto controller = browserController()) {
        if (auto* scrollbar = controller->scrollbarControl())
            scrollbar->setHidden(false);
    }
    label->removeFromSuperview();
    label.reset();
}

void BrowserTabView::endPullGesture()
{
    removePullLabel();
    if (m_pullScrollViewOptions.tabsTracking)
        finishTabSwitch(0);
}

// Puts the previous (-1) or next (1) tab beside this one. It is called on every step of a sideways
// pull, so it returns early when that slot is filled or no tab lies on that side.
void BrowserTabView::prepareNeighbourTab(int direction)
{
    auto controller = browserController();
    if (!controller)
        return;
    auto& options = m_pullScrollViewOptions;
    auto tabs = controller->tabs();
    int active = controller->activeTabIndex();
    if (direction < 0 && (options.leftTab || active <= 0))
        return;
    if (direction > 0 && (options.rightTab || active >= static_cast<int>(tabs.size()) - 1))
        return;
    auto index = static_cast<std::size_t>(active + direction);
    // Also covers an active index beyond the list: 5 with three tabs and direction -1 gives 4,
    // which is refused.
    if (index >= tabs.size() || !tabs[index])
        return;
    // The shared pointer keeps the neighbour alive while the gesture uses it.
    auto neighbour = std::static_pointer_cast<BrowserTabView>(tabs[index]->sharedView());
    (direction < 0 ? options.leftTab : options.rightTab) = neighbour;
    neighbour->setTranslatesAutoresizingMaskIntoConstraints(true);
    neighbour->setClipsToBounds(true);
    auto placed = frame();
    // With this view at 0 and 400 wide, direction 1 and a pull of 30 give 370; direction -1 and a
    // pull of -30 give -370.
    placed.origin.x = placed.minX() + (placed.width() * direction - horizontalOverscroll());
    neighbour->setFrame(placed);
    if (auto* container = superview())
        neighbour->showInContainer(*container);
}

// Ends a sideways pull: -1 and 1 move to that neighbour, 0 stays here. In each case both slots are
// empty afterwards.
void BrowserTabView::finishTabSwitch(int direction)
{
    auto controller = browserController();
    auto& options = m_pullScrollViewOptions;
    // Read before newTab can change it, as the index to activate is computed from this value.
    int active = controller ? controller->activeTabIndex() : 0;
    std::shared_ptr<BrowserTabView> incoming;
    if (direction < 0) {
        // Taking the tab out of its slot keeps the loop below from dismissing it.
        incoming = std::exchange(options.leftTab, nullptr);
    } else if (direction > 0) {
        auto count = controller ? static_cast<int>(controller->tabs().size()) : 0;
        if (controller && active >= count - 1 && options.canCreateTab) {
            controller->newTab(true);
            prepareNeighbourTab(1);
        }
        incoming = std::exchange(options.rightTab, nullptr);
    }
    for (auto* slot : { &options.leftTab, &options.rightTab }) {
        auto dismissed = std::exchange(*slot, nullptr);
        if (!dismissed)
            continue;
        auto* owner = dismissed->user();
        // A dismissed neighbour is hidden in any case. It also leaves the view hierarchy, unless
        // it must stay there, has no user or the scheduling setting is 2.
        if (!dismissed->mustStayInViewHierarchy() && owner
            && owner->settings().intForKey("inactiveTabSchedulingPolicy").value_or(0) != 2)
            dismissed->removeFromSuperview();
        dismissed->setHidden(true);
    }
    if (!incoming || !m_webView)
        return;
    setTranslatesAutoresizingMaskIntoConstraints(true);
    // The pull has to be measured before the offset is set, because that removes the overscroll.
    // The view is then shifted by the same amount: a pull of 90 moves it from 0 to -90.
    double pulled = horizontalOverscroll();
    auto start = frame();
    auto& scroll = m_webView->scrollView();
    double edge = direction < 0 ? 0 : std::max(scroll.contentSize().width - start.width(), 0.0);
    scroll.setContentOffset({ edge, scroll.contentOffset().y });
    auto moved = start;
    moved.origin.x = start.minX() - pulled;
    setFrame(moved);
    // The interface layer has no animations: the slide ends at once in its final frames.
    incoming->setFrame(start);
    // The page ends one width away: -400 for the next tab and 400 for the previous one, in a view
    // 400 wide at 0.
    moved.origin.x = start.minX() - direction * start.width();
    setFrame(moved);
    std::weak_ptr<BrowserTabController> weakController = m_browserController;
    // The index is captured by value and the controller weakly, so nothing is activated if the
    // controller has gone by then.
    scheduleAfterDelay(kSwitchAnimationDuration, [weakController, target = active + direction](BrowserTabView&) {
        if (auto controller = weakController.lock()) {
            controller->activateTab(target);
            controller->updateTabCount(true);
        }
    });
}

} // namespace vu
