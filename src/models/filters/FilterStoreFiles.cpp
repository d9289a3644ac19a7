#include "models/filters/FilterStoreFiles.h"

#include "models/filters/ExceptionMatcher.h"
#include "models/filters/ListRuleCache.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/BinaryPropertyListReader.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/MappedFile.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstring>

namespace vu {

namespace {

    constexpr std::string_view kStoreExceptionFiltersFileName = "exception_filters.plist";
    constexpr std::string_view kStoreFiltersFileName = "filters.plist";
    constexpr std::string_view kStoreDateExtension = ".date";
    constexpr std::string_view kRecordsKey = "filters";

    // The records of one collection as they come from the file: its rules as long as every record
    // is one that its rule makes again exactly, its records as they are from the first that is not.
    class RecordsBeingRead {
    public:
        // Only records, for a collection that cannot keep rules apart.
        void begin(std::size_t count, bool mayKeepRules)
        {
            m_isExact = mayKeepRules;
            if (mayKeepRules)
                m_rules.reserve(count);
        }

        void add(platform::Value record)
        {
            if (m_isExact) {
                auto* entries = record.dictionary();
                if (auto rule = entries ? FilterRule::fromExactRecord(*entries) : std::nullopt) {
                    m_rules.push_back(std::move(*rule));
                    return;
                }
                m_records = recordsFromFilterRules(m_rules);
                m_rules = {};
                m_isExact = false;
            }
            m_records.push_back(std::move(record));
        }

        CollectionRecords take()
        {
            CollectionRecords taken = m_isExact ? CollectionRecords(std::move(m_rules)) : CollectionRecords(std::move(m_records));
            *this = {};
            return taken;
        }

    private:
        bool m_isExact { true };
        FilterRules m_rules;
        platform::Array m_records;
    };

    bool isBinaryPropertyList(std::span<const std::uint8_t> bytes)
    {
        constexpr std::string_view kMagic = "bplist00";
        return bytes.size() >= kMagic.size() && std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) == 0;
    }

    std::optional<platform::Array> readExceptionCollections(const std::filesystem::path& file)
    {
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            return std::nullopt;
        auto value = PropertyList::read(file);
        if (value && isRecords(*value))
            return std::move(*value->array());
        keepUnreadableFileAside(file, "Exception filters");
        return std::nullopt;
    }

    bool hasRecordArray(const platform::Value& element)
    {
        auto* entries = element.dictionary();
        auto* records = entries ? platform::find(*entries, kRecordsKey) : nullptr;
        return records && records->array();
    }

    // The positions and ids of the groups (no text "url") that may keep their rules apart: those
    // with a text "id" no group before them has.
    std::map<std::size_t, std::string> rulePositions(const platform::Array& collections, const std::vector<std::size_t>& pending)
    {
        std::map<std::size_t, std::string> positions;
        std::set<std::string, std::less<>> identifiers;
        for (auto position : pending) {
            auto& entries = *collections[position].dictionary();
            auto* url = platform::find(entries, "url");
            auto* identifier = platform::find(entries, "id");
            if ((url && url->string()) || !identifier || !identifier->string())
                continue;
            if (identifiers.insert(*identifier->string()).second)
                positions.emplace(position, *identifier->string());
        }
        return positions;
    }

} // namespace

FilterStoreFiles::FilterStoreFiles(std::filesystem::path folder)
    : m_folder(folder)
    , m_collectionsFile(folder / kStoreFiltersFileName)
{
}

FilterStoreFiles FilterStoreFiles::collectionsFile(std::filesystem::path file)
{
    FilterStoreFiles files;
    files.m_collectionsFile = std::move(file);
    return files;
}

