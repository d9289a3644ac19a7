#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/web/PDFConfiguration.h"
#include "platform/web/SnapshotConfiguration.h"

#include <functional>
#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace platform {

class Image;

// Pictures of the page in an engine view: snapshots as PNG images, PDF documents printed by
// the engine and web archives. The view is in no window, so nothing gives it a size but us:
// it is sized to the web view's bounds when made and when they change. The backend that
// owns the engine view owns this too and outlives neither.
class WebKitGTKCapture {
public:
    explicit WebKitGTKCapture(WebKitWebView*);

    // Gives the engine view this size unless a window lays it out; the page lays out to it.
    void fitOffscreenView(Size);

    // The bounds are the web view's, which a view in a window takes from the window's layout
    // instead. The rectangle is in the view's coordinates: within the bounds it is cut from
    // what the view shows, past them from the whole document (whose coordinates are the
    // view's while the page is not scrolled).
    void takeSnapshot(Size bounds, SnapshotConfiguration, std::function<void(Expected<std::shared_ptr<Image>>)>);
    // The engine prints the whole page on pages of the configuration's paper size, else its
    // default paper; it cannot print a part.
    void createPDF(PDFConfiguration, std::function<void(Expected<Data>)>);
    // The engine's archive form is MHTML (a MIME multipart document of the page and its resources).
    void createWebArchiveData(std::function<void(Expected<Data>)>);

private:
    WebKitWebView* m_view;
};

} // namespace platform
