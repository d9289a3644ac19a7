#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewChangeObserver.h"
#include "platform/ui/gtk/GTKSignalConnections.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <gtk/gtk.h>

#include <cstdint>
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
    // A text field or view took the keyboard focus: its input accessory view (if any) shows
    // under it until the focus leaves it.
    virtual void inputFocusEntered(View& textInput, std::shared_ptr<View> accessory) = 0;
    virtual void inputFocusLeft(const View& textInput) = 0;
    // The widget that shows the view now; nothing while it has no mirror.
    virtual GtkWidget* widgetOf(const View&) const = 0;
};

// Called before a widget leaves its window or is hidden: when the keyboard focus is in it, the
// window keeps no focus. Left to itself, GTK gives the focus at its next layout to a widget
// near the one that left, which no person chose; a field that acts on being focused (an
// address field that opens the address entry) would then act. A first responder that leaves
// its window leaves nothing focused either.
void releaseFocusWithin(GtkWidget*);

// Input goes to the model, whose changes come back to the widgets through the presenter's
// next flush. A handler touches nothing of its mirror after calling the model: the model may
// close the window and the presenter with it.

// The GTK widget of one headless view, kept in step with it. The base shows any view as a
// plain container of its subviews; subclasses for the view classes that have a GTK control.
// A control that has subviews (a label inside a button) is held in a container of its own,
// with the subviews' widgets above it.
class ViewMirror {
public:
    static std::unique_ptr<ViewMirror> make(View&, MirrorContext&);
    virtual ~ViewMirror();
    ViewMirror(const ViewMirror&) = delete;
    ViewMirror& operator=(const ViewMirror&) = delete;

    // Nothing once the view is gone.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    const View* key() const { return m_key; }
    // The widget placed in the superview's widget.
    GtkWidget* widget() const { return m_widget.get(); }
    // The GTK control that shows the view (the widget itself unless a holder carries it).
    GtkWidget* control() const { return m_control; }
    // The widget that takes GTK's keyboard focus when the view becomes the first responder;
    // none when the view's widget takes no focus.
    virtual GtkWidget* focusWidget() const { return gtk_widget_get_focusable(m_control) ? m_control : nullptr; }
    // Where the widgets of the subviews go; nullptr for a control without subviews.
    virtual GtkWidget* childContainer() const { return m_kind == Kind::Container ? m_widget.get() : m_holder; }
    // The widget the subviews' widgets follow (the held control), so that they lie above it.
    GtkWidget* belowSubviews() const { return m_holder ? m_control : nullptr; }
    // True when the view gained subviews that this mirror cannot show: a fresh mirror can.
    bool needsHolder(const View&) const;
    // Whether a click at the picked widget went to the GTK control, which answers it itself.
    bool controlTakesClick(GtkWidget* picked) const;
    // A click on the view that no GTK control took (on a subview of a control, or on a
    // control without a GTK control of its own).
    virtual void activate(View&);
    // The point of the view's coordinates that the container's top left corner shows.
    Point childOrigin(const View&) const;
    // Widgets of the mirror's own (scroll bars, a navigation bar) that stay above the
    // subviews' widgets.
    virtual std::vector<GtkWidget*> overlayWidgets() const { return {}; }
    // Brings the widget in line with what changed.
    virtual void update(View&, ViewChanges);
    // Places the held control once a subview moved, showed or hid. Most controls keep the whole
    // rectangle under their subviews, where the mirror put them, so there is nothing to do; a text
    // field's text takes only the room its side views leave.
    virtual void placeControl(const View&) { }

    // The tree of mirrors, kept by the presenter.
    const View* parentKey { nullptr };
    std::vector<const View*> children;
    bool isParked { false };
    // When the presenter last showed the view whole (its own clock); 0 before.
    std::uint64_t refreshedAt { 0 };

    // Widgets that look alike share one parsed style sheet.
    static GObjectPtr<GtkCssProvider> sharedStyle(const std::string& sheet);
    static std::string cssColor(const Color&);
    // Whether the view's window shows the dark style, in which its colours take their dark values.
    static bool isDarkStyle(const View&);

protected:
    enum class Kind { Container, Control };
    ViewMirror(View&, MirrorContext&, GtkWidget*, Kind = Kind::Container);
    // Whether the GTK control answers clicks itself (a button, a field, a switch).
    virtual bool isInteractive() const { return false; }
    void setStyle(std::string_view name, std::string css);
    static std::string cssFont(const Font&);
    // Every handler a mirror connects (to its widgets, their event controllers, a buffer) carries
    // the mirror as its data and is connected here: the mirror lets go of them all before its
    // widgets are taken out of the window, which moves the focus out of them.
    void connect(gpointer instance, const char* signal, GCallback handler) { m_signals.connect(instance, signal, handler, this); }
    // For a mirror whose own destructor moves the focus: first of all.
    void disconnectSignals() { m_signals.disconnectAll(); }

    MirrorContext& m_context;

private:
    SignalConnections m_signals;
    const View* m_key;
    Kind m_kind;
    std::weak_ptr<View> m_view;
    GObjectPtr<GtkWidget> m_widget;
    GtkWidget* m_control;
    GtkWidget* m_holder { nullptr };
    GObjectPtr<GtkCssProvider> m_style;
    std::vector<std::pair<std::string, std::string>> m_styleParts;
};

} // namespace platform
