#include "models/loading/WebStorage.h"

#include "foundation/storage/LogFile.h"
#include "foundation/storage/MultiCompletionHandler.h"
#include "foundation/text/WildcardMatch.h"
#include "models/loading/CookieFilters.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/WebsiteDataType.h"
#include "users/User.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace vu {

namespace {

constexpr auto kOwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

bool isUUIDText(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        bool isDash = index == 8 || index == 13 || index == 18 || index == 23;
        if (isDash ? text[index] != '-' : !std::isxdigit(static_cast<unsigned char>(text[index])))
            return false;
    }
    return true;
}

std::string upperCased(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char character) { return std::toupper(character); });
    return text;
}

std::set<std::string> without(std::set<std::string> set, const std::set<std::string>& removed)
{
    for (auto& key : removed)
        set.erase(key);
    return set;
}

bool intersects(const std::set<std::string>& types, const std::set<std::string>& keys)
{
    return std::ranges::any_of(types, [&](auto& type) { return keys.contains(type); });
}

double secondsNow() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

void run(const WebStorage::Completion& completion)
{
    if (completion)
        completion();
}

} // namespace

WebStorage::WebStorage(User& user, std::optional<std::filesystem::path> userFolder, CookieFilters* cookieFilters)
    : m_user(user)
    , m_cookieFilters(cookieFilters)
    , m_uuid(User::makeIdentifier())
    , m_anchor(std::make_shared<WebStorage*>(this))
{
    if (userFolder) {
        m_storageFolder = *userFolder / kFolderName;
        std::error_code error;
        std::filesystem::create_directories(*m_storageFolder, error);
    }
    m_allKeys = platform::WebsiteDataStore::allWebsiteDataTypes();
    m_cookieKeys = { platform::kWebsiteDataTypeCookies };
    m_localStorageKeys = { platform::kWebsiteDataTypeSessionStorage, platform::kWebsiteDataTypeLocalStorage,
        platform::kWebsiteDataTypeWebSQLDatabases, platform::kWebsiteDataTypeIndexedDBDatabases };
    m_cacheKeys = without(without(m_allKeys, m_localStorageKeys), m_cookieKeys);
    m_allButCookieKeys = without(m_allKeys, m_cookieKeys);
    loadStorageInfo();
}

WebStorage::~WebStorage() = default;

void WebStorage::loadStorageInfo()
{
    if (m_storageFolder) {
        // What saves killed in the middle left behind, the cookie snapshots' too.
        platform::removeStaleTemporaryFiles(*m_storageFolder);
        auto stored = platform::readPropertyListFile(*m_storageFolder / kStorageInfoFile);
        if (stored && stored->dictionary()) {
            if (auto* id = platform::find(*stored->dictionary(), "id"); id && id->string()) {
                // A text that names no UUID gives this run a new one and leaves the file alone.
                m_uuid = isUUIDText(*id->string()) ? upperCased(*id->string()) : User::makeIdentifier();
                return;
            }
        }
    }
    m_uuid = User::makeIdentifier();
    saveStorageInfo();
}

void WebStorage::saveStorageInfo()
{
    if (!m_storageFolder)
        return;
    (void)platform::writePropertyListFile(*m_storageFolder / kStorageInfoFile, platform::Dictionary { { "id", m_uuid } });
}

std::filesystem::path WebStorage::cookieFile(bool snapshot) const
{
    auto file = m_storageFolder.value_or(std::filesystem::path()) / kCookiesFile;
    if (snapshot)
        file += "." + std::string(kSnapshotExtension);
    return file;
}

void WebStorage::websiteDataStore(Completion completion)
{
    if (m_dataStore) {
        run(completion);
    } else {
        // Every user keeps its data in a store of its own; the shared default store holds
        // nobody's data, so what an older version left there goes.
        platform::WebsiteDataStore::defaultDataStore()->removeDataOfTypes(
            m_allKeys, platform::Date::fromTimeIntervalSince1970(0), nullptr);
        m_dataStore = platform::WebsiteDataStore::dataStoreForIdentifier(m_uuid);
        startCookieCleaner();
        auto& defaults = platform::UserDefaults::standard();
        if (defaults.stringForKey(kWebStorageUserKey) == m_user.id())
            defaults.removeObjectForKey(kWebStorageUserKey);
        if (defaults.stringForKey(kCookieUserKey) == m_user.id()) {
            // This user's cookies were the last to live in the shared store: they move once.
            defaults.removeObjectForKey(kCookieUserKey);
            restoreCookies(false, [completion](std::optional<platform::Error>) { run(completion); });
        } else {
            run(completion);
        }
    }
    platform::HTTPCookieStorage::shared()->setCookieAcceptPolicy(platform::HTTPCookieAcceptPolicy::Always);
    if (m_dataStore)
        m_dataStore->httpCookieStore().setCookiePolicy(platform::CookiePolicy::Allow);
}

