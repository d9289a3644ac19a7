#pragma once

#include "models/filters/FilterRule.h"
#include "models/filters/ProceduralFilters.h"
#include "platform/foundation/MappedFile.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vu {

// What the filter engine keeps in the user's folder, as its first pass reads it: the exception
// groups ("exception_filters.plist"), the groups then the lists of "filters.plist" without their
// records (each "filters" array empty, at `pendingPositions`, until the second pass), the time of
// the last change (its ".date" companion), the procedural filters and the exception patterns
// found too slow on this device. All a page needs to be filtered: its rule lists are compiled.
struct FilterStoreContents {
    platform::Array exceptionCollections;
    platform::Array collections;
    std::vector<std::size_t> pendingPositions;
    // How many records each collection at `pendingPositions` has: a list of the groups shows them
    // without waiting for the records.
    std::vector<std::size_t> pendingCounts;
    double lastModification { 0 };
    ProceduralFilterTable proceduralFilters;
    std::set<std::string, std::less<>> slowExceptionPatterns;
};

// A group's rules that the read wrote to the group's rule file (ListRuleCache's file of its id)
// and let go: a group of a list of a million rules would hold some hundred MiB. Their count.
struct WrittenGroupRules {
    std::size_t count { 0 };
};

// The records of the collections the first pass left out, by position: as rules while every
// record is one its rule makes again exactly (a group of a list read from text), when the
// collection may keep rules apart (a group with an id of its own), else as they are. The rules of
// such a group are written to its rule file when the files are the user's folder's; when that
// write fails they are handed on, so nothing is lost.
using CollectionRecords = std::variant<FilterRules, platform::Array, WrittenGroupRules>;
using PendingRecords = std::vector<std::pair<std::size_t, CollectionRecords>>;

// Reads the engine's files in two passes over one read of "filters.plist": everything but the
// records first, cheaply, then the records, which for a list of a million rules take seconds. Any
// thread; the passes in order. A file that exists but does not read is kept aside (see
// keepUnreadableFileAside) and counts as empty. A pass gives nothing when `shouldStop` said so
// between two records (the process quits, no one waits for the files any more).
class FilterStoreFiles {
public:
    using ShouldStop = std::function<bool()>;

    explicit FilterStoreFiles(std::filesystem::path folder);
    // The files of the folder, or "filters.plist" alone when `collectionsFile` names another file
    // of that shape (the ".defaults" copy).
    static FilterStoreFiles collectionsFile(std::filesystem::path);

    std::optional<FilterStoreContents> readContents(const ShouldStop& = {});
    std::optional<PendingRecords> readRecords(const ShouldStop& = {});

private:
    FilterStoreFiles() = default;

    std::optional<std::filesystem::path> m_folder;
    std::filesystem::path m_collectionsFile;
    // Between the passes: the file's bytes (binary), or the records an XML file gave at once.
    platform::MappedFile m_bytes;
    std::vector<std::pair<std::size_t, platform::Array>> m_readRecords;
    std::vector<std::size_t> m_pendingPositions;
    // The groups that may keep their rules apart: their positions and ids.
    std::map<std::size_t, std::string> m_rulePositions;

    // The group's rules in its rule file, when they are rules and the folder is there to hold it.
    CollectionRecords keptApart(std::size_t position, CollectionRecords, const ShouldStop&) const;
};

} // namespace vu
