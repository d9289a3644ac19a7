#include "extensions/widgets/TimelineReloader.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"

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
            m_lastSeen = suiteContents();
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

std::optional<platform::Data> TimelineReloader::suiteContents() const
{
    auto contents = platform::readFile(m_suiteFile);
    return contents ? std::optional<platform::Data>(std::move(*contents)) : std::nullopt;
}

void TimelineReloader::folderChanged()
{
    // The file's times may not tell two writes within one tick of the file system apart, and
    // other files of the folder change too: what counts is what the file holds.
    auto contents = suiteContents();
    if (m_hasGathered && contents == m_lastSeen)
        return;
    m_lastSeen = std::move(contents);
    m_hasGathered = true;
    m_reload();
}

} // namespace vu::widgets
