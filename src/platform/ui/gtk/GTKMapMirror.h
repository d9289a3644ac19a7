#pragma once

#include "platform/ui/gtk/GTKViewMirror.h"

namespace platform {
class MapWidgetBackend;
}

namespace platform {

class MapView;
struct CoordinateRegion;

// Shows a map view with libshumate (through its module): the tiles of the configured tile server, the model's
// region and its circles as filled paths. Where the user drags or zooms the map, the model
// is told the new region once GTK has settled the move.
class MapMirror final : public ViewMirror {
public:
    MapMirror(MapView&, MirrorContext&);
    ~MapMirror() override;
    void update(View&, ViewChanges) override;

    // The zoom level at which the region fits a map of the size (fractional, as libshumate
    // zooms), and the region a map of the size shows at a zoom level.
    static double zoomLevelShowing(const CoordinateRegion&, Size);
    static CoordinateRegion regionShown(double latitude, double longitude, double zoomLevel, Size);

private:
    MapMirror(MapView&, MirrorContext&, MapWidgetBackend*);
    bool isInteractive() const override { return true; }
    void showRegion(const MapView&);
    void showOverlays(MapView&);
    static void viewportMoved(gpointer);
    static gboolean reportMove(gpointer);

    // Null when the module cannot be loaded: the map stays an empty area.
    MapWidgetBackend* m_backend;
    guint m_pendingReport { 0 };
    bool m_showingModel { false };
};

} // namespace platform
