#include "platform/ui/gtk/GTKWindowPresenter.h"
#include "platform/services/DesktopAppearance.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/FilePickerViewController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoPickerViewController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Scene.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchSequences.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKDragAndDrop.h"
#include "platform/ui/gtk/GTKFindBar.h"
#include "platform/ui/gtk/GTKFrameWidget.h"
#include "platform/ui/gtk/GTKInspectorKeys.h"
#include "platform/ui/gtk/GTKKeyInput.h"
#include "platform/ui/gtk/GTKMenuPopover.h"
#include "platform/ui/gtk/GTKBarItems.h"
#include "platform/ui/gtk/GTKNavigationBar.h"
#include "platform/ui/gtk/GTKRendererChoice.h"
#include "platform/ui/gtk/GTKSignalConnections.h"
#include "platform/ui/gtk/GTKPasteboardSync.h"
#include "platform/ui/gtk/GTKViewMirror.h"
#include "platform/ui/gtk/GTKWindowPlace.h"
#include "platform/ui/gtk/PangoTextMeasurer.h"
#include "platform/web/WebView.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ranges>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

GQuark mirrorQuark()
{
    static GQuark quark = g_quark_from_static_string("vu-view-mirror");
    return quark;
}

// The presenter of the window a surface shows.
GQuark presenterQuark()
{
    static GQuark quark = g_quark_from_static_string("vu-window-presenter");
    return quark;
}

enum class PresentationKind { Alert, Picker, Popover, Sheet };

PresentationKind presentationKind(ViewController& controller, const Window& window)
{
    if (dynamic_cast<AlertController*>(&controller))
        return PresentationKind::Alert;
    if (dynamic_cast<FilePickerViewController*>(&controller))
        return PresentationKind::Picker;
    if (controller.modalPresentationStyle() == ModalPresentationStyle::Popover
        && controller.presentationController().adaptedStyle(window.traitCollection()) == ModalPresentationStyle::Popover)
        return PresentationKind::Popover;
    return PresentationKind::Sheet;
}

// The buttons GDK numbers 8 and 9 on a mouse with side buttons.
constexpr guint kMouseBackButton = 8;
constexpr guint kMouseForwardButton = 9;

Rect rectInParent(Rect frame, Point origin)
{
    return { { frame.origin.x - origin.x, frame.origin.y - origin.y }, frame.size };
}

} // namespace

class GTKWindowPresenter::Impl final : public MirrorContext {
public:
    GtkWidget* nativeWidget() const { return m_nativeWindow.get() ? GTK_WIDGET(m_nativeWindow.get()) : nullptr; }
    Impl(GTKWindowPresenter& owner, Window& window)
        : m_owner(owner)
        , m_window(window)
    {
    }

    ~Impl()
    {
        // The window, its popovers and dialogs, and their controllers may outlive the presenter
        // (GTK holds them while it ends them): none of them calls it from here on.
        m_signals.disconnectAll();
        if (m_idleSource)
            g_source_remove(m_idleSource);
        if (m_closeSource)
            g_source_remove(m_closeSource);
        if (m_nativeWindow) {
            if (auto* surface = gtk_native_get_surface(GTK_NATIVE(m_nativeWindow.get())))
                g_object_set_qdata(G_OBJECT(surface), presenterQuark(), nullptr);
        }
        closeInputAccessory();
        closePresentations();
        m_navigationBars.clear();
        if (auto* root = widgetFor(m_window))
            setSizeHandler(root, nullptr);
        // The focus leaves while every mirror is whole, not piecemeal as they go in no order.
        if (auto* native = m_nativeWindow.get()) {
            gtk_root_set_focus(GTK_ROOT(native), nullptr);
            // None of its popovers outlives it, waiting for the pointer to leave: they go while
            // they are still in it, before the mirrors take their parents along.
            unparentClosedPopoversIn(GTK_WIDGET(native));
        }
        m_mirrors.clear();
        if (auto* native = m_nativeWindow.get())
            gtk_window_destroy(native);
    }

    void start()
    {
        installPangoTextMeasurer();
        m_pasteboardSync = GTKPasteboardSync::shared();
        m_nativeWindow = GObjectPtr<GtkWindow>::retain(GTK_WINDOW(gtk_window_new()));
        auto* native = m_nativeWindow.get();
        auto placement = storedPlacement();
        if (placement)
            m_window.setFrame({ m_window.frame().origin, placement->size });
        auto size = m_window.bounds().size;
        gtk_window_set_default_size(native, static_cast<int>(size.width), static_cast<int>(size.height));
        if (placement && placement->isMaximized)
            gtk_window_maximize(native);
        showSceneTitle();
        if (m_window.isFullscreen())
            showFullscreen();
        m_signals.connect(native, "close-request", G_CALLBACK(closeRequested), this);
        m_signals.connect(native, "notify::is-active", G_CALLBACK(activeChanged), this);
        addKeyAndEventControllers(GTK_WIDGET(native));

        m_window.setSystemUserInterfaceStyle(desktopStyle());
        showStyleInGTK();
        auto& root = makeMirror(m_window, nullptr);
        gtk_window_set_child(native, root.widget());
        addPointerGestures(root.widget());
        // Whatever gives the window another size (a person's drag, maximising, fullscreen, a
        // new scale), the screens are laid out for the room the window's content has.
        setSizeHandler(root.widget(), [this](Size size) { windowSizeChanged(size); });
        m_window.setChangeObserver(&m_owner);
        fullRefresh(m_window);
        finishFlush();
        gtk_window_present(native);
        followClosesSetAside();
        // A question asked before the window was shown (a protected user's password at start) was
        // shown first: shown again, it stands over the window under a window manager as well.
        for (auto& shown : m_presentations) {
            if (shown.kind == PresentationKind::Alert && shown.surface)
                gtk_window_present(GTK_WINDOW(shown.surface.get()));
        }
        showChangesInNextFrame();
        if (placement && placement->origin)
            moveWindow(native, *placement->origin);
        m_signals.connect(native, "notify::maximized", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
            static_cast<Impl*>(data)->keepPlacement();
        }), this);
        // On a screen of another scale the pictures are drawn again at its pixel density (the
        // size the window then gets reaches the screens through its root's size).
        m_signals.connect(native, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
            auto& self = *static_cast<Impl*>(data);
            self.fullRefresh(self.m_window);
        }), this);
    }

    GtkWindow* nativeWindow() const { return m_nativeWindow.get(); }

    // The window manager makes the window fill the screen, or gives it back its place.
    void showFullscreen()
    {
        if (!m_nativeWindow)
            return;
        if (m_window.isFullscreen())
            gtk_window_fullscreen(m_nativeWindow.get());
        else
            gtk_window_unfullscreen(m_nativeWindow.get());
    }

    GtkFileChooser* fileChooser() const
    {
        for (auto& shown : m_presentations) {
            if (shown.chooser)
                return GTK_FILE_CHOOSER(shown.chooser.get());
        }
        return nullptr;
    }

    // The title bar shows the scene's title with its subtitle: "Ann — 2 Tabs: First, Second".
    void showSceneTitle()
    {
        auto* scene = m_window.windowScene();
        if (!m_nativeWindow || !scene)
            return;
        std::string text = scene->title();
        if (!scene->subtitle().empty())
            text += (text.empty() ? "" : " — ") + scene->subtitle();
        gtk_window_set_title(m_nativeWindow.get(), text.empty() ? nullptr : text.c_str());
    }

    GtkWidget* widgetFor(const View& view) const
    {
        auto found = m_mirrors.find(&view);
        return found == m_mirrors.end() || found->second->isParked ? nullptr : found->second->widget();
    }

    std::size_t mirrorCount() const { return m_mirrors.size(); }
    std::size_t fullRefreshCount() const { return m_fullRefreshCount; }

    void noteChange(View& view, ViewChanges changes)
    {
        // The window itself tells of a new scene title.
        if (&view == &m_window && (changes & kViewChangeText))
            showSceneTitle();
        if (&view == &m_window && (changes & kViewChangeFullscreen))
            showFullscreen();
        auto& pending = m_dirty[&view];
        pending.changes |= changes;
        if (changes & kViewChangeWindow)
            pending.joinedWindowAt = ++m_refreshClock;
        if (pending.view.expired() || pending.view.lock().get() != &view)
            pending.view = view.sharedView();
        scheduleFlush();
    }

    void flush()
    {
        if (m_flushing)
            return;
        if (m_idleSource) {
            g_source_remove(m_idleSource);
            m_idleSource = 0;
        }
        m_flushing = true;
        m_window.layoutIfNeeded();
        // Showing a change may lay out again (a label measured anew); a few rounds settle it.
        for (int round = 0; round < 4 && !m_dirty.empty(); ++round)
            applyChanges(std::exchange(m_dirty, {}));
        finishFlush();
        followFirstResponder();
        m_flushing = false;
        if (!m_dirty.empty())
            scheduleFlush();
    }

    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    // MirrorContext
    bool isApplyingModel() const override { return m_applying; }
    void showMenu(std::shared_ptr<Menu> menu, GtkWidget* anchor, Rect rect) override { showMenuPopover(std::move(menu), anchor, rect); }

    // The input accessory view of the focused field: under the field, in a popover that takes
    // no focus, for as long as the field has the focus.
    void inputFocusEntered(View& field, std::shared_ptr<View> accessory) override
    {
        closeInputAccessory();
        auto* fieldWidget = widgetFor(field);
        auto* root = widgetFor(m_window);
        if (!accessory || !fieldWidget || !root || gtk_widget_get_native(fieldWidget) != GTK_NATIVE(m_nativeWindow.get()))
            return;
        // Sized as the system sizes one: as wide as the field, its own height (a bar's, if none).
        auto size = accessory->frame().size;
        accessory->setFrame({ {}, { size.width >= 1 ? size.width : field.bounds().width(), size.height >= 1 ? size.height : 44 } });
        accessory->layoutIfNeeded();
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(fieldWidget, root, &bounds))
            return;
        auto& content = detachedRoot(*accessory);
        auto* popover = gtk_popover_new();
        gtk_popover_set_child(GTK_POPOVER(popover), content.widget());
        addPointerGestures(content.widget());
        gtk_popover_set_autohide(GTK_POPOVER(popover), FALSE);
        gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
        gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
        gtk_widget_set_can_focus(popover, FALSE);
        gtk_widget_set_parent(popover, root);
        GdkRectangle pointing { static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y), std::max(1, static_cast<int>(bounds.size.width)),
            std::max(1, static_cast<int>(bounds.size.height)) };
        gtk_popover_set_pointing_to(GTK_POPOVER(popover), &pointing);
        popUpPopover(GTK_POPOVER(popover));
        m_inputAccessory = { &field, GObjectPtr<GtkWidget>::retain(popover) };
    }

    void inputFocusLeft(const View& field) override
    {
        if (m_inputAccessory.field == &field)
            closeInputAccessory();
    }

    GtkWidget* widgetOf(const View& view) const override { return widgetFor(view); }

