/*
 * Keeps case-folded copies of the history's addresses and titles in step with its records and
 * searches them from the last record back to the first. An entry has no link to its record; the
 * two belong together by position alone, so every insertion or removal in the history needs its
 * counterpart here. makeSearch() takes shared references to the current blocks, and mutableBlock()
 * is the way all later changes reach a block without disturbing such a search.
 */
#include "bookmarks/HistorySuggestionIndex.h"

#include "bookmarks/BookmarkItems.h"
#include "platform/foundation/UnicodeText.h"

namespace vu {

HistorySuggestionIndex::Entry HistorySuggestionIndex::makeEntry(const platform::Dictionary& record)
{
    return { platform::caseFolded(nodeText(record, "url")), platform::caseFolded(nodeText(record, "title")) };
}

void HistorySuggestionIndex::rebuild(const platform::Array& records)
{
    clear();
    // An element that is not a dictionary still gets an entry, made from an empty record; skipping
    // it would shift every later position.
    for (const auto& element : records)
        append(element.dictionary() ? *element.dictionary() : platform::Dictionary {});
}

void HistorySuggestionIndex::clear()
{
    m_blocks.clear();
    m_size = 0;
}

HistorySuggestionIndex::Block& HistorySuggestionIndex::mutableBlock(std::size_t blockIndex)
{
    auto& block = m_blocks[blockIndex];
    // A search still reads this block: it keeps it, the index changes a copy.
    if (block.use_count() > 1)
        block = std::make_shared<Block>(*block);
    return *block;
}

// Only the last block is ever filled: with 4096 entries in it, the next record opens a new one.
// Earlier blocks may be shorter after removals and stay so.
void HistorySuggestionIndex::append(const platform::Dictionary& record)
{
    if (m_blocks.empty() || m_blocks.back()->entries.size() >= kBlockSize)
        m_blocks.push_back(std::make_shared<Block>());
    mutableBlock(m_blocks.size() - 1).entries.push_back(makeEntry(record));
    ++m_size;
}

// Blocks differ in length, so the position is counted down block by block: with blocks of 4095 and
// 10 entries, position 4097 becomes entry 2 of the second. A position past the end is ignored.
void HistorySuggestionIndex::remove(std::size_t position)
{
    if (position >= m_size)
        return;
    for (std::size_t blockIndex = 0; blockIndex < m_blocks.size(); ++blockIndex) {
        auto count = m_blocks[blockIndex]->entries.size();
        if (position >= count) {
            position -= count;
            continue;
        }
        auto& entries = mutableBlock(blockIndex).entries;
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
        // Empty blocks are dropped.
        if (entries.empty())
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(blockIndex));
        --m_size;
        return;
    }
}

// The term is compared as given, so it must already be case-folded like the entries.
ItemsCollection::SuggestionSearch HistorySuggestionIndex::makeSearch(std::shared_ptr<const platform::Array> records) const
{
    std::vector<std::shared_ptr<const Block>> blocks(m_blocks.begin(), m_blocks.end());
    return [blocks = std::move(blocks), records = std::move(records)](const ItemsCollection::SuggestionQuery& query,
               ItemsCollection::Suggestions& results, const std::atomic<bool>* cancelled,
               const std::function<void(const ItemsCollection::Suggestions&)>& progress) {
        // A negative limit counts as 0. Results already in the list count towards it.
        auto limit = static_cast<std::size_t>(std::max(query.limit, 0));
        if (results.size() >= limit)
            return;
        const auto& term = query.term;
        auto matches = [&](const Entry& entry) {
            if (query.searchURL && (term.empty() || (!entry.foldedURL.empty() && entry.foldedURL.find(term) != std::string::npos)))
                return true;
            return query.searchTitle
                && (term.empty() || (!entry.foldedTitle.empty() && entry.foldedTitle.find(term) != std::string::npos));
        };
        // The blocks mirror the records, which hold the texts the suggestions show.
        std::size_t position = records->size();
        // Only counted when there is a progress callback, which is called at fixed intervals and
        // only if results were added since.
        std::size_t visited = 0;
        std::size_t reported = 0;
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
            const auto& entries = (*block)->entries;
            for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
                if (position == 0 || (cancelled && cancelled->load(std::memory_order_relaxed)))
                    return;
                // Steps down with the entries: of 5000 records in blocks of 4096 and 904, the
                // first one visited is entry 903 of the second block, position 4999.
                --position;
                if (matches(*entry)) {
                    const auto& record = (*records)[position];
                    auto* fields = record.dictionary();
                    results.push_back({ { "title", platform::Value(fields ? nodeText(*fields, query.titleKey) : "") },
                        { "url", platform::Value(fields ? nodeText(*fields, "url") : "") } });
                    if (results.size() >= limit)
                        return;
                }
                if (progress && ++visited % ItemsCollection::kSuggestionsProgressInterval == 0 && results.size() > reported) {
                    progress(results);
                    reported = results.size();
                }
            }
        }
    };
}

} // namespace vu
