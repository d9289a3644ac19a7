/*
 * Turns GTK's drag and drop signals on a widget into drag and drop sessions on the view behind it.
 * A press that becomes a drag asks the view for a session, which waits in the attachment until GTK
 * makes its GdkDrag and then travels on that object. A drop target looks there first: a drag from
 * this app hands its session over directly, while data from elsewhere is read asynchronously and
 * wrapped as items. Both ways end in dropOnView, and the result is reported to GDK by finish.
 */
#include "platform/ui/gtk/GTKDragAndDrop.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/DragInteraction.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/gtk/GTKContentExchange.h"
#include "platform/ui/gtk/GTKViewMirror.h"
#include "platform/web/WebView.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

namespace {

// Marks a drag that only the app's own views take (its items stay inside the app).
constexpr const char* kLocalDragMIMEType = "application/x-vureduvaraz-local-drag";

// The key under which a GdkDrag carries its session, as a heap-allocated shared_ptr that is freed
// with the drag.
GQuark sessionQuark()
{
    static GQuark quark = g_quark_from_static_string("vu-drag-session");
    return quark;
}

// What the signal handlers get as their data. The view is held weakly, so a widget that outlives
// its view only finds nothing to drag or drop on. The context is a bare pointer and has to outlive
// the drags of the widget. The session in preparing bridges the gap between "prepare" and
// "drag-begin".
struct Attachment {
    std::weak_ptr<View> view;
    MirrorContext* context { nullptr };
    std::shared_ptr<DragSession> preparing;
};

// A controller of each kind at most once per widget; its handlers ask the view at event time.
constexpr const char* kDragSourceKey = "vu-drag-source";
constexpr const char* kDropTargetKey = "vu-drop-target";

// Returns null when the widget already has an attachment under this key, which tells the caller to
// add no second controller. Two controllers of one kind would answer the same drag twice.
Attachment* attachmentOnce(GtkWidget* widget, const char* key, View& view, MirrorContext* context)
{
    if (g_object_get_data(G_OBJECT(widget), key))
        return nullptr;
    // Lives as long as the widget, and so as its controller.
    auto owned = std::make_unique<Attachment>(Attachment { view.sharedView(), context, nullptr });
    auto* attachment = owned.get();
    // The widget owns the attachment from here and frees it through the notify; the returned
    // pointer is only borrowed.
    g_object_set_data_full(G_OBJECT(widget), key, owned.release(),
        [](gpointer data) { std::unique_ptr<Attachment>(static_cast<Attachment*>(data)); });
    return attachment;
}

bool isListView(View& view)
{
    return dynamic_cast<TableView*>(&view) || dynamic_cast<CollectionView*>(&view);
}

DragInteraction* firstEnabledDragInteraction(View& view)
{
    for (auto& interaction : view.dragInteractions()) {
        if (interaction->isEnabled())
            return interaction.get();
    }
    return nullptr;
}

// Null for a field without a text drop delegate, so that its drops stay with GTK's own text
// widget.
TextField* textDropField(View& view)
{
    auto* field = dynamic_cast<TextField*>(&view);
    return field && field->textDropDelegate() ? field : nullptr;
}

// The state of a drop from elsewhere while its data is read. It passes by raw pointer through two
// asynchronous steps, and each takes it back into a unique_ptr. The drop is retained because it
// must still be finished after the "drop" handler has returned.
struct PendingDrop {
    std::weak_ptr<View> view;
    GObjectPtr<GdkDrop> drop;
    Point point;
    std::string mimeType;
};

// Widget coordinates start at the visible corner, content coordinates at the scrolled origin. With
// bounds starting at (0, 200), a pointer at (10, 30) is at (10, 230) in the content.
Point contentPoint(View& view, Point inWidget)
{
    auto origin = view.bounds().origin;
    return { inWidget.x + origin.x, inWidget.y + origin.y };
}

std::optional<IndexPath> indexPathAt(View& view, Point point)
{
    if (auto* table = dynamic_cast<TableView*>(&view))
        return table->indexPathForRow(point);
    if (auto* collection = dynamic_cast<CollectionView*>(&view))
        return collection->indexPathForItem(point);
    return std::nullopt;
}

// A plain view with a drop delegate takes drops as a whole. A web page's drops are the engine's
// to take on the desktop, so its widget keeps its own drop handling.
bool takesWholeDrops(View& view)
{
    return view.dropInteractionDelegate() && !dynamic_cast<WebView*>(&view) && !dynamic_cast<TextField*>(&view);
}

// Asked anew during each drag, so a list view whose delegate is gone refuses although its
// controller is still attached.
bool takesDrops(View& view)
{
    if (auto* table = dynamic_cast<TableView*>(&view))
        return table->dropDelegate();
    if (auto* collection = dynamic_cast<CollectionView*>(&view))
        return collection->dropDelegate();
    return textDropField(view) || takesWholeDrops(view);
}

// A row or item of a list view where the pointer pressed; for any other view its first drag
// interaction that is on.
std::shared_ptr<DragSession> beginDrag(View& view, Point inWidget)
{
    if (!isListView(view)) {
        auto* interaction = firstEnabledDragInteraction(view);
        return interaction ? interaction->userBeginDrag() : nullptr;
    }
    auto indexPath = indexPathAt(view, contentPoint(view, inWidget));
    // A press beside the rows or items lifts nothing.
    if (!indexPath)
        return nullptr;
    if (auto* table = dynamic_cast<TableView*>(&view))
        return table->userBeginDrag(*indexPath);
    // The cast holds because isListView let only tables and collection views through, and tables
    // have returned above.
    return static_cast<CollectionView&>(view).userBeginDrag(*indexPath);
}

// GDK knows the GdkDrag of a drop only when the drag began in this process; for another program's
// drag this is null. It is also null for a drag in the app that carries no session.
std::shared_ptr<DragSession> localSession(GdkDrop* drop)
{
    auto* drag = gdk_drop_get_drag(drop);
    auto* session = drag ? static_cast<std::shared_ptr<DragSession>*>(g_object_get_qdata(G_OBJECT(drag), sessionQuark())) : nullptr;
    return session ? *session : nullptr;
}

// Null from here tells GTK to start no drag.
GdkContentProvider* prepare(GtkDragSource*, double x, double y, gpointer data)
{
    auto& attachment = *static_cast<Attachment*>(data);
    auto view = attachment.view.lock();
    if (!view)
        return nullptr;
    auto session = beginDrag(*view, { x, y });
    if (!session)
        return nullptr;
    GdkContentProvider* content = nullptr;
    if (!session->isRestrictedToDraggingApplication())
        content = contentProviderFor(itemsOf(session->items()));
    // GTK needs some content to start a drag. A session restricted to the app, or one whose items
    // give no provider, offers empty bytes under the local type; the app's own views go by the
    // session and not by these bytes.
    if (!content) {
        GBytesPtr nothing(g_bytes_new(nullptr, 0));
        content = gdk_content_provider_new_for_bytes(kLocalDragMIMEType, nothing.get());
    }
    // There is no GdkDrag yet to carry the session; dragBegan moves it there.
    attachment.preparing = std::move(session);
    return content;
}

void dragBegan(GtkDragSource* source, GdkDrag* drag, gpointer data)
{
    auto& attachment = *static_cast<Attachment*>(data);
    // A lifted plain view shows its preview under the pointer.
    auto preview = attachment.preparing ? attachment.preparing->previewView() : nullptr;
    auto* previewWidget = preview && attachment.context ? attachment.context->widgetOf(*preview) : nullptr;
    if (previewWidget) {
        auto paintable = GObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(previewWidget));
        gtk_drag_source_set_icon(source, paintable.get(), 0, 0);
    }
    // Moving the session empties preparing for the next drag, so the preview has to be read before
    // this.
    auto owned = std::make_unique<std::shared_ptr<DragSession>>(std::move(attachment.preparing));
    g_object_set_qdata_full(G_OBJECT(drag), sessionQuark(), owned.release(),
        [](gpointer session) { std::unique_ptr<std::shared_ptr<DragSession>>(static_cast<std::shared_ptr<DragSession>*>(session)); });
}

