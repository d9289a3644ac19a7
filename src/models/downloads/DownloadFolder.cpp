/*
 * Keeps the entries of one directory in step with the files on disk and with an index file, a
 * property list of one dictionary per entry. Folders are shared through open, which gives one live
 * object per path; load reads the index and scanDirectory reconciles it with the directory. Edits
 * of the list are reported to markModified, which gathers them into one delayed saveIndex and a
 * change notice. Moves and copies stop a running entry first and resume it afterwards, while the
 * finish calls look up the entry of a transfer, complete it and apply the user's rules.
 */
#include "models/downloads/DownloadFolder.h"

#include "models/downloads/WindowFileServices.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/LogFile.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/net/URLSessionDownloadTask.h"
#include "platform/runloop/RunLoop.h"
#include "foundation/storage/FileHelpers.h"
#include "ui/controls/AlertController.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

namespace vu {

namespace {

    // Maps each normalized path to its live folder. The pointers are weak, so the registry keeps
    // no folder alive, and a lookup must lock the pointer and be ready for null.
    std::map<std::filesystem::path, std::weak_ptr<DownloadFolder>>& liveFolderRegistry()
    {
        // Never destroyed: folders that the users still hold at exit look it up as they go.
        static auto& s_folders = *std::make_unique<std::map<std::filesystem::path, std::weak_ptr<DownloadFolder>>>().release();
        return s_folders;
    }

    // Names with a leading dot, which include the ".--" thumbnails, and "Inbox" never become
    // entries in a scan.
    bool isHiddenDownloadName(const std::string& name) { return name.starts_with('.') || name == "Inbox"; }

    std::string previewName(const std::string& name) { return std::string(Download::kPreviewPrefix) + name; }

    void copyItem(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        // With an error code the copy does not throw: a source that is not there, such as a
        // missing thumbnail, just leaves no copy.
        std::error_code error;
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, error);
    }

    // Names compare lower-cased by code points, so that "a" and "A" sort together.
    std::string sortText(const std::string& text) { return platform::normalizedNFC(platform::lowercased(text)); }

} // namespace

std::filesystem::path DownloadFolder::normalizedFolderURL(const std::filesystem::path& folder)
{
    // Different spellings of one directory must give one registry key: "/a/x/../b/" becomes
    // "/a/b/" and then, without its trailing slash, "/a/b". The root stays "/", as it is its own
    // parent path.
    auto key = folder.lexically_normal();
    if (!key.has_filename() && key.has_parent_path())
        key = key.parent_path();
    return key;
}

// Two objects for one path would hold separate lists and overwrite each other's index, so a live
// folder is returned again, rescanned when asked. In that case the `user` argument is not used:
// the folder keeps the user it was created with.
std::shared_ptr<DownloadFolder> DownloadFolder::open(User* user, const std::filesystem::path& folderURL, bool scan)
{
    auto key = normalizedFolderURL(folderURL);
    auto& registry = liveFolderRegistry();
    if (auto found = registry.find(key); found != registry.end()) {
        if (auto live = found->second.lock()) {
            if (scan)
                live->scanDirectory();
            return live;
        }
    }
    std::shared_ptr<DownloadFolder> folder(new DownloadFolder(user, key));
    // Registered before it loads, so that a lookup of this path during loading finds this object.
    // Loading cannot move into the constructor either: the scan reaches addDownload, whose
    // shared_from_this needs an owning pointer.
    registry[key] = folder;
    folder->load(scan);
    return folder;
}

std::shared_ptr<DownloadFolder> DownloadFolder::liveFolder(const std::filesystem::path& folderURL)
{
    auto& registry = liveFolderRegistry();
    auto found = registry.find(normalizedFolderURL(folderURL));
    return found == registry.end() ? nullptr : found->second.lock();
}

std::vector<std::shared_ptr<DownloadFolder>> DownloadFolder::liveFolders(const User& user)
{
    std::vector<std::shared_ptr<DownloadFolder>> folders;
    // Folders that are gone, or whose user is gone, are passed over; the result holds the others
    // alive for the caller.
    for (auto& [key, weak] : liveFolderRegistry()) {
        if (auto folder = weak.lock(); folder && folder->user() == &user)
            folders.push_back(std::move(folder));
    }
    return folders;
}