private:
    struct Pending {
        std::weak_ptr<View> view;
        ViewChanges changes { 0 };
        // When the view last joined the window, on the clock of the mirrors' full refreshes.
        std::uint64_t joinedWindowAt { 0 };
    };
    struct Presentation {
        std::weak_ptr<ViewController> controller;
        PresentationKind kind;
        GObjectPtr<GtkWidget> surface;
        GObjectPtr<GtkFileChooserNative> chooser;
        GtkWidget* dimming { nullptr };
        // What a sheet stands on: a screen whose views leave their background to the system
        // would otherwise show the window's content through it.
        GtkWidget* backing { nullptr };
        GObjectPtr<GtkCssProvider> backingStyle;
        std::optional<bool> backingIsDark;
    };

    struct ApplyingModel {
        explicit ApplyingModel(bool& flag)
            : m_flag(flag)
            , m_previous(std::exchange(flag, true))
        {
        }
        ~ApplyingModel() { m_flag = m_previous; }
        bool& m_flag;
        bool m_previous;
    };

    // GTK may draw a frame while changes wait for their idle turn (the window's first frame,
    // drawn as the loop starts, comes before it): they go into that frame, which would otherwise
    // show the window as it was and be drawn again at once.
    void showChangesInNextFrame()
    {
        auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(m_nativeWindow.get()));
        if (!clock)
            return;
        m_frameClock = GObjectPtr<GdkFrameClock>::retain(clock);
        m_signals.connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            auto& self = *static_cast<Impl*>(data);
            if (self.m_idleSource)
                self.flush();
        }), this);
    }

    void scheduleFlush()
    {
        if (m_idleSource || m_flushing)
            return;
        // Ahead of GTK's layout and drawing of the same turn.
        m_idleSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer data) -> gboolean {
            auto& self = *static_cast<Impl*>(data);
            self.m_idleSource = 0;
            self.flush();
            return G_SOURCE_REMOVE;
        }, this, nullptr);
    }

    void applyChanges(std::unordered_map<const View*, Pending> batch)
    {
        ApplyingModel applying(m_applying);
        for (auto& [key, pending] : batch) {
            if (!(pending.changes & kViewChangeSubviews))
                continue;
            auto view = pending.view.lock();
            auto* mirror = liveMirror(key, view.get());
            if (mirror && mirror->needsHolder(*view))
                mirror = remakeMirror(*view, *mirror);
            if (mirror && !mirror->isParked)
                syncChildren(*view, *mirror);
        }
        for (auto& [key, pending] : batch) {
            auto view = pending.view.lock();
            auto* mirror = liveMirror(key, view.get());
            if (!mirror || mirror->isParked)
                continue;
            // A view that joined the window is shown whole, unless its mirror was shown whole
            // since (made for it by its superview's new subviews, or within a refreshed
            // subtree): everything that changed after that is among its other changes.
            if ((pending.changes & kViewChangeWindow) && mirror->refreshedAt < pending.joinedWindowAt) {
                fullRefresh(*view);
                place(*view, *mirror);
                continue;
            }
            auto changes = pending.changes & ~(kViewChangeSubviews | kViewChangeWindow);
            if (!changes)
                continue;
            if (key == &m_window && (changes & kViewChangeColors))
                showStyleInGTK();
            mirror->update(*view, changes);
            if (changes & kViewChangeHidden)
                placeParentControl(*mirror);
            if (changes & kViewChangeInteractions)
                attachDragAndDrop(mirror->widget(), *view, *this);
            if (changes & kViewChangeFrame)
                place(*view, *mirror);
            if (changes & (kViewChangeFrame | kViewChangeContentOffset))
                placeChildren(*view, *mirror);
        }
    }

    void finishFlush()
    {
        ApplyingModel applying(m_applying);
        sweepParked();
        // A presentation opened now shows its navigation bar in the same pass: no later change
        // may come to add it.
        syncPresentations();
        syncNavigationBars();
    }

    // The model moves the keyboard focus itself (an address field that opens the address entry
    // makes the entry's field the first responder): the chosen field's widget takes GTK's focus,
    // or what a person types goes on to the widget clicked last. Only a new choice moves it, so
    // a person's own move of GTK's focus stays. Not while applying the model: taking the focus
    // is the field's beginning to edit, with its input accessory.
    void followFirstResponder()
    {
        auto* responder = m_window.firstResponder();
        if (responder == m_followedResponder.lock().get())
            return;
        auto* view = dynamic_cast<View*>(responder);
        auto found = view ? m_mirrors.find(view) : m_mirrors.end();
        if (view && (found == m_mirrors.end() || found->second->isParked))
            return; // shown at a later flush
        m_followedResponder = responder ? responder->weak_from_this() : std::weak_ptr<Responder> {};
        if (!view)
            return;
        auto* control = found->second->focusWidget();
        if (control && !gtk_widget_has_focus(control))
            gtk_widget_grab_focus(control);
    }

    // The tree of mirrors.

    ViewMirror* liveMirror(const View* key, View* view)
    {
        auto found = m_mirrors.find(key);
        if (found == m_mirrors.end())
            return nullptr;
        if (!view || found->second->view().get() != view) {
            destroyMirror(key);
            return nullptr;
        }
        return found->second.get();
    }

    ViewMirror& makeMirror(View& view, const View* parent)
    {
        auto mirror = ViewMirror::make(view, *this);
        g_object_set_qdata(G_OBJECT(mirror->widget()), mirrorQuark(), mirror.get());
        mirror->parentKey = parent;
        if (dynamic_cast<NavigationController*>(view.viewController()))
            m_navigationViews.insert(&view);
        attachDragAndDrop(mirror->widget(), view, *this);
        auto& stored = *mirror;
        m_mirrors[&view] = std::move(mirror);
        return stored;
    }

    // A control that gained its first subviews gets a mirror that holds them; the superview
    // makes it as it makes any new subview's. Nothing while the view has no superview's mirror.
    ViewMirror* remakeMirror(View& view, ViewMirror& mirror)
    {
        auto parent = m_mirrors.find(mirror.parentKey);
        auto parentView = parent == m_mirrors.end() ? nullptr : parent->second->view();
        if (!parentView || parent->second->isParked)
            return &mirror;
        destroyMirror(&view);
        syncChildren(*parentView, *parent->second);
        return liveMirror(&view, &view);
    }

    void destroyMirror(const View* key)
    {
        auto found = m_mirrors.find(key);
        if (found == m_mirrors.end())
            return;
        if (m_inputAccessory.field == key)
            closeInputAccessory();
        auto children = found->second->children;
        for (auto* child : children) {
            auto childMirror = m_mirrors.find(child);
            if (childMirror != m_mirrors.end() && childMirror->second->parentKey == key)
                destroyMirror(child);
        }
        // While the mirror is whole: its focus handlers may run.
        releaseFocusWithin(found->second->widget());
        m_navigationBars.erase(key);
        m_mirrors.erase(key);
        m_parked.erase(key);
        m_navigationViews.erase(key);
    }

    // Everything about the view and its subtree, as when it first appears.
    void fullRefresh(View& view)
    {
        auto* mirror = liveMirror(&view, &view);
        if (!mirror)
            return;
        ApplyingModel applying(m_applying);
        mirror->refreshedAt = ++m_refreshClock;
        ++m_fullRefreshCount;
        mirror->update(view, ~ViewChanges(0));
        syncChildren(view, *mirror, true);
    }

    static bool isShownInline(View& subview, const Window& window)
    {
        auto* controller = subview.viewController();
        if (!controller || !controller->presentingViewController() || subview.superview() != &window)
            return true;
        return presentationKind(*controller, window) == PresentationKind::Sheet;
    }

    // Brings the widgets of the subviews in line with the subviews; new ones (and all, when
    // refreshing a subtree) are shown whole.
    void syncChildren(View& view, ViewMirror& mirror, bool refreshAll = false)
    {
        auto* container = mirror.childContainer();
        if (!container)
            return;
        std::vector<const View*> shown;
        GtkWidget* previous = mirror.belowSubviews();
        for (auto& subview : view.subviews()) {
            if (&view == &m_window && !isShownInline(*subview, m_window))
                continue;
            auto* child = liveMirror(subview.get(), subview.get());
            bool fresh = !child;
            if (fresh)
                child = &makeMirror(*subview, &view);
            else if (child->parentKey != &view || child->isParked) {
                detachFromParent(*child);
                child->parentKey = &view;
                child->isParked = false;
                m_parked.erase(child->key());
                fresh = true;
            }
            auto* widget = child->widget();
            if (gtk_widget_get_parent(widget) != container) {
                if (gtk_widget_get_parent(widget)) {
                    releaseFocusWithin(widget);
                    gtk_widget_unparent(widget);
                }
                gtk_widget_insert_after(widget, container, previous);
            } else if (gtk_widget_get_prev_sibling(widget) != previous)
                gtk_widget_insert_after(widget, container, previous);
            previous = widget;
            if (fresh || refreshAll)
                fullRefresh(*subview);
            place(*subview, *child);
            shown.push_back(subview.get());
        }
        for (auto* old : mirror.children) {
            if (std::ranges::find(shown, old) != shown.end())
                continue;
            auto found = m_mirrors.find(old);
            if (found != m_mirrors.end() && found->second->parentKey == &view)
                park(*found->second);
        }
        mirror.children = std::move(shown);
        for (auto* overlay : mirror.overlayWidgets())
            gtk_widget_insert_before(overlay, container, nullptr);
    }

    void detachFromParent(ViewMirror& mirror)
    {
        if (auto parent = m_mirrors.find(mirror.parentKey); parent != m_mirrors.end())
            std::erase(parent->second->children, mirror.key());
    }

    // A view that left its superview keeps its widgets for a while: a table's cell comes back
    // when it is reused, so scrolling makes no new widgets.
    void park(ViewMirror& mirror)
    {
        if (auto* parent = gtk_widget_get_parent(mirror.widget()); parent && !GTK_IS_WINDOW(parent) && !GTK_IS_POPOVER(parent)) {
            releaseFocusWithin(mirror.widget());
            gtk_widget_unparent(mirror.widget());
        }
        mirror.isParked = true;
        mirror.parentKey = nullptr;
        m_parked.insert(mirror.key());
    }

    void sweepParked()
    {
        std::vector<const View*> gone;
        for (auto* key : m_parked) {
            auto& mirror = m_mirrors.at(key);
            auto view = mirror->view();
            // Kept while the view waits outside any superview (a cell kept for reuse).
            if (!view || view->superview())
                gone.push_back(key);
        }
        for (auto* key : gone)
            destroyMirror(key);
    }

    void place(View& view, ViewMirror& mirror)
    {
        auto parent = m_mirrors.find(mirror.parentKey);
        if (parent == m_mirrors.end()) {
            if (&view == &m_window)
                return;
            gtk_widget_set_size_request(mirror.widget(), static_cast<int>(view.frame().width()), static_cast<int>(view.frame().height()));
            // A popover's content that changes its size may take it past the window's edge.
            if (auto* popover = gtk_widget_get_ancestor(mirror.widget(), GTK_TYPE_POPOVER))
                keepPopoverInWindow(GTK_POPOVER(popover));
            return;
        }
        auto parentView = parent->second->view();
        if (!parentView)
            return;
        setChildRect(mirror.widget(), rectInParent(view.frame(), parent->second->childOrigin(*parentView)));
        parent->second->placeControl(*parentView);
    }

    void placeParentControl(ViewMirror& mirror)
    {
        auto parent = m_mirrors.find(mirror.parentKey);
        if (parent == m_mirrors.end())
            return;
        if (auto parentView = parent->second->view())
            parent->second->placeControl(*parentView);
    }

    void placeChildren(View& view, ViewMirror& mirror)
    {
        for (auto* child : mirror.children) {
            auto found = m_mirrors.find(child);
            if (found == m_mirrors.end())
                continue;
            if (auto childView = found->second->view())
                place(*childView, *found->second);
        }
        if (auto* bar = navigationBarOf(view))
            setChildRect(bar->widget(), { {}, { view.bounds().width(), bar->height() } });
    }

    // Navigation bars: drawn for every navigation controller's view, from its top screen.

    GTKNavigationBar* navigationBarOf(const View& view)
    {
        auto found = m_navigationBars.find(&view);
        return found == m_navigationBars.end() ? nullptr : found->second.get();
    }

    void syncNavigationBars()
    {
        std::erase_if(m_navigationBars, [&](auto& entry) {
            auto mirror = m_mirrors.find(entry.first);
            return mirror == m_mirrors.end() || mirror->second->isParked;
        });
        for (auto* key : m_navigationViews) {
            auto& mirror = m_mirrors.at(key);
            if (mirror->isParked)
                continue;
            auto view = mirror->view();
            auto* navigation = view ? dynamic_cast<NavigationController*>(view->viewController()) : nullptr;
            if (!navigation)
                continue;
            auto& bar = m_navigationBars[key];
            if (!bar) {
                bar = std::make_unique<GTKNavigationBar>(*navigation);
                gtk_widget_insert_before(bar->widget(), mirror->widget(), nullptr);
            }
            bar->update();
            setChildRect(bar->widget(), { {}, { view->bounds().width(), bar->height() } });
            placeChildren(*view, *mirror);
        }
    }

    // Presentations that are not a sheet in the window: alerts, pickers and popovers.

    void syncPresentations()
    {
        std::vector<ViewController*> presented;
        for (auto* controller = m_window.rootViewController(); controller && controller->presentedViewController();) {
            controller = controller->presentedViewController();
            presented.push_back(controller);
        }
        // Those no longer presented go first. A question that had the keyboard gives it back to
        // the window that asked: a window manager (or none) may leave no window with it.
        bool givesKeyboardBack = false;
        std::erase_if(m_presentations, [&](Presentation& shown) {
            auto controller = shown.controller.lock();
            if (controller && std::ranges::find(presented, controller.get()) != presented.end())
                return false;
            givesKeyboardBack = givesKeyboardBack || (shown.kind == PresentationKind::Alert && shown.surface && gtk_window_is_active(GTK_WINDOW(shown.surface.get())));
            closePresentation(shown);
            return true;
        });
        if (givesKeyboardBack && gtk_widget_get_visible(GTK_WIDGET(m_nativeWindow.get())))
            gtk_window_present(m_nativeWindow.get());
        // Before an alert opens: a popover under it steps aside first.
        auto underAlert = alertsAbove(presented);
        holdPopoversUnderAlerts(presented, underAlert);
        for (std::size_t index = 0; index < presented.size(); ++index) {
            auto owned = presented[index]->sharedController();
            bool known = std::ranges::any_of(m_presentations, [&](auto& shown) { return shown.controller.lock() == owned; });
            if (!known)
                openPresentation(*presented[index], underAlert[index]);
        }
        for (auto& shown : m_presentations) {
            if (shown.kind == PresentationKind::Sheet) {
                placeDimming(shown);
                placeBacking(shown);
            }
            auto controller = shown.controller.lock();
            if (shown.kind == PresentationKind::Alert && shown.surface && controller)
                showAlertMessage(static_cast<AlertController&>(*controller), shown.surface.get());
        }
        holdWindowUnderQuestions();
    }

    // A question that holds the window takes its input, but GTK still shows the tooltip of what
    // the pointer rests on in the window (the button that asked the question, as a rule), and at
    // the question's next key press moves that shown tooltip onto the question's surface at the
    // place it had in the window: beside the question, or past the screen's edge, where GDK finds
    // no monitor for it and complains. While a question holds the window, nothing in the window is
    // under the pointer: a tooltip shown goes at once, and none comes until the question is answered.
    void holdWindowUnderQuestions()
    {
        bool held = std::ranges::any_of(m_presentations, [](const Presentation& shown) {
            auto controller = shown.controller.lock();
            return shown.kind == PresentationKind::Alert && shown.surface && controller
                && static_cast<AlertController&>(*controller).holdsWindow();
        });
        auto* content = m_nativeWindow ? gtk_window_get_child(m_nativeWindow.get()) : nullptr;
        if (!content || gtk_widget_get_can_target(content) == !held)
            return;
        gtk_widget_set_can_target(content, !held);
        // As if the pointer moved: GTK looks again for a tooltip under it and finds none.
        if (held)
            gtk_widget_trigger_tooltip_query(content);
    }

    // The alert's message as it is now: a progress alert changes it while it is shown.
    static void showAlertMessage(const AlertController& alert, GtkWidget* dialog)
    {
        auto* label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "vu-message"));
        if (!label)
            return;
        const auto& message = alert.message();
        if (message && gtk_label_get_text(GTK_LABEL(label)) != *message)
            gtk_label_set_text(GTK_LABEL(label), message->c_str());
        gtk_widget_set_visible(label, message.has_value());
    }

    // Whether an alert is presented above each of the presented screens.
    std::vector<bool> alertsAbove(const std::vector<ViewController*>& presented) const
    {
        std::vector<bool> above(presented.size(), false);
        bool alert = false;
        for (std::size_t index = presented.size(); index-- > 0;) {
            above[index] = alert;
            alert = alert || presentationKind(*presented[index], m_window) == PresentationKind::Alert;
        }
        return above;
    }

    // A popover's surface is a popup, and an X11 window manager stacks every popup over the
    // windows it manages, an alert's among them: an alert asked from a popover would stand half
    // under it. While an alert is asked, the popovers under it step aside (their screens stay
    // presented, and a click on the alert closes none of them); they come back once it is answered.
    void holdPopoversUnderAlerts(const std::vector<ViewController*>& presented, const std::vector<bool>& underAlert)
    {
        for (auto& shown : m_presentations) {
            auto controller = shown.controller.lock();
            auto found = std::ranges::find(presented, controller.get());
            if (shown.kind == PresentationKind::Popover && shown.surface && found != presented.end())
                setPopoverHeld(GTK_POPOVER(shown.surface.get()), underAlert[static_cast<std::size_t>(found - presented.begin())]);
        }
    }

    static bool isPopoverHeld(GtkPopover* popover) { return g_object_get_data(G_OBJECT(popover), "vu-held-under-alert"); }

    void setPopoverHeld(GtkPopover* popover, bool held)
    {
        if (isPopoverHeld(popover) == held)
            return;
        g_object_set_data(G_OBJECT(popover), "vu-held-under-alert", held ? popover : nullptr);
        // Its close is no dismissal of its screen.
        g_signal_handlers_block_by_func(popover, reinterpret_cast<gpointer>(popoverClosed), this);
        if (held)
            gtk_popover_popdown(popover);
        else {
            popUpPopover(popover);
            keepPopoverInWindow(popover);
        }
        g_signal_handlers_unblock_by_func(popover, reinterpret_cast<gpointer>(popoverClosed), this);
    }

    void openPresentation(ViewController& controller, bool underAlert)
    {
        Presentation shown { controller.sharedController(), presentationKind(controller, m_window), {}, {}, nullptr, nullptr, {}, {} };
        switch (shown.kind) {
        case PresentationKind::Alert:
            shown.surface = makeAlertWindow(static_cast<AlertController&>(controller));
            break;
        case PresentationKind::Picker:
            shown.chooser = makeFileChooser(static_cast<FilePickerViewController&>(controller));
            break;
        case PresentationKind::Popover:
            shown.surface = makePopover(controller, underAlert);
            break;
        case PresentationKind::Sheet:
            if (controller.view().frame() != m_window.bounds())
                shown.dimming = makeDimming(controller);
            if (standsOnABacking(controller))
                shown.backing = frameWidgetNew();
            break;
        }
        m_presentations.push_back(std::move(shown));
    }

    void closePresentation(Presentation& shown)
    {
        if (shown.dimming)
            gtk_widget_unparent(shown.dimming);
        if (shown.backing) {
            // Never placed, it is still floating and nothing else would let it go.
            if (gtk_widget_get_parent(shown.backing))
                gtk_widget_unparent(shown.backing);
            else
                g_object_unref(g_object_ref_sink(shown.backing));
        }
        if (shown.chooser) {
            g_signal_handlers_disconnect_by_data(shown.chooser.get(), this);
            gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(shown.chooser.get()));
        }
        if (auto* surface = shown.surface.get()) {
            g_signal_handlers_disconnect_by_data(surface, this);
            if (GTK_IS_POPOVER(surface)) {
                // GTK pops a popover down itself on Escape or a click outside, and the window
                // may still hold it as what the pointer is over when the screen is dismissed
                // after: its next layout asks that widget's surface for a motion event, and an
                // unparented popover has none (a crash when the outer of two nested popovers
                // closed so). The popover gives its content back now and leaves its parent once
                // GTK is done with the close and the pointer is counted out of it, as a menu
                // popover does. The window's focus leaves it first, or the popover would never
                // be let go.
                handFocusToParent(surface);
                gtk_popover_popdown(GTK_POPOVER(surface));
                if (auto* child = gtk_popover_get_child(GTK_POPOVER(surface))) {
                    g_object_ref(child);
                    gtk_popover_set_child(GTK_POPOVER(surface), nullptr);
                    releaseDetachedRoot(child);
                    g_object_unref(child);
                }
                unparentClosedPopover(surface);
            } else {
                releaseDetachedRootsIn(surface);
                gtk_window_destroy(GTK_WINDOW(surface));
            }
        }
    }

    void closeInputAccessory()
    {
        auto accessory = std::exchange(m_inputAccessory, {});
        auto& popover = accessory.popover;
        if (!popover)
            return;
        if (auto* child = gtk_popover_get_child(GTK_POPOVER(popover.get())))
            releaseDetachedRoot(child);
        // A closing popover hands the focus to the first focusable widget of the window, which
        // no person chose: a field that acts on being focused (an address field that opens the
        // address entry) would act. The focus stays where it was, and leaves a field that is
        // going away.
        auto* root = GTK_ROOT(m_nativeWindow.get());
        // Held: a focus inside the popover goes with it.
        auto focus = GObjectPtr<GtkWidget>::retain(gtk_root_get_focus(root));
        auto* field = accessory.field ? widgetFor(*accessory.field) : nullptr;
        ApplyingModel applying(m_applying);
        gtk_popover_popdown(GTK_POPOVER(popover.get()));
        gtk_widget_unparent(popover.get());
        if (gtk_root_get_focus(root) == focus.get())
            return;
        bool keeps = focus && gtk_widget_get_root(focus.get()) == root
            && !(field && (focus.get() == field || gtk_widget_is_ancestor(focus.get(), field)));
        gtk_root_set_focus(root, keeps ? focus.get() : nullptr);
    }

    void closePresentations()
    {
        for (auto& shown : m_presentations)
            closePresentation(shown);
        m_presentations.clear();
    }

    // A view shown outside the window's tree of widgets (a popover's content, an alert's field).
    ViewMirror& detachedRoot(View& view)
    {
        auto* mirror = liveMirror(&view, &view);
        if (mirror)
            park(*mirror);
        else
            mirror = &makeMirror(view, nullptr);
        mirror->isParked = false;
        m_parked.erase(&view);
        fullRefresh(view);
        place(view, *mirror);
        return *mirror;
    }

    void releaseDetachedRoot(GtkWidget* widget)
    {
        auto* mirror = static_cast<ViewMirror*>(g_object_get_qdata(G_OBJECT(widget), mirrorQuark()));
        if (mirror)
            destroyMirror(mirror->key());
    }

    void releaseDetachedRootsIn(GtkWidget* widget)
    {
        for (auto* child = gtk_widget_get_first_child(widget); child;) {
            auto* next = gtk_widget_get_next_sibling(child);
            if (g_object_get_qdata(G_OBJECT(child), mirrorQuark()))
                releaseDetachedRoot(child);
            else
                releaseDetachedRootsIn(child);
            child = next;
        }
    }

    GtkWidget* makeDimming(ViewController& controller)
    {
        auto* dimming = frameWidgetNew();
        gtk_widget_add_css_class(dimming, "vu-dimming");
        auto* root = widgetFor(m_window);
        auto* sheet = widgetFor(controller.view());
        gtk_widget_insert_before(dimming, root, sheet && gtk_widget_get_parent(sheet) == root ? sheet : nullptr);
        auto* style = gtk_css_provider_new();
        gtk_css_provider_load_from_data(style, "* { background-color: rgba(0,0,0,0.3); }", -1);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(gtk_widget_get_style_context(dimming), GTK_STYLE_PROVIDER(style), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(style);
        // A tap outside the sheet closes it, as on the system, when its delegate lets it.
        auto* click = gtk_gesture_click_new();
        g_object_set_data(G_OBJECT(click), "vu-controller", &controller);
        m_signals.connect(click, "released", G_CALLBACK(dimmingTapped), this);
        gtk_widget_add_controller(dimming, GTK_EVENT_CONTROLLER(click));
        return dimming;
    }

    static void dimmingTapped(GtkGestureClick* gesture, int, double, double, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        auto* controller = static_cast<ViewController*>(g_object_get_data(G_OBJECT(gesture), "vu-controller"));
        for (auto& shown : self.m_presentations) {
            if (auto owned = shown.controller.lock(); owned.get() == controller) {
                owned->presentationController().userDismiss();
                return;
            }
        }
    }

    void placeDimming(Presentation& shown)
    {
        if (!shown.dimming)
            return;
        setChildRect(shown.dimming, m_window.bounds());
        auto controller = shown.controller.lock();
        auto* sheet = controller ? widgetFor(controller->view()) : nullptr;
        if (sheet && gtk_widget_get_parent(sheet) == gtk_widget_get_parent(shown.dimming))
            gtk_widget_insert_before(shown.dimming, gtk_widget_get_parent(sheet), sheet);
    }

    // The sheets the system draws on a background of its own; the styles that show the
    // presenting screen around or through the presented one stand on nothing.
    bool standsOnABacking(ViewController& controller) const
    {
        switch (controller.presentationController().adaptedStyle(m_window.traitCollection())) {
        case ModalPresentationStyle::Automatic:
        case ModalPresentationStyle::FullScreen:
        case ModalPresentationStyle::PageSheet:
        case ModalPresentationStyle::FormSheet:
        case ModalPresentationStyle::CurrentContext:
            return true;
        case ModalPresentationStyle::None:
        case ModalPresentationStyle::Custom:
        case ModalPresentationStyle::OverFullScreen:
        case ModalPresentationStyle::OverCurrentContext:
        case ModalPresentationStyle::Popover:
            return false;
        }
        return false;
    }

    // Right under the sheet, where the sheet stands, in the window's background colour.
    void placeBacking(Presentation& shown)
    {
        auto controller = shown.controller.lock();
        auto* sheet = controller ? widgetFor(controller->view()) : nullptr;
        if (!shown.backing || !sheet)
            return;
        auto* parent = gtk_widget_get_parent(sheet);
        if (gtk_widget_get_parent(shown.backing) != parent || gtk_widget_get_next_sibling(shown.backing) != sheet) {
            // Held while it moves: its old parent lets go of it first.
            g_object_ref(shown.backing);
            if (gtk_widget_get_parent(shown.backing))
                gtk_widget_unparent(shown.backing);
            gtk_widget_insert_before(shown.backing, parent, sheet);
            g_object_unref(shown.backing);
        }
        setChildRect(shown.backing, controller->view().frame());
        if (shown.backingIsDark == isDark())
            return;
        shown.backingIsDark = isDark();
        auto opaque = Color::systemBackground().resolved(isDark()).withAlphaComponent(1);
        auto* context = gtk_widget_get_style_context(shown.backing);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (shown.backingStyle)
            gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(shown.backingStyle.get()));
        shown.backingStyle = ViewMirror::sharedStyle("* { background-color: " + ViewMirror::cssColor(opaque) + "; }");
        gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(shown.backingStyle.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    bool isDark() const { return m_window.traitCollection().userInterfaceStyle == UserInterfaceStyle::Dark; }

    // The desktop's style: its settings portal's preference once known, else GTK's as it was
    // when the program started, before any window asked GTK for its own (a theme that prefers or
    // is named dark).
    static UserInterfaceStyle desktopStyle()
    {
        if (auto dark = DesktopAppearance::shared().prefersDark())
            return *dark ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light;
        static const UserInterfaceStyle style = [] {
            auto* settings = gtk_settings_get_default();
            if (!settings)
                return UserInterfaceStyle::Light;
            gboolean prefersDark = FALSE;
            gchar* theme = nullptr;
            g_object_get(settings, "gtk-application-prefer-dark-theme", &prefersDark, "gtk-theme-name", &theme, nullptr);
            bool dark = prefersDark;
            if (theme) {
                gchar* lowered = g_ascii_strdown(theme, -1);
                dark = dark || g_str_has_suffix(lowered, "-dark") || g_str_has_suffix(lowered, ":dark");
                g_free(lowered);
                g_free(theme);
            }
            return dark ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light;
        }();
        return style;
    }

    // GTK draws its own widgets (buttons, fields, lists, the title bar) in its theme's dark
    // variant while the window shows the dark style. The choice is GTK's one for the program,
    // so the window that changed its style last sets it.
    void showStyleInGTK()
    {
        auto* settings = gtk_settings_get_default();
        if (!settings)
            return;
        gboolean prefersDark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefersDark, nullptr);
        if (static_cast<bool>(prefersDark) != isDark())
            g_object_set(settings, "gtk-application-prefer-dark-theme", isDark() ? TRUE : FALSE, nullptr);
    }

    // Where a popover points, in the root widget's coordinates: at its bar button item's button,
    // else at the rectangle of its source view where GTK shows that view (a view inside a
    // scrolled list stands where GTK scrolled it), else where the layout put it.
    std::optional<Rect> popoverAnchor(ViewController& controller)
    {
        auto* popover = controller.popoverPresentationController();
        auto* root = widgetFor(m_window);
        if (!popover || !root)
            return std::nullopt;
        if (auto* item = popover->barButtonItem()) {
            if (auto place = rectInRoot(findBarButton(root, *item)))
                return place;
        }
        auto* source = popover->sourceView();
        if (!source || source->window() != &m_window)
            return std::nullopt;
        auto rect = popover->sourceRect();
        if (auto place = rectInRoot(widgetFor(*source)))
            return Rect { rect.minX() + place->minX(), rect.minY() + place->minY(), rect.width(), rect.height() };
        return source->convertRect(rect, &m_window);
    }

    // Where a widget stands in the root widget's coordinates, also when another popover shows
    // it: that popover's surface is placed over the window, and GTK measures a widget only
    // within its own surface.
    std::optional<Rect> rectInRoot(GtkWidget* widget)
    {
        auto* root = widgetFor(m_window);
        auto* native = widget ? gtk_widget_get_native(widget) : nullptr;
        auto* rootNative = root ? gtk_widget_get_native(root) : nullptr;
        graphene_rect_t bounds;
        if (!native || !rootNative)
            return std::nullopt;
        if (native == rootNative) {
            if (!gtk_widget_compute_bounds(widget, root, &bounds))
                return std::nullopt;
            return Rect { bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height };
        }
        if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds))
            return std::nullopt;
        double x = bounds.origin.x;
        double y = bounds.origin.y;
        double shiftX = 0;
        double shiftY = 0;
        gtk_native_get_surface_transform(native, &shiftX, &shiftY);
        x += shiftX;
        y += shiftY;
        for (auto* surface = gtk_native_get_surface(native); surface && GDK_IS_POPUP(surface);
             surface = gdk_popup_get_parent(GDK_POPUP(surface))) {
            x += gdk_popup_get_position_x(GDK_POPUP(surface));
            y += gdk_popup_get_position_y(GDK_POPUP(surface));
        }
        gtk_native_get_surface_transform(rootNative, &shiftX, &shiftY);
        graphene_point_t origin;
        graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
        if (!gtk_widget_compute_point(root, GTK_WIDGET(rootNative), &zero, &origin))
            return std::nullopt;
        return Rect { x - shiftX - origin.x, y - shiftY - origin.y, bounds.size.width, bounds.size.height };
    }

    GObjectPtr<GtkWidget> makePopover(ViewController& controller, bool heldUnderAlert)
    {
        auto& content = detachedRoot(controller.view());
        auto* popover = gtk_popover_new();
        gtk_popover_set_child(GTK_POPOVER(popover), content.widget());
        addPointerGestures(content.widget());
        auto* root = widgetFor(m_window);
        gtk_widget_set_parent(popover, root);
        auto anchor = popoverAnchor(controller).value_or(Rect { { m_window.bounds().midX(), 0 }, { 1, 1 } });
        GdkRectangle pointing { static_cast<int>(anchor.minX()), static_cast<int>(anchor.minY()), std::max(1, static_cast<int>(anchor.width())),
            std::max(1, static_cast<int>(anchor.height())) };
        gtk_popover_set_pointing_to(GTK_POPOVER(popover), &pointing);
        // On the side the layout chose and cut it to: GTK would otherwise take the side below
        // wherever the screen has room there, also past the window's edge.
        if (auto* placement = controller.popoverPresentationController(); placement && placement->arrowDirection() == kPopoverArrowDown)
            gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_TOP);
        addKeyController(popover);
        auto* presses = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
        m_signals.connect(presses, "event", G_CALLBACK(popoverEvent), this);
        gtk_widget_add_controller(popover, presses);
        g_object_set_data(G_OBJECT(popover), "vu-controller", &controller);
        m_signals.connect(popover, "closed", G_CALLBACK(popoverClosed), this);
        if (heldUnderAlert)
            g_object_set_data(G_OBJECT(popover), "vu-held-under-alert", popover);
        else {
            popUpPopover(GTK_POPOVER(popover));
            keepPopoverInWindow(GTK_POPOVER(popover));
        }
        return GObjectPtr<GtkWidget>::retain(popover);
    }

    // GTK closes a popover on a press outside it and keeps that press: only its release reaches the
    // window. A click so on a button of the window is that button's click as well, once the popover
    // has closed: one click on a screen's close button stores what the popover shows (as every
    // closing does) and closes the screen. A click on anything else, or on what the popover points
    // at, only closes the popover, as before.
    void outsideClickReleased(Point inRoot)
    {
        auto anchor = std::exchange(m_outsideClickAnchor, std::nullopt);
        if (!anchor || anchor->contains(inRoot))
            return;
        auto* button = windowButtonAt(inRoot);
        if (!button)
            return;
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* button = static_cast<GtkWidget*>(data);
                // The button may have gone with the screen the popover closed over.
                if (gtk_widget_get_root(button) && gtk_widget_is_sensitive(button) && gtk_widget_get_mapped(button))
                    gtk_widget_activate(button);
                return G_SOURCE_REMOVE;
            },
            g_object_ref(button), g_object_unref);
    }

    // The button of the window at a point of the root widget, unless a popover stands there.
    GtkWidget* windowButtonAt(Point point)
    {
        auto* root = widgetFor(m_window);
        if (!root || point.x < 0 || point.y < 0 || point.x >= gtk_widget_get_width(root) || point.y >= gtk_widget_get_height(root))
            return nullptr;
        for (auto& shown : m_presentations) {
            auto* popover = shown.kind == PresentationKind::Popover ? shown.surface.get() : nullptr;
            auto place = popover && gtk_widget_get_mapped(popover) ? rectInRoot(popover) : std::nullopt;
            if (place && place->contains(point))
                return nullptr;
        }
        for (auto* widget = gtk_widget_pick(root, point.x, point.y, GTK_PICK_DEFAULT); widget && widget != root;
             widget = gtk_widget_get_parent(widget)) {
            if (GTK_IS_BUTTON(widget))
                return widget;
        }
        return nullptr;
    }

    // A popover that closes at a click outside it holds the pointer while it shows: GDK closes it
    // at a press elsewhere, and the press goes no further. A popover opened over it (a menu of one
    // of its buttons) takes the pointer over, and on X11 its close lets the pointer go instead of
    // giving it back: the popover under it stayed open whatever was clicked, until Escape. GTK
    // then hands a press on the window to the popover it still counts the pointer over. A press
    // from another surface is so one outside: it closes the popovers shown, the last opened first,
    // as GDK would have, and goes no further either.
    static gboolean popoverEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        auto type = gdk_event_get_event_type(event);
        auto* target = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        if (type != GDK_BUTTON_PRESS && type != GDK_TOUCH_BEGIN)
            return FALSE;
        if (gdk_event_get_surface(event) == gtk_native_get_surface(GTK_NATIVE(target)))
            return FALSE;
        std::vector<GObjectPtr<GtkWidget>> open;
        for (auto& shown : self.m_presentations) {
            auto* popover = shown.kind == PresentationKind::Popover ? shown.surface.get() : nullptr;
            if (popover && gtk_widget_get_mapped(popover) && gtk_popover_get_autohide(GTK_POPOVER(popover)))
                open.push_back(GObjectPtr<GtkWidget>::retain(popover));
        }
        for (auto shown = open.rbegin(); shown != open.rend(); ++shown)
            gtk_popover_popdown(GTK_POPOVER(shown->get()));
        return !open.empty();
    }

    static void popoverClosed(GtkPopover* popover, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        auto* controller = static_cast<ViewController*>(g_object_get_data(G_OBJECT(popover), "vu-controller"));
        for (auto& shown : self.m_presentations) {
            if (auto owned = shown.controller.lock(); owned.get() == controller && owned->presentingViewController()) {
                // GTK's own close: a click outside may follow with its release.
                self.m_outsideClickAnchor = self.popoverAnchor(*owned).value_or(Rect {});
                owned->presentationController().userDismiss();
                return;
            }
        }
    }

    GObjectPtr<GtkWidget> makeAlertWindow(AlertController& alert)
    {
        auto* dialog = gtk_window_new();
        gtk_window_set_transient_for(GTK_WINDOW(dialog), m_nativeWindow.get());
        gtk_window_set_modal(GTK_WINDOW(dialog), alert.holdsWindow());
        gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
        gtk_window_set_title(GTK_WINDOW(dialog), alert.title().value_or("").c_str());
        auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        for (auto side : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start, &gtk_widget_set_margin_end })
            side(box, 18);
        if (alert.title()) {
            auto* title = gtk_label_new(alert.title()->c_str());
            gtk_widget_add_css_class(title, "title-4");
            gtk_box_append(GTK_BOX(box), title);
        }
        // Made also without a message, for one that the alert gets while it is shown.
        auto* message = gtk_label_new(nullptr);
        gtk_label_set_wrap(GTK_LABEL(message), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(message), 40);
        gtk_box_append(GTK_BOX(box), message);
        g_object_set_data(G_OBJECT(dialog), "vu-message", message);
        showAlertMessage(alert, dialog);
        for (auto& field : alert.textFields()) {
            if (field->frame().size.width < 1)
                field->setFrame({ {}, { 260, 32 } });
            auto& mirror = detachedRoot(*field);
            gtk_box_append(GTK_BOX(box), mirror.widget());
        }
        auto* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_widget_set_halign(buttons, GTK_ALIGN_END);
        // Return picks the preferred action, else Cancel; with neither it picks nothing, as the
        // first button (which may be any answer) would otherwise have the focus.
        GtkWidget* defaultButton = nullptr;
        for (auto& action : alert.actions()) {
            auto* button = gtk_button_new_with_label(action->title().value_or("").c_str());
            gtk_widget_set_sensitive(button, action->isEnabled());
            if (action->style() == AlertAction::Style::Destructive)
                gtk_widget_add_css_class(button, "destructive-action");
            else if (action.get() == alert.preferredAction())
                gtk_widget_add_css_class(button, "suggested-action");
            if (action.get() == alert.preferredAction() || (!defaultButton && action->style() == AlertAction::Style::Cancel))
                defaultButton = button;
            g_object_set_data(G_OBJECT(button), "vu-action", action.get());
            // The dialog stays until the presenter's next flush after the alert was dismissed
            // (and may then be freed): a click in between finds it gone.
            std::weak_ptr<ViewController> weakAlert = alert.sharedController();
            g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                auto alert = std::static_pointer_cast<AlertController>(static_cast<std::weak_ptr<ViewController>*>(data)->lock());
                if (!alert)
                    return;
                alert->tapAction(*static_cast<AlertAction*>(g_object_get_data(G_OBJECT(button), "vu-action")));
            }), new std::weak_ptr<ViewController>(std::move(weakAlert)),
                [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ViewController>*>(data); }, GConnectFlags(0));
            gtk_box_append(GTK_BOX(buttons), button);
        }
        gtk_box_append(GTK_BOX(box), buttons);
        gtk_window_set_child(GTK_WINDOW(dialog), box);
        gtk_window_set_default_widget(GTK_WINDOW(dialog), defaultButton);
        // A text field takes the focus as GTK gives it; otherwise the default button has it, or,
        // without one, the alert's content, which answers nothing.
        if (alert.textFields().empty()) {
            if (!defaultButton)
                gtk_widget_set_focusable(box, TRUE);
            gtk_window_set_focus(GTK_WINDOW(dialog), defaultButton ? defaultButton : box);
        }
        addKeyAndEventControllers(dialog);
        // The window manager's close button is Escape: the cancel button (a message's only
        // button). A question without one shows none and stays until it is answered. The window
        // goes with the alert's dismissal.
        gtk_window_set_deletable(GTK_WINDOW(dialog), alert.actionOfStyle(AlertAction::Style::Cancel) != nullptr);
        g_signal_connect_data(dialog, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
            auto alert = std::static_pointer_cast<AlertController>(static_cast<std::weak_ptr<ViewController>*>(data)->lock());
            if (auto* cancel = alert ? alert->actionOfStyle(AlertAction::Style::Cancel) : nullptr)
                alert->tapAction(*cancel);
            return TRUE;
        }), new std::weak_ptr<ViewController>(alert.sharedController()),
            [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ViewController>*>(data); }, GConnectFlags(0));
        gtk_window_present(GTK_WINDOW(dialog));
        return GObjectPtr<GtkWidget>::retain(dialog);
    }

    // What a file chooser's filter is called: the desktop's description of the type ("HTML
    // document"), else its file name patterns; never the type's identifier.
    static std::string fileTypeName(std::string_view type, const std::vector<std::string>& patterns)
    {
        auto mime = mimeTypeForType(type);
        if (typeForMIMEType(mime) == type && !mime.starts_with("application/x-vureduvaraz-")) {
            gchar* contentType = g_content_type_from_mime_type(mime.c_str());
            gchar* description = contentType && !g_content_type_is_unknown(contentType) ? g_content_type_get_description(contentType) : nullptr;
            std::string name = description ? description : "";
            g_free(description);
            g_free(contentType);
            if (!name.empty())
                return name;
        }
        std::string name;
        for (auto& pattern : patterns)
            name += (name.empty() ? "" : " ") + pattern;
        return name;
    }

    GObjectPtr<GtkFileChooserNative> makeFileChooser(FilePickerViewController& picker)
    {
        bool folders = picker.isChoosingFolders();
        auto action = folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
        auto* chooser = gtk_file_chooser_native_new(picker.title().value_or("").c_str(), m_nativeWindow.get(), action, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), picker.allowsMultipleSelection());
        if (!folders) {
            for (auto& type : picker.contentTypes()) {
                auto patterns = filenamePatternsForType(type);
                if (patterns.empty())
                    continue;
                auto* filter = gtk_file_filter_new();
                gtk_file_filter_set_name(filter, fileTypeName(type, patterns).c_str());
                for (auto& pattern : patterns)
                    gtk_file_filter_add_pattern(filter, pattern.c_str());
                gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
                g_object_unref(filter);
            }
        }
        auto folder = picker.directoryURL();
        if (!folder && dynamic_cast<PhotoPickerViewController*>(&picker)) {
            if (auto* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES))
                folder = pictures;
        }
        if (folder) {
            auto* file = g_file_new_for_path(folder->c_str());
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), file, nullptr);
            g_object_unref(file);
        }
        g_object_set_data(G_OBJECT(chooser), "vu-picker", &picker);
        m_signals.connect(chooser, "response", G_CALLBACK(chooserResponded), this);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
        return GObjectPtr<GtkFileChooserNative>::adopt(chooser);
    }

    static void chooserResponded(GtkNativeDialog* dialog, int response, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        auto* picker = static_cast<FilePickerViewController*>(g_object_get_data(G_OBJECT(dialog), "vu-picker"));
        std::shared_ptr<ViewController> owned;
        for (auto& shown : self.m_presentations) {
            if (auto controller = shown.controller.lock(); controller.get() == picker)
                owned = controller;
        }
        if (!owned)
            return;
        // The person answered in the chooser: the window that asked has the keyboard again.
        if (gtk_widget_get_visible(GTK_WIDGET(self.m_nativeWindow.get())))
            gtk_window_present(self.m_nativeWindow.get());
        std::vector<std::filesystem::path> paths;
        if (response == GTK_RESPONSE_ACCEPT) {
            auto* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
            for (guint index = 0; index < g_list_model_get_n_items(files); ++index) {
                auto* file = G_FILE(g_list_model_get_item(files, index));
                if (auto* path = g_file_get_path(file)) {
                    paths.emplace_back(path);
                    g_free(path);
                }
                g_object_unref(file);
            }
            g_object_unref(files);
        }
        // A choice the picker refuses (a file of another type) counts as cancelling.
        if (paths.empty() || !picker->userPick(paths))
            picker->userCancel();
    }

    // Input.

    void addKeyAndEventControllers(GtkWidget* native)
    {
        addKeyController(native);
        auto* events = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(events, GTK_PHASE_CAPTURE);
        m_signals.connect(events, "event", G_CALLBACK(rawEvent), this);
        gtk_widget_add_controller(native, events);
    }

    // GTK hands a key to the widgets of the surface that has the keyboard, from that surface's
    // own widget down: a popover's keys never pass the window's widget. A popover takes them as
    // the window does, so its screen's key commands (Escape, Ctrl+W, a pad's digits) answer.
    void addKeyController(GtkWidget* native)
    {
        auto* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        m_signals.connect(keys, "key-pressed", G_CALLBACK(keyPressed), this);
        gtk_widget_add_controller(native, keys);
    }

    static gboolean keyPressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        // A page's find bar is GTK's own field, which no view stands for: what is typed there
        // (arrows, Escape, the space) is the field's, not a shortcut's.
        auto* native = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        if (GTK_IS_ROOT(native) && GTKFindBar::isWithinFindBar(gtk_root_get_focus(GTK_ROOT(native))))
            return FALSE;
        auto key = keyInput(keyval, state);
        if (!key)
            return FALSE;
        auto window = std::static_pointer_cast<Window>(self.m_window.sharedView());
        bool handled = window->handleKeyPress(key->input, key->modifierFlags);
        // A key that gives another field the keyboard (the address entry opened by its shortcut)
        // moves GTK's focus before the next key is handled: the keys typed right after it wait in
        // GTK's queue ahead of the presenter's idle turn and would go to the widget left behind.
        if (handled && self.m_window.firstResponder() != self.m_followedResponder.lock().get())
            self.flush();
        return handled;
    }

    // Every pointer and touch event goes to the headless window's event entry before GTK's
    // own handling: a mouse is one indirect touch that is down while a button is.
    static gboolean rawEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        auto type = gdk_event_get_event_type(event);
        Touch touch;
        switch (type) {
        case GDK_BUTTON_PRESS:
            touch.phase = Touch::Phase::Began;
            self.m_pointerDown = true;
            self.m_isPressHeld = true;
            self.m_outsideClickAnchor.reset();
            break;
        case GDK_BUTTON_RELEASE:
            touch.phase = Touch::Phase::Ended;
            self.m_pointerDown = false;
            self.m_isPressHeld = false;
            break;
        case GDK_MOTION_NOTIFY:
            touch.phase = self.m_pointerDown ? Touch::Phase::Moved : Touch::Phase::RegionMoved;
            break;
        case GDK_TOUCH_BEGIN:
            touch.phase = Touch::Phase::Began;
            self.m_isPressHeld = true;
            break;
        case GDK_TOUCH_UPDATE:
            touch.phase = Touch::Phase::Moved;
            break;
        case GDK_TOUCH_END:
            touch.phase = Touch::Phase::Ended;
            self.m_isPressHeld = false;
            break;
        case GDK_TOUCH_CANCEL:
            touch.phase = Touch::Phase::Cancelled;
            self.m_isPressHeld = false;
            break;
        case GDK_TOUCHPAD_SWIPE:
            self.touchpadSwipe(event);
            return FALSE;
        default:
            return FALSE;
        }
        bool isTouch = type == GDK_TOUCH_BEGIN || type == GDK_TOUCH_UPDATE || type == GDK_TOUCH_END || type == GDK_TOUCH_CANCEL;
        touch.type = isTouch ? Touch::Type::Direct : Touch::Type::IndirectPointer;
        touch.identifier = isTouch ? reinterpret_cast<std::uintptr_t>(gdk_event_get_event_sequence(event)) : 0;
        if (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) {
            touch.tapCount = 1;
            auto button = gdk_button_event_get_button(event);
            touch.button = button == GDK_BUTTON_MIDDLE ? Touch::Button::Middle
                : button == GDK_BUTTON_SECONDARY     ? Touch::Button::Secondary
                                                     : Touch::Button::Primary;
        }
        auto* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        double x = 0;
        double y = 0;
        gdk_event_get_position(event, &x, &y);
        double offsetX = 0;
        double offsetY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(widget), &offsetX, &offsetY);
        touch.location = { x - offsetX, y - offsetY };
        if (auto* root = self.widgetFor(self.m_window); root && GTK_WIDGET(self.m_nativeWindow.get()) == widget) {
            double rootX = 0;
            double rootY = 0;
            if (gtk_widget_translate_coordinates(widget, root, touch.location.x, touch.location.y, &rootX, &rootY))
                touch.location = { rootX, rootY };
        }
        Event headless { Event::Type::Touches, static_cast<double>(gdk_event_get_time(event)) / 1000,
            self.m_touchSequences.touchesFor(touch) };
        if (type == GDK_BUTTON_PRESS) {
            self.m_pressLocation = touch.location;
            self.m_pressTime = headless.timestamp;
        }
        if (type == GDK_BUTTON_RELEASE && self.m_outsideClickAnchor && GTK_WIDGET(self.m_nativeWindow.get()) == widget)
            self.outsideClickReleased(touch.location);
        auto window = std::static_pointer_cast<Window>(self.m_window.sharedView());
        window->sendEvent(headless);
        return FALSE;
    }

    void addPointerGestures(GtkWidget* root)
    {
        auto* click = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
        m_signals.connect(click, "pressed", G_CALLBACK(pointerPressed), this);
        m_signals.connect(click, "released", G_CALLBACK(pointerReleased), this);
        gtk_widget_add_controller(root, GTK_EVENT_CONTROLLER(click));
        auto* longPress = gtk_gesture_long_press_new();
        m_signals.connect(longPress, "pressed", G_CALLBACK(longPressed), this);
        gtk_widget_add_controller(root, GTK_EVENT_CONTROLLER(longPress));
        auto* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
        m_signals.connect(scroll, "scroll", G_CALLBACK(scrolled), this);
        m_signals.connect(scroll, "scroll-begin", G_CALLBACK(scrollBegan), this);
        m_signals.connect(scroll, "scroll-end", G_CALLBACK(scrollEnded), this);
        gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
        gtk_widget_add_controller(root, scroll);
        auto* motion = gtk_event_controller_motion_new();
        m_signals.connect(motion, "motion", G_CALLBACK(pointerMoved), this);
        gtk_widget_add_controller(root, motion);
    }

    static void pointerMoved(GtkEventControllerMotion*, double x, double y, gpointer data)
    {
        static_cast<Impl*>(data)->m_pointer = { x, y };
    }

    // The view under a point of a gesture's widget: the mirror of the widget GTK picks there,
    // and the point in that view's coordinates.
    std::pair<std::shared_ptr<View>, Point> viewAt(GtkWidget* root, double x, double y)
    {
        auto* picked = gtk_widget_pick(root, x, y, GTK_PICK_DEFAULT);
        for (auto* widget = picked; widget; widget = gtk_widget_get_parent(widget)) {
            auto* mirror = static_cast<ViewMirror*>(g_object_get_qdata(G_OBJECT(widget), mirrorQuark()));
            if (!mirror)
                continue;
            auto view = mirror->view();
            if (!view)
                return {};
            double localX = 0;
            double localY = 0;
            gtk_widget_translate_coordinates(root, widget, x, y, &localX, &localY);
            auto origin = mirror->childOrigin(*view);
            return { view, { localX + origin.x, localY + origin.y } };
        }
        return {};
    }

    static void pointerPressed(GtkGestureClick* gesture, int, double x, double y, gpointer data)
    {
        auto button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
        // The mouse's back and forward buttons are the desktop's Alt+Left and Alt+Right.
        if (button == kMouseBackButton || button == kMouseForwardButton) {
            auto window = std::static_pointer_cast<Window>(static_cast<Impl*>(data)->m_window.sharedView());
            window->handleKeyPress(button == kMouseBackButton ? kKeyInputLeftArrow : kKeyInputRightArrow, kKeyModifierAlternate);
            return;
        }
        if (button == GDK_BUTTON_SECONDARY)
            static_cast<Impl*>(data)->openContextMenu(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), x, y);
    }

    static void pointerReleased(GtkGestureClick* gesture, int, double x, double y, gpointer data)
    {
        auto button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
        if (button != GDK_BUTTON_SECONDARY && button != kMouseBackButton && button != kMouseForwardButton)
            static_cast<Impl*>(data)->tap(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), x, y);
    }

    static void longPressed(GtkGestureLongPress* gesture, double x, double y, gpointer data)
    {
        // A control that takes the click keeps its release from this gesture, which then ends a
        // quick click as a long press: only a press still held is one.
        if (!static_cast<Impl*>(data)->m_isPressHeld) {
            gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
            return;
        }
        static_cast<Impl*>(data)->openContextMenu(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), x, y);
    }

    static GestureRecognizer* recognizerOf(View& view, GestureRecognizer::Kind kind)
    {
        for (auto& recognizer : view.gestureRecognizers()) {
            if (recognizer->kind() == kind && recognizer->isEnabled())
                return recognizer.get();
        }
        return nullptr;
    }

    // A click on a view: its tap recogniser, or the row or item it lies in. Controls answer
    // clicks themselves.
    void tap(GtkWidget* root, double x, double y)
    {
        auto [hit, point] = viewAt(root, x, y);
        auto* picked = gtk_widget_pick(root, x, y, GTK_PICK_DEFAULT);
        for (auto view = hit; view; view = view->superview() ? view->superview()->sharedView() : nullptr) {
            if (dynamic_cast<WebView*>(view.get()))
                return;
            if (dynamic_cast<Control*>(view.get())) {
                auto found = m_mirrors.find(view.get());
                if (found == m_mirrors.end() || found->second->controlTakesClick(picked))
                    return;
                found->second->activate(*view);
                return;
            }
            if (auto* recognizer = recognizerOf(*view, GestureRecognizer::Kind::Tap)) {
                recognizer->recognize(hit->convertPoint(point, view.get()));
                return;
            }
            auto* superview = view->superview();
            if (auto* cell = dynamic_cast<TableViewCell*>(view.get())) {
                if (auto* table = dynamic_cast<TableView*>(superview); table && table->indexPathForCell(*cell)) {
                    auto keepAlive = table->sharedView();
                    table->userTapRow(*table->indexPathForCell(*cell));
                }
                return;
            }
            if (auto* cell = dynamic_cast<CollectionViewCell*>(view.get())) {
                if (auto* collection = dynamic_cast<CollectionView*>(superview); collection && collection->indexPathForCell(*cell)) {
                    auto keepAlive = collection->sharedView();
                    collection->userTapItem(*collection->indexPathForCell(*cell));
                }
                return;
            }
        }
    }

    // A secondary click or a long press: the row's or item's context menu, a button's menu,
    // or a long-press recogniser.
    void openContextMenu(GtkWidget* root, double x, double y)
    {
        auto [hit, point] = viewAt(root, x, y);
        Rect at { { x, y }, { 1, 1 } };
        auto recognize = [&](GestureRecognizer& recognizer, View& view) {
            auto location = hit->convertPoint(point, &view);
            recognizer.recognize(location, GestureRecognizer::State::Began);
            recognizer.recognize(location, GestureRecognizer::State::Ended);
        };
        for (auto view = hit; view; view = view->superview() ? view->superview()->sharedView() : nullptr) {
            if (auto* recognizer = recognizerOf(*view, GestureRecognizer::Kind::LongPress)) {
                recognize(*recognizer, *view);
                return;
            }
            if (auto* button = dynamic_cast<Button*>(view.get())) {
                if (auto menu = button->menuForInteraction(true)) {
                    showPressMenu(std::move(menu), root, at);
                    return;
                }
                // A button without a menu of its own leaves the press to a long-press recogniser
                // of a view around it (a toolbar button's second command), as the system's
                // recognisers see the touches of their views' subviews; a row around it does not
                // take it.
                for (auto* around = button->superview(); around; around = around->superview()) {
                    if (auto* recognizer = recognizerOf(*around, GestureRecognizer::Kind::LongPress)) {
                        endWindowPress();
                        recognize(*recognizer, *around);
                        return;
                    }
                }
                return;
            }
            auto* superview = view->superview();
            if (auto* cell = dynamic_cast<TableViewCell*>(view.get())) {
                auto* table = dynamic_cast<TableView*>(superview);
                if (auto indexPath = table ? table->indexPathForCell(*cell) : std::nullopt) {
                    if (auto menu = table->userLongPressRow(*indexPath, hit->convertPoint(point, table)))
                        showPressMenu(std::move(menu), root, at);
                }
                return;
            }
            if (auto* cell = dynamic_cast<CollectionViewCell*>(view.get())) {
                auto* collection = dynamic_cast<CollectionView*>(superview);
                if (auto indexPath = collection ? collection->indexPathForCell(*cell) : std::nullopt) {
                    if (auto menu = collection->userLongPressItem(*indexPath, hit->convertPoint(point, collection)))
                        showPressMenu(std::move(menu), root, at);
                }
                return;
            }
        }
    }

    // A menu popover takes the rest of the press that opened it (GTK gives it the release): the
    // window's press ends here, or the window would take every later move of the mouse for a drag.
    void showPressMenu(std::shared_ptr<Menu> menu, GtkWidget* root, Rect at)
    {
        endWindowPress();
        showMenuPopover(std::move(menu), root, at);
    }

    // The window's press ends as cancelled: what the press opened takes its release.
    void endWindowPress()
    {
        if (m_pointerDown) {
            m_pointerDown = false;
            m_isPressHeld = false;
            Touch touch;
            touch.phase = Touch::Phase::Cancelled;
            touch.type = Touch::Type::IndirectPointer;
            touch.location = m_pressLocation;
            auto window = std::static_pointer_cast<Window>(m_window.sharedView());
            window->sendEvent({ Event::Type::Touches, m_pressTime, { touch } });
        }
    }

    static gboolean scrolled(GtkEventControllerScroll* controller, double dx, double dy, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        auto* root = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        auto [hit, point] = self.viewAt(root, self.m_pointer.x, self.m_pointer.y);
        double step = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL ? 40 : 1;
        for (auto view = hit; view; view = view->superview() ? view->superview()->sharedView() : nullptr) {
            if (auto* webView = dynamic_cast<WebView*>(view.get())) {
                self.followPageDrag(webView->scrollView(), dx * step, dy * step);
                return FALSE;
            }
            if (dynamic_cast<TextView*>(view.get()))
                return FALSE;
            auto* scrollView = dynamic_cast<ScrollView*>(view.get());
            if (!scrollView || !scrollView->isScrollEnabled())
                continue;
            auto offset = scrollView->contentOffset();
            scrollView->userScroll({ offset.x + dx * step, offset.y + dy * step });
            return TRUE;
        }
        return FALSE;
    }

    // A swipe of several fingers on the touchpad: the swipe recogniser for that many fingers and
    // that direction on the view under the pointer or one of its superviews.
    void touchpadSwipe(GdkEvent* event)
    {
        auto phase = gdk_touchpad_event_get_gesture_phase(event);
        if (phase == GDK_TOUCHPAD_GESTURE_PHASE_BEGIN)
            m_swipe = {};
        double dx = 0;
        double dy = 0;
        gdk_touchpad_event_get_deltas(event, &dx, &dy);
        m_swipe.x += dx;
        m_swipe.y += dy;
        if (phase != GDK_TOUCHPAD_GESTURE_PHASE_END)
            return;
        using Direction = GestureRecognizer::Direction;
        auto direction = std::abs(m_swipe.x) >= std::abs(m_swipe.y) ? (m_swipe.x > 0 ? Direction::Right : Direction::Left)
                                                                    : (m_swipe.y > 0 ? Direction::Down : Direction::Up);
        int fingers = static_cast<int>(gdk_touchpad_event_get_n_fingers(event));
        auto* root = widgetFor(m_window);
        if (!root)
            return;
        auto [hit, point] = viewAt(root, m_pointer.x, m_pointer.y);
        for (auto view = hit; view; view = view->superview() ? view->superview()->sharedView() : nullptr) {
            for (auto& recognizer : view->gestureRecognizers()) {
                if (recognizer->kind() == GestureRecognizer::Kind::Swipe && recognizer->isEnabled()
                    && recognizer->numberOfTouchesRequired() == fingers && recognizer->direction() == direction) {
                    auto keepAlive = recognizer;
                    keepAlive->recognize(hit->convertPoint(point, view.get()));
                    return;
                }
            }
        }
    }

    // A drag on a touchpad or touch screen over a page: the engine scrolls the page (and the web
    // view's scroll view follows it); the drag itself, and a pull past the page's edges, which the
    // engine does not show, reach the scroll view's delegate.
    static void scrollBegan(GtkEventControllerScroll* controller, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        auto* root = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        auto [hit, point] = self.viewAt(root, self.m_pointer.x, self.m_pointer.y);
        for (auto view = hit; view; view = view->superview() ? view->superview()->sharedView() : nullptr) {
            if (auto* webView = dynamic_cast<WebView*>(view.get())) {
                auto& scrollView = webView->scrollView();
                self.m_pageDrag = std::static_pointer_cast<ScrollView>(scrollView.sharedView());
                self.m_pull = {};
                scrollView.beginDragging();
                return;
            }
        }
    }

    static void scrollEnded(GtkEventControllerScroll*, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        if (auto scrollView = self.m_pageDrag.lock())
            scrollView->endDragging();
        self.m_pageDrag.reset();
        self.m_pull = {};
    }

    void followPageDrag(ScrollView& scrollView, double dx, double dy)
    {
        auto dragged = m_pageDrag.lock();
        if (dragged.get() != &scrollView || !scrollView.isDragging())
            return;
        // While the page sits at an edge, the deltas that push past it are summed into a pull.
        auto bounds = scrollView.bounds();
        auto size = scrollView.contentSize();
        auto offset = scrollView.contentOffset();
        auto pull = [](double& pulled, double delta, double position, double maximum) {
            bool atStart = position - pulled <= 0;
            bool atEnd = position - pulled >= std::max(maximum, 0.0);
            if ((atStart && delta < 0) || (atEnd && delta > 0) || pulled != 0) {
                pulled += delta;
                // Back past the edge ends the pull.
                if ((atStart && pulled > 0) || (atEnd && pulled < 0))
                    pulled = 0;
            }
        };
        pull(m_pull.x, dx, offset.x, size.width - bounds.width());
        pull(m_pull.y, dy, offset.y, size.height - bounds.height());
        if (m_pull.x != 0 || m_pull.y != 0) {
            auto rest = Point { std::clamp(offset.x - m_pullShown.x, 0.0, std::max(size.width - bounds.width(), 0.0)),
                std::clamp(offset.y - m_pullShown.y, 0.0, std::max(size.height - bounds.height(), 0.0)) };
            scrollView.dragTo({ rest.x + m_pull.x, rest.y + m_pull.y });
        }
        m_pullShown = m_pull;
    }

    // The window.

    static gboolean closeRequested(GtkWindow* native, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        self.keepPlacement(true);
        auto window = std::static_pointer_cast<Window>(self.m_window.sharedView());
        // The screens presented in the window close first, as a person's close of each would,
        // while the scene is still connected: what they hand back as they go (the value a
        // number pad shows) is kept before the scene's end saves, or the app quits.
        if (auto* root = window->rootViewController(); root && root->presentedViewController())
            root->dismiss(false);
        gtk_widget_set_visible(GTK_WIDGET(native), FALSE);
        auto handler = self.m_closeHandler;
        window->close();
        if (auto* scene = window->windowScene())
            Application::shared().disconnectScene(*scene);
        // Last: the owner may destroy the presenter from here.
        if (handler)
            handler();
        return TRUE;
    }

    // GTK sets a window manager's close of a window aside while a modal window of the program is
    // up (a question, a file chooser): while one waited, the browser could not be closed. Such a
    // close of this window is seen as GDK hands it out, and done once GTK has set it aside.
    void followClosesSetAside()
    {
        auto* surface = gtk_native_get_surface(GTK_NATIVE(m_nativeWindow.get()));
        if (!surface)
            return;
        g_object_set_qdata(G_OBJECT(surface), presenterQuark(), this);
        [[maybe_unused]] static const gulong hook = [] {
            g_type_class_unref(g_type_class_ref(GDK_TYPE_SURFACE));
            return g_signal_add_emission_hook(g_signal_lookup("event", GDK_TYPE_SURFACE), 0, surfaceEventSeen, nullptr, nullptr);
        }();
    }

    // Every event of every surface passes here, ahead of GTK's handling.
    static gboolean surfaceEventSeen(GSignalInvocationHint*, guint, const GValue* values, gpointer)
    {
        auto* event = static_cast<GdkEvent*>(g_value_peek_pointer(&values[1]));
        if (!event || gdk_event_get_event_type(event) != GDK_DELETE)
            return TRUE;
        auto* self = static_cast<Impl*>(g_object_get_qdata(G_OBJECT(g_value_peek_pointer(&values[0])), presenterQuark()));
        if (self && self->isSetAsideByAModalWindow() && !self->m_closeSource) {
            self->m_closeSource = g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
                auto& self = *static_cast<Impl*>(data);
                self.m_closeSource = 0;
                if (gtk_widget_get_visible(GTK_WIDGET(self.m_nativeWindow.get())))
                    closeRequested(self.m_nativeWindow.get(), &self);
                return G_SOURCE_REMOVE;
            }, self, nullptr);
        }
        return TRUE;
    }

    // Whether another window of the window's group is up and modal, which GTK lets alone take input.
    bool isSetAsideByAModalWindow() const
    {
        auto* native = m_nativeWindow.get();
        auto* windows = gtk_window_get_toplevels();
        bool found = false;
        for (guint index = 0; index < g_list_model_get_n_items(windows) && !found; ++index) {
            auto* window = GTK_WINDOW(g_list_model_get_item(windows, index));
            found = window != native && gtk_window_get_modal(window) && gtk_widget_get_visible(GTK_WIDGET(window))
                && gtk_window_get_group(window) == gtk_window_get_group(native);
            g_object_unref(window);
        }
        return found;
    }

    // The window's place on the desktop, kept in its scene's session for the next launch.
    std::optional<WindowPlacement> storedPlacement() const
    {
        auto* scene = m_window.windowScene();
        return scene ? scene->session().windowPlacement() : std::nullopt;
    }

    void keepPlacement(bool withOrigin = false)
    {
        auto* scene = m_window.windowScene();
        auto* native = m_nativeWindow.get();
        if (!scene || !native || !gtk_widget_get_realized(GTK_WIDGET(native)))
            return;
        // GTK keeps the size a maximised window goes back to as its default size.
        int width = 0;
        int height = 0;
        gtk_window_get_default_size(native, &width, &height);
        auto previous = scene->session().windowPlacement();
        WindowPlacement placement { m_window.bounds().size, previous ? previous->origin : std::nullopt, static_cast<bool>(gtk_window_is_maximized(native)) };
        if (width > 0 && height > 0)
            placement.size = { static_cast<double>(width), static_cast<double>(height) };
        if (withOrigin && !placement.isMaximized && !gtk_window_is_fullscreen(native)) {
            if (auto origin = windowOrigin(native))
                placement.origin = origin;
        }
        scene->session().setWindowPlacement(placement);
    }

    void windowSizeChanged(Size size)
    {
        keepPlacement();
        if (size == m_window.bounds().size)
            return;
        m_window.setFrame({ m_window.frame().origin, size });
        m_window.setNeedsLayout();
        flush();
    }

    static void activeChanged(GObject*, GParamSpec*, gpointer data)
    {
        auto& self = *static_cast<Impl*>(data);
        if (!gtk_window_is_active(self.m_nativeWindow.get()))
            return;
        // Another program may have copied something while the app was in the background.
        if (self.m_pasteboardSync)
            self.m_pasteboardSync->readClipboard();
        if (self.m_window.isVisible())
            self.m_window.makeKey();
    }

    GTKWindowPresenter& m_owner;
    Window& m_window;
    GObjectPtr<GtkWindow> m_nativeWindow;
    // The handlers that carry this presenter, on the window, its frame clock, its popovers,
    // dialogs and choosers, and all their event controllers.
    SignalConnections m_signals;
    GObjectPtr<GdkFrameClock> m_frameClock;
    std::unordered_map<const View*, std::unique_ptr<ViewMirror>> m_mirrors;
    std::unordered_map<const View*, Pending> m_dirty;
    // Orders the views' joining the window against their mirrors' full refreshes.
    std::uint64_t m_refreshClock { 0 };
    std::size_t m_fullRefreshCount { 0 };
    std::unordered_map<const View*, std::unique_ptr<GTKNavigationBar>> m_navigationBars;
    // Kept apart so that a flush visits only these, never every mirror.
    std::unordered_set<const View*> m_parked;
    std::unordered_set<const View*> m_navigationViews;
    std::vector<Presentation> m_presentations;
    struct InputAccessory {
        const View* field { nullptr };
        GObjectPtr<GtkWidget> popover;
    } m_inputAccessory;
    // The model's first responder that GTK's focus last followed.
    std::weak_ptr<Responder> m_followedResponder;
    std::function<void()> m_closeHandler;
    std::shared_ptr<GTKPasteboardSync> m_pasteboardSync;
    guint m_idleSource { 0 };
    // The window manager's close that GTK set aside, done at the next turn.
    guint m_closeSource { 0 };
    bool m_applying { false };
    bool m_flushing { false };
    bool m_pointerDown { false };
    // The fingers on a touch screen, so each event carries all of them.
    TouchSequences m_touchSequences;
    // A button or a finger is down (seen ahead of every widget's own handling).
    bool m_isPressHeld { false };
    // What a popover GTK just closed pointed at, until the next press: the release of the click
    // outside that closed it may come.
    std::optional<Rect> m_outsideClickAnchor;
    // Where and when the mouse's press began, in the window.
    Point m_pressLocation;
    double m_pressTime { 0 };
    Point m_pointer;
    // The page being dragged, and how far it is pulled past its edges.
    std::weak_ptr<ScrollView> m_pageDrag;
    Point m_swipe;
    Point m_pull;
    Point m_pullShown;
};

