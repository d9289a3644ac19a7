#pragma once

#include "foundation/collections/ItemsCollectionUIProtocol.h"
#include "foundation/collections/iCloudSyncProtocol.h"
#include "platform/foundation/Value.h"
#include "users/collections/RecordList.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Timer;
class WorkerTask;
}

namespace vu {

class KeychainLateRead;
class User;

// The base of every persisted list of records of a user. A record is a dictionary of
// property-list values; the keys are the format. The base owns the file (or the user's
// keychain entry), the load order with migrations and factory defaults, the coalesced
// saves and iCloud exports, the backups, editing, lookup and the background suggestion
// search. A concrete collection answers a few hooks (file name, defaults, legacy file,
// editor flags) and adds operations of its own.
//
// Loading consults the concrete collection's hooks, so it runs as a second step right
// after construction: make collections with create<T>(...). A collection may read a large file on
// a worker (loadsOnAWorker()): then whatever reads or changes the records before they are in takes
// them in first (waiting for the worker, or reading the file itself while no worker has started),
// and what can wait without holding the main loop asks whenLoaded().
class ItemsCollection : public ItemsCollectionUIProtocol, public iCloudSyncProtocol {
public:
    static constexpr double kSaveDelay = 2.0;
    static constexpr double kExportDelay = 4.0;
    static constexpr std::string_view kDateSuffix = ".date";
    static constexpr std::string_view kDefaultsExtension = "defaults";
    static constexpr std::string_view kBackupExtension = "backup";
    static constexpr std::string_view kUserBackupExtension = "userbackup";

    using Suggestions = std::vector<platform::Dictionary>;
    using SuggestionsCompletion = std::function<void(Suggestions)>;
    using Predicate = std::function<bool(const platform::Dictionary&)>;

    // Makes a collection and loads it.
    template<typename Collection, typename... Arguments>
    static std::unique_ptr<Collection> create(Arguments&&... arguments)
    {
        auto collection = std::make_unique<Collection>(std::forward<Arguments>(arguments)...);
        collection->load();
        return collection;
    }

    // The user is borrowed: a user outlives its collections.
    ItemsCollection(User*, std::optional<std::filesystem::path> userFolder);
    ~ItemsCollection() override;
    ItemsCollection(const ItemsCollection&) = delete;
    ItemsCollection& operator=(const ItemsCollection&) = delete;

    User* user() const { return m_user; }
    const std::optional<std::filesystem::path>& userFolder() const { return m_userFolder; }
    // The user's folder + storageFileName(), when both exist.
    std::optional<std::filesystem::path> storageFile() const;

    // The records. Code that changes them in place calls setNeedsSave afterwards.
    const RecordList& items() const
    {
        takeInLoadedItems();
        return m_items;
    }
    RecordList& mutableItems()
    {
        takeInLoadedItems();
        return m_items;
    }
    // Replaces every record; didReplaceItems runs afterwards. The records replaced are let go on a
    // worker when there are many.
    void setItems(RecordList);

    int maxUserBackupCount() const { return m_maxUserBackupCount; }
    void setMaxUserBackupCount(int count) { m_maxUserBackupCount = std::max(count, 2); }
    bool iCloudExportLock() const { return m_iCloudExportLock; }
    // While locked, saves neither stamp the modification time nor start an iCloud export.
    void setICloudExportLock(bool locked) { m_iCloudExportLock = locked; }
    bool hasPendingSave() const { return m_saveTimer != nullptr; }
    bool hasPendingExport() const { return m_saveCloudTimer != nullptr; }
    // Expires with the collection: rows and prompts that may report after it is gone hold this.
    std::weak_ptr<ItemsCollection*> weakAnchor() const { return m_anchor; }

    // Loading and defaults.
    void load();
    // Whether a storage file of kWorkerLoadSize bytes or more is read (and its records laid out) on
    // a worker, for a list so long that reading it would hold the main loop.
    virtual bool loadsOnAWorker() const { return false; }
    static constexpr std::uintmax_t kWorkerLoadSize = 256 * 1024;
    // False while a worker reads the file (or makes the records of an import).
    bool isLoaded() const { return !m_incomingItems; }
    // Runs `function` on the main loop once the records are in (and didLoad has run): now when
    // they are. Functions wait in the order they came; none runs once the collection is gone, so
    // they may hold it by pointer.
    void whenLoaded(std::function<void()>);
    virtual std::optional<platform::Array> convertStoredValue(const platform::Value&) const;
    virtual std::optional<std::filesystem::path> defaultsFile() const;
    virtual void resetToDefaults();
    virtual void didLoadEmpty() { }
    virtual void didLoad() { }
    // Every record was replaced: what a collection keeps about them is out of date.
    virtual void didReplaceItems() { }

