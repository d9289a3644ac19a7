#include "users/collections/ItemsCollection.h"

#include "foundation/collections/SitePattern.h"
#include "foundation/net/Keychain.h"
#include "foundation/net/KeychainLateRead.h"
#include "foundation/storage/DateText.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TerminalText.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/security/KeychainEntries.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/WorkerTask.h"
#include "users/User.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <system_error>

namespace vu {

struct ItemsCollection::SuggestionTask {
    std::atomic<bool> cancelled { false };
};

// What a read of the storage file found.
struct ItemsCollection::StoredFile {
    enum class Kind { missing, unreadable, records };
    Kind kind { Kind::missing };
    RecordList records;
    // The ".date" file's time, 0 when it holds none.
    double modification { 0 };
};

namespace {

constexpr std::string_view kChildsKey = "childs";
constexpr std::string_view kEnabledKey = "enabled";
// Letting go of this many records takes the main loop a moment: a worker does it.
constexpr std::size_t kRecordsReleasedOnAWorker = 16 * RecordList::kChunkSize;

double currentTime()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

std::filesystem::path appendingToName(const std::filesystem::path& path, std::string_view suffix)
{
    return std::filesystem::path(path.string() + std::string(suffix));
}

bool fileExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::uintmax_t fileSize(const std::filesystem::path& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

void removeFile(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
}

void moveFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
}

// Makes `to` hold what `from` holds now while `from` stays where it is, so a save killed or
// failing after the backup still finds the live file. A hard link costs nothing and keeps the
// modification time the backup list shows; where the file system has none, a copy keeps the time.
bool keepCopyOf(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::create_hard_link(from, to, error);
    if (!error)
        return true;
    auto written = std::filesystem::last_write_time(from, error);
    if (error)
        return false;
    auto temporary = appendingToName(to, ".copying");
    if (!std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, error)) {
        removeFile(temporary);
        return false;
    }
    std::filesystem::last_write_time(temporary, written, error);
    std::filesystem::rename(temporary, to, error);
    if (error) {
        removeFile(temporary);
        return false;
    }
    return true;
}

// Writes a binary property list, atomically, creating the user's folder when no other store has
// made it yet. A file too large to be read back is not written, and the console says so: the
// earlier one stays.
template<typename Written> bool writePropertyList(const std::filesystem::path& path, const Written& contents)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    auto written = platform::writePropertyListFile(path, contents);
    if (!written)
        fmt::print(stderr, "Items could not be saved to {}: {}\n", platform::terminalSafe(path.string()),
            platform::terminalSafe(written.error().message));
    return written.has_value();
}

bool writeValue(const std::filesystem::path& path, const platform::Value& value)
{
    return !value.isNull() && writePropertyList(path, value);
}

std::optional<platform::Array> readRecords(const std::filesystem::path& path)
{
    auto value = PropertyList::read(path);
    if (!value || !isRecords(*value))
        return std::nullopt;
    return std::move(*value->array());
}

double readDate(const std::filesystem::path& storageFile)
{
    auto value = PropertyList::read(appendingToName(storageFile, ItemsCollection::kDateSuffix));
    return value && value->isReal() ? value->realValue() : 0;
}

const std::string* textValue(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    return value ? value->string() : nullptr;
}

std::string_view textOrEmpty(const platform::Dictionary& record, std::string_view key)
{
    auto* text = textValue(record, key);
    return text ? std::string_view(*text) : std::string_view();
}

bool isCatchAllPattern(std::string_view filter)
{
    return filter == "*" || filter == "*://*";
}

} // namespace

ItemsCollection::ItemsCollection(User* user, std::optional<std::filesystem::path> userFolder)
    : m_user(user)
    , m_userFolder(std::move(userFolder))
    , m_anchor(std::make_shared<ItemsCollection*>(this))
{
}

ItemsCollection::~ItemsCollection()
{
    cancelSuggestions();
    // What is reported from here on finds the collection gone.
    m_anchor.reset();
    if (m_incomingItems)
        m_incomingItems->cancel();
    // A write finishing after the collection is gone could put back a file deleted meanwhile, or
    // land over what a collection made anew for the same file has written: it is done (here, when
    // no worker has started it) before the collection goes.
    if (m_workerSave)
        m_workerSave->complete();
}

std::optional<std::filesystem::path> ItemsCollection::storageFile() const
{
    auto name = storageFileName();
    if (!name || !m_userFolder)
        return std::nullopt;
    return *m_userFolder / *name;
}

