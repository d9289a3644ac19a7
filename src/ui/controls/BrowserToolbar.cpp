/*
 * Lays out a row of toolbar elements for the width at hand and passes their taps and long presses
 * to one select handler. A change of size or of the preferred font leads to layoutButtons, which
 * measures the elements, shares out the room, moves what does not fit into a menu element and ties
 * the rest together from left to right. Every pass starts by emptying the one constraint
 * collection that the background, separator and elements share, and activates it again at the end.
 * In fullscreen there is no background, and touches between the elements fall through.
 */
#include "ui/controls/BrowserToolbar.h"

#include "ui/shell/ResponderLookup.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"
#include "ui/controls/ToolbarElement.h"
#include "ui/controls/ViewConstraints.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <utility>

namespace vu {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

namespace {

// Room inside the safe area on each side, and the padding every element gets.
constexpr double kMargin = 6;
constexpr double kPadding = 4;
// The toolbar clips to its bounds, so this extra strip of the background is cut off at its edges.
constexpr double kBarOverhang = 2;

bool isAddressLike(ToolbarItemType type)
{
    return type == ToolbarItemType::addressField || type == ToolbarItemType::favorites;
}

bool isSpace(ToolbarItemType type)
{
    return type == ToolbarItemType::fixedSpace || type == ToolbarItemType::flexibleSpace;
}

// The width an element gets when the room is shared out: address-like elements and flexible
// spaces take the share, the others keep their natural width. Never below zero.
double sharedWidth(ToolbarItemType type, double share)
{
    // With a 20 point body font the base is 38, so an address field with a share of 10 gets 114 +
    // 4 + 10 = 128. The share is negative when room is short, which is why the result is held at
    // zero or above.
    double b = BrowserToolbar::baseWidth();
    if (isAddressLike(type))
        return std::max(0.0, 3 * b + kPadding + share);
    if (type == ToolbarItemType::flexibleSpace)
        return std::max(0.0, kPadding + share);
    if (type == ToolbarItemType::searchField)
        return BrowserToolbar::naturalWidth(type) + kPadding;
    return b + kPadding;
}

// Setup runs again only when the width really changes; an element whose width was cleared counts
// as changed.
void setElementWidth(ToolbarElement& element, double width)
{
    if (element.width() == width)
        return;
    element.setWidth(width);
    element.setup();
}

// Makes the first attribute equal the second plus the constant, and leaves the constraint in the
// collection for layoutButtons to activate.
void tie(ConstraintCollection& constraints, platform::LayoutItem& first, LayoutAttribute firstAttribute,
    platform::LayoutItem& second, LayoutAttribute secondAttribute, double constant = 0)
{
    constraints.add(LayoutConstraint::make(first, firstAttribute, LayoutRelation::Equal, &second, secondAttribute, 1, constant));
}

} // namespace

double BrowserToolbar::baseWidth()
{
    // Widths and heights here scale from the body font, so a new font size changes the layout even
    // when the toolbar keeps its width.
    return platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize * 1.9;
}

// Leaves out the padding, which callers add themselves, whereas minimumWidth includes it. With a
// base of 38, an address field is 114 wide, a search field 190 and a button 38.
double BrowserToolbar::naturalWidth(ToolbarItemType type)
{
    double b = baseWidth();
    if (isAddressLike(type))
        return 3 * b;
    if (type == ToolbarItemType::searchField)
        return std::min(5 * b, 220.0);
    if (type == ToolbarItemType::flexibleSpace)
        return 0;
    return b;
}

double BrowserToolbar::minimumWidth(ToolbarItemType type)
{
    return type == ToolbarItemType::flexibleSpace ? kPadding : baseWidth() + kPadding;
}

double BrowserToolbar::elementHeight()
{
    return baseWidth() * 1.14;
}

void BrowserToolbar::setElementHidden(ToolbarElement& element, bool hidden)
{
    auto type = element.type();
    // These two types are not hidden with the others: they take the state as their value, 1 for
    // hidden, and are set up again to show it.
    if (type == ToolbarItemType::showFullscreenIcons || type == ToolbarItemType::hideFullscreenIcons) {
        element.setValue(hidden ? 1 : 0);
        element.setup();
        return;
    }
    element.setHidden(hidden);
}

std::shared_ptr<BrowserToolbar> BrowserToolbar::make(const std::vector<ToolbarItemType>& items, bool fullscreen,
    bool hidden, ToolbarPositionType position, std::optional<bool> separator, std::optional<double> topOffset,
    SelectHandler selectHandler)
{
    auto toolbar = std::make_shared<BrowserToolbar>();
    toolbar->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (auto type : items) {
        auto element = ToolbarElement::make(type);
        if (!element)
            continue;
        setElementHidden(*element, hidden);
        toolbar->m_buttons.push_back(std::move(element));
    }
    toolbar->m_position = position;
    toolbar->m_separator = separator;
    toolbar->m_fullscreen = fullscreen;
    toolbar->m_topOffset = topOffset;
    toolbar->m_selectHandler = std::move(selectHandler);
    toolbar->setClipsToBounds(true);
    return toolbar;
}

// Dropping the handler releases whatever it captured, and a tap that still arrives afterwards
// reports nothing.
void BrowserToolbar::removeFromSuperview()
{
    m_layoutConstraints.removeAll();
    m_selectHandler = nullptr;
    View::removeFromSuperview();
}

void BrowserToolbar::setBounds(platform::Rect bounds)
{
    if (bounds == this->bounds())
        return;
    View::setBounds(bounds);
    layoutButtons(false);
}

void BrowserToolbar::setFrame(platform::Rect frame)
{
    bool sizeChanged = frame.size != this->frame().size;
    View::setFrame(frame);
    // A move without a new size needs no layout, as the elements are tied to the toolbar itself. A
    // change of height alone is stopped later, by the width check in layoutButtons.
    if (sizeChanged)
        layoutButtons(false);
}

void BrowserToolbar::traitCollectionDidChange()
{
    double size = platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize;
    if (size == m_preferredFontSize)
        return;
    m_preferredFontSize = size;
    // Forced, because the width has not changed and the pass would otherwise return early with the
    // old element sizes.
    layoutButtons(true);
}

void BrowserToolbar::reportSelection(ToolbarElement& element, platform::View& view, bool isLongPress,
    const std::optional<platform::Dictionary>& info, std::optional<platform::Point> point, bool flag)
{
    if (m_selectHandler)
        m_selectHandler(element, view, isLongPress, info, point, flag);
}

void BrowserToolbar::buildBackground()
{
    auto bar = std::make_shared<platform::View>();
    bar->setTag(kBackgroundBarTag);
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->setContentHuggingPriority(platform::kLayoutPriorityDefaultLow, platform::LayoutAxis::Vertical);
    bar->setContentCompressionResistancePriority(platform::kLayoutPriorityDefaultLow, platform::LayoutAxis::Vertical);
    // The bar takes the toolbar colour of whoever's screen this is; without a user it stays plain.
    if (auto* owner = vu::user(*this)) {
        auto* window = this->window();
        bar->setBackgroundColor(owner->settings().toolbarColor(window ? window->traitCollection() : platform::TraitCollection {}));
    }
    // Behind the elements: a later pass (a new width) finds them placed already.
    insertSubview(bar, 0);
    tie(m_layoutConstraints, *bar, LayoutAttribute::Left, *this, LayoutAttribute::Left, -kBarOverhang);
    tie(m_layoutConstraints, *bar, LayoutAttribute::Right, *this, LayoutAttribute::Right, kBarOverhang);
    tie(m_layoutConstraints, *bar, LayoutAttribute::Top, *this, LayoutAttribute::Top, -kBarOverhang);
    tie(m_layoutConstraints, *bar, LayoutAttribute::Bottom, *this, LayoutAttribute::Bottom, kBarOverhang);

    // Unset means no line; true puts it along the top edge, false along the bottom edge.
    if (!m_separator)
        return;
    auto line = std::make_shared<platform::View>();
    line->setTag(kSeparatorTag);
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    line->setBackgroundColor(platform::Color::separator().withAlphaComponent(0.35));
    // Index 1 puts the line over the bar at index 0 and beneath the elements.
    insertSubview(line, 1);
    setHeight(*line, 0.5);
    tie(m_layoutConstraints, *line, LayoutAttribute::Left, *this, LayoutAttribute::Left);
    tie(m_layoutConstraints, *line, LayoutAttribute::Right, *this, LayoutAttribute::Right);
    if (*m_separator)
        tie(m_layoutConstraints, *line, LayoutAttribute::Top, *this, LayoutAttribute::Top);
    else
        tie(m_layoutConstraints, *line, LayoutAttribute::Bottom, *this, LayoutAttribute::Bottom);
}

void BrowserToolbar::layoutButtons(bool force)
{
    auto insets = safeAreaInsets();
    double available = frame().size.width - insets.left - insets.right - 2 * kMargin;
    // Returning before the width is recorded lets the first pass with real room run in full.
    if (available <= 0)
        return;
    if (!force && available == m_configuredWidth)
        return;
    m_configuredWidth = available;

    m_layoutConstraints.removeAll();
    // The bar and separator of the last pass, and the elements it placed, are put anew.
    for (int tag : { kBackgroundBarTag, kSeparatorTag }) {
        // Runs over a copy, since removing a subview changes the list being walked.
        for (auto& subview : std::vector(subviews())) {
            if (subview->tag() == tag)
                subview->removeFromSuperview();
        }
    }
    // The old menu element is set aside here and leaves the bar only once the new row is decided;
    // the member stays null unless this pass needs a menu again.
    auto previousOverflow = std::exchange(m_overflowElement, nullptr);
    if (!m_fullscreen)
        buildBackground();

    // The toolbar owns the elements and they own these handlers, so a strong pointer would keep
    // the toolbar alive for good.
    std::weak_ptr<BrowserToolbar> weakToolbar = std::static_pointer_cast<BrowserToolbar>(sharedView());
    // A working copy: spaces and overflow are dropped from it while m_buttons stays whole, so a
    // wider pass can bring them back.
    auto placed = m_buttons;
    int addressLike = 0;
    int flexible = 0;
    double minimum = 0;
    double preferred = 0;
    for (auto& element : placed) {
        // Widths of the last pass are cleared first, so that each element is measured and set up
        // afresh.
        if (element->width()) {
            element->setWidth(std::nullopt);
            element->setup();
        }
        auto type = element->type();
        addressLike += isAddressLike(type);
        flexible += type == ToolbarItemType::flexibleSpace;
        minimum += minimumWidth(type);
        preferred += naturalWidth(type) + kPadding;
        if (isSpace(type))
            continue;
        element->setTapHandler([weakToolbar](ToolbarElement& element, platform::View& view, auto& info, bool flag) {
            if (auto toolbar = weakToolbar.lock())
                toolbar->reportSelection(element, view, false, info, std::nullopt, flag);
        });
        element->setLongPressHandler([weakToolbar](ToolbarElement& element, platform::View& view, auto& info, auto point) {
            if (auto toolbar = weakToolbar.lock())
                toolbar->reportSelection(element, view, true, info, point, false);
        });
    }

    int stretch = std::max(addressLike, flexible);
    if (addressLike >= 1 && flexible >= 1) {
        // An address-like element takes the spare room itself, so flexible spaces give way to it.
        // Their padding of 4 each stays in the sums, and the gap worked out below spreads what
        // that leaves over.
        std::erase_if(placed, [](auto& element) { return element->type() == ToolbarItemType::flexibleSpace; });
        stretch = addressLike;
    }

    double b = baseWidth();
    if (preferred <= available) {
        // With a base of 38 and 378 available, an address field and three buttons prefer 118 + 3 ×
        // 42 = 244. The share is 134, the field becomes 252 wide, and the row fills the room
        // exactly. Without a stretching element the widths ignore the share, and the room goes
        // into the gaps.
        double share = (available - preferred) / std::max(stretch, 1);
        for (auto& element : placed)
            setElementWidth(*element, sharedWidth(element->type(), share));
    } else if (available >= minimum) {
        // The share starts out negative here. Wide elements are cut to button width in order until
        // it turns positive, and later address-like ones then grow by it. With a base of 38 and
        // 220 available, an address field, favorites and a button prefer 278: the field drops to
        // 42, the preferred sum to 202, and favorites get 118 + 18 = 136.
        double share = (available - preferred) / std::max(stretch, 1);
        for (auto& element : placed) {
            auto type = element->type();
            double base = type == ToolbarItemType::flexibleSpace ? 0 : b;
            if (naturalWidth(type) <= base || share > 0) {
                setElementWidth(*element, sharedWidth(type, share));
                continue;
            }
            setElementWidth(*element, b + kPadding);
            preferred = preferred - (naturalWidth(type) + kPadding) + (b + kPadding);
            stretch -= 1;
            // The divisor is held at one or more, because stretch reaches zero once the last
            // stretching element has been cut.
            share = (available - preferred) / std::max(stretch, 1);
        }
    } else if (auto menu = ToolbarElement::make(ToolbarItemType::menu)) {
        menu->setTapHandler([weakToolbar](ToolbarElement& element, platform::View& view, auto& info, bool) {
            if (auto toolbar = weakToolbar.lock())
                toolbar->reportSelection(element, view, false, info, std::nullopt, false);
        });
        setElementWidth(*menu, b + kPadding);
        for (auto& element : placed)
            setElementWidth(*element, minimumWidth(element->type()));
        // The menu needs room too, so it is counted before anything is dropped. With a base of 38,
        // six buttons and 200 available, 294 falls to 252, 210 and then 168, leaving three buttons
        // and the menu.
        minimum += b + kPadding;
        std::vector<std::shared_ptr<ToolbarElement>> overflow;
        while (minimum > available && !placed.empty()) {
            // Elements are taken from the end but inserted at the front, so the menu receives them
            // in toolbar order.
            overflow.insert(overflow.begin(), placed.back());
            minimum -= minimumWidth(placed.back()->type());
            placed.pop_back();
        }
        menu->setValue(std::move(overflow));
        menu->setup();
        placed.push_back(menu);
        m_overflowElement = std::move(menu);
    }

    // Elements this pass does not place (flexible spaces beside an address field, overflow)
    // leave the bar, as does the menu element of an earlier pass.
    auto isPlaced = [&](const std::shared_ptr<ToolbarElement>& element) { return std::ranges::find(placed, element) != placed.end(); };
    // Only elements whose parent is this toolbar are removed; one that sits in another view is
    // left alone.
    for (auto& element : m_buttons) {
        if (element->superview() == this && !isPlaced(element))
            element->removeFromSuperview();
    }
    if (previousOverflow && previousOverflow->superview() == this)
        previousOverflow->removeFromSuperview();

    double used = 0;
    for (auto& element : placed)
        used += element->width().value_or(0);
    // A single element has no gap to share the room out to.
    double gap = placed.size() > 1 ? (available - used) / static_cast<double>(placed.size() - 1) : 0;
    ToolbarElement* previous = nullptr;
    for (auto& element : placed) {
        // An element already in the bar is not added again, so a new width only changes its
        // constraints.
        if (element->superview() != this)
            addSubview(element);
        if (m_fullscreen)
            element->updateFieldBackground();
        // Each call ties the current element to its left neighbour and completes that neighbour's
        // vertical position and size. The last element therefore needs the extra call after the
        // loop, with no current one.
        constrainButton(previous, element.get(), gap);
        previous = element.get();
    }
    if (previous)
        constrainButton(previous, nullptr, gap);
    m_layoutConstraints.activate();
}

void BrowserToolbar::constrainButton(ToolbarElement* previous, ToolbarElement* current, double gap)
{
    auto& safeArea = safeAreaLayoutGuide();
    if (current) {
        if (previous)
            tie(m_layoutConstraints, *current, LayoutAttribute::Left, *previous, LayoutAttribute::Right, gap);
        else
            tie(m_layoutConstraints, *current, LayoutAttribute::Left, safeArea, LayoutAttribute::Left, kMargin);
    }
    if (!previous)
        return;
    switch (m_position) {
    case ToolbarPositionType::top:
        // The toolbar's bottom follows the element, so the elements decide its height. A safe area
        // inset of 50 and an offset of 10 put the element 40 below the toolbar's top.
        tie(m_layoutConstraints, *previous, LayoutAttribute::Top, safeArea, LayoutAttribute::Top, -m_topOffset.value_or(0));
        tie(m_layoutConstraints, *this, LayoutAttribute::Bottom, *previous, LayoutAttribute::Bottom);
        break;
    case ToolbarPositionType::middle:
        tie(m_layoutConstraints, *this, LayoutAttribute::Top, *previous, LayoutAttribute::Top);
        tie(m_layoutConstraints, *this, LayoutAttribute::Bottom, *previous, LayoutAttribute::Bottom);
        break;
    case ToolbarPositionType::bottom:
        tie(m_layoutConstraints, *this, LayoutAttribute::Top, *previous, LayoutAttribute::Top);
        // The element ends at the safe area, so the toolbar reaches on below it by the bottom
        // inset.
        tie(m_layoutConstraints, safeArea, LayoutAttribute::Bottom, *previous, LayoutAttribute::Bottom);
        break;
    }
    // Relies on the width set earlier in the pass; an element without one would get zero.
    m_layoutConstraints.setSize(*previous, previous->width().value_or(0), elementHeight());
}

platform::Size BrowserToolbar::intrinsicContentSize() const
{
    // The height the elements' constraints give the bar: an element's height, moved down from
    // the safe area's top by the top offset, or up from its bottom.
    auto insets = safeAreaInsets();
    double height = elementHeight();
    if (m_position == ToolbarPositionType::top)
        height += insets.top - m_topOffset.value_or(0);
    else if (m_position == ToolbarPositionType::bottom)
        height += insets.bottom;
    // There is no width of its own to offer, and a top offset larger than inset and element
    // together must not make the height negative.
    return { platform::kNoIntrinsicMetric, std::max(height, 0.0) };
}

bool BrowserToolbar::pointInside(platform::Point point) const
{
    if (!m_fullscreen)
        return View::pointInside(point);
    auto& all = subviews();
    // In fullscreen the toolbar counts as hit only where a visible subview that accepts touches
    // contains the point, converted to that subview's coordinates.
    return std::any_of(all.rbegin(), all.rend(), [&](auto& subview) {
        if (subview->isHidden() || !subview->isUserInteractionEnabled())
            return false;
        auto inside = convertPoint(point, subview.get());
        return subview->pointInside(inside);
    });
}

platform::View* BrowserToolbar::hitTest(platform::Point point)
{
    if (!m_fullscreen)
        return View::hitTest(point);
    auto& all = subviews();
    // Goes from the frontmost subview to the back, so where two overlap the upper one gets the
    // touch.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (auto* hit = (*it)->hitTest(convertPoint(point, it->get())))
            return hit;
    }
    // Between the elements the toolbar is not there: the touch goes on to the page beneath it.
    return nullptr;
}

} // namespace vu
