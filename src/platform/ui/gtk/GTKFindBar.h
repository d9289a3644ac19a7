#pragma once

#include "platform/ui/Geometry.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <gtk/gtk.h>

#include <memory>

namespace platform {

class FindInteraction;
class WebView;

// The find bar of a web view whose engine finds on its own: a search field, where the match shown
// stands among how many ("3 of 30"), and buttons for the previous and the next match and for
// closing, over the top right corner of the page. It shows
// while the web view's find interaction is visible and drives that interaction: what is typed
// is looked for, Return and the buttons step through the matches, Escape and the close button
// end the search.
class GTKFindBar {
public:
    // The bar is made hidden, as the last child of the web view's widget (over the page).
    GTKFindBar(GtkWidget* parent, std::weak_ptr<WebView>);
    ~GTKFindBar();
    GTKFindBar(const GTKFindBar&) = delete;
    GTKFindBar& operator=(const GTKFindBar&) = delete;

    // Shows or hides the bar as the interaction is, with its text, over the page where it stands
    // in the web view.
    void update(FindInteraction&, Rect page);

    GtkWidget* widget() const { return m_bar.get(); }
    GtkWidget* searchEntry() const { return m_entry; }
    GtkWidget* matchPositionLabel() const { return m_matchPosition; }
    // Whether the widget is the bar or inside it: keys typed there are the bar's.
    static bool isWithinFindBar(GtkWidget*);

private:
    FindInteraction* interaction() const;
    void step(bool backwards);
    void place(Rect page);
    static void searchChanged(GtkSearchEntry*, gpointer);
    static void activated(GtkSearchEntry*, gpointer);
    static void nextMatch(GtkWidget*, gpointer);
    static void previousMatch(GtkWidget*, gpointer);
    static void stopped(GtkWidget*, gpointer);

    GObjectPtr<GtkWidget> m_bar;
    GtkWidget* m_entry { nullptr };
    GtkWidget* m_matchPosition { nullptr };
    std::weak_ptr<WebView> m_webView;
    // Set while the bar shows the interaction's text, which is no search of the person's.
    bool m_isApplying { false };
};

} // namespace platform
