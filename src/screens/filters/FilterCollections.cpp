/*
 * Ties the collection editor's identifiers to factories for the content filtering views. A plain
 * maker builds the list of groups or sets for a user, and a nested maker also takes a position and
 * builds the view of what that one entry holds. The makers must be registered before the editor
 * looks an identifier up.
 */
#include "screens/filters/FilterCollections.h"

#include "models/filters/URLRewriteManager.h"
#include "screens/filters/CustomCookieFilters.h"
#include "screens/filters/CustomFilters.h"
#include "screens/filters/CustomGroup.h"
#include "screens/filters/CustomGroupCookieFilters.h"
#include "screens/filters/ExceptionFilter.h"
#include "screens/filters/ExceptionFilters.h"
#include "screens/filters/StandardFilters.h"
#include "screens/filters/URLRewritesRules.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "users/User.h"

namespace vu {

void registerFilterCollections()
{
    using C = CollectionIdentifiers;
    // The filter groups use two identifiers, one for the list and another for the rules of a
    // group; the other pairs share one.
    C::registerMaker("FilterGroups", [](User& user) { return std::make_shared<CustomFilters>(user); });
    C::registerNestedMaker(
        "UserDefinedFilters", [](User& user, int index) { return std::make_shared<CustomGroup>(user, index); });
    C::registerMaker("ExceptionFilters", [](User& user) { return std::make_shared<ExceptionFilters>(user); });
    C::registerNestedMaker(
        "ExceptionFilters", [](User& user, int index) { return std::make_shared<ExceptionFilter>(user, index); });
    C::registerMaker("StandardFilters", [](User& user) { return std::make_shared<StandardFilters>(user); });
    // The user's rewrite manager is itself the collection, so it is lent out instead of wrapped in
    // a new view.
    C::registerMaker("URLRewrites", [](User& user) { return C::borrow(user.urlRewrites()); });
    C::registerNestedMaker(
        "URLRewrites", [](User& user, int index) { return std::make_shared<URLRewritesRules>(user, index); });
    C::registerMaker("CookieFilters", [](User& user) { return std::make_shared<CustomCookieFilters>(user); });
    C::registerNestedMaker(
        "CookieFilters", [](User& user, int index) { return std::make_shared<CustomGroupCookieFilters>(user, index); });
}

} // namespace vu