void ItemsCollection::setItems(RecordList items)
{
    takeInLoadedItems();
    auto replaced = std::exchange(m_items, std::move(items));
    if (replaced.size() >= kRecordsReleasedOnAWorker)
        platform::WorkerPool::shared().dispatch([replaced = std::move(replaced)] { });
    didReplaceItems();
}

std::string_view ItemsCollection::userID() const
{
    return m_user ? std::string_view(m_user->id()) : std::string_view();
}

std::optional<std::filesystem::path> ItemsCollection::sideFile(std::string_view extension) const
{
    auto file = storageFile();
    if (!file)
        return std::nullopt;
    return appendingToName(*file, fmt::format(".{}", extension));
}

// MARK: Loading

void ItemsCollection::load()
{
    // Records still coming (an import) are not lost: they are in before the file is read again.
    takeInLoadedItems();
    auto file = storageFile();
    if (auto key = keychainKey()) {
        loadFromKeychain(*key);
        if (count() == 0)
            didLoadEmpty();
        if (file)
            readModificationDate();
    } else if (!file) {
        takeStoredFile({});
    } else {
        platform::removeStaleTemporaryFiles(file->parent_path());
        if (loadsOnAWorker() && fileSize(*file) >= kWorkerLoadSize) {
            loadOnAWorker(*file);
            return;
        }
        takeStoredFile(readStoredFile(*file));
    }
    runLoadWaiters();
}

ItemsCollection::StoredFile ItemsCollection::readStoredFile(const std::filesystem::path& file)
{
    if (!fileExists(file))
        return {};
    auto records = readRecords(file);
    if (!records)
        return { .kind = StoredFile::Kind::unreadable };
    return { .kind = StoredFile::Kind::records, .records = RecordList(std::move(*records)), .modification = readDate(file) };
}

void ItemsCollection::loadOnAWorker(const std::filesystem::path& file)
{
    auto stored = std::make_shared<StoredFile>();
    prepareItemsOnAWorker(
        [stored, file] { *stored = readStoredFile(file); }, [this, stored] { takeStoredFile(std::move(*stored)); });
}

void ItemsCollection::prepareItemsOnAWorker(std::function<void()> make, std::function<void()> take, IncomingItems kind)
{
    takeInLoadedItems();
    m_incomingKind = kind;
    std::weak_ptr<ItemsCollection*> anchor = m_anchor;
    m_incomingItems = platform::WorkerTask::dispatch(std::move(make), [anchor, take = std::move(take)] {
        auto collection = anchor.lock();
        if (!collection)
            return;
        (*collection)->m_incomingItems.reset();
        take();
        (*collection)->runLoadWaiters();
    }, platform::WorkerPool::AtProcessEnd::letGo);
}

void ItemsCollection::finishLoadingNow()
{
    // The task stays while it completes (its finish clears m_incomingItems), and whatever `take`
    // runs reads the records through the accessors that led here.
    auto incoming = m_incomingItems;
    incoming->complete();
}

void ItemsCollection::giveUpImport()
{
    if (!m_incomingItems || m_incomingKind != IncomingItems::import)
        return;
    // Queued, the import never runs; under way, it runs to its end alone and its records are let go
    // with it.
    std::exchange(m_incomingItems, nullptr)->cancel();
    runLoadWaiters();
}

void ItemsCollection::runLoadWaiters()
{
    std::weak_ptr<ItemsCollection*> anchor = m_anchor;
    for (auto& waiting : std::exchange(m_loadWaiters, {})) {
        if (anchor.expired())
            return;
        waiting();
    }
}

void ItemsCollection::whenLoaded(std::function<void()> function)
{
    if (m_incomingItems)
        m_loadWaiters.push_back(std::move(function));
    else
        function();
}

void ItemsCollection::takeStoredFile(StoredFile stored)
{
    auto file = storageFile();
    bool isRead = stored.kind == StoredFile::Kind::records;
    if (isRead) {
        setItems(std::move(stored.records));
        didLoad();
    } else {
        if (stored.kind == StoredFile::Kind::unreadable)
            keepUnreadableFileAside(*file, "Items");
        if (!loadFromLegacyFile())
            loadFactoryDefaults();
    }
    if (count() == 0)
        didLoadEmpty();
    // The file's time, whatever the hooks stamped; after a migration or the defaults, the time of
    // the save they asked for at once.
    if (isRead)
        m_lastModification = stored.modification;
    else if (file)
        readModificationDate();
}

