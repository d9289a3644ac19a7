/*
 * Ties two collection identifiers to makers that fetch the list from the given user when called
 * and lend it out, so the user stays its owner.
 */
#include "models/addressbar/AddressBarCollections.h"

#include "models/addressbar/rules/UniversalLinksManager.h"
#include "models/addressbar/search/SearchEngines.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "users/User.h"

namespace vu {

void registerAddressBarCollections()
{
    using C = CollectionIdentifiers;
    C::registerMaker("Searches", [](User& user) { return C::borrow(user.searchEngines()); });
    C::registerMaker("UniversalLinks", [](User& user) { return C::borrow(user.universalLinkManager()); });
}

} // namespace vu
