#pragma once

#include "platform/ui/LayoutConstraint.h"

#include <memory>
#include <utility>

namespace platform {
class Label;
}

namespace vu {

class TableViewCell;

// Helpers the cells' interface descriptions are built with.

// Activates item.attribute = other.otherAttribute + constant and returns the constraint.
std::shared_ptr<platform::LayoutConstraint> pinAttribute(platform::LayoutItem& item, platform::LayoutAttribute attribute,
    platform::LayoutItem& other, platform::LayoutAttribute otherAttribute, double constant = 0);

// Adds a subview laid out by constraints.
template <typename T> std::shared_ptr<T> addConstrainedSubview(platform::View& parent, std::shared_ptr<T> view)
{
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(view);
    return view;
}

// The layout the text rows share: a title label (the cell's label) and, at the trailing margin,
// a detail label in the secondary colour, both centred vertically. The title's leading edge is
// left to the caller.
std::pair<std::shared_ptr<platform::Label>, std::shared_ptr<platform::Label>> addTitleAndDetail(TableViewCell&);

} // namespace vu
