#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace platform {

// Asks the kernel to back the whole 2 MiB stretches of [start, start + size) with huge pages.
// Every small page of fresh memory costs a fault when it is first written, and a buffer of
// hundreds of megabytes filled once (a property list of a million records) spent more time in
// those faults than in its own work. Advice only: where the kernel declines, nothing changes.
void adviseHugePages(void* start, std::size_t size);

// Reserves room for `count` elements and gives the buffer that advice before anything is
// written to it.
template<typename Element>
void reserveLargeBuffer(std::vector<Element>& buffer, std::size_t count)
{
    buffer.reserve(count);
    adviseHugePages(buffer.data(), buffer.capacity() * sizeof(Element));
}

// Anonymous memory that grows in place where it can: the kernel moves its pages to a larger
// range (mremap) instead of their being copied into fresh memory, so a table that grows to
// hundreds of megabytes faults in each page once, where doubling a vector faulted in (and
// copied) every smaller buffer before it too. Advised for huge pages as it grows.
class LargeMapping {
public:
    LargeMapping() = default;
    ~LargeMapping();
    LargeMapping(LargeMapping&&) noexcept;
    LargeMapping& operator=(LargeMapping&&) noexcept;
    LargeMapping(const LargeMapping&) = delete;
    LargeMapping& operator=(const LargeMapping&) = delete;

    std::byte* data() const { return m_start; }
    std::size_t size() const { return m_size; }
    // At least `size` bytes, the first `size()` of them kept; the rest are zero when new.
    // Aborts, as running out of memory does, when the system has no more.
    void grow(std::size_t size);

private:
    std::byte* m_start { nullptr };
    std::size_t m_size { 0 };
};

// A table of plain elements in a LargeMapping that grows by doubling.
template<typename Element>
    requires std::is_trivially_copyable_v<Element>
class LargeTable {
public:
    std::size_t size() const { return m_count; }
    std::size_t capacityBytes() const { return m_mapping.size(); }
    Element& operator[](std::size_t index) { return elements()[index]; }
    const Element& operator[](std::size_t index) const { return elements()[index]; }
    void clear() { m_count = 0; }
    // Drops the elements from `count` on.
    void truncate(std::size_t count) { m_count = std::min(m_count, count); }

    // Adds `count` elements of no particular value; returns the index of the first.
    std::size_t extend(std::size_t count)
    {
        auto first = m_count;
        auto bytes = (first + count) * sizeof(Element);
        if (bytes > m_mapping.size())
            m_mapping.grow(std::max(bytes, 2 * m_mapping.size()));
        m_count += count;
        return first;
    }

private:
    Element* elements() const { return reinterpret_cast<Element*>(m_mapping.data()); }

    LargeMapping m_mapping;
    std::size_t m_count { 0 };
};

} // namespace platform
