/*
 * Routes cookie calls to the engine once one is set, and to the cookie storage until then. Storage
 * calls take effect at once, but their completions are posted to the main run loop, so callers see
 * the same asynchronous order as with an engine. setEngine is the switch between the two and
 * carries the stored cookies over.
 */
#include "platform/web/HTTPCookieStore.h"

#include "platform/runloop/RunLoop.h"
#include "platform/web/WebsiteDataEngine.h"

namespace platform {

// Posting keeps the completion from running inside the caller's own call; an empty one posts
// nothing.
static void later(std::function<void()> completion)
{
    if (completion)
        RunLoop::main().post(std::move(completion));
}

void HTTPCookieStore::setEngine(WebsiteDataEngine* engine)
{
    m_engine = engine;
    // With a null engine, later calls use the storage again.
    if (!engine)
        return;
    // What the app set before the engine came is moved, not copied: a copy left behind would
    // come back into the engine in a later run after a page or the user deleted it there.
    for (auto& cookie : m_storage->cookies()) {
        engine->setCookie(cookie, nullptr);
        m_storage->deleteCookie(cookie);
    }
    // Only a refusing policy is passed on; under any other, the engine's own setting stays
    // untouched.
    if (m_storage->cookieAcceptPolicy() == HTTPCookieAcceptPolicy::Never)
        engine->setCookiePolicy(CookiePolicy::Disallow, nullptr);
}

void HTTPCookieStore::getAllCookies(std::function<void(std::vector<HTTPCookie>)> completion)
{
    if (m_engine)
        return m_engine->getAllCookies(std::move(completion));
    // The list is taken now, not when the completion runs, so cookies set in between are not in
    // it.
    later([cookies = m_storage->cookies(), completion = std::move(completion)]() mutable {
        if (completion)
            completion(std::move(cookies));
    });
}

void HTTPCookieStore::setCookie(HTTPCookie cookie, std::function<void()> completion)
{
    if (m_engine)
        return m_engine->setCookie(cookie, std::move(completion));
    m_storage->setCookie(cookie);
    later(std::move(completion));
}

void HTTPCookieStore::deleteCookie(HTTPCookie cookie, std::function<void()> completion)
{
    if (m_engine)
        return m_engine->deleteCookie(cookie, std::move(completion));
    m_storage->deleteCookie(cookie);
    later(std::move(completion));
}

void HTTPCookieStore::setCookiePolicy(CookiePolicy policy, std::function<void()> completion)
{
    if (m_engine)
        return m_engine->setCookiePolicy(policy, std::move(completion));
    m_storage->setCookieAcceptPolicy(policy == CookiePolicy::Allow ? HTTPCookieAcceptPolicy::Always : HTTPCookieAcceptPolicy::Never);
    later(std::move(completion));
}

void HTTPCookieStore::getCookiePolicy(std::function<void(CookiePolicy)> completion)
{
    if (m_engine)
        return m_engine->getCookiePolicy(std::move(completion));
    // The storage's policy type is not the one reported here: Never reads as Disallow and anything
    // else as Allow.
    auto policy = m_storage->cookieAcceptPolicy() == HTTPCookieAcceptPolicy::Never ? CookiePolicy::Disallow : CookiePolicy::Allow;
    later([policy, completion = std::move(completion)] {
        if (completion)
            completion(policy);
    });
}

} // namespace platform
