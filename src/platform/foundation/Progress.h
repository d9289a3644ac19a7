#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// The progress of one piece of work that may run on another thread: a total and a completed
// count of units, and a cancel flag the worker looks at. The observer runs on the thread that
// changed the completed count; a screen hops to the main loop from there.
class Progress {
public:
    using Observer = std::function<void(const Progress&)>;

    std::int64_t totalUnitCount() const { return m_total.load(); }
    void setTotalUnitCount(std::int64_t total) { m_total.store(total); }
    std::int64_t completedUnitCount() const { return m_completed.load(); }
    void setCompletedUnitCount(std::int64_t completed);
    void addCompletedUnits(std::int64_t units) { setCompletedUnitCount(m_completed.load() + units); }

    // Asks the work to stop; it stays cancelled.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

    // One observer of the completed count; setting nothing removes it.
    void setObserver(Observer);

private:
    std::atomic<std::int64_t> m_total { 0 };
    std::atomic<std::int64_t> m_completed { 0 };
    std::atomic<bool> m_cancelled { false };
    std::mutex m_observerLock;
    std::shared_ptr<const Observer> m_observer;
};

} // namespace platform