void ItemsCollection::loadFromKeychain(std::string_view key)
{
    auto& keychain = Keychain::shared();
    m_recordsWrittenUnread.clear();
    m_keychainLateRead.reset();
    // While the keyring holds the user's dictionary without giving it, the list may be in there: only
    // what is added to it this run is written (the keychain merges it into the keyring's), and the
    // keyring's records are taken in once it can give them.
    if (m_user && KeychainLateRead::isUnread(userID())) {
        m_keychainLateRead = std::make_unique<KeychainLateRead>(std::string(userID()), [this] {
            if (takeInKeychainRecords())
                setNeedsSave(false, false);
        });
    }
    auto stored = m_user ? keychain.userData(userID()) : std::nullopt;
    if (stored) {
        if (auto* value = platform::find(*stored, key); value && isRecords(*value)) {
            // Read from what this run wrote while the keyring could not be read.
            if (m_keychainLateRead)
                m_recordsWrittenUnread = *value->array();
            setItems(*value->array());
            didLoad();
            return;
        }
        auto legacyKey = legacyStorageName();
        if (auto* legacy = legacyKey ? platform::find(*stored, *legacyKey) : nullptr; legacy && isRecords(*legacy)) {
            setItems(convertStoredValue(*legacy).value_or(platform::Array {}));
            keychain.setUserDataValue(platform::Value(), *legacyKey, userID());
            keychain.setUserDataValue(platform::Value(items().toArray()), key, userID());
            didLoad();
            return;
        }
    }
    setItems(convertStoredValue(platform::Value()).value_or(platform::Array {}));
    didLoad();
    if (m_user && !m_keychainLateRead)
        keychain.setUserDataValue(platform::Value(items().toArray()), key, userID());
}

bool ItemsCollection::takeInKeychainRecords()
{
    auto stored = m_keychainLateRead ? m_keychainLateRead->take() : std::nullopt;
    if (!stored)
        return false;
    m_keychainLateRead.reset();
    auto key = *keychainKey();
    platform::Array keyring;
    // A list converted from an older key (whose entry goes now) is written under its own key.
    bool isConverted = true;
    auto legacyKey = legacyStorageName();
    if (auto* value = platform::find(*stored, key); value && isRecords(*value)) {
        keyring = *value->array();
        isConverted = false;
    } else if (auto* legacy = legacyKey ? platform::find(*stored, *legacyKey) : nullptr; legacy && isRecords(*legacy)) {
        keyring = convertStoredValue(*legacy).value_or(platform::Array {});
        Keychain::shared().setUserDataValue(platform::Value(), *legacyKey, userID());
    } else if (auto converted = convertStoredValue(platform::Value())) {
        keyring = std::move(*converted);
    } else {
        isConverted = false;
    }
    auto merged = mergedKeychainRecords(keyring, std::exchange(m_recordsWrittenUnread, {}));
    bool isDue = isConverted || merged != keyring;
    setItems(std::move(merged));
    return isDue;
}

// The keyring's records with this run's over them, one record for each identity (the run's); a record
// this run wrote while the keyring could not be read and has taken out since goes as well: the
// keychain merged it into the keyring's list.
platform::Array ItemsCollection::mergedKeychainRecords(const platform::Array& keyring, const platform::Array& writtenUnread) const
{
    return platform::mergedKeychainEntries(keyring, items().toArray(), writtenUnread, [this](const platform::Value& record) {
        auto* dictionary = record.dictionary();
        return dictionary ? recordIdentity(*dictionary) : std::nullopt;
    });
}

bool ItemsCollection::loadFromLegacyFile()
{
    auto legacyName = legacyStorageName();
    if (!legacyName || !m_userFolder)
        return false;
    auto legacyFile = *m_userFolder / *legacyName;
    auto converted = convertStoredValue(PropertyList::read(legacyFile).value_or(platform::Value()));
    if (!converted)
        return false;
    setItems(std::move(*converted));
    didLoad();
    removeFile(legacyFile);
    setNeedsSave(true, true);
    return true;
}

void ItemsCollection::loadFactoryDefaults()
{
    auto defaults = PropertyList::load(defaultsResourceName(), "plist");
    if (defaults && isRecords(*defaults))
        setItems(std::move(*defaults->array()));
    else
        setItems(convertStoredValue(platform::Value()).value_or(platform::Array {}));
    didLoad();
    setNeedsSave(true, true);
}

void ItemsCollection::readModificationDate()
{
    if (auto file = storageFile())
        m_lastModification = readDate(*file);
}

