// The pane's chrome that follows its state: state buttons, the status-bar band, the bars that
// slide away while a page scrolls, the page's scroll settings and the new-tab indicator.
#include "browser/window/BrowserViewController.h"

#include "browser/tab/BrowserTabView.h"
#include "browser/window/AutoFullscreen.h"
#include "screens/commands/toolbar/ScrollbarControl.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/web/WebView.h"
#include "screens/tabs/TabButton.h"
#include "screens/tabs/TabsToolbar.h"
#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/ToolbarElement.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/commandlists/CommandLists.h"

#include <algorithm>

namespace vu {

namespace {

// Gives every button of the command in the top bar, then the bottom bar, the value and rebuilds it.
void setUpStateButtons(BrowserToolbar* top, BrowserToolbar* bottom, ToolbarItemType command,
    const std::optional<ToolbarElement::Value>& value)
{
    // Either bar may be null, for a pane that lacks it, and is then skipped. One command can sit
    // in both bars or several times in one, so the search doesn't stop at the first match.
    for (auto* toolbar : { top, bottom }) {
        if (!toolbar)
            continue;
        for (auto& button : toolbar->buttons()) {
            if (button->type() != command)
                continue;
            if (value)
                button->setValue(*value);
            // Runs even without a value, so passing nullopt rebuilds the buttons and leaves their
            // stored value alone. The value has to be set first for the rebuild to see it.
            button->setup();
        }
    }
}

double frameHeight(const platform::View* view)
{
    // A missing bar counts as height 0, so callers can pass their bars without checking them.
    return view ? view->frame().size.height : 0;
}

// Finds the constraint by its exact shape: the pane's view as first item, the toolbar's as second.
// One written the other way round isn't found, and the signs in setToolbarsOffset rely on this
// order. Returns null when the toolbar or the constraint is missing.
std::shared_ptr<platform::LayoutConstraint> findConstraint(
    const platform::View& paneView, const platform::View* toolbarView, platform::LayoutAttribute attribute)
{
    if (!toolbarView)
        return nullptr;
    for (auto& constraint : paneView.constraints()) {
        if (constraint->firstItem() == &paneView && constraint->secondItem() == toolbarView
            && constraint->firstAttribute() == attribute)
            return constraint;
    }
    return nullptr;
}

// Where the person last touched the page, in the tab.
std::optional<platform::Point> lastTouchPoint(BrowserTabView* tab)
{
    return tab ? tab->touchPoint() : std::nullopt;
}

} // namespace

// An adapter of the slide machine to the pane it moves.
class BrowserViewController::AutoFullscreenClient final : public AutoFullscreen::Client {
public:
    // Keeps a plain reference to the pane, so the adapter must not outlive it.
    // updateAutoFullscreen creates one on the stack for a single update.
    explicit AutoFullscreenClient(BrowserViewController& pane)
        : m_pane(pane)
    {
    }
    void performCommand(ToolbarItemType command) override { m_pane.performAction(command); }
    void setToolbarsOffset(double fraction, double top, double bottom, bool immediate, bool) override
    {
        // Layout changes are not animated here: the animated variant ends at once.
        m_pane.setToolbarsOffset(fraction, top, bottom, true);
        (void)immediate;
    }
    void updateStatusBarView() override { m_pane.updateStatusBarView(); }

private:
    BrowserViewController& m_pane;
};

void BrowserViewController::updatePrivateModeButtons()
{
    // The value is 0 while private mode is on and 1 while it is off or there is no user, the
    // reverse of the dark mode button.
    int value = m_user && m_user->settings().privateMode() ? 0 : 1;
    setUpStateButtons(m_topToolbar.get(), m_bottomToolbar.get(), ToolbarItemType::privateMode, ToolbarElement::Value(value));
    // The address field has no value for this mode but is still rebuilt, as is the tabs bar below,
    // so they follow the switch as well.
    setUpStateButtons(m_topToolbar.get(), m_bottomToolbar.get(), ToolbarItemType::addressField, std::nullopt);
    if (m_tabsBar)
        m_tabsBar->update();
}

void BrowserViewController::updateDarkModeButtons()
{
    int value = m_user && m_user->settings().darkMode() ? 1 : 0;
    setUpStateButtons(m_topToolbar.get(), m_bottomToolbar.get(), ToolbarItemType::darkmode, ToolbarElement::Value(value));
}

void BrowserViewController::updatePinTabButtons()
{
    auto* tab = activeTab();
    // With no active tab the buttons show the unpinned state.
    setUpStateButtons(
        m_topToolbar.get(), m_bottomToolbar.get(), ToolbarItemType::pinTab, ToolbarElement::Value(tab && tab->isPinned()));
}

void BrowserViewController::updateStatusBarView()
{
    if (!m_statusbarView)
        return;
    // The band shows in fullscreen mode or whenever the slide state is anything but off. Only if
    // neither holds does the user's browser layout decide, with layout 2 showing it.
    bool shows = m_fullscreenMode || m_autoFullScreenScrollMode != AutoFullscreenState::off;
    if (!shows && m_user)
        shows = m_user->settings().browserLayout(isRegularWidthDevice(*this)) == 2;
    m_statusbarView->setHidden(!shows);
    if (shows)
        view().bringSubviewToFront(*m_statusbarView);
}

void BrowserViewController::updateScrollbar()
{
    // The old scrollbar is always removed before a new one is installed, so a changed setting
    // never leaves two. Each tab gets its own vertical indicator back, because
    // applyPullGestureSettings may have hidden it.
    if (m_scrollbar) {
        m_scrollbar->removeFromSuperview();
        m_scrollbar = nullptr;
        for (auto& tab : m_tabs) {
            if (auto* scrollView = tab->scrollView())
                scrollView->setShowsVerticalScrollIndicator(true);
        }
    }
    if (m_user && m_tabContainer && m_user->settings().hasScrollbar() != 0)
        m_scrollbar = ScrollbarControl::install(*m_tabContainer, m_user->settings().hasScrollbar());
}

// Slides both bars out by a fraction of their heights, 0 being fully in place and 1 fully away.
// With fraction 0.5 and heights of 44, the top constant becomes 22 and the bottom one -22. The
// pane is the first item of each constraint, so these signs push the bars outwards, past the
// pane's edges. A bar without a matching constraint stays put.
void BrowserViewController::setToolbarsOffset(double fraction, double topHeight, double bottomHeight, bool layOutNow)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (auto top = findConstraint(view(), m_topToolbarView, platform::LayoutAttribute::Top))
        top->setConstant(fraction * topHeight);
    if (auto bottom = findConstraint(view(), m_bottomToolbarView, platform::LayoutAttribute::Bottom))
        bottom->setConstant(-fraction * bottomHeight);
    if (layOutNow)
        view().layoutIfNeeded();
}

