#include "platform/web/webkitgtk/WebKitGTKWebsiteData.h"

#include "platform/foundation/TerminalText.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/WebsiteDataType.h"
#include "platform/web/webkitgtk/GLibAsync.h"

#include <fmt/core.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string_view>
#include <utility>

namespace platform {

namespace {

// The platform's names of the kinds of data and the engine's flags, one to one. The engine's
// kinds without a name here (HSTS, ITP) and the names without an engine kind (WebSQL, file
// system, recent searches, media keys) are left out both ways.
struct DataTypeName {
    const char* name;
    WebKitWebsiteDataTypes type;
};
constexpr DataTypeName kDataTypeNames[] = {
    { kWebsiteDataTypeFetchCache, WEBKIT_WEBSITE_DATA_DOM_CACHE },
    { kWebsiteDataTypeDiskCache, WEBKIT_WEBSITE_DATA_DISK_CACHE },
    { kWebsiteDataTypeMemoryCache, WEBKIT_WEBSITE_DATA_MEMORY_CACHE },
    { kWebsiteDataTypeOfflineWebApplicationCache, WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE },
    { kWebsiteDataTypeCookies, WEBKIT_WEBSITE_DATA_COOKIES },
    { kWebsiteDataTypeSessionStorage, WEBKIT_WEBSITE_DATA_SESSION_STORAGE },
    { kWebsiteDataTypeLocalStorage, WEBKIT_WEBSITE_DATA_LOCAL_STORAGE },
    { kWebsiteDataTypeIndexedDBDatabases, WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES },
    { kWebsiteDataTypeServiceWorkerRegistrations, WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS },
    { kWebsiteDataTypeHashSalt, WEBKIT_WEBSITE_DATA_DEVICE_ID_HASH_SALT },
};

WebKitWebsiteDataTypes engineTypes(const std::set<std::string>& names)
{
    unsigned types = 0;
    for (auto& entry : kDataTypeNames) {
        if (names.contains(entry.name))
            types |= entry.type;
    }
    return static_cast<WebKitWebsiteDataTypes>(types);
}

std::set<std::string> typeNames(unsigned types)
{
    std::set<std::string> names;
    for (auto& entry : kDataTypeNames) {
        if (types & entry.type)
            names.insert(entry.name);
    }
    return names;
}

struct SoupCookieDeleter {
    void operator()(SoupCookie* cookie) const { soup_cookie_free(cookie); }
};
using SoupCookiePtr = std::unique_ptr<SoupCookie, SoupCookieDeleter>;

std::optional<HTTPCookie> httpCookie(SoupCookie* cookie)
{
    Dictionary properties {
        { kHTTPCookieName, Value(text(soup_cookie_get_name(cookie))) },
        { kHTTPCookieValue, Value(text(soup_cookie_get_value(cookie))) },
        { kHTTPCookieDomain, Value(text(soup_cookie_get_domain(cookie))) },
        { kHTTPCookiePath, Value(text(soup_cookie_get_path(cookie))) },
        { kHTTPCookieSecure, Value(static_cast<bool>(soup_cookie_get_secure(cookie))) },
        { kHTTPCookieHTTPOnly, Value(static_cast<bool>(soup_cookie_get_http_only(cookie))) },
    };
    if (auto* expires = soup_cookie_get_expires(cookie))
        properties[kHTTPCookieExpires] = Value(Date::fromTimeIntervalSince1970(static_cast<double>(g_date_time_to_unix(expires))));
    switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_NONE:
        break;
    case SOUP_SAME_SITE_POLICY_LAX:
        properties[kHTTPCookieSameSitePolicy] = Value(kHTTPCookieSameSiteLax);
        break;
    case SOUP_SAME_SITE_POLICY_STRICT:
        properties[kHTTPCookieSameSitePolicy] = Value(kHTTPCookieSameSiteStrict);
        break;
    }
    return HTTPCookie::create(properties);
}

SoupCookiePtr soupCookie(const HTTPCookie& cookie)
{
    SoupCookiePtr result(soup_cookie_new(cookie.name().c_str(), cookie.value().c_str(), cookie.domain().c_str(), cookie.path().c_str(), -1));
    if (auto& expires = cookie.expiresDate()) {
        if (auto* date = g_date_time_new_from_unix_utc(static_cast<gint64>(expires->timeIntervalSince1970()))) {
            soup_cookie_set_expires(result.get(), date);
            g_date_time_unref(date);
        }
    }
    soup_cookie_set_secure(result.get(), cookie.isSecure());
    soup_cookie_set_http_only(result.get(), cookie.isHTTPOnly());
    if (auto& sameSite = cookie.sameSitePolicy())
        soup_cookie_set_same_site_policy(
            result.get(), *sameSite == kHTTPCookieSameSiteStrict ? SOUP_SAME_SITE_POLICY_STRICT : SOUP_SAME_SITE_POLICY_LAX);
    else
        soup_cookie_set_same_site_policy(result.get(), SOUP_SAME_SITE_POLICY_NONE);
    return result;
}

// Takes over a list of cookies the engine handed over.
std::vector<SoupCookiePtr> adoptCookies(GList* list)
{
    std::vector<SoupCookiePtr> cookies;
    for (GList* item = list; item; item = item->next)
        cookies.emplace_back(static_cast<SoupCookie*>(item->data));
    g_list_free(list);
    return cookies;
}

struct WebsiteDataListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref)); }
};
using WebsiteDataList = std::unique_ptr<GList, WebsiteDataListDeleter>;

