/*
 * Shows the open tabs as a horizontally scrolling strip with an add button and, for users who have
 * it enabled, a tab group button. The ordered list of tab buttons is the data behind the
 * collection view: counts, sizes and cells are read from it, and closing or moving a tab changes
 * it before the owner's handler is told. Views are made by the first update, so methods that can
 * run earlier check for the collection view. Taps, long presses and menu choices end in handlers
 * given at creation. Timers and callbacks reach the strip through weak references and do nothing
 * once it is gone.
 */
#include "screens/tabs/TabsToolbar.h"

#include "ui/menus/PopupMenuController.h"
#include "models/commands/CommandState.h"
#include "commands/ToolbarItemType.h"
#include "foundation/collections/MoveElement.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "models/tabs/store/TabRecords.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/StripTab.h"
#include "screens/tabs/TabButton.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellNibs.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <cmath>

namespace vu {

namespace {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

// The name must match the one that build passes to CellNibs::instantiate when it registers the
// cell class with the collection view.
[[maybe_unused]] const bool tabButtonCellRegistered = CellNibs::registerNib("TabButtonCell",
    [] { return CellNibs::Instantiate([] { return TabsToolbar::instantiateCellNib(); }); });

// build registers the cell under this identifier and cellForItem dequeues by it, so both must use
// the same constant.
constexpr char kReuseIdentifier[] = "cell";
constexpr double kSeparatorAlpha = 0.35;
constexpr double kSeparatorHeight = 0.5;
// The background reaches 2 points past the strip on its four sides. The strip clips to its bounds,
// so the bar's own edges stay out of sight and the two separator lines mark the border instead.
constexpr double kBarOverhang = 2;
constexpr double kButtonInset = 6;
constexpr double kGroupButtonMaxWidth = 100;
constexpr double kItemSpacing = 12;
constexpr double kItemWidthWithIcon = 140;
constexpr double kItemWidthWithoutIcon = 110;
// Equals the width that newTabButtonFrame gives at its threshold, 120 - 6 = 114, so the width does
// not jump when the share of a tab crosses 120.
constexpr double kNewTabMinimumWidth = 114;

// A null second item with NotAnAttribute makes the constraint a fixed size equal to the constant.
// The result still has to be activated, which build does for the whole set at once.
std::shared_ptr<LayoutConstraint> equal(platform::LayoutItem& first, LayoutAttribute firstAttribute,
    platform::LayoutItem* second, LayoutAttribute secondAttribute, double constant)
{
    return LayoutConstraint::make(first, firstAttribute, LayoutRelation::Equal, second, secondAttribute, 1, constant);
}

// The strip asks for room for one line of body text and the buttons' margins.
double stripHeight()
{
    double size = platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize;
    // With a body font of 17 points the line is floor(20.4) = 20, so the strip asks for 20 * 1.4 +
    // 8 = 36 points.
    return std::floor(1.2 * size) * 1.4 + 8;
}

// A callout font of 16 points gives 33.6. The value is a low-priority wish, since build also pins
// the collection view to the strip's top and bottom.
double itemsHeight() { return 2.1 * platform::Font::preferredFont(platform::Font::TextStyle::Callout).pointSize; }

// Takes a tab's button out of a cell's content view with the ties that pinned it there: a tie
// left behind would place the content view by a button shown in another cell.
void unpinButton(platform::View& content, platform::View& button)
{
    for (auto attribute : { LayoutAttribute::Left, LayoutAttribute::Right, LayoutAttribute::Top, LayoutAttribute::Bottom })
        removeConstraintsForAttribute(attribute, content, &button);
    button.removeFromSuperview();
}

void lightImpact() { platform::ImpactFeedbackGenerator(platform::ImpactFeedbackGenerator::Style::Light).impactOccurred(); }

// The view's own height constraint gets the constant and priority; one is made when it has none.
void setHeightConstraint(platform::View& view, double constant, platform::LayoutPriority priority)
{
    // Changing the constraint in place matters because this runs again on each trait change, and a
    // second height constraint would compete with the first.
    if (auto existing = constraintForAttribute(view, LayoutAttribute::Height)) {
        existing->setConstant(constant);
        existing->setPriority(priority);
        return;
    }
    auto made = LayoutConstraint::make(view, LayoutAttribute::Height, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1, constant);
    // The priority is set before activation so that the constraint does not enter the layout at
    // its default strength.
    made->setPriority(priority);
    made->setActive(true);
}

} // namespace

// The tab pointers are used only during the call; what the strip keeps is the button that each tab
// returns. No subviews exist yet, as they wait for the first update.
std::shared_ptr<TabsToolbar> TabsToolbar::make(std::span<StripTab* const> tabs, AddHandler addHandler,
    MoveHandler moveHandler, CloseHandler closeHandler, SelectHandler selectHandler, TabGroupHandler tabGroupHandler)
{
    auto strip = std::make_shared<TabsToolbar>();
    strip->setTranslatesAutoresizingMaskIntoConstraints(false);
    strip->setClipsToBounds(true);
    for (auto* tab : tabs)
        strip->m_buttons.push_back(tab->updateTabButton());
    strip->m_addHandler = std::move(addHandler);
    strip->m_moveHandler = std::move(moveHandler);
    strip->m_closeHandler = std::move(closeHandler);
    strip->m_selectHandler = std::move(selectHandler);
    strip->m_tabGroupHandler = std::move(tabGroupHandler);
    return strip;
}

// The cell starts empty. cellForItem later moves a tab's own button into its content view.
std::shared_ptr<platform::View> TabsToolbar::instantiateCellNib() { return std::make_shared<platform::CollectionViewCell>(); }

// The collection view doubles as the mark that the strip is built: the first call creates the
// views, and later calls refresh what is there.
void TabsToolbar::update()
{
    if (!m_collectionView) {
        build();
        return;
    }
    restyle();
}

// Weight and scale come from the user's icon settings and apply to symbol images alone. Other
// images, or a strip without a user, get the image as found, and a failed configuration falls back
// to the plain symbol.
std::shared_ptr<platform::Image> TabsToolbar::barImage(const std::string& name, User* owner) const
{
    auto image = firstAvailableImage({ name });
    if (!image || !owner || image->kind() != platform::Image::Kind::Symbol)
        return image;
    auto scale = owner->settings().iconSize() ? platform::Image::SymbolScale::Large : platform::Image::SymbolScale::Medium;
    auto configured = image->withSymbolConfiguration(0, symbolWeightOfIconStyle(owner), scale);
    return configured ? configured : image;
}

void TabsToolbar::build()
{
    using enum LayoutAttribute;
    m_layoutConstraints.removeAll();
    // The search by tag can return the view it starts from, so the comparison keeps the strip from
    // removing itself.
    if (auto* old = viewWithTag(kBackgroundTag); old && old != this)
        old->removeFromSuperview();
    auto* owner = vu::user(*this);
    std::weak_ptr<platform::Responder> weakStrip = weak_from_this();
    // Controls and recognizers owned by the strip store callbacks that use this helper. It locks a
    // weak reference on each call, which avoids an ownership cycle and yields null after the strip
    // is destroyed.
    auto strip = [weakStrip] { return std::static_pointer_cast<TabsToolbar>(weakStrip.lock()); };

    auto background = std::make_shared<platform::Toolbar>();
    background->setTag(kBackgroundTag);
    background->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (owner) {
        auto* window = this->window();
        background->setBarTintColor(owner->settings().toolbarColor(window ? window->traitCollection() : platform::TraitCollection {}));
    }
    // Low vertical priorities let the bar stretch or shrink with the strip, so that its natural
    // height does not compete with the height set below.
    background->setContentHuggingPriority(platform::kLayoutPriorityDefaultLow, platform::LayoutAxis::Vertical);
    background->setContentCompressionResistancePriority(platform::kLayoutPriorityDefaultLow, platform::LayoutAxis::Vertical);
    auto topLine = std::make_shared<platform::View>();
    auto bottomLine = std::make_shared<platform::View>();
    // Added before the other views, so the bar lies behind the lines, the buttons and the tabs.
    addSubview(background);
    for (auto& line : { topLine, bottomLine }) {
        line->setTranslatesAutoresizingMaskIntoConstraints(false);
        line->setBackgroundColor(platform::Color::separator().withAlphaComponent(kSeparatorAlpha));
        addSubview(line);
        setHeight(*line, kSeparatorHeight);
        m_layoutConstraints.add(equal(*line, Left, this, Left, 0));
        m_layoutConstraints.add(equal(*line, Right, this, Right, 0));
    }
    m_layoutConstraints.add(equal(*background, Left, this, Left, -kBarOverhang));
    m_layoutConstraints.add(equal(*background, Right, this, Right, kBarOverhang));
    m_layoutConstraints.add(equal(*background, Top, this, Top, -kBarOverhang));
    m_layoutConstraints.add(equal(*background, Bottom, this, Bottom, kBarOverhang));
    m_layoutConstraints.add(equal(*topLine, Top, this, Top, 0));
    m_layoutConstraints.add(equal(*bottomLine, Bottom, this, Bottom, 0));
    auto height = equal(*this, Height, nullptr, NotAnAttribute, stripHeight());
    // Below required, so a surrounding layout that needs another height can override it without a
    // conflict.
    height->setPriority(platform::kLayoutPriorityDefaultHigh);
    m_layoutConstraints.add(height);

    // Both the right to use groups and the preference are needed. The choice is made while
    // building; updateGroupButton refreshes an existing button and does not create one.
    bool wantsGroupButton = owner && owner->canUseTabGroups()
        && dictionaryBool("tabsToolbarShowsGroup", owner->settings().prefs());
    if (wantsGroupButton) {
        m_groupButton = std::make_shared<platform::Button>(platform::Button::Type::Custom);
        m_groupButton->setTranslatesAutoresizingMaskIntoConstraints(false);
        m_groupButton->setPointerInteractionEnabled(true);
        m_groupButton->addAction(platform::kControlEventTouchUpInside, [strip](platform::Control&) {
            if (auto self = strip())
                self->groupAction();
        });
        m_groupButton->addGestureRecognizer(std::make_shared<platform::GestureRecognizer>(
            platform::GestureRecognizer::Kind::LongPress, [strip](platform::GestureRecognizer& recognizer) {
                if (auto self = strip())
                    self->secondaryGroupAction(recognizer);
            }));
        // The cap keeps a long group title from taking the room of the tabs. It concerns the
        // button alone, so it is activated directly and stays outside the shared constraint set.
        LayoutConstraint::make(*m_groupButton, Width, LayoutRelation::LessThanOrEqual, nullptr, NotAnAttribute, 1,
            kGroupButtonMaxWidth)->setActive(true);
    }

    m_addButton = std::make_shared<platform::Button>(platform::Button::Type::Custom);
    m_addButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    platform::ButtonConfiguration configuration;
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = platform::Image::SymbolScale::Medium;
    configuration.image = barImage("plus", owner);
    m_addButton->setConfiguration(configuration);
    m_addButton->setPointerInteractionEnabled(true);
    m_addButton->setAccessibilityLabel(localizedString("NewTab"));
    m_addButton->addAction(platform::kControlEventTouchUpInside, [strip](platform::Control&) {
        if (auto self = strip())
            self->addAction();
    });
    auto addPress = std::make_shared<platform::GestureRecognizer>(
        platform::GestureRecognizer::Kind::LongPress, [strip](platform::GestureRecognizer& recognizer) {
            if (auto self = strip())
                self->addOptionsAction(recognizer);
        });
    addPress->setMinimumPressDuration(kLongPressDuration);
    m_addButton->addGestureRecognizer(std::move(addPress));

    auto layout = std::make_shared<platform::CollectionViewFlowLayout>();
    // A placeholder: sizeForItem supplies the real size for rows that have a button.
    layout->setItemSize({ 10, 10 });
    layout->setEstimatedItemSize({});
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    layout->setScrollDirection(platform::CollectionViewScrollDirection::Horizontal);
    m_collectionView = std::make_shared<platform::CollectionView>(layout);
    m_collectionView->setBackgroundColor(platform::Color::clear());
    m_collectionView->setShowsHorizontalScrollIndicator(false);
    m_collectionView->setShowsVerticalScrollIndicator(false);
    m_collectionView->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto tabPress = std::make_shared<platform::GestureRecognizer>(
        platform::GestureRecognizer::Kind::LongPress, [strip](platform::GestureRecognizer& recognizer) {
            if (auto self = strip())
                self->longTapGesture(recognizer);
        });
    // This press both starts a drag and begins the wait for the tab's options; handleLongPress
    // tells the two apart.
    tabPress->setMinimumPressDuration(kLongPressDuration);
    m_collectionView->addGestureRecognizer(std::move(tabPress));
    m_collectionView->registerCell(kReuseIdentifier, [] {
        return std::dynamic_pointer_cast<platform::CollectionViewCell>(CellNibs::instantiate("TabButtonCell"));
    });
    m_collectionView->setDelegate(this);
    m_collectionView->setDataSource(this);

    if (m_groupButton)
        addSubview(m_groupButton);
    addSubview(m_collectionView);
    addSubview(m_addButton);

    auto& margins = layoutMarginsGuide();
    // Square: height = width, stated from the width's side, which the bar's height decides.
    m_layoutConstraints.add(equal(*m_addButton, Width, m_addButton.get(), Height, 0));
    if (m_groupButton) {
        m_layoutConstraints.add(equal(*m_groupButton, Top, this, Top, kButtonInset));
        m_layoutConstraints.add(equal(*m_groupButton, Bottom, this, Bottom, -kButtonInset));
        m_layoutConstraints.add(equal(*m_groupButton, Left, &margins, Left, 4));
        // From left to right the chain is margin, group button, 12 points, tabs, 12 points, add
        // button, margin. Without a group button the tabs start at the margin, and the tabs' width
        // is whatever the buttons leave.
        m_layoutConstraints.add(equal(*m_collectionView, Left, m_groupButton.get(), Right, kItemSpacing));
    } else
        m_layoutConstraints.add(equal(*m_collectionView, Left, &margins, Left, 0));
    // addButton.left = collectionView.right + 12, stated from the collection view's side.
    m_layoutConstraints.add(equal(*m_collectionView, Right, m_addButton.get(), Left, -kItemSpacing));
    m_layoutConstraints.add(equal(*m_collectionView, Top, this, Top, 1));
    m_layoutConstraints.add(equal(*m_collectionView, Bottom, this, Bottom, -1));
    // In a strip 36 points high, insets of 6 leave the button 24 high, and the square rule above
    // makes it 24 wide.
    m_layoutConstraints.add(equal(*m_addButton, Top, this, Top, kButtonInset));
    m_layoutConstraints.add(equal(*m_addButton, Bottom, this, Bottom, -kButtonInset));
    m_layoutConstraints.add(equal(*m_addButton, Right, &margins, Right, -4));
    // Constraints between two views need a common ancestor when they become active, so this
    // follows the addSubview calls.
    m_layoutConstraints.activate();

    // This does nothing before the collection view exists, so it is called here to apply the
    // font-based heights for the first time.
    traitCollectionDidChange();
    updateGroupButton();
    m_collectionView->reloadData();
}

// Needs a built strip, since the collection view is used without a check; update makes sure of
// that before calling.
void TabsToolbar::restyle()
{
    for (auto& button : m_buttons)
        button->updateAppearance();
    updateGroupButton();
    m_collectionView->reloadData();
}

void TabsToolbar::traitCollectionDidChange()
{
    if (!m_collectionView)
        return;
    // The heights depend on the preferred font sizes, so they are worked out again when the traits
    // change. The strip's own height gets the higher priority because the top and bottom pins make
    // the tabs follow it.
    setHeightConstraint(*m_collectionView, itemsHeight(), platform::kLayoutPriorityDefaultLow);
    setHeightConstraint(*this, stripHeight(), platform::kLayoutPriorityDefaultHigh);
    m_collectionView->reloadData();
}

void TabsToolbar::reloadItems()
{
    if (m_collectionView)
        m_collectionView->reloadData();
}

// Replaces the whole list, so the order of the span becomes the order on screen. It may run before
// the strip is built: the list is stored, and the reload and the group button update return early.
void TabsToolbar::reloadTabs(std::span<StripTab* const> tabs, bool scrollToActive)
{
    m_buttons.clear();
    for (auto* tab : tabs)
        m_buttons.push_back(tab->updateTabButton());
    reloadItems();
    if (scrollToActive) {
        // The active tab is found by its button, and the distance from the start is its row. If no
        // button is active, the scroll position is left alone.
        auto active = std::ranges::find_if(m_buttons, [](auto& button) { return button->isActive(); });
        if (active != m_buttons.end())
            scheduleScroll(static_cast<int>(active - m_buttons.begin()));
    }
    updateGroupButton();
}

void TabsToolbar::scheduleScroll(int item)
{
    std::weak_ptr<platform::Responder> weakStrip = weak_from_this();
    m_scrollTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kScrollDelay), [weakStrip, item] {
        auto strip = std::static_pointer_cast<TabsToolbar>(weakStrip.lock());
        // Tabs may have closed during the delay. A scroll set for row 5 does nothing if 4 tabs
        // remain, as 5 is outside rows 0 to 3.
        if (!strip || !strip->m_collectionView || item >= strip->m_collectionView->numberOfItems(0))
            return;
        strip->m_collectionView->scrollToItem({ 0, item }, platform::CollectionViewScrollPosition::CenteredHorizontally, false);
    });
}

