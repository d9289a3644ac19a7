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

// A closed popover leaves its parent at the first of these checks that finds the pointer counted
// out of it; it checks for about five seconds at most.
constexpr guint kPointerCheckMilliseconds = 16;
constexpr int kPointerChecks = 300;

// The window keeps the widget the pointer is over until the crossing events of the popover's
// hiding come in, and at each layout asks that widget's surface for a motion event: GTK 4.8
// does not check that the surface is still there, and an unparented popover has none. So a
// closed popover leaves its parent only once the pointer is counted out of it. Should that never
// come, it stays with its parent, hidden and empty, rather than take the window down.
//
// The check holds the popover only while it waits in its parent. A popover that leaves it some
// other way (its parent, or the window, going) ends its check at once: kept alive without a
// parent it has no surface either, and GTK's own timeouts that hold it weakly (the tooltip's look
// for the widget under the pointer, which GTK 4.8 does not end with the popover's surface) would
// find it alive and ask for its surface.
class ClosedPopoverCheck {
public:
    explicit ClosedPopoverCheck(GtkWidget* popover);
    ~ClosedPopoverCheck();
    ClosedPopoverCheck(const ClosedPopoverCheck&) = delete;
    ClosedPopoverCheck& operator=(const ClosedPopoverCheck&) = delete;

private:
    static gboolean checkFirst(gpointer);
    static gboolean checkAgain(gpointer);
    static void parentChanged(GtkWidget*, GParamSpec*, gpointer);
    // Whether the popover still waits in its parent for the pointer; when not, it has left it.
    bool waits();

    GObjectPtr<GtkWidget> m_popover;
    gulong m_parentHandler { 0 };
    guint m_source { 0 };
    int m_checksLeft { kPointerChecks };
};

// The pending checks, by popover.
std::map<GtkWidget*, std::unique_ptr<ClosedPopoverCheck>>& closedPopoverChecks()
{
    static std::map<GtkWidget*, std::unique_ptr<ClosedPopoverCheck>> checks;
    return checks;
}

ClosedPopoverCheck::ClosedPopoverCheck(GtkWidget* popover)
    : m_popover(GObjectPtr<GtkWidget>::retain(popover))
    , m_parentHandler(g_signal_connect(popover, "notify::parent", G_CALLBACK(parentChanged), this))
    // First as soon as GTK is done with the close; where the pointer is still counted over the
    // popover, again from a timer until it is not. At the default priority, before GTK's own idle
    // work: that work, run first, finds the window's focus still within the hidden popover and
    // asks whether it lies within a widget that went meanwhile (a critical, one run in two).
    , m_source(g_idle_add_full(G_PRIORITY_DEFAULT, checkFirst, this, nullptr))
{
}

ClosedPopoverCheck::~ClosedPopoverCheck()
{
    if (m_source)
        g_source_remove(m_source);
    g_signal_handler_disconnect(m_popover.get(), m_parentHandler);
}

gboolean ClosedPopoverCheck::checkFirst(gpointer data)
{
    auto& check = *static_cast<ClosedPopoverCheck*>(data);
    if (check.waits()) {
        check.m_source = g_timeout_add(kPointerCheckMilliseconds, checkAgain, &check);
        return G_SOURCE_REMOVE;
    }
    check.m_source = 0;
    closedPopoverChecks().erase(check.m_popover.get());
    return G_SOURCE_REMOVE;
}

gboolean ClosedPopoverCheck::checkAgain(gpointer data)
{
    auto& check = *static_cast<ClosedPopoverCheck*>(data);
    if (check.waits())
        return G_SOURCE_CONTINUE;
    check.m_source = 0;
    closedPopoverChecks().erase(check.m_popover.get());
    return G_SOURCE_REMOVE;
}

void ClosedPopoverCheck::parentChanged(GtkWidget* popover, GParamSpec*, gpointer)
{
    if (!gtk_widget_get_parent(popover))
        closedPopoverChecks().erase(popover);
}

bool ClosedPopoverCheck::waits()
{
    auto* popover = m_popover.get();
    bool pointerInside = gtk_widget_get_state_flags(popover) & GTK_STATE_FLAG_PRELIGHT;
    if (pointerInside && --m_checksLeft > 0)
        return true;
    if (!pointerInside && gtk_widget_get_parent(popover)) {
        // Its leaving is this check's own end, which its caller makes.
        g_signal_handler_block(popover, m_parentHandler);
        handFocusToParent(popover);
        gtk_widget_unparent(popover);
        g_signal_handler_unblock(popover, m_parentHandler);
    }
    return false;
}

void closed(GtkPopover* popover, gpointer)
{
    unparentClosedPopover(GTK_WIDGET(popover));
}

} // namespace

// A closed popover may still hold the window's focus (the entry that was chosen): GTK leaves it on
// the hidden popover's widget. Were it to go with the popover, GTK would look for a new one only at
// the next frame, offering the focus to the window's widgets in turn; a popover open by then with
// nothing to focus asks whether the window's focus, which is none at that moment, lies within it (a
// critical). And GTK 4.8 never lets go of a popover that leaves its parent, or loses its content,
// with the focus in it: one reference stays with the window's focus chain, and the popover lives on
// without a surface. The parent takes the focus first, as a click on it would; where it cannot, the
// window has none.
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

void unparentClosedPopover(GtkWidget* popover)
{
    if (gtk_widget_get_parent(popover) && !closedPopoverChecks().contains(popover))
        closedPopoverChecks().emplace(popover, std::make_unique<ClosedPopoverCheck>(popover));
}

void unparentClosedPopoversIn(GtkWidget* window)
{
    std::vector<GtkWidget*> inWindow;
    for (auto& [popover, check] : closedPopoverChecks()) {
        if (GTK_WIDGET(gtk_widget_get_root(popover)) == window)
            inWindow.push_back(popover);
    }
    // The window goes with the focus it holds: no other widget takes it in between. Each leaving
    // ends its popover's check.
    for (auto* popover : inWindow)
        gtk_widget_unparent(popover);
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