// The engine's answers arrive while GLib dispatches; the caller hears of them from the main loop.
void answer(std::function<void()> completion)
{
    if (completion)
        RunLoop::main().post(std::move(completion));
}

template<typename Result>
void answer(std::function<void(Result)> completion, Result result)
{
    if (completion)
        RunLoop::main().post([completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

// The engine's cookie manager and website data manager refer to their network session without
// holding it, while a call's task holds its manager until just after the answer. Were the session
// to go first (a private window closed while the engine still answered), the manager would go last
// and touch what the session freed. So each call holds the session, and lets it go on the main
// loop's next turn, after the task.
class SessionHold {
public:
    explicit SessionHold(GObjectPtr<WebKitNetworkSession> session)
        : m_session(std::move(session))
    {
    }
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;
    ~SessionHold() { RunLoop::main().post([session = std::move(m_session)] { }); }

private:
    GObjectPtr<WebKitNetworkSession> m_session;
};

// The engine's calls have no way to tell the caller of a failure, so it goes to the log.
void logFailure(std::string_view what, GError* rawError)
{
    GErrorPtr error(rawError);
    if (error)
        fmt::print(stderr, "webkitgtk: {} failed: {}\n", what, error->message);
}

// Clears the data of the types changed within the span back from now (0: all time). The manager
// is the held session's.
void clearWebsiteData(WebKitWebsiteDataManager* manager, std::shared_ptr<void> hold, WebKitWebsiteDataTypes types,
    GTimeSpan span, std::function<void()> completion)
{
    if (!types)
        return answer(std::move(completion));
    webkit_website_data_manager_clear(manager, types, span, nullptr, continueWith,
        callbackData(
            [hold = std::move(hold), completion = std::move(completion)](GObject* source, GAsyncResult* result) {
                GError* error = nullptr;
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
                logFailure("clearing website data", error);
                answer(completion);
            }));
}

} // namespace

WebKitGTKWebsiteData::WebKitGTKWebsiteData(WebKitNetworkSession* session, const std::optional<std::filesystem::path>& storeFolder)
    : m_session(GObjectPtr<WebKitNetworkSession>::retain(session))
{
    if (!storeFolder)
        return;
    auto folder = *storeFolder / "WebKitGTK";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        fmt::print(stderr, "webkitgtk: cannot make the cookie folder {}: {}\n", terminalSafe(folder.string()), error.message());
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), (folder / kCookiesFileName).c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

std::shared_ptr<void> WebKitGTKWebsiteData::holdSession() const
{
    return std::make_shared<SessionHold>(m_session);
}

void WebKitGTKWebsiteData::getAllCookies(std::function<void(std::vector<HTTPCookie>)> completion)
{
    webkit_cookie_manager_get_all_cookies(webkit_network_session_get_cookie_manager(m_session.get()), nullptr, continueWith,
        callbackData([hold = holdSession(), completion = std::move(completion)](GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            auto engineCookies = adoptCookies(webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error));
            logFailure("reading the cookies", error);
            std::vector<HTTPCookie> cookies;
            for (auto& engineCookie : engineCookies) {
                if (auto cookie = httpCookie(engineCookie.get()))
                    cookies.push_back(std::move(*cookie));
            }
            answer(completion, std::move(cookies));
        }));
}

void WebKitGTKWebsiteData::setCookie(const HTTPCookie& cookie, std::function<void()> completion)
{
    webkit_cookie_manager_add_cookie(webkit_network_session_get_cookie_manager(m_session.get()), soupCookie(cookie).get(), nullptr, continueWith,
        callbackData([hold = holdSession(), completion = std::move(completion)](GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            logFailure("setting a cookie", error);
            answer(completion);
        }));
}

void WebKitGTKWebsiteData::deleteCookie(const HTTPCookie& cookie, std::function<void()> completion)
{
    // The engine deletes only a cookie equal in value as well, so the cookies of the same
    // identity are looked up first and deleted as the engine has them.
    webkit_cookie_manager_get_all_cookies(webkit_network_session_get_cookie_manager(m_session.get()), nullptr, continueWith,
        callbackData([hold = holdSession(), identity = cookie, completion = std::move(completion)](GObject* source, GAsyncResult* result) {
            auto* manager = WEBKIT_COOKIE_MANAGER(source);
            GError* error = nullptr;
            auto engineCookies = adoptCookies(webkit_cookie_manager_get_all_cookies_finish(manager, result, &error));
            logFailure("reading the cookies", error);
            std::erase_if(engineCookies, [&](const SoupCookiePtr& engineCookie) {
                auto converted = httpCookie(engineCookie.get());
                return !converted || !converted->hasSameIdentity(identity);
            });
            if (engineCookies.empty())
                return answer(completion);
            auto remaining = std::make_shared<std::size_t>(engineCookies.size());
            for (auto& engineCookie : engineCookies) {
                webkit_cookie_manager_delete_cookie(manager, engineCookie.get(), nullptr, continueWith,
                    callbackData([hold, remaining, completion](GObject* source, GAsyncResult* result) {
                        GError* error = nullptr;
                        webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
                        logFailure("deleting a cookie", error);
                        if (--*remaining == 0)
                            answer(completion);
                    }));
            }
        }));
}

void WebKitGTKWebsiteData::setCookiePolicy(CookiePolicy policy, std::function<void()> completion)
{
    webkit_cookie_manager_set_accept_policy(webkit_network_session_get_cookie_manager(m_session.get()),
        policy == CookiePolicy::Allow ? WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS : WEBKIT_COOKIE_POLICY_ACCEPT_NEVER);
    answer(std::move(completion));
}

void WebKitGTKWebsiteData::getCookiePolicy(std::function<void(CookiePolicy)> completion)
{
    webkit_cookie_manager_get_accept_policy(webkit_network_session_get_cookie_manager(m_session.get()), nullptr, continueWith,
        callbackData([hold = holdSession(), completion = std::move(completion)](GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            auto policy = webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            logFailure("reading the cookie policy", error);
            // Accepting first-party cookies only is still accepting.
            answer(completion, policy == WEBKIT_COOKIE_POLICY_ACCEPT_NEVER ? CookiePolicy::Disallow : CookiePolicy::Allow);
        }));
}

void WebKitGTKWebsiteData::fetchDataRecordsOfTypes(
    const std::set<std::string>& dataTypes, std::function<void(std::vector<WebsiteDataRecord>)> completion)
{
    auto types = engineTypes(dataTypes);
    if (!types)
        return answer(completion, std::vector<WebsiteDataRecord> {});
    webkit_website_data_manager_fetch(webkit_network_session_get_website_data_manager(m_session.get()), types, nullptr, continueWith,
        callbackData([hold = holdSession(), types, completion = std::move(completion)](GObject* source, GAsyncResult* result) {
            GError* error = nullptr;
            WebsiteDataList list(webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error));
            logFailure("fetching website data", error);
            // The engine may list a site once per kind of data; the caller sees one record per site.
            std::map<std::string, std::set<std::string>> sites;
            for (GList* item = list.get(); item; item = item->next) {
                auto* data = static_cast<WebKitWebsiteData*>(item->data);
                auto names = typeNames(webkit_website_data_get_types(data) & types);
                if (!names.empty())
                    sites[text(webkit_website_data_get_name(data))].merge(names);
            }
            std::vector<WebsiteDataRecord> records;
            for (auto& [site, names] : sites)
                records.push_back({ site, std::move(names) });
            answer(completion, std::move(records));
        }));
}