std::optional<platform::Array> ItemsCollection::convertStoredValue(const platform::Value& value) const
{
    if (value.isDictionary()) {
        if (const auto& childs = value[kChildsKey]; isRecords(childs))
            return *childs.array();
    }
    if (isRecords(value))
        return *value.array();
    return std::nullopt;
}

std::optional<std::filesystem::path> ItemsCollection::defaultsFile() const
{
    auto base = storageFile();
    if (!base) {
        auto key = keychainKey();
        if (!key || !m_userFolder)
            return std::nullopt;
        base = *m_userFolder / *key;
    }
    return appendingToName(*base, fmt::format(".{}", kDefaultsExtension));
}

void ItemsCollection::resetToDefaults()
{
    std::optional<platform::Array> records;
    if (auto file = defaultsFile())
        records = readRecords(*file);
    if (!records) {
        if (auto defaults = PropertyList::load(defaultsResourceName(), "plist"); defaults && isRecords(*defaults))
            records = std::move(*defaults->array());
    }
    setItems(records.value_or(platform::Array {}));
    didLoad();
}

// MARK: Saving

void ItemsCollection::setNeedsSave(bool backup, bool immediately)
{
    // The time stamped here is not to be overwritten by the file's when its records come in.
    takeInLoadedItems();
    if (!m_iCloudExportLock) {
        m_lastModification = currentTime();
        if (!m_saveCloudTimer) {
            m_saveCloudTimer = platform::RunLoop::main().scheduleTimer(
                platform::RunLoop::Duration(kExportDelay), [this] {
                    auto timer = std::move(m_saveCloudTimer);
                    exportToICloud();
                });
        }
    }
    if (!keychainKey() && !storageFile())
        return;
    if (m_saveTimer)
        return;
    if (immediately) {
        saveNow(backup);
        return;
    }
    m_pendingSaveBackup = backup;
    m_saveTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kSaveDelay), [this] {
        auto timer = std::move(m_saveTimer);
        save(m_pendingSaveBackup);
    });
}

void ItemsCollection::flush()
{
    // The collection may go next: an import that is not whole yet goes with it rather than hold the
    // quit for as long as it takes, and a save that waited for it writes what is there now.
    giveUpImport();
    if (m_saveAwaitsIncomingItems)
        takeInLoadedItems();
    if (!m_saveTimer && !m_saveAfterWorkerSave) {
        if (auto save = m_workerSave)
            save->complete();
        return;
    }
    bool backup = m_saveTimer && m_pendingSaveBackup;
    m_saveTimer.reset();
    saveNow(backup);
}

void ItemsCollection::save(bool backup)
{
    // Records an import is making replace the ones this save would write, and ask for their own
    // save; it is not to wait for them on the main loop. Only when none was asked for since (the
    // import failed) does it write the records then.
    if (!isLoaded()) {
        if (!m_saveAwaitsIncomingItems) {
            whenLoaded([this] {
                auto backup = std::exchange(m_saveAwaitsIncomingItems, std::nullopt);
                if (backup && !m_saveTimer)
                    save(*backup);
            });
        }
        m_saveAwaitsIncomingItems = m_saveAwaitsIncomingItems.value_or(false) || backup;
        return;
    }
    auto file = savesOnAWorker() && !keychainKey() ? storageFile() : std::nullopt;
    if (file)
        saveOnAWorker(*file, backup);
    else
        saveNow(backup);
}

void ItemsCollection::saveOnAWorker(const std::filesystem::path& file, bool backup)
{
    if (m_workerSave) {
        m_saveAfterWorkerSave = m_saveAfterWorkerSave.value_or(false) || backup;
        return;
    }
    if (backup)
        makeUserBackup();
    // Set by the thread that writes, read by the finish that the task runs after it.
    auto isWritten = std::make_shared<bool>(false);
    std::weak_ptr<ItemsCollection*> anchor = m_anchor;
    m_workerSave = platform::WorkerTask::dispatch(
        [isWritten, file, records = itemsSnapshot(), modification = m_lastModification] {
            *isWritten = writePropertyList(file, records.elementPointers());
            // The date of the records written, not of changes made since.
            if (*isWritten)
                writeValue(appendingToName(file, kDateSuffix), platform::Value(modification));
        },
        [anchor, isWritten] {
            if (auto collection = anchor.lock())
                (*collection)->finishWorkerSave(*isWritten);
        }, platform::WorkerPool::AtProcessEnd::run);
}

void ItemsCollection::finishWorkerSave(bool isWritten)
{
    m_workerSave.reset();
    if (isWritten)
        didSave();
    if (auto backup = std::exchange(m_saveAfterWorkerSave, std::nullopt))
        save(*backup);
}