DownloadFolder::DownloadFolder(User* user, std::filesystem::path folderURL)
    : m_folderURL(std::move(folderURL))
    , m_user(user ? user->weakUser() : std::weak_ptr<User*>())
{
}

DownloadFolder::~DownloadFolder()
{
    // A change that still waits for its timer is written now: it would be lost with the object.
    if (m_saveTimer)
        saveIndex(false);
    // The registry's pointer to this folder has already expired here. One that has not expired
    // belongs to a newer folder for the same path and must stay.
    auto& registry = liveFolderRegistry();
    if (auto found = registry.find(m_folderURL); found != registry.end() && found->second.expired())
        registry.erase(found);
}

User* DownloadFolder::user() const
{
    // The anchor is weak, so a folder can outlive its user; callers must expect null.
    auto anchor = m_user.lock();
    return anchor ? *anchor : nullptr;
}

bool DownloadFolder::includesInBackup() const
{
    auto* owner = user();
    return owner && boolFromValue(owner->settings().valueForKey("downloadsIncludedInBackup"));
}

void DownloadFolder::applyBackupFlag(const std::filesystem::path& path) const
{
    setExcludedFromBackup(path, includesInBackup());
}

// Rebuilds the list from the index. A record that is no dictionary is logged and skipped, and a
// missing or unreadable index leaves an empty list, which the scan can fill from the directory.
void DownloadFolder::load(bool scan)
{
    // What saves of the index killed in the middle left behind; the person's own files stay.
    platform::removeStaleTemporaryFilesOf(indexFile());
    std::vector<std::shared_ptr<Download>> loaded;
    auto index = platform::readPropertyListFile(indexFile());
    std::error_code error;
    bool exists = std::filesystem::exists(indexFile(), error);
    if (index && index->array()) {
        for (const auto& element : *index->array()) {
            if (const auto* record = element.dictionary())
                loaded.push_back(Download::makeWithDictionary(*this, *record));
            else
                LogFile::shared().append("Downloads: a record of " + indexFile().string() + " is no dictionary");
        }
        // Entries that run or wait for a transfer keep their objects, with what they hold.
        for (const auto& current : m_files) {
            if (!current->identifier())
                continue;
            // Entries are matched by identifier, and the fresh copy gives way to the existing
            // object in its place, so the order is that of the index. An existing entry whose
            // identifier the index lacks is dropped.
            auto same = std::ranges::find_if(
                loaded, [&](const auto& entry) { return entry->identifier() == current->identifier(); });
            if (same != loaded.end())
                *same = current;
        }
        m_files = std::move(loaded);
        // The age noted here is what scanDirectory compares with to learn that the index has
        // changed since it was read.
        m_modified = fileAge(indexFile());
    } else {
        if (exists) {
            // Kept aside, not overwritten by the list rebuilt from the directory.
            LogFile::shared().append("Downloads: the index " + indexFile().string() + " cannot be read");
            (void)platform::moveUnreadableFileAside(indexFile());
        }
        m_files.clear();
        m_modified = 0;
    }
    // Entries added or removed by the scan have armed the save timer themselves; a corrected
    // folder flag alone has not, so it is armed here.
    if (scan && scanDirectory() && !m_saveTimer)
        markModified(true, false);
}

void DownloadFolder::markModified(bool notify, bool saveNow)
{
    // Only the first change arms the timer; those that follow within the delay share its single
    // write and its choice about the notice.
    if (!m_saveTimer) {
        m_saveTimerNotifies = notify;
        m_saveTimer = platform::RunLoop::main().scheduleTimer(
            platform::RunLoop::Duration(kSaveDelay), [weak = weak_from_this()] {
                // The timer does not keep the folder alive. When the folder goes first, its
                // destructor writes the index instead.
                if (auto folder = weak.lock())
                    folder->saveIndex(folder->m_saveTimerNotifies);
            });
    }
    // Runs even when the timer was armed just above: saveIndex takes the timer away, so an
    // immediate save also replaces the delayed one.
    if (saveNow)
        saveIndex(m_saveTimerNotifies);
}

