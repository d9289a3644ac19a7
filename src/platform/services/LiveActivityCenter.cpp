#include "platform/services/LiveActivityCenter.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<LiveActivityCenter*> s_installedCenter { nullptr };

constexpr int kActivitiesUnsupported = 1;

} // namespace

LiveActivityCenter& LiveActivityCenter::shared()
{
    static HeadlessLiveActivityCenter headless;
    auto* installed = s_installedCenter.load();
    return installed ? *installed : headless;
}

void LiveActivityCenter::setShared(LiveActivityCenter* center) { s_installedCenter.store(center); }

void HeadlessLiveActivityCenter::requestNotificationAuthorization(std::uint32_t, AuthorizationCompletion completion)
{
    if (completion)
        completion(false, std::nullopt);
}

Expected<std::string> HeadlessLiveActivityCenter::requestActivity(const std::string&, const ContentState&)
{
    return unexpectedError("LiveActivity", kActivitiesUnsupported, "Live activities are not available on this system.");
}

} // namespace platform
