/*
 * Carries copies between the app's pasteboard and GDK's clipboard in both directions. A pasteboard
 * notification leads to writeClipboard(), while readClipboard() starts an asynchronous read that
 * ends in takeURIs() or takeText(). Two guards stop a copy from going round in circles: m_written
 * recognises the app's own content on the clipboard, and m_taking mutes writing while a read
 * result is stored.
 */
#include "platform/ui/gtk/GTKPasteboardSync.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/gtk/GTKContentExchange.h"

#include <utility>

namespace platform {

std::shared_ptr<GTKPasteboardSync> GTKPasteboardSync::shared()
{
    // Held weakly, so the sync ends with its last user and a later call makes a new one. Without a
    // display the result is null.
    static std::weak_ptr<GTKPasteboardSync> s_shared;
    if (auto sync = s_shared.lock())
        return sync;
    auto* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    auto sync = std::make_shared<GTKPasteboardSync>(gdk_display_get_clipboard(display), Pasteboard::general());
    s_shared = sync;
    return sync;
}

GTKPasteboardSync::GTKPasteboardSync(GdkClipboard* clipboard, Pasteboard& pasteboard)
    : m_clipboard(GObjectPtr<GdkClipboard>::retain(clipboard))
    , m_pasteboard(pasteboard)
{
    m_observer = NotificationCenter::defaultCenter().addObserver(
        std::string(kPasteboardChangedNotification), &pasteboard, [this](const Notification&) { writeClipboard(); });
    // What the app's own GTK widgets copy (a field's selection) is read back at once; another
    // program's copy waits for a window to gain focus.
    g_signal_connect(clipboard, "changed", G_CALLBACK(+[](GdkClipboard* clipboard, gpointer data) {
        if (gdk_clipboard_is_local(clipboard))
            static_cast<GTKPasteboardSync*>(data)->readClipboard();
    }), this);
}

GTKPasteboardSync::~GTKPasteboardSync()
{
    // The handler holds a bare pointer to this object, and the clipboard can outlive it.
    g_signal_handlers_disconnect_by_data(m_clipboard.get(), this);
    if (m_reading)
        g_cancellable_cancel(m_reading.get());
}

void GTKPasteboardSync::writeClipboard()
{
    // The change comes from the clipboard itself; writing it back would make this app the owner of
    // another program's copy.
    if (m_taking)
        return;
    auto* content = contentProviderFor(m_pasteboard.items());
    if (!content) {
        // Emptied by the app: the clipboard lets go of what the app put there, and only that.
        if (m_written && gdk_clipboard_get_content(m_clipboard.get()) == m_written.get())
            gdk_clipboard_set_content(m_clipboard.get(), nullptr);
        m_written.reset();
        return;
    }
    // Stored before the clipboard is set: that call emits "changed" for a local owner, and
    // readClipboard() must then recognise the content as the app's own.
    m_written = GObjectPtr<GdkContentProvider>::adopt(content);
    gdk_clipboard_set_content(m_clipboard.get(), content);
}

void GTKPasteboardSync::readClipboard()
{
    // Null when another program owns the clipboard, in which case the read goes ahead.
    auto* content = gdk_clipboard_get_content(m_clipboard.get());
    // The app's own copy is on the pasteboard already.
    if (content && content == m_written.get())
        return;
    auto* formats = gdk_clipboard_get_formats(m_clipboard.get());
    // A newer read replaces one still under way, so a late answer cannot overwrite the newer one.
    if (m_reading)
        g_cancellable_cancel(m_reading.get());
    m_reading = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // URIs win where both are offered, since reading text alone would lose them as URLs.
    if (gdk_content_formats_contain_mime_type(formats, kURIListMIMEType.data())) {
        const char* mimeTypes[] = { kURIListMIMEType.data(), nullptr };
        gdk_clipboard_read_async(m_clipboard.get(), mimeTypes, G_PRIORITY_DEFAULT, m_reading.get(), uriListRead, this);
    } else
        gdk_clipboard_read_text_async(m_clipboard.get(), m_reading.get(), textRead, this);
}

// The answers may come after the sync is gone: cancelled reads fail and touch nothing.

void GTKPasteboardSync::uriListRead(GObject* clipboard, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    auto* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(clipboard), result, nullptr, &error);
    GErrorPtr failure(error);
    // The sync may be gone when the read failed, so data is not touched before this check.
    if (!stream)
        return;
    auto input = GObjectPtr<GInputStream>::adopt(stream);
    auto& self = *static_cast<GTKPasteboardSync*>(data);
    // The same cancellable covers this second step, as the callback refers to the sync as well.
    readAll(input.get(), self.m_reading.get(), [&self](std::optional<Data> list) {
        if (list)
            self.takeURIs(std::string(list->begin(), list->end()));
    });
}

void GTKPasteboardSync::textRead(GObject* clipboard, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GCharPtr text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, &error));
    GErrorPtr failure(error);
    // A clipboard without text leaves the pasteboard as it is.
    if (g_error_matches(failure.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) || !text)
        return;
    static_cast<GTKPasteboardSync*>(data)->takeText(text.get());
}

void GTKPasteboardSync::takeURIs(const std::string& list)
{
    auto items = pasteboardItemsFromURIList(list);
    // A list that yields no items does not empty the pasteboard, and an equal one causes no new
    // change.
    if (items.empty() || items == m_pasteboard.items())
        return;
    m_taking = true;
    m_pasteboard.setItems(std::move(items));
    m_taking = false;
}

void GTKPasteboardSync::takeText(std::string text)
{
    // One item "abc" and the text "abc" need no change; several items are replaced even if
    // string() matches.
    if (m_pasteboard.items().size() == 1 && m_pasteboard.string() == text)
        return;
    m_taking = true;
    m_pasteboard.setString(std::move(text));
    m_taking = false;
}

} // namespace platform