void WebStorage::detach()
{
    m_dataStore = nullptr;
    startCookieCleaner();
    stopDataUpdateTimer();
}

void WebStorage::removeDataStore()
{
    detach();
    platform::WebsiteDataStore::removeDataStoreForIdentifier(m_uuid, [](std::optional<platform::Error> error) {
        if (error)
            LogFile::shared().append("Cannot remove a user's website data: " + error->message);
    });
}

void WebStorage::backupCookies(bool snapshot, Completion completion)
{
    if (!m_dataStore || !m_storageFolder)
        return run(completion);
    auto file = cookieFile(snapshot);
    m_dataStore->httpCookieStore().getAllCookies(
        [file, completion = std::move(completion)](std::vector<platform::HTTPCookie> cookies) {
            auto current = platform::Date::now();
            platform::Array list;
            for (auto& cookie : cookies) {
                if (cookie.isExpired(current))
                    continue;
                list.emplace_back(cookie.properties());
            }
            // Session tokens: written whole or not at all, for the owner's eyes only.
            auto data = platform::serializePropertyList(platform::Value(std::move(list)));
            if (data) {
                if (auto written = platform::writeFileAtomically(file, *data, kOwnerOnly); !written)
                    LogFile::shared().append("Cannot save cookies: " + written.error().message);
            }
            run(completion);
        });
}

void WebStorage::restoreCookies(bool snapshot, RestoreCompletion completion)
{
    auto finish = [&completion](std::optional<platform::Error> error = std::nullopt) {
        if (completion)
            completion(std::move(error));
    };
    if (!m_storageFolder)
        return finish();
    auto file = cookieFile(snapshot);
    std::error_code existsError;
    if (!std::filesystem::exists(file, existsError))
        return finish();
    auto stored = platform::readPropertyListFile(file);
    if (!stored)
        return finish(stored.error());
    auto* list = stored->array();
    if (!list || !std::ranges::all_of(*list, [](auto& entry) { return entry.isDictionary(); }))
        return finish(platform::makeError(platform::kFileErrorDomain, 0, "The cookie backup holds no cookie list."));
    if (!m_dataStore)
        return finish();

    m_numberCookies = 0;
    auto current = platform::Date::now();
    auto finishRestore = [file, completion] {
        std::error_code removeError;
        std::filesystem::remove(file, removeError);
        if (completion)
            completion(std::nullopt);
    };
    if (list->empty())
        return finishRestore();
    auto handler = std::make_shared<MultiCompletionHandler>(static_cast<int>(list->size()), finishRestore);
    auto weak = weakThis();
    for (auto& entry : *list) {
        auto cookie = platform::HTTPCookie::create(*entry.dictionary());
        if (!cookie || cookie->isExpired(current)) {
            handler->operationCompleted();
            continue;
        }
        m_dataStore->httpCookieStore().setCookie(*cookie, [handler, weak] {
            handler->operationCompleted();
            if (auto self = weak.lock(); self && *self)
                ++(*self)->m_numberCookies;
        });
    }
}

// MARK: - Counts

void WebStorage::startDataUpdateTimer()
{
    if (m_dataUpdateTimer)
        return;
    auto weak = weakThis();
    auto tick = [weak] {
        if (auto self = weak.lock(); self && *self)
            (*self)->updateDataCounts();
    };
    m_dataUpdateTimer = platform::RunLoop::main().scheduleRepeatingTimer(
        platform::RunLoop::Duration(kDataUpdateInterval), tick);
    tick();
}

void WebStorage::stopDataUpdateTimer() { m_dataUpdateTimer = nullptr; }

std::int64_t WebStorage::folderSize(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return 0;
    std::int64_t size = 0;
    for (auto& entry : entries) {
        std::error_code entryError;
        if (entry.is_directory(entryError) && !entry.is_symlink(entryError))
            size += folderSize(entry.path());
        else if (entry.is_regular_file(entryError)) {
            auto bytes = entry.file_size(entryError);
            if (!entryError)
                size += static_cast<std::int64_t>(bytes);
        }
    }
    return size;
}