void dragEnded(GtkDragSource*, GdkDrag* drag, gboolean, gpointer)
{
    auto* session = static_cast<std::shared_ptr<DragSession>*>(g_object_get_qdata(G_OBJECT(drag), sessionQuark()));
    if (session && *session) {
        // A copy of its own keeps the session alive until end() returns, even if the drag lets go
        // of its reference meanwhile.
        auto keepAlive = *session;
        keepAlive->end();
    }
}

gboolean accept(GtkDropTargetAsync*, GdkDrop* drop, gpointer data)
{
    auto view = static_cast<Attachment*>(data)->view.lock();
    if (!view || !takesDrops(*view))
        return FALSE;
    // Before the formats are looked at, as a drag restricted to the app offers only the local
    // type.
    if (localSession(drop))
        return TRUE;
    return !preferredMIMEType(gdk_drop_get_formats(drop)).empty();
}

// Answers both "drag-enter" and "drag-motion". An action of 0 shows the person that a drop here
// would be refused.
GdkDragAction dragMoved(GtkDropTargetAsync*, GdkDrop*, double, double, gpointer data)
{
    auto view = static_cast<Attachment*>(data)->view.lock();
    return view && takesDrops(*view) ? GDK_ACTION_COPY : GdkDragAction(0);
}

void finish(GdkDrop* drop, bool taken)
{
    gdk_drop_finish(drop, taken ? GDK_ACTION_COPY : GdkDragAction(0));
}