void WebKitGTKWebsiteData::removeDataOfTypes(const std::set<std::string>& dataTypes, Date modifiedSince, std::function<void()> completion)
{
    auto types = engineTypes(dataTypes);
    // The engine clears what changed within a span of time back from now; a span of 0 is all time,
    // which a date at or before the epoch asks for.
    double seconds = Date::now().timeIntervalSince(modifiedSince);
    if (!types || seconds <= 0)
        return answer(std::move(completion));
    auto* manager = webkit_network_session_get_website_data_manager(m_session.get());
    if (modifiedSince <= Date::fromTimeIntervalSince1970(0))
        return clearWebsiteData(manager, holdSession(), types, 0, std::move(completion));
    // The engine removes cookies only for all time: within any other span it keeps every one of
    // them and still answers done. Cookies asked for go whole rather than stay.
    auto span = static_cast<GTimeSpan>(seconds * G_TIME_SPAN_SECOND);
    auto others = static_cast<WebKitWebsiteDataTypes>(types & ~WEBKIT_WEBSITE_DATA_COOKIES);
    if (others == types)
        return clearWebsiteData(manager, holdSession(), types, span, std::move(completion));
    auto hold = holdSession();
    clearWebsiteData(manager, hold, others, span, [manager, hold, completion = std::move(completion)]() mutable {
        clearWebsiteData(manager, std::move(hold), WEBKIT_WEBSITE_DATA_COOKIES, 0, std::move(completion));
    });
}

