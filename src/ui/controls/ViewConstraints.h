#pragma once

#include "platform/ui/LayoutConstraint.h"

#include <memory>

namespace platform {
class View;
}

namespace vu {

// Operations that set a view's size, find one of its constraints, or replace the constraints
// between two items. The searches look only at the constraints a view itself holds; an item
// that is not a view finds nothing, and what would be removed from it is left alone.

// Changes the constant of the view's first width (height) constraint, else activates a new
// view.width = width (view.height = height).
void setWidth(platform::View&, double width);
void setHeight(platform::View&, double height);
// As setWidth, answering the constraint it changed or made.
std::shared_ptr<platform::LayoutConstraint> setWidthConstraint(platform::View&, double width);

// The first constraint the view holds whose first attribute is the attribute, whichever
// items it joins.
std::shared_ptr<platform::LayoutConstraint> constraintForAttribute(const platform::View&, platform::LayoutAttribute);
// The first constraint the view holds whose first attribute is the attribute and whose second
// item is `other`.
std::shared_ptr<platform::LayoutConstraint> constraintToView(
    platform::LayoutAttribute, platform::LayoutItem& view, const platform::LayoutItem* other);
// Removes that constraint from the view (the first match only).
void removeConstraintsForAttribute(
    platform::LayoutAttribute, platform::LayoutItem& view, const platform::LayoutItem* other);

// Each replaces the view's old constraints to `other` on the attributes it sets, then
// activates view.top (top margin) = other.top − inset and view.bottom (bottom margin) =
// other.bottom + inset; the margin forms apply to `view` only.
void pinVertically(platform::LayoutItem& view, platform::LayoutItem& other, bool useMargins, double inset);
// view.right (right margin) = other.right + inset, view.left (left margin) = other.left − inset.
void pinHorizontally(platform::LayoutItem& view, platform::LayoutItem& other, bool useMargins, double inset);
// view.centerY = other.centerY, view.right (right margin) = other.right + inset.
void pinRightCenteredVertically(platform::LayoutItem& view, platform::LayoutItem& other, bool useMargins, double inset);
// view.centerY = other.centerY, view.centerX = other.centerX.
void centerIn(platform::LayoutItem& view, platform::LayoutItem& other);

// Removes from the view's superview the first constraint from the view to `other` (any
// attributes), then activates view.width = other.width × multiplier.
void removeSuperviewConstraints(platform::View&, platform::LayoutItem& other, double multiplier);

} // namespace vu
