/*
 * Keeps an open-addressed table from address hashes to the ids of record chunks, probed slot by
 * slot and wrapping round at its end. Its sizes are powers of two, because home() and next() mask
 * with the size minus one. Adding grows the table before it inserts, so a probe always ends at a
 * free slot. Look-ups compare hashes alone, so a chunk they give may hold only another address of
 * the same hash.
 */
#include "models/bookmarks/HistoryAddressIndex.h"

#include <algorithm>
#include <functional>

namespace vu {

namespace {

    constexpr std::size_t kSmallestAddressTable = 16;
    // About as many slots as the processor fetches from memory at once.
    constexpr std::size_t kFetchedAhead = 16;

} // namespace

std::uint64_t HistoryAddressIndex::hashOf(std::string_view address)
{
    return std::hash<std::string_view> {}(address);
}

// At most half the slots are taken, so that a look-up meets a free slot soon.
std::size_t HistoryAddressIndex::tableSizeFor(std::size_t count)
{
    // For 20 entries, 40 slots are wanted: the size goes 16, 32, 64.
    auto size = kSmallestAddressTable;
    while (size < 2 * count)
        size *= 2;
    return size;
}

void HistoryAddressIndex::reset(std::size_t count)
{
    m_count = 0;
    auto size = tableSizeFor(count);
    if (size == m_slots.size())
        std::ranges::fill(m_slots, Slot {});
    else
        m_slots = std::vector<Slot>(size);
}

void HistoryAddressIndex::rebuild(const RecordList& records)
{
    reset(records.size());
    std::vector<std::uint64_t> hashes;
    records.forEachChunk([&](RecordList::ChunkId chunk, const platform::Array& chunkRecords) {
        hashes.clear();
        for (const auto& record : chunkRecords) {
            // A record without a text address gets no entry, so size() may be less than the number
            // of records.
            if (auto* address = addressOf(record))
                hashes.push_back(hashOf(*address));
        }
        add(hashes, chunk);
    });
}

void HistoryAddressIndex::growFor(std::size_t count)
{
    // Eight entries fit a table of 16; the ninth wants 18 slots and takes it to 32. A new index
    // has no slots at all, so the first add makes its table here, before home() masks with the
    // size.
    if (2 * count <= m_slots.size())
        return;
    auto size = tableSizeFor(count);
    if (size <= m_slots.size())
        return;
    auto taken = std::exchange(m_slots, std::vector<Slot>(size));
    for (const auto& slot : taken) {
        if (!slot.chunk)
            continue;
        // The home slot depends on the table's size, so entries can't keep their old places; the
        // stored hash is enough to find the new one.
        auto at = home(slot.hash);
        while (m_slots[at].chunk)
            at = next(at);
        m_slots[at] = slot;
    }
}

void HistoryAddressIndex::add(std::uint64_t hash, ChunkId chunk)
{
    growFor(m_count + 1);
    insert(hash, chunk);
}

void HistoryAddressIndex::add(std::span<const std::uint64_t> hashes, ChunkId chunk)
{
    growFor(m_count + hashes.size());
    for (std::size_t entry = 0; entry < hashes.size(); ++entry) {
        if (entry + kFetchedAhead < hashes.size())
            __builtin_prefetch(&m_slots[home(hashes[entry + kFetchedAhead])], 1);
        insert(hashes[entry], chunk);
    }
}

void HistoryAddressIndex::insert(std::uint64_t hash, ChunkId chunk)
{
    auto at = home(hash);
    while (m_slots[at].chunk)
        at = next(at);
    m_slots[at] = { hash, chunk + 1 };
    ++m_count;
}

std::vector<HistoryAddressIndex::ChunkId> HistoryAddressIndex::chunks(std::uint64_t hash) const
{
    std::vector<ChunkId> found;
    if (m_slots.empty())
        return found;
    for (auto at = home(hash); m_slots[at].chunk; at = next(at)) {
        if (m_slots[at].hash == hash)
            found.push_back(m_slots[at].chunk - 1);
    }
    return found;
}

void HistoryAddressIndex::remove(std::uint64_t hash, ChunkId chunk)
{
    if (m_slots.empty())
        return;
    auto at = home(hash);
    while (m_slots[at].chunk && (m_slots[at].hash != hash || m_slots[at].chunk != chunk + 1))
        at = next(at);
    if (!m_slots[at].chunk)
        return;
    // The entries after it in the run move up into the hole where that keeps them at or after
    // their home slot, so that every look-up still reaches them before a free slot.
    auto hole = at;
    for (auto slot = next(hole); m_slots[slot].chunk; slot = next(slot)) {
        auto wanted = home(m_slots[slot].hash);
        // The second form is for a run that wraps. With 16 slots, the hole at 14 and an entry at
        // slot 1, a home of 15, 0 or 1 lets it stay, while a home of 13 or 14 moves it into the
        // hole.
        bool belongsAfterHole = hole < slot ? (wanted > hole && wanted <= slot) : (wanted > hole || wanted <= slot);
        if (belongsAfterHole)
            continue;
        m_slots[hole] = m_slots[slot];
        hole = slot;
    }
    m_slots[hole] = {};
    --m_count;
}

} // namespace vu
