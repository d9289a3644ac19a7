#pragma once

#include "extensions/widgets/WidgetTimeline.h"
#include "platform/foundation/Value.h"
#include "platform/services/CloudContainerQuery.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class ObserverToken;
class Timer;
}

namespace vu::widgets {

// Asks for a widget's timeline again when it is due: whenever the app replaces the app group's
// defaults file (the folder is watched), and, for widgets whose entry ends, every
// kAtEndReloadInterval seconds. Main loop only.
class TimelineReloader {
public:
    TimelineReloader(std::filesystem::path suiteFile, ReloadPolicy, std::function<void()> reload);
    ~TimelineReloader();
    TimelineReloader(const TimelineReloader&) = delete;
    TimelineReloader& operator=(const TimelineReloader&) = delete;

private:
    void folderChanged();
    std::optional<platform::Data> suiteContents() const;

    std::filesystem::path m_suiteFile;
    std::function<void()> m_reload;
    platform::CloudContainerQuery m_query;
    std::optional<platform::Data> m_lastSeen;
    bool m_hasGathered { false };
    std::unique_ptr<platform::ObserverToken> m_gathered;
    std::unique_ptr<platform::ObserverToken> m_updated;
    std::unique_ptr<platform::Timer> m_timer;
};

} // namespace vu::widgets
