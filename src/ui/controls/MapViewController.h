#pragma once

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

// A place on the earth, in degrees.
struct LocationCoordinate2D {
    double latitude { 0 };
    double longitude { 0 };
    bool operator==(const LocationCoordinate2D&) const = default;
    // Latitude within ±90 and longitude within ±180.
    bool isValid() const;
};

// Chooses a circular area: a centre, a radius in metres (25 m to 20,000 km) and whether a
// rule applies inside or outside it. Without a map the centre is typed as latitude and
// longitude; the radius grows and shrinks by a factor of 1.25. The current values are
// reported on every radius or inside/outside change, when an edited centre is accepted, and
// when the screen goes with an edit not yet reported.
class MapViewController : public KeyCommandViewController, public platform::TextFieldDelegate {
public:
    using ResultHandler = std::function<void(LocationCoordinate2D, int radius, bool inside)>;
    static constexpr double kMinimumRadius = 25;
    static constexpr double kMaximumRadius = 20'000'000;
    static constexpr double kRadiusFactor = 1.25;

    void setResultHandler(ResultHandler handler) { m_resultHandler = std::move(handler); }
    const std::optional<LocationCoordinate2D>& location() const { return m_location; }
    double radius() const { return m_radius; }
    bool inside() const { return m_inside; }
    platform::SegmentedControl* segmentButton() const { return m_segmentButton.get(); }
    platform::TextField* latitudeField() const { return m_latitudeField.lock().get(); }
    platform::TextField* longitudeField() const { return m_longitudeField.lock().get(); }
    platform::Label* radiusLabel() const { return m_radiusLabel.lock().get(); }

    void showRegion(int radius, bool inside, LocationCoordinate2D centre);
    void reportChange();
    // Shows the area: the centre in the fields and the radius.
    void updateOverlay();
    void insideAction();
    void increaseRadiusAction();
    void decreaseRadiusAction();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void textFieldDidEndEditing(platform::TextField&) override;
    bool textFieldShouldReturn(platform::TextField&) override;

private:
    // Takes a typed centre when both fields read as valid coordinates; otherwise shows the
    // stored one again.
    void acceptEditedCentre();

    std::shared_ptr<platform::SegmentedControl> m_segmentButton;
    std::weak_ptr<platform::TextField> m_latitudeField;
    std::weak_ptr<platform::TextField> m_longitudeField;
    std::weak_ptr<platform::Label> m_radiusLabel;
    std::optional<LocationCoordinate2D> m_location;
    double m_radius { 250 };
    bool m_inside { true };
    bool m_hasUnreportedCentre { false };
    ResultHandler m_resultHandler;
};

} // namespace vu
