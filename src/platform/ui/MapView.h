#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A place on the earth, in degrees.
struct LocationCoordinate2D {
    double latitude { 0 };
    double longitude { 0 };
    bool operator==(const LocationCoordinate2D&) const = default;
    // Latitude within ±90 and longitude within ±180.
    bool isValid() const;
};

// The part of the earth a map shows: a centre and how many metres it spans each way.
struct CoordinateRegion {
    LocationCoordinate2D center;
    double latitudinalMeters { 0 };
    double longitudinalMeters { 0 };
    bool operator==(const CoordinateRegion&) const = default;
};

// A circle drawn over the map; the map tells them apart by identity.
struct MapCircle {
    LocationCoordinate2D center;
    double radius { 0 };
};

// How a circle is drawn.
struct MapCircleRenderer {
    Color strokeColor;
    Color fillColor;
    double lineWidth { 0 };
};

class MapView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // How the overlay is drawn; none draws nothing.
    virtual std::optional<MapCircleRenderer> rendererForOverlay(MapView&, const MapCircle&) { return std::nullopt; }
    // The map shows another region: set by code or moved by the user.
    virtual void regionDidChange(MapView&, bool animated) { (void)animated; }
};

// A map of tiles with circles over it. The headless model keeps the region and the overlays;
// a presenter shows the tiles of the tile server that the standard default "MapTileURLTemplate"
// names ("{z}", "{x}" and "{y}" stand for the zoom level and the tile's column and row) and
// reports where the user moves the map. There is no current location on a desktop.
class MapView : public View {
public:
    static constexpr std::string_view kTileURLTemplateKey = "MapTileURLTemplate";
    static constexpr std::string_view kDefaultTileURLTemplate = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    // The tile server's address with its placeholders: the setting, else OpenStreetMap's.
    static std::string tileURLTemplate();

    using View::View;

    MapViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(MapViewDelegate* delegate) { m_delegate = delegate; }

    const CoordinateRegion& region() const { return m_region; }
    // Tells the delegate; a region without a valid centre or with a span that is not positive
    // changes nothing.
    void setRegion(const CoordinateRegion&, bool animated);
    LocationCoordinate2D centerCoordinate() const { return m_region.center; }
    // Moves the centre and keeps the span.
    void setCenterCoordinate(LocationCoordinate2D, bool animated = false);

    const std::vector<std::shared_ptr<MapCircle>>& overlays() const { return m_overlays; }
    void addOverlay(std::shared_ptr<MapCircle>);
    void removeOverlay(const std::shared_ptr<MapCircle>&);
    std::optional<MapCircleRenderer> rendererForOverlay(const MapCircle&);

    // The user drags or zooms the map to show the region.
    void userMoveTo(const CoordinateRegion&);

private:
    MapViewDelegate* m_delegate { nullptr };
    // The whole world, as a map shows before it is told a place.
    CoordinateRegion m_region { {}, 20'000'000, 40'000'000 };
    std::vector<std::shared_ptr<MapCircle>> m_overlays;
};

} // namespace platform
