/*
 * Keeps a user's synced stores and their files in the cloud container in step. Once the container
 * is found, a query over its documents sends notifications; these start a short timer, and the
 * timer starts a sync pass. A pass lists the cloud files on the worker pool, then returns to the
 * main loop, where each store is handled by its sync mode and reports to a shared counter.
 * m_canAccessCloudFiles is the gate: sync closes it and the end of the pass opens it again. File
 * work hops from the main loop to a worker and back, and its results reach the manager only
 * through the weak anchor.
 */
#include "users/icloud/iCloudManager.h"

#include "foundation/storage/MultiCompletionHandler.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/CloudContainer.h"
#include "platform/services/CloudContainerQuery.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <cstdio>
#include <fmt/core.h>
#include <set>
#include <system_error>

namespace vu {

namespace {

    using platform::CloudContainer;
    using platform::CloudContainerQuery;

    // A missing date counts as 0, so a file that does not exist loses the comparison against a
    // local change made more than 15 seconds after the reference date.
    double secondsOf(const std::optional<platform::Date>& date)
    {
        return date ? date->timeIntervalSinceReferenceDate() : 0.0;
    }

    double iCloudCurrentTime() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // Runs one coordinated access unless too many are in progress already; false when it was
    // skipped. Called on the worker pool.
    template <typename Access> bool withFileAccess(FileAccessLimit& limit, Access access)
    {
        // The place lives to the end of the function, so it is still held while access() runs.
        auto place = limit.beginAccess();
        if (!place) {
            fmt::print(stdout, "{}\n", iCloudManager::kFileAccessError);
            std::fflush(stdout);
            return false;
        }
        access();
        return true;
    }

} // namespace

// What the stores of one pass share. The callbacks of each store hold it through a shared pointer,
// so it lives until the last of them is done, and all stores are judged by the same list of files.
struct iCloudManager::Pass {
    std::vector<CloudFile> files;
    std::unique_ptr<MultiCompletionHandler> counter;

    void storeDone() { counter->operationCompleted(); }
};

// Only the identity observer is set up here; the container is looked for when prepareContainer is
// called. The anchor is a shared pointer to this object's address, and work sent to other threads
// keeps a weak pointer to it to learn whether the manager still exists.
iCloudManager::iCloudManager(User& user)
    : m_user(user)
    , m_fileAccessLimit(std::make_shared<FileAccessLimit>(kMaximumFileAccesses))
    , m_anchor(std::make_shared<iCloudManager*>(this))
{
    m_identityObserver = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(CloudContainer::kIdentityDidChangeNotification),
        [this](const platform::Notification&) { userHasChanged(); });
}

iCloudManager::~iCloudManager()
{
    // The anchor goes first, so completions still queued on the main loop find nothing to call.
    // The observers hold a bare `this` and must not outlast the object.
    m_anchor.reset();
    m_queryObservers.clear();
    m_identityObserver.reset();
}

iCloudManager& iCloudManager::forUser(User& user)
{
    // The user keeps its manager under a more general type, so the cast also decides whether the
    // one it has can be used; if not, a new one takes its place.
    if (auto* manager = dynamic_cast<iCloudManager*>(user.icloudManager()))
        return *manager;
    auto manager = std::make_unique<iCloudManager>(user);
    // The reference is taken before the move, which leaves the local pointer empty.
    auto& created = *manager;
    user.setICloudManager(std::move(manager));
    return created;
}

template <typename Function> void iCloudManager::reportOnMain(std::weak_ptr<iCloudManager*> anchor, Function function)
{
    // The anchor is locked on the main loop, where the manager is also used and destroyed, so the
    // manager cannot go away between this check and the call.
    platform::RunLoop::main().post([anchor = std::move(anchor), function = std::move(function)]() mutable {
        if (auto manager = anchor.lock())
            function(**manager);
    });
}

bool iCloudManager::isQueryRunning() const { return m_query && m_query->isStarted() && !m_query->isStopped(); }

bool iCloudManager::isICloudEnabled() const { return m_user.settings().iCloudEnabled(); }

