#pragma once

#include "platform/foundation/backend/GLibPointers.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {

class ObserverToken;
class Pasteboard;

// Keeps the app's pasteboard and the display's clipboard in step: what the app copies goes to
// the clipboard at once (text, URLs as a URI list, other data under its type's MIME type);
// what another program copied is read back when asked (a window gaining focus). One for the
// process, shared by the windows shown.
class GTKPasteboardSync {
public:
    static std::shared_ptr<GTKPasteboardSync> shared();
    GTKPasteboardSync(GdkClipboard*, Pasteboard&);
    ~GTKPasteboardSync();
    GTKPasteboardSync(const GTKPasteboardSync&) = delete;
    GTKPasteboardSync& operator=(const GTKPasteboardSync&) = delete;

    // Reads the clipboard into the pasteboard when another program owns it: its URI list, or
    // else its text. GDK answers later; a pasteboard that already holds it is left alone.
    void readClipboard();

private:
    void writeClipboard();
    void takeURIs(const std::string& list);
    void takeText(std::string text);
    static void uriListRead(GObject*, GAsyncResult*, gpointer);
    static void textRead(GObject*, GAsyncResult*, gpointer);

    GObjectPtr<GdkClipboard> m_clipboard;
    Pasteboard& m_pasteboard;
    std::unique_ptr<ObserverToken> m_observer;
    GObjectPtr<GdkContentProvider> m_written;
    GObjectPtr<GCancellable> m_reading;
    bool m_taking { false };
};

} // namespace platform
