// What a tab asks of content filtering, answered by the user's filter engine.

#include "app/AppTabServices.h"

#include "browser/tab/BrowserTabView.h"
#include "models/filters/FilterListFile.h"
#include "models/filters/FilterManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/ViewController.h"
#include "platform/web/ContentWorld.h"
#include "platform/web/WebView.h"
#include "users/User.h"

namespace vu {

// Completion is called at once with an empty string when the tab has no user; otherwise the user's
// filter engine takes it over.
void AppTabServices::ruleListsForPage(
    BrowserTabView& tab, bool applyFilters, bool mustLoadImages, std::function<void(std::string)> completion)
{
    auto* user = tab.user();
    if (!user) {
        completion({});
        return;
    }
    // Held weakly, so a pending request does not keep the content controller of a closed page
    // alive. For a tab without a web view it stays empty, and the lists are asked for all the
    // same.
    std::weak_ptr<platform::UserContentController> controller;
    if (auto* webView = tab.webView())
        controller = webView->configuration().userContentController();
    user->filters().ruleListsForPage(
        applyFilters, mustLoadImages, tab.filterHash(), std::move(controller), std::move(completion));
}

// The decision reaches the tab as the plain number of its ExceptionDecision value.
void AppTabServices::exceptionDecisionForURL(User& user, const platform::URL& url, std::function<void(int)> completion)
{
    user.filters().exceptionDecisionForURL(url.absoluteString(),
        [completion = std::move(completion)](ExceptionDecision decision) { completion(static_cast<int>(decision)); });
}

// Nullopt and an empty list are different answers: the first is passed on when the engine itself
// returns nothing. Otherwise the identifiers are dropped and the script texts keep the order in
// which the engine listed them.
std::optional<std::vector<std::string>> AppTabServices::scriptFiltersForURL(User& user, const platform::URL& url)
{
    auto filters = user.filters().scriptFiltersForURL(url.absoluteString());
    if (!filters)
        return std::nullopt;
    std::vector<std::string> scripts;
    for (auto& [identifier, script] : *filters)
        scripts.push_back(std::move(script));
    return scripts;
}

void AppTabServices::applyProceduralFilters(BrowserTabView& tab)
{
    auto* user = tab.user();
    auto address = tab.url();
    if (!user || !address)
        return;
    // The callback holds the tab weakly, so a script that arrives after the tab is gone is
    // dropped. Scripts run in the default client world, apart from the page's own script
    // variables.
    user->filters().applyProceduralFilters(*address, [weak = tab.weakTab()](const std::string& script) {
        if (auto live = weak.lock())
            live->evaluateJavaScript(script, std::nullopt, platform::ContentWorld::defaultClient());
    });
}

// The vu:: prefix is needed: without it the name would find this member, which would call itself
// without end.
bool AppTabServices::isFilterListFile(const platform::URL& file) { return vu::isFilterListFile(file); }

// Runs in two steps: the list is downloaded, then reportListDownload tells the user how it went.
// Completion gets the answer of the second step, so it is called only after the report.
void AppTabServices::downloadFilterList(User& user, const platform::URL& url, const std::string& title,
    platform::ViewController* presenter, std::function<void(bool)> completion)
{
    auto& filters = user.filters();
    filters.showProgress(localizedString("DownloadingFilter"), presenter);
    // The download may outlast the screen that asked for it.
    std::weak_ptr<platform::Responder> weakPresenter;
    if (presenter)
        weakPresenter = presenter->weak_from_this();
    // An empty title is passed as nullopt, which leaves the engine without a given title instead
    // of with a blank one.
    filters.downloadFilterList(url, title.empty() ? std::nullopt : std::optional(title), 0, true,
        [weak = user.weakUser(), weakPresenter, completion = std::move(completion)](bool imported) {
            // The user may be gone when the download ends. Completion then gets false, even if the
            // list was imported, and nothing is reported on screen.
            auto anchor = weak.lock();
            if (!anchor) {
                completion(false);
                return;
            }
            // Becomes null when there was no presenter or its screen has gone, and the report is
            // then made without one. The cast down from Responder holds because the weak pointer
            // was only ever set from a ViewController.
            auto presenter = weakPresenter.lock();
            (*anchor)->filters().reportListDownload(
                imported, [completion](int, bool failed) { completion(!failed); },
                static_cast<platform::ViewController*>(presenter.get()));
        });
}

// Completion gets nullopt for success and a message to show for a failure, so the presence of a
// string is the sign of an error.
void AppTabServices::importFilters(User& user, const platform::Data& data, const std::string& name,
    std::function<void(std::optional<std::string>)> completion)
{
    user.filters().importFilters(data, name, std::nullopt, std::nullopt, true, std::nullopt,
        FilterManager::kReadExpiryFlag | FilterManager::kEnabledFlag,
        [weak = user.weakUser(), completion = std::move(completion)](bool imported) {
            if (imported) {
                completion(std::nullopt);
                return;
            }
            // Said as the engine knows it (filters too large to be kept), else as a failed import.
            auto anchor = weak.lock();
            // Two things can be absent here: the user, which leaves the pointer null, and the
            // engine's message, which leaves the optional empty. Both are tested before the double
            // dereference, and either one leads to the general text.
            auto* failure = anchor ? &(*anchor)->filters().importFailure() : nullptr;
            completion(failure && *failure ? **failure : localizedString("FilterImportFailed"));
        });
}

} // namespace vu