std::optional<std::filesystem::path> iCloudManager::fileURL(std::string_view fileName) const
{
    // There is no path until the container has been found; the file operations then finish with an
    // empty result or, for a deletion, look for the container themselves.
    if (!m_baseUrl)
        return std::nullopt;
    return *m_baseUrl / kDocumentsFolderName / std::string(fileName);
}

// MARK: Container and query

void iCloudManager::userHasChanged()
{
    // The query is stopped while m_query still points to it. All that belongs to the old account
    // is then dropped, and both m_baseUrl and m_initialized must be cleared, because
    // prepareContainer returns early on either of them.
    stopQuery();
    if (!CloudContainer::hasIdentity())
        UserManager::shared().adminUser().settings().setValue(platform::Value(false), "iCloudEnabled");
    m_queryObservers.clear();
    m_query.reset();
    m_baseUrl.reset();
    m_initialized = false;
    prepareContainer();
}

void iCloudManager::startQuery()
{
    if (!isICloudEnabled()) {
        stopQuery();
        return;
    }
    prepareContainer();
    // On the first call the container is still being looked up and no query runs, so that sync
    // comes later, from the query's own notifications.
    if (isQueryRunning())
        sync();
}

void iCloudManager::stopQuery()
{
    if (isQueryRunning())
        m_query->stopQuery();
}

void iCloudManager::prepareContainer()
{
    // With a known container there is nothing to look up; at most a stopped query is started
    // again.
    if (m_baseUrl) {
        if (m_query && !isQueryRunning())
            m_query->startQuery();
        return;
    }
    if (m_initialized)
        return;
    // Set before the lookup begins, so a second call does not start another one. It stays set when
    // no container is found, and only userHasChanged clears it.
    m_initialized = true;
    std::weak_ptr<iCloudManager*> anchor = m_anchor;
    // The lookup runs on a worker, but its result is handed to setupQuery on the main loop, since
    // that method changes members that are used there without a lock.
    platform::WorkerPool::shared().dispatch([anchor] {
        auto containerURL = CloudContainer::containerURL();
        if (!containerURL)
            return;
        reportOnMain(anchor, [containerURL](iCloudManager& manager) { manager.setupQuery(*containerURL); });
    });
}

void iCloudManager::setupQuery(const std::filesystem::path& containerURL)
{
    m_baseUrl = containerURL;
    // The old observers are tied to the query that is replaced below, so they go first.
    m_queryObservers.clear();
    auto documents = containerURL / kDocumentsFolderName;
    std::error_code ignored;
    std::filesystem::create_directories(documents, ignored);
    m_query = std::make_shared<CloudContainerQuery>(documents);
    m_query->setNotificationBatchingInterval(kQueryBatchingInterval);
    auto& center = platform::NotificationCenter::defaultCenter();
    auto handler = [this](const platform::Notification& notification) { didReceiveQueryNotification(notification); };
    // Only this manager's own query: in one process two managers must not drive each other's passes.
    for (auto name :
        { CloudContainerQuery::kDidFinishGatheringNotification, CloudContainerQuery::kDidUpdateNotification })
        m_queryObservers.push_back(center.addObserver(std::string(name), m_query.get(), handler));
    // Started only after the observers are in place; otherwise the notification that gathering has
    // finished, which opens the gate for sync, could be missed.
    m_query->startQuery();
}

void iCloudManager::didReceiveQueryNotification(const platform::Notification& notification)
{
    // Only the end of gathering opens the gate. An update schedules a sync as well, but that sync
    // does nothing while the gate is closed.
    if (notification.name == CloudContainerQuery::kDidFinishGatheringNotification)
        m_canAccessCloudFiles = true;
    reportOnMain(m_anchor, [](iCloudManager& manager) { manager.scheduleSync(); });
}

// MARK: Sync passes

