/*
 * Lets the user set a circle on a map and passes its centre, radius and side to a result handler.
 * The location, radius and inside members are the one state behind the screen: text fields,
 * buttons, map panning and showRegion change it, and updateOverlay redraws the fields, the circle
 * and the radius label from it. zoomToArea moves the map to the area as well. Values reach the
 * handler through reportChange alone, and a flag remembers a typed centre that has not gone out
 * yet.
 */
#include "ui/controls/MapViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/services/LocationProvider.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StackView.h"
#include "ui/controls/ImageRoutines.h"
#include "users/DictionaryReaders.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace vu {

namespace {

constexpr platform::Size kPreferredSize { 380, 500 };
// The fields and the radius buttons stand above the map.
constexpr double kControlsHeight = 160;
// Comes to 188: the stack's top inset of 16, its height of 160 and a gap of 12. loadView places
// the stack with the same 16, so the two must change together.
constexpr double kMapTop = 16 + kControlsHeight + 12;
// The map shows five times the radius from north to south and from east to west.
constexpr double kRegionSpanFactor = 5;

// Six decimals, so 48.1234567 reads 48.123457. acceptEditedCentre compares the fields with this
// same text to tell an edit from mere rounding; another format in either place would turn
// untouched fields into a new centre.
std::string coordinateText(double degrees)
{
    return fmt::format("{:.6f}", degrees);
}

} // namespace

// The map holds this screen as a plain pointer, which would dangle if the map lived on.
MapViewController::~MapViewController()
{
    if (auto* map = mapView())
        map->setDelegate(nullptr);
}

// Can be called before the view loads: the values are then only stored, and viewDidLoad and
// viewWillAppear show them. An invalid centre leaves everything as it was, radius and side
// included. The radius is clamped, so 10 becomes 25. The handler is not called, and a typed centre
// still waiting to be reported is dropped.
void MapViewController::showRegion(int radius, bool inside, LocationCoordinate2D centre)
{
    if (!centre.isValid())
        return;
    m_location = centre;
    m_radius = std::clamp(static_cast<double>(radius), kMinimumRadius, kMaximumRadius);
    m_inside = inside;
    m_hasUnreportedCentre = false;
    if (m_segmentButton)
        m_segmentButton->setSelectedSegmentIndex(inside ? 0 : 1);
    if (isViewLoaded())
        zoomToArea();
}

void MapViewController::zoomToArea()
{
    auto* map = mapView();
    if (map && m_location) {
        // A radius of 250 m gives a span of 1250 m, so the circle, 500 m across, fills two fifths
        // of it.
        double span = m_radius * kRegionSpanFactor;
        map->setRegion({ *m_location, span, span }, true);
    }
    updateOverlay();
}

// Without a centre nothing goes out; a radius or side chosen meanwhile stays in its member and
// goes with a later report.
void MapViewController::reportChange()
{
    if (!m_location || !m_resultHandler)
        return;
    // Cleared only past the guard, so a typed centre stays marked while there is no handler to
    // take it.
    m_hasUnreportedCentre = false;
    // The fraction is cut off here but kept in m_radius: 250 m grown once is 312.5 and goes out as
    // 312, and the next step starts from 312.5.
    m_resultHandler(*m_location, static_cast<int>(m_radius), m_inside);
}

void MapViewController::updateOverlay()
{
    if (!isViewLoaded())
        return;
    if (m_location) {
        latitudeField()->setText(coordinateText(m_location->latitude));
        longitudeField()->setText(coordinateText(m_location->longitude));
        auto* map = mapView();
        if (m_locationOverlay)
            map->removeOverlay(m_locationOverlay);
        // Each update puts a new circle in place of the old one, which is removed first so that
        // the map shows just one. Its presence also tells regionDidChange that an area is on show.
        m_locationOverlay = std::make_shared<platform::MapCircle>(platform::MapCircle { *m_location, m_radius });
        map->addOverlay(m_locationOverlay);
    }
    // From 1000 m on the label changes to kilometres: six steps up from 250 m read 953 m, the
    // seventh reads 1.19 km.
    radiusLabel()->setText(m_radius >= 1000 ? fmt::format("{:.2f} km", m_radius / 1000) : fmt::format("{} m", static_cast<int>(m_radius)));
}

