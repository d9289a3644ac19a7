/*
 * Holds the folded addresses and titles of the history's records as blocks of running text, and
 * searches them for a term from the newest entry back. Entries stand in the order of the records,
 * so each record added or removed must be added or removed here too, at the same position. A
 * search shares the blocks it began with, and a block still shared is copied before it changes, so
 * searches and changes don't disturb each other. Each block also has a set of bits for the
 * three-byte pieces of its texts, by which a search skips blocks that can't hold the term.
 */
#include "models/bookmarks/HistorySuggestionIndex.h"

#include "models/bookmarks/BookmarkItems.h"
#include "platform/foundation/UnicodeText.h"
#include "users/collections/SharedChunk.h"

#include <algorithm>
#include <cstring>

namespace vu {

namespace {

    // Ends each folded text; control characters are left out of the texts, so no term can reach over it.
    constexpr char kFieldEnd = '\n';
    // The entries a search looks at together, newest first: few enough that a common term's rows come
    // at once, many enough that the substring search runs over long stretches.
    constexpr std::size_t kSearchRun = 64;
    // The system's substring search gains on long terms; a short one is found quicker by looking for
    // its first character.
    constexpr std::size_t kLongTerm = 8;

    const char* findTerm(std::string_view text, std::string_view term)
    {
        // Either way the result points into the text, from which the search works out an offset,
        // or is null. A term of seven bytes still goes to find(), one of eight to memmem().
        if (term.size() >= kLongTerm)
            return static_cast<const char*>(memmem(text.data(), text.size(), term.data(), term.size()));
        auto found = text.find(term);
        return found == std::string_view::npos ? nullptr : text.data() + found;
    }

    using Block = HistorySuggestionIndex::Block;

    void appendFolded(Block& block, std::string_view field)
    {
        auto& text = block.text;
        auto start = text.size();
        for (char character : platform::caseFolded(field)) {
            if (static_cast<unsigned char>(character) >= 0x20)
                text += character;
        }
        // Done before the field's end mark is added, so no piece spans address and title. The text
        // "abcd" sets the bits of "abc" and "bcd"; a field under three bytes sets none.
        if (text.size() - start >= 3) {
            if (block.trigrams.empty())
                block.trigrams.assign((std::size_t { 1 } << Block::kTrigramBits) / 64, 0);
            for (auto at = start; at + 3 <= text.size(); ++at) {
                auto bit = Block::trigramBit(text.data() + at);
                block.trigrams[bit / 64] |= std::uint64_t { 1 } << (bit % 64);
            }
        }
        text += kFieldEnd;
    }

    // The bits of a term's three-byte pieces; none for a shorter term, which every block may hold.
    std::vector<std::uint32_t> termBits(std::string_view term)
    {
        std::vector<std::uint32_t> bits;
        for (std::size_t at = 0; at + 3 <= term.size(); ++at)
            bits.push_back(Block::trigramBit(term.data() + at));
        // A term may repeat a piece, as "aaaa" holds "aaa" twice, and two pieces may share a bit;
        // testing each bit once is enough.
        std::ranges::sort(bits);
        bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
        return bits;
    }

    using Suggestions = ItemsCollection::Suggestions;

} // namespace

std::uint32_t HistorySuggestionIndex::Block::trigramBit(const char* bytes)
{
    auto piece = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) << 16
        | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2]));
    // The product wraps at 32 bits and its top kTrigramBits bits are kept, so the result always
    // lies within the block's bit set. Pieces that share a bit can cause a needless search of a
    // block, but can't hide a match.
    return (piece * 0x9E3779B1u) >> (32 - kTrigramBits);
}

bool HistorySuggestionIndex::Block::mayHold(const std::vector<std::uint32_t>& termBits) const
{
    if (termBits.empty())
        return true;
    // No text of this block ever reached three bytes, so a term that long can't occur in it.
    if (trigrams.empty())
        return false;
    return std::ranges::all_of(termBits, [&](std::uint32_t bit) { return (trigrams[bit / 64] >> (bit % 64)) & 1; });
}

void HistorySuggestionIndex::rebuild(const RecordList& records)
{
    clear();
    // A record that isn't a dictionary still takes an entry, or the positions of all later entries
    // would no longer be those of their records.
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
    if (isSharedChunk(block))
        block = std::make_shared<Block>(*block);
    return *block;
}

void HistorySuggestionIndex::append(const platform::Dictionary& record)
{
    // Only the last block is filled up. Earlier ones keep the gaps that removals leave, so an
    // entry's block is found by adding up counts, not by dividing its position.
    if (m_blocks.empty() || m_blocks.back()->count() >= kBlockSize)
        m_blocks.push_back(std::make_shared<Block>());
    auto& block = mutableBlock(m_blocks.size() - 1);
    // Starts are taken before their text goes in. In an empty block, the address "a.de" and the
    // title "Hi" start at 0 and 5, and the next entry at 8, each end mark counting as one byte.
    block.urlStarts.push_back(static_cast<std::uint32_t>(block.text.size()));
    appendFolded(block, nodeText(record, "url"));
    block.titleStarts.push_back(static_cast<std::uint32_t>(block.text.size()));
    appendFolded(block, nodeText(record, "title"));
    ++m_size;
}

