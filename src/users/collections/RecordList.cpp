/*
 * Holds a long list of records as a row of chunks that copies of the list can share, so a change
 * duplicates only the chunk it touches. Beside the chunks runs a table of the position at which
 * each begins; lookups find a chunk through it, and insertions and removals must keep it and the
 * total size in step. Changes to single records go through ownRecords(), which separates a shared
 * chunk first. Taking all records out goes through gatherRecords(), after which the list has to be
 * emptied or refilled.
 */
#include "users/collections/RecordList.h"

#include "users/collections/SharedChunk.h"

#include <algorithm>
#include <cassert>

namespace vu {

RecordList::RecordList(platform::Array records)
{
    if (records.size() <= kChunkSize) {
        if (!records.empty())
            appendChunk(std::move(records));
        return;
    }
    for (std::size_t first = 0; first < records.size(); first += kChunkSize) {
        auto last = std::min(first + kChunkSize, records.size());
        appendChunk(platform::Array(std::make_move_iterator(records.begin() + static_cast<difference_type>(first)),
            std::make_move_iterator(records.begin() + static_cast<difference_type>(last))));
    }
}

void RecordList::appendChunk(platform::Array records)
{
    m_starts.push_back(m_size);
    m_size += records.size();
    m_chunks.push_back({ m_nextChunkId++, std::make_shared<platform::Array>(std::move(records)) });
}

// Leaves m_size and the later starts as they were; erase() corrects both right after.
void RecordList::removeChunk(std::size_t chunk)
{
    m_chunks.erase(m_chunks.begin() + static_cast<difference_type>(chunk));
    m_starts.erase(m_starts.begin() + static_cast<difference_type>(chunk));
}

void RecordList::shiftStarts(std::size_t firstChunk, std::ptrdiff_t by)
{
    for (auto chunk = firstChunk; chunk < m_starts.size(); ++chunk)
        m_starts[chunk] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_starts[chunk]) + by);
}

// The position must be below m_size. The hint is only a guess and may be out of date: it is tried
// first, then its neighbours, so walking the list either way seldom needs the binary search.
std::size_t RecordList::chunkOf(std::size_t position, std::size_t hint) const
{
    auto holds = [&](std::size_t chunk) {
        return chunk < m_chunks.size() && m_starts[chunk] <= position
            && position - m_starts[chunk] < m_chunks[chunk].records->size();
    };
    if (holds(hint))
        return hint;
    if (holds(hint + 1))
        return hint + 1;
    if (hint > 0 && holds(hint - 1))
        return hint - 1;
    // The chunk wanted is the one before the first start past the position: with starts 0, 4, 8,
    // position 5 stops at 8, index 2, which gives chunk 1.
    auto after = std::upper_bound(m_starts.begin(), m_starts.end(), position);
    return static_cast<std::size_t>(after - m_starts.begin()) - 1;
}

// The chunk keeps its id when its records are copied, so an id tells where records lie, not that
// they are unchanged.
platform::Array& RecordList::ownRecords(std::size_t chunk)
{
    auto& records = m_chunks[chunk].records;
    // A copy of the list still reads these: it keeps them, the list changes a copy of its own.
    if (isSharedChunk(records)) {
        records = std::make_shared<platform::Array>(*records);
        m_copiedRecords += records->size();
    }
    return *records;
}

const platform::Value& RecordList::at(std::size_t position, std::size_t& hint) const
{
    assert(position < m_size && "a record past the end of the list");
    hint = chunkOf(position, hint);
    return (*m_chunks[hint].records)[position - m_starts[hint]];
}

platform::Value& RecordList::mutableAt(std::size_t position, std::size_t& hint)
{
    assert(position < m_size && "a record past the end of the list");
    hint = chunkOf(position, hint);
    return ownRecords(hint)[position - m_starts[hint]];
}

const platform::Value& RecordList::operator[](std::size_t position) const
{
    std::size_t hint = 0;
    return at(position, hint);
}

// Even a mere read through this overload copies a shared chunk; the const one does not.
platform::Value& RecordList::operator[](std::size_t position)
{
    std::size_t hint = 0;
    return mutableAt(position, hint);
}

void RecordList::push_back(platform::Value record)
{
    if (m_chunks.empty() || m_chunks.back().records->size() >= kChunkSize) {
        appendChunk(platform::Array {});
        m_chunks.back().records->reserve(kChunkSize);
    }
    // The start of a new chunk was taken from m_size before this record is counted, so the size
    // grows only now.
    ownRecords(m_chunks.size() - 1).push_back(std::move(record));
    ++m_size;
}

