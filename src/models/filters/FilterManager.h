#pragma once

#include "foundation/collections/iCloudSyncProtocol.h"
#include "foundation/storage/PropertyListFileWriter.h"
#include "models/filters/ABPListReader.h"
#include "models/filters/ContentBlockerRules.h"
#include "models/filters/ExceptionMatcher.h"
#include "models/filters/FilterRule.h"
#include "models/filters/FilterStoreReading.h"
#include "models/filters/GroupRuleEdits.h"
#include "models/filters/ListDownloadProgress.h"
#include "models/filters/ListRuleCache.h"
#include "models/filters/ProceduralFilters.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/runloop/SerialQueue.h"
#include "users/UserOwnedStore.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class ContentRuleList;
class ContentRuleListStore;
class ObserverToken;
class Timer;
class UserContentController;
class ViewController;
class WorkerTask;
}

namespace vu {

class User;

// Which of the engine's two arrays of collections an operation works on.
enum class FilterCollectionKind { groups, lists };

// The user's content-filter engine. It keeps the user's filter groups ("filters.plist", groups
// then subscribed lists without their rules), the exception groups ("exception_filters.plist")
// and the subscribed lists' rules (a rule file per list), turns collections into compiled rule
// lists of the web engine in the user's "ContentRuleLists" store, hands each page the rule lists
// it must run with, keeps the lists up to date from their addresses, imports lists in Adblock
// Plus syntax and property-list exports, and keeps a copy in the user's iCloud folder
// ("WebFilters.plist"). Everything runs on the main loop; changes are saved 2 s after the first
// of a burst and exported 4 s after it, and every change renews the stamp ("filterHashValue")
// that pages' rule-list keys carry.
//
// The files are read on a worker from the engine's creation on (FilterStoreReading), what a page
// needs first and the groups' records after: a navigation's questions wait for the first without
// holding the main loop; any other call that needs the files before the worker has handed them
// over takes them at once. A group read from list text,
// or from a file whose records its rules make again exactly, keeps those rules apart from its
// record (it has no "filters" in customCollections()): a group of a large list holds a million
// rules, which as dictionaries took gigabytes. They are kept as a subscribed list's are, in a rule
// file of this device (ListRuleCache, under the group's id) and in memory only while something
// uses them; "filters.plist" and the export still hold them in the group's "filters", written
// from the rules (read from the rule file on the writer's worker when no one holds them), and the
// start writes the rule file anew from "filters.plist", which wins over a rule file left stale or
// missing. Edits work on the rules.
class FilterManager final : public UserOwnedStore, public iCloudSyncProtocol {
public:
    static constexpr std::string_view kFiltersFileName = "filters.plist";
    static constexpr std::string_view kExceptionFiltersFileName = "exception_filters.plist";
    static constexpr std::string_view kRuleListFolderName = "ContentRuleLists";
    static constexpr std::string_view kICloudFileName = "WebFilters.plist";
    static constexpr std::string_view kCatalogueResourceName = "abpfilterlists";
    static constexpr std::string_view kDefaultFilterExtension = "filter";
    static constexpr std::string_view kHashValueKey = "filterHashValue";
    static constexpr std::string_view kInstalledDefaultVersionKey = "filtersInstalledDefaultVersion";
    static constexpr std::string_view kBlockImageIdentifier = "blockimage";
    static constexpr double kSaveDelay = 2.0;
    static constexpr double kICloudExportDelay = 4.0;
    static constexpr double kListUpdateInterval = 1800;
    static constexpr double kFirstListUpdateDelay = 5;
    static constexpr double kDownloadTimeout = 30;
    // The most a downloaded list may hold: the largest lists in use hold a few MiB.
    static constexpr std::int64_t kMaximumListDownloadSize = 64 * 1024 * 1024;
    // Import flags: take the update interval from the list's header; make its records enabled.
    static constexpr int kReadExpiryFlag = 1;
    static constexpr int kEnabledFlag = 256;

    using RuleList = std::shared_ptr<const platform::ContentRuleList>;
    using RuleLists = std::vector<RuleList>;
    using Rules = ListRuleCache::Rules;
    using CompileCompletion = std::function<void(RuleList, std::optional<platform::Error>)>;
    using BoolCompletion = std::function<void(bool)>;
    using Completion = std::function<void()>;
    // A script list's id and the script that runs on its pages.
    using ScriptFilter = std::pair<std::string, std::string>;