void TabsToolbar::updateGroupButton()
{
    if (!m_groupButton)
        return;
    auto* owner = vu::user(*this);
    auto* pane = browserViewController(*this);
    std::string groupId;
    std::optional<platform::Dictionary> group;
    if (owner && pane) {
        auto& session = owner->tabSession();
        std::optional<std::string> sessionId = pane->sessionId();
        std::string browserId = pane->browserId();
        // The pane's session and browser ids lead to the record of the current tab, and its
        // "group" entry names the group. A strip outside a pane or without a user skips this and
        // shows the button as ungrouped.
        auto record = session.session(sessionId, browserId, false);
        groupId = textEntry(record, "group");
        if (!groupId.empty()) {
            for (const auto& candidate : session.tabGroups()) {
                if (auto* dictionary = candidate.dictionary(); dictionary && tabId(*dictionary) == groupId) {
                    group = *dictionary;
                    break;
                }
            }
        }
    }
    std::string title;
    // The title has a preference of its own. When that is off, or no group matched, an empty title
    // is set, which also clears one left from an earlier group.
    if (group && owner && dictionaryBool("tabsToolbarShowsGroupTitle", owner->settings().prefs()))
        title = textEntry(*group, "title");
    std::shared_ptr<platform::Image> image;
    std::string iconName(group ? textEntry(*group, "favIcon") : std::string_view());
    // This icon name stands for a live tab count: with 3 buttons the state icon is asked for 3.
    // The plain symbol is used if no such icon comes back.
    if (iconName == "1.square") {
        image = ToolbarItemType(ToolbarItemType::tabs).stateIcon(static_cast<int>(m_buttons.size()), owner).image;
        // A group without an icon, and the two dotted placeholders, share the generic stack symbol
        // with the ungrouped state.
        if (!image)
            image = barImage("1.square", owner);
    } else if (iconName.empty() || iconName == "square.dotted" || iconName == "circle.dotted")
        image = barImage("square.stack", owner);
    else
        image = barImage(iconName, owner);
    m_groupButton->setAccessibilityLabel(localizedString("TabGroups"));
    m_groupButton->setTitle(title);
    // Starts from the button's present configuration, so that settings not listed here survive the
    // update.
    auto configuration = m_groupButton->configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = platform::Image::SymbolScale::Medium;
    configuration.image = std::move(image);
    configuration.imagePadding = 5;
    m_groupButton->setConfiguration(std::move(configuration));
}