void ItemsCollection::saveNow(bool backup)
{
    // This write takes the place of one no worker has started; one under way is waited for, so that
    // it cannot land over this one.
    if (auto save = std::exchange(m_workerSave, nullptr))
        save->cancelAndWait();
    backup = std::exchange(m_saveAfterWorkerSave, std::nullopt).value_or(false) || backup;
    if (auto key = keychainKey()) {
        if (m_user) {
            // Not over the keyring's records: they are taken in first once it can give them.
            takeInKeychainRecords();
            auto records = items().toArray();
            if (m_keychainLateRead)
                m_recordsWrittenUnread = records;
            Keychain::shared().setUserDataValue(platform::Value(std::move(records)), *key, userID());
        }
    } else if (auto file = storageFile()) {
        if (backup)
            makeUserBackup();
        // The write replaces the file atomically: a failed one leaves the previous file, which
        // keeps its own modification date.
        if (!writeItems(*file)) {
            fmt::print(stderr, "Could not save {}\n", file->string());
            return;
        }
        writeModificationDate();
    }
    didSave();
}

bool ItemsCollection::writeItems(const std::filesystem::path& file)
{
    // Lent to the value being written and taken back: only chunks a search on a worker shares are copied.
    bool isWritten = false;
    mutableItems().lend([&](const platform::Value& records) { isWritten = writeValue(file, records); });
    return isWritten;
}

void ItemsCollection::writeModificationDate()
{
    if (auto file = storageFile())
        writeValue(appendingToName(*file, kDateSuffix), platform::Value(m_lastModification));
}

void ItemsCollection::makeBackup()
{
    if (auto file = sideFile(kBackupExtension))
        writeItems(*file);
}

void ItemsCollection::restoreBackup()
{
    auto file = sideFile(kBackupExtension);
    if (!file)
        return;
    if (auto records = readRecords(*file))
        setItems(std::move(*records));
    removeFile(*file);
}

std::optional<std::filesystem::path> ItemsCollection::userBackupFile(int number) const
{
    if (number <= 1)
        return sideFile(kUserBackupExtension);
    return sideFile(fmt::format("{}{}", kUserBackupExtension, number));
}

void ItemsCollection::makeUserBackup()
{
    if (!keepsUserBackups())
        return;
    auto file = storageFile();
    // Without a previous file there is nothing to keep, and rotating would only drop the oldest backup.
    if (!file || !fileExists(*file))
        return;
    for (int number = m_maxUserBackupCount - 1; number >= 1; --number) {
        auto from = userBackupFile(number);
        auto to = userBackupFile(number + 1);
        removeFile(*to);
        moveFile(*from, *to);
    }
    auto newest = userBackupFile(1);
    removeFile(*newest);
    keepCopyOf(*file, *newest);
}

void ItemsCollection::removeUserBackups()
{
    for (int number = 1; number <= maxUserBackupCount(); ++number) {
        if (auto file = userBackupFile(number)) {
            std::error_code error;
            std::filesystem::remove(*file, error);
        }
    }
}

std::optional<std::vector<std::string>> ItemsCollection::userBackupDates() const
{
    std::vector<std::string> dates;
    for (int number = 1; number <= m_maxUserBackupCount; ++number) {
        auto file = userBackupFile(number);
        if (!file)
            break;
        std::error_code error;
        auto written = std::filesystem::last_write_time(*file, error);
        if (error)
            continue;
        auto seconds = std::chrono::duration<double>(std::chrono::file_clock::to_sys(written).time_since_epoch());
        dates.push_back(mediumDateTimeText(platform::Date::fromTimeIntervalSince1970(seconds.count())));
    }
    if (dates.empty())
        return std::nullopt;
    return dates;
}

bool ItemsCollection::restoreUserBackup(int index)
{
    if (index < 0)
        return false;
    auto file = userBackupFile(index + 1);
    if (!file)
        return false;
    auto records = readRecords(*file);
    if (!records)
        return false;
    setItems(std::move(*records));
    setNeedsSave(false, false);
    return true;
}

// MARK: iCloud

void ItemsCollection::exportToICloud()
{
    if (iCloudSyncMode() != iCloudSyncModeType::on)
        return;
    auto fileName = iCloudFileName();
    if (!fileName)
        return;
    auto data = exportData();
    if (!data || !m_user)
        return;
    auto* manager = m_user->icloudManager();
    if (!manager)
        return;
    std::weak_ptr<ItemsCollection*> anchor = m_anchor;
    manager->writeFile(manager->userFilePrefix() + *fileName, *data, m_lastModification,
        [anchor](std::optional<double> modificationTime) {
            auto collection = anchor.lock();
            if (!collection || !modificationTime)
                return;
            (*collection)->setLastModification(*modificationTime);
        });
}

