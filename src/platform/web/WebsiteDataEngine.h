#pragma once

#include "platform/foundation/Date.h"
#include "platform/net/HTTPCookie.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebsiteDataRecord.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// Where a website data store's cookies and other data live when the web engine keeps them
// itself rather than in the store's cookie storage and records. A backend whose engine does
// (WebKitGTK's network session) installs one in the store when it first uses the store; from
// then on the store and its HTTPCookieStore forward to it. Each call answers exactly once, on
// the main loop, after it returns; a null completion is allowed.
class WebsiteDataEngine {
public:
    virtual ~WebsiteDataEngine() = default;

    virtual void getAllCookies(std::function<void(std::vector<HTTPCookie>)>) = 0;
    virtual void setCookie(const HTTPCookie&, std::function<void()> completion) = 0;
    // Deletes the engine's cookie of the same name, domain and path, whatever its value now.
    virtual void deleteCookie(const HTTPCookie&, std::function<void()> completion) = 0;
    virtual void setCookiePolicy(CookiePolicy, std::function<void()> completion) = 0;
    virtual void getCookiePolicy(std::function<void(CookiePolicy)>) = 0;

    // As WebsiteDataStore's calls of the same names: types are the kWebsiteDataType... texts.
    virtual void fetchDataRecordsOfTypes(const std::set<std::string>& dataTypes, std::function<void(std::vector<WebsiteDataRecord>)>) = 0;
    virtual void removeDataOfTypes(const std::set<std::string>& dataTypes, Date modifiedSince, std::function<void()> completion) = 0;
    virtual void removeDataOfTypes(
        const std::set<std::string>& dataTypes, const std::vector<WebsiteDataRecord>&, std::function<void()> completion) = 0;
};

} // namespace platform