    // Without a folder the engine works in memory: no files and no rule-list store.
    FilterManager(User&, std::optional<std::filesystem::path> userFolder);
    ~FilterManager() override;
    FilterManager(const FilterManager&) = delete;
    FilterManager& operator=(const FilterManager&) = delete;

    User& user() const { return m_user; }
    const std::optional<std::filesystem::path>& userFolder() const { return m_userFolder; }
    // The groups; one that keeps its rules apart has no "filters" here (customCollection() gives
    // it whole, groupFilterCount() its count).
    const platform::Array& customCollections() const;
    const platform::Array& listCollections() const;
    const platform::Array& exceptionCollections() const;
    const platform::Array& collections(FilterCollectionKind kind) const
    {
        return kind == FilterCollectionKind::groups ? customCollections() : listCollections();
    }
    // A group whole, its "filters" made from its rules when it keeps them apart.
    std::optional<platform::Dictionary> customCollection(int index) const;
    // How many records a group has, wherever it keeps them; counted by the files' first pass while
    // the records are still being read.
    int groupFilterCount(int index) const;
    // The groups as a list of them shows them (titles, switches, counts), which needs no record:
    // right after a start they come from the files' first pass, and no record is read for them.
    // A group whose records are still being read has no "filters" here; given back to
    // replaceFilterGroup as it is, it keeps them.
    int groupCount() const;
    std::optional<platform::Dictionary> groupSummary(int index) const;
    const ProceduralFilterTable& proceduralFilters() const;
    const ListRuleCache& listRuleCache() const { return m_listRules; }
    const std::shared_ptr<platform::ContentRuleListStore>& ruleListStore() const { return m_ruleListStore; }
    bool isICloudExportLocked() const { return m_iCloudExportLock; }
    // Whether the files have been read and taken in, the groups' records too; a page needs no
    // more than what comes before them (areContentsLoaded).
    bool isLoaded() const { return m_isLoaded; }
    bool areContentsLoaded() const { return m_areContentsLoaded; }
    // Runs the function once the files are taken in, records and all: now when they are.
    void whenLoaded(std::function<void()>);
    // The most records (dictionaries or rules) that the engine went through in one pass of the
    // main loop: taking in a large list leaves each pass whose work grows with it to workers.
    std::size_t mostRecordsInOneMainLoopPass() const { return m_mainLoopRecords.most; }
    // The images group that pages get when images are off; never stored.
    static const platform::Dictionary& blockImageCollection();
    // The interface text of a record's action; nothing without an integer "action".
    static std::optional<std::string> actionTitle(const platform::Dictionary& record);
    // "filtersCount" when it is an integer, else the number of "filters", else 0.
    static int filterCountOfCollection(int index, const platform::Array& collections);
    // The record without the empty texts of its "domains".
    static platform::Dictionary removeEmptyDomains(platform::Dictionary record);

    // The store.
    // Subscribes the list of the catalogue entry ("ads", "tracking", "cookies").
    void addStandardList(std::string_view catalogueKey);
    void importLegacyFilters();
    std::optional<std::filesystem::path> listFiltersFileURL(std::string_view listId) const;
    // Memory runs low: the cached rules and the inline rules of earlier lists go.
    void purgeListFilterCache();
    void setFilterCollections(platform::Array records, bool urlsOnly);
    void saveDefaults();
    // The ".defaults" copies become the filters; they are saved and compiled again.
    void restoreDefaults();
    void loadFilters();
    void removeStaleFiles(const std::vector<std::string>& knownIds);
    // A list's rules: from the cache, else its rule file (kept in the cache with `cache`), else
    // the rules an earlier layout kept in its record (which then move to a rule file).
    Rules listFilters(std::string_view listId, bool cache);
    // The same, with the rule file read on a worker; the completion runs on the main loop.
    void loadListFilters(std::string_view listId, bool cache, std::function<void(Rules)> completion);
    // Stores the rules (cache, rule file, the record's "filtersCount"), or drops them.
    void setListFilters(std::string_view listId, std::optional<FilterRules>);
    void syncRuleListStore();
    // Imports the ".filter" files among the app's resources.
    void installDefaultFilters(Completion = {});
    void markFiltersChanged();
    void writeModificationDate();
    void scheduleICloudExport();
    std::string hashValue();