void DownloadFolder::saveIndex(bool notify)
{
    // Taking the timer out first lets a change made from here on arm a new save. The local keeps
    // the timer object until the return, as its own callback may be what runs this function.
    auto timer = std::move(m_saveTimer);
    platform::Array records;
    records.reserve(m_files.size());
    for (const auto& entry : m_files)
        records.emplace_back(entry->dictionary());
    auto written = platform::writePropertyListFile(indexFile(), platform::Value(std::move(records)));
    // A failed write is only logged: the list in memory stays as it is, and the notice still goes
    // out.
    if (!written)
        LogFile::shared().append("Downloads: " + written.error().message);
    if (notify)
        postFolderChangedSoon();
}

void DownloadFolder::postFolderChangedSoon()
{
    // In the destructor no shared pointer can be had any more, so the lock is used instead of
    // shared_from_this, which would throw.
    auto self = weak_from_this().lock();
    if (!self)
        return;
    // The notice holds the folder until it is posted, whatever happens to the folder meanwhile.
    auto timer = std::make_shared<std::unique_ptr<platform::Timer>>();
    *timer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kChangedNoticeDelay), [self, timer] {
        auto keep = std::move(*timer);
        platform::NotificationCenter::defaultCenter().post(kChangedNotification, self.get());
    });
}

// Brings the list in line with the directory in three steps: note what is there, drop finished
// entries whose file is gone, then add files without an entry. Returns whether anything changed.
bool DownloadFolder::scanDirectory()
{
    bool changed = false;
    if (fileAge(indexFile()) != m_modified) {
        // The index is read again without a scan, as load(true) would call back into this
        // function.
        load(false);
        changed = true;
    }
    std::error_code error;
    std::filesystem::directory_iterator iterator(m_folderURL, error);
    // An unreadable directory must end the scan here: with nothing listed, the step below would
    // take every finished entry for deleted.
    if (error)
        return changed;
    std::set<std::string> listed;
    std::vector<std::pair<std::string, bool>> untracked;
    for (const auto& item : iterator) {
        auto name = item.path().filename().string();
        // Hidden names are listed too, since thumbnails are looked up among them and a finished
        // entry may bear such a name.
        listed.insert(name);
        if (isHiddenDownloadName(name))
            continue;
        std::error_code typeError;
        bool isDirectory = item.is_directory(typeError);
        // Entries and files are tied by the exact name alone.
        auto entry = std::ranges::find_if(m_files, [&](const auto& file) { return file->name() == name; });
        if (entry == m_files.end())
            untracked.emplace_back(name, isDirectory);
        else if ((*entry)->isFolder() != isDirectory) {
            (*entry)->setIsFolder(isDirectory);
            changed = true;
        }
        if (!isDirectory && !listed.contains(previewName(name)))
            makeThumbnailIfNeeded(name);
    }
    // Runs from the end, because deleteDownload erases at the position and would shift entries not
    // yet visited in a forward pass.
    for (std::size_t position = m_files.size(); position-- > 0;) {
        const auto& entry = m_files[position];
        // An unfinished entry may have no file yet, so only finished ones are dropped. Deleting
        // through deleteDownload also removes the thumbnail left behind.
        if (entry->isDownloadFinished() && !listed.contains(entry->name())) {
            deleteDownload(position);
            changed = true;
        }
    }
    for (auto& [name, isDirectory] : untracked) {
        // Without an address the new entry counts as finished, so a later scan drops it once its
        // file is gone.
        auto entry = Download::makeWithURL(*this, std::nullopt, name, std::nullopt, isDirectory);
        // The name on disk as it is: the entry must find its file again.
        entry->setName(name);
        addDownload(std::move(entry), false);
        changed = true;
    }
    return changed;
}

