// Where a user's downloads live when several users share the device, and how the files follow
// the sharing modes, the logins and the logouts.

#include "models/downloads/DownloadManager.h"

#include "models/downloads/WindowFileServices.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "foundation/storage/LogFile.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <map>
#include <system_error>

namespace vu {

namespace {

    // Two records in the user defaults, each holding a user id, say whose files lie in the shared
    // and in the group folder; the private folders need no record. The methods below move files
    // between the three kinds of folder and touch a record only after the matching move or removal
    // has reported success. A step that fails thus leaves the record as it was, and the files can
    // still be traced to their owner.
    constexpr std::string_view kSharedOwnerKey = "downloadsUserID";
    constexpr std::string_view kGroupOwnerKey = "downloadsGroupsUserID";

    using Folder = std::optional<std::filesystem::path>;

    // The downloads' own names in a directory: the index, the thumbnails and every visible item
    // but "Inbox". Other hidden files belong to someone else and stay where they are.
    bool isDownloadsItem(const std::string& name) { return !name.starts_with('.') && name != "Inbox"; }
    // Has to be asked before isDownloadsItem where the two are treated differently, because a
    // thumbnail is matched by its prefix alone.
    bool isThumbnail(const std::string& name) { return name.starts_with(Download::kPreviewPrefix); }

    // Empty when no user is recorded for the folder. An empty optional never equals an id, so
    // isOwner is then false for everyone.
    std::optional<std::string> owner(std::string_view key)
    {
        return platform::UserDefaults::standard().stringForKey(key);
    }
    bool isOwner(std::string_view key, const User& user) { return owner(key) == user.id(); }
    void setOwner(std::string_view key, const User& user)
    {
        platform::UserDefaults::standard().setObject(key, user.id());
    }
    void clearOwner(std::string_view key) { platform::UserDefaults::standard().removeObjectForKey(key); }

    Folder sharedFolder() { return StorageManager::shared().sharedDownloadsFolder(); }
    Folder groupFolder() { return StorageManager::shared().appGroupDownloadsFolder(); }
    Folder privateFolder(const User& user) { return StorageManager::shared().privateDownloadsFolder(user.id()); }

    // A live folder object writes what it has pending before its directory changes under it, and
    // reads its index and directory again afterwards.
    void savePending(const std::filesystem::path& folder)
    {
        // A directory without a live folder object has nothing pending in memory, so its index
        // file is already current.
        if (auto live = DownloadFolder::liveFolder(folder); live && live->hasPendingSave())
            live->markModified(false, true);
    }
    void reloadLive(const std::filesystem::path& folder)
    {
        if (auto live = DownloadFolder::liveFolder(folder))
            live->load(true);
    }

    // The records of a directory's index; nothing when it cannot be read. An index that exists
    // but does not read is kept aside rather than written over.
    std::optional<platform::Array> indexRecords(const std::filesystem::path& folder)
    {
        auto file = folder / DownloadFolder::kIndexFileName;
        // A missing index gives an empty array, not nullopt: a folder that has no records yet is a
        // normal case, while nullopt stands for a file that is there but does not read.
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            return platform::Array {};
        auto index = platform::readPropertyListFile(file);
        if (index && index->array())
            return *index->array();
        LogFile::shared().append("Downloads: the index " + file.string() + " cannot be read");
        (void)platform::moveUnreadableFileAside(file);
        return std::nullopt;
    }

    void writeIndex(const std::filesystem::path& folder, platform::Array records)
    {
        // A failed write is logged and not returned, so it has no influence on the result of
        // moveFolderContents.
        auto written = platform::writePropertyListFile(
            folder / DownloadFolder::kIndexFileName, platform::Value(std::move(records)));
        if (!written)
            LogFile::shared().append("Downloads: " + written.error().message);
    }

