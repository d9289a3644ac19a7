#pragma once

// Counts the heap in use, and its peak, for a benchmark's memory goal: included by exactly one
// file of a benchmark program, it replaces the program's operator new and delete.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace counted_heap {

inline std::atomic<std::size_t> s_heapInUse { 0 };
inline std::atomic<std::size_t> s_heapPeak { 0 };

inline void* allocate(std::size_t size)
{
    void* pointer = std::malloc(size ? size : 1);
    if (!pointer)
        throw std::bad_alloc();
    auto inUse = s_heapInUse.fetch_add(malloc_usable_size(pointer)) + malloc_usable_size(pointer);
    auto peak = s_heapPeak.load();
    while (inUse > peak && !s_heapPeak.compare_exchange_weak(peak, inUse)) { }
    return pointer;
}

inline void release(void* pointer)
{
    if (!pointer)
        return;
    s_heapInUse.fetch_sub(malloc_usable_size(pointer));
    std::free(pointer);
}

// Starts a new peak from what is in use now; the heap in use is returned.
inline std::size_t resetPeak()
{
    auto inUse = s_heapInUse.load();
    s_heapPeak = inUse;
    return inUse;
}

} // namespace counted_heap

void* operator new(std::size_t size) { return counted_heap::allocate(size); }
void* operator new[](std::size_t size) { return counted_heap::allocate(size); }
void operator delete(void* pointer) noexcept { counted_heap::release(pointer); }
void operator delete[](void* pointer) noexcept { counted_heap::release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_heap::release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_heap::release(pointer); }