Expected<std::unique_ptr<GTKWindowPresenter>> GTKWindowPresenter::create(std::shared_ptr<Window> window)
{
    if (!window)
        return unexpectedError("GTKWindowPresenter", 1, "no window to show");
    // GTK may be set up once per process; a failed attempt is not repeated.
    static const bool hasDisplay = gtk_init_check();
    if (!hasDisplay)
        return unexpectedError("GTKWindowPresenter", 2, "GTK has no display");
    [[maybe_unused]] static const bool rendererChosen = (preferCairoOnSoftwareGL(gdk_display_get_default()), true);
    [[maybe_unused]] static const bool inspectorKeysOff = (turnOffInspectorKeys(), true);
    std::unique_ptr<GTKWindowPresenter> presenter(new GTKWindowPresenter(std::move(window)));
    presenter->m_impl->start();
    return presenter;
}

GTKWindowPresenter::GTKWindowPresenter(std::shared_ptr<Window> window)
    : m_window(std::move(window))
    , m_impl(std::make_unique<Impl>(*this, *m_window))
{
}

GTKWindowPresenter::~GTKWindowPresenter()
{
    if (m_window->changeObserver() == this)
        m_window->setChangeObserver(nullptr);
    m_impl.reset();
}

GtkWindow* GTKWindowPresenter::nativeWindow() const { return m_impl->nativeWindow(); }

