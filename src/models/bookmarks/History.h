#pragma once

#include "foundation/url/WebURL.h"
#include "models/bookmarks/HistoryAddressIndex.h"
#include "models/bookmarks/HistorySuggestionIndex.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/URL.h"
#include "users/UserOwnedStore.h"
#include "users/collections/ItemsHistory.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class WorkerTask;
}

namespace vu {

// The user's visited pages in "pageHistory.plist", oldest first: {"url", "title", "date"}, one entry
// per address, at most "historySize" of them (none without the setting). The screens see them
// grouped by calendar day, newest first; the export and import are an HTML page of links.
//
// A long history is read, imported and indexed on workers, and taken over on the main loop: a
// visit made meanwhile waits for it there (whenReady()), and whatever needs the records or their
// index at once takes them in first.
class History final : public ItemsHistory, public UserOwnedStore {
public:
    static constexpr std::string_view kStorageFileName = "pageHistory.plist";
    static constexpr std::string_view kLegacyFileName = "history.plist";
    static constexpr std::string_view kFileName = "History.html";

    struct Day {
        std::string title;
        platform::Date start;
        // Positions in the history, newest first.
        std::vector<int> positions;
    };
    struct Entry {
        WebURL url;
        std::string title;
        double date { 0 };
    };

    using ItemsHistory::ItemsHistory;
    ~History() override;

    std::string defaultFileName() const { return std::string(kFileName); }

    // Records a visit now (or at the date); "about:" pages are never recorded. Until the history
    // is ready, the visit waits for it (with its time taken now).
    void addVisit(
        const std::optional<platform::URL>&, std::string_view title, std::optional<platform::Date> = std::nullopt);
    // Forgets the first entry of the address.
    void removeURL(std::string_view url);
    void removeItem(int position) override;
    void removeAllItems() override;

    // The days, newest first, with their entries' positions.
    const std::vector<Day>& buildDayIndex();
    std::vector<std::pair<std::string, platform::Date>> days();
    std::optional<std::pair<std::string, std::vector<Entry>>> entriesOfDay(int day);
    Entry entryAt(int position) const;
    void removeEntry(int entry, int day);
    // Forgets the visit of the address at that date; false when the history holds no such visit
    // (it was deleted meanwhile, or the address was visited again since).
    bool removeVisit(const WebURL&, double date);
    // The day the history screen opens at ("historyDefaultDay"), while it has entries.
    std::optional<int> defaultDayIndex();
    void setDefaultDay(std::optional<int> day);

    // The collection.
    std::optional<std::string> storageFileName() const override { return std::string(kStorageFileName); }
    std::optional<std::string> legacyStorageName() const override { return std::string(kLegacyFileName); }
    std::optional<platform::Array> convertStoredValue(const platform::Value&) const override;
    void didReplaceItems() override;
    int historyLimit() const override;
    std::string uniqueKey() const override { return "url"; }
    void appendItem(const platform::Dictionary&) override;
    // The history as an HTML page of links under a heading per day.
    std::optional<platform::Data> exportData() const override;
    // Reads such a page (a file name must hold ".htm"); without merge it replaces the history, but
    // only once the page gave a link.
    bool importItems(const platform::Data*, std::string_view name, bool merge) override;
    // The same, read, sorted and laid out on a worker once the history is ready; the completion
    // runs on the main loop once the history holds it.
    void startImport(platform::Data, std::string_view name, bool merge, ImportCompletion) override;
    bool suggestionsNewestFirst() const override { return true; }
    // Searches the index once a worker has built it (started at the first search); until then
    // the plain search of the records.
    SuggestionSearch makeSuggestionSearch() const override;
    bool suggestionIndexIsReady() const { return m_suggestionIndex.has_value(); }

    // A history of a million pages takes most of a second to read or to write.
    bool savesOnAWorker() const override { return true; }
    bool loadsOnAWorker() const override { return true; }
    // Its records are in, and the index of their addresses is built.
    bool isReady() const { return isLoaded() && !m_addressIndexBuild; }
    // Runs `function` on the main loop once the history is ready: now when it is. Functions run
    // in the order they came, and none once the history is gone.
    void whenReady(std::function<void()>);
    // Visits still waiting for the history are made first, so that the save holds them.
    void flushStore() override;
    void restoreBackup() override;

    // From this many records on, the index of their addresses is built on a worker.
    static constexpr std::size_t kAddressIndexOnAWorker = 16 * RecordList::kChunkSize;

private:
    struct ImportedHistory;
    struct AddressChange {
        bool isAdded { false };
        std::uint64_t hash { 0 };
        HistoryAddressIndex::ChunkId chunk { 0 };
    };

    void changed();
    // Where the entries of the address are, oldest first.
    std::vector<std::size_t> positionsOfURL(std::string_view url);
    std::optional<int> positionOfURL(std::string_view url);
    void rememberAddress(std::size_t position);
    void forgetAddress(std::size_t position);
    void changeAddressIndex(const AddressChange&);
    // Indexes the addresses of the records anew: on a worker when there are many.
    void indexAddresses();
    // The index, built now when a worker has not finished it (visits waiting for it are made first).
    const HistoryAddressIndex& addressIndexNow();
    void finishIndexingAddresses(HistoryAddressIndex);
    void runVisitsWaitingForTheIndex();
    // What waits for the history is done now.
    void takeInWaitingVisits();
    void removeAt(int position);
    void append(platform::Dictionary record);
    // Drops the oldest entries past "historySize".
    void trimToLimit();
    // Read nothing once `isGivenUp` answers true (the history went, or the process quits).
    static ImportedHistory readImport(
        const platform::Data&, const RecordList& kept, int limit, const std::function<bool()>& isGivenUp = {});
    void takeImport(ImportedHistory);
    void startSuggestionIndexBuild() const;
    void restartSuggestionIndex();
    void installSuggestionIndex(HistorySuggestionIndex) const;
    // Lets go of the index on a worker.
    void dropSuggestionIndex() const;

    struct SuggestionIndexBuild;

    std::optional<std::vector<Day>> m_daysData;
    // The chunk of the records that holds each entry, kept with every change: a visit finds the
    // address's earlier entry without walking the history.
    HistoryAddressIndex m_addressChunks;
    // Its build on a worker, the changes made since it began (played over it when it is done) and
    // the visits that wait for it.
    std::shared_ptr<platform::WorkerTask> m_addressIndexBuild;
    std::vector<AddressChange> m_addressChanges;
    std::vector<std::function<void()>> m_visitsWaitingForTheIndex;
    // Visits waiting for the history to be ready, wherever they wait.
    int m_waitingVisitCount { 0 };
    // Built on a worker at the first search, then kept with every change.
    mutable std::optional<HistorySuggestionIndex> m_suggestionIndex;
    // The build under way, with the visits added and removed since it began.
    mutable std::shared_ptr<SuggestionIndexBuild> m_suggestionIndexBuild;
};

} // namespace vu
