#include "filters/views/FilterEngineView.h"

#include "filters/CookieFilterManager.h"
#include "filters/FilterManager.h"
#include "filters/URLRewriteManager.h"
#include "users/User.h"

namespace vu {

FilterManager& FilterEngineView::engine() const { return user()->filters(); }

CookieFilterManager& FilterEngineView::cookieFilters() const { return user()->cookieFilters(); }

URLRewriteManager& FilterEngineView::urlRewrites() const { return user()->urlRewrites(); }

} // namespace vu
