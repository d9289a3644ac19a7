#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/HTTPCookie.h"
#include "platform/web/WebsiteDataRecord.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Timer;
class WebsiteDataStore;
}

namespace vu {

class CookieFilters;
class User;

// The website data of one user: the engine's data store of the user's own (named by the UUID
// kept in "webstorage/storage.plist"), the cookie backups of private mode, the counts the
// settings show, the deletion of kinds of data and single records, and the cookie cleaner that
// keeps removing the cookies the user's cookie rules do not allow. Main loop only.
class WebStorage {
public:
    using Completion = std::function<void()>;
    // Nothing on success; an error when a cookie file exists but cannot be read.
    using RestoreCompletion = std::function<void(std::optional<platform::Error>)>;

    static constexpr std::string_view kFolderName = "webstorage";
    static constexpr std::string_view kStorageInfoFile = "storage.plist";
    static constexpr std::string_view kCookiesFile = "cookies.plist";
    static constexpr std::string_view kSnapshotExtension = "backup";
    static constexpr std::string_view kWebStorageUserKey = "webStorageUserID";
    static constexpr std::string_view kCookieUserKey = "cookieUserID";

    static constexpr double kDataUpdateInterval = 30.0;
    static constexpr std::int64_t kLeastCacheRecordSize = 40960;
    static constexpr double kCookieCleanerInterval = 1.0;
    static constexpr double kCookieCleanerStartDelta = 1.0;
    static constexpr double kCookieCleanerNudgeDelta = 0.25;
    static constexpr double kCookieCleanerMaximumDelta = 180.0;
    static constexpr double kCookieCleanerRunGuard = 86400.0;

    // The kinds of records the website-data screen lists.
    static constexpr std::string_view kCookiesKind = "Cookies";
    static constexpr std::string_view kCachesKind = "WebCaches";

    // The user is borrowed and owns this object; the cookie filters are borrowed too and may be
    // none (no rules). The folder is created when given.
    WebStorage(User&, std::optional<std::filesystem::path> userFolder, CookieFilters* = nullptr);
    ~WebStorage();
    WebStorage(const WebStorage&) = delete;
    WebStorage& operator=(const WebStorage&) = delete;

    const std::string& uuid() const { return m_uuid; }
    const std::optional<std::filesystem::path>& storageFolder() const { return m_storageFolder; }
    const std::shared_ptr<platform::WebsiteDataStore>& dataStore() const { return m_dataStore; }
    bool isAttached() const { return m_dataStore != nullptr; }
    void setCookieFilters(CookieFilters* filters) { m_cookieFilters = filters; }

    void loadStorageInfo();
    void saveStorageInfo();

    // Attaches the user's store when none is attached and applies the cookie policies; the
    // completion runs once the user's cookies are in place.
    void websiteDataStore(Completion = {});
    // Drops the store (logout, end of a login session): the cleaner and the counts stop.
    void detach();
    // Detaches and deletes the user's store from the engine (the user is removed).
    void removeDataStore();

    // Writes the cookies of the attached store to "cookies.plist", or to its private-mode
    // snapshot, atomically and readable by the owner only.
    void backupCookies(bool snapshot, Completion = {});
    // Puts the cookies of that file into the attached store and deletes the file.
    void restoreCookies(bool snapshot, RestoreCompletion = {});
    std::filesystem::path cookieFile(bool snapshot) const;

    // Counts.
    std::int64_t numberCookies() const { return m_numberCookies; }
    std::int64_t numberLocalStorages() const { return m_numberLocalStorages; }
    std::int64_t cacheSize() const { return m_cacheSize; }
    std::int64_t numberCaches() const { return m_numberCaches; }
    void startDataUpdateTimer();
    void stopDataUpdateTimer();
    bool hasDataUpdateTimer() const { return m_dataUpdateTimer != nullptr; }
    void updateDataCounts(Completion = {});
    // Bytes of all files under the folder, subfolders included; 0 when it cannot be listed.
    static std::int64_t folderSize(const std::filesystem::path&);

    // Records of one kind: the cookies for "Cookies", else data records.
    struct DataRecords {
        std::vector<platform::HTTPCookie> cookies;
        std::vector<platform::WebsiteDataRecord> records;
    };
    void fetchDataRecords(std::string_view kind, std::function<void(DataRecords)>);
    void removeDataRecords(const DataRecords&, bool ignoreKept, std::string_view kind, Completion = {});
    void deleteCookies(std::vector<platform::HTTPCookie>, std::optional<std::vector<std::string>> keptPatterns,
        Completion = {});

    // Whole kinds of data.
    void deleteCookiesExceptKept(Completion = {});
    void deleteLocalStorage(Completion = {});
    void deleteCaches(Completion = {});
    void deleteAllButCookies(Completion = {});
    // Without an attached store nothing happens and the completion does not run.
    void deleteAllData(Completion = {});

    // The cookie cleaner runs while a store is attached and the user has cookie rules.
    void startCookieCleaner();
    bool isCookieCleanerRunning() const { return m_cookieCleanerTimer != nullptr; }
    double cookieCleanerDelta() const { return m_cookieCleanerDelta; }
    // A page load or the settings: the cleaner runs soon, and backs off from 0.5 s again.
    void nudgeCookieCleaner();

    const std::set<std::string>& cookieKeys() const { return m_cookieKeys; }
    const std::set<std::string>& localStorageKeys() const { return m_localStorageKeys; }
    const std::set<std::string>& cacheKeys() const { return m_cacheKeys; }
    const std::set<std::string>& allKeys() const { return m_allKeys; }
    const std::set<std::string>& allButCookieKeys() const { return m_allButCookieKeys; }

private:
    using Weak = std::weak_ptr<WebStorage*>;
    Weak weakThis() const { return m_anchor; }
    void removeData(const std::set<std::string>& types, Completion);
    void cookieCleanerTick();
    void deleteNextCookie(std::shared_ptr<std::vector<platform::HTTPCookie>> remaining, Completion);

    User& m_user;
    CookieFilters* m_cookieFilters { nullptr };
    std::optional<std::filesystem::path> m_storageFolder;
    std::string m_uuid;
    std::unique_ptr<platform::Timer> m_dataUpdateTimer;
    std::set<std::string> m_cookieKeys;
    std::set<std::string> m_cacheKeys;
    std::set<std::string> m_localStorageKeys;
    std::set<std::string> m_allKeys;
    std::set<std::string> m_allButCookieKeys;
    std::unique_ptr<platform::Timer> m_cookieCleanerTimer;
    double m_cookieCleanerTimeStamp { 0 };
    double m_cookieCleanerDelta { kCookieCleanerStartDelta };
    std::shared_ptr<platform::WebsiteDataStore> m_dataStore;
    std::int64_t m_numberCookies { 0 };
    std::int64_t m_numberLocalStorages { 0 };
    std::int64_t m_cacheSize { 0 };
    std::int64_t m_numberCaches { 0 };
    // Expires with the object; completions of the engine and the workers hold it weakly.
    std::shared_ptr<WebStorage*> m_anchor;
};

} // namespace vu