    // The user's store. A save of "filters.plist" that fails is told once and stays pending: the
    // filters are saved again at the next change and at quit.
    void flushStore() override;
    bool hasUnsavedFilters() const { return m_hasUnsavedFilters; }
    iCloudSyncProtocol* syncedStore() override { return this; }
    // Whether a change still waits for its save (an edit of a group's rules still being made too),
    // or "filters.plist" is being written.
    bool hasPendingSave() const
    {
        return m_saveTimer || !m_groupEdits.empty() || (m_filtersWriter && m_filtersWriter->isWriting());
    }

    // Page rule lists. The key naming every collection that decides what a page gets.
    std::string pageRuleListKey(bool applyFilters, bool mustLoadImages);
    // Puts the page's rule lists on the controller (unless its key is `currentKey`) and hands the
    // completion the key. Requests that come while lists are looked up and compiled join that run.
    void ruleListsForPage(bool applyFilters, bool mustLoadImages, std::string_view currentKey,
        std::weak_ptr<platform::UserContentController>, std::function<void(std::string)> completion);
    bool isCollectingRuleLists() const { return !m_resultHandlers.empty(); }

    // Exception groups and their entries. Every change writes "exception_filters.plist" at once.
    void removeExceptionGroup(int index);
    void replaceExceptionGroup(int index, platform::Dictionary group);
    void addExceptionGroup(std::string title);
    void moveExceptionGroup(int from, int to);
    void setExceptionGroupEnabled(int index, bool all, bool on);
    int exceptionFilterCount(int group) const;
    void removeExceptionFilter(int index, int group);
    // An enabled entry that blocks the pages the pattern matches (every page without one).
    static platform::Dictionary newExceptionFilter(std::optional<std::string> pattern);
    // Adds the entry, making a group first when there is none; the new entry's position, nothing
    // when no group took it.
    std::optional<int> addExceptionFilter(std::optional<std::string> pattern, int group);
    std::optional<int> addExceptionFilter(platform::Dictionary record, int group);
    std::optional<int> addExceptionFilterRecord(platform::Dictionary record, int group);
    void moveExceptionFilter(int group, int from, int to);
    void setExceptionFilterEnabled(int group, int index, bool all, bool on);
    std::optional<platform::Dictionary> exceptionFilter(int group, int index) const;
    void replaceExceptionFilter(int group, int index, platform::Dictionary record);
    ExceptionDecision exceptionDecisionForURL(std::string_view address);
    // The same once the files are read, which a navigation waits for without holding the main loop.
    void exceptionDecisionForURL(std::string_view address, std::function<void(ExceptionDecision)>);
    // Which entries' expressions were too slow and are no longer run.
    const ExceptionMatcher& exceptionMatcher() const;

    // Filter groups, their records and the lists' order and switches.
    void removeFilterGroup(int index, FilterCollectionKind);
    void moveFilterGroup(int from, int to);
    // The lists' addresses in their new order.
    void moveFilterList(const std::vector<std::string>& urls);
    void setCollectionEnabled(int index, bool all, bool on, FilterCollectionKind);
    void replaceFilterGroup(int index, platform::Dictionary group);
    // A subscribed list's record with the editor's changes (title, address, interval, switch).
    void replaceFilterList(int index, platform::Dictionary list);
    void addFilterGroup(std::string title);
    void removeCustomFilter(int index, int group);
    std::optional<platform::Dictionary> customFilter(int index, int group) const;
    void setCustomFilterEnabled(int group, int index, bool all, bool on);
    void replaceCustomFilter(platform::Dictionary record, int index, int group);
    // The new record's position; nothing when no group took it.
    std::optional<int> addCustomFilter(std::optional<std::string> pattern, int group);
    std::optional<int> addCustomFilterRecord(platform::Dictionary record, int group);
    void moveCustomFilter(int group, int from, int to);