void BrowserViewController::updateAutoFullscreen(double delta, double offset, double contentHeight)
{
    if (!m_user)
        return;
    auto& settings = m_user->settings();
    // Collects settings and current heights afresh on each call, so a changed setting or resized
    // bar counts from the next scroll step.
    AutoFullscreen::Pane pane;
    pane.mode = settings.autoFullscreenMode();
    pane.browserLayout = settings.browserLayout(isRegularWidthDevice(*this));
    pane.isFullscreenMode = settings.boolForKey("fullscreenMode");
    pane.hasToolbarViews = m_topToolbarView && m_bottomToolbarView;
    pane.topToolbarHeight = frameHeight(m_topToolbar.get());
    pane.bottomToolbarHeight = frameHeight(m_bottomToolbar.get());
    pane.tabStripHeight = frameHeight(m_tabsBar.get());
    pane.viewHeight = view().frame().size.height;
    AutoFullscreenClient client(*this);
    // The machine is a temporary, so what must last between scroll steps lives in the two pane
    // members given to it. It moves the bars and runs commands through the client.
    AutoFullscreen(m_autoFullScreenScrollMode, m_autoscrollDelta).update(delta, offset, contentHeight, pane, client);
}

void BrowserViewController::applyOrientationFullscreen()
{
    // Linux reports no device orientation: a window is never in landscape by rotation.
    if (!m_user)
        return;
    auto command = AutoFullscreen::orientationCommand(
        m_user->settings().autoFullscreenMode(), false, m_user->settings().boolForKey("fullscreenMode"));
    if (command)
        performAction(*command);
}

