// The map module: libshumate is loaded with it, the first time a map is shown.

#include "platform/ui/gtk/GTKMapBackend.h"

#include <shumate/shumate.h>

namespace platform {

namespace {

// These keys name data stored on the map widget itself, which keeps the backend object free of
// state for each map.
constexpr const char* kCircleLayersKey = "vu-circle-layers";
constexpr const char* kMoveWatchKey = "vu-move-watch";
constexpr int kTileSize = 256;

using CircleLayers = std::vector<ShumatePathLayer*>;

ShumateSimpleMap* simpleMap(GtkWidget* map) { return SHUMATE_SIMPLE_MAP(map); }
ShumateViewport* viewport(GtkWidget* map) { return shumate_simple_map_get_viewport(simpleMap(map)); }

// The layers a map's circles are drawn in; the map owns them, this list only names them.
CircleLayers& circleLayers(GtkWidget* map)
{
    // The data is null until the first call for this map, which then makes an empty list.
    auto* layers = static_cast<CircleLayers*>(g_object_get_data(G_OBJECT(map), kCircleLayersKey));
    if (!layers) {
        layers = new CircleLayers;
        // The destroy function frees the list when the map goes or the key is set again. It leaves
        // the layers alone.
        g_object_set_data_full(G_OBJECT(map), kCircleLayersKey, layers, [](gpointer data) { delete static_cast<CircleLayers*>(data); });
    }
    return *layers;
}

struct MoveWatch {
    MapWidgetBackend::MoveHandler handler;
    gpointer data;
};

// Has the signature of a GObject "notify" handler. The last argument is the MoveWatch given at
// connect time, so it must outlive the connections.
void viewportMoved(GObject*, GParamSpec*, gpointer watch)
{
    auto* moved = static_cast<MoveWatch*>(watch);
    moved->handler(moved->data);
}

class ShumateMapBackend final : public MapWidgetBackend {
public:
    GtkWidget* makeMap(const TileSource& tiles) override
    {
        auto* map = GTK_WIDGET(shumate_simple_map_new());
        auto* source = shumate_raster_renderer_new_full_from_url("vureduvaraz-tiles", "Map", tiles.license.c_str(),
            tiles.licenseURL.c_str(), tiles.minimumZoom, tiles.maximumZoom, kTileSize, SHUMATE_MAP_PROJECTION_MERCATOR,
            tiles.urlTemplate.c_str());
        shumate_simple_map_set_map_source(simpleMap(map), SHUMATE_MAP_SOURCE(source));
        // The map holds its own reference to the source by now, so the one from the constructor is
        // given up.
        g_object_unref(source);
        return map;
    }

    void show(GtkWidget* map, const Place& place) override
    {
        // Zoom and centre are set in two steps. While a watch is active its handler can run in
        // between, and place() then gives the new zoom level with the old centre.
        shumate_viewport_set_zoom_level(viewport(map), place.zoomLevel);
        shumate_location_set_location(SHUMATE_LOCATION(viewport(map)), place.latitude, place.longitude);
    }

    Place place(GtkWidget* map) override
    {
        auto* location = SHUMATE_LOCATION(viewport(map));
        return { shumate_location_get_latitude(location), shumate_location_get_longitude(location),
            shumate_viewport_get_zoom_level(viewport(map)) };
    }

    void setCircles(GtkWidget* map, const std::vector<Circle>& circles) override
    {
        auto& layers = circleLayers(map);
        // Replaces the whole set rather than comparing it with the old one. Removing a layer may
        // free it, so the list is cleared right after and its old pointers are not used again.
        for (auto* layer : layers)
            shumate_simple_map_remove_overlay_layer(simpleMap(map), SHUMATE_LAYER(layer));
        layers.clear();
        for (auto& circle : circles) {
            auto* layer = shumate_path_layer_new(viewport(map));
            for (auto [latitude, longitude] : circle.points) {
                // Coordinates start floating: ours is a reference of its own, whatever the layer takes.
                auto* node = SHUMATE_COORDINATE(g_object_ref_sink(shumate_coordinate_new_full(latitude, longitude)));
                shumate_path_layer_add_node(layer, SHUMATE_LOCATION(node));
                g_object_unref(node);
            }
            // Joins the last point to the first, so the points need not repeat the first one to
            // close the outline.
            shumate_path_layer_set_closed(layer, TRUE);
            shumate_path_layer_set_fill(layer, TRUE);
            shumate_path_layer_set_fill_color(layer, &circle.fill);
            shumate_path_layer_set_stroke_color(layer, &circle.stroke);
            shumate_path_layer_set_stroke_width(layer, circle.lineWidth);
            shumate_simple_map_add_overlay_layer(simpleMap(map), SHUMATE_LAYER(layer));
            layers.push_back(layer);
        }
    }

    void watchMoves(GtkWidget* map, MoveHandler handler, gpointer data) override
    {
        // An earlier watch has to be disconnected first. Storing the new one under the same key
        // frees the old struct, and handlers still connected would then be called with a dangling
        // pointer.
        stopWatchingMoves(map);
        // Kept on the map, so that it goes with the map if the watch is never stopped.
        auto* watch = new MoveWatch { handler, data };
        g_object_set_data_full(G_OBJECT(map), kMoveWatchKey, watch, [](gpointer watch) { delete static_cast<MoveWatch*>(watch); });
        // Each property has its own signal, so one move that changes both latitude and longitude
        // can call the handler more than once.
        for (auto* property : { "notify::latitude", "notify::longitude", "notify::zoom-level" })
            g_signal_connect(viewport(map), property, G_CALLBACK(viewportMoved), watch);
    }

    void stopWatchingMoves(GtkWidget* map) override
    {
        // Without a watch there is nothing to undo, which lets watchMoves call this every time.
        auto* watch = g_object_get_data(G_OBJECT(map), kMoveWatchKey);
        if (!watch)
            return;
        // The three connections share the watch as their data, so this one call drops them all. It
        // must come before the key is cleared, since clearing it deletes the watch.
        g_signal_handlers_disconnect_by_data(viewport(map), watch);
        g_object_set_data(G_OBJECT(map), kMoveWatchKey, nullptr);
    }
};

} // namespace

} // namespace platform

// C linkage keeps the symbol name plain and the visibility attribute exports it, so it can be
// looked up by name once the module is loaded.
extern "C" __attribute__((visibility("default"))) void* vuMapWidgetBackend()
{
    static platform::ShumateMapBackend s_backend;
    // Converted to the base class before it becomes void*, so the receiver must cast it back to
    // MapWidgetBackend* and not to another type.
    return static_cast<platform::MapWidgetBackend*>(&s_backend);
}
