#pragma once

#include "platform/foundation/Date.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// The stand-in for the metadata query over the container's documents: it lists the items of
// one folder and watches it (inotify), reporting changes in batches. The first listing is
// reported with kDidFinishGatheringNotification, later changes with kDidUpdateNotification,
// both on the default center with the query as object, at most once per batching interval.
// The batching timer runs on the main run loop, so a test's ManualClock drives it; folder
// listings run on the worker pool. Where the folder cannot be watched (a network mount
// without inotify) each interval lists it again and reports when the listing changed.
//
// Made, started and stopped on the main loop; results() and the update switches are safe
// from any thread.
class CloudContainerQuery {
public:
    static constexpr std::string_view kDidFinishGatheringNotification = "NSMetadataQueryDidFinishGatheringNotification";
    static constexpr std::string_view kDidUpdateNotification = "NSMetadataQueryDidUpdateNotification";
    static constexpr double kDefaultBatchingInterval = 1.0;

    struct Item {
        std::filesystem::path url;
        std::optional<Date> creationDate;
        std::optional<Date> contentChangeDate;
        // Two writes within one tick of the file system's clock share their times; a new size
        // still tells them apart.
        std::optional<std::uint64_t> fileSize;

        bool operator==(const Item&) const = default;
    };

    explicit CloudContainerQuery(std::filesystem::path folder);
    ~CloudContainerQuery();
    CloudContainerQuery(const CloudContainerQuery&) = delete;
    CloudContainerQuery& operator=(const CloudContainerQuery&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    void setNotificationBatchingInterval(double seconds);
    double notificationBatchingInterval() const { return m_batchingInterval; }

    // Gathers anew and watches until stopped; a stopped query may be started again.
    void startQuery();
    void stopQuery();
    bool isStarted() const { return m_isStarted; }
    bool isStopped() const { return m_isStopped; }

    // While disabled, results() stays as it is and no change is reported; changes that
    // arrive meanwhile are reported after enableUpdates(). Calls nest.
    void disableUpdates();
    void enableUpdates();

    // The items found, by name; empty until the first gathering has finished.
    std::vector<Item> results() const;

    // Lists the items of a folder, by name; blocking.
    static std::vector<Item> listItems(const std::filesystem::path& folder);

private:
    struct State;
    void watch();
    void batchTimerFired();
    void relist(bool isFirstGathering);

    std::filesystem::path m_folder;
    double m_batchingInterval { kDefaultBatchingInterval };
    bool m_isStarted { false };
    bool m_isStopped { false };
    std::shared_ptr<State> m_state;
};

} // namespace platform
