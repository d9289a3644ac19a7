#pragma once

#include <optional>

namespace platform {

struct LocationCoordinate {
    double latitude { 0 };
    double longitude { 0 };
};

// Great-circle distance in metres on the mean Earth sphere.
double distanceInMeters(LocationCoordinate, LocationCoordinate);

// The system's location service as the start page's place rules use it: whether it is on, the
// app's permission, and the last location it determined. The desktop has no such service: the
// shipped backend reports it off; tests install their own with setShared.
class LocationProvider {
public:
    enum class AuthorizationStatus { notDetermined, restricted, denied, authorizedWhenInUse };

    virtual ~LocationProvider() = default;
    virtual bool locationServicesEnabled() const { return false; }
    virtual AuthorizationStatus authorizationStatus() const { return AuthorizationStatus::denied; }
    virtual void requestWhenInUseAuthorization() { }
    virtual std::optional<LocationCoordinate> location() const { return std::nullopt; }

    // The backend in use: the one installed with setShared, else the one without a service.
    static LocationProvider& shared();
    static void setShared(LocationProvider*);
};

} // namespace platform