RecordList::iterator RecordList::insert(const_iterator at, platform::Value record)
{
    auto position = at.position();
    if (position >= m_size) {
        push_back(std::move(record));
        return { this, m_size - 1 };
    }
    auto chunk = chunkOf(position, 0);
    // A chunk is never split here, so repeated insertions can take it past kChunkSize.
    auto& records = ownRecords(chunk);
    records.insert(records.begin() + static_cast<difference_type>(position - m_starts[chunk]), std::move(record));
    shiftStarts(chunk + 1, 1);
    ++m_size;
    return { this, position };
}

RecordList::iterator RecordList::erase(const_iterator at)
{
    return erase(at, at + 1);
}

RecordList::iterator RecordList::erase(const_iterator first, const_iterator last)
{
    auto from = first.position();
    // Both ends are cut to the size, so a range past the end removes nothing; last must not lie
    // before first.
    auto count = std::min(last.position(), m_size) - std::min(from, m_size);
    // The start stays put while later records slide down to it. Erasing 2 to 9 from chunks of 4, 4
    // and 2 takes two records from the first, then the whole second, then one of the last, leaving
    // 2 and 1 with starts 0 and 2.
    while (count > 0) {
        auto chunk = chunkOf(from, 0);
        auto offset = from - m_starts[chunk];
        auto inChunk = std::min(count, m_chunks[chunk].records->size() - offset);
        if (inChunk == m_chunks[chunk].records->size()) {
            // A whole chunk goes without being copied, even while a copy shares it.
            removeChunk(chunk);
            shiftStarts(chunk, -static_cast<std::ptrdiff_t>(inChunk));
        } else {
            auto& records = ownRecords(chunk);
            auto begin = records.begin() + static_cast<difference_type>(offset);
            records.erase(begin, begin + static_cast<difference_type>(inChunk));
            shiftStarts(chunk + 1, -static_cast<std::ptrdiff_t>(inChunk));
        }
        m_size -= inChunk;
        count -= inChunk;
    }
    return { this, from };
}

// The id counter runs on, so an id handed out before does not match a chunk added later.
void RecordList::clear()
{
    m_chunks.clear();
    m_starts.clear();
    m_size = 0;
}

platform::Array RecordList::toArray() const&
{
    platform::Array records;
    records.reserve(m_size);
    for (const auto& chunk : m_chunks)
        records.insert(records.end(), chunk.records->begin(), chunk.records->end());
    return records;
}

// Records of unshared chunks are moved out and shared ones copied, since another list still reads
// those. The chunks keep their sizes but hold moved-from values.
platform::Array RecordList::gatherRecords()
{
    platform::Array records;
    records.reserve(m_size);
    for (auto& chunk : m_chunks) {
        if (!isSharedChunk(chunk.records))
            std::ranges::move(*chunk.records, std::back_inserter(records));
        else
            records.insert(records.end(), chunk.records->begin(), chunk.records->end());
    }
    return records;
}

platform::Array RecordList::toArray() &&
{
    auto records = gatherRecords();
    clear();
    return records;
}

// Presents the records as one array value without copying unshared chunks. Until `use` returns,
// those chunks hold moved-from values, so `use` must neither read nor change this list.
void RecordList::lend(const std::function<void(const platform::Value&)>& use)
{
    platform::Value lent(gatherRecords());
    use(lent);
    auto returned = lent.array()->begin();
    for (auto& chunk : m_chunks) {
        if (!isSharedChunk(chunk.records))
            std::move(returned, returned + static_cast<difference_type>(chunk.records->size()), chunk.records->begin());
        // Shared chunks kept their records, but their copies still take up room in the lent array
        // and have to be stepped over.
        returned += static_cast<difference_type>(chunk.records->size());
    }
}

// The pointers lead into the chunks themselves, so they must not be kept across a change to the
// list.
std::vector<const platform::Value*> RecordList::elementPointers() const
{
    std::vector<const platform::Value*> pointers;
    pointers.reserve(m_size);
    for (const auto& chunk : m_chunks) {
        for (const auto& record : *chunk.records)
            pointers.push_back(&record);
    }
    return pointers;
}

RecordList::ChunkId RecordList::chunkIdAt(std::size_t position) const
{
    return m_chunks[chunkOf(position, 0)].id;
}

std::optional<std::pair<std::size_t, std::size_t>> RecordList::chunkPositions(ChunkId id) const
{
    // Ids ascend along the list because chunks are added only at the end with a growing id and
    // removal keeps their order; the binary search depends on that.
    auto found = std::ranges::lower_bound(m_chunks, id, {}, &Chunk::id);
    if (found == m_chunks.end() || found->id != id)
        return std::nullopt;
    auto start = m_starts[static_cast<std::size_t>(found - m_chunks.begin())];
    return std::pair { start, start + found->records->size() };
}

bool operator==(const RecordList& a, const RecordList& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const RecordList& list, const platform::Array& records)
{
    // Comparing sizes first also keeps the walk from running past the end of the array.
    return list.size() == records.size() && std::equal(list.begin(), list.end(), records.begin());
}

} // namespace vu
