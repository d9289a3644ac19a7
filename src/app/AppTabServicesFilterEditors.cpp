// What a tab asks of URL rewriting and the filter editors, answered by the user's rule sets.

#include "app/AppTabServices.h"

#include "screens/filters/HideElementSelectionController.h"
#include "models/filters/URLRewriteManager.h"
#include "users/User.h"

namespace vu {

// The occasion is cast without a range check, so callers must pass the number of a
// URLRewriteOccasion. Nullopt means that no rule changed the address and the caller goes on with
// its own.
std::optional<platform::URL> AppTabServices::rewriteURL(User& user, const platform::URL& url, int occasion)
{
    auto [rewritten, changed] = user.urlRewrites().rewriteURL(url, static_cast<URLRewriteOccasion>(occasion));
    if (!changed)
        return std::nullopt;
    return rewritten;
}

bool AppTabServices::hasRewriteRules(User& user, const platform::URL& url, int occasion)
{
    return user.urlRewrites().hasRulesForURL(url, static_cast<URLRewriteOccasion>(occasion));
}

// The handlers come by value because both callbacks are moved out of them into the controller,
// which is returned to the caller to present.
std::shared_ptr<platform::ViewController> AppTabServices::makeHideElementSelectionController(
    int value, int count, HideElementType defaultHideMode, HideElementPanelHandlers handlers)
{
    return HideElementSelectionController::make(
        value, count, defaultHideMode, std::move(handlers.select), std::move(handlers.finished));
}

} // namespace vu