void iCloudManager::scheduleSync()
{
    // Gathers a burst into one pass: notifications at 0, 1 and 2 seconds lead to a single sync at
    // 3 seconds, because the later ones find the timer already set.
    if (m_updateTimer)
        return;
    m_updateTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kSyncDelay), [this] {
        // Moving the timer out clears the member, so a new sync can be scheduled from here on,
        // while the local keeps the timer object alive until its own callback has ended.
        auto timer = std::move(m_updateTimer);
        sync();
    });
}

void iCloudManager::sync()
{
    // A call turned down here is not remembered; the next notification or startQuery has to bring
    // the next attempt.
    if (!m_canAccessCloudFiles || m_deletingFileCount > 0 || m_writingFileCount > 0)
        return;
    m_canAccessCloudFiles = false;
    auto stores = syncStores();
    std::weak_ptr<iCloudManager*> anchor = m_anchor;
    // The job holds the query by shared pointer, because userHasChanged may drop m_query while the
    // worker is still reading the results.
    platform::WorkerPool::shared().dispatch([anchor, query = m_query, stores = std::move(stores)] {
        auto files = cloudFilesOf(query.get());
        reportOnMain(
            anchor, [stores, files = std::move(files)](iCloudManager& manager) { manager.runPass(stores, files); });
    });
}

std::vector<iCloudSyncProtocol*> iCloudManager::syncStores()
{
    if (m_syncStoresProvider)
        return m_syncStoresProvider();
    return { &m_user.settings() };
}

void iCloudManager::runPass(std::vector<iCloudSyncProtocol*> stores, std::vector<CloudFile> files)
{
    // Without stores nobody would report to the counter, so the gate is opened directly.
    if (stores.empty()) {
        m_canAccessCloudFiles = true;
        return;
    }
    auto pass = std::make_shared<Pass>();
    pass->files = std::move(files);
    std::weak_ptr<iCloudManager*> anchor = m_anchor;
    // The counter expects one storeDone per store, so every path through syncStore has to end in
    // exactly one, also when a read or write fails. The callback holds the anchor and not the
    // pass, which would otherwise own itself through its counter and never be freed.
    pass->counter = std::make_unique<MultiCompletionHandler>(static_cast<int>(stores.size()), [anchor] {
        if (auto manager = anchor.lock())
            (*manager)->m_canAccessCloudFiles = true;
    });
    for (auto* store : stores)
        syncStore(pass, *store);
}

void iCloudManager::syncStore(const std::shared_ptr<Pass>& pass, iCloudSyncProtocol& store)
{
    auto fileName = userFilePrefix() + store.iCloudFileName().value_or("");
    switch (store.iCloudSyncMode()) {
    // A store that is switched off still has to report, because it was counted in runPass.
    case iCloudSyncModeType::off:
        pass->storeDone();
        return;
    case iCloudSyncModeType::on:
        compareDates(pass, store, false);
        return;
    case iCloudSyncModeType::replaceLocal:
        replaceLocal(pass, store, fileName);
        return;
    case iCloudSyncModeType::replaceCloud:
        replaceCloud(pass, store, fileName);
        return;
    case iCloudSyncModeType::merge:
        merge(pass, store, fileName);
        return;
    }
}

void iCloudManager::replaceLocal(
    const std::shared_ptr<Pass>& pass, iCloudSyncProtocol& store, const std::string& fileName)
{
    // The mode is off while the cloud copy is fetched and returns to on at the end, so the
    // replacement happens once and later passes compare dates.
    store.setICloudSyncMode(iCloudSyncModeType::off);
    auto* target = &store;
    // The date is read before the contents so that the import can pass on the cloud file's own
    // date; the current time is used only when there is none.
    modificationDate(fileName, [this, pass, target, fileName](std::optional<platform::Date> date) {
        readFile(fileName, [this, pass, target, date](std::optional<platform::Data> data) {
            // With nothing to read, the date comparison decides instead. If the cloud file does
            // not exist, its date counts as 0 and the local data is normally uploaded.
            if (!data) {
                compareDates(pass, *target, true);
                return;
            }
            target->importFromICloud(*data, date ? secondsOf(date) : iCloudCurrentTime(), false);
            target->setICloudSyncMode(iCloudSyncModeType::on);
            pass->storeDone();
        });
    });
}

