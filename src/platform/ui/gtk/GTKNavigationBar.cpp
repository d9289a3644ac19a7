#include "platform/ui/gtk/GTKNavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/Color.h"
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
    , m_bar(GTK_WIDGET(g_object_ref_sink(gtk_center_box_new())))
{
    gtk_widget_add_css_class(m_bar, "toolbar");
    gtk_widget_add_css_class(m_bar, "vu-navigation-bar");
}

GTKNavigationBar::~GTKNavigationBar()
{
    if (gtk_widget_get_parent(m_bar))
        gtk_widget_unparent(m_bar);
    g_object_unref(m_bar);
}

double GTKNavigationBar::height() const { return NavigationController::kBarHeight; }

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
            description += std::to_string(reinterpret_cast<std::uintptr_t>(button.get())) + barButtonTitle(*button) + (button->isEnabled() ? "e" : "d") + ",";
    }
    description += item.searchController() ? "|s" : "|";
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
            gtk_box_append(GTK_BOX(start), barButton(button));
        if (auto search = item.searchController()) {
            m_search = gtk_search_entry_new();
            gtk_editable_set_width_chars(GTK_EDITABLE(m_search), 16);
            std::weak_ptr<SearchController> weakSearch = search;
            auto* holder = new std::weak_ptr<SearchController>(weakSearch);
            auto release = [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<SearchController>*>(data); };
            // Every change goes to the search bar at once: "search-changed" comes only after a pause,
            // and an update of the bar before it would put the old text back over what was typed.
            g_signal_connect_data(m_search, "changed", G_CALLBACK(+[](GtkSearchEntry* entry, gpointer data) {
                if (g_object_get_data(G_OBJECT(entry), "vu-applying"))
                    return;
                auto search = static_cast<std::weak_ptr<SearchController>*>(data)->lock();
                std::string text = gtk_editable_get_text(GTK_EDITABLE(entry));
                if (search && search->searchBar().text().value_or("") != text)
                    search->searchBar().userSetText(std::move(text));
            }), holder, release, GConnectFlags(0));
            g_signal_connect_data(m_search, "stop-search", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
                if (auto search = static_cast<std::weak_ptr<SearchController>*>(data)->lock())
                    search->searchBar().userCancel();
            }), new std::weak_ptr<SearchController>(weakSearch), release, GConnectFlags(0));
            gtk_box_append(GTK_BOX(end), m_search);
        }
        for (auto& button : item.rightBarButtonItems())
            gtk_box_append(GTK_BOX(end), barButton(button));
    }
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(m_bar), start);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(m_bar), title);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(m_bar), end);
}

} // namespace platform
