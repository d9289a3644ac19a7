#include "platform/foundation/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Growing moves the mapping (mremap): every element written before a growth must be there after
// it, through growths of a page, of megabytes and of a move to another address.
TEST(LargeTable, KeepsItsElementsAcrossGrowths)
{
    platform::LargeTable<std::uint32_t> table;
    constexpr std::size_t kCount = 3'000'000;
    for (std::size_t written = 0; written < kCount;) {
        auto step = std::min<std::size_t>(written / 3 + 1, kCount - written);
        auto first = table.extend(step);
        ASSERT_EQ(first, written);
        for (std::size_t index = first; index < first + step; ++index)
            table[index] = static_cast<std::uint32_t>(index * 2654435761u);
        written += step;
    }
    ASSERT_EQ(table.size(), kCount);
    for (std::size_t index = 0; index < kCount; ++index)
        ASSERT_EQ(table[index], static_cast<std::uint32_t>(index * 2654435761u)) << index;

    // Cleared, it keeps its memory and numbers from the start again.
    auto capacity = table.capacityBytes();
    table.clear();
    EXPECT_EQ(table.extend(5), 0u);
    EXPECT_EQ(table.capacityBytes(), capacity);

    platform::LargeTable<std::uint32_t> moved;
    moved = std::move(table);
    EXPECT_EQ(moved.size(), 5u);
    EXPECT_EQ(moved.capacityBytes(), capacity);
}

} // namespace
