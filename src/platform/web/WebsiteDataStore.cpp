/*
 * Creates, shares and wipes the stores that hold website data. The factories settle on a folder,
 * or none, and the registry hands out one live store per folder; a new store loads its records and
 * is then offered to the data engine installer. After that a fetch or removal either goes to the
 * installed engine or works on two sources, the cookie storage and the host records, which are
 * written back after a change. Without an engine, completions are posted to the main run loop, not
 * run inside the call.
 */
#include "platform/web/WebsiteDataStore.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/RegistrableDomain.h"
#include "platform/web/WebKitError.h"
#include "platform/web/WebsiteDataEngine.h"
#include "platform/web/WebsiteDataType.h"

#include <algorithm>

namespace platform {

// Part of the on-disk format: under another name, records saved by earlier runs would no longer be
// found.
static constexpr const char* kRecordsFileName = "WebsiteData.plist";

namespace {

// Process-wide state behind the static functions. The weak pointers let a store die with its last
// user; an expired entry counts as no store, and the next request for that folder builds a new one
// from disk.
struct Registry {
    std::optional<std::filesystem::path> storesFolder;
    std::map<std::filesystem::path, std::weak_ptr<WebsiteDataStore>> stores;
    WebsiteDataStore::DataEngineInstaller dataEngineInstaller;
};


Registry& registry()
{
    static Registry instance;
    return instance;
}

std::shared_ptr<WebsiteDataStore> withDataEngine(std::shared_ptr<WebsiteDataStore> store)
{
    if (registry().dataEngineInstaller)
        registry().dataEngineInstaller(store);
    return store;
}

// Identifiers name folders: only the characters of a UUID text get through.
bool isUsableIdentifier(std::string_view identifier)
{
    // Without dots and slashes the text stays one folder name: "../Default" is refused, and so is
    // an empty text, which would name the stores folder itself.
    return !identifier.empty() && std::ranges::all_of(identifier, [](char character) {
        return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
            || character == '-';
    });
}

void completeLater(std::function<void()> completion)
{
    if (completion)
        RunLoop::main().post(std::move(completion));
}

} // namespace

void WebsiteDataStore::setDataEngineInstaller(DataEngineInstaller installer)
{
    registry().dataEngineInstaller = std::move(installer);
}

void WebsiteDataStore::setStoresFolder(std::filesystem::path folder)
{
    registry().storesFolder = std::move(folder);
}

std::filesystem::path WebsiteDataStore::storesFolder()
{
    if (registry().storesFolder)
        return *registry().storesFolder;
    std::error_code error;
    return std::filesystem::temp_directory_path(error) / "vu-website-data";
}

const std::set<std::string>& WebsiteDataStore::allWebsiteDataTypes()
{
    static const std::set<std::string> types { kWebsiteDataTypeFetchCache, kWebsiteDataTypeDiskCache, kWebsiteDataTypeMemoryCache,
        kWebsiteDataTypeOfflineWebApplicationCache, kWebsiteDataTypeCookies, kWebsiteDataTypeSessionStorage,
        kWebsiteDataTypeLocalStorage, kWebsiteDataTypeWebSQLDatabases, kWebsiteDataTypeIndexedDBDatabases,
        kWebsiteDataTypeServiceWorkerRegistrations, kWebsiteDataTypeFileSystem, kWebsiteDataTypeSearchFieldRecentSearches,
        kWebsiteDataTypeMediaKeys, kWebsiteDataTypeHashSalt };
    return types;
}

// The cookie store is set up from m_folder, not from the parameter, which has been moved from by
// then; this relies on m_folder being declared first. Records load last, once the members exist.
WebsiteDataStore::WebsiteDataStore(std::optional<std::filesystem::path> folder, std::optional<std::string> identifier)
    : m_folder(std::move(folder))
    , m_identifier(std::move(identifier))
    , m_cookieStore(m_folder ? HTTPCookieStorage::forUserFolder(*m_folder) : std::make_shared<HTTPCookieStorage>())
{
    loadRecords();
}

WebsiteDataStore::~WebsiteDataStore() = default;

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::storeForFolder(std::filesystem::path folder, std::optional<std::string> identifier)
{
    // Normalizing first makes "users/./a" and "users/a" one key, so both reach one object.
    folder = folder.lexically_normal();
    auto& stores = registry().stores;
    if (auto existing = stores.find(folder); existing != stores.end()) {
        if (auto store = existing->second.lock())
            return store;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto store = std::shared_ptr<WebsiteDataStore>(new WebsiteDataStore(folder, std::move(identifier)));
    // Registered before the installer runs, so a request for the same folder from inside the
    // installer finds this store instead of building a second one.
    stores[folder] = store;
    return withDataEngine(std::move(store));
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::defaultDataStore()
{
    return storeForFolder(storesFolder() / "Default", std::nullopt);
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::nonPersistentDataStore()
{
    return withDataEngine(std::shared_ptr<WebsiteDataStore>(new WebsiteDataStore(std::nullopt, std::nullopt)));
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::dataStoreForIdentifier(std::string_view identifier)
{
    // An identifier that could name another folder gets a store in memory instead.
    if (!isUsableIdentifier(identifier))
        return nonPersistentDataStore();
    auto name = asciiLowercased(identifier);
    return storeForFolder(storesFolder() / name, name);
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::dataStoreInFolder(std::filesystem::path folder)
{
    return storeForFolder(std::move(folder), std::nullopt);
}

void WebsiteDataStore::removeDataStoreForIdentifier(std::string_view identifier, std::function<void(std::optional<Error>)> completion)
{
    std::optional<Error> failure;
    if (!isUsableIdentifier(identifier))
        failure = makeWebViewError(WebViewErrorCode::Unknown, "No data store has this identifier");
    else {
        auto folder = (storesFolder() / asciiLowercased(identifier)).lexically_normal();
        auto& stores = registry().stores;
        // Only a live store blocks the removal. A folder that does not exist is no error for
        // remove_all, so removing an unknown identifier succeeds.
        if (auto existing = stores.find(folder); existing != stores.end() && !existing->second.expired())
            failure = makeWebViewError(WebViewErrorCode::Unknown, "The data store is in use");
        else {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
            if (error)
                failure = makeError(kFileErrorDomain, error.value(), error.message());
        }
    }
    completeLater([failure = std::move(failure), completion = std::move(completion)] {
        if (completion)
            completion(failure);
    });
}

void WebsiteDataStore::loadRecords()
{
    if (!m_folder)
        return;
    auto value = readPropertyListFile(*m_folder / kRecordsFileName);
    // A file that yields no dictionary leaves the records empty; below, entries of the wrong kind
    // are skipped one by one, so the rest still loads.
    if (!value || !value->dictionary())
        return;
    for (auto& [host, types] : *value->dictionary()) {
        if (!types.dictionary())
            continue;
        for (auto& [type, date] : *types.dictionary()) {
            if (date.isDate())
                m_records[host][type] = date.dateValue();
        }
    }
}

// Writes the whole map each time, host to type to date, in the shape loadRecords reads; the two
// must change together. A failed write is ignored and the records stay in memory.
void WebsiteDataStore::saveRecords()
{
    if (!m_folder)
        return;
    Dictionary hosts;
    for (auto& [host, types] : m_records) {
        Dictionary entry;
        for (auto& [type, date] : types)
            entry[type] = date;
        hosts[host] = std::move(entry);
    }
    (void)writePropertyListFile(*m_folder / kRecordsFileName, Value(std::move(hosts)));
}

void WebsiteDataStore::recordWebsiteData(std::string_view host, std::string_view dataType)
{
    if (host.empty())
        return;
    // A repeated call replaces the date, which removal by date later compares; lower case keeps
    // "Example.com" and "example.com" under one key.
    m_records[asciiLowercased(host)][std::string(dataType)] = Date::now();
    saveRecords();
}

void WebsiteDataStore::setDataEngine(std::unique_ptr<WebsiteDataEngine> engine)
{
    // The cookie store switches to the new engine first, because the assignment below destroys the
    // old engine it was still pointing at.
    m_cookieStore.setEngine(engine.get());
    m_dataEngine = std::move(engine);
}

void WebsiteDataStore::fetchDataRecordsOfTypes(std::set<std::string> dataTypes, std::function<void(std::vector<WebsiteDataRecord>)> completion)
{
    // The engine gets a reference to a set that ends with this call, so it must copy what it needs
    // for later.
    if (m_dataEngine)
        return m_dataEngine->fetchDataRecordsOfTypes(dataTypes, std::move(completion));
    std::map<std::string, std::set<std::string>> sites;
    if (dataTypes.contains(kWebsiteDataTypeCookies)) {
        for (auto& cookie : cookieStorage()->cookies())
            sites[registrableDomain(cookie.domain())].insert(kWebsiteDataTypeCookies);
    }
    for (auto& [host, types] : m_records) {
        for (auto& [type, date] : types) {
            if (dataTypes.contains(type))
                sites[registrableDomain(host)].insert(type);
        }
    }
    std::vector<WebsiteDataRecord> records;
    for (auto& [site, types] : sites)
        records.push_back({ site, types });
    // The lambda holds the result and not the store, so the store may go away before it runs;
    // mutable lets it move the records out.
    RunLoop::main().post([records = std::move(records), completion = std::move(completion)]() mutable {
        if (completion)
            completion(std::move(records));
    });
}

void WebsiteDataStore::removeDataOfTypes(std::set<std::string> dataTypes, Date modifiedSince, std::function<void()> completion)
{
    if (m_dataEngine)
        return m_dataEngine->removeDataOfTypes(dataTypes, modifiedSince, std::move(completion));
    if (dataTypes.contains(kWebsiteDataTypeCookies))
        cookieStorage()->removeCookiesSinceDate(modifiedSince);
    // An entry dated exactly modifiedSince goes too: with dates 100 and 200 and a limit of 200,
    // only the first stays.
    for (auto& [host, types] : m_records)
        std::erase_if(types, [&](auto& entry) { return dataTypes.contains(entry.first) && entry.second >= modifiedSince; });
    // Hosts left without kinds are dropped, or they would be saved as empty dictionaries.
    std::erase_if(m_records, [](auto& entry) { return entry.second.empty(); });
    saveRecords();
    completeLater(std::move(completion));
}

void WebsiteDataStore::removeDataOfTypes(
    std::set<std::string> dataTypes, const std::vector<WebsiteDataRecord>& records, std::function<void()> completion)
{
    if (m_dataEngine)
        return m_dataEngine->removeDataOfTypes(dataTypes, records, std::move(completion));
    std::set<std::string> sites;
    for (auto& record : records)
        sites.insert(record.displayName);
    if (dataTypes.contains(kWebsiteDataTypeCookies)) {
        for (auto& cookie : cookieStorage()->cookies()) {
            if (sites.contains(registrableDomain(cookie.domain())))
                cookieStorage()->deleteCookie(cookie);
        }
    }
    for (auto& [host, types] : m_records) {
        if (sites.contains(registrableDomain(host)))
            std::erase_if(types, [&](auto& entry) { return dataTypes.contains(entry.first); });
    }
    std::erase_if(m_records, [](auto& entry) { return entry.second.empty(); });
    saveRecords();
    completeLater(std::move(completion));
}

} // namespace platform
