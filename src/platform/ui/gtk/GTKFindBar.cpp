#include "platform/ui/gtk/GTKFindBar.h"

#include "platform/ui/gtk/GTKFrameWidget.h"
#include "platform/ui/gtk/GTKViewMirror.h"
#include "platform/web/FindInteraction.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <string>

namespace platform {

namespace {

constexpr const char* kFindBarKey = "vu-find-bar";
// Distance of the bar from the page's top and right edges.
constexpr int kMargin = 8;

GtkWidget* barButton(const char* iconName, const char* tooltip, GCallback clicked, gpointer data)
{
    auto* button = gtk_button_new_from_icon_name(iconName);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_set_focus_on_click(button, FALSE);
    g_signal_connect(button, "clicked", clicked, data);
    return button;
}

} // namespace

GTKFindBar::GTKFindBar(GtkWidget* parent, std::weak_ptr<WebView> webView)
    : m_bar(GObjectPtr<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2)))
    , m_webView(std::move(webView))
{
    auto* bar = m_bar.get();
    gtk_widget_add_css_class(bar, "toolbar");
    gtk_widget_add_css_class(bar, "osd");
    gtk_widget_add_css_class(bar, "vu-find-bar");
    g_object_set_data(G_OBJECT(bar), kFindBarKey, this);
    m_entry = gtk_search_entry_new();
    // The field gives up room for the count and the buttons over a narrow page.
    gtk_editable_set_width_chars(GTK_EDITABLE(m_entry), 8);
    gtk_editable_set_max_width_chars(GTK_EDITABLE(m_entry), 20);
    gtk_widget_set_hexpand(m_entry, TRUE);
    g_signal_connect(m_entry, "search-changed", G_CALLBACK(searchChanged), this);
    g_signal_connect(m_entry, "activate", G_CALLBACK(activated), this);
    g_signal_connect(m_entry, "next-match", G_CALLBACK(nextMatch), this);
    g_signal_connect(m_entry, "previous-match", G_CALLBACK(previousMatch), this);
    g_signal_connect(m_entry, "stop-search", G_CALLBACK(stopped), this);
    gtk_box_append(GTK_BOX(bar), m_entry);
    m_matchPosition = gtk_label_new(nullptr);
    gtk_widget_add_css_class(m_matchPosition, "numeric");
    gtk_widget_set_margin_start(m_matchPosition, 4);
    gtk_widget_set_margin_end(m_matchPosition, 4);
    gtk_widget_set_visible(m_matchPosition, FALSE);
    gtk_box_append(GTK_BOX(bar), m_matchPosition);
    gtk_box_append(GTK_BOX(bar), barButton("go-up-symbolic", "Previous", G_CALLBACK(previousMatch), this));
    gtk_box_append(GTK_BOX(bar), barButton("go-down-symbolic", "Next", G_CALLBACK(nextMatch), this));
    gtk_box_append(GTK_BOX(bar), barButton("window-close-symbolic", "Done", G_CALLBACK(stopped), this));
    gtk_widget_set_visible(bar, FALSE);
    gtk_widget_set_parent(bar, parent);
}

GTKFindBar::~GTKFindBar()
{
    auto* bar = m_bar.get();
    for (auto* child = gtk_widget_get_first_child(bar); child; child = gtk_widget_get_next_sibling(child))
        g_signal_handlers_disconnect_by_data(child, this);
    g_object_set_data(G_OBJECT(bar), kFindBarKey, nullptr);
    releaseFocusWithin(bar);
    if (gtk_widget_get_parent(bar))
        gtk_widget_unparent(bar);
}

bool GTKFindBar::isWithinFindBar(GtkWidget* widget)
{
    for (; widget; widget = gtk_widget_get_parent(widget)) {
        if (g_object_get_data(G_OBJECT(widget), kFindBarKey))
            return true;
    }
    return false;
}

FindInteraction* GTKFindBar::interaction() const
{
    auto webView = m_webView.lock();
    return webView ? webView->findInteraction() : nullptr;
}

void GTKFindBar::update(FindInteraction& find, Rect page)
{
    auto* bar = m_bar.get();
    bool wasVisible = gtk_widget_get_visible(bar);
    if (!find.isFindNavigatorVisible()) {
        if (wasVisible) {
            releaseFocusWithin(bar);
            gtk_widget_set_visible(bar, FALSE);
        }
        return;
    }
    auto position = find.matchPositionText();
    gtk_label_set_text(GTK_LABEL(m_matchPosition), position.value_or("").c_str());
    gtk_widget_set_visible(m_matchPosition, position.has_value());
    if (wasVisible) {
        place(page);
        return;
    }
    // The field is the person's while the bar shows: it takes the interaction's text only when
    // the bar comes up (a field that is set empties itself first, which is a change of its own).
    m_isApplying = true;
    gtk_editable_set_text(GTK_EDITABLE(m_entry), find.searchText().c_str());
    m_isApplying = false;
    // GTK measures a hidden widget as nothing: the bar is shown before it is measured and placed.
    gtk_widget_set_visible(bar, TRUE);
    place(page);
    // A new search starts where the person types, with the text it starts with selected.
    gtk_widget_grab_focus(m_entry);
    gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
}

void GTKFindBar::place(Rect page)
{
    auto* bar = m_bar.get();
    int width = 0;
    int height = 0;
    gtk_widget_measure(bar, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    gtk_widget_measure(bar, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
    double shownWidth = std::min<double>(width, std::max(0.0, page.width() - 2 * kMargin));
    double x = std::max<double>(kMargin, page.width() - kMargin - shownWidth);
    Point origin { page.minX() + x, page.minY() + kMargin };
    setChildRect(bar, { origin, { shownWidth, static_cast<double>(height) } });
}

void GTKFindBar::step(bool backwards)
{
    auto* find = interaction();
    if (!find)
        return;
    find->setSearchText(gtk_editable_get_text(GTK_EDITABLE(m_entry)));
    if (backwards)
        find->findPrevious();
    else
        find->findNext();
}

void GTKFindBar::searchChanged(GtkSearchEntry*, gpointer data)
{
    auto& self = *static_cast<GTKFindBar*>(data);
    auto* find = self.interaction();
    std::string text = gtk_editable_get_text(GTK_EDITABLE(self.m_entry));
    // The text the bar was shown with comes late too (the entry waits for a pause): it is no
    // search of the person's, and the interaction keeps the match it is at.
    if (self.m_isApplying || !find || text == find->searchText())
        return;
    // The first match is shown as the person types.
    find->setSearchText(std::move(text));
    find->findNext();
}

void GTKFindBar::activated(GtkSearchEntry*, gpointer data) { static_cast<GTKFindBar*>(data)->step(false); }

void GTKFindBar::nextMatch(GtkWidget*, gpointer data) { static_cast<GTKFindBar*>(data)->step(false); }

void GTKFindBar::previousMatch(GtkWidget*, gpointer data) { static_cast<GTKFindBar*>(data)->step(true); }

void GTKFindBar::stopped(GtkWidget*, gpointer data)
{
    if (auto* find = static_cast<GTKFindBar*>(data)->interaction())
        find->dismissFindNavigator();
}

} // namespace platform
