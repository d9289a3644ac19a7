/*
 * Turns changes in a folder into notifications by listing it again and comparing. startQuery()
 * opens the watch, arms the batching timer and orders a first listing; each tick of the timer then
 * checks for queued events and orders another when needed. relist() runs listItems() on the worker
 * pool and takes the answer back to the main loop, where the results are replaced and the
 * notification is posted. The timer and the listings hold State weakly, so they do not keep it
 * alive once the query is gone.
 */
#include "platform/services/CloudContainerQuery.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/CloudContainer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    std::optional<Date> dateFromTimestamp(const statx_timestamp& timestamp)
    {
        return Date::fromTimeIntervalSince1970(
            static_cast<double>(timestamp.tv_sec) + static_cast<double>(timestamp.tv_nsec) / 1e9);
    }

    // An atomic write shows up as a move into the folder and its date stamp as IN_ATTRIB. Hidden
    // temporaries raise events too, but a listing leaves them out and so comes out unchanged.
    constexpr std::uint32_t kWatchedEvents
        = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;

} // namespace

struct CloudContainerQuery::State {
    ~State() { closeWatch(); }

    void closeWatch()
    {
        if (watchDescriptor >= 0)
            ::close(watchDescriptor);
        watchDescriptor = -1;
    }

    // Reads every queued event without blocking; true when there was any.
    bool drainEvents()
    {
        bool hadEvents = false;
        // The events themselves are thrown away, since any of them leads to a listing of the whole
        // folder. The buffer must have room for at least one event with the longest file name, or
        // read would fail.
        std::array<char, 4096> buffer alignas(inotify_event);
        while (true) {
            auto length = ::read(watchDescriptor, buffer.data(), buffer.size());
            if (length > 0) {
                hadEvents = true;
                continue;
            }
            if (length < 0 && errno == EINTR)
                continue;
            // Reached when the queue is empty: the descriptor does not block, so read fails with
            // EAGAIN.
            return hadEvents;
        }
    }

    CloudContainerQuery* owner { nullptr };
    // Guards the results alone, which any thread may read.
    mutable std::mutex mutex;
    std::vector<Item> results;
    std::atomic<int> disabledCount { 0 };
    // Main loop only from here on.
    int watchDescriptor { -1 };
    std::unique_ptr<Timer> batchTimer;
    // Raised at each start and stop, so a listing can tell whether its run is still the current
    // one.
    std::uint64_t generation { 0 };
    bool isListing { false };
    // A change that was noticed but not yet listed, because a listing was under way or updates
    // were disabled; a later tick takes it up.
    bool hasPendingChange { false };
};

CloudContainerQuery::CloudContainerQuery(std::filesystem::path folder)
    : m_folder(std::move(folder))
    , m_state(std::make_shared<State>())
{
    m_state->owner = this;
}

CloudContainerQuery::~CloudContainerQuery() = default;

// Read when the timer is made, so a new value counts from the next start.
void CloudContainerQuery::setNotificationBatchingInterval(double seconds) { m_batchingInterval = seconds; }

void CloudContainerQuery::startQuery()
{
    assertMainThread();
    if (m_isStarted && !m_isStopped)
        return;
    m_isStarted = true;
    m_isStopped = false;
    ++m_state->generation;
    m_state->hasPendingChange = false;
    // The watch opens before the first listing: a file that changes while the folder is being read
    // leaves an event behind, and the next tick lists again.
    watch();
    std::weak_ptr<State> weakState = m_state;
    // State owns the timer, so a strong pointer in its callback would be a cycle that never ends.
    m_state->batchTimer = RunLoop::main().scheduleRepeatingTimer(RunLoop::Duration(m_batchingInterval), [weakState] {
        if (auto state = weakState.lock())
            state->owner->batchTimerFired();
    });
    relist(true);
}

void CloudContainerQuery::stopQuery()
{
    assertMainThread();
    if (!m_isStarted || m_isStopped)
        return;
    m_isStopped = true;
    m_state->batchTimer.reset();
    m_state->closeWatch();
    // Listings under way belong to the stopped run and are dropped when they arrive.
    ++m_state->generation;
    // A dropped listing returns before it clears this flag.
    m_state->isListing = false;
}

