#pragma once

#include "platform/ui/Geometry.h"

#include <gtk/gtk.h>

#include <memory>

namespace platform {

class Menu;

// A GtkPopoverMenu of a menu, pointing at a rectangle of the anchor widget. Choosing an entry
// performs the action or command (disabled and hidden entries are not offered as choosable).
// The popover removes itself when it closes.
void showMenuPopover(std::shared_ptr<Menu>, GtkWidget* anchor, Rect);
// Hands the window's focus, where it lies within the popover, to the popover's parent (or to none):
// for a popover that closes, leaves its parent or gives its content back.
void handFocusToParent(GtkWidget* popover);
// Unparents a closed popover once GTK is done telling of the close and the window no longer counts
// the pointer over it (its surface goes with it).
void unparentClosedPopover(GtkWidget* popover);
// Unparents at once the closed popovers of a window that ends, which are let go with it.
void unparentClosedPopoversIn(GtkWidget* window);
// GTK keeps a popover on the monitor, not in its window: one at a control near the window's edge
// reached past it. Slides the popover (above or below its control) sideways into the window, as
// far as its width lets it; its arrow still points at the control. For a shown popover.
void keepPopoverInWindow(GtkPopover*);
// Pops the popover up; one that closes at a click outside it first gives a window without a focus
// one (GTK cannot ask of no focus whether it lies within the popover).
void popUpPopover(GtkPopover*);
// The open menu popovers of a widget tree, for tests that choose an entry as a person would.
GtkWidget* openMenuPopover(GtkWidget* root);
// Activates the entry at a title path, as a click on it does; false when there is none.
bool activateMenuEntry(GtkWidget* popover, std::initializer_list<std::string_view> titles);

} // namespace platform
