#pragma once

#include "models/bookmarks/BookmarkFolderIndex.h"
#include "users/collections/ItemsCollection.h"
#include "platform/foundation/URL.h"
#include "users/UserOwnedStore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Image;
class Timer;
}

namespace vu {

class FavoriteBookmarks;

// The user's bookmark tree in "standardBookmarks.plist": one record, the root folder "0", whose
// "childs" nest folders, bookmarks, separators and smart folders (BookmarkItems.h). Folder ids are
// unique outside smart folders, whose children are computed copies that no search, walk or export
// enters. Every edit changes the tree in place and asks for one save (a user backup first when the
// edit carries the flag and the user keeps bookmark backups); the favourites folder's changes are
// announced as "favoritesHaveChanged" 0.5 s after the first of a burst.
class Bookmarks final : public ItemsCollection, public UserOwnedStore {
public:
    static constexpr std::string_view kStorageFileName = "standardBookmarks.plist";
    static constexpr std::string_view kLegacyFileName = "bookmarks.plist";
    static constexpr std::string_view kLegacyBackupFileName = "bookmarks.plist.backup";
    static constexpr std::string_view kFileName = "Bookmarks.html";
    static constexpr std::string_view kRootId = "0";
    static constexpr std::string_view kFavoritesHaveChanged = "favoritesHaveChanged";
    static constexpr std::string_view kBookmarksHaveChanged = "bookmarksHaveChanged";
    static constexpr double kFavoritesNoticeDelay = 0.5;

    Bookmarks(User*, std::optional<std::filesystem::path> userFolder);
    ~Bookmarks() override;

    // The name the export offers the bookmarks under.
    std::string defaultFileName() const { return std::string(kFileName); }
    // The favourites bar's view of these bookmarks.
    FavoriteBookmarks& favoriteBookmarks() { return *m_favoriteBookmarks; }

    // MARK: Finding

    struct FoundNode {
        platform::Dictionary node;
        // The folder that holds it; nothing for the start node itself.
        std::optional<platform::Dictionary> parent;
    };
    // The first node with the id in pre-order from the start (the root), a copy; without an id,
    // the start itself.
    std::optional<FoundNode> findItem(const std::optional<std::string>& id) const;
    std::optional<platform::Dictionary> childAt(int index, const std::optional<std::string>& folderId) const;
    // The node with the id (the root without one) where it stands in the tree, valid until the
    // tree next changes; nothing when none has the id. The screens read the tree through it
    // without the copies of findItem.
    const platform::Dictionary* nodeWithId(const std::optional<std::string>& id) const;
    // The setting "defaultBookmarksFolder" while it names a node.
    std::optional<std::string> defaultFolder() const;

    // MARK: Editing

    // Adds a node (with a fresh id when it has none, dated now) to a folder (nothing: the root) at
    // the position (nothing or outside: the end); the folder becomes the default folder. The node as
    // stored, nothing when there is no root or no such folder.
    std::optional<platform::Dictionary> addItems(
        platform::Dictionary node, const std::optional<std::string>& folderId, std::optional<int> index, bool backup);
    // {"url", "title": the title, else the host, else the address} into the folder.
    std::optional<platform::Dictionary> addBookmarkForURL(
        const platform::URL&, std::optional<std::string> title, const std::optional<std::string>& folderId);
    // Writes an edited node back: in place in its folder, or, with a new folder, moved to its end.
    // False when the new folder is missing, is the node or lies below it.
    bool updateItem(const platform::Dictionary& node, const std::optional<std::string>& folderId,
        const std::optional<std::string>& newFolderId);
    using ItemsCollection::removeItem;
    // Removes the folder's child with the node's id (and its Spotlight entry).
    bool removeItem(const platform::Dictionary& node, const std::optional<std::string>& folderId);

    // The tree edits under the operations above. Each answers false and changes nothing when there
    // is no root or the folder is missing; a node is never put into itself or below itself.
    bool insertItem(
        const std::optional<std::string>& folderId, bool backup, std::optional<int> index, platform::Dictionary node);
    bool removeFromFolder(const std::optional<std::string>& folderId, bool backup, std::string_view id);
    struct Replacement {
        bool isDone { false };
        // Both the old child and the node are smart folders.
        bool replacedSmartFolder { false };
    };
    Replacement replaceInFolder(
        const std::optional<std::string>& folderId, bool backup, std::string_view id, platform::Dictionary node);

    // Gives folders a fresh id where it is empty or repeats an earlier folder's, and every other
    // node one where it is empty. Does not enter smart folders.
    static void ensureUniqueIds(platform::Array& nodes);
    static void ensureUniqueIds(RecordList& nodes);

    // MARK: The favourites folder

    // The folder flagged "favorites" (the root when none is), a copy; nothing without a root.
    std::optional<platform::Dictionary> favoritesFolder();
    std::optional<std::string> favoritesFolderId();
    // After the editor switched a folder's flag (nothing: repair the flags after an import).
    void setFavoritesFolder(const std::optional<platform::Dictionary>& folder);
    // A folder's children changed (nothing: some folder). Drops the cached favourites folder and,
    // for the favourites folder, announces the change.
    void noteFolderChanged(const std::optional<std::string>& folderId);

    // MARK: Navigation stacks and the watch

