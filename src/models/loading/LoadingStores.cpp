#include "models/loading/LoadingStores.h"

#include "models/loading/BrowserIdManager.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/WebStorage.h"
#include "users/User.h"

namespace vu {

struct LoadingStores::Stores {
    std::weak_ptr<User*> owner;

    bool belongsTo(const User& user) const
    {
        auto anchor = owner.lock();
        return anchor && *anchor == &user;
    }
    std::unique_ptr<BrowserIdManager> browserId;
    std::unique_ptr<CertificateManager> certificates;
    std::unique_ptr<WebStorage> webStorage;
};

LoadingStores::LoadingStores() = default;
LoadingStores::~LoadingStores() = default;

LoadingStores& LoadingStores::shared()
{
    static LoadingStores stores;
    return stores;
}

LoadingStores::Stores& LoadingStores::storesOf(const User& user)
{
    // The stores of users that are gone hold a dangling user: they go first.
    std::erase_if(m_stores, [](auto& entry) { return entry.second->owner.expired(); });
    auto& stores = m_stores[user.id()];
    if (!stores || !stores->belongsTo(user)) {
        stores = std::make_unique<Stores>();
        stores->owner = user.weakUser();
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
    if (!stores.webStorage)
        stores.webStorage = std::make_unique<WebStorage>(user, user.folder(), cookieFilters(user));
    return *stores.webStorage;
}

bool LoadingStores::hasWebStorage(const User& user) const
{
    auto found = m_stores.find(user.id());
    return found != m_stores.end() && found->second->belongsTo(user) && found->second->webStorage;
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

void LoadingStores::flushStores(User& user)
{
    auto found = m_stores.find(user.id());
    if (found == m_stores.end() || !found->second->belongsTo(user))
        return;
    auto& stores = *found->second;
    if (stores.certificates)
        stores.certificates->flush();
    if (stores.browserId)
        stores.browserId->flush();
}

void LoadingStores::discardStores(User& user)
{
    if (auto found = m_stores.find(user.id()); found != m_stores.end() && found->second->belongsTo(user))
        m_stores.erase(found);
}

void LoadingStores::reset()
{
    m_stores.clear();
    m_serverTrustProvider = nullptr;
    m_cookieFilterProvider = nullptr;
}

} // namespace vu
