#pragma once

#include "foundation/collections/iCloudFileWriter.h"
#include "foundation/collections/iCloudSyncProtocol.h"
#include "foundation/icloud/FileAccessLimit.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class CloudContainerQuery;
class ObserverToken;
class Timer;
struct Notification;
}

namespace vu {

class User;

// A user's only door to the cloud container, which all users of the device and all devices
// of the account share: it finds the container, keeps a query over its documents running
// while the user uses it, does every file operation on it for the rest of the app, and runs
// the sync passes that keep the user's synced stores and their cloud files in step.
//
// A user's files are told apart by userFilePrefix(). File names given to the operations are
// names inside the container's "Documents" folder, never paths. Everything is called on the
// main loop and every completion runs there; file work runs on the worker pool. A completion
// whose manager is gone is dropped.
class iCloudManager final : public iCloudFileWriter {
public:
    static constexpr std::string_view kDocumentsFolderName = "Documents";
    static constexpr double kAllowedTimeDifference = 15.0;
    static constexpr double kSyncDelay = 3.0;
    static constexpr double kQueryBatchingInterval = 10.0;
    static constexpr int kMaximumFileAccesses = 10;
    static constexpr std::string_view kFileAccessError
        = "Error: iCloudSync failing because Coordinated File Access is failing";

    struct CloudFile {
        std::string name;
        // Seconds since the reference date.
        double modificationTime { 0 };

        bool operator==(const CloudFile&) const = default;
    };

    using DateCompletion = std::function<void(std::optional<platform::Date>)>;
    using DataCompletion = std::function<void(std::optional<platform::Data>)>;
    using Completion = std::function<void()>;
    using StoresProvider = std::function<std::vector<iCloudSyncProtocol*>()>;

    // The user is borrowed: a user outlives its manager.
    explicit iCloudManager(User&);
    ~iCloudManager() override;
    iCloudManager(const iCloudManager&) = delete;
    iCloudManager& operator=(const iCloudManager&) = delete;

    // The user's manager, made and handed to the user the first time it is asked for.
    static iCloudManager& forUser(User&);

    User& user() const { return m_user; }
    const std::optional<std::filesystem::path>& baseUrl() const { return m_baseUrl; }
    bool isInitialized() const { return m_initialized; }
    bool hasQuery() const { return m_query != nullptr; }
    bool isQueryRunning() const;
    bool canAccessCloudFiles() const { return m_canAccessCloudFiles; }
    bool hasPendingSync() const { return m_updateTimer != nullptr; }
    int writingFileCount() const { return m_writingFileCount; }
    int deletingFileCount() const { return m_deletingFileCount; }
    // The coordinated accesses in progress, at most kMaximumFileAccesses.
    FileAccessLimit& fileAccessLimit() const { return *m_fileAccessLimit; }
    int waitingFileAccess() const { return m_fileAccessLimit->accessesInProgress(); }

    // Container and query.
    void userHasChanged();
    void startQuery();
    void stopQuery();
    void prepareContainer();
    void setupQuery(const std::filesystem::path& containerURL);
    void didReceiveQueryNotification(const platform::Notification&);

    // Sync passes.
    void scheduleSync();
    void sync();
    // The synced stores in pass order, taken from the user.
    std::vector<iCloudSyncProtocol*> syncStores();
    // Replaces the store list (the stores the user offers so far); the stores must outlive
    // the manager's passes.
    void setSyncStoresProvider(StoresProvider provider) { m_syncStoresProvider = std::move(provider); }

    // File operations.
    void deleteFile(std::string_view fileName, Completion = {}) override;
    // Writes unconditionally; the completion gets the file's date after the write, or nothing
    // when nothing was written.
    void writeData(const platform::Data&, std::string_view fileName, DateCompletion = {});
    void modificationDate(std::string_view fileName, DateCompletion);
    void readFile(std::string_view fileName, DataCompletion);
    // The query's results; empty without query. A pass reads them on the worker pool through
    // its own hold on the query.
    std::vector<CloudFile> cloudFiles() const;
    // Moves the files of a user renamed from `oldName` to `newName`; runs to its end.
    void renameUserFiles(std::string_view oldName, std::string_view newName);

    // iCloudFileWriter.
    std::string userFilePrefix() const override;
    // Writes only when `modificationTime` is later than the cloud copy's by more than 15 s.
    void writeFile(std::string_view fileName, const platform::Data&, double modificationTime, WriteCompletion) override;

    // "_$_" + the name made file-name safe + "_": the prefix of a user other than the administrator.
    static std::string filePrefixForUserName(std::string_view name);

private:
    struct Pass;
    using Anchor = std::shared_ptr<iCloudManager*>;

    std::optional<std::filesystem::path> fileURL(std::string_view fileName) const;
    bool isICloudEnabled() const;
    // Runs a completion on the main loop if the manager still exists.
    template <typename Function> static void reportOnMain(std::weak_ptr<iCloudManager*>, Function);
    static std::vector<CloudFile> cloudFilesOf(platform::CloudContainerQuery*);

    void runPass(std::vector<iCloudSyncProtocol*> stores, std::vector<CloudFile> files);
    void syncStore(const std::shared_ptr<Pass>&, iCloudSyncProtocol&);
    void replaceLocal(const std::shared_ptr<Pass>&, iCloudSyncProtocol&, const std::string& fileName);
    void replaceCloud(const std::shared_ptr<Pass>&, iCloudSyncProtocol&, const std::string& fileName);
    void merge(const std::shared_ptr<Pass>&, iCloudSyncProtocol&, const std::string& fileName);
    // The date comparison; `switchOn` sets the store's mode to on before it counts itself done.
    void compareDates(const std::shared_ptr<Pass>&, iCloudSyncProtocol&, bool switchOn);
    void uploadAndSwitchOn(
        const std::shared_ptr<Pass>&, iCloudSyncProtocol&, const std::string& fileName, const platform::Data&);

    User& m_user;
    std::optional<std::filesystem::path> m_baseUrl;
    std::shared_ptr<platform::CloudContainerQuery> m_query;
    // Shared with file work that may still run after the manager is gone.
    std::shared_ptr<FileAccessLimit> m_fileAccessLimit;
    int m_deletingFileCount { 0 };
    int m_writingFileCount { 0 };
    bool m_initialized { false };
    std::unique_ptr<platform::Timer> m_updateTimer;
    bool m_canAccessCloudFiles { false };
    StoresProvider m_syncStoresProvider;
    std::unique_ptr<platform::ObserverToken> m_identityObserver;
    std::vector<std::unique_ptr<platform::ObserverToken>> m_queryObservers;
    Anchor m_anchor;
};

} // namespace vu