void iCloudManager::replaceCloud(
    const std::shared_ptr<Pass>& pass, iCloudSyncProtocol& store, const std::string& fileName)
{
    store.setICloudSyncMode(iCloudSyncModeType::off);
    auto data = store.exportData();
    // A store with nothing to export leaves the cloud file alone here and goes through the date
    // comparison, which also switches it on.
    if (!data) {
        compareDates(pass, store, true);
        return;
    }
    uploadAndSwitchOn(pass, store, fileName, *data);
}

void iCloudManager::merge(const std::shared_ptr<Pass>& pass, iCloudSyncProtocol& store, const std::string& fileName)
{
    store.setICloudSyncMode(iCloudSyncModeType::off);
    auto* target = &store;
    modificationDate(fileName, [this, pass, target, fileName](std::optional<platform::Date> date) {
        readFile(fileName, [this, pass, target, fileName, date](std::optional<platform::Data> cloudData) {
            if (cloudData)
                target->importFromICloud(*cloudData, date ? secondsOf(date) : iCloudCurrentTime(), true);
            // The export comes after the import, so what is uploaded is the state the import left.
            // Without a cloud file the import is skipped and the local data goes up as it is.
            auto data = target->exportData();
            if (!data) {
                compareDates(pass, *target, true);
                return;
            }
            uploadAndSwitchOn(pass, *target, fileName, *data);
        });
    });
}

void iCloudManager::uploadAndSwitchOn(const std::shared_ptr<Pass>& pass, iCloudSyncProtocol& store,
    const std::string& fileName, const platform::Data& data)
{
    auto* target = &store;
    writeData(data, fileName, [pass, target](std::optional<platform::Date> date) {
        // Taking over the file's date makes both sides equal, so the next comparison does not
        // fetch the data just uploaded. After a failed write the old date stays, and the store is
        // switched on all the same.
        if (date)
            target->setLastModification(secondsOf(date));
        target->setICloudSyncMode(iCloudSyncModeType::on);
        pass->storeDone();
    });
}

void iCloudManager::compareDates(const std::shared_ptr<Pass>& pass, iCloudSyncProtocol& store, bool switchOn)
{
    auto* target = &store;
    // Each way out of this method runs `end` once: it sets the mode when asked and then counts the
    // store as done.
    auto end = [pass, target, switchOn] {
        if (switchOn)
            target->setICloudSyncMode(iCloudSyncModeType::on);
        pass->storeDone();
    };
    auto iCloudFileName = store.iCloudFileName();
    if (!iCloudFileName) {
        end();
        return;
    }
    std::vector<std::string> names;
    names.reserve(pass->files.size());
    for (const auto& file : pass->files)
        names.push_back(file.name);
    // A store may choose files from the names in the container instead of having one dated file;
    // it then takes no part in the date comparison below.
    if (auto filesToImport = store.iCloudFilesToImport(names)) {
        for (const auto& name : *filesToImport) {
            readFile(name, [target, name](std::optional<platform::Data> data) {
                if (data)
                    target->importICloudFile(name, *data);
            });
        }
        end();
        return;
    }
    auto fileName = userFilePrefix() + *iCloudFileName;
    double local = store.lastModification();
    modificationDate(fileName, [this, target, fileName, local, end](std::optional<platform::Date> date) {
        double cloud = secondsOf(date);
        // The sides must differ by more than 15 seconds. With the cloud at 1000, a local time of
        // 1016 uploads, 984 downloads, and anything from 985 to 1015 changes nothing.
        if (local > cloud + kAllowedTimeDifference) {
            auto data = target->exportData();
            if (!data) {
                end();
                return;
            }
            writeData(*data, fileName, [end](std::optional<platform::Date>) { end(); });
            return;
        }
        if (cloud > local + kAllowedTimeDifference) {
            readFile(fileName, [target, cloud, end](std::optional<platform::Data> data) {
                if (data)
                    target->importFromICloud(*data, cloud, false);
                end();
            });
            return;
        }
        end();
    });
}

