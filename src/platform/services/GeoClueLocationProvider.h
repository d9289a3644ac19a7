#pragma once

#include "platform/services/LocationProvider.h"

#include <memory>
#include <string>

namespace platform {

// The desktop's location service, GeoClue 2 on the system bus. It is on when the system bus has
// the service (running or started on demand). Permission is asked by starting a client of the
// service for the app's desktop entry: the service (its agent) lets it run, which is the app's
// permission, or refuses. While the client runs, each location the service reports is kept, and
// location() gives the last one. The service answers on a thread of the backend's own, so the
// main loop never waits for it beyond the first check.
class GeoClueLocationProvider final : public LocationProvider {
public:
    // `desktopId`: the app's desktop entry without ".desktop", which the service's agent names.
    explicit GeoClueLocationProvider(std::string desktopId);
    ~GeoClueLocationProvider() override;
    GeoClueLocationProvider(const GeoClueLocationProvider&) = delete;
    GeoClueLocationProvider& operator=(const GeoClueLocationProvider&) = delete;

    bool locationServicesEnabled() const override;
    AuthorizationStatus authorizationStatus() const override;
    // Starts the client once; the answer comes later (authorizationStatus() says it).
    void requestWhenInUseAuthorization() override;
    std::optional<LocationCoordinate> location() const override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