// Gives the place at the right end of the tab area that one more tab would take. In a 600-point
// area with 3 tabs the share is 600 / 4 = 150 and the width 144; with 9 tabs the share is 60 and
// the width 114. Counting the extra tab also keeps the divisor above zero.
platform::Rect TabsToolbar::newTabButtonFrame() const
{
    double total = m_collectionView ? m_collectionView->frame().width() : 0;
    double share = total / static_cast<double>(m_buttons.size() + 1);
    double width = share >= 120 ? share - 6 : kNewTabMinimumWidth;
    auto frame = m_collectionView ? m_collectionView->frame() : this->frame();
    return { { frame.minX() + frame.width() - width, frame.minY() + 3 }, { width, frame.height() - 6 } };
}

int TabsToolbar::numberOfItems(platform::CollectionView&, int) { return static_cast<int>(m_buttons.size()); }

// Tabs divide the width equally until that would go below the minimum. At 600 points, 3 tabs get
// 200 each, while 6 tabs with icons get 140 instead of 100, and the total of 840 makes the strip
// scroll. The range check also rules out division by zero for an empty list.
std::optional<platform::Size> TabsToolbar::sizeForItem(platform::CollectionView& collection, platform::IndexPath indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= std::ssize(m_buttons))
        return std::nullopt;
    double minimum = m_buttons[indexPath.row]->showsIcon() ? kItemWidthWithIcon : kItemWidthWithoutIcon;
    double share = collection.frame().width() / static_cast<double>(m_buttons.size());
    return platform::Size { std::max(share, minimum), collection.frame().height() - 6 };
}