    // Lists: download, update, import, export.
    void showProgress(std::string title, platform::ViewController* presenter);
    void hideProgress(Completion = {});
    const ListDownloadProgress& progress() const { return m_progress; }
    void downloadFilterList(const platform::URL&, std::optional<std::string> title, int updateInterval, bool readExpiry,
        BoolCompletion = {});
    // A download larger than this fails, the list as it was before kept (kMaximumListDownloadSize
    // unless set).
    void setMaximumListDownloadSize(std::int64_t bytes) { m_maximumListDownloadSize = bytes; }
    // Where list text (a download, a file, an iCloud copy, a list of the app) is decoded and read,
    // and where a save or the iCloud copy makes the records of groups read from it again, away
    // from the main loop: the worker pool unless set. The result comes back to the main loop.
    using WorkDispatcher = std::function<void(std::function<void()>)>;
    void setListReadingDispatcher(WorkDispatcher dispatcher) { m_listReadingDispatcher = std::move(dispatcher); }
    // Why the last list download or import failed, when it is more than "the list could not be
    // imported": a list larger than a list may be, filters that "filters.plist" could not hold.
    const std::optional<std::string>& importFailure() const { return m_importFailure; }
    void reportListDownload(
        bool imported, const std::function<void(int index, bool failed)>&, platform::ViewController* presenter);
    // Whether a download started; the completion runs once either way.
    bool updateList(int index, bool force, Completion = {});
    bool updateFilterList(int index, bool force, platform::ViewController* presenter, Completion = {});
    void updateDueLists();
    // Whether the data went to an import: list text (Adblock Plus or hosts; read on a worker, so
    // only the completion tells whether it was a list), an export or "filters.plist" (binary or
    // XML property lists), or grouped address lists.
    bool importFilters(const platform::Data&, std::string_view name, std::optional<platform::URL> source,
        std::optional<std::string> title, bool merge, std::optional<int> updateInterval, int flags,
        BoolCompletion = {});
    void importCollections(std::vector<ImportedList>, bool merge, BoolCompletion);
    void importFilterGroups(platform::Array groups, bool merge, BoolCompletion);
    void importFilterLists(std::vector<ImportedList>, bool merge, BoolCompletion);
    void importExceptionGroups(const platform::Array& groups, bool merge, BoolCompletion);
    // A list of one script, run on the pages the pattern matches.
    void addFilterListRecord(
        const platform::URL& script, std::optional<std::string> text, std::string pattern, BoolCompletion = {});
    std::optional<std::vector<ScriptFilter>> scriptFiltersForURL(std::string_view address) const;
    void exportToICloud();

    // iCloud.
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> iCloudFileName() const override { return std::string(kICloudFileName); }
    std::optional<platform::Data> exportData() const override;
    void importFromICloud(const platform::Data&, double modificationTime, bool merge) override;
    double lastModification() const override;
    void setLastModification(double) override;
    std::optional<std::vector<std::string>> iCloudFilesToImport(const std::vector<std::string>&) override
    {
        return std::nullopt;
    }
    void importICloudFile(std::string_view, const platform::Data&) override { }

    // Compilation. Without an identifier, rules or a store the completion gets no list at once.
    // Only the newest compilation of an identifier counts: one that a newer compilation or a
    // removal of its list came after stores nothing, and its completion gets what the newest
    // compilation makes once that ends; after a removal, no list and an error that
    // isSupersededCompilation() tells.
    void compileRuleList(std::optional<std::string> identifier, Rules, CompileCompletion = {});
    void compileCollection(const platform::Dictionary& collection, CompileCompletion = {});
    static bool isSupersededCompilation(const std::optional<platform::Error>&);

    // Procedural filters.
    void loadProceduralFilters();
    // Empties the table, unless an identifier names no subscribed list.
    void resetProceduralFilters(std::optional<std::string_view> listId = std::nullopt);
    const std::vector<std::string>* proceduralFiltersForURL(const platform::URL&);
    // The calls of applyFilter for the page, one per selector; nothing when none applies.
    std::optional<std::string> proceduralFilterScript(const platform::URL&);
    // Runs the page's script through `evaluate` 0.2 s, 0.5 s and 0.75 s from now; when the table
    // is to be built, from when the lists' rules have been read on a worker.
    void applyProceduralFilters(const platform::URL&, std::function<void(const std::string&)> evaluate);

private:
    using ResultHandler = std::function<void(bool apply, const std::string& key, const RuleLists&)>;
    using WeakManager = std::weak_ptr<FilterManager*>;

    WeakManager weakManager() const { return m_anchor; }
    static FilterManager* lock(const WeakManager& weak)
    {
        auto anchor = weak.lock();
        return anchor ? *anchor : nullptr;
    }

