#include "platform/ui/gtk/GTKMenuPopover.h"

#include "platform/ui/Action.h"
#include "platform/ui/Command.h"
#include "platform/ui/Menu.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

// What a popover's actions refer to, owned by the popover.
struct MenuEntries {
    std::shared_ptr<Menu> menu;
    std::vector<std::shared_ptr<MenuElement>> elements;
};

constexpr const char* kEntriesKey = "vu-menu-entries";

MenuElementAttributes attributesOf(const MenuElement& element)
{
    if (auto* action = dynamic_cast<const Action*>(&element))
        return action->attributes();
    if (auto* command = dynamic_cast<const Command*>(&element))
        return command->attributes();
    return 0;
}

void perform(GSimpleAction*, GVariant*, gpointer data)
{
    auto* element = static_cast<MenuElement*>(data);
    if (auto* action = dynamic_cast<Action*>(element))
        action->perform();
    else if (auto* command = dynamic_cast<Command*>(element))
        command->perform();
}

GMenu* buildMenu(const Menu& menu, MenuEntries& entries, GSimpleActionGroup* group)
{
    auto* model = g_menu_new();
    for (auto& child : menu.children()) {
        if (auto* submenu = dynamic_cast<Menu*>(child.get())) {
            auto* built = buildMenu(*submenu, entries, group);
            if (submenu->options() & kMenuDisplayInline)
                g_menu_append_section(model, submenu->title().empty() ? nullptr : submenu->title().c_str(), G_MENU_MODEL(built));
            else
                g_menu_append_submenu(model, submenu->title().c_str(), G_MENU_MODEL(built));
            g_object_unref(built);
            continue;
        }
        auto attributes = attributesOf(*child);
        if (attributes & kMenuElementHidden)
            continue;
        auto name = "entry" + std::to_string(entries.elements.size());
        entries.elements.push_back(child);
        auto* action = g_simple_action_new(name.c_str(), nullptr);
        g_simple_action_set_enabled(action, !(attributes & kMenuElementDisabled));
        g_signal_connect(action, "activate", G_CALLBACK(perform), child.get());
        g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
        g_object_unref(action);
        g_menu_append(model, child->title().c_str(), ("vu." + name).c_str());
    }
    return model;
}

// A closed popover may still hold the window's focus (the entry that was chosen). Were it to go
// with the popover, GTK would look for a new one only at the next frame, offering the focus to
// the window's widgets in turn; a popover open by then with nothing to focus asks whether the
// window's focus, which is none at that moment, lies within it (a critical). The parent takes
// the focus first, as a click on it would; where it cannot, the window has none.
void handFocusToParent(GtkWidget* popover)
{
    auto* root = gtk_widget_get_root(popover);
    if (!root)
        return;
    auto focusWithin = [&] {
        auto* focus = gtk_root_get_focus(root);
        return focus && (focus == popover || gtk_widget_is_ancestor(focus, popover));
    };
    if (!focusWithin())
        return;
    gtk_root_set_focus(root, gtk_widget_get_parent(popover));
    if (focusWithin())
        gtk_root_set_focus(root, nullptr);
}

// A closed popover leaves its parent at the first of these checks that finds the pointer counted
// out of it; it checks for about five seconds at most.
constexpr guint kPointerCheckMilliseconds = 16;
constexpr int kPointerChecks = 300;

struct ClosedPopover {
    GObjectPtr<GtkWidget> popover;
    int checksLeft { kPointerChecks };
    // Its check went on in another source.
    bool isHandedOver { false };
};

// The source that checks each closed popover: a window that ends takes its closed popovers along at
// once, before the checks (and GTK's own timeouts that ask about a popover's surface) could meet
// one whose surface went with the window.
std::map<GtkWidget*, guint>& pendingChecks()
{
    static std::map<GtkWidget*, guint> checks;
    return checks;
}

// The window keeps the widget the pointer is over until the crossing events of the popover's
// hiding come in, and at each layout asks that widget's surface for a motion event: GTK 4.8
// does not check that the surface is still there, and an unparented popover has none. So the
// popover leaves its parent only once the pointer is counted out of it. Should that never
// come, it stays with its parent, hidden and empty, rather than take the window down.
gboolean leaveParentOncePointerLeft(gpointer data)
{
    auto& closed = *static_cast<ClosedPopover*>(data);
    auto* popover = closed.popover.get();
    bool pointerInside = gtk_widget_get_state_flags(popover) & GTK_STATE_FLAG_PRELIGHT;
    if (pointerInside && --closed.checksLeft > 0)
        return G_SOURCE_CONTINUE;
    if (!pointerInside && gtk_widget_get_parent(popover)) {
        handFocusToParent(popover);
        gtk_widget_unparent(popover);
    }
    return G_SOURCE_REMOVE;
}

void forgetClosedPopover(gpointer data)
{
    std::unique_ptr<ClosedPopover> closed(static_cast<ClosedPopover*>(data));
    if (!closed->isHandedOver)
        pendingChecks().erase(closed->popover.get());
}

void closed(GtkPopover* popover, gpointer)
{
    unparentClosedPopover(GTK_WIDGET(popover));
}

} // namespace

