/*
 * Names the kinds of website data with text constants. The texts are also the keys under each host
 * in a store's records file, so changing one leaves data saved under the old text unmatched by
 * later fetches and removals. Sets of these kinds hold std::string, so they compare by characters,
 * not by pointer.
 */
#pragma once

namespace platform {

// The kinds of website data, with the engine's texts: stored and compared as they are.
inline constexpr const char* kWebsiteDataTypeFetchCache = "WKWebsiteDataTypeFetchCache";
inline constexpr const char* kWebsiteDataTypeDiskCache = "WKWebsiteDataTypeDiskCache";
inline constexpr const char* kWebsiteDataTypeMemoryCache = "WKWebsiteDataTypeMemoryCache";
inline constexpr const char* kWebsiteDataTypeOfflineWebApplicationCache = "WKWebsiteDataTypeOfflineWebApplicationCache";
// The store also looks for this kind in its cookie storage, not just in its records.
inline constexpr const char* kWebsiteDataTypeCookies = "WKWebsiteDataTypeCookies";
inline constexpr const char* kWebsiteDataTypeSessionStorage = "WKWebsiteDataTypeSessionStorage";
inline constexpr const char* kWebsiteDataTypeLocalStorage = "WKWebsiteDataTypeLocalStorage";
inline constexpr const char* kWebsiteDataTypeWebSQLDatabases = "WKWebsiteDataTypeWebSQLDatabases";
inline constexpr const char* kWebsiteDataTypeIndexedDBDatabases = "WKWebsiteDataTypeIndexedDBDatabases";
inline constexpr const char* kWebsiteDataTypeServiceWorkerRegistrations = "WKWebsiteDataTypeServiceWorkerRegistrations";
inline constexpr const char* kWebsiteDataTypeFileSystem = "WKWebsiteDataTypeFileSystem";
inline constexpr const char* kWebsiteDataTypeSearchFieldRecentSearches = "WKWebsiteDataTypeSearchFieldRecentSearches";
inline constexpr const char* kWebsiteDataTypeMediaKeys = "WKWebsiteDataTypeMediaKeys";
inline constexpr const char* kWebsiteDataTypeHashSalt = "WKWebsiteDataTypeHashSalt";

} // namespace platform