void CloudContainerQuery::disableUpdates() { ++m_state->disabledCount; }

void CloudContainerQuery::enableUpdates() { --m_state->disabledCount; }

std::vector<CloudContainerQuery::Item> CloudContainerQuery::results() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->results;
}

void CloudContainerQuery::watch()
{
    m_state->closeWatch();
    int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0)
        return;
    if (::inotify_add_watch(descriptor, m_folder.c_str(), kWatchedEvents) < 0) {
        ::close(descriptor);
        return;
    }
    m_state->watchDescriptor = descriptor;
}

void CloudContainerQuery::batchTimerFired()
{
    // Leaves before the events are drained: they stay queued and are found by the first tick after
    // updates are enabled.
    if (m_state->disabledCount > 0)
        return;
    // Without a watch every interval looks again; a listing that did not change reports nothing.
    bool changed = m_state->watchDescriptor < 0 || m_state->drainEvents();
    if (!changed && !m_state->hasPendingChange)
        return;
    // One listing at a time within a run; changes during it are gathered into a single further
    // one.
    if (m_state->isListing) {
        m_state->hasPendingChange = true;
        return;
    }
    m_state->hasPendingChange = false;
    relist(false);
}

void CloudContainerQuery::relist(bool isFirstGathering)
{
    m_state->isListing = true;
    auto generation = m_state->generation;
    std::weak_ptr<State> weakState = m_state;
    // The folder is copied because the query may be gone by the time the worker gets to it.
    WorkerPool::shared().dispatch([weakState, generation, folder = m_folder, isFirstGathering] {
        auto items = listItems(folder);
        RunLoop::main().post([weakState, generation, isFirstGathering, items = std::move(items)]() mutable {
            auto state = weakState.lock();
            // A start, a stop and a new start make the generations 1, 2 and 3: a late listing of
            // the first run carries 1 and is dropped, though the query is running again.
            if (!state || state->generation != generation)
                return;
            state->isListing = false;
            if (!isFirstGathering) {
                // The listing is discarded rather than kept, and the flag has a fresh one made
                // once updates are enabled.
                if (state->disabledCount > 0) {
                    state->hasPendingChange = true;
                    return;
                }
                std::lock_guard lock(state->mutex);
                if (items == state->results)
                    return;
            }
            {
                // The lock ends with this block, before the post: an observer called from there
                // may ask for results(), and the mutex cannot be taken twice by one thread.
                std::lock_guard lock(state->mutex);
                state->results = std::move(items);
            }
            NotificationCenter::defaultCenter().post(
                isFirstGathering ? kDidFinishGatheringNotification : kDidUpdateNotification, state->owner);
        });
    });
}

std::vector<CloudContainerQuery::Item> CloudContainerQuery::listItems(const std::filesystem::path& folder)
{
    std::vector<Item> items;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        auto name = entries->path().filename().string();
        if (!CloudContainer::isItemName(name) || !entries->is_regular_file(error))
            continue;
        struct statx status { };
        // A file that vanished since its entry was read is left out.
        if (::statx(AT_FDCWD, entries->path().c_str(), 0, STATX_MTIME | STATX_BTIME | STATX_SIZE, &status) != 0)
            continue;
        Item item { .url = entries->path(), .creationDate = std::nullopt, .contentChangeDate = std::nullopt };
        // The mask tells which fields the file system filled in. Without this check a missing
        // creation time would read as 1970.
        if (status.stx_mask & STATX_BTIME)
            item.creationDate = dateFromTimestamp(status.stx_btime);
        if (status.stx_mask & STATX_MTIME)
            item.contentChangeDate = dateFromTimestamp(status.stx_mtime);
        if (status.stx_mask & STATX_SIZE)
            item.fileSize = status.stx_size;
        items.push_back(std::move(item));
    }
    // Folder entries come in no fixed order, and relist() compares the lists position by position;
    // unsorted, the same files could pass for a change.
    std::ranges::sort(items, {}, [](const Item& item) { return item.url.filename(); });
    return items;
}

} // namespace platform
