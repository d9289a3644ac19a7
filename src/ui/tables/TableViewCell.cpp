/*
 * Supplies the behaviour that list rows share: default hooks, loading by name, dividing a line
 * between two labels, and aligning the separator with the text. The width division measures both
 * texts and picks one of four outcomes, from merely ranking the labels to fixing one width or
 * setting a ratio. The separator is corrected on each layout pass from the labels' current frames.
 * Subclasses override the hooks and are expected to call the base versions where those do work.
 */
#include "ui/tables/TableViewCell.h"

#include "ui/shell/ResponderLookup.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <algorithm>
#include <limits>

namespace vu {

namespace {

constexpr double kBalancedWidth = 290;
constexpr double kFixedWidthLimit = 170;
// About 1/7, the counterpart of the upper limit of 7, so the ratio favours neither label by more
// than about seven to one.
constexpr double kMinimumRatio = 0.143;
constexpr double kMaximumRatio = 7;
// The label with the lower resistance is shortened first. At 250 against 251 the title gives way
// before the detail.
constexpr platform::LayoutPriority kTitlePriority = 250;
constexpr platform::LayoutPriority kDetailPriority = 251;

// Measured in a box 2000 points wide, so the result reflects the text and not the label's present
// width.
double neededWidth(const platform::Label& label) { return label.sizeThatFits({ 2000, 100 }).width; }

// A row's title normally ends where its detail begins. Once the title's width is set, the
// detail takes what is left after it instead.
void letDetailFollowTitle(platform::Label& title, platform::Label& detail)
{
    auto* row = title.superview();
    if (!row)
        return;
    // Matches one direction only: the first label must be the constraint's first item. The result
    // is an iterator into the row's own list, so it has to be checked against that list's end, and
    // looked up afresh after a removal.
    auto tie = [&](platform::Label& first, platform::Label& second, platform::LayoutAttribute attribute) {
        auto& held = row->constraints();
        return std::ranges::find_if(held, [&](auto& constraint) {
            return constraint->firstItem() == &first && constraint->secondItem() == &second && constraint->firstAttribute() == attribute;
        });
    };
    if (auto link = tie(title, detail, platform::LayoutAttribute::Right); link != row->constraints().end())
        row->removeConstraint(**link);
    // A reused row set up again keeps the one tie it has.
    if (tie(detail, title, platform::LayoutAttribute::Left) == row->constraints().end())
        pinAttribute(detail, platform::LayoutAttribute::Left, title, platform::LayoutAttribute::Right, 8);
}

} // namespace

TableViewCell::TableViewCell() = default;

// Overrides must call this, or the delete handler stays and may keep its captures alive.
void TableViewCell::releaseHandlers() { m_deleteHandler = nullptr; }

void TableViewCell::select(TableViewController&, bool) { }

// The call is virtual, so a cell that overrides select alone answers the keyboard too.
void TableViewCell::keyboardSelect(TableViewController& controller, bool editing) { select(controller, editing); }

bool TableViewCell::matchesSearch(std::string_view text) const { return containsText(contentView(), text); }

void TableViewCell::showPopupIndicator()
{
    auto image = platform::Image::systemImage("chevron.up.chevron.down");
    // If the second lookup finds nothing either, the size below becomes zero and the accessory
    // takes no room.
    if (!image)
        image = platform::Image::named("chevron.up.chevron.down");
    auto imageView = std::make_shared<platform::ImageView>(image);
    imageView->setTintColor(platform::Color::tertiaryLabel());
    auto size = image ? image->size() : platform::Size {};
    auto container = std::make_shared<platform::View>(platform::Rect { {}, size });
    imageView->setFrame({ { 3, 0 }, size });
    container->addSubview(imageView);
    setAccessoryType(platform::TableViewCellAccessoryType::None);
    setAccessoryView(container);
}

std::shared_ptr<TableViewCell> TableViewCell::loadFromNib(std::string_view name)
{
    // Null when the name yields nothing or an object that is not such a cell; the factories check
    // for this and return a substitute.
    return std::dynamic_pointer_cast<TableViewCell>(CellNibs::instantiate(name));
}

void TableViewCell::balanceLabelWidths(platform::Label* title, platform::Label* detail)
{
    // The null tests come first because the later ones read through the pointers. A row with just
    // one text has nothing to divide and keeps its layout.
    if (!title || !detail || title->text().value_or("").empty() || detail->text().value_or("").empty())
        return;
    using platform::LayoutAxis;
    double detailWidth = neededWidth(*detail);
    double titleWidth = neededWidth(*title);
    // Both texts are short enough to share the line: 100 and 150 make 250, under 290, so no width
    // is set.
    if (titleWidth + detailWidth < kBalancedWidth) {
        title->setContentCompressionResistancePriority(kTitlePriority, LayoutAxis::Horizontal);
        detail->setContentCompressionResistancePriority(kDetailPriority, LayoutAxis::Horizontal);
        return;
    }
    // The detail goes first: when both fit the limit, the detail keeps its width.
    if (detailWidth <= kFixedWidthLimit) {
        // For example, a title of 300 and a detail of 120 fix the detail at 124 and leave the
        // shortening to the title.
        setWidth(*detail, detailWidth + 4);
        title->setContentCompressionResistancePriority(kTitlePriority, LayoutAxis::Horizontal);
        detail->setContentCompressionResistancePriority(platform::kLayoutPriorityRequired, LayoutAxis::Horizontal);
        return;
    }
    // Reached only when the detail is wider than 170: a title of 120 beside a detail of 400 is
    // fixed at 124, and the detail is shortened.
    if (titleWidth <= kFixedWidthLimit) {
        setWidth(*title, titleWidth + 4);
        letDetailFollowTitle(*title, *detail);
        title->setContentCompressionResistancePriority(platform::kLayoutPriorityRequired, LayoutAxis::Horizontal);
        detail->setContentCompressionResistancePriority(kTitlePriority, LayoutAxis::Horizontal);
        return;
    }
    // Both widths exceed 170 here, so the division cannot meet a zero. 340 against 200 gives 1.7;
    // 1500 against 180 would give 8.3 and is held at 7.
    double ratio = std::clamp(titleWidth / detailWidth, kMinimumRatio, kMaximumRatio);
    letDetailFollowTitle(*title, *detail);
    removeSuperviewConstraints(*title, *detail, ratio);
    title->setContentCompressionResistancePriority(kTitlePriority, LayoutAxis::Horizontal);
    detail->setContentCompressionResistancePriority(kDetailPriority, LayoutAxis::Horizontal);
}

void TableViewCell::layoutSubviews()
{
    // The base layout has to run first, since the frames read below are its result.
    platform::TableViewCell::layoutSubviews();
    // A row with no left inset opts out and keeps its separator as it is.
    if (separatorInset().left <= 0)
        return;
    double left = std::numeric_limits<double>::infinity();
    // Looks at direct children of the content view only; a label nested deeper does not count.
    // With texts at 100 and 120 the separator starts at 100.
    for (auto& subview : contentView().subviews()) {
        if (dynamic_cast<platform::Label*>(subview.get()) || dynamic_cast<platform::TextField*>(subview.get()))
            left = std::min(left, subview->frame().minX());
    }
    // Infinity means that no label or text field was found, and the inset set by the factory
    // stays.
    if (left != std::numeric_limits<double>::infinity())
        setSeparatorInset({ 0, left, 0, 0 });
}

} // namespace vu
