#include "platform/ui/gtk/GTKNavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Color.h"
#include "platform/ui/gtk/GTKControlMirrors.h"
#include "platform/ui/gtk/GTKImageTexture.h"

namespace platform {

namespace {

std::string barButtonTitle(const BarButtonItem& item)
{
    if (item.title())
        return *item.title();
    switch (item.systemItem()) {
    case BarButtonItem::SystemItem::Done:
        return "Done";
    case BarButtonItem::SystemItem::Cancel:
        return "Cancel";
    case BarButtonItem::SystemItem::Edit:
        return "Edit";
    case BarButtonItem::SystemItem::Add:
        return "+";
    case BarButtonItem::SystemItem::FlexibleSpace:
    case BarButtonItem::SystemItem::FixedSpace:
    case BarButtonItem::SystemItem::None:
        break;
    }
    return item.accessibilityLabel();
}

constexpr const char* kBarButtonItemKey = "vu-bar-button-item";

GtkWidget* barButton(const std::shared_ptr<BarButtonItem>& item)
{
    auto* button = gtk_button_new();
    auto texture = !item->title() && item->image()
        ? textureForImage(*item->image(), item->tintColor().value_or(Color::label()), gtk_widget_get_scale_factor(button))
        : GObjectPtr<GdkTexture>();
    if (texture)
        gtk_button_set_child(GTK_BUTTON(button), gtk_picture_new_for_paintable(GDK_PAINTABLE(texture.get())));
    else
        gtk_button_set_label(GTK_BUTTON(button), barButtonTitle(*item).c_str());
    gtk_widget_set_tooltip_text(button, item->accessibilityLabel().empty() ? nullptr : item->accessibilityLabel().c_str());
    gtk_widget_set_sensitive(button, item->isEnabled());
    gtk_widget_add_css_class(button, "flat");
    // A popover anchored at the item finds its button by it.
    g_object_set_data(G_OBJECT(button), kBarButtonItemKey, item.get());
    std::weak_ptr<BarButtonItem> weakItem = item;
    auto* holder = new std::weak_ptr<BarButtonItem>(weakItem);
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
        if (first)
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), first);
        else
            first = GTK_TOGGLE_BUTTON(button);
        g_object_set_data(G_OBJECT(button), "vu-segment", GINT_TO_POINTER(index));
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

// What stands in the bar for the item: its button, or the control it shows instead.
GtkWidget* barItem(const std::shared_ptr<BarButtonItem>& item)
{
    if (auto control = std::dynamic_pointer_cast<SegmentedControl>(item->customView()))
        return segmentedControl(control);
    return barButton(item);
}

std::string describeItem(const BarButtonItem& item)
{
    std::string description = std::to_string(reinterpret_cast<std::uintptr_t>(&item)) + barButtonTitle(item) + (item.isEnabled() ? "e" : "d");
    if (auto* control = dynamic_cast<SegmentedControl*>(item.customView().get())) {
        description += "[" + std::to_string(control->selectedSegmentIndex()) + (control->isEnabled() ? "e" : "d");
        for (int index = 0; index < control->numberOfSegments(); ++index)
            description += ";" + control->titleForSegment(index) + (control->isEnabledForSegment(index) ? "e" : "d");
        description += "]";
    }
    return description;
}

} // namespace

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

GTKNavigationBar::GTKNavigationBar(NavigationController& controller)
    : m_controller(std::static_pointer_cast<NavigationController>(controller.sharedController()))
    , m_bar(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))))
    , m_row(gtk_center_box_new())
{
    gtk_widget_add_css_class(m_bar, "toolbar");
    gtk_widget_add_css_class(m_bar, "vu-navigation-bar");
    gtk_widget_set_vexpand(m_row, TRUE);
    gtk_box_append(GTK_BOX(m_bar), m_row);
}

GTKNavigationBar::~GTKNavigationBar()
{
    if (gtk_widget_get_parent(m_bar))
        gtk_widget_unparent(m_bar);
    g_object_unref(m_bar);
}

double GTKNavigationBar::height() const
{
    auto controller = m_controller.lock();
    return controller ? controller->navigationBarHeight() : 0;
}

bool GTKNavigationBar::isShown() const
{
    auto controller = m_controller.lock();
    return controller && !controller->isNavigationBarHidden();
}

std::string GTKNavigationBar::describe() const
{
    auto controller = m_controller.lock();
    auto* top = controller ? controller->topViewController() : nullptr;
    if (!top)
        return {};
    auto& item = top->navigationItem();
    std::string description = std::to_string(controller->viewControllers().size()) + "|" + std::to_string(reinterpret_cast<std::uintptr_t>(top)) + "|"
        + item.title().value_or("") + "|" + (item.hidesBackButton() ? "h" : "") + (controller->isNavigationBarHidden() ? "H" : "");
    for (auto* items : { &item.leftBarButtonItems(), &item.rightBarButtonItems() }) {
        description += "|";
        for (auto& button : *items)
            description += describeItem(*button) + ",";
    }
    description += item.stacksSearchBar() ? "|S" : item.searchController() ? "|s" : "|";
    return description;
}

