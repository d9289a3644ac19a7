#include "platform/ui/gtk/GTKDragAndDrop.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/TableView.h"
#include "platform/ui/gtk/GTKContentExchange.h"
#include "platform/web/webkitgtk/GLibPointers.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

namespace {

// Marks a drag that only the app's own views take (its items stay inside the app).
constexpr const char* kLocalDragMIMEType = "application/x-vureduvaraz-local-drag";

GQuark sessionQuark()
{
    static GQuark quark = g_quark_from_static_string("vu-drag-session");
    return quark;
}

struct Attachment {
    std::weak_ptr<View> view;
    std::shared_ptr<DragSession> preparing;
};

struct PendingDrop {
    std::weak_ptr<View> view;
    GObjectPtr<GdkDrop> drop;
    Point point;
    std::string mimeType;
};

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

bool takesDrops(View& view)
{
    if (auto* table = dynamic_cast<TableView*>(&view))
        return table->dropDelegate();
    if (auto* collection = dynamic_cast<CollectionView*>(&view))
        return collection->dropDelegate();
    return false;
}

std::shared_ptr<DragSession> localSession(GdkDrop* drop)
{
    auto* drag = gdk_drop_get_drag(drop);
    auto* session = drag ? static_cast<std::shared_ptr<DragSession>*>(g_object_get_qdata(G_OBJECT(drag), sessionQuark())) : nullptr;
    return session ? *session : nullptr;
}

GdkContentProvider* prepare(GtkDragSource*, double x, double y, gpointer data)
{
    auto& attachment = *static_cast<Attachment*>(data);
    auto view = attachment.view.lock();
    if (!view)
        return nullptr;
    auto indexPath = indexPathAt(*view, contentPoint(*view, { x, y }));
    if (!indexPath)
        return nullptr;
    std::shared_ptr<DragSession> session;
    if (auto* table = dynamic_cast<TableView*>(view.get()))
        session = table->userBeginDrag(*indexPath);
    else if (auto* collection = dynamic_cast<CollectionView*>(view.get()))
        session = collection->userBeginDrag(*indexPath);
    if (!session)
        return nullptr;
    GdkContentProvider* content = nullptr;
    if (!session->isRestrictedToDraggingApplication())
        content = contentProviderFor(itemsOf(session->items()));
    if (!content) {
        GBytesPtr nothing(g_bytes_new(nullptr, 0));
        content = gdk_content_provider_new_for_bytes(kLocalDragMIMEType, nothing.get());
    }
    attachment.preparing = std::move(session);
    return content;
}

void dragBegan(GtkDragSource*, GdkDrag* drag, gpointer data)
{
    auto& attachment = *static_cast<Attachment*>(data);
    auto owned = std::make_unique<std::shared_ptr<DragSession>>(std::move(attachment.preparing));
    g_object_set_qdata_full(G_OBJECT(drag), sessionQuark(), owned.release(),
        [](gpointer session) { std::unique_ptr<std::shared_ptr<DragSession>>(static_cast<std::shared_ptr<DragSession>*>(session)); });
}

void dragEnded(GtkDragSource*, GdkDrag* drag, gboolean, gpointer)
{
    auto* session = static_cast<std::shared_ptr<DragSession>*>(g_object_get_qdata(G_OBJECT(drag), sessionQuark()));
    if (session && *session) {
        auto keepAlive = *session;
        keepAlive->end();
    }
}

gboolean accept(GtkDropTargetAsync*, GdkDrop* drop, gpointer data)
{
    auto view = static_cast<Attachment*>(data)->view.lock();
    if (!view || !takesDrops(*view))
        return FALSE;
    if (localSession(drop))
        return TRUE;
    return !preferredMIMEType(gdk_drop_get_formats(drop)).empty();
}

GdkDragAction dragMoved(GtkDropTargetAsync*, GdkDrop*, double, double, gpointer data)
{
    auto view = static_cast<Attachment*>(data)->view.lock();
    return view && takesDrops(*view) ? GDK_ACTION_COPY : GdkDragAction(0);
}

void finish(GdkDrop* drop, bool taken)
{
    gdk_drop_finish(drop, taken ? GDK_ACTION_COPY : GdkDragAction(0));
}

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
    auto* waiting = pending.release();
    readAll(input.get(), nullptr, [waiting](std::optional<Data> data) {
        std::unique_ptr<PendingDrop> pending(waiting);
        auto view = pending->view.lock();
        bool taken = false;
        if (view && data) {
            DropSession session(dragItemsFrom(pending->mimeType, *data));
            taken = !session.items().empty() && dropOnListView(*view, session, pending->point);
        }
        finish(pending->drop.get(), taken);
    });
}

gboolean dropped(GtkDropTargetAsync*, GdkDrop* drop, double x, double y, gpointer data)
{
    auto view = static_cast<Attachment*>(data)->view.lock();
    if (!view)
        return FALSE;
    if (auto local = localSession(drop)) {
        DropSession session(std::move(local));
        finish(drop, dropOnListView(*view, session, { x, y }));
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

} // namespace

void attachDragAndDrop(GtkWidget* widget, View& listView)
{
    // Lives as long as the widget, and so as both controllers.
    auto owned = std::make_unique<Attachment>(Attachment { listView.sharedView(), nullptr });
    auto* attachment = owned.get();
    g_object_set_data_full(G_OBJECT(widget), "vu-drag-and-drop", owned.release(),
        [](gpointer data) { std::unique_ptr<Attachment>(static_cast<Attachment*>(data)); });
    auto* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
    g_signal_connect(source, "prepare", G_CALLBACK(prepare), attachment);
    g_signal_connect(source, "drag-begin", G_CALLBACK(dragBegan), attachment);
    g_signal_connect(source, "drag-end", G_CALLBACK(dragEnded), attachment);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(source));

    // No formats of its own: whether a drop is taken is the view's to say (see accept()).
    auto* target = gtk_drop_target_async_new(gdk_content_formats_new(nullptr, 0), GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    g_signal_connect(target, "accept", G_CALLBACK(accept), attachment);
    g_signal_connect(target, "drag-enter", G_CALLBACK(dragMoved), attachment);
    g_signal_connect(target, "drag-motion", G_CALLBACK(dragMoved), attachment);
    g_signal_connect(target, "drop", G_CALLBACK(dropped), attachment);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(target));
}

bool dropOnListView(View& listView, DropSession& session, Point inWidget)
{
    auto keepAlive = listView.sharedView();
    auto destination = indexPathAt(listView, contentPoint(listView, inWidget));
    if (auto* table = dynamic_cast<TableView*>(&listView))
        return table->userDrop(session, destination);
    if (auto* collection = dynamic_cast<CollectionView*>(&listView))
        return collection->userDrop(session, destination);
    return false;
}

} // namespace platform