    // Takes in the files at once, unless they are in already: the contents alone (all a page
    // needs), or the records too. False only while the process quits, when nothing was read.
    // Taking them in changes nothing a caller could have seen, so const callers take them in too.
    bool ensureContentsLoaded() const;
    bool ensureLoaded() const;
    // Whether records of collections of this kind are still being read.
    bool hasPendingRecords(FilterCollectionKind) const;
    void whenContentsRead(std::function<void()>);
    void didReadContents(FilterStoreContents);
    void didReadRecords(PendingRecords);
    // Where records of a file went among the collections, by their position in the file.
    using CollectionPlaces = std::map<std::size_t, std::pair<FilterCollectionKind, std::size_t>>;
    void takeRecords(const CollectionPlaces&, PendingRecords);
    // Replaces the collections with those of the ".defaults" copy of the file.
    void restoreCollections(std::string_view fileName);
    // The collections from the records, in order; where each record went (none for a record
    // dropped or made anew).
    std::vector<std::optional<std::pair<FilterCollectionKind, std::size_t>>> placeCollections(
        platform::Array records, bool urlsOnly);
    std::optional<std::filesystem::path> fileURL(std::string_view name) const;
    std::optional<std::filesystem::path> modificationDateFileURL() const;
    // What a save or an export writes, taken on the main loop at a moment: the records of groups
    // as they are, and the rules of the groups that keep them apart, shared rather than copied
    // when they are in memory, else read from their rule files by the thread that writes, written
    // in the place of their "filters" (see PropertyListRecordsPlacement).
    struct WrittenCollections {
        struct KeptRules {
            const platform::Value* placeholder;
            Rules rules;
            std::filesystem::path ruleFile;
        };
        platform::Value value;
        std::vector<KeptRules> groups;
        std::vector<FilterRuleRecords> records;
        std::vector<platform::PropertyListRecordsPlacement> placements;
        // Once `value` holds everything, on the thread that writes: reads the rules that only their
        // files hold and says where each group's rules go. False when a rule file does not read:
        // what would be written would lose that group's rules.
        bool place();
    };
    platform::Array writtenGroups(WrittenCollections&) const;
    // The groups then the lists, as "filters.plist" holds them.
    std::shared_ptr<WrittenCollections> writtenCollections() const;
    // The export: the groups, the exception groups and the lists without their rules.
    std::shared_ptr<WrittenCollections> writtenExport() const;
    void saveFilters();
    void filtersSaveDidEnd(const platform::Expected<void>&);
    // Refuses an import (its completion told false, the reason kept as importFailure()) whose
    // groups would take "filters.plist" past what a property-list file may hold, before it
    // changes anything; `addedBytes` is what they take there. Without merge they replace the
    // groups there.
    bool refusesImport(std::uint64_t addedBytes, bool merge, const BoolCompletion&);
    // A group that keeps its rules apart: how many, and the rules while something holds them.
    struct KeptGroupRules {
        std::size_t count { 0 };
        std::weak_ptr<const FilterRules> rules;
    };
    // The group's record; nothing for a position out of range.
    const platform::Dictionary* groupAt(int index) const;
    // Whether a group keeps its rules apart (no "filters", its id among them).
    const KeptGroupRules* keptRulesOfGroup(const platform::Dictionary& group) const;
    const KeptGroupRules* keptRulesOfGroupAt(int group) const;
    // The rules a group keeps apart: those in memory, else its rule file's, read now and cached;
    // nothing when the group keeps none or its rule file does not read.
    Rules groupRules(std::string_view groupId) const;
    Rules rulesOfGroupAt(int group) const;
    // The group's rules in memory (with a save, a compilation or the cache), without reading.
    Rules heldGroupRules(std::string_view groupId) const;
    // Makes the rules the group's, kept apart: to its rule file, and to the cache with `cache`.
    Rules storeGroupRules(std::string_view groupId, FilterRules, bool cache);
    Rules storeGroupRules(std::string_view groupId, Rules, bool cache);
    // Puts a group's rules back into its record as "filters", for an edit that rules cannot hold;
    // false when its rule file does not read.
    bool keepRecordsOfGroupAt(int group);
    // A group record with this id no longer keeps the rules the engine holds under it.
    void forgetGroupRules(std::string_view groupId);
    // The rule at the position of a group that keeps its rules apart, its edits under way made.
    std::optional<FilterRule> ruleOfGroupAt(int group, int index) const;

