/*
 * Keeps a map's region and circles and announces changes to them. Moves by code and by the user
 * both end in setRegion, which checks the region, stores it, calls notifyChange and then tells the
 * delegate. How a circle is drawn is not stored but asked of the delegate on each call.
 */
#include "platform/ui/MapView.h"

#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace platform {

bool LocationCoordinate2D::isValid() const
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 && std::abs(longitude) <= 180;
}

std::string MapView::tileURLTemplate()
{
    auto stored = UserDefaults::standard().stringForKey(kTileURLTemplateKey);
    if (!stored || stored->empty())
        return std::string(kDefaultTileURLTemplate);
    return *stored;
}

void MapView::setRegion(const CoordinateRegion& region, bool animated)
{
    // The negated comparisons also refuse a NaN span, for which a plain "<= 0" test would be
    // false.
    if (!region.center.isValid() || !(region.latitudinalMeters > 0) || !(region.longitudinalMeters > 0))
        return;
    m_region = region;
    notifyChange(kViewChangeValue);
    if (m_delegate)
        m_delegate->regionDidChange(*this, animated);
}

void MapView::setCenterCoordinate(LocationCoordinate2D center, bool animated)
{
    setRegion({ center, m_region.latitudinalMeters, m_region.longitudinalMeters }, animated);
}

void MapView::addOverlay(std::shared_ptr<MapCircle> overlay)
{
    m_overlays.push_back(std::move(overlay));
    notifyChange(kViewChangeImage);
}

void MapView::removeOverlay(const std::shared_ptr<MapCircle>& overlay)
{
    if (std::erase(m_overlays, overlay))
        notifyChange(kViewChangeImage);
}

std::optional<MapCircleRenderer> MapView::rendererForOverlay(const MapCircle& overlay)
{
    return m_delegate ? m_delegate->rendererForOverlay(*this, overlay) : std::nullopt;
}

void MapView::userMoveTo(const CoordinateRegion& region)
{
    // Reporting the region already held ends here, so the delegate hears nothing when nothing
    // moved.
    if (region == m_region)
        return;
    setRegion(region, false);
}

} // namespace platform
