#pragma once

#include "foundation/collections/iCloudSyncProtocol.h"
#include "platform/foundation/Value.h"
#include "foundation/storage/PropertyListFileWriter.h"
#include "models/tabs/store/TabFiles.h"
#include "users/UserOwnedStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
class Image;
class Timer;
struct Notification;
}

namespace vu {

class SessionTab;
class User;
struct OperatingSystemVersion;

// The store of a user's open tabs. For every window (window session id) and every browser pane
// in it (browser id) it keeps a window session record: the group the pane shows ("group", the
// empty text for the pane's own list, its standard group) and the pane's own tabs ("tabs").
// Beside those it keeps the user's named tab groups, shared by every pane, and the tabs that
// the user's other devices share through iCloud Drive.
//
// Files, in the user's "session" folder: "sessions.plist" (every window session, written by a
// save timer 1 s after the first change, on the worker pool from a copy of its own),
// "groups.plist" (the groups, written at once when a group is made, renamed or removed, and by a
// timer like the sessions' when their tabs change) and per tab a ".state" and a ".jpg" file
// (TabFiles). A file that exists but does not read is kept aside before the store starts without it.
//
// Main loop only. Timer bodies and the snapshot completion never outlive the store.
class TabSession final : public iCloudSyncProtocol, public UserOwnedStore {
public:
    using OptionalId = std::optional<std::string_view>;
    using SharedTabs = std::map<std::string, platform::Array, std::less<>>;
    // Edits a tab list in place; answers whether that counts as a change.
    using TabListEdit = std::function<bool(platform::Array&)>;

    static constexpr std::string_view kFolderName = "session";
    static constexpr std::string_view kSessionsFileName = "sessions.plist";
    static constexpr std::string_view kGroupsFileName = "groups.plist";
    static constexpr std::string_view kLegacySessionFileName = "session.plist";
    static constexpr std::string_view kLegacyTwinFolderName = "session2";
    static constexpr std::string_view kSharedTabsExtension = ".VuredUvarazTabs";

    // The window session of a window without id, the one of converted legacy tabs, and the
    // browser ids of a pane without id (the main pane) and of the legacy twin pane.
    static constexpr std::string_view kUnknownSessionId = "unknown";
    static constexpr std::string_view kLegacySessionId = "0";
    static constexpr std::string_view kMainBrowserId = "1";
    static constexpr std::string_view kTwinBrowserId = "2";

    static constexpr double kSaveDelay = 1.0;
    static constexpr double kGroupChangeDelay = 1.0;
    static constexpr double kSharedTabsChangeDelay = 3.0;
    static constexpr double kExportDelay = 4.0;
    static constexpr double kTidyUpDelay = 10.0;
    static constexpr double kSnapshotQuality = 0.7;

    // Posted with the closed tabs' ids (an array of texts) in the user info under kTabIdsKey.
    static constexpr std::string_view kTabsWereClosedNotification = "tabsWereClosed";
    static constexpr std::string_view kTabIdsKey = "tabIds";
    // Posted with the group change's ids in the user info (GroupChange reads them back).
    static constexpr std::string_view kTabGroupHasChangedNotification = "tabGroupHasChanged";
    // Posted without object or user info.
    static constexpr std::string_view kSharedTabsHaveChangedNotification = "sharedTabsHaveChanged";

    // The ids a "tabGroupHasChanged" notice carries.
    struct GroupChange {
        std::optional<std::string> windowSessionId;
        std::optional<std::string> browserId;
        std::string groupId;

        platform::Dictionary userInfo() const;
        static std::optional<GroupChange> from(const platform::Notification&);
        bool operator==(const GroupChange&) const = default;
    };

    // The user is borrowed: a user outlives its stores. Without a folder the store keeps
    // everything in memory. Creates "session" in the folder and loads both files.
    TabSession(User*, std::optional<std::filesystem::path> userFolder);
    ~TabSession() override;
    TabSession(const TabSession&) = delete;
    TabSession& operator=(const TabSession&) = delete;

    User* user() const { return m_user; }
    const std::optional<std::filesystem::path>& sessionFolder() const { return m_files.folder(); }

    // Window session id to browser id to window session record. Whoever changes it in place
    // calls saveTabs or removeSession afterwards.
    const platform::Dictionary& sessions() const { return m_sessions; }
    platform::Dictionary& mutableSessions()
    {
        forgetRecordedChanges();
        return m_sessions;
    }
    // The named groups in display order; whoever changes them in place calls saveGroups.
    const platform::Array& tabGroups() const { return m_tabGroups; }
    platform::Array& mutableTabGroups() { return m_tabGroups; }
    // Device label to that device's shared tabs ({"url", "title"} each); in memory only.
    const SharedTabs& sharedTabs() const { return m_sharedTabs; }
    SharedTabs& mutableSharedTabs() { return m_sharedTabs; }