    // The edits of a group that keeps its rules apart: entered here and counted at once, made on a
    // copy of its rules by a worker, which reads its rule file when no one holds them; the rules
    // made land here (stored, compiled, saved). A group of a large list has a million rules,
    // whose read and copy held the main loop for seconds.
    void editGroupRules(int group, GroupRuleEdits::Edit);
    void startGroupEdits(const std::string& groupId);
    // Nothing: the group's rule file did not read, and its edits are given up.
    void groupEditsDidLand(const std::string& groupId, Rules);
    // Lands every edit entered, made here when no worker has started it: for what needs a group's
    // rules whole now (the group whole, an export, the save at the end). Changes nothing that a
    // caller could have seen, so const callers make them too.
    void settleGroupEdits() const;
    // Gives up the edits of the group whose rules go, or of every group.
    void dropGroupEdits(std::optional<std::string_view> groupId = std::nullopt);
    // Runs the function once no group edit is under way: now when none is.
    void whenGroupEditsLanded(std::function<void()>);
    void groupEditsDidEnd();
    // Counts records gone through in the current pass of the main loop.
    void noteMainLoopRecords(std::size_t count) const;
    void writeSlowExceptionPatterns();
    void writeExceptions();
    void exceptionsDidChange();
    void renewHashValue();
    void scheduleListUpdates();
    // Writes the rules' JSON on a worker once their turn comes, then compiles it.
    void compileRules(const std::string& identifier, std::uint64_t generation, const Rules&, CompileCompletion);
    void startWaitingCompilations();
    void compileJSON(const std::string& identifier, std::uint64_t generation, ContentBlockerRules, CompileCompletion);
    // A compilation or removal of the list asked for after the compilation of this generation.
    bool isSuperseded(std::string_view identifier, std::uint64_t generation) const;
    // Hands the completion what the compilation made, or what the newest one makes when a newer
    // one superseded it; the newest one's end hands on its result to those that waited.
    void compilationDidEnd(const std::string& identifier, std::uint64_t generation, RuleList,
        std::optional<platform::Error>, CompileCompletion);
    // Removes the compiled list; a compilation of it under way comes to nothing.
    void removeRuleList(const std::string& identifier);
    void recompileCollections();
    void deliverRuleListResults(bool apply, const std::string& key, const RuleLists&);
    void collectRuleLists(const std::string& key, bool filtersOn, bool imagesBlocked);
    // Decodes and reads list text on a worker (or the dispatcher set), then takes it in.
    void readList(platform::Data, ABPListReader::Options, bool merge, BoolCompletion);
    void dispatchListWork(std::function<void()>);
    // Groups with their rules beside their records, when the reader made both.
    void importGroups(std::vector<ImportedList> groups, bool merge, BoolCompletion);
    // The reader's options for list text: the title is the given one, else the name without ".txt".
    static ABPListReader::Options listReaderOptions(std::string_view name, std::optional<platform::URL> source,
        std::optional<std::string> title, std::optional<int> updateInterval, int flags);
    // Takes in the records the reader made of list text (nothing: the text was no list).
    bool importReadList(
        std::optional<ABPList>, std::uint64_t groupBytes, const ABPListReader::Options&, bool merge, BoolCompletion);
    bool importPropertyList(platform::Value, bool merge, BoolCompletion);
    std::optional<int> indexOfCollection(std::string_view identifier) const;
    // The rules an earlier layout kept in the list's record, moved to its rule file.
    Rules inlineListFilters(std::string_view listId);
    platform::Array* groupRecords(int group);
    void groupRecordsDidChange(int group);
    std::string uniqueListIdentifier(std::string identifier, std::string_view url) const;
    // The ids of the enabled lists, whose rules the procedural filters come from.
    std::vector<std::string> proceduralListIds() const;
    void finishProceduralBuild(const std::vector<Rules>&);
    void buildProceduralFiltersLater();

