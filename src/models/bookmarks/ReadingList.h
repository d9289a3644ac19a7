#pragma once

#include "users/collections/ItemsCollection.h"
#include "users/UserOwnedStore.h"
#include "users/settings/SettingsValueEnums.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Timer;
}

namespace vu {

// What a change of the reading list asks of the read-later service.
enum class ReadingListSyncOperation : int { none = -1, remove = 0, changeFolder = 1, add = 2 };

// The user's pages saved for later in "readinglistBookmarks.plist": two folders, unread and read,
// each {"childs": [entry]}, entries {"url", "id", "title", "summary", "date", "service"} newest last.
// Each change is mirrored to the read-later service the user chose ("readingListService"), and the
// interface hears of changes through "readingListHasChanged" 2.0 s after the first of a burst.
// Exports, imports and the iCloud copy ("ReadingList.plist") write "id" as "bookmarkID".
class ReadingList final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kStorageFileName = "readinglistBookmarks.plist";
    static constexpr std::string_view kLegacyFileName = "readinglist.plist";
    static constexpr std::string_view kFileName = "ReadingList.plist";
    static constexpr std::string_view kReadingListHasChanged = "readingListHasChanged";
    static constexpr double kChangeNoticeDelay = 2.0;
    static constexpr std::string_view kPocketMarker = "pkt";
    static constexpr std::string_view kInstapaperMarker = "instp";
    // A page saved here first and then confirmed by the service keeps its own "id" and holds the
    // service's under this key.
    static constexpr std::string_view kServiceIdKey = "serviceId";

    using Folder = ReadingListBookmarkType;

    ReadingList(User*, std::optional<std::filesystem::path> userFolder);
    ~ReadingList() override;

    std::string defaultFileName() const { return std::string(kFileName); }

    struct Position {
        int index { 0 };
        Folder folder { Folder::unread };
        bool operator==(const Position&) const = default;
    };
    // The first entry with the id (its own or the service's) or the address, the unread folder first.
    std::optional<Position> findItem(const std::optional<std::string>& url, const std::optional<std::string>& id) const;
    // Adds a page, or with `lookUp` updates (and moves to the folder) the entry that holds it; true
    // when a new entry was inserted.
    struct Page {
        std::optional<std::string> url;
        std::optional<std::string> title;
        std::optional<std::string> summary;
        Folder folder { Folder::unread };
        std::optional<std::string> service;
        std::optional<std::string> id;
        int position { 0 };
        bool lookUp { true };
    };
    bool addPage(Page);
    // One entry of a read-later service's list: a page to update or add (as addPage with `lookUp`),
    // or a removal of the page the service knows by `page.id`.
    struct ServiceChange {
        Page page;
        bool isRemoval { false };
    };
    // Applies a service's list in order, as addPage and removeServiceItem would one by one (with
    // the same mirroring), but with one lookup per change and the folders written once.
    void mergeServiceChanges(std::vector<ServiceChange>);
    bool insertItem(platform::Dictionary record, Folder, int position, bool append);
    void ensureFolders();
    void setFolderItems(std::optional<platform::Array> records, Folder);
    void updateItem(int position, Folder, platform::Dictionary record);
    std::optional<platform::Dictionary> itemAt(int position, Folder) const;
    int itemCount(Folder) const;
    using ItemsCollection::removeItem;
    std::optional<platform::Dictionary> removeItem(int position, Folder, bool mirror);
    using ItemsCollection::moveItem;
    void moveItem(int from, int to, Folder);
    // Moves an entry to the end of the other folder, dated now; the entry as it was.
    std::optional<platform::Dictionary> moveToFolder(int position, Folder from, Folder to);
    void markAsRead(std::string_view id);
    // The ids of the folder's entries that the service knows; nothing without any.
    std::optional<std::vector<std::string>> itemsOfService(std::string_view service, Folder) const;
    std::optional<platform::Dictionary> removeItemWithId(std::string_view id, Folder);
    // Removes (and mirrors) the first entry the service knows by that id, the unread folder first.
    std::optional<platform::Dictionary> removeServiceItem(std::string_view serviceId);
    // The id the service knows an entry by: "serviceId" when it has one, else "id".
    static std::string_view serviceItemId(const platform::Dictionary&);
    // Mirrors one change to the chosen service's account, then starts its sync.
    void syncWithService(const std::optional<platform::Dictionary>& record, Folder, ReadingListSyncOperation);
    void scheduleChangeNotice();
    bool hasPendingChangeNotice() const { return m_changedTimer != nullptr; }

    // The collection.
    std::optional<std::string> storageFileName() const override { return std::string(kStorageFileName); }
    std::optional<std::string> legacyStorageName() const override { return std::string(kLegacyFileName); }
    std::optional<platform::Array> convertStoredValue(const platform::Value&) const override;
    std::optional<std::string> title() const override;
    bool allowsEditing() const override { return false; }
    bool allowsDeleting() const override { return true; }
    bool loadsOnAWorker() const override { return true; }
    std::optional<platform::Data> exportData() const override;
    // Reads an export whose file name holds "reading"; false and no change for anything else.
    bool importItems(const platform::Data*, std::string_view name, bool merge) override;
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> iCloudFileName() const override { return std::string(kFileName); }

    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }

private:
    class ServiceMerge;

    // Takes the page's title, summary and service into an entry found for it; true when it changed.
    static bool takeOverPage(platform::Dictionary& record, const Page&);
    // A new entry of the page, dated now.
    static platform::Dictionary newRecord(Page);
    const platform::Array& folderItems(Folder) const;
    // The read folder's limit ("readingListMaxNumberReadItems"); nothing when it sets none.
    std::optional<std::size_t> readLimit() const;

    std::unique_ptr<platform::Timer> m_changedTimer;
};

} // namespace vu
