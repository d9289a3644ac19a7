#include "foundation/storage/LiveActivityManager.h"

#include "platform/foundation/Date.h"
#include "platform/services/LiveActivityCenter.h"

#include <algorithm>
#include <cstdio>

namespace vu {

namespace {

void requestNotificationPermission()
{
    using Option = platform::LiveActivityCenter::AuthorizationOption;
    // Neither a refusal nor an error changes anything: the activity simply may not show.
    platform::LiveActivityCenter::shared().requestNotificationAuthorization(
        platform::LiveActivityCenter::options({ Option::badge, Option::alert }), [](bool, auto) {});
}

} // namespace

LiveActivityManager& LiveActivityManager::shared()
{
    // The initialisation of a function-local static runs once, even under concurrent first
    // calls, and the others wait for it; the request goes out in the same step.
    static LiveActivityManager& instance = []() -> LiveActivityManager& {
        static LiveActivityManager manager;
        requestNotificationPermission();
        return manager;
    }();
    return instance;
}

void LiveActivityManager::update(const platform::LiveActivityCenter::ContentState& content)
{
    auto& center = platform::LiveActivityCenter::shared();
    if (!center.areActivitiesEnabled())
        return;
    if (m_activityId) {
        double now = platform::Date::now().timeIntervalSinceReferenceDate();
        if (!(now > m_activityTimestamp + kUpdateInterval))
            return;
        m_activityTimestamp = now;
        // Removed by the user: no new one while the download list still names this one.
        if (!findActivity(m_activityId))
            return;
        center.updateActivity(*m_activityId, content);
        return;
    }
    auto requested = center.requestActivity(kActivityName, content);
    if (!requested) {
        std::fprintf(stderr, "Live activity: %s\n", requested.error().message.c_str());
        return;
    }
    m_activityId = *requested;
}

void LiveActivityManager::endActivity(const std::optional<std::string>& identifier)
{
    if (auto found = findActivity(identifier))
        platform::LiveActivityCenter::shared().endActivity(*found);
}

std::optional<std::string> LiveActivityManager::findActivity(const std::optional<std::string>& identifier) const
{
    if (!identifier)
        return std::nullopt;
    auto identifiers = platform::LiveActivityCenter::shared().activityIdentifiers();
    if (std::ranges::find(identifiers, *identifier) == identifiers.end())
        return std::nullopt;
    return identifier;
}

} // namespace vu