// Sorts by name (0), creation (1), modification (2), size (3) or else extension. Mode 0 is
// ascending and 1 descending; 2 and 3 are the same with folders in front.
void DownloadFolder::sortDownloads(int key, int mode)
{
    bool descending = mode == 1 || mode == 3;
    bool foldersFirst = mode == 2 || mode == 3;
    auto extension = [](const Download& entry) {
        // "photo.JPG" gives ".JPG" and sorts as "jpg"; a name without an extension gives empty
        // text and comes first when ascending.
        auto dotted = std::filesystem::path(entry.name()).extension().string();
        return sortText(dotted.empty() ? dotted : dotted.substr(1));
    };
    auto less = [&](const std::shared_ptr<Download>& a, const std::shared_ptr<Download>& b) {
        switch (key) {
        case 0:
            return sortText(a->name()) < sortText(b->name());
        case 1:
            return a->fileAttributes().created < b->fileAttributes().created;
        case 2:
            return a->fileAttributes().modified < b->fileAttributes().modified;
        case 3:
            return a->fileAttributes().size < b->fileAttributes().size;
        default:
            return extension(*a) < extension(*b);
        }
    };
    std::ranges::stable_sort(m_files, [&](const auto& a, const auto& b) {
        // Decided before the direction is applied, so folders lead in descending order as well.
        if (foldersFirst && a->isFolder() != b->isFolder())
            return a->isFolder();
        // Descending swaps the arguments instead of negating the result: equal entries still
        // compare as equal, which the sort requires, and keep their previous order.
        return descending ? less(b, a) : less(a, b);
    });
    markModified(true, false);
}

// A position past the end means the end. The entry's parent folder is left as it is, unlike in
// addDownload.
void DownloadFolder::insertDownload(std::shared_ptr<Download> entry, std::size_t position)
{
    applyBackupFlag(m_folderURL / entry->name());
    m_files.insert(m_files.begin() + static_cast<std::ptrdiff_t>(std::min(position, m_files.size())), std::move(entry));
    markModified(true, false);
}

// Removes the entry together with its file or whole subfolder and the thumbnail. An entry whose
// name fails the check below only leaves the list.
void DownloadFolder::deleteDownload(std::size_t position)
{
    if (position >= m_files.size())
        return;
    // This copy of the pointer keeps the entry alive after its slot is erased.
    auto entry = m_files[position];
    if (entry->isRunning())
        entry->stop();
    // Only ever an item inside the folder, never the folder or its parent.
    if (singleComponentName(entry->name()) == entry->name()) {
        std::error_code error;
        std::filesystem::remove_all(m_folderURL / entry->name(), error);
        std::filesystem::remove(m_folderURL / previewName(entry->name()), error);
    }
    m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(position));
    markModified(true, false);
}

// Sets the entry's parent, so the folder must already be owned by a shared pointer. The name is
// read before the entry is moved into the list.
void DownloadFolder::addDownload(std::shared_ptr<Download> entry, bool saveNow)
{
    entry->setParentFolder(shared_from_this());
    applyBackupFlag(m_folderURL / entry->name());
    m_files.push_back(std::move(entry));
    markModified(true, saveNow);
}

void DownloadFolder::addFile(const std::filesystem::path& source, bool copy)
{
    // The free name is chosen once and used for both the file and its entry.
    auto name = uniqueFileName(source.filename().string(), true);
    auto target = m_folderURL / name;
    if (copy) {
        std::error_code error;
        std::filesystem::copy(source, target, std::filesystem::copy_options::recursive, error);
    } else {
        (void)platform::moveItemWithoutReplacing(source, target);
    }
    // The address is a file URL, not http(s), so the entry counts as finished from the start.
    addDownload(
        Download::makeWithURL(*this, platform::URL::fileURLWithPath(source.string()), name, std::nullopt, false),
        false);
}

void DownloadFolder::createSubfolder(std::string_view name)
{
    auto unique = uniqueFileName(name, true);
    std::error_code error;
    std::filesystem::create_directories(m_folderURL / unique, error);
    // A subfolder counts as finished at once; if its directory disappears, the next scan drops the
    // entry.
    auto entry = Download::makeWithURL(*this, std::nullopt, unique, std::nullopt, true);
    applyBackupFlag(m_folderURL / unique);
    m_files.push_back(std::move(entry));
    markModified(true, false);
}

// Gives a name that is free in the directory. With `checkEntries` it also avoids names that
// entries still wait to use; `asking` is left out, so an entry does not block its own name.
std::string DownloadFolder::uniqueFileName(std::string_view name, bool checkEntries, const Download* asking) const
{
    // A stopped "a.zip" may have no file yet, so the directory alone would show its name as free.
    // Finished and running entries are not counted here.
    auto waitsForFile = [this, asking](const std::string& candidate) {
        return std::ranges::any_of(m_files, [&](const auto& entry) {
            return entry.get() != asking && entry->name() == candidate && !entry->isDownloadFinished()
                && !entry->isRunning();
        });
    };
    return freeFilePath(
        m_folderURL, name, checkEntries ? std::function<bool(const std::string&)>(waitsForFile) : nullptr)
        .filename()
        .string();
}

