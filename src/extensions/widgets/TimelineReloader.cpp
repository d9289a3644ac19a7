#include "extensions/widgets/TimelineReloader.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace vu::widgets {

namespace {

    // Changes are told in batches this far apart; the app writes its lists in one go.
    constexpr double kBatchingInterval = 0.5;

} // namespace

TimelineReloader::TimelineReloader(std::filesystem::path suiteFile, ReloadPolicy policy, std::function<void()> reload)
    : m_suiteFile(std::move(suiteFile))
    , m_reload(std::move(reload))
    , m_query(m_suiteFile.parent_path())
{
    auto& center = platform::NotificationCenter::defaultCenter();
    m_gathered = center.addObserver(std::string(platform::CloudContainerQuery::kDidFinishGatheringNotification), &m_query,
        [this](auto&) {
            m_lastSeen = suiteItem();
            m_hasGathered = true;
        });
    m_updated = center.addObserver(std::string(platform::CloudContainerQuery::kDidUpdateNotification), &m_query,
        [this](auto&) { folderChanged(); });
    m_query.setNotificationBatchingInterval(kBatchingInterval);
    m_query.startQuery();
    if (policy == ReloadPolicy::AtEnd) {
        m_timer = platform::RunLoop::main().scheduleRepeatingTimer(
            std::chrono::duration<double>(kAtEndReloadInterval), [this] { m_reload(); });
    }
}

TimelineReloader::~TimelineReloader()
{
    m_query.stopQuery();
}

std::optional<platform::CloudContainerQuery::Item> TimelineReloader::suiteItem() const
{
    auto results = m_query.results();
    auto found = std::ranges::find(results, m_suiteFile, &platform::CloudContainerQuery::Item::url);
    if (found == results.end())
        return std::nullopt;
    return *found;
}

void TimelineReloader::folderChanged()
{
    auto item = suiteItem();
    if (m_hasGathered && item == m_lastSeen)
        return;
    m_lastSeen = item;
    m_hasGathered = true;
    m_reload();
}

} // namespace vu::widgets
