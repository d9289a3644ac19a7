#pragma once

#include "platform/foundation/LoadableModule.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {

// What the map module ("vu-shumate") does for the map mirror: libshumate and its tile cache are
// loaded with it, the first time a map is shown. Only GTK and standard types cross.
class MapWidgetBackend {
public:
    static constexpr const char* kModuleName = "vu-shumate";
    static constexpr const char* kEntryPoint = "vuMapWidgetBackend";

    struct Place {
        double latitude { 0 };
        double longitude { 0 };
        double zoomLevel { 0 };
    };
    // A closed path of (latitude, longitude) points, filled.
    struct Circle {
        std::vector<std::pair<double, double>> points;
        GdkRGBA stroke {};
        GdkRGBA fill {};
        double lineWidth { 1 };
    };
    struct TileSource {
        std::string urlTemplate;
        std::string license;
        std::string licenseURL;
        unsigned minimumZoom { 0 };
        unsigned maximumZoom { 0 };
    };
    using MoveHandler = void (*)(gpointer);

    static Expected<MapWidgetBackend*> shared()
    {
        return LoadableModule::interface<MapWidgetBackend>(kModuleName, kEntryPoint);
    }

    // A new map widget (floating) that shows the source's tiles.
    virtual GtkWidget* makeMap(const TileSource&) = 0;
    virtual void show(GtkWidget* map, const Place&) = 0;
    virtual Place place(GtkWidget* map) = 0;
    // Replaces the circles that the last call drew.
    virtual void setCircles(GtkWidget* map, const std::vector<Circle>&) = 0;
    // The handler is called with `data` whenever the shown place changes, until stopped (one
    // watch per map: a new one replaces the last).
    virtual void watchMoves(GtkWidget* map, MoveHandler, gpointer data) = 0;
    virtual void stopWatchingMoves(GtkWidget* map) = 0;

protected:
    ~MapWidgetBackend() = default;
};

} // namespace platform