    // Moves the records of the moved items, under their new names, to the target's index; the
    // records of items that stayed stay. Records without a file (a stopped or failed download)
    // travel with the index.
    void mergeIndexes(const std::filesystem::path& source, const std::filesystem::path& target,
        const std::map<std::string, std::string>& movedNames, const std::vector<std::string>& stayedNames)
    {
        // With no source records the target's index is left untouched. The source is read first,
        // so an unneeded read of the target is avoided.
        auto sourceRecords = indexRecords(source);
        if (!sourceRecords || sourceRecords->empty())
            return;
        auto targetRecords = indexRecords(target);
        // The unreadable index of the target has been dealt with by indexRecords, so the merge
        // starts a new one that holds just the arriving records.
        if (!targetRecords)
            targetRecords.emplace();
        platform::Array staying;
        for (auto& record : *sourceRecords) {
            auto* fields = record.dictionary();
            const auto* name = fields ? platform::find(*fields, "name") : nullptr;
            // A record that is no dictionary or has no name gets the empty string, which matches
            // no file name from a directory; it travels to the target unchanged.
            std::string oldName = name && name->string() ? *name->string() : std::string();
            if (std::ranges::find(stayedNames, oldName) != stayedNames.end()) {
                staying.push_back(std::move(record));
                continue;
            }
            // A match proves that fields is not null, since the keys of movedNames are real file
            // names and a record without fields has an empty one. If a.pdf arrived as b.pdf, the
            // record named a.pdf is renamed b.pdf here.
            if (auto renamed = movedNames.find(oldName); renamed != movedNames.end())
                (*fields)["name"] = platform::Value(renamed->second);
            targetRecords->push_back(std::move(record));
        }
        // The target is written before the source's index is removed or shortened, so an
        // interruption between the two leaves records in both places rather than in neither.
        writeIndex(target, std::move(*targetRecords));
        std::error_code error;
        // An index with no records left is deleted instead of being written empty; indexRecords
        // reads both states the same way.
        if (staying.empty())
            std::filesystem::remove(source / DownloadFolder::kIndexFileName, error);
        else
            writeIndex(source, std::move(staying));
    }

} // namespace

// Moves in four steps: list the names, flush the live folders, move files and thumbnails, then
// merge the indexes and reload. The result tells whether every listed item moved; callers use it
// to decide whether an owner record may change. A missing source counts as moved, because nothing
// is left to bring over.
bool DownloadManager::moveFolderContents(const Folder& source, const Folder& target)
{
    std::error_code error;
    if (!source || !std::filesystem::exists(*source, error))
        return true;
    // The source exists but has nowhere to go, so the answer is false and the caller keeps its
    // owner record.
    if (!target)
        return false;
    // Without this check each file would meet itself at the target, find its name taken and be
    // renamed.
    if (DownloadFolder::normalizedFolderURL(*source) == DownloadFolder::normalizedFolderURL(*target))
        return true;
    std::filesystem::create_directories(*target, error);
    std::vector<std::string> items;
    std::vector<std::string> thumbnails;
    std::filesystem::directory_iterator iterator(*source, error);
    if (error)
        return false;
    // The names are collected before anything moves, because it is unspecified whether an iterator
    // sees changes made to the directory while it runs.
    for (const auto& item : iterator) {
        auto name = item.path().filename().string();
        if (isThumbnail(name))
            thumbnails.push_back(name);
        else if (isDownloadsItem(name))
            items.push_back(name);
    }
    // mergeIndexes works on the index files, so changes that live folder objects still hold must
    // reach the disk first. Otherwise the merge would use old records and the reload would drop
    // the changes.
    savePending(*source);
    savePending(*target);

    bool movedAll = true;
    std::map<std::string, std::string> movedNames;
    std::vector<std::string> stayedNames;
    for (const auto& name : items) {
        // Nothing at the target is ever replaced: a taken name gets the next free one.
        auto newName = freeFilePath(*target, name).filename().string();
        // One failure does not stop the rest. The name is remembered so that its thumbnail and its
        // record stay with the file.
        if (!platform::moveItemWithoutReplacing(*source / name, *target / newName)) {
            movedAll = false;
            stayedNames.push_back(name);
            continue;
        }
        movedNames[name] = newName;
    }
    // A thumbnail is named by the prefix followed by its file's name. When a.pdf became b.pdf, its
    // thumbnail becomes prefix plus b.pdf; one whose file is not in the list keeps its name.
    std::string prefix(Download::kPreviewPrefix);
    for (const auto& thumbnail : thumbnails) {
        auto fileName = thumbnail.substr(prefix.size());
        if (std::ranges::find(stayedNames, fileName) != stayedNames.end())
            continue;
        auto renamed = movedNames.find(fileName);
        // A thumbnail that would meet another stays behind; the scan makes a new one.
        (void)platform::moveItemWithoutReplacing(
            *source / thumbnail, *target / (renamed == movedNames.end() ? thumbnail : prefix + renamed->second));
    }
    // Needs the final names, so it comes after the moves, and before the reloads, which read the
    // merged indexes.
    mergeIndexes(*source, *target, movedNames, stayedNames);
    reloadLive(*source);
    reloadLive(*target);
    if (!movedAll)
        LogFile::shared().append(
            "Downloads: not everything moved from " + source->string() + " to " + target->string());
    return movedAll;
}

// Deletes the downloads for good, with their thumbnails and index, and leaves "Inbox" and foreign
// hidden files. A folder that is missing counts as empty, so its owner record can be cleared.
bool DownloadManager::emptyFolder(const Folder& folder)
{
    std::error_code error;
    if (!folder || !std::filesystem::exists(*folder, error))
        return true;
    std::filesystem::directory_iterator iterator(*folder, error);
    if (error)
        return false;
    std::vector<std::filesystem::path> doomed;
    for (const auto& item : iterator) {
        auto name = item.path().filename().string();
        if (name == DownloadFolder::kIndexFileName || isThumbnail(name) || isDownloadsItem(name))
            doomed.push_back(item.path());
    }
    bool removedAll = true;
    for (const auto& path : doomed) {
        // Removes a subfolder with all it holds. The call resets error when it succeeds, so one
        // failure does not colour the items after it.
        std::filesystem::remove_all(path, error);
        removedAll &= !error;
    }
    reloadLive(*folder);
    return removedAll;
}

// Brings the files in line with the user's current mode: 1 claims the shared folder, 2 the group
// folder, and other values give both back to the private folder.
void DownloadManager::migrateDownloadsFolder()
{
    if (!m_user.canShareDownloads() || !m_user.isLoggedIn())
        return;
    // Each record is written or cleared only once the files it stands for have moved.
    auto claim = [this](std::string_view ownKey, Folder own, std::string_view otherKey, Folder other) {
        // The previous owner's files leave first; once this user's files were mixed in, nobody
        // could tell them apart.
        bool previousOwnerLeft = true;
        if (auto previous = owner(ownKey); previous && *previous != m_user.id())
            previousOwnerLeft = moveFolderContents(own, StorageManager::shared().privateDownloadsFolder(*previous));
        bool freed = false;
        // Changing from mode 1 to 2 moves the shared folder's files straight to the group folder
        // and clears the shared record; from 2 to 1 it works the other way round.
        if (isOwner(otherKey, m_user) && moveFolderContents(other, own)) {
            clearOwner(otherKey);
            freed = true;
        }
        // The private files move in either case, but the record is written only if the previous
        // owner's files have left too.
        if (moveFolderContents(privateFolder(m_user), own) && previousOwnerLeft)
            setOwner(ownKey, m_user);
        // Comes last, when this user's own claim is settled, since it may hand the freed folder to
        // another logged-in user.
        if (freed)
            assignSharedFolders();
    };
    switch (m_user.downloadsSharingMode()) {
    case 1:
        claim(kSharedOwnerKey, sharedFolder(), kGroupOwnerKey, groupFolder());
        return;
    case 2:
        claim(kGroupOwnerKey, groupFolder(), kSharedOwnerKey, sharedFolder());
        return;
    default:
        returnSharedFolders();
        return;
    }
}

// Both folders are checked independently, so a user recorded for both gets all files back in the
// private folder, where equal names are resolved by renaming.
void DownloadManager::returnSharedFolders()
{
    if (!m_user.canShareDownloads())
        return;
    bool freed = false;
    if (isOwner(kSharedOwnerKey, m_user) && moveFolderContents(sharedFolder(), privateFolder(m_user))) {
        clearOwner(kSharedOwnerKey);
        freed = true;
    }
    if (isOwner(kGroupOwnerKey, m_user) && moveFolderContents(groupFolder(), privateFolder(m_user))) {
        clearOwner(kGroupOwnerKey);
        freed = true;
    }
    if (freed)
        assignSharedFolders();
}

// Unlike returnSharedFolders this deletes the files instead of moving them. A folder that could
// not be emptied keeps its owner record.
void DownloadManager::releaseSharedFolders(bool alsoPrivate)
{
    if (m_user.canShareDownloads()) {
        if (isOwner(kSharedOwnerKey, m_user) && emptyFolder(sharedFolder()))
            clearOwner(kSharedOwnerKey);
        if (isOwner(kGroupOwnerKey, m_user) && emptyFolder(groupFolder()))
            clearOwner(kGroupOwnerKey);
    }
    if (alsoPrivate)
        emptyFolder(privateFolder(m_user));
}

void DownloadManager::reclaimSharedFolders()
{
    // Covers users who are logged out but still recorded as owners: their files go to their
    // private folders, and the record is cleared once that has worked.
    UserManager::shared().forEachUser([](User& user) {
        if (user.isLoggedIn())
            return;
        if (isOwner(kSharedOwnerKey, user) && moveFolderContents(sharedFolder(), privateFolder(user)))
            clearOwner(kSharedOwnerKey);
        if (isOwner(kGroupOwnerKey, user) && moveFolderContents(groupFolder(), privateFolder(user)))
            clearOwner(kGroupOwnerKey);
    });
}

// Runs after a folder has been freed. Files move before the record is written, so a failed move
// leaves the user unrecorded.
void DownloadManager::assignSharedFolders()
{
    // The first logged-in user who wants a free folder gets it; the later ones see it taken.
    for (auto* user : UserManager::shared().loggedInUsers()) {
        if (!user->canShareDownloads())
            continue;
        if (!isOwner(kGroupOwnerKey, *user) && user->downloadsSharingMode() == 2) {
            if (moveFolderContents(privateFolder(*user), groupFolder()))
                setOwner(kGroupOwnerKey, *user);
            continue;
        }
        if (isOwner(kSharedOwnerKey, *user))
            continue;
        if (user->downloadsSharingMode() == 1 && moveFolderContents(privateFolder(*user), sharedFolder()))
            setOwner(kSharedOwnerKey, *user);
    }
}

void DownloadManager::adoptUnownedDocuments()
{
    // In mode 1 the shared folder is already the user's own place, so there is nothing to adopt.
    if (!m_user.canShareDownloads() || m_user.downloadsSharingMode() == 1)
        return;
    auto loggedIn = UserManager::shared().loggedInUsers();
    auto sharedOwner = owner(kSharedOwnerKey);
    for (auto* other : loggedIn) {
        if (other->id() == m_user.id())
            continue;
        auto sharing = other->settings().valueForKey("downloadsSharing");
        // Read from the raw setting: 1 counts as wanting the shared folder, while 0, 2 or a value
        // that is no integer does not.
        bool wantsShared = sharing.isInteger() && sharing.integerValue() != 0 && sharing.integerValue() != 2;
        // The documents belong with the other user if that user wants the shared folder and is its
        // recorded owner, or if nobody is recorded; then nothing moves.
        if (wantsShared && (loggedIn.size() < 2 || !sharedOwner || *sharedOwner == other->id()))
            return;
    }
    moveFolderContents(sharedFolder(), m_user.downloadsSharingMode() == 2 ? groupFolder() : privateFolder(m_user));
}

} // namespace vu