std::shared_ptr<platform::CollectionViewCell> TabsToolbar::cellForItem(platform::CollectionView& collection, platform::IndexPath indexPath)
{
    auto cell = collection.dequeueReusableCell(kReuseIdentifier);
    if (!cell)
        cell = std::make_shared<platform::CollectionViewCell>();
    int index = indexPath.row;
    // A row outside the list gets the cell without a new button, since a cell has to be returned
    // in either case.
    if (index < 0 || index >= std::ssize(m_buttons))
        return cell;
    auto& button = m_buttons[index];
    auto& content = cell->contentView();
    // A tab has one button view, which moves between cells as they are reused. It is first taken
    // out of the cell that showed it, then this cell's previous button is taken out, so that a
    // cell holds one tab button. Both steps are skipped when the button is already here.
    if (button->superview() != &content) {
        if (auto* shownIn = button->superview())
            unpinButton(*shownIn, *button);
        if (!content.subviews().empty())
            unpinButton(content, *content.subviews().front());
        // buttonInItem reads the first subview, so the button has to be inserted at position 0.
        content.insertSubview(button, 0);
    }
    pinHorizontally(content, *button, false, 3);
    pinVertically(content, *button, false, 1);
    std::weak_ptr<platform::Responder> weakStrip = weak_from_this();
    // The captured index is the row at the time the cell was filled. Closing and moving both
    // reload the items, which fills the cells again and gives the buttons handlers with the new
    // rows.
    button->setCloseHandler([weakStrip, index] {
        auto strip = std::static_pointer_cast<TabsToolbar>(weakStrip.lock());
        if (!strip || index >= std::ssize(strip->m_buttons))
            return;
        // The list shrinks before the owner hears of it, so an owner that reloads the strip from
        // its handler finds the closed tab already gone.
        strip->m_buttons.erase(strip->m_buttons.begin() + index);
        if (strip->m_closeHandler)
            strip->m_closeHandler(index);
        strip->reloadItems();
    });
    return cell;
}

