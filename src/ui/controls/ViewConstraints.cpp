/*
 * Sets view sizes and ties the edges, centres or widths of two items together with equality
 * constraints. The size setters change a constraint the view already holds or activate a new one,
 * while the pin and centre functions first remove matching constraints and then activate fresh
 * ones. Matching goes by attribute and, for pairs, by second item, so the order in which the two
 * items are passed matters.
 */
#include "ui/controls/ViewConstraints.h"

#include "platform/ui/View.h"

#include <algorithm>

namespace vu {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutItem;
using platform::LayoutRelation;

namespace {

// Reuses the constraint so that two fixed sizes do not compete: after a width of 100, a call with
// 120 changes the same constraint to 120 and returns it.
std::shared_ptr<LayoutConstraint> setSizeConstraint(platform::View& view, LayoutAttribute attribute, double size)
{
    if (auto constraint = constraintForAttribute(view, attribute)) {
        constraint->setConstant(size);
        return constraint;
    }
    // With no second item the constant alone is the size.
    auto constraint = LayoutConstraint::make(view, attribute, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1, size);
    constraint->setActive(true);
    return constraint;
}

void activateEqual(LayoutItem& view, LayoutAttribute attribute, LayoutItem& other, LayoutAttribute otherAttribute,
    double constant)
{
    LayoutConstraint::make(view, attribute, LayoutRelation::Equal, &other, otherAttribute, 1, constant)->setActive(true);
}

} // namespace

void setWidth(platform::View& view, double width)
{
    setSizeConstraint(view, LayoutAttribute::Width, width);
}

void setHeight(platform::View& view, double height)
{
    setSizeConstraint(view, LayoutAttribute::Height, height);
}

std::shared_ptr<LayoutConstraint> setWidthConstraint(platform::View& view, double width)
{
    return setSizeConstraint(view, LayoutAttribute::Width, width);
}

// The relation is not compared, so an inequality on the attribute matches as well as an equality.
// The result shares ownership and stays valid if the view's list changes.
std::shared_ptr<LayoutConstraint> constraintForAttribute(const platform::View& view, LayoutAttribute attribute)
{
    auto& held = view.constraints();
    auto found = std::ranges::find_if(held, [&](auto& constraint) { return constraint->firstAttribute() == attribute; });
    return found == held.end() ? nullptr : *found;
}

std::shared_ptr<LayoutConstraint> constraintToView(LayoutAttribute attribute, LayoutItem& view, const LayoutItem* other)
{
    auto* holder = view.asView();
    if (!holder)
        return nullptr;
    auto& held = holder->constraints();
    auto found = std::ranges::find_if(held, [&](auto& constraint) {
        // The direction counts: a constraint that has `other` as its first item and the view as
        // its second is not found.
        return constraint->firstAttribute() == attribute && constraint->secondItem() == other;
    });
    return found == held.end() ? nullptr : *found;
}

void removeConstraintsForAttribute(LayoutAttribute attribute, LayoutItem& view, const LayoutItem* other)
{
    // A constraint is found only when asView gave a view, so the second asView call needs no
    // check. The local pointer keeps the constraint alive during its removal.
    if (auto constraint = constraintToView(attribute, view, other))
        view.asView()->removeConstraint(*constraint);
}

void pinVertically(LayoutItem& view, LayoutItem& other, bool useMargins, double inset)
{
    auto top = useMargins ? LayoutAttribute::TopMargin : LayoutAttribute::Top;
    auto bottom = useMargins ? LayoutAttribute::BottomMargin : LayoutAttribute::Bottom;
    // Only the form about to be set is removed: a call with margins looks for TopMargin and leaves
    // a plain Top constraint in place.
    removeConstraintsForAttribute(top, view, &other);
    removeConstraintsForAttribute(bottom, view, &other);
    // A positive inset reaches beyond `other`: 8 puts the top 8 above and the bottom 8 below,
    // making the view 16 taller. A negative inset shrinks it.
    activateEqual(view, top, other, LayoutAttribute::Top, -inset);
    activateEqual(view, bottom, other, LayoutAttribute::Bottom, inset);
}

void pinHorizontally(LayoutItem& view, LayoutItem& other, bool useMargins, double inset)
{
    auto right = useMargins ? LayoutAttribute::RightMargin : LayoutAttribute::Right;
    auto left = useMargins ? LayoutAttribute::LeftMargin : LayoutAttribute::Left;
    removeConstraintsForAttribute(right, view, &other);
    removeConstraintsForAttribute(left, view, &other);
    // The signs work as in pinVertically: an inset of -10 moves both sides inwards and makes the
    // view 20 narrower than `other`.
    activateEqual(view, right, other, LayoutAttribute::Right, inset);
    activateEqual(view, left, other, LayoutAttribute::Left, -inset);
}

void pinRightCenteredVertically(LayoutItem& view, LayoutItem& other, bool useMargins, double inset)
{
    auto right = useMargins ? LayoutAttribute::RightMargin : LayoutAttribute::Right;
    removeConstraintsForAttribute(LayoutAttribute::CenterY, view, &other);
    removeConstraintsForAttribute(right, view, &other);
    activateEqual(view, LayoutAttribute::CenterY, other, LayoutAttribute::CenterY, 0);
    // An inset of -16 ends the view 16 before the right edge of `other`. Neither width nor left
    // edge is set, so the view's width must come from elsewhere.
    activateEqual(view, right, other, LayoutAttribute::Right, inset);
}

// Sets the position only; the size comes from other constraints or the view's content.
void centerIn(LayoutItem& view, LayoutItem& other)
{
    removeConstraintsForAttribute(LayoutAttribute::CenterY, view, &other);
    removeConstraintsForAttribute(LayoutAttribute::CenterX, view, &other);
    activateEqual(view, LayoutAttribute::CenterY, other, LayoutAttribute::CenterY, 0);
    activateEqual(view, LayoutAttribute::CenterX, other, LayoutAttribute::CenterX, 0);
}

// Also sets a width, with or without a superview: a multiplier of 0.5 and an `other` 300 wide give
// 150.
void removeSuperviewConstraints(platform::View& view, LayoutItem& other, double multiplier)
{
    if (auto* superview = view.superview()) {
        auto& held = superview->constraints();
        // Both items are compared but not the attribute, so the constraint removed need not be a
        // width.
        auto found = std::ranges::find_if(held, [&](auto& constraint) {
            return constraint->firstItem() == &view && constraint->secondItem() == &other;
        });
        if (found != held.end())
            superview->removeConstraint(**found);
    }
    LayoutConstraint::make(view, LayoutAttribute::Width, LayoutRelation::Equal, &other, LayoutAttribute::Width,
        multiplier, 0)
        ->setActive(true);
}

} // namespace vu
