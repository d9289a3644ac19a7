#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vu {

class BrowserIdManager;
class CertificateManager;
class CookieFilters;
class ServerTrustStore;
class User;
class WebStorage;

// The page loading services' stores of each user, made the first time they are asked for and
// kept while the user object lives: browser identities, certificates and website data. The
// per-host trust decisions and the cookie rules belong to later subsystems, which install their
// providers. Main loop only.
class LoadingStores {
public:
    static LoadingStores& shared();

    BrowserIdManager& browserId(User&);
    CertificateManager& certificates(User&);
    WebStorage& webStorage(User&);
    bool hasWebStorage(const User&) const;
    ServerTrustStore* serverTrusts(User&);
    CookieFilters* cookieFilters(User&);

    void setServerTrustProvider(std::function<ServerTrustStore*(User&)>);
    void setCookieFilterProvider(std::function<CookieFilters*(User&)>);

    // Writes what the user's certificates and browser identities still keep for their save timers.
    void flushStores(User&);
    // Drops the user's stores without saving what waits: the user and its files are deleted.
    void discardStores(User&);
    // Drops every user's stores and the providers (tests).
    void reset();

    LoadingStores();
    ~LoadingStores();

private:
    struct Stores;
    Stores& storesOf(const User&);

    // By user identifier; an entry made for another object of that user, or for one that is
    // gone, is made anew.
    std::map<std::string, std::unique_ptr<Stores>, std::less<>> m_stores;
    std::function<ServerTrustStore*(User&)> m_serverTrustProvider;
    std::function<CookieFilters*(User&)> m_cookieFilterProvider;
};

} // namespace vu
