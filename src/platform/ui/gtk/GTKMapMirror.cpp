/*
 * Keeps a map widget and its MapView in step both ways. update sends the model's region and
 * circles to the backend; a move of the widget comes back through viewportMoved, which queues
 * reportMove to tell the model. The m_showingModel flag keeps the first path from setting off the
 * second. Without a backend the widget is an empty label and the calls that need one are skipped.
 */
#include "platform/ui/gtk/GTKMapMirror.h"

#include "platform/ui/MapView.h"
#include "platform/ui/gtk/GTKMapBackend.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Web Mercator with tiles of 256 pixels: metres per pixel at the equator at zoom level 0.
constexpr double kEquatorMetersPerPixel = 156'543.033'92;
constexpr double kEarthRadius = 6'371'008.8;
constexpr int kCirclePoints = 72;
constexpr unsigned kMinimumZoom = 0;
// Both limits go to the tile source and also clamp the computed zoom, so the model's region is
// never shown at a level outside them.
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
    // Wraps across the date line: 181 degrees becomes -179.
    return { degrees(destinationLatitude), std::remainder(degrees(destinationLongitude), 360) };
}

GdkRGBA rgba(const Color& colour)
{
    return { static_cast<float>(colour.red()), static_cast<float>(colour.green()), static_cast<float>(colour.blue()), static_cast<float>(colour.alpha()) };
}

// The map of a view that is not laid out yet still zooms as a small one would.
Size mapSize(const View& view)
{
    // At least 1 each way, as zoomLevelShowing divides by both.
    auto size = view.frame().size;
    return { std::max(size.width, 1.0), std::max(size.height, 1.0) };
}

MapWidgetBackend* mapBackend()
{
    auto backend = MapWidgetBackend::shared();
    if (!backend) {
        std::fprintf(stderr, "gtk: no map: %s\n", backend.error().message.c_str());
        return nullptr;
    }
    return *backend;
}

GtkWidget* mapWidget(MapWidgetBackend* backend)
{
    if (!backend)
        return gtk_label_new("");
    auto tiles = MapView::tileURLTemplate();
    bool isDefault = tiles == MapView::kDefaultTileURLTemplate;
    // OpenStreetMap's tiles are shown with the credit their licence asks for.
    return backend->makeMap({ .urlTemplate = tiles,
        .license = isDefault ? "© OpenStreetMap contributors" : "",
        .licenseURL = isDefault ? "https://www.openstreetmap.org/copyright" : "",
        .minimumZoom = kMinimumZoom,
        .maximumZoom = kMaximumZoom });
}

} // namespace

// Fetches the backend first, because the base class needs the finished widget before m_backend can
// be set.
MapMirror::MapMirror(MapView& view, MirrorContext& context)
    : MapMirror(view, context, mapBackend())
{
}

MapMirror::MapMirror(MapView& view, MirrorContext& context, MapWidgetBackend* backend)
    : ViewMirror(view, context, mapWidget(backend), Kind::Control)
    , m_backend(backend)
{
    if (m_backend)
        m_backend->watchMoves(control(), viewportMoved, this);
}

MapMirror::~MapMirror()
{
    // The watch ends first, so no move can queue a new report after the pending one is removed.
    // Both hold a bare pointer to this object.
    if (m_backend)
        m_backend->stopWatchingMoves(control());
    if (m_pendingReport)
        g_source_remove(m_pendingReport);
}

double MapMirror::zoomLevelShowing(const CoordinateRegion& region, Size size)
{
    // The coarser axis wins so that the whole region fits: 10,000 m high by 40,000 m wide on a map
    // 1000 wide and 500 high needs max(20, 40) = 40 m per pixel, about zoom 11.93 at the equator.
    double metersPerPixel = std::max(region.latitudinalMeters / size.height, region.longitudinalMeters / size.width);
    double zoom = std::log2(kEquatorMetersPerPixel * std::cos(radians(region.center.latitude)) / metersPerPixel);
    // A region of no extent gives infinity, which becomes the maximum zoom.
    return std::clamp(zoom, static_cast<double>(kMinimumZoom), static_cast<double>(kMaximumZoom));
}

CoordinateRegion MapMirror::regionShown(double latitude, double longitude, double zoomLevel, Size size)
{
    // Inverse of zoomLevelShowing: zoom 10 at the equator is about 152.9 m per pixel, so 500
    // pixels span about 76,437 m.
    double metersPerPixel = kEquatorMetersPerPixel * std::cos(radians(latitude)) / std::exp2(zoomLevel);
    return { { latitude, longitude }, metersPerPixel * size.height, metersPerPixel * size.width };
}

void MapMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& map = static_cast<MapView&>(view);
    m_showingModel = true;
    // The zoom depends on the map's size, so a new frame needs the region shown again; circles are
    // tied to coordinates and do not.
    if (changes & (kViewChangeValue | kViewChangeFrame))
        showRegion(map);
    if (changes & kViewChangeImage)
        showOverlays(map);
    m_showingModel = false;
}

void MapMirror::showRegion(const MapView& map)
{
    if (!m_backend)
        return;
    auto& region = map.region();
    m_backend->show(control(), { region.center.latitude, region.center.longitude, zoomLevelShowing(region, mapSize(map)) });
}

void MapMirror::showOverlays(MapView& map)
{
    if (!m_backend)
        return;
    std::vector<MapWidgetBackend::Circle> circles;
    for (auto& circle : map.overlays()) {
        auto renderer = map.rendererForOverlay(*circle);
        if (!renderer)
            continue;
        MapWidgetBackend::Circle drawn { {}, rgba(renderer->strokeColor), rgba(renderer->fillColor), renderer->lineWidth };
        // One point every 5 degrees, from due north through east at point 18 to 355 degrees; the
        // first is not repeated, as the path is a closed one.
        for (int point = 0; point < kCirclePoints; ++point) {
            auto edge = destination(circle->center, circle->radius, 2 * std::numbers::pi * point / kCirclePoints);
            drawn.points.emplace_back(edge.latitude, edge.longitude);
        }
        circles.push_back(std::move(drawn));
    }
    // An empty list is sent too, so that circles drawn earlier go away.
    m_backend->setCircles(control(), circles);
}

void MapMirror::viewportMoved(gpointer data)
{
    auto& self = *static_cast<MapMirror*>(data);
    // A report already queued reads the place when it runs, so it covers this move too.
    if (self.m_showingModel || self.m_context.isApplyingModel() || self.m_pendingReport)
        return;
    // A drag moves latitude and longitude one after the other: the model hears of the move once.
    self.m_pendingReport = g_idle_add(reportMove, data);
}

gboolean MapMirror::reportMove(gpointer data)
{
    auto& self = *static_cast<MapMirror*>(data);
    // Cleared before the model is told: this source ends here, and the destructor must not remove
    // an id that is gone.
    self.m_pendingReport = 0;
    if (auto map = std::dynamic_pointer_cast<MapView>(self.view())) {
        auto place = self.m_backend->place(self.control());
        map->userMoveTo(regionShown(place.latitude, place.longitude, place.zoomLevel, mapSize(*map)));
    }
    return G_SOURCE_REMOVE;
}

} // namespace platform