GtkFileChooser* GTKWindowPresenter::fileChooser() const { return m_impl->fileChooser(); }

GtkWidget* GTKWindowPresenter::widgetFor(const View& view) const { return m_impl->widgetFor(view); }

void GTKWindowPresenter::flush() { m_impl->flush(); }

Expected<void> GTKWindowPresenter::writeSnapshotPNG(const std::filesystem::path& path)
{
    // A way out for a display that never shows the window, not a measure of how long showing
    // takes: on a busy machine the first frame of a window can be many seconds away.
    constexpr gint64 kWaitForShowing = 60 * G_USEC_PER_SEC;
    flush();
    auto* content = gtk_window_get_child(nativeWindow());
    auto deadline = g_get_monotonic_time() + kWaitForShowing;
    auto isShown = [&] {
        return content && gtk_widget_get_mapped(content) && gtk_widget_get_width(content) > 0
            && gtk_widget_get_height(content) > 0;
    };
    // GTK places and draws the window in its main loop: a frame has passed once nothing is pending.
    while ((!isShown() || g_main_context_pending(nullptr)) && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, !isShown());
    if (!isShown())
        return unexpectedError("GTKWindowPresenter", 3, "the window never showed");
    auto* renderer = gtk_native_get_renderer(GTK_NATIVE(nativeWindow()));
    auto* paintable = gtk_widget_paintable_new(content);
    auto width = gtk_widget_get_width(content);
    auto height = gtk_widget_get_height(content);
    auto* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    g_object_unref(paintable);
    auto* node = gtk_snapshot_free_to_node(snapshot);
    if (!node || !renderer) {
        if (node)
            gsk_render_node_unref(node);
        return unexpectedError("GTKWindowPresenter", 4, "the window drew nothing");
    }
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    auto* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    gsk_render_node_unref(node);
    bool saved = texture && gdk_texture_save_to_png(texture, path.c_str());
    if (texture)
        g_object_unref(texture);
    if (!saved)
        return unexpectedError("GTKWindowPresenter", 5, "cannot write " + path.string());
    return {};
}