// GDK expects every drop to be finished, so a failed read ends it as refused instead of leaving
// the source waiting.
void dropRead(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingDrop> pending(static_cast<PendingDrop*>(data));
    auto* drop = GDK_DROP(source);
    GError* error = nullptr;
    auto* stream = gdk_drop_read_finish(drop, result, nullptr, &error);
    GErrorPtr failure(error);
    if (!stream) {
        finish(drop, false);
        return;
    }
    auto input = GObjectPtr<GInputStream>::adopt(stream);
    // The callback takes over the pending drop as a raw pointer and owns it again on its first
    // line.
    auto* waiting = pending.release();
    readAll(input.get(), nullptr, [waiting](std::optional<Data> data) {
        std::unique_ptr<PendingDrop> pending(waiting);
        auto view = pending->view.lock();
        bool taken = false;
        // If the view went away or the data could not be read, taken stays false and the drop is
        // still finished below.
        if (view && data) {
            DropSession session(dragItemsFrom(pending->mimeType, *data));
            taken = !session.items().empty() && dropOnView(*view, session, pending->point);
        }
        finish(pending->drop.get(), taken);
    });
}

// TRUE promises GTK that this side finishes the drop: at once for a local session, later in
// dropRead or its callback for data from elsewhere. FALSE leaves the drop to others.
gboolean dropped(GtkDropTargetAsync*, GdkDrop* drop, double x, double y, gpointer data)
{
    auto view = static_cast<Attachment*>(data)->view.lock();
    if (!view)
        return FALSE;
    if (auto local = localSession(drop)) {
        DropSession session(std::move(local));
        finish(drop, dropOnView(*view, session, { x, y }));
        return TRUE;
    }
    auto mimeType = preferredMIMEType(gdk_drop_get_formats(drop));
    if (mimeType.empty())
        return FALSE;
    auto pending = std::make_unique<PendingDrop>(PendingDrop { view, GObjectPtr<GdkDrop>::retain(drop), { x, y }, mimeType });
    const char* mimeTypes[] = { mimeType.c_str(), nullptr };
    gdk_drop_read_async(drop, mimeTypes, G_PRIORITY_DEFAULT, nullptr, dropRead, pending.release());
    return TRUE;
}

void attachDragSource(GtkWidget* widget, View& view, MirrorContext* context, GtkPropagationPhase phase)
{
    auto* attachment = attachmentOnce(widget, kDragSourceKey, view, context);
    if (!attachment)
        return;
    auto* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(source), phase);
    g_signal_connect(source, "prepare", G_CALLBACK(prepare), attachment);
    g_signal_connect(source, "drag-begin", G_CALLBACK(dragBegan), attachment);
    g_signal_connect(source, "drag-end", G_CALLBACK(dragEnded), attachment);
    // The widget takes ownership of the controller.
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(source));
}

void attachDropTarget(GtkWidget* widget, View& view, GtkPropagationPhase phase)
{
    auto* attachment = attachmentOnce(widget, kDropTargetKey, view, nullptr);
    if (!attachment)
        return;
    // No formats of its own: whether a drop is taken is the view's to say (see accept()).
    auto* target = gtk_drop_target_async_new(gdk_content_formats_new(nullptr, 0), GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), phase);
    g_signal_connect(target, "accept", G_CALLBACK(accept), attachment);
    g_signal_connect(target, "drag-enter", G_CALLBACK(dragMoved), attachment);
    g_signal_connect(target, "drag-motion", G_CALLBACK(dragMoved), attachment);
    g_signal_connect(target, "drop", G_CALLBACK(dropped), attachment);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
}

} // namespace

void attachDragAndDrop(GtkWidget* widget, View& view, MirrorContext& context)
{
    // List views get both controllers whether or not they have delegates now. In the bubble phase
    // the widgets inside a row or item see the events first.
    if (isListView(view)) {
        attachDragSource(widget, view, &context, GTK_PHASE_BUBBLE);
        attachDropTarget(widget, view, GTK_PHASE_BUBBLE);
        return;
    }
    // Ahead of the controls inside: a drag that starts on a button of the view lifts the view,
    // and a text field's drop delegate answers before the text widget's own drop handling.
    if (!view.dragInteractions().empty())
        attachDragSource(widget, view, &context, GTK_PHASE_CAPTURE);
    if (textDropField(view) || takesWholeDrops(view))
        attachDropTarget(widget, view, GTK_PHASE_CAPTURE);
}

bool dropOnView(View& view, DropSession& session, Point inWidget)
{
    // The delegate may remove the view while it handles the drop.
    auto keepAlive = view.sharedView();
    if (auto* field = dynamic_cast<TextField*>(&view))
        return field->userDrop(session);
    // Stays empty for a plain view and for a point outside the rows or items; a list view is then
    // given no destination.
    auto destination = indexPathAt(view, contentPoint(view, inWidget));
    if (auto* table = dynamic_cast<TableView*>(&view))
        return table->userDrop(session, destination);
    if (auto* collection = dynamic_cast<CollectionView*>(&view))
        return collection->userDrop(session, destination);
    return view.userDrop(session);
}

} // namespace platform
