#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {
class CollectionView;
class Label;
class View;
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

// A constant of one size, view.attribute = constant, marked with the identifier by which the
// cell finds it again; active.
std::shared_ptr<platform::LayoutConstraint> makeSizeConstraint(platform::View&, platform::LayoutAttribute, double constant,
    std::string identifier);
// The first constraint the view itself holds with that identifier, or nullptr.
platform::LayoutConstraint* constraintWithIdentifier(const platform::View&, std::string_view identifier);

// The item of the collection view whose cell holds the view (a button inside an item), or
// nothing when no collection cell encloses it or the collection view does not show that cell.
std::optional<platform::IndexPath> collectionIndexPathForView(const platform::View&, const platform::CollectionView&);

// Pins a row's title to the title column: 8 points inside the leading margin, where the
// standard cell's own title stands, so that rows of any kind line their titles up. The icon
// of a row with one stands at the margin itself, before its title.
std::shared_ptr<platform::LayoutConstraint> pinToTitleColumn(platform::View& title, platform::View& content);

// A text of a row wraps where the row has no room for it on one line, and the row grows with it
// (it stands between the row's top and bottom margins) instead of cutting its words.
void wrapInRow(platform::Label&, platform::View& content);

// The layout the text rows share: a title label (the cell's label) and, at the trailing margin,
// a detail label in the secondary colour at its own width, both centred vertically and wrapping
// in the row; the title ends before the detail. The title's leading edge is left to the caller.
std::pair<std::shared_ptr<platform::Label>, std::shared_ptr<platform::Label>> addTitleAndDetail(TableViewCell&);

// A caption row: the title label (the cell's label) from the leading margin up to the control,
// wrapping in the row, and the control at the trailing margin at its own width, both centred
// vertically.
std::shared_ptr<platform::Label> addTitleAndControl(TableViewCell&, const std::shared_ptr<platform::View>& control);

} // namespace vu