// MARK: File operations

void iCloudManager::deleteFile(std::string_view fileName, Completion completion)
{
    // Counted on the main loop before the work is handed over, so a sync called right after this
    // one already sees the deletion and holds back.
    ++m_deletingFileCount;
    bool isEnabled = isICloudEnabled();
    auto url = isEnabled ? fileURL(fileName) : std::nullopt;
    platform::WorkerPool::shared().dispatch(
        [anchor = std::weak_ptr(m_anchor), limit = m_fileAccessLimit, url, name = std::string(fileName), isEnabled,
            completion = std::move(completion)]() mutable {
            // A manager made a moment ago (a user's stores are made again after its logout) has
            // not found its container yet; a deletion must not wait for that.
            if (!url && isEnabled) {
                if (auto container = CloudContainer::containerURL())
                    url = *container / kDocumentsFolderName / name;
            }
            if (url)
                withFileAccess(*limit, [&] { (void)CloudContainer::removeItem(*url); });
            // The completion says that the attempt is over, not that a file was removed. The count
            // is lowered first, so this deletion no longer holds back a sync started from the
            // completion.
            reportOnMain(anchor, [completion](iCloudManager& manager) {
                --manager.m_deletingFileCount;
                if (completion)
                    completion();
            });
        },
        platform::WorkerPool::AtProcessEnd::run);
}

void iCloudManager::writeData(const platform::Data& data, std::string_view fileName, DateCompletion completion)
{
    ++m_writingFileCount;
    auto url = isICloudEnabled() ? fileURL(fileName) : std::nullopt;
    // Even with nothing to write the completion is posted and not called at once, so callers can
    // rely on it running after writeData has returned.
    if (!url) {
        reportOnMain(m_anchor, [completion = std::move(completion)](iCloudManager& manager) {
            --manager.m_writingFileCount;
            if (completion)
                completion(std::nullopt);
        });
        return;
    }
    // The sync clients carry the file's date to the other devices; it is the time of this write.
    auto stamp = platform::Date::now();
    platform::WorkerPool::shared().dispatch([anchor = std::weak_ptr(m_anchor), limit = m_fileAccessLimit,
                                                url = *url, data, stamp, completion = std::move(completion)] {
        // Stays false when the access limit skips the write, which is then reported like a failed
        // one.
        bool written = false;
        withFileAccess(*limit, [&] { written = CloudContainer::writeItem(url, data, stamp).has_value(); });
        // Only a write that happened reports a date, so no store takes a date it did not reach.
        auto date = written ? CloudContainer::modificationDate(url) : std::nullopt;
        // The completion runs before the count is lowered, so a sync called from inside it is
        // still turned down.
        reportOnMain(anchor, [completion, date](iCloudManager& manager) {
            if (completion)
                completion(date);
            --manager.m_writingFileCount;
        });
    }, platform::WorkerPool::AtProcessEnd::run);
}

// Needs only a known container: it does not ask whether iCloud is enabled and takes no place in
// the access limit. The completion is called unchecked, so it must not be empty.
void iCloudManager::modificationDate(std::string_view fileName, DateCompletion completion)
{
    auto url = fileURL(fileName);
    platform::WorkerPool::shared().dispatch(
        [anchor = std::weak_ptr(m_anchor), url, completion = std::move(completion)] {
            auto date = url ? CloudContainer::modificationDate(*url) : std::nullopt;
            reportOnMain(anchor, [completion, date](iCloudManager&) { completion(date); });
        });
}

void iCloudManager::readFile(std::string_view fileName, DataCompletion completion)
{
    auto url = isICloudEnabled() ? fileURL(fileName) : std::nullopt;
    platform::WorkerPool::shared().dispatch(
        [anchor = std::weak_ptr(m_anchor), limit = m_fileAccessLimit, url, completion = std::move(completion)] {
            // Stays empty when iCloud is off, the container is unknown, the limit is reached or
            // the read fails; the completion cannot tell these apart. As in modificationDate, the
            // completion itself must not be empty.
            std::optional<platform::Data> data;
            if (url) {
                withFileAccess(*limit, [&] {
                    if (auto read = CloudContainer::readItem(*url))
                        data = std::move(*read);
                });
            }
            reportOnMain(anchor, [completion, data = std::move(data)](iCloudManager&) { completion(data); });
        });
}

