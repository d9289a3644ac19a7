#pragma once

#include "platform/foundation/Value.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vu {

// The records of a collection, in chunks that copies of the list share. A copy costs a pointer a
// chunk, so a worker can search or write a copy while the main loop goes on changing the list; a
// change copies only the chunk it touches, and only while a copy still shares that chunk. A record
// added at the end goes into the last chunk (a new one once that is full), and removing one moves
// only the records after it in its chunk: the oldest record of a long list goes without moving the
// rest. Reads and changes otherwise work as on a vector of values.
class RecordList {
public:
    static constexpr std::size_t kChunkSize = 512;

    using value_type = platform::Value;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = platform::Value&;
    using const_reference = const platform::Value&;

    template<bool isConst> class Iterator;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    RecordList() = default;
    RecordList(platform::Array);
    RecordList(std::initializer_list<platform::Value> records)
        : RecordList(platform::Array(records))
    {
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    const platform::Value& operator[](std::size_t position) const;
    // Copies the record's chunk first while a copy of the list shares it, as every changing access does.
    platform::Value& operator[](std::size_t position);
    const platform::Value& front() const { return (*this)[0]; }
    platform::Value& front() { return (*this)[0]; }
    const platform::Value& back() const { return (*this)[m_size - 1]; }
    platform::Value& back() { return (*this)[m_size - 1]; }

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const;
    const_iterator cend() const;
    iterator begin();
    iterator end();
    const_reverse_iterator rbegin() const;
    const_reverse_iterator rend() const;
    reverse_iterator rbegin();
    reverse_iterator rend();

    void push_back(platform::Value);
    template<typename... Arguments> platform::Value& emplace_back(Arguments&&... arguments)
    {
        push_back(platform::Value(std::forward<Arguments>(arguments)...));
        return back();
    }
    // Into the chunk that holds `position`, which grows past its size rather than split.
    iterator insert(const_iterator position, platform::Value);
    iterator erase(const_iterator position);
    iterator erase(const_iterator first, const_iterator last);
    void clear();

    platform::Array toArray() const&;
    // Moves the records out of the chunks no copy shares, and leaves the list empty.
    platform::Array toArray() &&;
    // Hands the records to `use` as one property-list array, moved out of the chunks and back again
    // (copied from a chunk that a copy of the list shares), so that they are written without a copy.
    void lend(const std::function<void(const platform::Value&)>& use);
    // The addresses of the records in order, for writing a copy of the list without laying it out anew.
    std::vector<const platform::Value*> elementPointers() const;

    // A chunk keeps its id while it lives, and the chunks lie in the order of their ids, so an owner
    // can remember which chunk holds a record without following every change of its position: a
    // record moves only within its chunk until it is removed.
    using ChunkId = std::uint64_t;
    ChunkId chunkIdAt(std::size_t position) const;
    // The positions the chunk holds, first and one past the last; none once it is gone.
    std::optional<std::pair<std::size_t, std::size_t>> chunkPositions(ChunkId) const;
    // Calls `visit` with each chunk's id and records, in order.
    template<typename Visit> void forEachChunk(const Visit& visit) const
    {
        for (const auto& chunk : m_chunks)
            visit(chunk.id, std::as_const(*chunk.records));
    }

    // How many records were copied because a change met a chunk that a copy still shared.
    std::size_t copiedRecordCount() const { return m_copiedRecords; }

    friend bool operator==(const RecordList&, const RecordList&);
    friend bool operator==(const RecordList&, const platform::Array&);

private:
    struct Chunk {
        ChunkId id { 0 };
        std::shared_ptr<platform::Array> records;
    };

    // The chunk that holds `position`, looked for from `hint` (the chunk of a neighbouring position).
    std::size_t chunkOf(std::size_t position, std::size_t hint) const;
    // The records in one array: moved out of the chunks no copy shares (which keep their places,
    // emptied), copied from the others.
    platform::Array gatherRecords();
    const platform::Value& at(std::size_t position, std::size_t& hint) const;
    platform::Value& mutableAt(std::size_t position, std::size_t& hint);
    platform::Array& ownRecords(std::size_t chunk);
    void appendChunk(platform::Array);
    void removeChunk(std::size_t chunk);
    // Moves the starts of the chunks from `firstChunk` on by `by` positions.
    void shiftStarts(std::size_t firstChunk, std::ptrdiff_t by);

    std::vector<Chunk> m_chunks;
    // Where each chunk's first record stands in the list.
    std::vector<std::size_t> m_starts;
    std::size_t m_size { 0 };
    ChunkId m_nextChunkId { 0 };
    std::size_t m_copiedRecords { 0 };
};

template<bool isConst> class RecordList::Iterator {
public:
    using List = std::conditional_t<isConst, const RecordList, RecordList>;
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = platform::Value;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<isConst, const platform::Value&, platform::Value&>;
    using pointer = std::conditional_t<isConst, const platform::Value*, platform::Value*>;

    Iterator() = default;
    Iterator(List* list, std::size_t position)
        : m_list(list)
        , m_position(position)
    {
    }
    operator Iterator<true>() const
        requires(!isConst)
    {
        return { m_list, m_position };
    }

    reference operator*() const
    {
        if constexpr (isConst)
            return m_list->at(m_position, m_chunk);
        else
            return m_list->mutableAt(m_position, m_chunk);
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type offset) const { return *(*this + offset); }
    std::size_t position() const { return m_position; }

    Iterator& operator++()
    {
        ++m_position;
        return *this;
    }
    Iterator operator++(int)
    {
        auto before = *this;
        ++m_position;
        return before;
    }
    Iterator& operator--()
    {
        --m_position;
        return *this;
    }
    Iterator operator--(int)
    {
        auto before = *this;
        --m_position;
        return before;
    }
    Iterator& operator+=(difference_type offset)
    {
        m_position = static_cast<std::size_t>(static_cast<difference_type>(m_position) + offset);
        return *this;
    }
    Iterator& operator-=(difference_type offset) { return *this += -offset; }
    friend Iterator operator+(Iterator iterator, difference_type offset) { return iterator += offset; }
    friend Iterator operator+(difference_type offset, Iterator iterator) { return iterator += offset; }
    friend Iterator operator-(Iterator iterator, difference_type offset) { return iterator -= offset; }
    friend difference_type operator-(const Iterator& a, const Iterator& b)
    {
        return static_cast<difference_type>(a.m_position) - static_cast<difference_type>(b.m_position);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_position == b.m_position; }
    friend std::strong_ordering operator<=>(const Iterator& a, const Iterator& b)
    {
        return a.m_position <=> b.m_position;
    }

private:
    List* m_list { nullptr };
    std::size_t m_position { 0 };
    // The chunk of the last record reached: a step either way finds the next one there or beside it.
    // (A reverse iterator reads through a copy, which keeps it: walk back with operator-- instead.)
    mutable std::size_t m_chunk { 0 };
};

inline RecordList::const_iterator RecordList::begin() const { return { this, 0 }; }
inline RecordList::const_iterator RecordList::end() const { return { this, m_size }; }
inline RecordList::const_iterator RecordList::cbegin() const { return begin(); }
inline RecordList::const_iterator RecordList::cend() const { return end(); }
inline RecordList::iterator RecordList::begin() { return { this, 0 }; }
inline RecordList::iterator RecordList::end() { return { this, m_size }; }
inline RecordList::const_reverse_iterator RecordList::rbegin() const { return const_reverse_iterator(end()); }
inline RecordList::const_reverse_iterator RecordList::rend() const { return const_reverse_iterator(begin()); }
inline RecordList::reverse_iterator RecordList::rbegin() { return reverse_iterator(end()); }
inline RecordList::reverse_iterator RecordList::rend() { return reverse_iterator(begin()); }

} // namespace vu
