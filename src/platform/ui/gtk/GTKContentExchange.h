#pragma once

#include "platform/ui/ItemProvider.h"
#include "platform/ui/Pasteboard.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How the app's data meets other programs' on the desktop, for the clipboard and for drag and
// drop alike: items of typed data (a type identifier to its bytes) offered under MIME types,
// and the MIME data other programs offer read back as items.

inline constexpr std::string_view kURIListMIMEType = "text/uri-list";

// A content provider for the items: every URL as one URI list, the first item's text as a
// string (every text format), its other data under its type's MIME type. Nothing for no data.
GdkContentProvider* contentProviderFor(const std::vector<Pasteboard::Item>&);

// What the item providers hold now, as typed data (representations that load later are left out).
std::vector<Pasteboard::Item> itemsOf(const std::vector<DragItem>&);

// The one MIME type of those offered that the app reads best: its own private types first,
// then a URI list, then text; empty when none will do.
std::string preferredMIMEType(GdkContentFormats*);

// Items made from data another program gave under a MIME type: a URI list as one URL (or
// file) each, text as a string, a known or private type as data of that type.
std::vector<DragItem> dragItemsFrom(std::string_view mimeType, const Data&);
std::vector<Pasteboard::Item> pasteboardItemsFromURIList(std::string_view list);

// Reads a stream to its end without blocking (another program's data arrives through the main
// loop), then hands over the bytes, or nothing when reading failed or was cancelled.
void readAll(GInputStream*, GCancellable*, std::function<void(std::optional<Data>)>);

} // namespace platform