bool DownloadFolder::isNameTaken(std::string_view name, bool checkEntries) const
{
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link counts as taken; so does a
    // path whose status cannot be read.
    if (std::filesystem::symlink_status(m_folderURL / name, error).type() != std::filesystem::file_type::not_found)
        return true;
    return checkEntries && std::ranges::any_of(m_files, [&](const auto& entry) {
        return entry->name() == name && !entry->isDownloadFinished() && !entry->isRunning();
    });
}

void DownloadFolder::moveDownloadInList(std::size_t from, std::size_t to)
{
    if (from < m_files.size()) {
        auto entry = detach(from);
        // `to` counts in the list without the moved entry: in A, B, C, moving 0 to 2 first leaves
        // B, C, then inserts at 2 and gives B, C, A. Larger values also mean the end.
        auto position = to < m_files.size() ? to : m_files.size();
        m_files.insert(m_files.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    }
    markModified(true, false);
}

// Takes the entry out of the list only: files stay and no save is armed. The position must be
// valid, as it is not checked here.
std::shared_ptr<Download> DownloadFolder::detach(std::size_t position)
{
    auto entry = std::move(m_files[position]);
    m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(position));
    return entry;
}

namespace {

    // A running entry is stopped before its file moves, and goes on afterwards where it lies then;
    // `move` gets its position anew, as the list may have changed meanwhile.
    void afterStopping(DownloadFolder& folder, std::size_t position, DownloadFolder& target,
        std::function<void(DownloadFolder&, std::size_t, DownloadFolder&, const std::shared_ptr<Download>&)> move)
    {
        auto entry = folder.files()[position];
        // An idle entry is handled at once, within this call; the null pointer tells `move` that
        // there is nothing to resume.
        if (!entry->isRunning()) {
            move(folder, position, target, nullptr);
            return;
        }
        // The completion comes on a later turn of the main loop, so it holds both folders and the
        // entry weakly. If one of them is gone by then, nothing is moved.
        entry->stop([weakFolder = folder.weak_from_this(), weakTarget = target.weak_from_this(),
                        weakEntry = std::weak_ptr(entry), move = std::move(move)] {
            auto from = weakFolder.lock();
            auto to = weakTarget.lock();
            auto stopped = weakEntry.lock();
            if (!from || !to || !stopped)
                return;
            auto found = std::ranges::find(from->files(), stopped);
            if (found != from->files().end())
                move(*from, static_cast<std::size_t>(found - from->files().begin()), *to, stopped);
        });
    }

    void resumeWithUserCookies(Download& entry)
    {
        // The folder is asked for now, so an entry that has just moved resumes through the user of
        // its new folder. Without a folder or user it stays stopped.
        auto folder = entry.parentFolder();
        if (auto* owner = folder ? folder->user() : nullptr)
            owner->downloadManager().resumeDownload(entry);
    }

} // namespace

void DownloadFolder::moveDownload(std::size_t position, DownloadFolder& target)
{
    // A move within the same folder would find its own name taken and only rename the file, so it
    // is refused.
    if (position >= m_files.size() || &target == this)
        return;
    afterStopping(*this, position, target,
        [](DownloadFolder& from, std::size_t at, DownloadFolder& to, const std::shared_ptr<Download>& stopped) {
            // Copied, not referenced: detach empties this slot before the entry reaches the other
            // list.
            auto entry = from.m_files[at];
            auto newName = to.uniqueFileName(entry->name(), true);
            (void)platform::moveItemWithoutReplacing(from.m_folderURL / entry->name(), to.m_folderURL / newName);
            (void)platform::moveItemWithoutReplacing(
                from.m_folderURL / previewName(entry->name()), to.m_folderURL / previewName(newName));
            // The name changes only after the file and thumbnail have moved, as the old name is
            // needed to find them.
            entry->setName(newName);
            from.detach(at);
            entry->setParentFolder(to.shared_from_this());
            to.m_files.push_back(entry);
            to.markModified(true, false);
            // Both indexes are written at once, the target's first: an interruption between the
            // two leaves the entry listed twice rather than nowhere.
            to.markModified(true, true);
            from.markModified(true, true);
            if (stopped)
                resumeWithUserCookies(*stopped);
        });
}

