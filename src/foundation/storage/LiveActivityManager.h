#pragma once

#include <optional>
#include <string>

namespace vu {

// The one owner of the downloads' live activity for the whole process. The download list
// reaches it through shared() when it has downloads to report and when it stops.
class LiveActivityManager {
public:
    // The instance, made on the first call (once, whichever thread calls first) and kept
    // until the process ends. Making it asks the user once for permission to show
    // notifications with badge and alert; the answer is not looked at.
    static LiveActivityManager& shared();

    LiveActivityManager(const LiveActivityManager&) = delete;
    LiveActivityManager& operator=(const LiveActivityManager&) = delete;

    // Seconds since the reference date of the last content sent to the activity.
    double activityTimestamp() const { return m_activityTimestamp; }
    void setActivityTimestamp(double timestamp) { m_activityTimestamp = timestamp; }
    double activityCheckTimestamp() const { return m_activityCheckTimestamp; }
    void setActivityCheckTimestamp(double timestamp) { m_activityCheckTimestamp = timestamp; }
    // The running activity's identifier.
    const std::optional<std::string>& activityId() const { return m_activityId; }
    void setActivityId(std::optional<std::string> identifier) { m_activityId = std::move(identifier); }

private:
    LiveActivityManager() = default;

    double m_activityTimestamp { 0 };
    double m_activityCheckTimestamp { 0 };
    std::optional<std::string> m_activityId;
};

} // namespace vu
