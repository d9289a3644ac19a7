/*
 * Registers, under fixed names, the makers for three collections that LoadingStores keeps per
 * user.
 */
#include "loading/LoadingCollections.h"

#include "foundation/editors/CollectionIdentifiers.h"
#include "foundation/rules/CustomBrowserId.h"
#include "foundation/rules/PerSiteBrowserId.h"
#include "loading/BrowserIdManager.h"
#include "loading/CertificateManager.h"
#include "loading/LoadingStores.h"

namespace vu {

void registerLoadingCollections()
{
    using C = CollectionIdentifiers;
    // The store is looked up when the maker runs, not at registration. LoadingStores goes on
    // owning the collection, which is why it is passed through borrow.
    C::registerMaker("Certificates", [](User& user) { return C::borrow(LoadingStores::shared().certificates(user)); });
    C::registerMaker(
        "BrowserId", [](User& user) { return C::borrow(LoadingStores::shared().browserId(user).siteSpecific()); });
    C::registerMaker(
        "CustomBrowserIds", [](User& user) { return C::borrow(LoadingStores::shared().browserId(user).custom()); });
}

} // namespace vu