std::optional<platform::Data> ItemsCollection::exportData() const
{
    return PropertyList::data(platform::Value(items().toArray()));
}

void ItemsCollection::importFromICloud(const platform::Data& data, double modificationTime, bool merge)
{
    auto fileName = iCloudFileName();
    if (!fileName)
        return;
    m_iCloudExportLock = true;
    setLastModification(modificationTime);
    importItems(&data, *fileName, merge);
    m_iCloudExportLock = false;
}

void ItemsCollection::setLastModification(double lastModification)
{
    takeInLoadedItems();
    m_lastModification = lastModification;
    writeModificationDate();
}

// MARK: Editing

int ItemsCollection::count() const
{
    return static_cast<int>(items().size());
}

std::optional<platform::Dictionary> ItemsCollection::item(int index) const
{
    if (index < 0 || index >= count())
        return std::nullopt;
    auto* record = items()[static_cast<std::size_t>(index)].dictionary();
    if (!record)
        return std::nullopt;
    return *record;
}

void ItemsCollection::moveItem(int from, int to)
{
    auto& records = mutableItems();
    if (from >= 0 && static_cast<std::size_t>(from) < records.size()) {
        auto record = std::move(records[static_cast<std::size_t>(from)]);
        records.erase(records.begin() + from);
        if (to >= 0 && static_cast<std::size_t>(to) < records.size())
            records.insert(records.begin() + to, std::move(record));
        else
            records.push_back(std::move(record));
    }
    setNeedsSave(true, false);
}

void ItemsCollection::removeItem(int index)
{
    if (index < 0 || index >= count())
        return;
    auto& records = mutableItems();
    auto removed = std::move(records[static_cast<std::size_t>(index)]);
    records.erase(records.begin() + index);
    if (auto* record = removed.dictionary())
        willRemoveItem(*record);
    setNeedsSave(true, false);
}

void ItemsCollection::removeAllItems()
{
    for (int index = 0; index < count(); ++index) {
        if (auto record = item(index))
            willRemoveItem(*record);
    }
    setItems({});
    setNeedsSave(true, false);
}

void ItemsCollection::appendItem(const platform::Dictionary& record)
{
    mutableItems().emplace_back(prepareItem(record));
    setNeedsSave(true, false);
}

platform::Dictionary ItemsCollection::prepareItem(const platform::Dictionary& record) const
{
    auto prepared = record;
    if (auto empty = prepared.find(""); empty != prepared.end())
        prepared.erase(empty);
    return prepared;
}

void ItemsCollection::replaceItem(int index, const platform::Dictionary& record, bool notifyRemoval, bool backup)
{
    if (index < 0 || index >= count())
        return;
    if (notifyRemoval) {
        if (auto old = item(index))
            willRemoveItem(*old);
    }
    mutableItems()[static_cast<std::size_t>(index)] = prepareItem(record);
    setNeedsSave(backup, false);
}

void ItemsCollection::setEnabled(int index, bool all, bool enabled)
{
    if (all) {
        auto& records = mutableItems();
        auto limit = std::min(static_cast<std::size_t>(std::max(count(), 0)), records.size());
        for (std::size_t position = 0; position < limit; ++position) {
            if (auto* record = records[position].dictionary())
                record->insert_or_assign(std::string(kEnabledKey), platform::Value(enabled));
        }
    } else {
        if (index < 0 || static_cast<std::size_t>(index) >= items().size())
            return;
        if (auto* record = mutableItems()[static_cast<std::size_t>(index)].dictionary())
            record->insert_or_assign(std::string(kEnabledKey), platform::Value(enabled));
    }
    setNeedsSave(true, false);
}

std::shared_ptr<CollectionCell> ItemsCollection::makeCell(const platform::Dictionary&, int)
{
    // The collection editor shows such an item in its plain cell.
    return nullptr;
}

void ItemsCollection::performAddAction(std::optional<int>, const platform::Dictionary&, AddActionCompletion completion)
{
    if (completion)
        completion(std::nullopt);
}

// MARK: Lookup

std::optional<int> ItemsCollection::firstIndex(const Predicate& predicate) const
{
    for (int index = 0; index < count(); ++index) {
        auto record = item(index);
        if (record && predicate(*record))
            return index;
    }
    return std::nullopt;
}

