/*
 * Looks each store up through the user on every call and keeps no reference; the user must exist,
 * since the pointer is dereferenced directly.
 */
#include "screens/filters/FilterEngineView.h"

#include "models/filters/CookieFilterManager.h"
#include "models/filters/FilterManager.h"
#include "models/filters/URLRewriteManager.h"
#include "users/User.h"

namespace vu {

FilterManager& FilterEngineView::engine() const { return user()->filters(); }

CookieFilterManager& FilterEngineView::cookieFilters() const { return user()->cookieFilters(); }

URLRewriteManager& FilterEngineView::urlRewrites() const { return user()->urlRewrites(); }

} // namespace vu