    // Storage hooks.
    virtual std::optional<std::string> legacyStorageName() const { return std::nullopt; }
    virtual std::optional<std::string> storageFileName() const { return std::nullopt; }
    virtual std::optional<std::string> defaultsResourceName() const { return std::nullopt; }
    virtual std::optional<std::string> keychainKey() const { return std::nullopt; }
    // What makes two records of a keychain list one entry (a saved login's site pattern, a
    // permission's site); nothing when only equal records are. A list read while the desktop's
    // keyring could not give it holds what this run adds alone; once the keyring opens (at the
    // latest before the next save) it takes the keyring's records in, and a record of this run
    // takes the place of the keyring's of the same entry.
    virtual std::optional<platform::Value> recordIdentity(const platform::Dictionary&) const { return std::nullopt; }

    // Saving and backups.
    virtual bool keepsUserBackups() const { return false; }
    virtual std::optional<std::vector<std::string>> userBackupDates() const;
    virtual void makeUserBackup();
    virtual bool restoreUserBackup(int index);
    // Deletes the numbered user backups; missing ones are skipped.
    virtual void removeUserBackups();
    // Stamps the change and arms the 2.0 s save and the 4.0 s export; `backup` keeps a user
    // backup of the previous file, `immediately` saves now unless a save is pending.
    virtual void setNeedsSave(bool backup, bool immediately);
    // Writes a save that is still waiting for its timer now, so releasing a collection loses no
    // change; nothing when no save is pending. An import whose records are still being made is given
    // up first (giveUpImport()): the save holds the records as they were before it, with what was
    // changed meanwhile. A write handed to a worker is written here while no worker has started it
    // (the pool's threads may all be held by long calls), and waited for once one has.
    void flush();
    // Gives up an import whose records a worker is still making, however long it would take: the
    // collection keeps the records it had before the import (a replacing import has emptied
    // nothing yet), what waited for the import runs now on those, and the import never reports.
    // Nothing while no import is under way (a storage file still being read is read to its end).
    void giveUpImport();
    // Whether the save timer's writes go to a worker, from a copy of the records that shares their
    // chunks: for a list so long that encoding and writing it would hold the main loop. One write runs
    // at a time; a save asked for meanwhile follows it with the records as they are then.
    virtual bool savesOnAWorker() const { return false; }
    bool isSavingOnAWorker() const { return m_workerSave != nullptr; }
    virtual void writeModificationDate();
    virtual void makeBackup();
    virtual void restoreBackup();
    virtual void didSave() { }
    virtual void exportToICloud();
    // The file of user backup `number` (1 is the newest).
    std::optional<std::filesystem::path> userBackupFile(int number) const;

    // Editing.
    int count() const override;
    std::optional<platform::Dictionary> item(int index) const override;
    void moveItem(int from, int to) override;
    void removeItem(int index) override;
    virtual void removeAllItems();
    virtual void appendItem(const platform::Dictionary&);
    virtual platform::Dictionary prepareItem(const platform::Dictionary&) const;
    virtual void willRemoveItem(const platform::Dictionary&) { }
    void replaceItem(int index, const platform::Dictionary&, bool notifyRemoval, bool backup) override;
    void setEnabled(int index, bool all, bool enabled) override;

    // Lookup: the first index that fits, walking count() and item().
    virtual std::optional<int> firstIndex(const Predicate&) const;
    virtual std::optional<int> indexOfItem(const platform::Value&, std::string_view key) const;
    std::optional<int> indexOfFilter(std::string_view filter) const;
    std::optional<int> indexOfOptionalFilter(std::optional<std::string_view> filter) const;
    std::optional<int> indexOfScriptRule(
        std::optional<std::string_view> filter, std::string_view script, std::string_view css) const;
    // The first record whose "url" (a search template) is `url` once normalized.
    std::optional<int> indexOfURL(std::optional<std::string_view> url) const;
    // A search template without a trailing "%@" and its "http://" or "https://", so that an
    // engine is the same over either scheme.
    static std::string_view normalizedURL(std::string_view url);
    std::optional<int> indexOfMatchingFilter(std::string_view url) const;
    std::optional<int> indexOfMatchingTrimmedFilter(std::string_view url) const;
    std::optional<int> indexOfKeyValue(std::string_view key, std::string_view text) const;
    std::optional<int> indexOfKeyText(std::string_view key, std::string_view text) const;