    bool hasPendingSave() const { return m_saveTimer != nullptr || m_groupsSaveTimer != nullptr; }

    // MARK: Window sessions
    void loadSessions();
    // Forgets one pane of a window, or the whole window without a browser id; nothing without
    // a window session id.
    void removeSession(OptionalId windowSessionId, OptionalId browserId);
    // The browser ids stored for a window, at most two (a third and more are dropped); else
    // those of the converted legacy tabs.
    std::optional<std::vector<std::string>> browserIds(OptionalId windowSessionId);
    // The pane's record, or an empty one. With adoptLegacy an empty record takes over the
    // converted legacy record of the main pane, then that of the twin pane.
    platform::Dictionary session(OptionalId windowSessionId, OptionalId browserId, bool adoptLegacy);
    void setSessionGroup(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId);
    // The group the pane shows: its record's "group" while that group exists, else the empty
    // id of the pane's own tabs.
    std::string shownGroup(OptionalId windowSessionId, OptionalId browserId) const;
    // The tabs of a group as a pane sees them; the empty group id is the group the pane shows.
    // With states, each record gets its "state" from its file.
    std::optional<platform::Array> tabs(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId,
        bool ownTabsOnly, bool withStates);
    // Appends an opened tab to the group the pane shows and writes its files.
    void addTab(OptionalId windowSessionId, OptionalId browserId, SessionTab&, bool silent);
    // Stores a pane's whole tab list in the group it shows, with the files of every tab whose
    // record or history changed since this store last wrote them: the pane saves after every
    // switch, and a switch changes two records of hundreds.
    void saveTabs(OptionalId windowSessionId, OptionalId browserId, std::span<SessionTab* const> tabs);
    // Stores only the records and files of the tabs at `changed` (positions in `tabs`, the pane's
    // whole list): a switch or a finished load changes one or two records of thousands. A stored
    // list that no longer matches the pane's tabs is stored whole.
    void saveTabs(OptionalId windowSessionId, OptionalId browserId, std::span<SessionTab* const> tabs,
        std::span<const std::size_t> changed);
    // Removes the private tabs of every pane and every group and tells the panes.
    void closePrivateTabs();
    // Forgets every pane's tabs (groups stay) and tells the panes.
    void closeAllTabs();

    // MARK: Tab-list edits of one group as a pane sees it
    // Any edit: the next whole save of the pane asks every tab for its record again.
    void editTabs(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent,
        const TabListEdit&);
    void appendTab(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent,
        platform::Dictionary record);
    // With an index: that tab; without: every tab but the pinned ones and the one at `keep`.
    void removeTabs(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent,
        std::optional<int> index, std::optional<int> keep);
    // A negative or past-the-end target appends.
    void moveTab(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent, int from,
        int to);
    void setActiveTab(
        OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent, int index);
    void setTabPinned(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent,
        int index, bool pinned);
    void removeTabWithId(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent,
        std::string_view tabId);

    // MARK: Groups
    void loadGroups();
    // Writes "groups.plist" now.
    void saveGroups();
    // Writes "groups.plist" by a timer 1 s after the first of a burst of changes to the groups'
    // tab lists, as the sessions file is: filling a group of thousands of tabs writes it once,
    // not once per tab.
    void scheduleGroupsSave();
    // A group's title, or the standard group's ("Tabs") for no index or one outside.
    std::optional<std::string> groupTitle(std::optional<int> index) const;
    std::string addGroup(std::string_view title);
    // A new group of the pane's open tabs, which the pane then shows; its id.
    std::string addGroupFromTabs(OptionalId windowSessionId, OptionalId browserId, std::string_view title,
        std::optional<std::span<SessionTab* const>> tabs);
    // Replaces the stored group with the record's id.
    void updateGroup(const platform::Dictionary& group);
    // Gives the records of the pane's own list new ids, with copies of their files.
    void renewTabIds(OptionalId windowSessionId, OptionalId browserId);
    // Asks for one "tabGroupHasChanged" 1 s after the last request; nothing for the standard group.
    void scheduleGroupChangeNotification(
        std::string_view groupId, OptionalId windowSessionId, OptionalId browserId);
    std::optional<std::string> currentGroupTitle(
        OptionalId windowSessionId, OptionalId browserId, std::string_view groupId);
    // The symbol names offered as group icons, made once for the running system; the first
    // is the plain group icon.
    static const std::vector<std::string>& groupIcons();
    // Those a given system version offers.
    static std::vector<std::string> groupIcons(const OperatingSystemVersion&);

