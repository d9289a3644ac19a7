/*
 * Turns bar button items into GTK widgets: spaces become empty boxes, a segmented control becomes
 * a row of linked toggle buttons, and anything else becomes a flat button with a picture or text.
 * The widgets hold their items and controls weakly, so input reaches them only while someone else
 * keeps them alive. A built widget does not follow later changes to its item; describeBarItem
 * gives a string of the item's state that can be compared to notice them. findBarButton leads back
 * from an item to its button through a pointer stored on the widget.
 */
#include "platform/ui/gtk/GTKBarItems.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/gtk/GTKControlMirrors.h"
#include "platform/ui/gtk/GTKImageTexture.h"
#include "platform/ui/gtk/GTKViewMirror.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

namespace {

// The room a fixed space keeps between its neighbours.
constexpr int kFixedSpaceWidth = 8;

// The value under this key is the item's bare address. It is compared and not dereferenced, since
// the button does not keep the item alive.
constexpr const char* kBarButtonItemKey = "vu-bar-button-item";

// A title of the item's own wins over the system item's word, so a Done item titled "Close" reads
// "Close".
std::string barButtonTitle(const BarButtonItem& item)
{
    if (item.title())
        return *item.title();
    switch (item.systemItem()) {
    case BarButtonItem::SystemItem::Done:
        return "Done";
    case BarButtonItem::SystemItem::Cancel:
        return "Cancel";
    case BarButtonItem::SystemItem::Save:
        return "Save";
    case BarButtonItem::SystemItem::Edit:
        return "Edit";
    case BarButtonItem::SystemItem::Add:
        return "+";
    case BarButtonItem::SystemItem::FlexibleSpace:
    case BarButtonItem::SystemItem::FixedSpace:
    case BarButtonItem::SystemItem::None:
        break;
    }
    // Reached without a title or a system word, as for an item with only an image: the label then
    // stands in when no picture could be made.
    return item.accessibilityLabel();
}

// The item's image at its size in points (not stretched to the button's height): a symbol with no
// tint in the colour of the button's text, as GTK draws its own symbols, anything else in the tint.
GtkWidget* barPicture(const std::shared_ptr<Image>& shared, const std::optional<Color>& tint, int scale)
{
    auto& image = *shared;
    GObjectPtr<GdkPaintable> paintable;
    if (!tint && image.renderingMode() == Image::RenderingMode::AlwaysTemplate && !image.tintColor())
        paintable = symbolicPaintableForImage(shared, scale);
    else if (auto texture = textureForImage(image, tint.value_or(Color::label()), scale))
        paintable = GObjectPtr<GdkPaintable>::retain(GDK_PAINTABLE(texture.get()));
    // The caller falls back to a text button on null.
    if (!paintable)
        return nullptr;
    auto* picture = gtk_image_new_from_paintable(paintable.get());
    // The pixel size is one number for both sides, so the longer side decides, rounded up: an
    // image of 17 by 22.5 gets 23.
    gtk_image_set_pixel_size(GTK_IMAGE(picture), static_cast<int>(std::ceil(std::max(image.size().width, image.size().height))));
    return picture;
}

GtkWidget* barButton(const std::shared_ptr<BarButtonItem>& item, const std::optional<Color>& tint)
{
    auto* button = gtk_button_new();
    // A title keeps the image from being used at all.
    auto* picture = !item->title() && item->image() ? barPicture(item->image(), tint, gtk_widget_get_scale_factor(button)) : nullptr;
    if (picture)
        gtk_button_set_child(GTK_BUTTON(button), picture);
    else
        gtk_button_set_label(GTK_BUTTON(button), barButtonTitle(*item).c_str());
    gtk_widget_set_tooltip_text(button, item->accessibilityLabel().empty() ? nullptr : item->accessibilityLabel().c_str());
    gtk_widget_set_sensitive(button, item->isEnabled());
    gtk_widget_add_css_class(button, "flat");
    // A popover anchored at the item finds its button by it.
    g_object_set_data(G_OBJECT(button), kBarButtonItemKey, item.get());
    // The handler owns this weak pointer on the heap, and the closure's notify deletes it when the
    // signal is disconnected, at the latest with the button. A strong one would keep the item
    // alive as long as its button.
    auto* holder = new std::weak_ptr<BarButtonItem>(item);
    g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        if (auto item = static_cast<std::weak_ptr<BarButtonItem>*>(data)->lock())
            item->tap();
    }), holder, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<BarButtonItem>*>(data); }, GConnectFlags(0));
    return button;
}