void MapViewController::insideAction()
{
    // Index 0 is the Inside segment, in the order viewDidLoad inserts them. The circle looks the
    // same for both sides, so nothing is redrawn.
    m_inside = m_segmentButton->selectedSegmentIndex() == 0;
    reportChange();
}

void MapViewController::locationAction()
{
    // What the map holds of the person's location: the location service's last report. The
    // picker asks no permission; the place rules do.
    auto location = platform::LocationProvider::shared().location();
    if (!location)
        return;
    m_location = LocationCoordinate2D { location->latitude, location->longitude };
    zoomToArea();
}

// Redraws without zooming, so the circle visibly grows at the map's present scale. At the upper
// limit the radius stays put, but a report still goes out.
void MapViewController::increaseRadiusAction()
{
    m_radius = std::min(m_radius * kRadiusFactor, kMaximumRadius);
    updateOverlay();
    reportChange();
}

void MapViewController::decreaseRadiusAction()
{
    // The lower limit holds here: 25 / 1.25 would be 20, and 25 is kept.
    m_radius = std::max(m_radius / kRadiusFactor, kMinimumRadius);
    updateOverlay();
    reportChange();
}

void MapViewController::loadView()
{
    auto root = std::make_shared<platform::View>(platform::Rect { {}, kPreferredSize });
    auto latitude = std::make_shared<platform::TextField>();
    auto longitude = std::make_shared<platform::TextField>();
    auto self = std::static_pointer_cast<MapViewController>(sharedController());
    for (auto& [field, key] : { std::pair { latitude, "Latitude" }, std::pair { longitude, "Longitude" } }) {
        field->setPlaceholder(localizedString(key));
        field->traits().keyboardType = platform::KeyboardType::NumbersAndPunctuation;
        field->setDelegate(self);
    }
    auto radius = std::make_shared<platform::Label>();
    radius->setTextAlignment(platform::TextAlignment::Center);
    m_segmentButton = std::make_shared<platform::SegmentedControl>();
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // Turns a member function into a control action that holds the screen weakly: the screen owns
    // the buttons through its view, so a strong reference would keep both alive.
    auto onTap = [weakSelf](void (MapViewController::*action)()) {
        return [weakSelf, action](platform::Control&) {
            if (auto self = std::static_pointer_cast<MapViewController>(weakSelf.lock()))
                ((*self).*action)();
        };
    };
    auto minus = std::make_shared<platform::Button>();
    minus->setImage(firstAvailableImage({ "minus.circle" }));
    minus->addAction(platform::kControlEventTouchUpInside, onTap(&MapViewController::decreaseRadiusAction));
    auto plus = std::make_shared<platform::Button>();
    plus->setImage(firstAvailableImage({ "plus.circle" }));
    plus->addAction(platform::kControlEventTouchUpInside, onTap(&MapViewController::increaseRadiusAction));
    m_segmentButton->addAction(platform::kControlEventValueChanged, onTap(&MapViewController::insideAction));

    auto controls = std::make_shared<platform::StackView>(std::vector<std::shared_ptr<platform::View>> { m_segmentButton, minus, radius, plus });
    controls->setAxis(platform::LayoutAxis::Horizontal);
    controls->setSpacing(8);
    auto stack = std::make_shared<platform::StackView>(std::vector<std::shared_ptr<platform::View>> { latitude, longitude, controls });
    stack->setAxis(platform::LayoutAxis::Vertical);
    stack->setSpacing(12);
    stack->setFrame({ { 16, 16 }, { kPreferredSize.width - 32, kControlsHeight } });
    root->addSubview(stack);
    auto map = std::make_shared<platform::MapView>();
    map->setDelegate(this);
    // Without this, constraints made from the map's frame would conflict with the four edges
    // pinned below.
    map->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(map);
    using platform::LayoutAttribute;
    using platform::LayoutRelation;
    for (auto [attribute, constant] : { std::pair { LayoutAttribute::Top, kMapTop }, std::pair { LayoutAttribute::Left, 0.0 },
             std::pair { LayoutAttribute::Right, 0.0 }, std::pair { LayoutAttribute::Bottom, 0.0 } })
        platform::LayoutConstraint::make(*map, attribute, LayoutRelation::Equal, root.get(), attribute, 1, constant)->setActive(true);
    // The root view owns these subviews, so weak references are enough; the accessors return null
    // until they are set here.
    m_mapView = map;
    m_latitudeField = latitude;
    m_longitudeField = longitude;
    m_radiusLabel = radius;
    setView(root);
}

void MapViewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    m_segmentButton->removeAllSegments();
    m_segmentButton->insertSegment(localizedString("Inside"), 0);
    m_segmentButton->insertSegment(localizedString("Outside"), 1);
    m_segmentButton->setSelectedSegmentIndex(m_inside ? 0 : 1);
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::make(std::nullopt,
        firstAvailableImage({ "location" }), platform::BarButtonItem::Style::Plain, "locationAction:",
        [weakSelf](platform::BarButtonItem&) {
            if (auto self = std::static_pointer_cast<MapViewController>(weakSelf.lock()))
                self->locationAction();
        }));
    if (m_location)
        mapView()->setCenterCoordinate(*m_location);
    setPreferredContentSize(kPreferredSize);
    updateOverlay();
}

void MapViewController::viewWillAppear(bool animated)
{
    KeyCommandViewController::viewWillAppear(animated);
    // The area is zoomed here, which also covers a showRegion call made before the view was
    // loaded.
    zoomToArea();
}

void MapViewController::viewWillDisappear(bool animated)
{
    KeyCommandViewController::viewWillDisappear(animated);
    // Takes in text still being edited before the flag is tested. If the end of editing has
    // already reported the centre, the flag is clear and it is not sent twice.
    acceptEditedCentre();
    if (m_hasUnreportedCentre)
        reportChange();
}

void MapViewController::acceptEditedCentre()
{
    // A centre half typed waits for its other half.
    if (latitudeField()->text().empty() || longitudeField()->text().empty())
        return;
    // The fields show the stored centre rounded: unchanged text is no new centre.
    if (m_location && latitudeField()->text() == coordinateText(m_location->latitude)
        && longitudeField()->text() == coordinateText(m_location->longitude))
        return;
    auto latitude = numberFromText(latitudeField()->text());
    auto longitude = numberFromText(longitudeField()->text());
    if (latitude && longitude) {
        LocationCoordinate2D typed { *latitude, *longitude };
        if (typed.isValid()) {
            // An empty m_location counts as different, so the first typed centre is taken and
            // marked too.
            if (typed != m_location) {
                m_location = typed;
                m_hasUnreportedCentre = true;
            }
            zoomToArea();
            return;
        }
    }
    // Text that is no coordinate changes nothing: the stored centre shows again.
    if (m_location) {
        updateOverlay();
        return;
    }
    // With no stored centre to fall back on, both fields are emptied.
    latitudeField()->setText({});
    longitudeField()->setText({});
}

void MapViewController::textFieldDidEndEditing(platform::TextField&)
{
    acceptEditedCentre();
    if (m_hasUnreportedCentre)
        reportChange();
}

bool MapViewController::textFieldShouldReturn(platform::TextField& field)
{
    // Return ends the editing, and textFieldDidEndEditing then takes the typed centre.
    field.resignFirstResponder();
    return false;
}

std::optional<platform::MapCircleRenderer> MapViewController::rendererForOverlay(platform::MapView&, const platform::MapCircle&)
{
    return platform::MapCircleRenderer { platform::Color::white(0.6, 0.8), platform::Color(0.6, 0.3, 0.3, 0.4), 2.0 };
}

void MapViewController::regionDidChange(platform::MapView& map, bool)
{
    // Once an area shows, the circle stays in the middle of the map while the user pans; the
    // new centre goes out with the next change the user makes.
    if (!m_locationOverlay)
        return;
    // Follows with updateOverlay, not zoomToArea, which would set the map's region again in answer
    // to its own change.
    m_location = map.centerCoordinate();
    updateOverlay();
}

} // namespace vu
