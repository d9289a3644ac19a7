/*
 * Builds a navigation controller's bar from GTK widgets and passes back taps and typed text.
 * update() drives it: describe() condenses what the bar shows into a string, rebuild() makes the
 * contents again when that string differs from the last one, and the search field's text is then
 * brought in line separately. The controller is held weakly, so the code locks it before use and
 * copes with one that is gone. The button and field handlers carry weak pointers of their own,
 * deleted with their signal connections.
 */
#include "platform/ui/gtk/GTKNavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/Color.h"
#include "platform/ui/gtk/GTKBarItems.h"

namespace platform {

// Sinking the new box's floating reference gives this object a reference of its own, which the
// destructor drops. The row needs none, as it stays a child of the bar throughout.
GTKNavigationBar::GTKNavigationBar(NavigationController& controller)
    : m_controller(std::static_pointer_cast<NavigationController>(controller.sharedController()))
    , m_bar(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))))
    , m_row(gtk_center_box_new())
{
    gtk_widget_add_css_class(m_bar, "toolbar");
    gtk_widget_add_css_class(m_bar, "vu-navigation-bar");
    // The row takes the height that a stacked search row below it leaves over.
    gtk_widget_set_vexpand(m_row, TRUE);
    gtk_box_append(GTK_BOX(m_bar), m_row);
}

GTKNavigationBar::~GTKNavigationBar()
{
    // A parent holds its own reference to the bar, so the bar is taken out first; otherwise it
    // would stay in the parent after the unref below.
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

// Serves as a change key, not as text to show. With two screens, the title Inbox, a hidden back
// button, no bar buttons and a stacked search bar it gives "2|address|Inbox|h|||S". The address
// tells apart two screens whose titles and buttons are alike. No top screen gives an empty string.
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
            description += describeBarItem(*button) + ",";
    }
    // Capital and small letter differ, so a switch between stacked and inline rebuilds the bar.
    // The search text is left out: typing must not replace the field being typed in.
    description += item.stacksSearchBar() ? "|S" : item.searchController() ? "|s" : "|";
    return description;
}

void GTKNavigationBar::update()
{
    gtk_widget_set_visible(m_bar, isShown());
    auto description = describe();
    // m_shown starts empty, as does the description without a top screen, so nothing is built
    // until there is a screen. Losing the last screen later does differ, and rebuild() then leaves
    // the bar blank.
    if (description != m_shown) {
        m_shown = std::move(description);
        rebuild();
    }
    // The search field follows the search bar's text.
    auto controller = m_controller.lock();
    auto* top = controller ? controller->topViewController() : nullptr;
    if (m_search && top && top->navigationItem().searchController()) {
        auto text = top->navigationItem().searchController()->searchBar().text().value_or("");
        // Setting text moves the cursor, so a field that already holds the text is left alone.
        if (gtk_editable_get_text(GTK_EDITABLE(m_search)) != text) {
            // gtk_editable_set_text emits "changed" before it returns. The mark makes that handler
            // ignore the model's own text, and must be cleared afterwards or real typing would be
            // ignored too.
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
    // Drops the stacked search row of the previous build, if there was one; the main row itself
    // stays.
    while (auto* below = gtk_widget_get_next_sibling(m_row))
        gtk_box_remove(GTK_BOX(m_bar), below);
    // The old field goes with its row or with the replaced end box, so the pointer must not
    // outlive this build.
    m_search = nullptr;
    if (top) {
        auto& item = top->navigationItem();
        gtk_label_set_text(GTK_LABEL(title), item.title().value_or("").c_str());
        // One screen has nothing to go back to; from two on the button appears unless the item
        // hides it.
        if (controller->viewControllers().size() > 1 && !item.hidesBackButton()) {
            auto* back = gtk_button_new_from_icon_name("go-previous-symbolic");
            gtk_widget_add_css_class(back, "flat");
            gtk_widget_set_tooltip_text(back, "Back");
            std::weak_ptr<NavigationController> weakController = controller;
            // The handler needs a pointer that lives as long as the connection, so the weak
            // pointer is put on the heap and the closure's notify deletes it. A click after the
            // controller is gone does nothing.
            auto* holder = new std::weak_ptr<NavigationController>(weakController);
            g_signal_connect_data(back, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                if (auto navigation = static_cast<std::weak_ptr<NavigationController>*>(data)->lock())
                    navigation->userTapBack();
            }), holder, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<NavigationController>*>(data); }, GConnectFlags(0));
            gtk_box_append(GTK_BOX(start), back);
        }
        for (auto& button : item.leftBarButtonItems())
            gtk_box_append(GTK_BOX(start), barItem(button, std::nullopt, false));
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
            gtk_box_append(GTK_BOX(end), barItem(button, std::nullopt, false));
    }
    // Setting the three widgets lets go of those from the previous build. Without a top screen
    // they are two empty boxes and an empty label.
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(m_row), start);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(m_row), title);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(m_row), end);
}

// Returns a floating widget, which the box it is appended to takes over.
GtkWidget* GTKNavigationBar::makeSearchField(const std::shared_ptr<SearchController>& search)
{
    auto* field = gtk_search_entry_new();
    gtk_editable_set_width_chars(GTK_EDITABLE(field), 16);
    std::weak_ptr<SearchController> weakSearch = search;
    // Runs once for each connection, which is why both signals below get a separately allocated
    // weak pointer: a shared one would be deleted twice.
    auto release = [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<SearchController>*>(data); };
    // Every change goes to the search bar at once: "search-changed" comes only after a pause,
    // and an update of the bar before it would put the old text back over what was typed.
    g_signal_connect_data(field, "changed", G_CALLBACK(+[](GtkSearchEntry* entry, gpointer data) {
        if (g_object_get_data(G_OBJECT(entry), "vu-applying"))
            return;
        auto search = static_cast<std::weak_ptr<SearchController>*>(data)->lock();
        std::string text = gtk_editable_get_text(GTK_EDITABLE(entry));
        // Text the model already holds is not reported again; an unset text counts as empty here.
        if (search && search->searchBar().text().value_or("") != text)
            search->searchBar().userSetText(std::move(text));
    }), new std::weak_ptr<SearchController>(weakSearch), release, GConnectFlags(0));
    // GTK emits this when Escape is pressed in the field.
    g_signal_connect_data(field, "stop-search", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
        if (auto search = static_cast<std::weak_ptr<SearchController>*>(data)->lock())
            search->searchBar().userCancel();
    }), new std::weak_ptr<SearchController>(weakSearch), release, GConnectFlags(0));
    return field;
}

} // namespace platform
