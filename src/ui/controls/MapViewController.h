#pragma once

#include "platform/ui/MapView.h"
#include "platform/ui/TextField.h"
#include "ui/controls/KeyCommandViewController.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Button;
class Label;
class SegmentedControl;
}

namespace vu {

using LocationCoordinate2D = platform::LocationCoordinate2D;

// Chooses a circular area: a centre, a radius in metres (25 m to 20,000 km) and whether a
// rule applies inside or outside it. The area shows as a red circle on a map, which zooms to
// five times the radius; panning the map carries the circle along. The centre can also be
// typed as latitude and longitude; the radius grows and shrinks by a factor of 1.25. The
// current values are reported on every radius or inside/outside change, when a typed centre is
// accepted, and when the screen goes with a typed centre not yet reported.
class MapViewController : public KeyCommandViewController, public platform::TextFieldDelegate, public platform::MapViewDelegate {
public:
    using ResultHandler = std::function<void(LocationCoordinate2D, int radius, bool inside)>;
    static constexpr double kMinimumRadius = 25;
    static constexpr double kMaximumRadius = 20'000'000;
    static constexpr double kRadiusFactor = 1.25;

    // The map may outlive its screen (a presenter still holds it): it is told of no delegate then.
    ~MapViewController() override;

    void setResultHandler(ResultHandler handler) { m_resultHandler = std::move(handler); }
    const std::optional<LocationCoordinate2D>& location() const { return m_location; }
    double radius() const { return m_radius; }
    bool inside() const { return m_inside; }
    platform::SegmentedControl* segmentButton() const { return m_segmentButton.get(); }
    platform::TextField* latitudeField() const { return m_latitudeField.lock().get(); }
    platform::TextField* longitudeField() const { return m_longitudeField.lock().get(); }
    platform::Label* radiusLabel() const { return m_radiusLabel.lock().get(); }
    platform::MapView* mapView() const { return m_mapView.lock().get(); }

    void showRegion(int radius, bool inside, LocationCoordinate2D centre);
    void reportChange();
    // Shows the area: the circle on the map, the centre in the fields and the radius.
    void updateOverlay();
    void insideAction();
    // Centres the area on the desktop's location (the location service's last one); nothing
    // while it has none.
    void locationAction();
    void increaseRadiusAction();
    void decreaseRadiusAction();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void textFieldDidEndEditing(platform::TextField&) override;
    bool textFieldShouldReturn(platform::TextField&) override;

    std::optional<platform::MapCircleRenderer> rendererForOverlay(platform::MapView&, const platform::MapCircle&) override;
    void regionDidChange(platform::MapView&, bool animated) override;

private:
    // The map shows the region five times the radius across around the centre, with its circle.
    void zoomToArea();
    // Takes a typed centre when both fields read as valid coordinates; otherwise shows the
    // stored one again.
    void acceptEditedCentre();

    std::shared_ptr<platform::SegmentedControl> m_segmentButton;
    std::weak_ptr<platform::TextField> m_latitudeField;
    std::weak_ptr<platform::TextField> m_longitudeField;
    std::weak_ptr<platform::Label> m_radiusLabel;
    std::weak_ptr<platform::MapView> m_mapView;
    std::shared_ptr<platform::MapCircle> m_locationOverlay;
    std::optional<LocationCoordinate2D> m_location;
    double m_radius { 250 };
    bool m_inside { true };
    bool m_hasUnreportedCentre { false };
    ResultHandler m_resultHandler;
};

} // namespace vu