    void pushNavigationEntry(std::string_view folderId, const std::optional<std::string>& parentId, bool favorites);
    std::optional<std::vector<std::string>> navigationStack(bool favorites);
    void popNavigationEntry(bool favorites);
    std::optional<std::string> resolveNavigationEntry(
        std::string_view entry, const std::optional<std::string>& parentId) const;
    // 1: the folders marked for the watch; 2: the whole tree; else the favourites folder's contents.
    // Entries {"title", "url"} or {"title", "childs"}; no separators, no smart folders.
    platform::Array collectBookmarks(std::uint8_t mode);

    // MARK: Smart folders

    // Refreshes the smart folder with the id from its rules; false when the id names no node with
    // rules. Writes only when the collected children changed.
    bool updateSmartFolder(const std::optional<std::string>& id);

    // MARK: Sorting, reordering and the folder list

    // Sort kinds: 0 title, 1 address, 2 folders first then title, 3 colour label, 4 date.
    bool sortFolder(const std::optional<std::string>& folderId, bool backup, bool ascending, int kind);
    static platform::Array sortChildren(const platform::Array& children, bool ascending, int kind);
    bool moveChild(const std::optional<std::string>& folderId, bool backup, int from, int to);
    struct FolderListEntry {
        int depth { 0 };
        std::string title;
        std::optional<std::string> id;
        std::shared_ptr<platform::Image> icon;
    };
    // The folders a node may go to, in tree order, leaving out the excluded ids and what lies below them.
    std::vector<FolderListEntry> folderList(const std::optional<std::vector<std::string>>& excluded) const;
    // The nodes from a child of the start down to the node with the id; false when it is not below.
    static bool nodePath(
        const platform::Dictionary& start, std::string_view id, std::vector<platform::Dictionary>& path);

    // MARK: Bookmark files and iCloud

    // The tree as a Netscape bookmark file.
    std::optional<platform::Data> exportData() const override;
    std::string writeFolderHTML(const std::optional<std::string>& id, int depth) const;
    // Reads a bookmark file: merged into a new folder at the end of the top level, or in place of
    // the whole tree (after a user backup). False for data that is no bookmark file.
    bool importItems(const platform::Data*, std::string_view name, bool merge) override;
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> iCloudFileName() const override { return std::string(kFileName); }
    void importFromICloud(const platform::Data&, double modificationTime, bool merge) override;
    // Adds what the source folder has and the target lacks: folders by title, the others by address.
    static void mergeFolder(platform::Dictionary& target, const platform::Dictionary& source);

    // MARK: User backups

    // The numbered backups, then the one an earlier version left, as dates; nothing without any.
    std::optional<std::vector<std::string>> userBackupDates() const override;
    // Restores the entry of userBackupDates at the index, after backing up the current tree.
    bool restoreUserBackup(int index) override;
    void removeUserBackups() override;

    // MARK: The collection

    std::optional<std::string> storageFileName() const override { return std::string(kStorageFileName); }
    std::optional<std::string> legacyStorageName() const override { return std::string(kLegacyFileName); }
    std::optional<std::string> defaultsResourceName() const override { return "Bookmarks"; }
    std::optional<platform::Array> convertStoredValue(const platform::Value&) const override;
    void didLoad() override;
    void didReplaceItems() override;
    void didSave() override;
    bool keepsUserBackups() const override;
    // Tens of thousands of bookmarks take a while to read: the window comes up meanwhile.
    bool loadsOnAWorker() const override { return true; }
    std::optional<std::string> title() const override;
    bool allowsDeleting() const override { return true; }

    void flushStore() override { flush(); }
    iCloudSyncProtocol* syncedStore() override { return this; }

private:
    const platform::Dictionary* root() const;
    platform::Dictionary* mutableRoot();
    // The folder (a node with children) with the id, the root without one, inside the tree.
    platform::Dictionary* mutableFolder(const std::optional<std::string>& folderId);
    // The folders from the root down to that folder; empty when there is none.
    std::vector<platform::Dictionary*> pathToFolder(const std::optional<std::string>& folderId);
    // Folders were added, removed, moved or replaced: what was found out about them is out of date.
    void foldersChanged();
    std::string rootId() const;
    void requestSave(bool backup);
    void replaceRoot(platform::Dictionary root, bool backup);
    // Writes the current tree as the newest user backup, whatever the setting.
    void backUpCurrentTree();
    std::vector<std::filesystem::path> existingBackupFiles() const;
    bool restoreLegacyBackup(const std::filesystem::path&);
    const platform::Dictionary* locateFavorites(std::optional<std::string>& parentId) const;
    void indexInSpotlight(const platform::Dictionary& node);
    void removeFromSpotlight(const platform::Dictionary& node);
    void writeNavigationStack(bool favorites, std::vector<std::string>);
    std::optional<std::vector<std::string>> storedNavigationStack(bool favorites) const;

    // A copy of the favourites folder, dropped by every noted change.
    std::optional<platform::Dictionary> m_favoritesFolder;
    // Which folder that is, kept until folders change.
    std::optional<std::string> m_favoritesFolderId;
    BookmarkFolderIndex m_folderIndex;
    std::optional<std::string> m_favoritesParentFolderId;
    std::unique_ptr<platform::Timer> m_favoritesFolderUpdateTimer;
    std::unique_ptr<FavoriteBookmarks> m_favoriteBookmarks;
};

} // namespace vu