    // Duplicates and import.
    virtual bool containsItem(const platform::Dictionary&) const { return false; }
    // Reads a property-list array of records; false (and no change) for anything else.
    virtual bool importItems(const platform::Data*, std::string_view name, bool merge);
    using ImportCompletion = std::function<void(bool imported)>;
    // Imports as importItems does, and reports on the main loop (the base at once); a collection
    // whose imports can be long reads them on a worker meanwhile.
    virtual void startImport(platform::Data, std::string_view name, bool merge, ImportCompletion);

    // The editor protocol's answers.
    using ItemsCollectionUIProtocol::addActions;
    std::vector<platform::Dictionary> addActions(std::optional<std::string_view>, std::optional<int>) const override
    {
        return {};
    }
    using ItemsCollectionUIProtocol::performAddAction;
    void performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion) override;
    // None: the editor's plain cell.
    std::shared_ptr<CollectionCell> makeCell(const platform::Dictionary&, int row) override;
    std::optional<std::string> footerText(std::string_view, std::optional<int>) const override { return std::nullopt; }
    bool allowsAdding() const override { return true; }
    bool allowsEditing() const override { return true; }
    bool allowsDeleting() const override { return false; }
    bool allowsReordering() const override { return true; }
    bool isSingleChoice() const override { return false; }
    bool showsEnabledSwitch() const override { return false; }
    std::optional<std::string> title() const override { return std::nullopt; }
    std::optional<std::string> itemsDescription() const override { return std::nullopt; }

    // Suggestions for the address field, searched off the main thread over a snapshot of
    // the records and delivered on the main loop. Starting a search cancels the previous
    // one; a cancelled search stops at its next record and delivers nothing. Over a long
    // list the records found so far are delivered early, every kSuggestionsProgressInterval
    // records that add some, so the newest matches show while the rest is searched; the last
    // delivery holds the whole answer.
    virtual bool suggestionsNewestFirst() const { return false; }
    virtual std::string suggestionTitleKey() const { return "title"; }
    virtual void cancelSuggestions();
    virtual void startSuggestions(
        std::string_view term, int limit, bool searchURL, bool searchTitle, SuggestionsCompletion);
    bool hasRunningSuggestions() const { return m_suggestionsTask != nullptr; }

    struct SuggestionQuery {
        std::string term; // compared without regard to case, by Unicode rules
        int limit { 0 };
        bool searchURL { false };
        bool searchTitle { false };
        bool newestFirst { false };
        std::string titleKey { "title" };
    };
    // The search itself, recursive over "childs" folders; stops at the limit or when
    // `cancelled` becomes true. Touches nothing but its arguments, so it runs on any thread.
    static void searchItems(const SuggestionQuery&, const RecordList& records, Suggestions& results,
        const std::atomic<bool>* cancelled = nullptr, const std::function<void(const Suggestions&)>& progress = {});
    static constexpr std::size_t kSuggestionsProgressInterval = 4096;

    // A search of the records as they are now, to run on a worker: it touches nothing the main
    // loop may change meanwhile.
    using SuggestionSearch = std::function<void(const SuggestionQuery&, Suggestions& results,
        const std::atomic<bool>* cancelled, const std::function<void(const Suggestions&)>& progress)>;
    // The base searches a snapshot of the records with searchItems; a long list may keep an index
    // of what the search compares instead.
    virtual SuggestionSearch makeSuggestionSearch() const;
    // The records as they are now, sharing their chunks with the collection: a change made meanwhile
    // copies the chunk it touches first.
    RecordList itemsSnapshot() const { return items(); }

