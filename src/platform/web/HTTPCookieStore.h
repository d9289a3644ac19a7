#pragma once

#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPCookieStorage.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class WebsiteDataEngine;

// Numbered as the engine numbers them.
enum class CookiePolicy {
    Allow = 0,
    Disallow = 1,
};

// The cookies of a website data store, as pages and the app see them. The engine answers
// asynchronously, so every completion comes on the main loop after the call returns. The
// cookies live in the storage until the store's engine takes them over (setEngine).
class HTTPCookieStore {
public:
    explicit HTTPCookieStore(std::shared_ptr<HTTPCookieStorage> storage)
        : m_storage(std::move(storage))
    {
    }

    void getAllCookies(std::function<void(std::vector<HTTPCookie>)>);
    void setCookie(HTTPCookie, std::function<void()> completion = nullptr);
    void deleteCookie(HTTPCookie, std::function<void()> completion = nullptr);
    // Disallow makes the store refuse the cookies responses set.
    void setCookiePolicy(CookiePolicy, std::function<void()> completion = nullptr);
    void getCookiePolicy(std::function<void(CookiePolicy)>);

    const std::shared_ptr<HTTPCookieStorage>& storage() const { return m_storage; }

    // For the website data store: from now on the engine keeps the cookies and every call goes
    // to it. The cookies and the refusing policy set in the storage before move over to it.
    void setEngine(WebsiteDataEngine*);

private:
    std::shared_ptr<HTTPCookieStorage> m_storage;
    WebsiteDataEngine* m_engine { nullptr };
};

} // namespace platform