    // MARK: Tab files
    // The records with "state" filled from the tabs' files; nothing for nothing or none.
    std::optional<platform::Array> addSavedStates(std::optional<platform::Array> records) const;
    // Writes the tab's state and asks for a new snapshot.
    void saveTabState(SessionTab&);
    std::shared_ptr<platform::Image> tabSnapshot(std::string_view tabId) const;

    // MARK: Legacy layout
    // Turns a legacy "session.plist" and twin folder into window session "0", once.
    void migrateLegacySession();
    void insertLegacySession(std::string_view windowSessionId, std::string_view browserId, platform::Array records);

    // MARK: Tabs shared between devices
    void setSharedTabs(platform::Array tabs, std::string_view label);
    // Forgets a device; with deleteFile its document goes from iCloud Drive. `label` is a device
    // label or this device's own document name.
    void removeSharedTabs(std::string_view label, bool deleteFile);
    // The user's iCloud use and the setting "iCloudSyncTabs".
    bool syncsTabs() const;
    // This device's and user's document: the device label + ".VuredUvarazTabs".
    std::string sharedTabsFileName() const;
    // This device's shared tabs as a document.
    std::optional<platform::Data> sharedTabsData() const;
    std::optional<std::vector<std::string>> filesToImport(const std::vector<std::string>& fileNames);
    void importSharedTabs(std::string_view fileName, const platform::Data&, double modificationTime);
    // Exports this device's document 4 s after the last request.
    void scheduleSharedTabsExport();

    // MARK: iCloudSyncProtocol
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override { }
    std::optional<std::string> iCloudFileName() const override { return sharedTabsFileName(); }
    std::optional<platform::Data> exportData() const override { return sharedTabsData(); }
    void importFromICloud(const platform::Data&, double, bool) override { }
    double lastModification() const override;
    void setLastModification(double) override { }
    std::optional<std::vector<std::string>> iCloudFilesToImport(const std::vector<std::string>& names) override
    {
        return filesToImport(names);
    }
    void importICloudFile(std::string_view name, const platform::Data& data) override
    {
        importSharedTabs(name, data, 0);
    }

    // MARK: UserOwnedStore
    // Writes the window sessions now when a save is waiting, and returns once every write of
    // the store's files is on disk.
    void flushStore() override;
    iCloudSyncProtocol* syncedStore() override { return this; }

private:
    using Anchor = std::shared_ptr<TabSession*>;

    platform::Dictionary* record(OptionalId windowSessionId, OptionalId browserId);
    const platform::Dictionary* record(OptionalId windowSessionId, OptionalId browserId) const;
    // editTabs for an edit that only moves, drops or flags stored records, or puts the tabs' own
    // records in: what a whole save stored at each position is then checked, not forgotten.
    void editTabList(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent,
        const TabListEdit&);
    // The group the pane shows: its "group" when that names a stored group, else the standard one.
    std::optional<std::size_t> groupIndex(std::string_view groupId) const;
    std::string newGroupId() const;
    // Starts the save after a change to the window sessions that the next write takes whole.
    void startSaveTimer();
    void writeSessionsFile();
    // Gives the writer the window sessions whole, or the edits of its copy made since it last
    // got them.
    void handOverSessions();
    // editTabs on a pane's own list, whose change `replay` then makes again on the writer's copy
    // of the sessions (a list edit that holds copies only, not references); a replay of nothing
    // has the next write take the sessions whole.
    void editOwnTabs(OptionalId windowSessionId, OptionalId browserId, bool silent, const TabListEdit&,
        const std::function<std::optional<TabListEdit>()>& replay);
    // Adds a change of a pane's own list to the edits the writer's copy takes, unless the
    // writer takes the sessions whole anyway (no edits).
    void editOnTheWriter(std::optional<std::vector<PropertyListFileWriter::Edit>> edits, std::string windowKey,
        std::string browserKey, TabListEdit again);
    // editTabs with an edit that holds copies only, made again on the writer's copy.
    void editTabsAgainOnTheWriter(
        OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent, const TabListEdit&);
    // The records of `tabs` at `changed` put in place of the stored ones, when the pane's own
    // list holds one record for each tab and the tabs' ids at those positions.
    bool replaceRecordsInStep(OptionalId windowSessionId, OptionalId browserId, std::span<SessionTab* const> tabs,
        std::span<const std::size_t> changed);
    void startTidyUpTimer();
    void tidyUp();
    // The two halves of saveTabState; false when the state file could not be written.
    bool writeTabState(SessionTab&);
    void requestSnapshot(SessionTab&);
    // saveTabState for a tab whose record or history changed since its files were last written;
    // what is now written for it.
    struct WrittenTab;
    std::pair<const std::string, WrittenTab>& saveChangedTabFiles(SessionTab&, const platform::Dictionary& record);
    // The same for the tab's entry of what is written, already found.
    void saveChangedTabFiles(SessionTab&, const platform::Dictionary& record, WrittenTab&);
    void writeSnapshot(const std::shared_ptr<platform::Image>&, std::string_view tabId);
    void postTabsWereClosed(const std::vector<std::string>& ids) const;
    void exportSharedTabs(std::string fileName, bool isRetry);
    void startSharedTabsChangeTimer();
    void dropVanishedSharedTabs(const std::vector<std::string>& labels, const std::vector<std::string>& names);
    // The user's file prefix before a document name; nothing without a user.
    std::string userFilePrefix() const;
    // The content of "sessions.plist" or "groups.plist"; a file that exists but does not read
    // is kept aside, so that the next save cannot replace the only copy.
    std::optional<platform::Value> readStoreFile(std::string_view name) const;
    void keepStoreFileAside(std::string_view name) const;