// Copies the file, the thumbnail and the record under a free name in the target. The source's list
// does not change, so only the target is saved.
void DownloadFolder::copyDownload(std::size_t position, DownloadFolder& target)
{
    if (position >= m_files.size() || &target == this)
        return;
    afterStopping(*this, position, target,
        [](DownloadFolder& from, std::size_t at, DownloadFolder& to, const std::shared_ptr<Download>& stopped) {
            auto entry = from.m_files[at];
            auto newName = to.uniqueFileName(entry->name(), true);
            copyItem(from.m_folderURL / entry->name(), to.m_folderURL / newName);
            copyItem(from.m_folderURL / previewName(entry->name()), to.m_folderURL / previewName(newName));
            auto record = entry->dictionary();
            if (stopped) {
                // The copy starts afresh from its address; the original goes on with its resume data.
                record.erase("resumeData");
                // load and downloadTaskDidFinish find entries by identifier, so a copy that kept
                // it could be taken for the original.
                record.erase("identifier");
            }
            auto copy = Download::makeWithDictionary(to, record);
            copy->setName(newName);
            copy->setParentFolder(to.shared_from_this());
            to.m_files.push_back(copy);
            to.markModified(true, true);
            if (stopped) {
                resumeWithUserCookies(*stopped);
                // Without resume data the copy begins again from its address.
                resumeWithUserCookies(*copy);
            }
        });
}

std::shared_ptr<Download> DownloadFolder::entryForTransfer(const void* transfer) const
{
    auto found = std::ranges::find_if(m_files, [&](const auto& entry) { return entry->holdsTransfer(transfer); });
    return found == m_files.end() ? nullptr : *found;
}

// Common end of a successful transfer. Callers hold the entry by a shared pointer, so the
// reference stays valid even if a rule takes it off the list. Without a user the rules are
// skipped, but the notification is still posted.
void DownloadFolder::finishTransfer(Download& entry, const char* bodyKey)
{
    if (auto* owner = user())
        owner->downloadManager().applyDownloadRules(entry);
    AlertController::postLocalNotification(localizedString("Download"), localizedString(bodyKey),
        platform::Bundle::reverseDomainPrefix() + ".notification", true);
    markModified(false, false);
}

void DownloadFolder::webDownloadDidFinish(const platform::Download& download)
{
    auto entry = entryForTransfer(&download);
    if (!entry)
        return;
    // No error, no resume data and no location: the web view has written the file under the
    // entry's name, so nothing is left to move.
    entry->finish(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    finishTransfer(*entry, "DownloadFinished");
}

// Ends a session task whose completed file lies at `location`. The entry is sought first by its
// transfer object, then by its identifier; a task that matches neither is ignored.
void DownloadFolder::downloadTaskDidFinish(const platform::URLSessionTask& task, const std::filesystem::path& location,
    std::optional<std::string> mime, std::optional<std::string> serverSuggestedFilename)
{
    auto entry = entryForTransfer(&task);
    if (!entry) {
        // A task that went on after a restart: its entry waits for it by its identifier.
        auto found = std::ranges::find_if(m_files, [&](const auto& file) {
            // An entry without an identifier never matches, as an empty optional is unequal to any
            // number. Running entries are passed over, since they hold a transfer other than this
            // one.
            return !file->isRunning() && file->identifier() == static_cast<std::int64_t>(task.taskIdentifier());
        });
        if (found == m_files.end())
            return;
        entry = *found;
    }
    entry->finish(std::nullopt, std::nullopt, location, std::move(serverSuggestedFilename), std::move(mime));
    // A file that could not be put in the folder failed: no rule runs on it, nothing says it finished.
    if (entry->isDownloadFinished())
        finishTransfer(*entry, "DownloadHasFinished");
    else
        markModified(false, false);
}

} // namespace vu
