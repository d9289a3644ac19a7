#include "platform/foundation/LargeBuffer.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

void adviseHugePages(void* start, std::size_t size)
{
    constexpr std::uintptr_t kHugePageSize = std::uintptr_t { 2 } << 20;
    auto begin = reinterpret_cast<std::uintptr_t>(start);
    auto first = (begin + kHugePageSize - 1) & ~(kHugePageSize - 1);
    auto last = (begin + size) & ~(kHugePageSize - 1);
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace platform
