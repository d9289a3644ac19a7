/*
 * Keeps cookies in memory in a list and, when it has a file, mirrors the lasting ones to a
 * property list. The file is read once, at construction; after that each change marks the store
 * unsaved and leaves the writing to a delayed timer, with the destructor as the last chance.
 * Expired cookies are filtered out whenever cookies are read, loaded or saved, so they may linger
 * in the list without being seen.
 */
#include "platform/net/HTTPCookieStorage.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>

namespace platform {

namespace {

std::string lowercasedHost(const URL& url)
{
    return asciiLowercased(url.host().value_or(""));
}

} // namespace

// This store has no file, so its cookies last only as long as the process.
const std::shared_ptr<HTTPCookieStorage>& HTTPCookieStorage::shared()
{
    static const std::shared_ptr<HTTPCookieStorage> storage = std::make_shared<HTTPCookieStorage>();
    return storage;
}

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::forUserFolder(const std::filesystem::path& folder)
{
    return std::make_shared<HTTPCookieStorage>(folder / kFileName);
}

HTTPCookieStorage::HTTPCookieStorage() = default;

HTTPCookieStorage::HTTPCookieStorage(std::filesystem::path file)
    : m_file(std::move(file))
{
    load();
}

HTTPCookieStorage::~HTTPCookieStorage()
{
    // Writes what a pending timer had not yet written; a failure has no one left to go to.
    if (m_hasUnsavedChanges)
        (void)save();
}

void HTTPCookieStorage::load()
{
    removeStaleTemporaryFiles(m_file->parent_path());
    std::error_code error;
    if (!std::filesystem::exists(*m_file, error))
        return;
    auto list = readPropertyListFile(*m_file);
    if (!list || !list->array()) {
        m_loadError = list ? makeError(kPropertyListErrorDomain, -1, "The cookie file is not a list of cookies.") : list.error();
        // A file that cannot be kept aside is not overwritten either: the cookies stay in memory.
        if (!keepUnreadableFileAside(*m_file, "Cookies", m_loadError->message))
            m_file.reset();
        return;
    }
    Date now = Date::now();
    for (const auto& entry : *list->array()) {
        const auto* properties = entry.dictionary();
        if (!properties)
            continue;
        auto cookie = HTTPCookie::create(*properties);
        // The same filter as in save(): a session cookie does not outlive the run even if the file
        // holds one.
        if (cookie && !cookie->isExpired(now) && !cookie->isSessionOnly())
            m_cookies.push_back(std::move(*cookie));
    }
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const
{
    Date now = Date::now();
    std::vector<HTTPCookie> result;
    std::ranges::copy_if(m_cookies, std::back_inserter(result), [&](const HTTPCookie& cookie) { return !cookie.isExpired(now); });
    return result;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const URL& url) const
{
    Date now = Date::now();
    std::vector<HTTPCookie> result;
    std::ranges::copy_if(m_cookies, std::back_inserter(result),
        [&](const HTTPCookie& cookie) { return !cookie.isExpired(now) && cookie.matchesURL(url); });
    // Longer paths go first, so "/docs" comes before "/", and older cookies first among equal
    // lengths, as RFC 6265 advises. Remaining ties keep the order of the list.
    std::ranges::stable_sort(result, [](const HTTPCookie& a, const HTTPCookie& b) {
        if (a.path().size() != b.path().size())
            return a.path().size() > b.path().size();
        return a.creationDate() < b.creationDate();
    });
    return result;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie)
{
    auto existing = std::ranges::find_if(m_cookies, [&](const HTTPCookie& stored) { return stored.hasSameIdentity(cookie); });
    // An expired cookie is a request to delete: a server's "Max-Age=0" arrives here with a date
    // long past and removes the stored cookie of the same identity.
    if (cookie.isExpired(Date::now())) {
        if (existing != m_cookies.end()) {
            m_cookies.erase(existing);
            changed();
        }
        return;
    }
    if (existing != m_cookies.end()) {
        Dictionary properties = cookie.properties();
        // A replaced cookie keeps its first creation date, and with it its place in the sort
        // order. The class has no setter for the date, so the new cookie goes through its
        // dictionary; if that makes no cookie, it is stored as it came.
        properties[kHTTPCookieCreated] = Value(existing->creationDate().timeIntervalSinceReferenceDate());
        if (cookie.expiresDate())
            properties[kHTTPCookieExpires] = Value(*cookie.expiresDate());
        *existing = HTTPCookie::create(properties).value_or(cookie);
    } else
        m_cookies.push_back(cookie);
    changed();
}

void HTTPCookieStorage::setCookies(
    const std::vector<HTTPCookie>& cookies, const std::optional<URL>& url, const std::optional<URL>& mainDocumentURL)
{
    switch (m_acceptPolicy) {
    case HTTPCookieAcceptPolicy::Never:
        return;
    case HTTPCookieAcceptPolicy::OnlyFromMainDocumentDomain:
        // The request's host must be the main document's host or inside it: with "example.com" as
        // the main document, "img.example.com" passes and "other.com" does not. If either URL is
        // missing there is nothing to compare, and the cookies are stored.
        if (url && mainDocumentURL && !cookieDomainMatches(lowercasedHost(*url), lowercasedHost(*mainDocumentURL)))
            return;
        break;
    case HTTPCookieAcceptPolicy::Always:
        break;
    }
    for (const auto& cookie : cookies)
        setCookie(cookie);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie)
{
    // Nothing erased means nothing to save.
    if (std::erase_if(m_cookies, [&](const HTTPCookie& stored) { return stored.hasSameIdentity(cookie); }))
        changed();
}

void HTTPCookieStorage::removeCookiesSinceDate(Date date)
{
    if (std::erase_if(m_cookies, [&](const HTTPCookie& stored) { return stored.creationDate() >= date; }))
        changed();
}

void HTTPCookieStorage::changed()
{
    if (!m_file)
        return;
    m_hasUnsavedChanges = true;
    // A pending timer covers later changes too, so a burst of cookies costs one write, counted
    // from the first change.
    if (m_saveTimer && m_saveTimer->isValid())
        return;
    // The timer belongs to this store and disarms itself when the store goes away.
    m_saveTimer = RunLoop::main().scheduleTimer(RunLoop::Duration(kSaveDelay), [this] { (void)save(); });
}

Expected<void> HTTPCookieStorage::save()
{
    if (!m_file)
        return {};
    Array list;
    Date now = Date::now();
    for (const auto& cookie : m_cookies) {
        // Skipped cookies stay in memory; only the file goes without them.
        if (!cookie.isSessionOnly() && !cookie.isExpired(now))
            list.push_back(Value(cookie.properties()));
    }
    std::error_code error;
    std::filesystem::create_directories(m_file->parent_path(), error);
    auto written = writePropertyListFile(*m_file, Value(std::move(list)));
    // After a failed write the mark stays, so the destructor tries once more.
    if (written)
        m_hasUnsavedChanges = false;
    return written;
}

} // namespace platform