void WebKitGTKWebsiteData::removeDataOfTypes(
    const std::set<std::string>& dataTypes, const std::vector<WebsiteDataRecord>& records, std::function<void()> completion)
{
    auto types = engineTypes(dataTypes);
    std::set<std::string> sites;
    for (auto& record : records)
        sites.insert(record.displayName);
    if (!types || sites.empty())
        return answer(std::move(completion));
    // Records are plain values here; the engine removes its own, so they are looked up by site.
    webkit_website_data_manager_fetch(webkit_network_session_get_website_data_manager(m_session.get()), types, nullptr, continueWith,
        callbackData([hold = holdSession(), types, sites = std::move(sites), completion = std::move(completion)](GObject* source, GAsyncResult* result) {
            auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
            GError* error = nullptr;
            WebsiteDataList list(webkit_website_data_manager_fetch_finish(manager, result, &error));
            logFailure("fetching website data", error);
            // Borrows the entries of the fetched list, which outlives the call.
            GList* matching = nullptr;
            for (GList* item = list.get(); item; item = item->next) {
                if (sites.contains(text(webkit_website_data_get_name(static_cast<WebKitWebsiteData*>(item->data)))))
                    matching = g_list_prepend(matching, item->data);
            }
            if (!matching)
                return answer(completion);
            webkit_website_data_manager_remove(manager, types, matching, nullptr, continueWith,
                callbackData([hold, completion](GObject* source, GAsyncResult* result) {
                    GError* error = nullptr;
                    webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
                    logFailure("removing website data", error);
                    answer(completion);
                }));
            g_list_free(matching);
        }));
}

} // namespace platform
