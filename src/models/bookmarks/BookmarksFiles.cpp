// The bookmarks' files: the Netscape bookmark export and import, the iCloud copy and the user backups.

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/NetscapeBookmarkFile.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/DateText.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "users/Settings.h"
#include "users/User.h"

#include <chrono>
#include <fmt/format.h>
#include <system_error>

namespace vu {

namespace {

    constexpr std::string_view kLegacyBackupSuffix = " (V10.x)";

    // The error_code overload answers a missing or unreadable file with nothing instead of
    // throwing, so existingBackupFiles can also use this as its test that a backup exists.
    std::optional<platform::Date> fileDate(const std::filesystem::path& file)
    {
        std::error_code error;
        auto written = std::filesystem::last_write_time(file, error);
        if (error)
            return std::nullopt;
        // The file clock may count from an epoch of its own, so the time goes to the system clock
        // first, whose epoch is 1970.
        auto seconds = std::chrono::duration<double>(std::chrono::file_clock::to_sys(written).time_since_epoch());
        return platform::Date::fromTimeIntervalSince1970(seconds.count());
    }

    bool isBookmarkFileName(std::string_view name)
    {
        // Both parts may stand anywhere in the name and in any case: "My_Bookmarks.HTML" passes,
        // "favorites.html" does not.
        auto lowered = platform::asciiLowercased(name);
        return lowered.find("bookmark") != std::string::npos && lowered.find(".htm") != std::string::npos;
    }

} // namespace

// MARK: The bookmark file

std::optional<platform::Data> Bookmarks::exportData() const
{
    auto html = bookmarkFileHTML(root());
    return platform::Data(html.begin(), html.end());
}

std::string Bookmarks::writeFolderHTML(const std::optional<std::string>& id, int depth) const
{
    auto found = findItem(id ? id : std::optional<std::string>(rootId()));
    // An id that names no node yields the markup of an empty folder, not a failure.
    if (!found)
        return bookmarkFolderHTML(platform::Dictionary {}, depth);
    return bookmarkFolderHTML(found->node, depth);
}

bool Bookmarks::importItems(const platform::Data* data, std::string_view name, bool merge)
{
    if (!data)
        return false;
    // Either the content or the file name is enough to go on; only data that fails both tests is
    // turned away here. Every check up to the parse comes before the first change, so a false
    // answer leaves tree and backups as they were.
    if (!isNetscapeBookmarkFile(*data) && !isBookmarkFileName(name))
        return false;
    auto text = decodeBookmarkFile(*data);
    if (!text)
        return false;
    auto read = parseBookmarkHTML(*text);
    if (!read)
        return false;
    // Merging here compares nothing with the existing tree: the whole file lands in one new dated
    // folder, duplicates included. Matching by title and address happens only in mergeFolder, for
    // iCloud.
    if (merge) {
        auto title = fmt::format(
            "{} ({})", localizedString("ImportedBookmarks"), mediumDateShortTimeText(platform::Date::now()));
        platform::Dictionary folder { { "childs",
                                          platform::Value(childsOf(*read) ? *childsOf(*read) : platform::Array {}) },
            { "title", platform::Value(std::move(title)) }, { "id", platform::Value(makeNodeId()) } };
        addItems(std::move(folder), std::nullopt, std::nullopt, false);
    } else {
        // The tree it replaces can be restored from the backups.
        backUpCurrentTree();
        // Whatever id the parsed tree carries is overwritten, because the root is known by the
        // fixed id "0".
        read->insert_or_assign("id", platform::Value(kRootId));
        // An empty collection has no root to replace, so the parsed tree becomes its single
        // record.
        if (items().empty()) {
            setItems({ platform::Value(std::move(*read)) });
            requestSave(false);
        } else
            replaceRoot(std::move(*read), false);
    }
    // Runs over the whole collection once the new nodes are in it, so their folder ids are
    // compared with the existing ones too. The favourites step comes last because the favourites
    // folder is remembered by its id, which may just have changed.
    ensureUniqueIds(mutableItems());
    foldersChanged();
    setFavoritesFolder(std::nullopt);
    return true;
}

// MARK: iCloud

iCloudSyncModeType Bookmarks::iCloudSyncMode() const
{
    // The mode stored for bookmarks counts only while iCloud is enabled for the user as a whole.
    auto* owner = user();
    if (!owner || !owner->settings().iCloudEnabled())
        return iCloudSyncModeType::off;
    return owner->settings().iCloudSyncBookmarks();
}

void Bookmarks::setICloudSyncMode(iCloudSyncModeType mode)
{
    if (auto* owner = user())
        owner->settings().setValue(platform::Value(static_cast<int>(mode)), "iCloudSyncBookmarks");
}

void Bookmarks::importFromICloud(const platform::Data& data, double modificationTime, bool merge)
{
    // The lock covers every tree change below and is released at the end, also when the data can't
    // be parsed. An early return added in between would have to release it.
    setICloudExportLock(true);
    setLastModification(modificationTime);
    auto text = decodeBookmarkFile(data);
    auto read = text ? parseBookmarkHTML(*text) : std::nullopt;
    if (read && root()) {
        if (merge) {
            // The merge works on a copy, so the tree is exchanged in one step. It only adds nodes,
            // which is why this branch makes no backup while the replacing one does.
            auto merged = *root();
            mergeFolder(merged, *read);
            replaceRoot(std::move(merged), false);
        } else {
            backUpCurrentTree();
            read->insert_or_assign("id", platform::Value(kRootId));
            replaceRoot(std::move(*read), false);
        }
        ensureUniqueIds(mutableItems());
        foldersChanged();
        setFavoritesFolder(std::nullopt);
        // Posted last and only when the tree was changed, so receivers find the final ids and
        // favourites flags.
        platform::NotificationCenter::defaultCenter().post(std::string(kBookmarksHaveChanged));
    }
    setICloudExportLock(false);
}

void Bookmarks::mergeFolder(platform::Dictionary& target, const platform::Dictionary& source)
{
    // Nothing in the target is removed, renamed or reordered. If it has "News" with address A and
    // the source has "News" with A and B, the two folders match, the call recurses into them, and
    // only B is appended.
    auto* targetChilds = mutableChildsOf(target);
    auto* sourceChilds = childsOf(source);
    if (!targetChilds || !sourceChilds)
        return;
    // Fixed before anything is appended, so source children are compared with the target's
    // original ones only. Two source bookmarks sharing an address the target lacks are therefore
    // both added.
    const std::size_t candidates = targetChilds->size();
    for (const auto& element : *sourceChilds) {
        // Relies on every child being a dictionary; the pointer is not checked.
        const auto& child = *element.dictionary();
        bool isFolder = hasChilds(child);
        std::optional<std::size_t> match;
        for (std::size_t index = 0; index < candidates && !match; ++index) {
            const auto& candidate = *(*targetChilds)[index].dictionary();
            if (hasChilds(candidate) != isFolder)
                continue;
            auto key = isFolder ? "title" : "url";
            if (nodeText(candidate, key) == nodeText(child, key))
                match = index;
        }
        // The copy brings its whole subtree and its ids along, so the caller has to run
        // ensureUniqueIds afterwards. A matched bookmark is left alone and keeps the target's
        // title.
        if (!match)
            targetChilds->emplace_back(child);
        else if (isFolder)
            mergeFolder(*(*targetChilds)[*match].dictionary(), child);
    }
}

// MARK: User backups

std::vector<std::filesystem::path> Bookmarks::existingBackupFiles() const
{
    // Missing numbers are skipped: with backups 1 and 3 and the legacy file present, positions 0,
    // 1 and 2 stand for 1, 3 and legacy. The date list and the restore both use this order, so it
    // must stay the same for both.
    std::vector<std::filesystem::path> files;
    for (int number = 1; number <= maxUserBackupCount(); ++number) {
        auto file = userBackupFile(number);
        if (file && fileDate(*file))
            files.push_back(*file);
    }
    if (userFolder()) {
        auto legacy = *userFolder() / kLegacyBackupFileName;
        if (fileDate(legacy))
            files.push_back(legacy);
    }
    return files;
}

std::optional<std::vector<std::string>> Bookmarks::userBackupDates() const
{
    std::vector<std::string> dates;
    for (const auto& file : existingBackupFiles()) {
        auto text = mediumDateTimeText(*fileDate(file));
        if (file.filename() == kLegacyBackupFileName)
            text += kLegacyBackupSuffix;
        dates.push_back(std::move(text));
    }
    if (dates.empty())
        return std::nullopt;
    return dates;
}

bool Bookmarks::restoreUserBackup(int index)
{
    // The index is a position in the list of dates, which has no gaps where backups are missing.
    auto files = existingBackupFiles();
    if (index < 0 || index >= static_cast<int>(files.size()))
        return false;
    const auto& file = files[static_cast<std::size_t>(index)];
    if (file.filename() == kLegacyBackupFileName)
        return restoreLegacyBackup(file);
    // The file has to be read before backUpCurrentTree, which renames the numbered backups:
    // afterwards the name of backup 2 would hold what was backup 1. Checking the content first
    // also keeps an unusable file from costing a backup slot.
    auto value = PropertyList::read(file);
    if (!value || !isRecords(*value) || value->array()->empty())
        return false;
    backUpCurrentTree();
    setItems(std::move(*value->array()));
    ensureUniqueIds(mutableItems());
    foldersChanged();
    noteFolderChanged(std::nullopt);
    setNeedsSave(false, false);
    return true;
}

bool Bookmarks::restoreLegacyBackup(const std::filesystem::path& file)
{
    auto value = PropertyList::read(file);
    auto* record = value ? value->dictionary() : nullptr;
    // The legacy file is a dictionary whose "childs" are the top-level nodes, not an array of
    // records, so they are wrapped in a new root below.
    auto* childs = record ? platform::find(*record, "childs") : nullptr;
    if (!childs || !isRecords(*childs))
        return false;
    auto nodes = *childs->array();
    ensureUniqueIds(nodes);
    backUpCurrentTree();
    platform::Dictionary restored { { "childs", platform::Value(std::move(nodes)) }, { "id", platform::Value(kRootId) },
        { "title", platform::Value("Bookmarks") } };
    setItems({ platform::Value(std::move(restored)) });
    noteFolderChanged(std::nullopt);
    setNeedsSave(false, false);
    return true;
}

void Bookmarks::backUpCurrentTree()
{
    auto newest = userBackupFile(1);
    if (!newest || items().empty())
        return;
    // Serialized before any file is moved, so a failure here leaves the existing backups in place.
    auto data = PropertyList::data(platform::Value(items().toArray()));
    if (!data)
        return;
    // Goes from the oldest down: with a maximum of 3, 2 becomes 3 and then 1 becomes 2, and the
    // former 3 is lost. Counting upwards would overwrite 2 with 1 before 2 had moved.
    for (int number = maxUserBackupCount() - 1; number >= 1; --number) {
        std::error_code error;
        // The error is ignored because a gap in the numbers is normal.
        std::filesystem::rename(*userBackupFile(number), *userBackupFile(number + 1), error);
    }
    std::error_code error;
    std::filesystem::create_directories(newest->parent_path(), error);
    platform::writeFileAtomically(*newest, *data);
}

void Bookmarks::removeUserBackups()
{
    ItemsCollection::removeUserBackups();
    // The legacy file lies directly in the user folder under its own name and is removed
    // separately; its absence is no error.
    if (userFolder()) {
        std::error_code error;
        std::filesystem::remove(*userFolder() / kLegacyBackupFileName, error);
    }
}

} // namespace vu
