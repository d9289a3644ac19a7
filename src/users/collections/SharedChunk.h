#pragma once

#include <atomic>
#include <memory>

namespace vu {

// Whether a copy of a list (on a worker, say) still shares the chunk that `chunk` points to, so that a
// change must copy it first. The count is read without ordering; when no copy shares the chunk any
// more, the acquire after it pairs with the release that dropped the last copy, so everything that
// copy read happens before the caller changes the chunk in place.
template<typename T> bool isSharedChunk(const std::shared_ptr<T>& chunk)
{
    if (chunk.use_count() > 1)
        return true;
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not see fences. Taking and dropping a reference is an acquire it sees,
    // and one that holds as well: the increment reads the count the copy's release left.
    [[maybe_unused]] auto reference = chunk;
#else
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
    return false;
}

} // namespace vu