    User& m_user;
    std::optional<std::filesystem::path> m_userFolder;
    platform::Array m_exceptionCollections;
    ProceduralFilterTable m_proceduralFilters;
    platform::Array m_listCollections;
    // The lists' rules, and those of the groups that keep them apart; reading a group's rule file
    // for a const caller caches its rules.
    mutable ListRuleCache m_listRules;
    platform::Array m_customCollections;
    std::unique_ptr<platform::Timer> m_saveTimer;
    std::unique_ptr<platform::Timer> m_listUpdateTimer;
    std::vector<ResultHandler> m_resultHandlers;
    std::optional<std::string> m_hashValue;
    ListDownloadProgress m_progress;
    std::int64_t m_maximumListDownloadSize { kMaximumListDownloadSize };
    std::optional<std::string> m_importFailure;
    WorkDispatcher m_listReadingDispatcher;
    double m_lastModification { 1.0 };
    bool m_iCloudExportLock { false };
    std::unique_ptr<platform::Timer> m_saveCloudTimer;
    std::shared_ptr<platform::ContentRuleListStore> m_ruleListStore;
    // The store compiles one list at a time, and the JSON of a large list takes some MiB: a list's
    // JSON is written only when the list before it is being compiled, not all of them at once.
    static constexpr std::size_t kMostCompilationsUnderWay = 2;
    struct WaitingCompilation {
        std::string identifier;
        std::uint64_t generation;
        Rules rules;
        CompileCompletion completion;
    };
    // The newest compilation or removal asked for of each list, the one that counts, and the
    // callers of older compilations that wait for what it makes.
    struct NewestCompilation {
        std::uint64_t generation { 0 };
        bool isRemoval { false };
        bool hasEnded { false };
        std::vector<CompileCompletion> waiting;
    };
    std::map<std::string, NewestCompilation, std::less<>> m_newestCompilations;
    std::deque<WaitingCompilation> m_waitingCompilations;
    std::size_t m_compilationsUnderWay { 0 };
    ExceptionMatcher m_exceptionMatcher;
    std::optional<PropertyListFileWriter> m_filtersWriter;
    // The last save failed: the filters wait for the next. The person was told of it; a save that
    // succeeds ends both.
    bool m_hasUnsavedFilters { false };
    bool m_wasToldOfFailedSave { false };
    // What imports added to "filters.plist" that no save has written yet, by the number of the
    // save whose snapshot first holds them; the saves asked for, and the last one written.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_unsavedImportBytes;
    std::uint64_t m_savesAsked { 0 };
    std::shared_ptr<std::atomic<std::uint64_t>> m_lastSaveWritten { std::make_shared<std::atomic<std::uint64_t>>(0) };
    // The groups that keep their rules apart, by group id.
    mutable std::map<std::string, KeptGroupRules, std::less<>> m_keptGroupRules;
    // The edits of such groups not landed yet, by group id: the first `underWay` of them are being
    // made by the task, which fills `result`.
    struct PendingGroupEdits {
        GroupRuleEdits edits;
        std::size_t underWay { 0 };
        std::shared_ptr<platform::WorkerTask> task;
        std::shared_ptr<Rules> result;
    };
    std::map<std::string, PendingGroupEdits, std::less<>> m_groupEdits;
    std::vector<std::function<void()>> m_groupEditWaiters;
    // The iCloud copy last asked for; one that a worker made before it comes back stale.
    std::uint64_t m_exportCount { 0 };
    // The first read of the files, until they are taken in; callers waiting for them.
    mutable std::optional<FilterStoreReading> m_reading;
    bool m_areContentsLoaded { false };
    bool m_isLoaded { false };
    std::vector<std::function<void()>> m_contentsWaiters;
    std::vector<std::function<void()>> m_loadWaiters;
    // The collections whose records are still being read, and how many each group has.
    CollectionPlaces m_pendingPlaces;
    std::map<std::size_t, std::size_t> m_pendingGroupCounts;
    // The marks of slow exception patterns written to their file so far.
    std::size_t m_writtenSlowMarks { 0 };
    platform::SerialQueue m_deviceFileWrites;
    struct MainLoopRecords {
        std::uint64_t pass { 0 };
        std::size_t inPass { 0 };
        std::size_t most { 0 };
    };
    mutable MainLoopRecords m_mainLoopRecords;
    std::vector<std::unique_ptr<platform::Timer>> m_proceduralRuns;
    // Pages waiting for the table being built, and the table's changes counted.
    std::vector<std::function<void()>> m_proceduralWaiting;
    std::uint64_t m_proceduralGeneration { 0 };
    std::unique_ptr<platform::ObserverToken> m_memoryWarningObserver;
    // Closures of timers, the rule-list store and downloads hold the engine through it weakly.
    std::shared_ptr<FilterManager*> m_anchor;
};

} // namespace vu