void BrowserViewController::applyPullGestureSettings()
{
    if (m_tabs.empty() || !m_user)
        return;
    // Raises the scrollbar above the pane's other subviews and hides the active tab's own
    // indicator, so that two aren't drawn side by side. Call this again after updateScrollbar,
    // which can replace the scrollbar and show the indicators.
    if (m_scrollbar) {
        view().bringSubviewToFront(*m_scrollbar);
        if (auto* tab = activeTab(); tab && tab->scrollView())
            tab->scrollView()->setShowsVerticalScrollIndicator(false);
        m_scrollbar->update();
    }
    auto rate = m_user->settings().scrolling() ? platform::ScrollView::kDecelerationRateNormal
                                               : platform::ScrollView::kDecelerationRateFast;
    // A pull on a page that fits the view needs its edges to give: the pulls bounce only when switched on.
    bool bouncesHorizontally = m_user->settings().boolForKey("pullToSwitchTabs");
    bool bouncesVertically = m_user->settings().boolForKey("pullToReload");
    // Goes through all tabs, not just the active one, so background tabs already have the settings
    // when selected. Tabs without a scroll view are skipped.
    for (auto& tab : m_tabs) {
        if (auto* scrollView = tab->scrollView()) {
            scrollView->setDecelerationRate(rate);
            scrollView->setAlwaysBounceHorizontal(bouncesHorizontally);
            scrollView->setAlwaysBounceVertical(bouncesVertically);
        }
    }
}

namespace {

// Seconds the new-tab indicator flies from the touch to where the tab landed.
constexpr double kNewTabIndicatorFlight = 0.3;

} // namespace

void BrowserViewController::animateBackgroundTabOpening(int position)
{
    auto* tab = activeTab();
    auto touchPoint = lastTouchPoint(tab);
    if (!tab || !touchPoint)
        return;
    // The touch point is in the tab's coordinates, while the indicator is a subview of the pane.
    // Subtracting 4 centres the 8 by 8 square on the touch: a touch at (100, 200) gives an origin
    // of (96, 196).
    auto point = tab->convertPoint(*touchPoint, &view());
    auto indicator = std::make_shared<platform::View>(platform::Rect { { point.x - 4, point.y - 4 }, { 8, 8 } });
    indicator->setClipsToBounds(true);
    indicator->setBackgroundColor(platform::Color::systemGray3());
    indicator->setCornerRadius(7);
    indicator->setAlpha(0.6);
    view().addSubview(indicator);

    // The completion holds the indicator weakly, so it doesn't keep the view alive and does
    // nothing if the view is already gone.
    std::weak_ptr<platform::View> flying = indicator;
    platform::animateView(*indicator, kNewTabIndicatorFlight, newTabIndicatorTarget(position, *tab), 0.9, [flying] {
        if (auto landed = flying.lock())
            landed->removeFromSuperview();
    });
}

// Picks where the indicator lands, in the pane's coordinates: the tabs bar if there is one, else a
// toolbar button, else a fixed spot.
platform::Rect BrowserViewController::newTabIndicatorTarget(int position, BrowserTabView& activeTab)
{
    if (m_tabsBar) {
        auto target = m_tabsBar->convertRect(m_tabsBar->newTabButtonFrame(), &view());
        if (position != 0) {
            double width = target.size.width;
            auto button = activeTab.updateTabButton();
            double x = button ? button->convertPoint({ 0, 0 }, &view()).x : target.origin.x;
            // Position 0 keeps the new-tab button's frame; others are placed relative to the
            // active tab's button. With a width of 40 and that button at x 100, position 1 gives
            // 100 + 20 - 40 = 80, to its left, and any other gives 160, to its right.
            target.origin.x = x + 0.5 * width + (position == 1 ? -width : width);
        }
        return target;
    }
    // The order is the preference: the first command with a button in either bar wins. Within one
    // command the last match counts, so the bottom bar beats the top one.
    for (ToolbarItemType command : { ToolbarItemType::tabs, ToolbarItemType::addressField, ToolbarItemType::addressButton,
             ToolbarItemType::settings }) {
        platform::View* found = nullptr;
        for (auto* toolbar : { m_topToolbar.get(), m_bottomToolbar.get() }) {
            if (!toolbar)
                continue;
            for (auto& button : toolbar->buttons()) {
                if (button->type() == command)
                    found = button.get();
            }
        }
        if (found)
            return found->convertRect({ { 0, 0 }, found->frame().size }, &view());
    }
    // No bar offers a target, so the indicator flies to the top right corner: in a pane 1000 wide,
    // x is 880.
    return { { view().frame().size.width - 120, 10 }, { 120, 36 } };
}

} // namespace vu
