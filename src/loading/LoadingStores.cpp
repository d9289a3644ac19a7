/*
 * Keeps the browser-id manager, the certificate manager and the web storage of each user, creating
 * each on first request. Entries are found by user id but belong to one User object. Server trusts
 * and cookie filters come from providers set from outside, and are null without one.
 */
#include "loading/LoadingStores.h"

#include "foundation/rules/CustomBrowserId.h"
#include "foundation/rules/PerSiteBrowserId.h"
#include "loading/BrowserIdManager.h"
#include "loading/CertificateManager.h"
#include "loading/WebStorage.h"
#include "users/User.h"

namespace vu {

struct LoadingStores::Stores {
    const User* owner { nullptr };
    std::unique_ptr<BrowserIdManager> browserId;
    std::unique_ptr<CertificateManager> certificates;
    std::unique_ptr<WebStorage> webStorage;
};

// Constructor and destructor are defined after Stores, so that its complete type is known where
// the entries are destroyed.
LoadingStores::LoadingStores() = default;
LoadingStores::~LoadingStores() = default;

LoadingStores& LoadingStores::shared()
{
    static LoadingStores stores;
    return stores;
}

LoadingStores::Stores& LoadingStores::storesOf(const User& user)
{
    // A new id gets an empty entry here. If another User object with the same id made the entry,
    // it is replaced, which ends the life of the old stores and of references to them.
    auto& stores = m_stores[user.id()];
    if (!stores || stores->owner != &user) {
        stores = std::make_unique<Stores>();
        stores->owner = &user;
    }
    return *stores;
}

BrowserIdManager& LoadingStores::browserId(User& user)
{
    auto& stores = storesOf(user);
    if (!stores.browserId)
        stores.browserId = std::make_unique<BrowserIdManager>(user, user.folder());
    return *stores.browserId;
}

CertificateManager& LoadingStores::certificates(User& user)
{
    auto& stores = storesOf(user);
    if (!stores.certificates)
        stores.certificates = ItemsCollection::create<CertificateManager>(&user, user.folder());
    return *stores.certificates;
}

WebStorage& LoadingStores::webStorage(User& user)
{
    auto& stores = storesOf(user);
    // The cookie filter provider is asked only at this creation, so it must be set before the
    // user's first request to have an effect.
    if (!stores.webStorage)
        stores.webStorage = std::make_unique<WebStorage>(user, user.folder(), cookieFilters(user));
    return *stores.webStorage;
}

// Uses find instead of storesOf, so that asking creates no entry.
bool LoadingStores::hasWebStorage(const User& user) const
{
    auto found = m_stores.find(user.id());
    return found != m_stores.end() && found->second->owner == &user && found->second->webStorage;
}

ServerTrustStore* LoadingStores::serverTrusts(User& user)
{
    return m_serverTrustProvider ? m_serverTrustProvider(user) : nullptr;
}

CookieFilters* LoadingStores::cookieFilters(User& user)
{
    return m_cookieFilterProvider ? m_cookieFilterProvider(user) : nullptr;
}

void LoadingStores::setServerTrustProvider(std::function<ServerTrustStore*(User&)> provider)
{
    m_serverTrustProvider = std::move(provider);
}

void LoadingStores::setCookieFilterProvider(std::function<CookieFilters*(User&)> provider)
{
    m_cookieFilterProvider = std::move(provider);
}

void LoadingStores::releaseStores(User& user)
{
    auto found = m_stores.find(user.id());
    // An older User object with the same id must not release the stores of its successor.
    if (found == m_stores.end() || found->second->owner != &user)
        return;
    auto& stores = *found->second;
    // Flushing has to come before the erase below, which destroys the collections.
    if (stores.certificates)
        stores.certificates->flush();
    if (stores.browserId) {
        stores.browserId->siteSpecific().flush();
        stores.browserId->custom().flush();
    }
    m_stores.erase(found);
}

// Unlike releaseStores, this calls no flush; the providers have to be set again afterwards.
void LoadingStores::reset()
{
    m_stores.clear();
    m_serverTrustProvider = nullptr;
    m_cookieFilterProvider = nullptr;
}

} // namespace vu