void WebStorage::updateDataCounts(Completion completion)
{
    if (!m_dataStore)
        return run(completion);
    auto store = m_dataStore;
    auto weak = weakThis();
    auto both = std::make_shared<MultiCompletionHandler>(2, [completion] { run(completion); });

    store->httpCookieStore().getAllCookies([weak, both](std::vector<platform::HTTPCookie> cookies) {
        if (auto self = weak.lock(); self && *self)
            (*self)->m_numberCookies = static_cast<std::int64_t>(cookies.size());
        both->operationCompleted();
    });

    struct Measures {
        std::int64_t size { 0 };
        std::int64_t caches { 0 };
        std::int64_t localStorages { 0 };
    };
    auto measures = std::make_shared<Measures>();
    auto parts = std::make_shared<MultiCompletionHandler>(2, [weak, measures, both] {
        if (auto self = weak.lock(); self && *self) {
            auto& storage = **self;
            storage.m_numberCaches = measures->caches;
            storage.m_cacheSize = measures->caches == 0
                ? 0
                : std::max(measures->size, measures->caches * kLeastCacheRecordSize);
            storage.m_numberLocalStorages = measures->localStorages;
        }
        both->operationCompleted();
    });

    // The size of what the engine keeps on disk for the store is measured off the main loop.
    auto folder = store->isPersistent() ? store->folder() : std::nullopt;
    platform::WorkerPool::shared().dispatch([folder, measures, parts] {
        auto size = folder ? folderSize(*folder) : 0;
        platform::RunLoop::main().post([size, measures, parts] {
            measures->size = size;
            parts->operationCompleted();
        });
    });

    std::set<std::string> types = m_localStorageKeys;
    types.insert(m_cacheKeys.begin(), m_cacheKeys.end());
    auto localKeys = m_localStorageKeys;
    auto cacheKeys = m_cacheKeys;
    store->fetchDataRecordsOfTypes(types,
        [measures, parts, localKeys, cacheKeys](std::vector<platform::WebsiteDataRecord> records) {
            for (auto& record : records) {
                if (intersects(record.dataTypes, localKeys))
                    ++measures->localStorages;
                if (intersects(record.dataTypes, cacheKeys))
                    ++measures->caches;
            }
            parts->operationCompleted();
        });
}

// MARK: - Records

void WebStorage::fetchDataRecords(std::string_view kind, std::function<void(DataRecords)> completion)
{
    if (!m_dataStore)
        return;
    if (kind == kCookiesKind) {
        auto weak = weakThis();
        m_dataStore->httpCookieStore().getAllCookies(
            [weak, completion = std::move(completion)](std::vector<platform::HTTPCookie> cookies) {
                if (auto self = weak.lock(); self && *self)
                    (*self)->m_numberCookies = static_cast<std::int64_t>(cookies.size());
                completion({ std::move(cookies), {} });
            });
        return;
    }
    auto types = kind == kCachesKind ? m_cacheKeys : m_localStorageKeys;
    m_dataStore->fetchDataRecordsOfTypes(
        types, [completion = std::move(completion)](std::vector<platform::WebsiteDataRecord> records) {
            completion({ {}, std::move(records) });
        });
}

void WebStorage::removeDataRecords(const DataRecords& records, bool ignoreKept, std::string_view kind, Completion completion)
{
    if (!m_dataStore)
        return;
    if (kind == kCookiesKind) {
        std::optional<std::vector<std::string>> kept;
        if (!ignoreKept && m_cookieFilters)
            kept = m_cookieFilters->keptCookieDomains();
        return deleteCookies(records.cookies, std::move(kept), std::move(completion));
    }
    auto weak = weakThis();
    auto types = kind == kCachesKind ? m_cacheKeys : m_localStorageKeys;
    m_dataStore->removeDataOfTypes(types, records.records, [weak, completion = std::move(completion)] {
        if (auto self = weak.lock(); self && *self)
            (*self)->updateDataCounts(completion);
    });
}

void WebStorage::deleteCookies(
    std::vector<platform::HTTPCookie> cookies, std::optional<std::vector<std::string>> keptPatterns, Completion completion)
{
    if (!m_dataStore)
        return run(completion);
    // A cookie set for "Domain=a.example" is stored as ".a.example"; a kept "a.example" means it too.
    if (keptPatterns) {
        std::erase_if(cookies, [&](const platform::HTTPCookie& cookie) {
            std::string_view domain = cookie.domain();
            return std::ranges::any_of(*keptPatterns, [&](const std::string& pattern) {
                return wildcardMatch(domain, pattern) || (domain.starts_with('.') && wildcardMatch(domain.substr(1), pattern));
            });
        });
    }
    std::ranges::reverse(cookies);
    deleteNextCookie(std::make_shared<std::vector<platform::HTTPCookie>>(std::move(cookies)), std::move(completion));
}

