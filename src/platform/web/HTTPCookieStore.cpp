#include "platform/web/HTTPCookieStore.h"

#include "platform/runloop/RunLoop.h"

namespace platform {

static void later(std::function<void()> completion)
{
    if (completion)
        RunLoop::main().post(std::move(completion));
}

void HTTPCookieStore::getAllCookies(std::function<void(std::vector<HTTPCookie>)> completion)
{
    later([cookies = m_storage->cookies(), completion = std::move(completion)]() mutable {
        if (completion)
            completion(std::move(cookies));
    });
}

void HTTPCookieStore::setCookie(HTTPCookie cookie, std::function<void()> completion)
{
    m_storage->setCookie(cookie);
    later(std::move(completion));
}

void HTTPCookieStore::deleteCookie(HTTPCookie cookie, std::function<void()> completion)
{
    m_storage->deleteCookie(cookie);
    later(std::move(completion));
}

void HTTPCookieStore::setCookiePolicy(CookiePolicy policy, std::function<void()> completion)
{
    m_storage->setCookieAcceptPolicy(policy == CookiePolicy::Allow ? HTTPCookieAcceptPolicy::Always : HTTPCookieAcceptPolicy::Never);
    later(std::move(completion));
}

void HTTPCookieStore::getCookiePolicy(std::function<void(CookiePolicy)> completion)
{
    auto policy = m_storage->cookieAcceptPolicy() == HTTPCookieAcceptPolicy::Never ? CookiePolicy::Disallow : CookiePolicy::Allow;
    later([policy, completion = std::move(completion)] {
        if (completion)
            completion(policy);
    });
}

} // namespace platform