void unparentClosedPopover(GtkWidget* popover)
{
    // First as soon as GTK is done with the close; where the pointer is still counted over the
    // popover, again from a timer until it is not.
    if (pendingChecks().contains(popover))
        return;
    auto closed = std::make_unique<ClosedPopover>(ClosedPopover { GObjectPtr<GtkWidget>::retain(popover) });
    pendingChecks()[popover] = g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
        if (leaveParentOncePointerLeft(data) == G_SOURCE_REMOVE)
            return G_SOURCE_REMOVE;
        auto& closed = *static_cast<ClosedPopover*>(data);
        auto* popover = closed.popover.get();
        auto waiting = std::make_unique<ClosedPopover>(ClosedPopover { std::move(closed.popover), closed.checksLeft });
        closed.isHandedOver = true;
        pendingChecks()[popover] = g_timeout_add_full(G_PRIORITY_DEFAULT, kPointerCheckMilliseconds,
            leaveParentOncePointerLeft, waiting.release(), forgetClosedPopover);
        return G_SOURCE_REMOVE;
    }, closed.release(), forgetClosedPopover);
}

void unparentClosedPopoversIn(GtkWidget* window)
{
    std::vector<std::pair<GtkWidget*, guint>> inWindow;
    for (auto [popover, source] : pendingChecks()) {
        if (GTK_WIDGET(gtk_widget_get_root(popover)) == window)
            inWindow.emplace_back(popover, source);
    }
    for (auto [popover, source] : inWindow) {
        // The window goes with the focus it holds: no other widget takes it in between.
        if (gtk_widget_get_parent(popover))
            gtk_widget_unparent(popover);
        // Lets the popover go, and forgets it.
        g_source_remove(source);
    }
}

void showMenuPopover(std::shared_ptr<Menu> menu, GtkWidget* anchor, Rect rect)
{
    if (!menu || !anchor)
        return;
    auto entries = std::make_unique<MenuEntries>();
    entries->menu = menu;
    auto* group = g_simple_action_group_new();
    auto* model = buildMenu(*menu, *entries, group);
    auto* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
    g_object_unref(model);
    gtk_widget_insert_action_group(popover, "vu", G_ACTION_GROUP(group));
    g_object_set_data_full(G_OBJECT(popover), "vu-actions", group, g_object_unref);
    g_object_set_data_full(G_OBJECT(popover), kEntriesKey, entries.release(),
        [](gpointer data) { std::unique_ptr<MenuEntries>(static_cast<MenuEntries*>(data)); });
    gtk_widget_set_parent(popover, anchor);
    GdkRectangle pointing { static_cast<int>(std::lround(rect.minX())), static_cast<int>(std::lround(rect.minY())),
        std::max(1, static_cast<int>(std::lround(rect.width()))), std::max(1, static_cast<int>(std::lround(rect.height()))) };
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &pointing);
    g_signal_connect(popover, "closed", G_CALLBACK(closed), nullptr);
    popUpPopover(GTK_POPOVER(popover));
    keepPopoverInWindow(GTK_POPOVER(popover));
}

// An opening popover that closes when a person clicks outside it asks whether the window's focus
// lies within it, and GTK cannot ask that of no focus (a critical), where a field or a popover
// that went took the focus along. The window's content, which answers nothing, takes the focus
// first, as a click on it would.
void popUpPopover(GtkPopover* popover)
{
    auto* parent = gtk_widget_get_parent(GTK_WIDGET(popover));
    auto* root = parent ? gtk_widget_get_root(parent) : nullptr;
    if (root && !gtk_root_get_focus(root) && gtk_popover_get_autohide(popover))
        gtk_root_set_focus(root, parent);
    gtk_popover_popup(popover);
}

void keepPopoverInWindow(GtkPopover* popover)
{
    auto position = gtk_popover_get_position(popover);
    if (position != GTK_POS_TOP && position != GTK_POS_BOTTOM)
        return;
    auto* parent = gtk_widget_get_parent(GTK_WIDGET(popover));
    auto* window = parent ? GTK_WIDGET(gtk_widget_get_root(parent)) : nullptr;
    GdkRectangle pointing;
    if (!window || !gtk_popover_get_pointing_to(popover, &pointing))
        return;
    graphene_point_t middle = GRAPHENE_POINT_INIT(static_cast<float>(pointing.x + pointing.width / 2.0), 0);
    graphene_point_t inWindow;
    if (!gtk_widget_compute_point(parent, window, &middle, &inWindow))
        return;
    int width = 0;
    gtk_widget_measure(GTK_WIDGET(popover), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    // Centred on the control, as GTK places it; then its right edge, then its left edge, inside.
    double left = inWindow.x - width / 2.0;
    double shift = std::min(0.0, gtk_widget_get_width(window) - (left + width));
    shift = std::max(shift, -left);
    gtk_popover_set_offset(popover, static_cast<int>(std::lround(shift)), 0);
}

GtkWidget* openMenuPopover(GtkWidget* root)
{
    if (GTK_IS_POPOVER_MENU(root) && gtk_widget_get_visible(root) && g_object_get_data(G_OBJECT(root), kEntriesKey))
        return root;
    for (auto* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = openMenuPopover(child))
            return found;
    }
    return nullptr;
}

bool activateMenuEntry(GtkWidget* popover, std::initializer_list<std::string_view> titles)
{
    auto* entries = static_cast<MenuEntries*>(g_object_get_data(G_OBJECT(popover), kEntriesKey));
    if (!entries)
        return false;
    auto element = entries->menu->elementAtTitlePath(std::span(titles.begin(), titles.size()));
    for (std::size_t index = 0; index < entries->elements.size(); ++index) {
        if (entries->elements[index] != element)
            continue;
        auto* group = G_ACTION_GROUP(g_object_get_data(G_OBJECT(popover), "vu-actions"));
        auto name = "entry" + std::to_string(index);
        if (!g_action_group_get_action_enabled(group, name.c_str()))
            return false;
        gtk_popover_popdown(GTK_POPOVER(popover));
        g_action_group_activate_action(group, name.c_str(), nullptr);
        return true;
    }
    return false;
}

} // namespace platform
