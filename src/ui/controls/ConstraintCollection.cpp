/*
 * Records layout constraints so that a whole layout can be switched on and later discarded
 * together. The pin and size methods build a constraint and pass it to add, which labels and
 * stores it; nothing takes effect until activate. After removeAll the collection can be filled
 * again.
 */
#include "ui/controls/ConstraintCollection.h"

#include "platform/ui/View.h"

namespace vu {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

void ConstraintCollection::pinTop(platform::LayoutItem& item, platform::LayoutItem& other, bool useMargin, double constant)
{
    // The margin applies to item alone, never to other. With a top margin of 8 and a constant of
    // 0, item's own top edge ends up 8 points above other's top.
    add(LayoutConstraint::make(item, useMargin ? LayoutAttribute::TopMargin : LayoutAttribute::Top, LayoutRelation::Equal,
        &other, LayoutAttribute::Top, 1, constant));
}

void ConstraintCollection::pinBottom(platform::LayoutItem& item, platform::LayoutItem& other, bool useMargin, double constant)
{
    // Since y grows downwards, a constant of -8 places the edge 8 points above other's bottom.
    add(LayoutConstraint::make(item, useMargin ? LayoutAttribute::BottomMargin : LayoutAttribute::Bottom,
        LayoutRelation::Equal, &other, LayoutAttribute::Bottom, 1, constant));
}

void ConstraintCollection::setSize(platform::LayoutItem& item, double width, double height)
{
    add(LayoutConstraint::make(item, LayoutAttribute::Width, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1, width));
    add(LayoutConstraint::make(item, LayoutAttribute::Height, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1, height));
}

void ConstraintCollection::removeAll()
{
    LayoutConstraint::deactivate(m_constraints);
    for (auto& constraint : m_constraints) {
        // An end may be absent, as with the sizes from setSize, or may be something other than a
        // view, so both cases are skipped.
        if (auto* first = constraint->firstItem(); first && first->asView())
            first->asView()->removeConstraint(*constraint);
        if (auto* second = constraint->secondItem(); second && second->asView())
            second->asView()->removeConstraint(*constraint);
    }
    m_constraints.clear();
}

std::shared_ptr<LayoutConstraint> ConstraintCollection::add(std::shared_ptr<LayoutConstraint> constraint)
{
    constraint->setIdentifier(m_id.value_or(std::string {}));
    m_constraints.push_back(constraint);
    return constraint;
}

void ConstraintCollection::activate() const
{
    LayoutConstraint::activate(m_constraints);
}

} // namespace vu
