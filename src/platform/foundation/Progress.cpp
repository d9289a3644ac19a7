/*
 * Stores the completed count, then calls the observer outside the lock, so that the observer may
 * itself call setObserver() without a deadlock.
 */
#include "platform/foundation/Progress.h"

namespace platform {

void Progress::setCompletedUnitCount(std::int64_t completed)
{
    m_completed.store(completed);
    std::shared_ptr<const Observer> observer;
    {
        std::lock_guard lock(m_observerLock);
        // This copy keeps the observer alive during the call, even if it is replaced meanwhile.
        observer = m_observer;
    }
    if (observer && *observer)
        (*observer)(*this);
}

void Progress::setObserver(Observer observer)
{
    std::lock_guard lock(m_observerLock);
    m_observer = observer ? std::make_shared<const Observer>(std::move(observer)) : nullptr;
}

} // namespace platform