    User* m_user { nullptr };
    TabFiles m_files;
    platform::Array m_tabGroups;
    platform::Dictionary m_sessions;
    // Writes "sessions.plist" off the main loop; none without a folder.
    std::optional<PropertyListFileWriter> m_sessionsWriter;
    // The edits of the window sessions since the writer last got them, each made again on the
    // writer's copy: the save after a switch hands it two records, not a copy of thousands.
    // Nothing when anything else may have changed; the writer then gets the sessions whole.
    std::optional<std::vector<PropertyListFileWriter::Edit>> m_writerEdits;
    SharedTabs m_sharedTabs;
    // What saveTabs last wrote for each open tab, by tab id: the record its snapshot was asked
    // with, and the history revision its state file holds (none when unknown or not written).
    struct WrittenTab {
        platform::Dictionary record;
        std::optional<std::uint64_t> stateRevision;
    };
    // Looked up by the id text of a stored record, without a copy of it.
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const { return std::hash<std::string_view> {}(id); }
    };
    std::unordered_map<std::string, WrittenTab, IdHash, std::equal_to<>> m_writtenTabs;
    // What the last whole save of a pane's own list stored at each position, by window and
    // browser key: a tab that still answers the record revision it had then, whose flags and id
    // are those of the record still there, and whose history its state file holds, is passed
    // over without being asked for its record. Forgotten whenever the records may have changed
    // otherwise than by the edits that editTabList makes.
    struct SavedOwnTab {
        const SessionTab* tab { nullptr };
        std::uint64_t recordRevision { 0 };
        // The tab's id and files: an entry of m_writtenTabs stays in place until the tidy-up
        // erases it, which forgets these lists.
        std::pair<const std::string, WrittenTab>* written { nullptr };
    };
    std::map<std::pair<std::string, std::string>, std::vector<SavedOwnTab>> m_savedOwnLists;
    void forgetSavedOwnLists() { m_savedOwnLists.clear(); }
    // The sessions changed in a way no edit records: the writer is handed them whole, and the
    // next whole save of each pane asks every tab for its record.
    void forgetRecordedChanges()
    {
        m_writerEdits.reset();
        forgetSavedOwnLists();
    }
    static bool isStillSaved(const SavedOwnTab&, const SessionTab&, const platform::Dictionary& stored);
    std::unique_ptr<platform::Timer> m_tidyUpTimer;
    std::unique_ptr<platform::Timer> m_saveTimer;
    std::unique_ptr<platform::Timer> m_groupsSaveTimer;
    std::unique_ptr<platform::Timer> m_notifyChangesOfGroupTimer;
    std::unique_ptr<platform::Timer> m_sharedTabsChangedTimer;
    std::unique_ptr<platform::Timer> m_syncExportTimer;
    // Set when closeAllTabs emptied the window sessions: the next tidy-up may then remove
    // every tab file, which it never does for a store that merely has no records.
    bool m_closedAllTabs { false };
    // Expires with the store; snapshot completions and queued steps hold it weakly.
    Anchor m_anchor;
};

} // namespace vu