void HistorySuggestionIndex::remove(std::size_t position)
{
    if (position >= m_size)
        return;
    for (std::size_t blockIndex = 0; blockIndex < m_blocks.size(); ++blockIndex) {
        auto count = m_blocks[blockIndex]->count();
        if (position >= count) {
            position -= count;
            continue;
        }
        auto& block = mutableBlock(blockIndex);
        auto start = block.urlStarts[position];
        // Measured while the starts still agree with the text; it covers the address, the title
        // and both end marks.
        auto length = block.end(position) - start;
        // The bits of the removed text stay set, since other entries may share them. A leftover
        // bit costs at most a search that finds nothing.
        block.text.erase(start, length);
        block.urlStarts.erase(block.urlStarts.begin() + static_cast<std::ptrdiff_t>(position));
        block.titleStarts.erase(block.titleStarts.begin() + static_cast<std::ptrdiff_t>(position));
        // The entry's own starts are gone by now, so `position` is the entry that followed it:
        // with 8 bytes removed, one that started at 8 starts at 0.
        for (auto index = position; index < block.count(); ++index) {
            block.urlStarts[index] -= length;
            block.titleStarts[index] -= length;
        }
        if (block.count() == 0)
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(blockIndex));
        --m_size;
        return;
    }
}

ItemsCollection::SuggestionSearch HistorySuggestionIndex::makeSearch(RecordList records) const
{
    // Holding the blocks here is what makes mutableBlock() copy them before a later change.
    std::vector<std::shared_ptr<const Block>> blocks(m_blocks.begin(), m_blocks.end());
    return [blocks = std::move(blocks), records = std::move(records)](const ItemsCollection::SuggestionQuery& query,
               Suggestions& results, const std::atomic<bool>* cancelled,
               const std::function<void(const Suggestions&)>& progress) {
        // A negative limit counts as 0 and finds nothing. Results already in the list when the
        // search starts count towards the limit.
        auto limit = static_cast<std::size_t>(std::max(query.limit, 0));
        const auto& term = query.term;
        // The blocks mirror the records, which hold the texts the suggestions show.
        std::size_t blockEnd = records.size();
        std::size_t visited = 0;
        std::size_t reportedAt = 0;
        std::size_t reportedCount = 0;
        std::vector<std::size_t> matches;
        auto bits = termBits(term);
        auto entryMatches = [&](const Block& block, std::size_t entry, std::size_t at) {
            bool isInTitle = at >= block.titleStarts[entry];
            return isInTitle ? query.searchTitle : query.searchURL;
        };
        for (auto block = blocks.rbegin(); block != blocks.rend() && results.size() < limit; ++block) {
            const auto& entries = **block;
            // Positions are counted back from the end of the records. With blocks of 1000 and 300
            // entries over 1300 records, the last block starts at 1000 and its entry 5 is record
            // 1005; this holds only while index and records have the same entries.
            auto blockStart = blockEnd - entries.count();
            // A block without every piece of the term is passed over whole.
            for (std::size_t runEnd = entries.mayHold(bits) ? entries.count() : 0;
                 runEnd > 0 && results.size() < limit;) {
                // Checked once a run; what was found before stays in the results.
                if (cancelled && cancelled->load(std::memory_order_relaxed))
                    return;
                // A block of 150 entries is searched as 86 to 149, then 22 to 85, then 0 to 21.
                auto runStart = runEnd > kSearchRun ? runEnd - kSearchRun : 0;
                // Every match of the term in the run's text, each entry once, oldest first.
                matches.clear();
                const char* text = entries.text.data();
                auto from = static_cast<std::size_t>(entries.urlStarts[runStart]);
                auto to = static_cast<std::size_t>(entries.end(runEnd - 1));
                std::size_t entry = runStart;
                while (from < to) {
                    const char* found
                        = term.empty() ? text + from : findTerm(std::string_view(text + from, to - from), term);
                    if (!found)
                        break;
                    auto at = static_cast<std::size_t>(found - text);
                    // Both the matches and `entry` only move forward, so finding the entries of
                    // all matches takes one pass over the run.
                    while (entries.end(entry) <= at)
                        ++entry;
                    bool isMatch = entryMatches(entries, entry, at);
                    if (!isMatch && at < entries.titleStarts[entry] && query.searchTitle) {
                        // Found in the address, which is not searched: the title may still hold it.
                        from = entries.titleStarts[entry];
                        continue;
                    }
                    if (isMatch)
                        matches.push_back(entry);
                    // One match settles the entry. A first hit in the title also means the address
                    // before it has none, so an entry whose title isn't searched can be left as
                    // well.
                    from = entries.end(entry);
                    ++entry;
                }
                // The run was read forwards, so it is handed over backwards: when the limit cuts
                // it short, the older matches are left out.
                for (auto match = matches.rbegin(); match != matches.rend() && results.size() < limit; ++match) {
                    const auto* fields = records[blockStart + *match].dictionary();
                    results.push_back({ { "title", platform::Value(fields ? nodeText(*fields, query.titleKey) : "") },
                        { "url", platform::Value(fields ? nodeText(*fields, "url") : "") } });
                }
                visited += runEnd - runStart;
                runEnd = runStart;
                // Only entries in searched runs count as visited, not those of skipped blocks. A
                // report passes the whole list so far, and only when it has grown; what is found
                // after the last report is in the results alone.
                if (progress && visited >= reportedAt + ItemsCollection::kSuggestionsProgressInterval) {
                    reportedAt = visited;
                    if (results.size() > reportedCount) {
                        progress(results);
                        reportedCount = results.size();
                    }
                }
            }
            // Needed for skipped blocks too, or the older blocks would point at the wrong records.
            blockEnd = blockStart;
        }
    };
}

} // namespace vu
