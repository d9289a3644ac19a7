#include "platform/ui/gtk/GTKMapMirror.h"

#include "platform/ui/MapView.h"
#include "platform/web/webkitgtk/GLibPointers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Web Mercator with tiles of 256 pixels: metres per pixel at the equator at zoom level 0.
constexpr double kEquatorMetersPerPixel = 156'543.033'92;
constexpr double kEarthRadius = 6'371'008.8;
constexpr int kCirclePoints = 72;
constexpr unsigned kMinimumZoom = 0;
constexpr unsigned kMaximumZoom = 19;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }
double degrees(double radians) { return radians * 180 / std::numbers::pi; }

// The point the distance away from the centre in the direction (radians from north).
LocationCoordinate2D destination(LocationCoordinate2D centre, double distance, double bearing)
{
    double angle = distance / kEarthRadius;
    double latitude = radians(centre.latitude);
    double longitude = radians(centre.longitude);
    double destinationLatitude = std::asin(std::sin(latitude) * std::cos(angle) + std::cos(latitude) * std::sin(angle) * std::cos(bearing));
    double destinationLongitude = longitude
        + std::atan2(std::sin(bearing) * std::sin(angle) * std::cos(latitude), std::cos(angle) - std::sin(latitude) * std::sin(destinationLatitude));
    return { degrees(destinationLatitude), std::remainder(degrees(destinationLongitude), 360) };
}

GdkRGBA rgba(const Color& colour)
{
    return { static_cast<float>(colour.red()), static_cast<float>(colour.green()), static_cast<float>(colour.blue()), static_cast<float>(colour.alpha()) };
}

// The map of a view that is not laid out yet still zooms as a small one would.
Size mapSize(const View& view)
{
    auto size = view.frame().size;
    return { std::max(size.width, 1.0), std::max(size.height, 1.0) };
}

} // namespace

MapMirror::MapMirror(MapView& view, MirrorContext& context)
    : ViewMirror(view, context, GTK_WIDGET(shumate_simple_map_new()), Kind::Control)
{
    auto tiles = MapView::tileURLTemplate();
    bool isDefault = tiles == MapView::kDefaultTileURLTemplate;
    // OpenStreetMap's tiles are shown with the credit their licence asks for.
    auto* source = shumate_raster_renderer_new_full_from_url("vureduvaraz-tiles", "Map", isDefault ? "© OpenStreetMap contributors" : "",
        isDefault ? "https://www.openstreetmap.org/copyright" : "", kMinimumZoom, kMaximumZoom, 256, SHUMATE_MAP_PROJECTION_MERCATOR, tiles.c_str());
    shumate_simple_map_set_map_source(simpleMap(), SHUMATE_MAP_SOURCE(source));
    g_object_unref(source);
    for (auto* property : { "notify::latitude", "notify::longitude", "notify::zoom-level" })
        g_signal_connect(viewport(), property, G_CALLBACK(viewportMoved), this);
}

MapMirror::~MapMirror()
{
    g_signal_handlers_disconnect_by_data(viewport(), this);
    if (m_pendingReport)
        g_source_remove(m_pendingReport);
}

double MapMirror::zoomLevelShowing(const CoordinateRegion& region, Size size)
{
    double metersPerPixel = std::max(region.latitudinalMeters / size.height, region.longitudinalMeters / size.width);
    double zoom = std::log2(kEquatorMetersPerPixel * std::cos(radians(region.center.latitude)) / metersPerPixel);
    return std::clamp(zoom, static_cast<double>(kMinimumZoom), static_cast<double>(kMaximumZoom));
}

CoordinateRegion MapMirror::regionShown(double latitude, double longitude, double zoomLevel, Size size)
{
    double metersPerPixel = kEquatorMetersPerPixel * std::cos(radians(latitude)) / std::exp2(zoomLevel);
    return { { latitude, longitude }, metersPerPixel * size.height, metersPerPixel * size.width };
}

void MapMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& map = static_cast<MapView&>(view);
    m_showingModel = true;
    if (changes & (kViewChangeValue | kViewChangeFrame))
        showRegion(map);
    if (changes & kViewChangeImage)
        showOverlays(map);
    m_showingModel = false;
}

void MapMirror::showRegion(const MapView& map)
{
    auto& region = map.region();
    shumate_viewport_set_zoom_level(viewport(), zoomLevelShowing(region, mapSize(map)));
    shumate_location_set_location(SHUMATE_LOCATION(viewport()), region.center.latitude, region.center.longitude);
}

void MapMirror::showOverlays(MapView& map)
{
    for (auto* layer : m_circleLayers)
        shumate_simple_map_remove_overlay_layer(simpleMap(), SHUMATE_LAYER(layer));
    m_circleLayers.clear();
    for (auto& circle : map.overlays()) {
        auto renderer = map.rendererForOverlay(*circle);
        if (!renderer)
            continue;
        auto* layer = shumate_path_layer_new(viewport());
        for (int point = 0; point < kCirclePoints; ++point) {
            auto edge = destination(circle->center, circle->radius, 2 * std::numbers::pi * point / kCirclePoints);
            // Coordinates start floating: ours is a reference of its own, whatever the layer takes.
            auto node = GObjectPtr<ShumateCoordinate>::adopt(SHUMATE_COORDINATE(g_object_ref_sink(shumate_coordinate_new_full(edge.latitude, edge.longitude))));
            shumate_path_layer_add_node(layer, SHUMATE_LOCATION(node.get()));
        }
        auto stroke = rgba(renderer->strokeColor);
        auto fill = rgba(renderer->fillColor);
        shumate_path_layer_set_closed(layer, TRUE);
        shumate_path_layer_set_fill(layer, TRUE);
        shumate_path_layer_set_fill_color(layer, &fill);
        shumate_path_layer_set_stroke_color(layer, &stroke);
        shumate_path_layer_set_stroke_width(layer, renderer->lineWidth);
        shumate_simple_map_add_overlay_layer(simpleMap(), SHUMATE_LAYER(layer));
        m_circleLayers.push_back(layer);
    }
}

void MapMirror::viewportMoved(GObject*, GParamSpec*, gpointer data)
{
    auto& self = *static_cast<MapMirror*>(data);
    if (self.m_showingModel || self.m_context.isApplyingModel() || self.m_pendingReport)
        return;
    // A drag moves latitude and longitude one after the other: the model hears of the move once.
    self.m_pendingReport = g_idle_add(reportMove, data);
}

gboolean MapMirror::reportMove(gpointer data)
{
    auto& self = *static_cast<MapMirror*>(data);
    self.m_pendingReport = 0;
    if (auto map = std::dynamic_pointer_cast<MapView>(self.view())) {
        auto* location = SHUMATE_LOCATION(self.viewport());
        map->userMoveTo(regionShown(shumate_location_get_latitude(location), shumate_location_get_longitude(location),
            shumate_viewport_get_zoom_level(self.viewport()), mapSize(*map)));
    }
    return G_SOURCE_REMOVE;
}

} // namespace platform