std::vector<iCloudManager::CloudFile> iCloudManager::cloudFiles() const { return cloudFilesOf(m_query.get()); }

std::vector<iCloudManager::CloudFile> iCloudManager::cloudFilesOf(CloudContainerQuery* query)
{
    if (!query)
        return {};
    // Updates are held back so that the results do not change during the loop. An early return
    // added below would have to enable them again.
    query->disableUpdates();
    std::vector<CloudFile> files;
    for (const auto& item : query->results()) {
        auto name = item.url.filename().string();
        if (name.empty())
            continue;
        // Falls back to the creation date, and through secondsOf to 0 when the item has neither.
        auto date = item.contentChangeDate ? item.contentChangeDate : item.creationDate;
        files.push_back({ std::move(name), secondsOf(date) });
    }
    query->enableUpdates();
    return files;
}

void iCloudManager::renameUserFiles(std::string_view oldName, std::string_view newName)
{
    auto oldPrefix = filePrefixForUserName(oldName);
    auto newPrefix = filePrefixForUserName(newName);
    // Two names can give the same prefix once they are made file-name safe; the files then already
    // have their right names.
    if (oldPrefix == newPrefix || !m_baseUrl)
        return;
    // Only a known store file behind the old prefix is that user's: the prefix of "Ann" is
    // also the start of every file of a user called "Ann_x".
    std::set<std::string, std::less<>> storeFileNames;
    for (auto* store : syncStores()) {
        if (auto name = store->iCloudFileName())
            storeFileNames.insert(*name);
    }
    auto documents = *m_baseUrl / kDocumentsFolderName;
    // cloudFiles returns a copy of the list, so moving files does not disturb the loop.
    for (const auto& file : cloudFiles()) {
        if (!file.name.starts_with(oldPrefix))
            continue;
        auto rest = std::string_view(file.name).substr(oldPrefix.size());
        // If a store's file is called "notes", "_$_Ann_notes" leaves "notes" and is moved, while
        // "_$_Ann_x_notes" leaves "x_notes" and stays.
        if (!storeFileNames.contains(rest))
            continue;
        withFileAccess(*m_fileAccessLimit, [&] {
            (void)CloudContainer::moveItem(documents / file.name, documents / (newPrefix + std::string(rest)));
        });
    }
}

// MARK: Export

std::string iCloudManager::userFilePrefix() const
{
    // The administrator's files carry no prefix: a store file "notes" is "notes" for the
    // administrator and "_$_Ann_notes" for a user called Ann.
    if (m_user.type() == UserType::admin)
        return {};
    return filePrefixForUserName(m_user.name());
}

std::string iCloudManager::filePrefixForUserName(std::string_view name)
{
    return "_$_" + sanitizedFileName(name) + "_";
}

void iCloudManager::writeFile(
    std::string_view fileName, const platform::Data& data, double modificationTime, WriteCompletion completion)
{
    modificationDate(fileName,
        [this, name = std::string(fileName), data, modificationTime, completion = std::move(completion)](
            std::optional<platform::Date> date) {
            // With the cloud copy at 1000, a time of 1015 writes nothing and 1016 writes. The
            // given time only decides this; the file is stamped with the time of the write, and
            // that file's date is what the completion receives.
            if (modificationTime > secondsOf(date) + kAllowedTimeDifference) {
                writeData(data, name, [completion](std::optional<platform::Date> written) {
                    if (completion)
                        completion(written ? std::optional(secondsOf(written)) : std::nullopt);
                });
                return;
            }
            // Nothing is reported both when the cloud copy is recent enough and when a write
            // fails.
            if (completion)
                completion(std::nullopt);
        });
}

} // namespace vu
