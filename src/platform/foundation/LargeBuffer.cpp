#include "platform/foundation/LargeBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <utility>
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

LargeMapping::~LargeMapping()
{
    if (m_start)
        ::munmap(m_start, m_size);
}

LargeMapping::LargeMapping(LargeMapping&& other) noexcept
    : m_start(std::exchange(other.m_start, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

LargeMapping& LargeMapping::operator=(LargeMapping&& other) noexcept
{
    if (this != &other) {
        LargeMapping old(std::move(*this));
        m_start = std::exchange(other.m_start, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void LargeMapping::grow(std::size_t size)
{
    if (size <= m_size)
        return;
    static const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    size = (size + pageSize - 1) / pageSize * pageSize;
    void* start = m_start ? ::mremap(m_start, m_size, size, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        std::abort();
    m_start = static_cast<std::byte*>(start);
    m_size = size;
    // The whole mapping, not just its aligned stretches as adviseHugePages() does: advice on part
    // of it would split it in two or three, and a range split so cannot be moved when it grows.
    ::madvise(m_start, m_size, MADV_HUGEPAGE);
}

} // namespace platform
