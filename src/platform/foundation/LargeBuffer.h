#pragma once

#include <cstddef>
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

} // namespace platform
