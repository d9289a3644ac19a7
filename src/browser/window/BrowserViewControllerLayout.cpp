/*
 * Builds the bars around the pane's pages and ties them together with layout constraints.
 * buildLayout tears down the old bars and constraints, then takes the path with or without a user.
 * With a user, settings give the item lists and the arrangement, layoutPlan turns them into rows,
 * and layoutToolbarGroup pins those rows to the pane; without one, fixed default bars without
 * handlers are shown. The button refreshers run last, because each build makes new buttons. The
 * rest works out how much of the page the bars cover and when the status bar and home indicator
 * hide.
 */
#include "browser/window/BrowserViewController.h"

#include "browser/tab/BrowserTabView.h"
#include "screens/commands/toolbar/ScrollbarControl.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/web/WebView.h"
#include "screens/tabs/TabsToolbar.h"
#include "ui/controls/BrowserToolbar.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/commandlists/CommandLists.h"
#include "users/commandlists/ItemFilter.h"
#include "users/UserType.h"

#include <algorithm>

namespace vu {

namespace {

using Attribute = platform::LayoutAttribute;

bool contains(const std::vector<ToolbarItemType>& list, ToolbarItemType command)
{
    return std::ranges::find(list, command) != list.end();
}

// One row of the vertical stack the pane shows.
struct LayoutRow {
    enum class Kind { topToolbar, bottomToolbar, tabStrip, tabContainer };
    Kind kind;
    // Read only for the two toolbar kinds; strip and container rows keep the default.
    ToolbarPositionType position { ToolbarPositionType::top };
    // Unset where another bar follows between this one and the page. Otherwise false for a bar
    // above the page and true for one below it. In arrangement 1 the bottom bar gets true even
    // when the strip lies between.
    std::optional<bool> separator;
};

// The rows from top to bottom for an arrangement: 0 everything above the page, 1 the page
// between the bars, any other value everything below the page.
std::vector<LayoutRow> layoutPlan(int arrangement, bool hasTop, bool hasBottom, bool hasStrip)
{
    using Kind = LayoutRow::Kind;
    using Position = ToolbarPositionType;
    auto unsetOr = [](bool unset, bool value) { return unset ? std::nullopt : std::optional<bool>(value); };
    std::vector<LayoutRow> rows;
    // Every arrangement adds the tab container exactly once, so the plan is never empty, and
    // buildLayoutForUser relies on that when it takes the front and back of its stack. The other
    // rows appear only when their flag is set.
    switch (arrangement) {
    case 0:
        if (hasTop)
            rows.push_back({ Kind::topToolbar, Position::top, unsetOr(hasBottom || hasStrip, false) });
        if (hasBottom)
            rows.push_back({ Kind::bottomToolbar, hasTop ? Position::middle : Position::top, unsetOr(hasStrip, false) });
        if (hasStrip)
            rows.push_back({ Kind::tabStrip });
        rows.push_back({ Kind::tabContainer });
        break;
    case 1:
        if (hasTop)
            rows.push_back({ Kind::topToolbar, Position::top, unsetOr(hasStrip, false) });
        // The strip goes with the top bar if there is one, otherwise it moves below the page. With
        // everything present the order is top bar, strip, page, bottom bar; without a top bar it
        // is page, strip, bottom bar.
        if (hasStrip && hasTop)
            rows.push_back({ Kind::tabStrip });
        rows.push_back({ Kind::tabContainer });
        if (hasStrip && !hasTop)
            rows.push_back({ Kind::tabStrip });
        if (hasBottom)
            rows.push_back({ Kind::bottomToolbar, Position::bottom, true });
        break;
    default:
        rows.push_back({ Kind::tabContainer });
        if (hasStrip)
            rows.push_back({ Kind::tabStrip });
        if (hasTop)
            rows.push_back({ Kind::topToolbar, hasBottom ? Position::middle : Position::bottom, unsetOr(hasStrip, true) });
        if (hasBottom)
            rows.push_back({ Kind::bottomToolbar, Position::bottom, unsetOr(hasStrip || hasTop, true) });
        break;
    }
    return rows;
}

// Whether a bar shows commands over the page. While the fullscreen icons are hidden only their
// own toggles stay, which leave the page its whole room.
bool showsCommands(const BrowserToolbar& bar)
{
    return std::ranges::any_of(bar.buttons(), [](auto& element) {
        auto type = element->type();
        return !element->isHidden() && type != ToolbarItemType::showFullscreenIcons
            && type != ToolbarItemType::hideFullscreenIcons;
    });
}

} // namespace

// The returned reference is to a static list, so it stays valid after the call. These are the
// items before any user filter; toolbarItems applies that.
const std::vector<ToolbarItemType>& BrowserViewController::defaultTopToolbarItems(bool large)
{
    using T = ToolbarItemType;
    static const std::vector<ToolbarItemType> small { T::back, T::forward, T::addressField, T::inpageSearch };
    static const std::vector<ToolbarItemType> regular { T::bookmarks, T::action, T::tabs, T::back, T::forward,
        T::addressField, T::logout };
    return large ? regular : small;
}

const std::vector<ToolbarItemType>& BrowserViewController::defaultBottomToolbarItems(bool large)
{
    using T = ToolbarItemType;
    static const std::vector<ToolbarItemType> small { T::bookmarks, T::action, T::tabs, T::downloads, T::modules,
        T::fullscreen, T::filters, T::settings };
    static const std::vector<ToolbarItemType> regular { T::quickstarter, T::favorites, T::readNow, T::modules,
        T::fullscreen, T::downloads, T::fontsize, T::inpageSearch, T::filters, T::settings };
    return large ? regular : small;
}

bool BrowserViewController::isLargeLayout() const
{
    // The cast is needed because the helper takes the controller by non-const reference.
    return isRegularWidthDevice(const_cast<BrowserViewController&>(*this));
}

bool BrowserViewController::isTablet() const
{
    // Any idiom other than a phone counts, a desktop one included. This is separate from
    // isLargeLayout, which goes by width, so a tablet may still get the small item lists.
    return traitCollection().userInterfaceIdiom != platform::UserInterfaceIdiom::Phone;
}

// MARK: Building the chrome

void BrowserViewController::buildLayout()
{
    // Constraints go first, since they refer to the bars that removeBars is about to drop.
    m_constraints.removeAll();
    removeBars();
    if (m_user)
        buildLayoutForUser();
    else
        buildLayoutWithoutUser();

    updateStatusBarView();
    if (m_scrollbar) {
        m_scrollbar->removeFromSuperview();
        m_scrollbar.reset();
        // With the pane's own scrollbar gone, each page needs its vertical indicator back, even if
        // a new scrollbar is installed just below.
        for (auto& tab : m_tabs) {
            if (auto* scrollView = tab->scrollView())
                scrollView->setShowsVerticalScrollIndicator(true);
        }
    }
    if (m_user && m_tabContainer) {
        // Zero means no scrollbar; any other value is handed on as the side to install it on.
        if (int side = m_user->settings().hasScrollbar())
            m_scrollbar = ScrollbarControl::install(*m_tabContainer, side);
    }
    // From here on the fresh bars are brought up to date. This has to follow the build, as the
    // buttons that showed the earlier state no longer exist.
    updateTabCount(false);
    applyPullGestureSettings();
    for (auto& tab : m_tabs)
        tab->updateGestureRecognizers();
    updateBrightnessOverlay(0, true);
    updateTwinButtons();
    updateToolbarButtons();
    updatePinTabButtons();
    updatePrivateModeButtons();
    updateFiltersButton();
    updateDarkModeButtons();
    // The bars come and go under the privacy shield.
    if (m_privacyShieldView)
        view().bringSubviewToFront(*m_privacyShieldView);
}

void BrowserViewController::removeBars()
{
    // The tab container is deliberately not in this list: it outlives the rebuild and is placed
    // again by the new constraints. Each view leaves its superview before its pointer is reset,
    // because a superview keeps its own hold on its subviews.
    for (platform::View* bar : { static_cast<platform::View*>(m_topToolbar.get()),
             static_cast<platform::View*>(m_tabsBar.get()), static_cast<platform::View*>(m_bottomToolbar.get()),
             m_statusbarView.get(), static_cast<platform::View*>(m_progressView.get()) }) {
        if (bar)
            bar->removeFromSuperview();
    }
    m_topToolbar.reset();
    m_tabsBar.reset();
    m_bottomToolbar.reset();
    m_statusbarView.reset();
    m_progressView.reset();
    // These two are plain pointers into the views above, or to the tab container, and own nothing,
    // so they must not outlast the bars.
    m_topToolbarView = nullptr;
    m_bottomToolbarView = nullptr;
}

// Needs a user, as it reads m_user without a check. A list stored for this layout wins; otherwise
// the defaults are filtered, and if the filter gives no list they are used unfiltered. Any key
// other than topToolbarItems falls back to the bottom bar's defaults.
std::vector<ToolbarItemType> BrowserViewController::toolbarItems(std::string_view key, bool large) const
{
    CommandLists lists(m_user->settings());
    if (auto stored = lists.toolbarItemsForLayout(key, large))
        return *stored;
    const auto& defaults = key == "topToolbarItems" ? defaultTopToolbarItems(large) : defaultBottomToolbarItems(large);
    return lists.filterItems(defaults, ItemFilterContext::defaults).value_or(defaults);
}

void BrowserViewController::buildLayoutForUser()
{
    auto& settings = m_user->settings();
    bool large = isLargeLayout();
    std::vector<ToolbarItemType> top;
    std::vector<ToolbarItemType> bottom;
    int arrangement = 0;
    bool hasStrip = false;
    bool fullscreenIcons = false;
    // Outside fullscreen, lists, arrangement and strip all depend on the layout's size. In
    // fullscreen the lists are the same for both sizes, only the arrangement differs, and hasStrip
    // stays false, so no tab strip is made.
    if (!m_fullscreenMode) {
        top = toolbarItems("topToolbarItems", large);
        bottom = toolbarItems("bottomToolbarItems", large);
        arrangement = settings.browserLayout(large);
        hasStrip = settings.boolForKey(large ? "hasTabsToolbarLarge" : "hasTabsToolbarSmall");
    } else {
        CommandLists lists(settings);
        top = lists.items("topFullscreenToolbarItems", "");
        bottom = lists.items("bottomFullscreenToolbarItems", "");
        arrangement = settings.fullscreenLayout(large);
        bool offersShow = contains(top, ToolbarItemType::showFullscreenIcons)
            || contains(bottom, ToolbarItemType::showFullscreenIcons);
        bool offersHide = contains(top, ToolbarItemType::hideFullscreenIcons)
            || contains(bottom, ToolbarItemType::hideFullscreenIcons);
        // If just one of the two toggles is offered, the stored setting is overwritten to match
        // it: true when only showFullscreenIcons is present, false when only hideFullscreenIcons
        // is. With both or neither, the setting is left alone.
        if (offersShow != offersHide)
            settings.setShowFullscreenIcons(offersShow);
        // Lists that offer neither command could never bring hidden icons back: their icons show.
        fullscreenIcons = (offersShow || offersHide) && settings.showFullscreenIcons();
    }

    // Views from top to bottom. The pointers are borrowed: the members assigned in the loop keep
    // the bars alive.
    std::vector<platform::View*> stack;
    for (auto& row : layoutPlan(arrangement, !top.empty(), !bottom.empty(), hasStrip)) {
        switch (row.kind) {
        case LayoutRow::Kind::tabContainer:
            stack.push_back(m_tabContainer.get());
            break;
        case LayoutRow::Kind::tabStrip:
            m_tabsBar = makeTabsBar(true);
            stack.push_back(m_tabsBar.get());
            break;
        case LayoutRow::Kind::bottomToolbar:
            m_bottomToolbar = makeToolbar(bottom, fullscreenIcons, row.position, row.separator, std::nullopt, true);
            stack.push_back(m_bottomToolbar.get());
            break;
        case LayoutRow::Kind::topToolbar: {
            // The offset is for the top toolbar alone and only in fullscreen, when the parent
            // controller reports its status bar hidden. Otherwise the bar gets no offset.
            auto* root = parentController();
            bool statusBarHidden = m_fullscreenMode && root && root->prefersStatusBarHidden();
            auto offset = statusBarHidden ? std::optional<double>(kHiddenStatusBarTopOffset) : std::nullopt;
            m_topToolbar = makeToolbar(top, fullscreenIcons, row.position, row.separator, offset, true);
            stack.push_back(m_topToolbar.get());
            break;
        }
        }
    }
    // Either end may be the tab container itself: with arrangement 0 the container is last, so
    // m_bottomToolbarView points to it and not to a toolbar.
    m_topToolbarView = stack.front();
    m_bottomToolbarView = stack.back();
    // Has to come before layoutToolbarGroup, which constrains the status bar view only if it
    // exists. Being added after the bars, it also lies in front of them.
    if (!m_statusbarView)
        makeStatusBarView();
    layoutToolbarGroup(stack, true, true, m_fullscreenMode);
    if (auto* active = activeTab())
        connectTab(*active);
    updateTabCount(true);
}

void BrowserViewController::buildLayoutWithoutUser()
{
    // Each pass closes the first tab, so the loop ends only because closeTab takes it out of
    // m_tabs.
    while (!m_tabs.empty())
        closeTab(0, false, false, true);
    bool large = isLargeLayout();
    bool tablet = isTablet();
    m_topToolbar = makeToolbar(defaultTopToolbarItems(large), false, ToolbarPositionType::top, std::nullopt, std::nullopt, false);
    m_tabsBar = makeTabsBar(false);
    m_bottomToolbar = tablet
        ? makeToolbar(defaultBottomToolbarItems(large), false, ToolbarPositionType::middle, std::nullopt, std::nullopt, false)
        : makeToolbar(defaultBottomToolbarItems(large), false, ToolbarPositionType::bottom, true, std::nullopt, false);
    // On a tablet all three bars hang from the top, with the strip lowest. On a phone the bottom
    // toolbar is a group of its own, pinned only to the pane's bottom edge. The tab container is
    // in neither group and gets no constraints here.
    if (tablet) {
        layoutToolbarGroup({ m_topToolbar.get(), m_bottomToolbar.get(), m_tabsBar.get() }, true, false, false);
        m_topToolbarView = m_topToolbar.get();
        m_bottomToolbarView = m_tabsBar.get();
    } else {
        layoutToolbarGroup({ m_topToolbar.get(), m_tabsBar.get() }, true, false, false);
        layoutToolbarGroup({ m_bottomToolbar.get() }, false, true, false);
        m_topToolbarView = m_topToolbar.get();
        m_bottomToolbarView = m_bottomToolbar.get();
    }
}

// Without a handler the bar is given an empty function, which is how the bars shown without a user
// come to do nothing. The fullscreen flag is passed on only when there is a user too.
std::shared_ptr<BrowserToolbar> BrowserViewController::makeToolbar(const std::vector<ToolbarItemType>& items,
    bool fullscreenIcons, ToolbarPositionType position, std::optional<bool> separator, std::optional<double> topOffset,
    bool withHandler)
{
    BrowserToolbar::SelectHandler handler;
    if (withHandler)
        handler = toolbarSelectHandler();
    auto bar = BrowserToolbar::make(items, m_user && m_fullscreenMode, fullscreenIcons, position, separator, topOffset,
        std::move(handler));
    view().addSubview(bar);
    bar->layoutButtons(false);
    return bar;
}

std::shared_ptr<TabsToolbar> BrowserViewController::makeTabsBar(bool withHandlers)
{
    // The strip receives plain pointers, while m_tabs keeps the tabs. Without handlers it starts
    // with no tabs at all and null callbacks.
    std::vector<StripTab*> stripTabs;
    if (withHandlers) {
        for (auto& tab : m_tabs)
            stripTabs.push_back(tab.get());
    }
    auto bar = withHandlers
        ? TabsToolbar::make(stripTabs, tabAddHandler(), tabMoveHandler(), tabCloseHandler(), tabSelectHandler(),
              tabGroupHandler())
        : TabsToolbar::make(stripTabs, nullptr, nullptr, nullptr, nullptr, nullptr);
    view().addSubview(bar);
    bar->update();
    return bar;
}

void BrowserViewController::makeStatusBarView()
{
    m_statusbarView = std::make_shared<platform::View>();
    m_statusbarView->setBackgroundColor(platform::Color::secondarySystemBackground().withAlphaComponent(kStatusBarAlpha));
    // Turned off because layoutToolbarGroup places this view by constraints; ones derived from its
    // frame would conflict with them.
    m_statusbarView->setTranslatesAutoresizingMaskIntoConstraints(false);
    m_statusbarView->setHidden(false);
    // Touches pass through to whatever lies beneath the band.
    m_statusbarView->setUserInteractionEnabled(false);
    view().addSubview(m_statusbarView);
}

// MARK: Constraints of the bars

void BrowserViewController::layoutToolbarGroup(
    const std::vector<platform::View*>& views, bool pinTop, bool pinBottom, bool containerMode)
{
    auto& pane = view();
    // Each call states that the first attribute equals the second, with factor 1 and offset 0, and
    // stores it in m_constraints, so the next buildLayout can remove it.
    auto add = [this](platform::LayoutItem& first, Attribute firstAttribute, platform::LayoutItem* second,
                   Attribute secondAttribute) {
        return m_constraints.add(platform::LayoutConstraint::make(
            first, firstAttribute, platform::LayoutRelation::Equal, second, secondAttribute, 1, 0));
    };
    auto sides = [&](platform::View& item) {
        add(pane, Attribute::Left, &item, Attribute::Left);
        add(pane, Attribute::Right, &item, Attribute::Right);
    };
    auto count = views.size();
    auto container = std::ranges::find(views, m_tabContainer.get());
    // In this mode, used for fullscreen, the pages fill the pane and the bars lie over them
    // instead of taking height from them. pageInsetsUnderBars then tells the page how much is
    // covered.
    if (containerMode && m_tabContainer && container != views.end()) {
        // With the status bar hidden the pages reach the pane's very edges; otherwise they stop at
        // its margins.
        bool hidden = m_user && m_user->settings().boolForKey("statusBarIsHidden") && isTablet();
        auto& tabs = *m_tabContainer;
        add(tabs, Attribute::Top, &pane, hidden ? Attribute::Top : Attribute::TopMargin);
        add(tabs, Attribute::Bottom, &pane, hidden ? Attribute::Bottom : Attribute::BottomMargin);
        tabs.setContentCompressionResistancePriority(platform::kLayoutPriorityDefaultLow, platform::LayoutAxis::Vertical);
        tabs.setContentHuggingPriority(platform::kLayoutPriorityDefaultLow, platform::LayoutAxis::Vertical);
        for (auto* item : views)
            sides(*item);
        // The pages come first, so the bars gather at the bottom: the last is pinned to the pane,
        // and with two bars the upper one sits on it. There are at most three views, since
        // fullscreen has no strip.
        if (container == views.begin()) {
            add(pane, Attribute::Bottom, views.back(), Attribute::Bottom);
            if (count == 3)
                add(*views[1], Attribute::Bottom, views[2], Attribute::Top);
        } else if (container == views.end() - 1) {
            add(pane, Attribute::Top, views.front(), Attribute::Top);
            if (count == 3)
                add(*views[1], Attribute::Top, views[0], Attribute::Bottom);
        } else {
            add(pane, Attribute::Top, views.front(), Attribute::Top);
            add(pane, Attribute::Bottom, views.back(), Attribute::Bottom);
        }
    } else {
        std::optional<std::size_t> containerIndex;
        if (container != views.end())
            containerIndex = static_cast<std::size_t>(container - views.begin());
        // For top bar, strip, pages and bottom bar the container's index is 2. The first three are
        // linked downwards from the pane's top, then the container's bottom is tied to the bottom
        // bar's top, and that bar to the pane's bottom. The pages thus take whatever height the
        // bars leave.
        for (std::size_t index = 0; index < count; ++index) {
            auto& item = *views[index];
            sides(item);
            bool isContainer = &item == m_tabContainer.get();
            // Each link is stated from the side it is placed from: down from the top as far as
            // the tab container, whose height gives, and up from the bottom below it.
            bool placedFromAbove = !containerIndex || index <= *containerIndex;
            if (index == 0 && pinTop) {
                // Pages at the very top or bottom keep to the pane's margin, while a bar goes
                // right to its edge.
                add(pane, isContainer ? Attribute::TopMargin : Attribute::Top, &item, Attribute::Top);
                // A single view pinned at both ends fills the pane instead of having no height.
                if (count == 1 && pinBottom)
                    add(pane, isContainer ? Attribute::BottomMargin : Attribute::Bottom, &item, Attribute::Bottom);
            } else if (index == count - 1 && pinBottom) {
                if (count > 1 && pinTop && placedFromAbove)
                    add(item, Attribute::Top, views[index - 1], Attribute::Bottom);
                else if (count > 1 && pinTop)
                    add(*views[index - 1], Attribute::Bottom, &item, Attribute::Top);
                add(pane, isContainer ? Attribute::BottomMargin : Attribute::Bottom, &item, Attribute::Bottom);
            } else if (index > 0) {
                if (placedFromAbove)
                    add(item, Attribute::Top, views[index - 1], Attribute::Bottom);
                else
                    add(*views[index - 1], Attribute::Bottom, &item, Attribute::Top);
            }
        }
    }
    if (m_statusbarView) {
        auto& band = *m_statusbarView;
        add(pane, Attribute::Top, &band, Attribute::Top);
        add(pane, Attribute::Left, &band, Attribute::Left);
        add(pane, Attribute::Right, &band, Attribute::Right);
        // The height is a constant read at this moment, so a status bar that changes size later
        // does not alter this constraint by itself.
        m_constraints.add(platform::LayoutConstraint::make(band, Attribute::Height, platform::LayoutRelation::Equal,
            nullptr, Attribute::NotAnAttribute, 1, statusBarFrame(*this).size.height));
    }
    m_constraints.activate();
}

// MARK: The page's room under the bars

platform::EdgeInsets BrowserViewController::pageInsetsUnderBars() const
{
    platform::EdgeInsets insets;
    if (!m_tabContainer)
        return insets;
    // The frames are compared directly, which holds only while the container and the bars share
    // one superview.
    auto pages = m_tabContainer->frame();
    for (auto* bar : { m_topToolbar.get(), m_bottomToolbar.get() }) {
        if (!bar || !showsCommands(*bar))
            continue;
        // A bar over the upper half of the pages covers their top, one over the lower half their
        // bottom; a bar beside them, or slid away, covers nothing.
        auto place = bar->frame();
        // With pages from 0 to 800, a bar from 0 to 50 has its middle at 25, above 400, and gives
        // a top inset of 50. If the pages begin at 50 instead, the same bar gives 50 - 50 = 0.
        // Taking the maximum keeps negative results out and lets the deeper of two stacked bars
        // decide.
        if (place.midY() < pages.midY())
            insets.top = std::max(insets.top, place.maxY() - pages.minY());
        else
            insets.bottom = std::max(insets.bottom, pages.maxY() - place.minY());
    }
    return insets;
}

void BrowserViewController::updatePageInsets()
{
    // Only the active tab is told, so this has to run again once another tab becomes active.
    if (auto* tab = activeTab())
        tab->setObscuredInsets(pageInsetsUnderBars());
}

// MARK: Refreshers of the layout's buttons

void BrowserViewController::updateFiltersButton()
{
    // Without a user the buttons show the filters as off.
    bool enabled = m_user && m_user->settings().boolForKey("filtersEnabled");
    for (auto* button : toolbarButtons(ToolbarItemType::filters)) {
        button->setValue(enabled);
        button->setup();
    }
}

void BrowserViewController::relabelToolbarButtons()
{
    for (auto* bar : { m_topToolbar.get(), m_bottomToolbar.get() }) {
        if (!bar)
            continue;
        for (auto& subview : bar->subviews()) {
            auto* button = dynamic_cast<ToolbarButton*>(subview.get());
            if (!button)
                continue;
            // The inner control is looked up by a tag made from the button's type. If there is
            // none, both casts below give null and the button is left as it is.
            auto* inner = button->viewWithTag(ToolbarButton::tagOf(button->type()));
            if (auto* field = dynamic_cast<platform::TextField*>(inner)) {
                button->updateReloadButton();
                // The label goes on the left view's first subview, so an absent or empty left view
                // is skipped.
                if (auto left = field->leftView(); left && !left->subviews().empty())
                    left->subviews().front()->setAccessibilityLabel(localizedString("FavIconMenu"));
            } else if (auto* favorites = dynamic_cast<platform::CollectionView*>(inner)) {
                favorites->reloadData();
            }
        }
    }
}

// MARK: Status bar and home indicator

bool BrowserViewController::hidesStatusBar() const
{
    // The user's setting alone is not enough: it counts only in fullscreen and never on a phone.
    // layoutToolbarGroup tests the same setting and device for the pages' edges, so the two
    // conditions must stay in step.
    return m_fullscreenMode && m_user && m_user->settings().boolForKey("statusBarIsHidden") && isTablet();
}

bool BrowserViewController::prefersStatusBarHidden() const { return hidesStatusBar(); }

bool BrowserViewController::prefersHomeIndicatorAutoHidden() const
{
    // For a kiosk user the indicator hides in any mode, even while the status bar shows.
    if (m_user && m_user->type() == UserType::kiosk)
        return true;
    return prefersStatusBarHidden();
}

int BrowserViewController::preferredScreenEdgesDeferringSystemGestures() const
{
    // Follows the home indicator, so a kiosk user gets the deferred edges outside fullscreen too;
    // 0 defers none.
    return prefersHomeIndicatorAutoHidden() ? kDeferredScreenEdges : 0;
}

} // namespace vu
