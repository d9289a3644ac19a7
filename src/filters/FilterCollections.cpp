#include "filters/FilterCollections.h"

#include "filters/URLRewriteManager.h"
#include "filters/views/CustomCookieFilters.h"
#include "filters/views/CustomFilters.h"
#include "filters/views/CustomGroup.h"
#include "filters/views/CustomGroupCookieFilters.h"
#include "filters/views/ExceptionFilter.h"
#include "filters/views/ExceptionFilters.h"
#include "filters/views/StandardFilters.h"
#include "filters/views/URLRewritesRules.h"
#include "foundation/editors/CollectionIdentifiers.h"
#include "users/User.h"

namespace vu {

void registerFilterCollections()
{
    using C = CollectionIdentifiers;
    C::registerMaker("FilterGroups", [](User& user) { return std::make_shared<CustomFilters>(user); });
    C::registerNestedMaker(
        "UserDefinedFilters", [](User& user, int index) { return std::make_shared<CustomGroup>(user, index); });
    C::registerMaker("ExceptionFilters", [](User& user) { return std::make_shared<ExceptionFilters>(user); });
    C::registerNestedMaker(
        "ExceptionFilters", [](User& user, int index) { return std::make_shared<ExceptionFilter>(user, index); });
    C::registerMaker("StandardFilters", [](User& user) { return std::make_shared<StandardFilters>(user); });
    C::registerMaker("URLRewrites", [](User& user) { return C::borrow(user.urlRewrites()); });
    C::registerNestedMaker(
        "URLRewrites", [](User& user, int index) { return std::make_shared<URLRewritesRules>(user, index); });
    C::registerMaker("CookieFilters", [](User& user) { return std::make_shared<CustomCookieFilters>(user); });
    C::registerNestedMaker(
        "CookieFilters", [](User& user, int index) { return std::make_shared<CustomGroupCookieFilters>(user, index); });
}

} // namespace vu