std::size_t GTKWindowPresenter::mirrorCount() const { return m_impl->mirrorCount(); }

std::size_t GTKWindowPresenter::fullRefreshCount() const { return m_impl->fullRefreshCount(); }

void GTKWindowPresenter::setCloseHandler(std::function<void()> handler) { m_impl->setCloseHandler(std::move(handler)); }

void GTKWindowPresenter::viewDidChange(View& view, ViewChanges changes) { m_impl->noteChange(view, changes); }

namespace {

// A tick callback on the native window; it keeps the widget until the callback is removed.
class GTKFrameTicks final : public ViewChangeObserver::FrameTicks {
public:
    GTKFrameTicks(GtkWidget* widget, std::function<void()> tick)
        : m_widget(GObjectPtr<GtkWidget>::retain(widget))
    {
        auto* callback = new std::function<void()>(std::move(tick));
        m_id = gtk_widget_add_tick_callback(
            widget,
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_CONTINUE;
            },
            callback, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    ~GTKFrameTicks() override { gtk_widget_remove_tick_callback(m_widget.get(), m_id); }

private:
    GObjectPtr<GtkWidget> m_widget;
    guint m_id { 0 };
};

} // namespace

std::unique_ptr<ViewChangeObserver::FrameTicks> GTKWindowPresenter::frameTicks(std::function<void()> tick)
{
    auto* native = m_impl->nativeWidget();
    if (!native)
        return nullptr;
    return std::make_unique<GTKFrameTicks>(native, std::move(tick));
}

} // namespace platform
