#include "foundation/storage/LiveActivityManager.h"

#include "platform/services/LiveActivityCenter.h"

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

} // namespace vu