// A segmented control in a bar button's place (a menu's sort order, the read and unread
// switch): its segments side by side, one of them chosen.
GtkWidget* segmentedControl(const std::shared_ptr<SegmentedControl>& control)
{
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(box, "linked");
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_sensitive(box, control->isEnabled());
    GtkToggleButton* first = nullptr;
    int scale = gtk_widget_get_scale_factor(box);
    std::weak_ptr<SegmentedControl> weakControl = control;
    for (int index = 0; index < control->numberOfSegments(); ++index) {
        auto* button = segmentButton(*control, index, scale);
        // The group makes the buttons exclude one another; each later one joins through the first.
        if (first)
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), first);
        else
            first = GTK_TOGGLE_BUTTON(button);
        g_object_set_data(G_OBJECT(button), "vu-segment", GINT_TO_POINTER(index));
        // Choosing another segment toggles two buttons, the one switched off and the one switched
        // on. Only the active one reports, so going from 0 to 2 calls userSelectSegment once, with
        // 2. Being connected after segmentButton returns, the handler does not hear a state set in
        // there.
        g_signal_connect_data(button, "toggled", G_CALLBACK(+[](GtkToggleButton* button, gpointer data) {
            auto control = static_cast<std::weak_ptr<SegmentedControl>*>(data)->lock();
            if (control && gtk_toggle_button_get_active(button))
                control->userSelectSegment(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "vu-segment")));
        }), new std::weak_ptr<SegmentedControl>(weakControl),
            [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<SegmentedControl>*>(data); }, GConnectFlags(0));
        gtk_box_append(GTK_BOX(box), button);
    }
    return box;
}

// The room of a space item: a flexible one shares what the bar's buttons leave free with the
// other flexible ones, a fixed one keeps its own width.
GtkWidget* space(bool flexible)
{
    auto* room = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    if (flexible)
        gtk_widget_set_hexpand(room, TRUE);
    else
        gtk_widget_set_size_request(room, kFixedSpaceWidth, -1);
    return room;
}

} // namespace

// Space items are settled first, so their tint and custom view play no part. A custom view that is
// not a segmented control gets an ordinary button. The returned widget is new and floating: the
// container it is put into takes ownership.
GtkWidget* barItem(const std::shared_ptr<BarButtonItem>& item, const std::optional<Color>& defaultTint, bool dark)
{
    switch (item->systemItem()) {
    case BarButtonItem::SystemItem::FlexibleSpace:
        return space(true);
    case BarButtonItem::SystemItem::FixedSpace:
        return space(false);
    default:
        break;
    }
    if (auto control = std::dynamic_pointer_cast<SegmentedControl>(item->customView()))
        return segmentedControl(control);
    // The item's own tint goes before the bar's. With neither, the tint stays empty, which lets
    // barPicture draw a symbol in the text's colour.
    auto tint = item->tintColor() ? item->tintColor() : defaultTint;
    return barButton(item, tint ? std::optional<Color>(tint->resolved(dark)) : std::nullopt);
}

// An enabled item titled "Done" with no image or tint gives its address in decimal followed by
// "Donee0~". Images count by address, not by content. Tints are written for both light and dark,
// so the string does not depend on the appearance in use.
std::string describeBarItem(const BarButtonItem& item)
{
    std::string description = std::to_string(reinterpret_cast<std::uintptr_t>(&item)) + barButtonTitle(item) + (item.isEnabled() ? "e" : "d")
        + std::to_string(reinterpret_cast<std::uintptr_t>(item.image().get())) + "~"
        + (item.tintColor() ? ViewMirror::cssColor(item.tintColor()->resolved(false)) + ViewMirror::cssColor(item.tintColor()->resolved(true)) : "");
    // Two enabled segments "Date" and "Name" with the second chosen add "[1e;Datee;Namee]".
    if (auto* control = dynamic_cast<SegmentedControl*>(item.customView().get())) {
        description += "[" + std::to_string(control->selectedSegmentIndex()) + (control->isEnabled() ? "e" : "d");
        for (int index = 0; index < control->numberOfSegments(); ++index)
            description += ";" + control->titleForSegment(index) + (control->isEnabledForSegment(index) ? "e" : "d");
        description += "]";
    }
    return description;
}

// Searches depth first, testing a widget before its children, and returns null for a null root or
// when no button carries the item.
GtkWidget* findBarButton(GtkWidget* root, const BarButtonItem& item)
{
    if (!root)
        return nullptr;
    if (g_object_get_data(G_OBJECT(root), kBarButtonItemKey) == &item)
        return root;
    for (auto* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findBarButton(child, item))
            return found;
    }
    return nullptr;
}

} // namespace platform
