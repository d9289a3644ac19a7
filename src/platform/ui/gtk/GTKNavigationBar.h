#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace platform {

class NavigationController;
class SearchController;

// The bar of a navigation controller, which the headless model keeps as data: the back
// button, the top screen's title, its bar buttons (or the controls that stand in their place)
// and its search field, inline or in a row of its own under them. It sits at the top of the
// controller's view; the presenter shows the screens below it.
class GTKNavigationBar {
public:
    explicit GTKNavigationBar(NavigationController&);
    ~GTKNavigationBar();
    GTKNavigationBar(const GTKNavigationBar&) = delete;
    GTKNavigationBar& operator=(const GTKNavigationBar&) = delete;

    GtkWidget* widget() const { return m_bar; }
    double height() const;
    bool isShown() const;
    // Made again from the top screen's navigation item when anything it shows changed.
    void update();

private:
    std::string describe() const;
    void rebuild();
    GtkWidget* makeSearchField(const std::shared_ptr<SearchController>&);

    std::weak_ptr<NavigationController> m_controller;
    GtkWidget* m_bar;
    GtkWidget* m_row;
    GtkWidget* m_search { nullptr };
    std::string m_shown;
};

} // namespace platform
