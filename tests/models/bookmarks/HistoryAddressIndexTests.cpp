/*
 * Checks a hash table that maps the hash of an address to the chunks holding that address, where
 * one hash may have several entries. The hashes are picked so that entries crowd into neighbouring
 * slots and wrap round the end of the table, because removal has to close the gap without hiding
 * an entry behind it.
 */
#include "models/bookmarks/HistoryAddressIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vu::test {

namespace {

    using Chunks = std::vector<HistoryAddressIndex::ChunkId>;

    // The index promises no order among the chunks of one hash, so lists of several are sorted
    // before they are compared.
    Chunks sorted(Chunks chunks)
    {
        std::ranges::sort(chunks);
        return chunks;
    }

    // Hashes 3, 19 and 35 share a home in the smallest table, 15 and 31 run over its end.
    TEST(HistoryAddressIndex, FindsEveryEntryOfAHashAfterOthersOfItsRunWereRemoved)
    {
        HistoryAddressIndex index;
        EXPECT_TRUE(index.chunks(3).empty());
        // Removing from an index that has never held anything must do nothing.
        index.remove(3, 0);
        // Hash 4 has its home inside the run that 3, 19 and 35 fill, so it too is pushed away from
        // its slot.
        for (auto [hash, chunk] : std::initializer_list<std::pair<std::uint64_t, HistoryAddressIndex::ChunkId>> {
                 { 3, 0 }, { 19, 1 }, { 3, 2 }, { 35, 0 }, { 4, 5 }, { 15, 7 }, { 31, 8 }, { 47, 9 } })
            index.add(hash, chunk);
        EXPECT_EQ(sorted(index.chunks(3)), (Chunks { 0, 2 })) << "an address kept twice";
        index.remove(3, 0);
        index.remove(15, 7);
        index.remove(3, 9) /* no such entry */;
        // Eight entries went in and two came out. The third removal names chunk 9, which hash 3
        // never had, and must not take another entry of that hash.
        EXPECT_EQ(index.size(), 6u);
        EXPECT_EQ(index.chunks(3), Chunks { 2 });
        EXPECT_EQ(index.chunks(19), Chunks { 1 });
        EXPECT_EQ(index.chunks(35), Chunks { 0 });
        EXPECT_EQ(index.chunks(4), Chunks { 5 });
        EXPECT_EQ(index.chunks(31), Chunks { 8 }) << "moved back over the table's end";
        EXPECT_EQ(index.chunks(47), Chunks { 9 });
        EXPECT_TRUE(index.chunks(15).empty());
        index.reset(6);
        EXPECT_TRUE(index.chunks(19).empty());
        EXPECT_EQ(index.size(), 0u);

        // An entry at its own home just past the table's end stays there when the slot before it frees.
        index.add(15, 1);
        index.add(16, 2);
        index.remove(15, 1);
        // Moving 16 into the freed slot would put it before its home, where a lookup that starts
        // at the home misses it.
        EXPECT_EQ(index.chunks(16), Chunks { 2 });
    }

    TEST(HistoryAddressIndex, KeepsItsEntriesAsItGrowsAndEmpties)
    {
        HistoryAddressIndex index;
        // Starts far too small for 5000 entries, so the table has to grow and place its entries
        // again several times.
        index.reset(10);
        // Every 512 numbers share a chunk, so number 1025 is in chunk 2 and the last, 4999, in
        // chunk 9.
        for (std::uint64_t number = 0; number < 5000; ++number)
            index.add(HistoryAddressIndex::hashOf("https://page" + std::to_string(number) + ".example/"), number / 512);
        for (std::uint64_t number = 0; number < 5000; number += 2)
            index.remove(HistoryAddressIndex::hashOf("https://page" + std::to_string(number) + ".example/"), number / 512);
        EXPECT_EQ(index.size(), 2500u);
        for (std::uint64_t number = 0; number < 5000; ++number) {
            auto found = index.chunks(HistoryAddressIndex::hashOf("https://page" + std::to_string(number) + ".example/"));
            EXPECT_EQ(found, number % 2 ? Chunks { number / 512 } : Chunks {}) << number;
        }
    }

} // namespace

} // namespace vu::test