// Reads the button from the displayed cell and not from the list, so the result is null when the
// collection view has no cell for the row.
TabButton* TabsToolbar::buttonInItem(platform::IndexPath indexPath) const
{
    auto* cell = m_collectionView ? m_collectionView->cellForItem(indexPath) : nullptr;
    if (!cell || cell->contentView().subviews().empty())
        return nullptr;
    return dynamic_cast<TabButton*>(cell->contentView().subviews().front().get());
}

void TabsToolbar::didSelectItem(platform::CollectionView&, platform::IndexPath indexPath)
{
    // The last argument tells a plain tap from a request for the tab's options, which
    // showTabOptions passes as true.
    if (auto* button = buttonInItem(indexPath); button && m_selectHandler)
        m_selectHandler(*button, indexPath.row, false);
}

void TabsToolbar::moveItem(platform::CollectionView&, platform::IndexPath from, platform::IndexPath to)
{
    // The strip's list is reordered before the owner is told, so both use the same row numbers
    // when the items reload.
    moveElement(m_buttons, from.row, to.row);
    if (m_moveHandler)
        m_moveHandler(from.row, to.row);
    reloadItems();
}

void TabsToolbar::longTapGesture(platform::GestureRecognizer& recognizer) { handleLongPress(recognizer); }

// One press can become a drag or open the tab's options. Its start begins an interactive move and
// a timer together: moving the finger drops the timer and drags the tab, while holding still lets
// the timer cancel the move and show the options.
void TabsToolbar::handleLongPress(platform::GestureRecognizer& recognizer)
{
    using State = platform::GestureRecognizer::State;
    if (!m_collectionView)
        return;
    auto location = recognizer.location();
    if (recognizer.state() == State::Began) {
        m_longPressCancelled = false;
        auto item = m_collectionView->indexPathForItem(location);
        if (!item)
            return;
        m_collectionView->beginInteractiveMovementForItem(*item);
        std::weak_ptr<platform::Responder> weakStrip = weak_from_this();
        auto* pressed = &recognizer;
        // The recognizer has already waited this long before it reported the start, so the options
        // appear after about twice the duration of the press.
        m_longPressTimer = platform::RunLoop::main().scheduleTimer(
            platform::RunLoop::Duration(kLongPressDuration), [weakStrip, pressed] {
                auto strip = std::static_pointer_cast<TabsToolbar>(weakStrip.lock());
                if (!strip)
                    return;
                // Switching the recogniser off can bring a cancelled state into handleLongPress,
                // which resets the member timer. Moving the timer into a local keeps it alive
                // until its own callback ends.
                auto timer = std::move(strip->m_longPressTimer);
                strip->showTabOptions(*pressed);
                // Turning the recogniser off and on cancels the press: the tab does not move.
                pressed->setEnabled(false);
                pressed->setEnabled(true);
                // Later states of the same press are ignored from here on; the next start of a
                // press clears the flag.
                strip->m_longPressCancelled = true;
                strip->m_collectionView->cancelInteractiveMovement();
                strip->reloadItems();
            });
        return;
    }
    if (m_longPressCancelled)
        return;
    switch (recognizer.state()) {
    case State::Changed:
        m_longPressTimer.reset();
        // The height is fixed at the middle of the strip, so a dragged tab follows the finger
        // sideways only.
        m_collectionView->updateInteractiveMovementTargetPosition({ location.x, m_collectionView->frame().height() / 2 });
        return;
    case State::Ended:
        // Ending the movement drops the tab at its target, which the collection view reports
        // through moveItem.
        m_collectionView->endInteractiveMovement();
        reloadItems();
        return;
    case State::Possible:
    case State::Began:
    case State::Cancelled:
    case State::Failed:
        m_longPressTimer.reset();
        m_collectionView->cancelInteractiveMovement();
        reloadItems();
        return;
    }
}

