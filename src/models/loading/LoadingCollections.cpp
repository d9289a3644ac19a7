#include "models/loading/LoadingCollections.h"

#include "ui/editors/CollectionIdentifiers.h"
#include "models/loading/CustomBrowserId.h"
#include "models/loading/PerSiteBrowserId.h"
#include "models/loading/BrowserIdManager.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/ProxyExeptionDomainsItemsCollection.h"
#include "users/User.h"

namespace vu {

void registerLoadingCollections()
{
    using C = CollectionIdentifiers;
    C::registerMaker("Certificates", [](User& user) { return C::borrow(LoadingStores::shared().certificates(user)); });
    C::registerMaker(
        "BrowserId", [](User& user) { return C::borrow(LoadingStores::shared().browserId(user).siteSpecific()); });
    C::registerMaker(
        "CustomBrowserIds", [](User& user) { return C::borrow(LoadingStores::shared().browserId(user).custom()); });
    // Made for each screen; it edits the user's settings.
    C::registerMaker(
        "ProxyExceptions", [](User& user) { return std::make_shared<ProxyExeptionDomainsItemsCollection>(user.settings()); });
}

} // namespace vu
