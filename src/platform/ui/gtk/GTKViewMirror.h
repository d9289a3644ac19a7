#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewChangeObserver.h"
#include "platform/web/webkitgtk/GLibPointers.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {

class Color;
class Font;
class Menu;
class View;

// What a mirror asks of its presenter.
class MirrorContext {
public:
    virtual ~MirrorContext() = default;
    // True while the presenter writes the model's values into widgets: signals that this
    // causes are not the person's doing and must not go back into the model.
    virtual bool isApplyingModel() const = 0;
    // Opens a menu pointing at a rectangle of the widget.
    virtual void showMenu(std::shared_ptr<Menu>, GtkWidget* anchor, Rect) = 0;
};

// Input goes to the model, whose changes come back to the widgets through the presenter's
// next flush. A handler touches nothing of its mirror after calling the model: the model may
// close the window and the presenter with it.

// The GTK widget of one headless view, kept in step with it. The base shows any view as a
// plain container of its subviews; subclasses for the view classes that have a GTK control.
class ViewMirror {
public:
    static std::unique_ptr<ViewMirror> make(View&, MirrorContext&);
    virtual ~ViewMirror();
    ViewMirror(const ViewMirror&) = delete;
    ViewMirror& operator=(const ViewMirror&) = delete;

    // Nothing once the view is gone.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    const View* key() const { return m_key; }
    GtkWidget* widget() const { return m_widget.get(); }
    // Where the widgets of the subviews go; nullptr for a control that shows no subviews.
    virtual GtkWidget* childContainer() const { return m_widget.get(); }
    // The point of the view's coordinates that the container's top left corner shows.
    Point childOrigin(const View&) const;
    // Room at the top that the presenter's own widgets take (a navigation bar): the subviews
    // show below it.
    void setTopInset(double inset) { m_topInset = inset; }
    // Widgets of the mirror's own (scroll bars, a navigation bar) that stay above the
    // subviews' widgets.
    virtual std::vector<GtkWidget*> overlayWidgets() const { return {}; }
    // Brings the widget in line with what changed.
    virtual void update(View&, ViewChanges);

    // The tree of mirrors, kept by the presenter.
    const View* parentKey { nullptr };
    std::vector<const View*> children;
    bool isParked { false };

protected:
    ViewMirror(View&, MirrorContext&, GtkWidget*);
    void setStyle(std::string_view name, std::string css);
    static GObjectPtr<GtkCssProvider> sharedStyle(const std::string& sheet);
    static std::string cssColor(const Color&);
    static std::string cssFont(const Font&);

    MirrorContext& m_context;

private:
    const View* m_key;
    double m_topInset { 0 };
    std::weak_ptr<View> m_view;
    GObjectPtr<GtkWidget> m_widget;
    GObjectPtr<GtkCssProvider> m_style;
    std::vector<std::pair<std::string, std::string>> m_styleParts;
};

} // namespace platform
