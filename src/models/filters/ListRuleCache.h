#pragma once

#include "models/filters/FilterRule.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Timer;
}

namespace vu {

// The rules of the subscribed lists: one rule file per list in the user's folder ("list_filters-"
// and the list's id made safe for file names, or "~" and its digest when that name would be too
// long, ".plist": an array of filter records), and the
// rules in memory only while something uses them. An entry leaves memory 10 s after its last use
// (checked every second while there are entries), and at once when memory runs low.
class ListRuleCache {
public:
    static constexpr std::string_view kFilePrefix = "list_filters-";
    static constexpr std::string_view kFileExtension = ".plist";
    static constexpr double kEvictionInterval = 1.0;
    static constexpr double kIdleLifetime = 10.0;

    using Rules = std::shared_ptr<const FilterRules>;

    // Without a folder nothing is read or written; the cache still works in memory.
    explicit ListRuleCache(std::optional<std::filesystem::path> folder);
    ~ListRuleCache();

    static std::string fileName(std::string_view listId);
    std::optional<std::filesystem::path> fileURL(std::string_view listId) const;

    // The cached rules, their use noted; nothing when they are not in memory.
    Rules cached(std::string_view listId);
    // The rule file's records; nothing when it is missing or holds something else.
    std::optional<FilterRules> readFile(std::string_view listId) const;
    // Keeps the rules in memory as used now.
    void cache(std::string_view listId, Rules);
    // Replaces the rule file's contents; a failed write is ignored.
    void writeFile(std::string_view listId, const FilterRules&) const;
    // Drops the rules from memory and deletes the rule file.
    void remove(std::string_view listId);
    // Empties the cache (memory warning); the files stay.
    void purge();

    bool isCached(std::string_view listId) const { return m_rules.contains(listId); }
    bool isEvicting() const { return m_evictionTimer != nullptr; }

private:
    void startEviction();
    void evictIdleEntries();

    std::optional<std::filesystem::path> m_folder;
    std::map<std::string, Rules, std::less<>> m_rules;
    std::map<std::string, double, std::less<>> m_lastAccess;
    std::unique_ptr<platform::Timer> m_evictionTimer;
};

} // namespace vu