std::optional<FilterStoreContents> FilterStoreFiles::readContents(const ShouldStop& shouldStop)
{
    bool stopped = false;
    auto goOn = [&] {
        stopped = stopped || (shouldStop && shouldStop());
        return !stopped;
    };
    FilterStoreContents contents;
    if (m_folder)
        contents.exceptionCollections
            = readExceptionCollections(*m_folder / kStoreExceptionFiltersFileName).value_or(platform::Array {});
    if (!goOn())
        return std::nullopt;
    std::error_code error;
    if (std::filesystem::exists(m_collectionsFile, error)) {
        std::optional<std::string> failure;
        // Mapped, not read: this pass looks at the collections alone, a small part of a file whose
        // groups may hold a million records, and reading the whole of it held the page for seconds.
        auto mapped = platform::MappedFile::map(m_collectionsFile, platform::kMaximumPropertyListFileSize);
        auto bytes = mapped ? std::optional(mapped->bytes()) : std::nullopt;
        if (!mapped)
            failure = mapped.error().message;
        else if (isBinaryPropertyList(*bytes)) {
            // The records are left for the second pass over the same bytes.
            platform::BinaryPropertyListReader reader;
            bool read = reader.readElementsLeavingOut(*bytes, kRecordsKey,
                [&](std::size_t position, platform::Value element, std::size_t leftOut) {
                    if (hasRecordArray(element)) {
                        contents.pendingPositions.push_back(position);
                        contents.pendingCounts.push_back(leftOut);
                    }
                    contents.collections.push_back(std::move(element));
                    return goOn();
                });
            if (stopped)
                return std::nullopt;
            if (!read)
                failure = reader.errorMessage();
            else
                m_bytes = std::move(*mapped);
        } else if (auto value = platform::parsePropertyList(*bytes); value && value->array()) {
            contents.collections = std::move(*value->array());
            for (std::size_t position = 0; position < contents.collections.size(); ++position) {
                if (!hasRecordArray(contents.collections[position]))
                    continue;
                auto& records = contents.collections[position].dictionary()->at(std::string(kRecordsKey));
                contents.pendingCounts.push_back(records.array()->size());
                m_readRecords.emplace_back(position, std::move(*records.array()));
                records = platform::Array {};
                contents.pendingPositions.push_back(position);
            }
        } else
            failure = value ? std::string() : value.error().message;
        bool isRecordList = std::ranges::all_of(contents.collections, [](auto& element) { return element.dictionary(); });
        if (!failure && !isRecordList)
            failure = std::string();
        if (failure) {
            keepUnreadableFileAside(m_collectionsFile, "Filters", *failure);
            contents.collections.clear();
            contents.pendingPositions.clear();
            contents.pendingCounts.clear();
            m_bytes = {};
            m_readRecords.clear();
        }
    }
    m_pendingPositions = contents.pendingPositions;
    m_rulePositions = rulePositions(contents.collections, m_pendingPositions);
    if (!m_folder)
        return contents;
    auto date = PropertyList::read(m_collectionsFile.string() + std::string(kStoreDateExtension));
    if (date && date->isReal())
        contents.lastModification = date->realValue();
    contents.proceduralFilters.load(*m_folder / ProceduralFilterTable::kFileName);
    contents.slowExceptionPatterns = ExceptionMatcher::readSlowPatterns(*m_folder / ExceptionMatcher::kSlowPatternsFileName);
    return contents;
}

CollectionRecords FilterStoreFiles::keptApart(std::size_t position, CollectionRecords read, const ShouldStop& shouldStop) const
{
    auto* rules = std::get_if<FilterRules>(&read);
    auto group = m_rulePositions.find(position);
    // A read that stops hands nothing over: no file is written for it.
    if (!rules || !m_folder || group == m_rulePositions.end() || (shouldStop && shouldStop()))
        return read;
    // The rules of "filters.plist" win over a rule file left from before, stale or missing; one
    // whose digest says it holds them already stays as it is, rather than written again at every
    // start (a group of a large list takes tens of MB).
    auto digest = filterRulesDigest(*rules);
    if (ListRuleCache::holdsRules(*m_folder, group->second, digest))
        return WrittenGroupRules { rules->size() };
    // A quit during the write of a million rules gives it up rather than waiting for its end.
    if (!ListRuleCache::writeRules(*m_folder, group->second, *rules, digest, shouldStop))
        return read;
    return WrittenGroupRules { rules->size() };
}

std::optional<PendingRecords> FilterStoreFiles::readRecords(const ShouldStop& shouldStop)
{
    PendingRecords pending;
    RecordsBeingRead records;
    for (auto& [position, elements] : std::exchange(m_readRecords, {})) {
        records.begin(elements.size(), m_rulePositions.contains(position));
        for (auto& element : elements)
            records.add(std::move(element));
        pending.emplace_back(position, keptApart(position, records.take(), shouldStop));
    }
    if (m_bytes.empty())
        return pending;
    auto mapped = std::exchange(m_bytes, {});
    bool stopped = false;
    std::optional<std::size_t> current;
    platform::BinaryPropertyListReader reader;
    bool read = reader.readMemberElements(mapped.bytes(), kRecordsKey, m_pendingPositions,
        [&](std::size_t position, platform::Value element, std::size_t count) {
            if (current != position) {
                if (current)
                    pending.emplace_back(*current, keptApart(*current, records.take(), shouldStop));
                current = position;
                records.begin(count, m_rulePositions.contains(position));
            }
            records.add(std::move(element));
            stopped = shouldStop && shouldStop();
            return !stopped;
        });
    if (stopped)
        return std::nullopt;
    if (!read) {
        // The records stay in the copy kept aside; the collections keep none.
        keepUnreadableFileAside(m_collectionsFile, "Filters", reader.errorMessage());
        return PendingRecords {};
    }
    if (current)
        pending.emplace_back(*current, keptApart(*current, records.take(), shouldStop));
    return pending;
}

} // namespace vu
