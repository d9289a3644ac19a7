#pragma once

#include "models/filters/FilterRule.h"
#include "platform/runloop/SerialQueue.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace platform {
class Timer;
}

namespace vu {

// The rules of the subscribed lists and of the groups that keep their rules apart: one rule file
// per list or group in the user's folder ("list_filters-" and the id made safe for file names, or
// "~" and its digest when that name would be too long, ".plist": an array of filter records), and
// the rules in memory only while something uses them. An entry leaves memory 10 s after its last
// use (checked every second while there are entries), and at once when memory runs low; without
// a folder there is no file to read them back from, and entries stay.
//
// The rule files are encoded, written, deleted and read on a worker, one after another in the
// order they were asked for, so a late write never brings back a file deleted after it; a list
// whose write is still on its way reads as the rules being written, and so does one whose write
// failed, until a later write of it succeeds: its file is stale.
//
// A group's rule file has a digest of its rules beside it (".digest" in the place of ".plist":
// the digest and the rule file's size), a cache of this device outside "filters.plist" and its
// export: a start that reads the group's rules from "filters.plist" writes the rule file only
// when it is missing or stale, not tens of MB at every start.
class ListRuleCache {
public:
    static constexpr std::string_view kFilePrefix = "list_filters-";
    static constexpr std::string_view kFileExtension = ".plist";
    static constexpr std::string_view kDigestExtension = ".digest";
    static constexpr double kEvictionInterval = 1.0;
    static constexpr double kIdleLifetime = 10.0;

    using Rules = std::shared_ptr<const FilterRules>;

    // Without a folder nothing is read or written; the cache still works in memory.
    explicit ListRuleCache(std::optional<std::filesystem::path> folder);
    ~ListRuleCache();

    static std::string fileName(std::string_view listId);
    static std::string digestFileName(std::string_view listId);
    std::optional<std::filesystem::path> fileURL(std::string_view listId) const;

    // Whether the rule file in the folder holds the rules of this digest (filterRulesDigest), as
    // the digest beside it says. Any thread.
    static bool holdsRules(const std::filesystem::path& folder, std::string_view listId, std::string_view digest);
    // Writes the rule file in the folder, atomically, and the digest beside it when one is given;
    // a digest left from earlier goes first, so a write that fails or is given up leaves none
    // that would vouch for the file. Any thread.
    static platform::Expected<void> writeRules(const std::filesystem::path& folder, std::string_view listId,
        std::span<const FilterRule>, const std::optional<std::string>& digest, const std::function<bool()>& shouldStop = {});

    // The cached rules, their use noted; nothing when they are not in memory.
    Rules cached(std::string_view listId);
    // The rules of a write not done yet (or failed); nothing when the file is current.
    Rules pendingWrite(std::string_view listId) const;
    // A rule file's records, read on this thread; nothing when it is missing or holds something
    // else, or when `isGivenUp` answers true before a record (the process quits). Any thread.
    static Rules readRules(const std::filesystem::path&, const std::function<bool()>& isGivenUp = {});
    // The rule file's records, read on this thread; nothing when it is missing or holds something
    // else. For the few callers that cannot wait: the others read later.
    Rules readFile(std::string_view listId) const;
    // The same, read on the worker after the writes and deletions asked for before (the rules of
    // a failed write without reading); the completion runs on the main loop, unless the cache is
    // gone by then. The read is given up, and the completion never runs, once the cache goes or
    // the process quits: a list of a million rules would hold the exit for seconds.
    void readFileLater(std::string_view listId, std::function<void(Rules)> completion);
    // Keeps the rules in memory as used now.
    void cache(std::string_view listId, Rules);
    // Replaces the rule file's contents, later and off the main loop; the rules of a failed write
    // stay in memory as the list's until another write of it succeeds. `withDigest` keeps a
    // digest of them beside the file (a group's rules, which "filters.plist" holds as well).
    void writeFile(std::string_view listId, Rules, bool withDigest = false);
    // Drops the rules from memory now and deletes the rule file after the writes asked for before.
    void remove(std::string_view listId);
    // Empties the cache (memory warning); the files stay.
    void purge();

    bool isCached(std::string_view listId) const { return m_rules.contains(listId); }
    bool isEvicting() const { return m_evictionTimer != nullptr; }

private:
    using Anchor = std::shared_ptr<ListRuleCache*>;

    void startEviction();
    void evictIdleEntries();

    std::optional<std::filesystem::path> m_folder;
    // The rules of writes not yet done, by list; main loop only.
    std::map<std::string, Rules, std::less<>> m_pendingWrites;
    // The lists whose last write failed; their rules stay among the pending writes.
    std::set<std::string, std::less<>> m_failedWrites;
    platform::SerialQueue m_files;
    // Expires with the cache; the workers' reports hold it weakly.
    Anchor m_anchor;
    std::map<std::string, Rules, std::less<>> m_rules;
    std::map<std::string, double, std::less<>> m_lastAccess;
    std::unique_ptr<platform::Timer> m_evictionTimer;
};

} // namespace vu
