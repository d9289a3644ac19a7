/*
 * Ties two collection names to makers that fetch the collection from whichever user they are
 * called with, so registering needs no user.
 */
#include "addressbar/AddressBarCollections.h"

#include "addressbar/rules/UniversalLinksManager.h"
#include "addressbar/search/SearchEngines.h"
#include "foundation/editors/CollectionIdentifiers.h"
#include "users/User.h"

namespace vu {

void registerAddressBarCollections()
{
    using C = CollectionIdentifiers;
    C::registerMaker("Searches", [](User& user) { return C::borrow(user.searchEngines()); });
    C::registerMaker("UniversalLinks", [](User& user) { return C::borrow(user.universalLinkManager()); });
}

} // namespace vu
