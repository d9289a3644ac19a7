#pragma once

#include "platform/web/WebsiteDataEngine.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <filesystem>
#include <memory>
#include <optional>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace platform {

// A website data store's cookies and data in the engine's network session: its cookie manager
// and its website data manager. For a store in a folder the engine keeps its cookies in
// <folder>/WebKitGTK/Cookies.sqlite, so a later run sees them; an ephemeral session keeps
// nothing. The engine's answers are passed on from the main loop.
class WebKitGTKWebsiteData final : public WebsiteDataEngine {
public:
    static constexpr const char* kCookiesFileName = "Cookies.sqlite";

    WebKitGTKWebsiteData(WebKitNetworkSession*, const std::optional<std::filesystem::path>& storeFolder);

    void getAllCookies(std::function<void(std::vector<HTTPCookie>)>) override;
    void setCookie(const HTTPCookie&, std::function<void()> completion) override;
    void deleteCookie(const HTTPCookie&, std::function<void()> completion) override;
    void setCookiePolicy(CookiePolicy, std::function<void()> completion) override;
    void getCookiePolicy(std::function<void(CookiePolicy)>) override;

    void fetchDataRecordsOfTypes(const std::set<std::string>& dataTypes, std::function<void(std::vector<WebsiteDataRecord>)>) override;
    void removeDataOfTypes(const std::set<std::string>& dataTypes, Date modifiedSince, std::function<void()> completion) override;
    void removeDataOfTypes(
        const std::set<std::string>& dataTypes, const std::vector<WebsiteDataRecord>&, std::function<void()> completion) override;

private:
    // What each call's continuation holds, so the session outlives the engine's task for it.
    std::shared_ptr<void> holdSession() const;

    GObjectPtr<WebKitNetworkSession> m_session;
};

} // namespace platform