void GTKNavigationBar::update()
{
    gtk_widget_set_visible(m_bar, isShown());
    auto description = describe();
    if (description != m_shown) {
        m_shown = std::move(description);
        rebuild();
    }
    // The search field follows the search bar's text.
    auto controller = m_controller.lock();
    auto* top = controller ? controller->topViewController() : nullptr;
    if (m_search && top && top->navigationItem().searchController()) {
        auto text = top->navigationItem().searchController()->searchBar().text().value_or("");
        if (gtk_editable_get_text(GTK_EDITABLE(m_search)) != text) {
            g_object_set_data(G_OBJECT(m_search), "vu-applying", GINT_TO_POINTER(1));
            gtk_editable_set_text(GTK_EDITABLE(m_search), text.c_str());
            g_object_set_data(G_OBJECT(m_search), "vu-applying", nullptr);
        }
    }
}

void GTKNavigationBar::rebuild()
{
    auto controller = m_controller.lock();
    auto* top = controller ? controller->topViewController() : nullptr;
    auto* start = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    auto* end = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    auto* title = gtk_label_new(nullptr);
    gtk_widget_add_css_class(title, "title");
    gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
    while (auto* below = gtk_widget_get_next_sibling(m_row))
        gtk_box_remove(GTK_BOX(m_bar), below);
    m_search = nullptr;
    if (top) {
        auto& item = top->navigationItem();
        gtk_label_set_text(GTK_LABEL(title), item.title().value_or("").c_str());
        if (controller->viewControllers().size() > 1 && !item.hidesBackButton()) {
            auto* back = gtk_button_new_from_icon_name("go-previous-symbolic");
            gtk_widget_add_css_class(back, "flat");
            gtk_widget_set_tooltip_text(back, "Back");
            std::weak_ptr<NavigationController> weakController = controller;
            auto* holder = new std::weak_ptr<NavigationController>(weakController);
            g_signal_connect_data(back, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                if (auto navigation = static_cast<std::weak_ptr<NavigationController>*>(data)->lock())
                    navigation->userTapBack();
            }), holder, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<NavigationController>*>(data); }, GConnectFlags(0));
            gtk_box_append(GTK_BOX(start), back);
        }
        for (auto& button : item.leftBarButtonItems())
            gtk_box_append(GTK_BOX(start), barItem(button));
        if (auto search = item.searchController()) {
            m_search = makeSearchField(search);
            // A stacked search field takes the whole width of a row of its own, so that the title
            // keeps the room between the bar buttons; an inline one stands before the right ones.
            if (item.stacksSearchBar()) {
                auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
                gtk_widget_set_size_request(row, -1, static_cast<int>(NavigationController::kStackedSearchBarHeight));
                gtk_widget_set_hexpand(m_search, TRUE);
                gtk_widget_set_valign(m_search, GTK_ALIGN_CENTER);
                gtk_widget_set_margin_start(m_search, 4);
                gtk_widget_set_margin_end(m_search, 4);
                gtk_box_append(GTK_BOX(row), m_search);
                gtk_box_append(GTK_BOX(m_bar), row);
            } else
                gtk_box_append(GTK_BOX(end), m_search);
        }
        for (auto& button : item.rightBarButtonItems())
            gtk_box_append(GTK_BOX(end), barItem(button));
    }
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(m_row), start);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(m_row), title);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(m_row), end);
}

GtkWidget* GTKNavigationBar::makeSearchField(const std::shared_ptr<SearchController>& search)
{
    auto* field = gtk_search_entry_new();
    gtk_editable_set_width_chars(GTK_EDITABLE(field), 16);
    std::weak_ptr<SearchController> weakSearch = search;
    auto release = [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<SearchController>*>(data); };
    // Every change goes to the search bar at once: "search-changed" comes only after a pause,
    // and an update of the bar before it would put the old text back over what was typed.
    g_signal_connect_data(field, "changed", G_CALLBACK(+[](GtkSearchEntry* entry, gpointer data) {
        if (g_object_get_data(G_OBJECT(entry), "vu-applying"))
            return;
        auto search = static_cast<std::weak_ptr<SearchController>*>(data)->lock();
        std::string text = gtk_editable_get_text(GTK_EDITABLE(entry));
        if (search && search->searchBar().text().value_or("") != text)
            search->searchBar().userSetText(std::move(text));
    }), new std::weak_ptr<SearchController>(weakSearch), release, GConnectFlags(0));
    g_signal_connect_data(field, "stop-search", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
        if (auto search = static_cast<std::weak_ptr<SearchController>*>(data)->lock())
            search->searchBar().userCancel();
    }), new std::weak_ptr<SearchController>(weakSearch), release, GConnectFlags(0));
    return field;
}

} // namespace platform
