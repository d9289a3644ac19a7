#pragma once

#include "users/collections/ItemsCollection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vu {

// What the address entry's suggestion search compares in a long page history, kept up to date with
// each visit instead of being worked out for every entry at every keystroke: the case-folded
// address and title of each entry, in the history's order. They lie in blocks of one text each, so
// that a search runs the system's substring search over a block at a time; a running search shares
// the blocks with the history, and a change copies only the block it touches.
class HistorySuggestionIndex {
public:
    void rebuild(const RecordList& records);
    void append(const platform::Dictionary& record);
    void remove(std::size_t position);
    void clear();
    std::size_t size() const { return m_size; }

    // A search of the history's records as they are now, which the index mirrors; it runs on a
    // worker while the history changes.
    ItemsCollection::SuggestionSearch makeSearch(RecordList records) const;

    // One block: the entries' folded addresses and titles, each followed by a separator that no
    // folded text holds, and where each entry's address and title begin.
    struct Block {
        std::string text;
        std::vector<std::uint32_t> urlStarts;
        std::vector<std::uint32_t> titleStarts;
        // One bit for each hash of three bytes in a line of the text: a term of three bytes or
        // more that any of them lacks is not in the block, which the search then skips. A removed
        // entry leaves its bits, which cost only a needless look.
        std::vector<std::uint64_t> trigrams;
        static constexpr unsigned kTrigramBits = 18;
        static std::uint32_t trigramBit(const char* bytes);
        bool mayHold(const std::vector<std::uint32_t>& termBits) const;
        std::size_t count() const { return urlStarts.size(); }
        // Where the entry's text ends (just after its title's separator).
        std::uint32_t end(std::size_t entry) const
        {
            return entry + 1 < urlStarts.size() ? urlStarts[entry + 1] : static_cast<std::uint32_t>(text.size());
        }
    };

private:
    static constexpr std::size_t kBlockSize = 4096;

    Block& mutableBlock(std::size_t blockIndex);

    std::vector<std::shared_ptr<Block>> m_blocks;
    std::size_t m_size { 0 };
};

} // namespace vu