std::optional<int> ItemsCollection::firstIndexOfItems(const Predicate& predicate) const
{
    const auto& records = items();
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (auto* record = records[index].dictionary(); record && predicate(*record))
            return static_cast<int>(index);
    }
    return std::nullopt;
}

std::optional<int> ItemsCollection::indexOfItem(const platform::Value& value, std::string_view key) const
{
    return firstIndex([&](const platform::Dictionary& record) {
        auto* stored = platform::find(record, key);
        bool storedAbsent = !stored || stored->isNull();
        if (storedAbsent || value.isNull())
            return storedAbsent && value.isNull();
        return *stored == value;
    });
}

std::optional<int> ItemsCollection::indexOfFilter(std::string_view filter) const
{
    return firstIndex([&](const platform::Dictionary& record) {
        auto* text = textValue(record, "filter");
        return text && *text == filter;
    });
}

std::optional<int> ItemsCollection::indexOfOptionalFilter(std::optional<std::string_view> filter) const
{
    if (filter)
        return indexOfFilter(*filter);
    return firstIndex([](const platform::Dictionary& record) { return !textValue(record, "filter"); });
}

std::optional<int> ItemsCollection::indexOfScriptRule(
    std::optional<std::string_view> filter, std::string_view script, std::string_view css) const
{
    return firstIndex([&](const platform::Dictionary& record) {
        auto* text = textValue(record, "filter");
        bool sameFilter = filter ? (text && *text == *filter) : !text;
        return sameFilter && textOrEmpty(record, "script") == script && textOrEmpty(record, "css") == css;
    });
}

std::optional<int> ItemsCollection::indexOfURL(std::optional<std::string_view> url) const
{
    return firstIndex([&](const platform::Dictionary& record) {
        auto* text = textValue(record, "url");
        if (!url)
            return !text;
        return text && normalizedURL(*text) == *url;
    });
}

std::string_view ItemsCollection::normalizedURL(std::string_view url)
{
    if (!url.starts_with("http"))
        return url;
    if (url.ends_with("%@"))
        url.remove_suffix(2);
    std::size_t schemeLength = url.starts_with("https://") ? 8 : 7;
    if (url.size() < schemeLength)
        return {};
    return url.substr(schemeLength);
}

std::optional<int> ItemsCollection::indexOfMatchingFilter(std::string_view url) const
{
    return firstIndex([&](const platform::Dictionary& record) {
        auto* filter = textValue(record, "filter");
        return filter && !isCatchAllPattern(*filter) && sitePatternMatches(url, *filter);
    });
}

std::optional<int> ItemsCollection::indexOfMatchingTrimmedFilter(std::string_view url) const
{
    return firstIndex([&](const platform::Dictionary& record) {
        auto* filter = textValue(record, "filter");
        return filter && sitePatternMatches(url, platform::trimmingWhitespace(*filter));
    });
}

std::optional<int> ItemsCollection::indexOfKeyValue(std::string_view key, std::string_view text) const
{
    return firstIndex([&](const platform::Dictionary& record) {
        auto* value = textValue(record, key);
        return value && *value == text;
    });
}

std::optional<int> ItemsCollection::indexOfKeyText(std::string_view key, std::string_view text) const
{
    return firstIndex([&](const platform::Dictionary& record) { return textOrEmpty(record, key) == text; });
}

// MARK: Import

bool ItemsCollection::importItems(const platform::Data* data, std::string_view, bool merge)
{
    if (!data)
        return false;
    auto value = platform::parsePropertyList(*data);
    if (!value || !isRecords(*value))
        return false;
    if (!merge)
        removeAllItems();
    for (const auto& element : *value->array()) {
        const auto& record = *element.dictionary();
        if (!containsItem(record))
            appendItem(record);
    }
    return true;
}

void ItemsCollection::startImport(platform::Data data, std::string_view name, bool merge, ImportCompletion completion)
{
    bool imported = importItems(&data, name, merge);
    if (completion)
        completion(imported);
}

// MARK: Suggestions

void ItemsCollection::cancelSuggestions()
{
    if (!m_suggestionsTask)
        return;
    m_suggestionsTask->cancelled = true;
    m_suggestionsTask.reset();
}

