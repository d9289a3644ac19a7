/*
 * Builds constraints and switches them on and off by handing them to a view. Activation picks the
 * holder from the items' places in the view tree, and deactivation asks that holder to let go. The
 * holder pointer doubles as the active state; nothing here assigns it, that is left to View.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

#include <cassert>

namespace platform {

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(LayoutItem& firstItem, LayoutAttribute firstAttribute,
    LayoutRelation relation, LayoutItem* secondItem, LayoutAttribute secondAttribute, double multiplier,
    double constant)
{
    auto constraint = std::make_shared<LayoutConstraint>();
    constraint->m_firstItem = firstItem.layoutItemReference();
    constraint->m_firstAttribute = firstAttribute;
    constraint->m_relation = relation;
    if (secondItem)
        constraint->m_secondItem = secondItem->layoutItemReference();
    // Without a second item its attribute is cleared, so the constraint reads as a plain constant
    // such as width = 44.
    constraint->m_secondAttribute = secondItem ? secondAttribute : LayoutAttribute::NotAnAttribute;
    constraint->m_multiplier = multiplier;
    constraint->m_constant = constant;
    return constraint;
}

void LayoutConstraint::setConstant(double constant)
{
    m_constant = constant;
    if (m_holder)
        m_holder->setNeedsLayout();
}

void LayoutConstraint::setPriority(LayoutPriority priority)
{
    m_priority = priority;
    if (m_holder)
        m_holder->setNeedsLayout();
}

namespace {

// A guide counts as the view that owns it.
View* viewOf(LayoutItem* item)
{
    if (!item)
        return nullptr;
    if (auto* view = item->asView())
        return view;
    return item->layoutSpace();
}

} // namespace

View* LayoutConstraint::defaultHolder() const
{
    auto* first = viewOf(firstItem());
    auto* second = viewOf(secondItem());
    if (!first)
        return nullptr;
    if (!second)
        return first;
    // Climbs from the first view, so the nearest shared ancestor wins: two labels of one row get
    // the row.
    for (auto* candidate = first; candidate; candidate = candidate->superview()) {
        if (second->isDescendant(*candidate))
            return candidate;
    }
    return nullptr;
}

void LayoutConstraint::setActive(bool active)
{
    // Also keeps a repeated activation from adding the constraint to a holder twice.
    if (active == isActive())
        return;
    if (!active) {
        m_holder->removeConstraint(*this);
        return;
    }
    auto* holder = defaultHolder();
    assert(holder && "a constraint's items must share an ancestor when it is activated");
    // Where assert is compiled out, a constraint without a shared ancestor stays inactive.
    if (holder)
        holder->addConstraint(shared_from_this());
}

void LayoutConstraint::activate(std::span<const std::shared_ptr<LayoutConstraint>> constraints)
{
    for (auto& constraint : constraints)
        constraint->setActive(true);
}

void LayoutConstraint::deactivate(std::span<const std::shared_ptr<LayoutConstraint>> constraints)
{
    for (auto& constraint : constraints)
        constraint->setActive(false);
}

} // namespace platform
