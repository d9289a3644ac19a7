#pragma once

#include "platform/ui/Color.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace platform {

class BarButtonItem;

// The widgets of bar button items, shared by the bars that show them (a navigation bar, a
// toolbar): a button with the item's title or its image in the tint, the control an item shows
// in its place, or the room a space item keeps.

// What stands in the bar for the item. An image is drawn at its size in points, in the item's own
// tint, else in `defaultTint`, resolved for the dark style or the light one; a symbol without
// either is drawn as GTK draws its own, in the colour of the bar's text.
GtkWidget* barItem(const std::shared_ptr<BarButtonItem>&, const std::optional<Color>& defaultTint, bool dark);

// What the item shows as it is now, so that a bar makes its widgets again only when that changed.
std::string describeBarItem(const BarButtonItem&);

// The button that shows the bar button item in the widget's tree, or nullptr.
GtkWidget* findBarButton(GtkWidget* root, const BarButtonItem&);

} // namespace platform