void TabsToolbar::showTabOptions(platform::GestureRecognizer& recognizer)
{
    if (!m_collectionView)
        return;
    // The row is looked up again from where the finger is now, and a press that rests on no tab
    // shows nothing.
    auto item = m_collectionView->indexPathForItem(recognizer.location());
    if (!item)
        return;
    if (auto* button = buttonInItem(*item); button && m_selectHandler)
        m_selectHandler(*button, item->row, true);
}

void TabsToolbar::addAction()
{
    lightImpact();
    // False asks for an ordinary tab; the long-press menu is the way to ask for a private one.
    if (m_addHandler)
        m_addHandler(false);
    reloadItems();
}

void TabsToolbar::addOptionsAction(platform::GestureRecognizer& recognizer)
{
    if (recognizer.state() == platform::GestureRecognizer::State::Began)
        showAddOptions();
}

void TabsToolbar::showAddOptions()
{
    auto* pane = dynamic_cast<platform::ViewController*>(browserViewController(*this));
    if (!pane)
        return;
    auto* owner = vu::user(*this);
    // Without the right to private tabs there is nothing to choose, so a long press adds an
    // ordinary tab at once, as a tap does.
    if (!owner || !owner->canUsePrivateTabs()) {
        if (m_addHandler)
            m_addHandler(false);
        reloadItems();
        return;
    }
    std::weak_ptr<platform::Responder> weakStrip = weak_from_this();
    PopupMenuController::present({ PopupItem::titled(localizedString("NewTab")), PopupItem::titled(localizedString("NewPrivateTab")) },
        std::nullopt, std::nullopt, std::nullopt, m_addButton, std::nullopt, *pane, -1, [weakStrip](int row, std::optional<int>) {
            auto strip = std::static_pointer_cast<TabsToolbar>(weakStrip.lock());
            if (!strip)
                return;
            // Rows follow the order of the two menu items: row 0 passes false for an ordinary tab,
            // row 1 passes true for a private one. Reordering the items means changing this test.
            if (strip->m_addHandler)
                strip->m_addHandler(row == 1);
            strip->reloadItems();
        });
}

void TabsToolbar::groupAction()
{
    lightImpact();
    if (m_tabGroupHandler && m_groupButton)
        m_tabGroupHandler(*m_groupButton, false);
}

void TabsToolbar::secondaryGroupAction(platform::GestureRecognizer& recognizer) { handleGroupLongPress(recognizer); }

void TabsToolbar::handleGroupLongPress(platform::GestureRecognizer& recognizer)
{
    // A recognizer reports several states during one press; acting on the first alone gives one
    // impact and one call.
    if (recognizer.state() != platform::GestureRecognizer::State::Began)
        return;
    lightImpact();
    // The owner gets the pressed view as the source, or the group button if the recognizer has no
    // view. True marks the secondary action, where groupAction passes false.
    auto* source = recognizer.view() ? recognizer.view() : m_groupButton.get();
    if (m_tabGroupHandler && source)
        m_tabGroupHandler(*source, true);
}

void TabsToolbar::removeFromSuperview()
{
    m_layoutConstraints.removeAll();
    // Once the strip is taken out, taps and long presses on tabs no longer reach the owner, as
    // both paths test this handler first.
    m_selectHandler = nullptr;
    View::removeFromSuperview();
}

} // namespace vu