    // iCloud sync.
    iCloudSyncModeType iCloudSyncMode() const override { return iCloudSyncModeType::off; }
    void setICloudSyncMode(iCloudSyncModeType) override { }
    std::optional<std::string> iCloudFileName() const override { return std::nullopt; }
    std::optional<platform::Data> exportData() const override;
    void importFromICloud(const platform::Data&, double modificationTime, bool merge) override;
    double lastModification() const override
    {
        takeInLoadedItems();
        return m_lastModification;
    }
    void setLastModification(double) override;
    std::optional<std::vector<std::string>> iCloudFilesToImport(const std::vector<std::string>&) override
    {
        return std::nullopt;
    }
    void importICloudFile(std::string_view, const platform::Data&) override { }

protected:
    // Hands the making of records that are to replace the collection's to a worker: `make` runs
    // there, or on the main loop when something needs the records before a worker has started it,
    // and touches only what it captured; `take` then runs on the main loop (not once the collection
    // is gone) and puts in what it made. Until then the collection is not loaded (see above). One
    // at a time: records still coming are taken in first. Records an import makes may be given up
    // (giveUpImport()); a storage file's never are.
    enum class IncomingItems { storedFile, import };
    void prepareItemsOnAWorker(std::function<void()> make, std::function<void()> take, IncomingItems = IncomingItems::storedFile);

    // The first of the collection's own records that fits, read in place: for collections whose
    // item() hands out the records as they are stored, in their firstIndex().
    std::optional<int> firstIndexOfItems(const Predicate&) const;

private:
    struct SuggestionTask;
    struct StoredFile;

    void loadFromKeychain(std::string_view key);
    // Whether the list merged with the keyring's, now taken in, is to be written: it differs from
    // the keyring's, or the keyring held it under an older key.
    bool takeInKeychainRecords();
    platform::Array mergedKeychainRecords(const platform::Array& keyring, const platform::Array& writtenUnread) const;
    static StoredFile readStoredFile(const std::filesystem::path&);
    void loadOnAWorker(const std::filesystem::path&);
    // Takes what was read of the storage file, falling back to the legacy file and the defaults.
    void takeStoredFile(StoredFile);
    // The records a worker is reading are needed now: they are taken in before this returns.
    void takeInLoadedItems() const
    {
        if (m_incomingItems)
            const_cast<ItemsCollection*>(this)->finishLoadingNow();
    }
    void finishLoadingNow();
    void runLoadWaiters();
    bool loadFromLegacyFile();
    void loadFactoryDefaults();
    void readModificationDate();
    void runSuggestions(const std::shared_ptr<SuggestionTask>&, const SuggestionQuery&, SuggestionsCompletion);
    void save(bool backup);
    void saveNow(bool backup);
    void saveOnAWorker(const std::filesystem::path&, bool backup);
    void finishWorkerSave(bool isWritten);
    bool writeItems(const std::filesystem::path&);
    std::optional<std::filesystem::path> sideFile(std::string_view extension) const;
    std::string_view userID() const;

    User* m_user { nullptr };
    std::optional<std::filesystem::path> m_userFolder;
    std::unique_ptr<platform::Timer> m_saveTimer;
    bool m_pendingSaveBackup { false };
    std::unique_ptr<platform::Timer> m_saveCloudTimer;
    // Its chunks are shared with running suggestion searches, which read them while the main loop
    // may already hold changed copies.
    RecordList m_items;
    bool m_iCloudExportLock { false };
    double m_lastModification { 1.0 };
    int m_maxUserBackupCount { 5 };
    std::shared_ptr<SuggestionTask> m_suggestionsTask;
    // The write handed to a worker, and the save asked for meanwhile (with its backup flag).
    std::shared_ptr<platform::WorkerTask> m_workerSave;
    std::optional<bool> m_saveAfterWorkerSave;
    // The records a worker makes (reading the storage file, or an import), and what waits for them.
    std::shared_ptr<platform::WorkerTask> m_incomingItems;
    IncomingItems m_incomingKind { IncomingItems::storedFile };
    std::vector<std::function<void()>> m_loadWaiters;
    // A save that waits for those records (with its backup flag).
    std::optional<bool> m_saveAwaitsIncomingItems;
    // Expires with the collection; completions that may arrive later hold it weakly.
    std::shared_ptr<ItemsCollection*> m_anchor;
    // A keychain list read while the keyring could not give it, and what its last save wrote then.
    std::unique_ptr<KeychainLateRead> m_keychainLateRead;
    platform::Array m_recordsWrittenUnread;
};

} // namespace vu
