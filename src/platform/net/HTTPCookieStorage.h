#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/HTTPCookie.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class Timer;

// Numbered as the system numbers it.
enum class HTTPCookieAcceptPolicy {
    Always = 0,
    Never = 1,
    OnlyFromMainDocumentDomain = 2,
};

// The cookies of one user (or of the process, or of an ephemeral session). A store with a
// file keeps its persistent cookies there as a binary property list of cookie property
// dictionaries, written atomically shortly after each change; session cookies live in
// memory only. Used on the main loop.
class HTTPCookieStorage {
public:
    static constexpr const char* kFileName = "Cookies.plist";
    static constexpr double kSaveDelay = 1.0;

    // The process-wide store; memory only.
    static const std::shared_ptr<HTTPCookieStorage>& shared();
    // The store of a user: its file is <folder>/Cookies.plist.
    static std::shared_ptr<HTTPCookieStorage> forUserFolder(const std::filesystem::path& folder);

    // Memory only.
    HTTPCookieStorage();
    // Loads the file; a file that does not read as a cookie list is moved aside to a numbered
    // "<file>.unreadable" (so nothing it held is overwritten) and loadError() tells why. When
    // it cannot be moved, the store keeps its cookies in memory only and never replaces it.
    explicit HTTPCookieStorage(std::filesystem::path file);
    ~HTTPCookieStorage();
    HTTPCookieStorage(const HTTPCookieStorage&) = delete;
    HTTPCookieStorage& operator=(const HTTPCookieStorage&) = delete;

    // Unexpired cookies in the order they were stored.
    std::vector<HTTPCookie> cookies() const;
    // The cookies a request to the URL carries, longest path first, then oldest first.
    std::vector<HTTPCookie> cookiesForURL(const URL&) const;

    // Stores a cookie, replacing one of the same name, domain and path (whose creation date
    // it keeps); an expired cookie removes that one. Subject to the accept policy only
    // through setCookies.
    void setCookie(const HTTPCookie&);
    // The cookies a response from the URL set, filtered by the accept policy.
    void setCookies(const std::vector<HTTPCookie>&, const std::optional<URL>& url, const std::optional<URL>& mainDocumentURL);
    void deleteCookie(const HTTPCookie&);
    void removeCookiesSinceDate(Date);

    HTTPCookieAcceptPolicy cookieAcceptPolicy() const { return m_acceptPolicy; }
    void setCookieAcceptPolicy(HTTPCookieAcceptPolicy policy) { m_acceptPolicy = policy; }

    // Writes now instead of after the delay.
    Expected<void> save();
    const std::optional<Error>& loadError() const { return m_loadError; }
    const std::optional<std::filesystem::path>& file() const { return m_file; }

private:
    void load();
    void changed();

    std::vector<HTTPCookie> m_cookies;
    HTTPCookieAcceptPolicy m_acceptPolicy { HTTPCookieAcceptPolicy::Always };
    std::optional<std::filesystem::path> m_file;
    std::optional<Error> m_loadError;
    std::unique_ptr<Timer> m_saveTimer;
    bool m_hasUnsavedChanges { false };
};

} // namespace platform
