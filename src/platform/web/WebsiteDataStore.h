#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/ProxyConfiguration.h"
#include "platform/web/WebsiteDataRecord.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class HTTPCookieStorage;
class WebsiteDataEngine;

// Where web views keep what sites store: cookies and the other kinds of website data. A
// persistent store lives in a folder (its cookies in "Cookies.plist", the other records in
// "WebsiteData.plist", both written atomically); a non-persistent one in memory, gone with
// the object. Stores of one folder are one object while it lives, so the web views of a
// user share cookies. Completions come on the main loop after the call returns.
//
// The backends tell the store which data they keep for which host (recordWebsiteData); the
// cookies come from the store's cookie storage. A backend whose engine keeps cookies and data
// itself installs a WebsiteDataEngine instead (setDataEngine), and the store's calls and its
// HTTPCookieStore's go to the engine from then on.
class WebsiteDataStore {
public:
    // The engine's one shared store, in storesFolder()/"Default".
    static std::shared_ptr<WebsiteDataStore> defaultDataStore();
    static std::shared_ptr<WebsiteDataStore> nonPersistentDataStore();
    // A persistent store of its own for an identifier (a UUID text); the same identifier
    // reaches the same data in later runs. It lives in storesFolder()/<identifier, lower case>.
    static std::shared_ptr<WebsiteDataStore> dataStoreForIdentifier(std::string_view identifier);
    // A persistent store in a folder of the caller's (a user's folder).
    static std::shared_ptr<WebsiteDataStore> dataStoreInFolder(std::filesystem::path);
    // Deletes the data of an identified store; fails while a store of it is in use.
    static void removeDataStoreForIdentifier(std::string_view identifier, std::function<void(std::optional<Error>)>);

    // Where the default and the identified stores live: the app points it into its data folder,
    // a test into a temporary one. A folder under the system's temporary folder until set.
    static void setStoresFolder(std::filesystem::path);
    static std::filesystem::path storesFolder();

    static const std::set<std::string>& allWebsiteDataTypes();

    ~WebsiteDataStore();
    WebsiteDataStore(const WebsiteDataStore&) = delete;
    WebsiteDataStore& operator=(const WebsiteDataStore&) = delete;

    bool isPersistent() const { return m_folder.has_value(); }
    const std::optional<std::filesystem::path>& folder() const { return m_folder; }
    const std::optional<std::string>& identifier() const { return m_identifier; }

    HTTPCookieStore& httpCookieStore() { return m_cookieStore; }
    // For the backends: the storage their loads read and write cookies in.
    const std::shared_ptr<HTTPCookieStorage>& cookieStorage() const { return m_cookieStore.storage(); }

    // One record per site that holds data of any of the types.
    void fetchDataRecordsOfTypes(std::set<std::string> dataTypes, std::function<void(std::vector<WebsiteDataRecord>)>);
    // Removes the data of those types changed at or after the date; a date at or before the epoch
    // removes all of it.
    void removeDataOfTypes(std::set<std::string> dataTypes, Date modifiedSince, std::function<void()> completion);
    // Removes the data of those types of the records' sites.
    void removeDataOfTypes(std::set<std::string> dataTypes, const std::vector<WebsiteDataRecord>&, std::function<void()> completion);

    // For the backends: data of this type is now kept for the host.
    void recordWebsiteData(std::string_view host, std::string_view dataType);

    // For the backends: the engine that keeps this store's cookies and data from now on; the
    // cookies set before move over to it.
    void setDataEngine(std::unique_ptr<WebsiteDataEngine>);
    // For the backends: called with each store made from now on (nothing stops it), so that an
    // engine that keeps the data itself takes a store over before anything reads from it; else
    // a store asked before its first web view would not see what the engine kept last run.
    using DataEngineInstaller = std::function<void(const std::shared_ptr<WebsiteDataStore>&)>;
    static void setDataEngineInstaller(DataEngineInstaller);

    // The proxy the loads of the store's views go through; a view takes the list the store has
    // when it is made.
    const std::vector<ProxyConfiguration>& proxyConfigurations() const { return m_proxyConfigurations; }
    void setProxyConfigurations(std::vector<ProxyConfiguration> proxies) { m_proxyConfigurations = std::move(proxies); }

private:
    WebsiteDataStore(std::optional<std::filesystem::path> folder, std::optional<std::string> identifier);
    static std::shared_ptr<WebsiteDataStore> storeForFolder(std::filesystem::path, std::optional<std::string> identifier);
    void loadRecords();
    void saveRecords();

    std::optional<std::filesystem::path> m_folder;
    std::optional<std::string> m_identifier;
    // Before the cookie store, which borrows it.
    std::unique_ptr<WebsiteDataEngine> m_dataEngine;
    HTTPCookieStore m_cookieStore;
    // Host, then data type, then when it was last changed.
    std::map<std::string, std::map<std::string, Date>> m_records;
    std::vector<ProxyConfiguration> m_proxyConfigurations;
};

} // namespace platform
