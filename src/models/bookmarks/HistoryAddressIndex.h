#pragma once

#include "users/collections/RecordList.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// Which chunk of the history's records holds each address: the hash of the address to the chunk,
// one entry a record. An address a file holds twice, or two addresses of one hash, have an entry
// each. The entries lie in one open table: a million of them are put in within a few tens of
// milliseconds, where a map of a node an entry took ten times as long at every load.
class HistoryAddressIndex {
public:
    using ChunkId = RecordList::ChunkId;

    static std::uint64_t hashOf(std::string_view address);
    // The address an entry is found by: its "url" text, none when that is not a text.
    static const std::string* addressOf(const platform::Value& record) { return record["url"].string(); }

    // Indexes the records anew (in place, when the table has the size they need); touches nothing
    // else, so it runs on a worker over a copy of the history's records.
    void rebuild(const RecordList&);

    // Empties the index, with room for `count` entries. A table of the size it needs is cleared in
    // place: a history replaced by one as long is indexed anew without mapping a new table.
    void reset(std::size_t count);
    void add(std::uint64_t hash, ChunkId);
    // Entries of the hashes, all in one chunk. Each slot is fetched from memory a few entries ahead of
    // its turn: a whole history is indexed without waiting on memory for each entry in turn.
    void add(std::span<const std::uint64_t> hashes, ChunkId);
    // One entry of the hash and chunk, when there is one.
    void remove(std::uint64_t hash, ChunkId);
    // The chunks of the entries of the hash, one for each entry.
    std::vector<ChunkId> chunks(std::uint64_t hash) const;
    std::size_t size() const { return m_count; }

private:
    struct Slot {
        std::uint64_t hash { 0 };
        // The chunk's id plus one: 0 marks a free slot.
        std::uint64_t chunk { 0 };
    };

    std::size_t home(std::uint64_t hash) const { return hash & (m_slots.size() - 1); }
    std::size_t next(std::size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }
    static std::size_t tableSizeFor(std::size_t count);
    void growFor(std::size_t count);
    // Puts an entry in a table with room for it.
    void insert(std::uint64_t hash, ChunkId);

    std::vector<Slot> m_slots;
    std::size_t m_count { 0 };
};

} // namespace vu