// One cookie at a time, in the order given (the list is reversed, so the next is at the back).
void WebStorage::deleteNextCookie(std::shared_ptr<std::vector<platform::HTTPCookie>> remaining, Completion completion)
{
    if (remaining->empty() || !m_dataStore)
        return updateDataCounts(std::move(completion));
    auto cookie = std::move(remaining->back());
    remaining->pop_back();
    auto weak = weakThis();
    m_dataStore->httpCookieStore().deleteCookie(std::move(cookie), [weak, remaining, completion = std::move(completion)] {
        if (auto self = weak.lock(); self && *self)
            (*self)->deleteNextCookie(remaining, completion);
    });
}

// MARK: - Kinds of data

void WebStorage::removeData(const std::set<std::string>& types, Completion completion)
{
    if (!m_dataStore)
        return run(completion);
    auto weak = weakThis();
    m_dataStore->removeDataOfTypes(types, platform::Date::fromTimeIntervalSince1970(0), [weak, completion] {
        if (auto self = weak.lock(); self && *self)
            (*self)->updateDataCounts(completion);
    });
}

void WebStorage::deleteCookiesExceptKept(Completion completion)
{
    if (m_dataStore && m_cookieFilters) {
        if (auto kept = m_cookieFilters->keptCookieDomains(); kept && !kept->empty()) {
            auto weak = weakThis();
            m_dataStore->httpCookieStore().getAllCookies(
                [weak, kept = std::move(*kept), completion](std::vector<platform::HTTPCookie> cookies) {
                    if (auto self = weak.lock(); self && *self)
                        (*self)->deleteCookies(std::move(cookies), kept, completion);
                });
            return;
        }
    }
    removeData(m_cookieKeys, std::move(completion));
}

void WebStorage::deleteLocalStorage(Completion completion) { removeData(m_localStorageKeys, std::move(completion)); }

void WebStorage::deleteCaches(Completion completion) { removeData(m_cacheKeys, std::move(completion)); }

void WebStorage::deleteAllButCookies(Completion completion) { removeData(m_allButCookieKeys, std::move(completion)); }

void WebStorage::deleteAllData(Completion completion)
{
    if (!m_dataStore)
        return;
    m_dataStore->removeDataOfTypes(m_allKeys, platform::Date::fromTimeIntervalSince1970(0), std::move(completion));
}

// MARK: - Cookie cleaner

void WebStorage::startCookieCleaner()
{
    bool hasRules = m_cookieFilters && m_cookieFilters->cookieRuleCount() > 0;
    if (!m_dataStore || !hasRules) {
        m_cookieCleanerTimer = nullptr;
        return;
    }
    if (m_cookieCleanerTimer)
        return;
    m_cookieCleanerTimeStamp = 0;
    auto weak = weakThis();
    m_cookieCleanerTimer = platform::RunLoop::main().scheduleRepeatingTimer(
        platform::RunLoop::Duration(kCookieCleanerInterval), [weak] {
            if (auto self = weak.lock(); self && *self)
                (*self)->cookieCleanerTick();
        });
}

void WebStorage::nudgeCookieCleaner()
{
    m_cookieCleanerDelta = kCookieCleanerNudgeDelta;
    if (m_cookieCleanerTimer)
        cookieCleanerTick();
}

void WebStorage::cookieCleanerTick()
{
    if (!m_dataStore || !m_cookieFilters)
        return;
    if (secondsNow() - m_cookieCleanerTimeStamp < m_cookieCleanerDelta)
        return;
    // No second run starts while this one waits for the cookies.
    m_cookieCleanerTimeStamp = secondsNow() + kCookieCleanerRunGuard;
    auto store = m_dataStore;
    auto weak = weakThis();
    store->httpCookieStore().getAllCookies([weak, store](std::vector<platform::HTTPCookie> cookies) {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        auto& storage = **self;
        for (auto& cookie : cookies) {
            if (storage.m_cookieFilters && storage.m_cookieFilters->blocksCookiesForDomain(cookie.domain()))
                store->httpCookieStore().deleteCookie(cookie);
        }
        storage.m_cookieCleanerDelta = std::min(storage.m_cookieCleanerDelta * 2, kCookieCleanerMaximumDelta);
        storage.m_cookieCleanerTimeStamp = secondsNow();
    });
}

} // namespace vu
