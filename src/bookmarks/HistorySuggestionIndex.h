#pragma once

#include "foundation/collections/ItemsCollection.h"

#include <memory>
#include <string>
#include <vector>

namespace vu {

// What the address entry's suggestion search compares in a long page history, kept up to date
// with each visit instead of being worked out for every entry at every keystroke: the case-folded
// address and title of each entry, in the history's order. It is held in blocks that a running
// search shares with the history: a change copies only the block it touches.
class HistorySuggestionIndex {
public:
    struct Entry {
        std::string foldedURL;
        std::string foldedTitle;
    };

    // The folded texts of a record {"url", "title"}.
    static Entry makeEntry(const platform::Dictionary&);

    void rebuild(const platform::Array& records);
    void append(const platform::Dictionary& record);
    void remove(std::size_t position);
    void clear();
    std::size_t size() const { return m_size; }

    // A search of the history's records as they are now, which the index mirrors; it runs on a
    // worker while the history changes.
    ItemsCollection::SuggestionSearch makeSearch(std::shared_ptr<const platform::Array> records) const;

private:
    struct Block {
        std::vector<Entry> entries;
    };
    static constexpr std::size_t kBlockSize = 4096;

    Block& mutableBlock(std::size_t blockIndex);

    std::vector<std::shared_ptr<Block>> m_blocks;
    std::size_t m_size { 0 };
};

} // namespace vu
