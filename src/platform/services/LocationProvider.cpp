/*
 * Computes distances with the haversine formula and holds the pointer to the location backend in
 * use. The pointer is borrowed, so it must be reset before that backend is destroyed.
 */
#include "platform/services/LocationProvider.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

    LocationProvider* s_installedLocationProvider = nullptr;

} // namespace

double distanceInMeters(LocationCoordinate from, LocationCoordinate to)
{
    constexpr double kEarthRadius = 6371008.8;
    auto radians = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
    auto dLatitude = radians(to.latitude - from.latitude);
    auto dLongitude = radians(to.longitude - from.longitude);
    // Squared sines make direction and a full turn irrelevant: longitudes 179 and -179 differ by
    // -358 degrees here, yet count as 2 degrees apart.
    auto a = std::sin(dLatitude / 2) * std::sin(dLatitude / 2)
        + std::cos(radians(from.latitude)) * std::cos(radians(to.latitude)) * std::sin(dLongitude / 2) * std::sin(dLongitude / 2);
    return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

LocationProvider& LocationProvider::shared()
{
    static LocationProvider none;
    return s_installedLocationProvider ? *s_installedLocationProvider : none;
}

void LocationProvider::setShared(LocationProvider* provider) { s_installedLocationProvider = provider; }

} // namespace platform