void ItemsCollection::startSuggestions(
    std::string_view term, int limit, bool searchURL, bool searchTitle, SuggestionsCompletion completion)
{
    cancelSuggestions();
    if (!searchURL && !searchTitle)
        return;

    SuggestionQuery query { platform::caseFolded(term), limit, searchURL, searchTitle, suggestionsNewestFirst(),
        suggestionTitleKey() };
    auto task = std::make_shared<SuggestionTask>();
    m_suggestionsTask = task;
    // The keystroke waits for the records a worker reads, not the main loop.
    if (!isLoaded()) {
        whenLoaded([anchor = weakAnchor(), task, query = std::move(query), completion = std::move(completion)] {
            if (auto collection = anchor.lock(); collection && (*collection)->m_suggestionsTask == task)
                (*collection)->runSuggestions(task, query, completion);
        });
        return;
    }
    runSuggestions(task, query, std::move(completion));
}

void ItemsCollection::runSuggestions(
    const std::shared_ptr<SuggestionTask>& task, const SuggestionQuery& query, SuggestionsCompletion completion)
{
    auto search = makeSuggestionSearch();
    std::weak_ptr<ItemsCollection*> anchor = m_anchor;

    // Delivers on the main loop unless cancelled; only the last delivery ends the search.
    auto deliver = [task, anchor, completion](Suggestions results, bool isLast) {
        platform::RunLoop::main().post([task, anchor, completion, isLast, results = std::move(results)]() mutable {
            // Cancelling happens on the main loop too, so this check cannot race with it.
            if (task->cancelled)
                return;
            if (auto collection = anchor.lock(); isLast && collection && (*collection)->m_suggestionsTask == task)
                (*collection)->m_suggestionsTask.reset();
            if (completion)
                completion(std::move(results));
        });
    };
    platform::WorkerPool::shared().dispatch(
        [task, search = std::move(search), query, deliver = std::move(deliver)] {
            if (task->cancelled)
                return;
            Suggestions results;
            search(query, results, &task->cancelled, [&](const Suggestions& found) { deliver(found, false); });
            if (task->cancelled)
                return;
            deliver(std::move(results), true);
        });
}

ItemsCollection::SuggestionSearch ItemsCollection::makeSuggestionSearch() const
{
    // The records are shared, not copied: a change made while the search runs copies what it touches first.
    return [records = itemsSnapshot()](const SuggestionQuery& query, Suggestions& results,
               const std::atomic<bool>* cancelled, const std::function<void(const Suggestions&)>& progress) {
        searchItems(query, records, results, cancelled, progress);
    };
}

namespace {

// The search of a list of records, the collection's own or a folder's "childs", recursive over folders.
template<typename Records>
void searchRecords(const ItemsCollection::SuggestionQuery& query, const Records& records,
    ItemsCollection::Suggestions& results, const std::atomic<bool>* cancelled,
    const std::function<void(const ItemsCollection::Suggestions&)>& progress)
{
    std::size_t visited = 0;
    std::size_t reported = 0;
    auto limit = static_cast<std::size_t>(std::max(query.limit, 0));
    auto visit = [&](const platform::Value& element) {
        auto* record = element.dictionary();
        if (!record)
            return;
        if (auto* childs = platform::find(*record, kChildsKey); childs && isRecords(*childs)) {
            searchRecords(query, *childs->array(), results, cancelled, {});
            return;
        }
        auto url = textOrEmpty(*record, "url");
        auto title = textOrEmpty(*record, query.titleKey);
        bool matches = false;
        if (query.searchURL)
            matches = query.term.empty() || (!url.empty() && platform::containsIgnoringCase(url, query.term));
        if (!matches && query.searchTitle)
            matches = query.term.empty() || (!title.empty() && platform::containsIgnoringCase(title, query.term));
        if (matches)
            results.push_back(platform::Dictionary { { "title", platform::Value(title) }, { "url", platform::Value(url) } });
    };
    // False once the search is to stop.
    auto step = [&](const platform::Value& element) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return false;
        visit(element);
        if (results.size() >= limit)
            return false;
        if (progress && ++visited % ItemsCollection::kSuggestionsProgressInterval == 0 && results.size() > reported) {
            progress(results);
            reported = results.size();
        }
        return true;
    };
    if (query.newestFirst) {
        for (auto element = records.end(); element != records.begin();) {
            if (!step(*--element))
                return;
        }
        return;
    }
    for (const auto& element : records) {
        if (!step(element))
            return;
    }
}

} // namespace

void ItemsCollection::searchItems(const SuggestionQuery& query, const RecordList& records, Suggestions& results,
    const std::atomic<bool>* cancelled, const std::function<void(const Suggestions&)>& progress)
{
    searchRecords(query, records, results, cancelled, progress);
}

} // namespace vu
