/*
 * Chooses the live activity backend in use and implements two: one that refuses activities and one
 * that shows them as launcher progress. In the desktop one, starting and updating both go through
 * show(), which sets the progress and mirrors the content into the app group's defaults. All its
 * activities share that one display, so the latest content wins.
 */
#include "platform/services/LiveActivityCenter.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/services/UserNotificationCenter.h"

#include <algorithm>

#include <atomic>

namespace platform {

namespace {

std::atomic<LiveActivityCenter*> s_installedCenter { nullptr };

constexpr int kActivitiesUnsupported = 1;

} // namespace

LiveActivityCenter& LiveActivityCenter::shared()
{
    // Built on first use and never replaced, so there is a backend to return even when none is
    // installed.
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

DesktopLiveActivityCenter::DesktopLiveActivityCenter(UserDefaults* appGroup)
    : m_appGroup(appGroup)
{
    if (m_appGroup)
        m_appGroup->removeObjectForKey(kContentStateKey);
}

void DesktopLiveActivityCenter::requestNotificationAuthorization(std::uint32_t, AuthorizationCompletion completion)
{
    if (completion)
        completion(true, std::nullopt);
}

// With 50 of 200 bytes this gives 0.25. A total of 0 is raised to 1, so 0 of 0 gives 0 instead of
// a division by zero, and 250 of 200 is cut to 1.
double DesktopLiveActivityCenter::progress(const ContentState& content)
{
    auto total = static_cast<double>(std::max<std::int64_t>(content.totalSize, 1));
    return std::clamp(static_cast<double>(content.currentSize) / total, 0.0, 1.0);
}

Expected<std::string> DesktopLiveActivityCenter::requestActivity(const std::string&, const ContentState& content)
{
    auto identifier = "launcher-activity-" + std::to_string(m_nextIdentifier++);
    m_activities.push_back(identifier);
    show(content);
    return identifier;
}

void DesktopLiveActivityCenter::show(const ContentState& content)
{
    UserNotificationCenter::current().setLauncherProgress(progress(content));
    if (!m_appGroup)
        return;
    m_appGroup->setObject(kContentStateKey,
        Dictionary { { "name", content.name }, { "count", content.count }, { "totalSize", content.totalSize },
            { "currentSize", content.currentSize } });
}

void DesktopLiveActivityCenter::updateActivity(const std::string& identifier, const ContentState& content)
{
    // An update that arrives after its activity ended must not bring the progress back.
    if (std::ranges::find(m_activities, identifier) == m_activities.end())
        return;
    show(content);
}

void DesktopLiveActivityCenter::endActivity(const std::string& identifier)
{
    // An unknown identifier changes nothing. While another activity remains, the display keeps
    // what was last shown, even if that came from the ended one.
    if (!std::erase(m_activities, identifier) || !m_activities.empty())
        return;
    UserNotificationCenter::current().setLauncherProgress(std::nullopt);
    if (m_appGroup)
        m_appGroup->removeObjectForKey(kContentStateKey);
}

} // namespace platform
