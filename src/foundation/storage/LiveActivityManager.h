#pragma once

#include "platform/services/LiveActivityCenter.h"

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

    // The activity's name: the fixed part of its attributes.
    static constexpr const char* kActivityName = "Downloads";
    // Content reaches a shown activity at most this often.
    static constexpr double kUpdateInterval = 5.0;

    // Shows the content: requests the activity when there is none (a failure is logged and the
    // next update tries again), else sends it at most every 5 s. Nothing where activities are
    // off, nor while the activity of activityId() is gone (the user removed it).
    void update(const platform::LiveActivityCenter::ContentState&);
    // Ends that activity at once; nothing for none or one that is gone. activityId() stays.
    void endActivity(const std::optional<std::string>& identifier);
    // The identifier when it names one of the app's current activities.
    std::optional<std::string> findActivity(const std::optional<std::string>& identifier) const;

private:
    LiveActivityManager() = default;

    double m_activityTimestamp { 0 };
    double m_activityCheckTimestamp { 0 };
    std::optional<std::string> m_activityId;
};

} // namespace vu
