/*
 * Layout helpers shared by the table cells. pinAttribute() is the base on which the others place
 * labels and controls along the content view's margins, and the two addTitle functions combine
 * them into complete rows. Views have to be added to the content view before they are pinned,
 * which is why those functions add the subviews first. Other helpers find a constraint by its
 * identifier and a view's place in a collection.
 */
#include "ui/tables/CellViews.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "ui/tables/TableViewCell.h"

namespace vu {

using platform::LayoutAttribute;

// Makes item.attribute equal to other.otherAttribute plus the constant, active at once. The sign
// follows the axis: pinning a title's right edge to a control's left edge at 300 with -8 ends the
// title at 292.
std::shared_ptr<platform::LayoutConstraint> pinAttribute(platform::LayoutItem& item, LayoutAttribute attribute,
    platform::LayoutItem& other, LayoutAttribute otherAttribute, double constant)
{
    auto constraint = platform::LayoutConstraint::make(item, attribute, platform::LayoutRelation::Equal, &other, otherAttribute, 1, constant);
    constraint->setActive(true);
    return constraint;
}

std::shared_ptr<platform::LayoutConstraint> makeSizeConstraint(platform::View& view, LayoutAttribute attribute, double constant,
    std::string identifier)
{
    auto constraint = platform::LayoutConstraint::make(view, attribute, platform::LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1, constant);
    // The identifier lets constraintWithIdentifier() find this constraint later, for instance to
    // change the size.
    constraint->setIdentifier(std::move(identifier));
    constraint->setActive(true);
    return constraint;
}

platform::LayoutConstraint* constraintWithIdentifier(const platform::View& view, std::string_view identifier)
{
    // Searches the constraints held by this view, not those of its subviews, and returns the first
    // match. The pointer doesn't own the constraint, so it is valid only while the constraint
    // lives.
    for (auto& constraint : view.constraints()) {
        if (constraint->identifier() == identifier)
            return constraint.get();
    }
    return nullptr;
}

std::optional<platform::IndexPath> collectionIndexPathForView(const platform::View& view, const platform::CollectionView& collectionView)
{
    // The walk starts at the view itself, so a cell may be passed directly. The nearest enclosing
    // cell decides; a view outside any cell gives nothing.
    for (auto* ancestor = &view; ancestor; ancestor = ancestor->superview()) {
        if (auto* cell = dynamic_cast<const platform::CollectionViewCell*>(ancestor))
            return collectionView.indexPathForCell(*cell);
    }
    return std::nullopt;
}

std::shared_ptr<platform::LayoutConstraint> pinToTitleColumn(platform::View& title, platform::View& content)
{
    return pinAttribute(title, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left, 8);
}

void wrapInRow(platform::Label& text, platform::View& content)
{
    // Zero lines means no limit. Together with the pins to both margins, the text's height then
    // drives the height of the row.
    text.setNumberOfLines(0);
    pinAttribute(text, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    pinAttribute(text, LayoutAttribute::Bottom, content.layoutMarginsGuide(), LayoutAttribute::Bottom);
}

// Both labels may wrap, so the taller one sets the row's height. The title's left edge isn't
// pinned here, unlike in addTitleAndControl().
std::pair<std::shared_ptr<platform::Label>, std::shared_ptr<platform::Label>> addTitleAndDetail(TableViewCell& cell)
{
    auto& content = cell.contentView();
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    wrapInRow(*title, content);
    wrapInRow(*detail, content);
    detail->setTextColor(platform::Color::secondaryLabel());
    detail->setTextAlignment(platform::TextAlignment::Right);
    pinAttribute(*title, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*detail, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*detail, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    // The detail keeps its own width and the title ends before it: a long title is shortened
    // inside the row instead of running past its edge.
    pinAttribute(*title, LayoutAttribute::Right, *detail, LayoutAttribute::Left, -8);
    cell.setLabel(title);
    return { title, detail };
}

std::shared_ptr<platform::Label> addTitleAndControl(TableViewCell& cell, const std::shared_ptr<platform::View>& control)
{
    auto& content = cell.contentView();
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    addConstrainedSubview(content, control);
    wrapInRow(*title, content);
    // The control keeps its own width and the title ends before it, so it is the title that gives way.
    pinToTitleColumn(*title, content);
    pinAttribute(*title, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*control, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*control, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*title, LayoutAttribute::Right, *control, LayoutAttribute::Left, -8);
    // Registers the title as the cell's label, so code that knows just the cell can reach it
    // through label().
    cell.setLabel(title);
    return title;
}

} // namespace vu
