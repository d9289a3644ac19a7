// The decision on every navigation the web view asks about, in one ordered pass.

#include "browser/tab/BrowserTabView.h"

#include "models/addressbar/rules/UniversalLinksManager.h"
#include "foundation/url/AppSchemes.h"
#include "foundation/url/SameSite.h"
#include "foundation/url/WebURL.h"
#include "ui/shell/TabServices.h"
#include "foundation/storage/LogFile.h"
#include "models/loading/BrowserIdManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Label.h"
#include "foundation/locale/LocalizedString.h"
#include "ui/controls/ViewConstraints.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

namespace vu {

namespace {

    using platform::NavigationActionPolicy;
    using platform::NavigationType;

    // The blocked page is shown this long after Cancel has gone back, so the tab does not start a
    // new load while the engine is still asking about the old one.
    constexpr double kBlockedPageDelay = 0.05;
    // Used only for a link moved by its bare address. A request sent again with privacy headers is
    // a copy of the engine's own and keeps what that one carried.
    constexpr double kMovedLinkTimeout = 60;

    const char* boolText(bool value) { return value ? "true" : "false"; }

    // The diagnostic lines are built only while someone reads the log.
    template<typename... Arguments>
    void logNavigationStep(fmt::format_string<Arguments...> format, Arguments&&... arguments)
    {
        // Only the formatting is skipped when nobody reads: the arguments are worked out at each
        // call site either way, so they should stay cheap and free of side effects.
        auto& log = LogFile::shared();
        if (log.content())
            log.append(fmt::format(format, std::forward<Arguments>(arguments)...));
    }

    // An address without a scheme gives an empty string, which fails the "http" prefix test of the
    // callers. That test accepts both http and https.
    std::string lowercasedScheme(const platform::URL& url) { return platform::asciiLowercased(url.scheme().value_or("")); }

    // Where a followed link opens by the user's setting for its kind of site.
    URLDestionation linkDestination(std::int64_t setting, bool inBackground)
    {
        // With setting 1, `inBackground` picks between the two kinds of new tab; settings 2 and 3
        // ignore it. Zero and unknown numbers fall through to standard, which leaves the link
        // where the engine wanted it.
        switch (setting) {
        case 3:
            return URLDestionation::askUser;
        case 2:
            return URLDestionation::currentTab;
        case 1:
            return inBackground ? URLDestionation::backgroundTab : URLDestionation::newTab;
        default:
            return URLDestionation::standard;
        }
    }

    int rawValue(URLDestionation destination) { return static_cast<int>(destination); }

} // namespace

bool BrowserTabView::considersPrivacyHeaders(platform::NavigationType type, const platform::URL& target) const
{
    // A load the tab sent again itself (`m_wasRedirected`) already has them, and so is left
    // alone with whatever the page does while it loads.
    return !target.fragment()
        && (type == NavigationType::LinkActivated || type == NavigationType::Reload
            || (type == NavigationType::Other && !m_wasRedirected));
}

// Works out in advance the headers that `decideAfterExceptions` would ask for, so that a load
// started by the tab can carry them from the outset and pass there without being cancelled and
// repeated. The two computations have to stay in step: if they differ, `areCarriedBy` can fail and
// the load is sent a second time. No value means that no headers apply.
std::optional<PrivacyHeaders> BrowserTabView::privacyHeadersForOwnLoad(const platform::URL& target) const
{
    auto* owner = user();
    if (!owner || m_isPurged || !lowercasedScheme(target).starts_with("http")
        || !considersPrivacyHeaders(NavigationType::Other, target))
        return std::nullopt;
    // The engine asks about such a load with the page shown as its source. Universal links
    // count only for links.
    auto currentURL = url();
    // With no page shown there is nothing to compare, and the load counts as going to another
    // site.
    bool isSameSite = currentURL && vu::isSameSite(*currentURL, &target);
    return PrivacyHeaders::forNavigation(owner->settings(), NavigationType::Other, isSameSite, false);
}

// The mark is good for one navigation: a match uses it up, so a second request for the same
// address is no longer the app's. Another address leaves the mark in place for the load still to
// come.
bool BrowserTabView::takeAppLoad(const platform::URL& url)
{
    if (!m_appLoadURL || *m_appLoadURL != url)
        return false;
    m_appLoadURL.reset();
    return true;
}

void BrowserTabView::decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction& action,
    const platform::WebpagePreferences& askedPreferences, platform::NavigationActionDecisionHandler decisionHandler)
{
    // A copy: the engine's preferences belong to its load, which a step below (another load
    // started, the tab closed) may end before the answer goes back.
    auto preferences = askedPreferences;
    // Captures locals by reference, so it may be used only before this method returns. The
    // callbacks below that answer later take their own handler and preferences.
    auto decide = [&](NavigationActionPolicy policy) { decisionHandler(policy, preferences); };
    auto type = action.navigationType;
    auto url = action.request.url();
    // An action without a target frame, as for a link that asks for a new window, is treated as a
    // main frame navigation.
    bool isMainFrame = !action.targetFrame || action.targetFrame->isMainFrame;
    // The main frame test comes first so that a subframe asking for the same address cannot use up
    // the mark.
    bool isAppLoad = isMainFrame && takeAppLoad(url);

    logNavigationStep("");
    logNavigationStep("NavType: {}, URL: {}, SourceIsMain: {}, TargetIsMain: {}", static_cast<int>(type), url.absoluteString(),
        boolText(action.sourceFrame && action.sourceFrame->isMainFrame), boolText(action.targetFrame && action.targetFrame->isMainFrame));
    if (m_wasRedirected)
        restartLoadingFlagsTimer(true);

    if (isMainFrame) {
        // The mark for a page the tab made itself lasts only while the main frame asks for that
        // very address; `isOwnPage` below relies on it.
        if (m_ownPageURL != url)
            m_ownPageURL.reset();
        m_pageHTTPHeaders.reset();
        m_isLoadingMainFrame = true;
        // These types begin a new navigation, so the state left by an earlier resend must not hold
        // back their headers or the user's link setting. Other keeps the flag, since a resent
        // request arrives with that type.
        if (type == NavigationType::LinkActivated || type == NavigationType::BackForward || type == NavigationType::Reload)
            m_wasRedirected = false;
        if (isContextualMenuShown()) {
            if (type == NavigationType::LinkActivated || type == NavigationType::Other || isShowingStartPage()
                || url.scheme() == "web")
                return decide(NavigationActionPolicy::Cancel);
        }
    }

    auto* owner = user();
    // Internal loads are answered before the request block and the exception groups, so neither
    // can stop them. The options are read first and `loadsInternal` is cleared at the end, which
    // makes it count for one navigation.
    if (m_pageLoadOptions.loadsInternal) {
        logNavigationStep("Internal: {} - apply Filters: {}", *m_pageLoadOptions.loadsInternal, boolText(m_pageLoadOptions.applyFilters));
        if (owner && !m_pageLoadOptions.applyFilters) {
            askForPageRuleLists(false, m_pageLoadOptions.mustLoadImages,
                [weak = weakTab(), decisionHandler, preferences](std::string hash) {
                    // The tab may have closed while the lists were prepared. The engine's question
                    // is answered all the same.
                    if (auto tab = weak.lock())
                        tab->m_filterHash = std::move(hash);
                    decisionHandler(NavigationActionPolicy::Allow, preferences);
                });
        } else
            decide(NavigationActionPolicy::Allow);
        recordFrame(action.targetFrame, url);
        m_pageLoadOptions.loadsInternal.reset();
        return;
    }
    if (!m_pageLoadOptions.allowRequests) {
        logNavigationStep("Resource loading temporarily blocked");
        return decide(NavigationActionPolicy::Cancel);
    }
    if (url.absoluteString().empty()) {
        logNavigationStep("Cancel loading resource");
        return decide(NavigationActionPolicy::Cancel);
    }
    auto scheme = url.scheme().value_or("");
    if (scheme.starts_with("x-apple-data-detector"))
        return decide(NavigationActionPolicy::Cancel);
    // A page the tab made itself; the engine may have told of the end of the load it replaces
    // (which clears the loading flags) before it asks about this one.
    bool isOwnPage = isMainFrame && m_ownPageURL == url;
    // `m_isLoadingHTML` covers a single navigation and is cleared here. Such pages skip the
    // exception groups, the headers and the rule lists.
    if (scheme == "about" || m_isLoadingHTML || isOwnPage) {
        m_isLoadingHTML = false;
        return decide(NavigationActionPolicy::Allow);
    }
    // The settings, filters and headers used further on all come from the user, so without one the
    // load goes on as it is.
    if (!owner) {
        logNavigationStep("Load resource without user (preview)");
        recordFrame(action.targetFrame, url);
        return decide(NavigationActionPolicy::Allow);
    }
    // The exception groups answer once the user's filters are read: until then the engine's
    // question waits, never the main loop, and no page loads unfiltered.
    TabServices::current().exceptionDecisionForURL(*owner, url,
        [weak = weakTab(), question = NavigationQuestion { action, preferences, std::move(decisionHandler), isMainFrame,
                               isAppLoad }](int decision) mutable {
            // The question owns everything needed for the answer, so it outlives this call. If the
            // tab is gone by then, the engine still gets its answer, a Cancel.
            if (auto tab = weak.lock())
                tab->decideAfterExceptions(decision, std::move(question));
            else
                question.decisionHandler(NavigationActionPolicy::Cancel, question.preferences);
        });
}

// The second half of the decision, run once the exception groups have answered, possibly much
// later than the engine's question. The steps are ordered: block, download, special address,
// non-web scheme, then headers and destination, and last the load in this web view. Each step that
// settles the matter answers the handler and returns, so it is answered once.
void BrowserTabView::decideAfterExceptions(int exceptionDecision, NavigationQuestion question)
{
    const auto& action = question.action;
    const auto& preferences = question.preferences;
    auto& decisionHandler = question.decisionHandler;
    bool isMainFrame = question.isMainFrame;
    bool isAppLoad = question.isAppLoad;
    auto decide = [&](NavigationActionPolicy policy) { decisionHandler(policy, preferences); };
    auto type = action.navigationType;
    auto url = action.request.url();
    // A load the app started counts as wanted by the user, although the engine saw no gesture for
    // it.
    bool isUserActivated = action.isUserGesture || isAppLoad;
    auto scheme = url.scheme().value_or("");
    auto* owner = user();
    // Looked up again because the user may have gone while the question waited.
    if (!owner) {
        recordFrame(action.targetFrame, url);
        return decide(NavigationActionPolicy::Allow);
    }
    auto& services = TabServices::current();
    auto& settings = owner->settings();

    switch (exceptionDecision) {
    // The load goes on; the option is read further down, when the page's rule lists are asked for.
    case 2:
        m_pageLoadOptions.applyFilters = false;
        logNavigationStep("Filters are disabled (Exception filters)");
        break;
    case 1:
        // An address with this prefix passes a block decision and goes on to the steps below.
        if (scheme.starts_with("nofilters-"))
            break;
        logNavigationStep("Resource blocked (Exception filters)");
        decide(NavigationActionPolicy::Cancel);
        // Only a blocked main frame is replaced by the blocked page; a blocked subframe is just
        // cancelled. The address is captured by value because this method has returned by the time
        // the page is shown.
        if (isMainFrame)
            scheduleAfterDelay(kBlockedPageDelay, [url](BrowserTabView& tab) { tab.showBlockedPage(url); });
        return;
    default:
        break;
    }

    auto sourceURL = action.sourceFrame ? std::optional(action.sourceFrame->request.url()) : this->url();
    auto target = url;
    bool isStartPageLink = false;
    // Links on the start page hold their target inside an app scheme. From here on the steps work
    // with the unwrapped `target` and treat it as a followed link whatever the engine called it,
    // so the user's link settings apply.
    if (isShowingStartPage() && (scheme.starts_with("web") || scheme.starts_with("xfile"))) {
        target = unwrapAppSchemeURL(url);
        type = NavigationType::LinkActivated;
        isStartPageLink = true;
    }

    if (services.shouldDownloadResponse(*owner, target, std::nullopt, nullptr, action.shouldPerformDownload)) {
        logNavigationStep("Resource will download");
        return decide(NavigationActionPolicy::Download);
    }

    // A special address always ends in Cancel; a new load follows only when the result both asks
    // for one and names a replacement. The flag is cleared after `redirect`, so the replacement is
    // decided as a fresh load and can get its own headers.
    if (auto special = handleSpecialAddress(target, sourceURL, type, isMainFrame, isUserActivated)) {
        logNavigationStep("Resource will be redirected to {}", special->replacement ? special->replacement->absoluteString() : "-");
        decide(NavigationActionPolicy::Cancel);
        if (special->load && special->replacement) {
            redirect(*special->replacement);
            m_wasRedirected = false;
        }
        return;
    }

    // Headers, link destinations and rule lists concern web pages only. Other schemes, and every
    // load of a purged tab, are allowed here without them.
    if (!lowercasedScheme(target).starts_with("http") || m_isPurged) {
        logNavigationStep("Resource will load: {} - {}/{}", target.absoluteString(), boolText(m_isLoadingMainFrame), boolText(m_wasRedirected));
        return decide(NavigationActionPolicy::Allow);
    }

    // A missing source counts as another site, which selects "openLinkOtherDomain" and lets the
    // rule for pinned tabs apply.
    bool isSameSite = sourceURL && vu::isSameSite(*sourceURL, &target);
    auto currentURL = this->url();
    // Asked about the page now shown, not about the target of the link.
    bool allowsUniversalLinks = owner->universalLinkManager().allowsUniversalLink(currentURL ? &*currentURL : nullptr);
    logNavigationStep("Universal Link: {}", boolText(allowsUniversalLinks));

    bool inBackground = settings.boolForKey("openTabInBackground", false);
    auto destination = URLDestionation::standard;
    // The setting applies to links followed in the main frame. A resent load is left out, since
    // its destination was chosen the first time. For example, a link to another site with
    // "openLinkOtherDomain" at 1 and "openTabInBackground" on gives `backgroundTab`.
    if (!m_isStateUpdate && m_isLoadingMainFrame && !m_wasRedirected && type == NavigationType::LinkActivated) {
        auto setting = settings.intForKey(isSameSite ? "openLinkSameDomain" : "openLinkOtherDomain").value_or(0);
        if (setting != 0) {
            destination = linkDestination(setting, inBackground);
            logNavigationStep("Open Link in Tab: {}", rawValue(destination));
        }
    }

    std::optional<PrivacyHeaders> headers;
    if (isMainFrame && considersPrivacyHeaders(type, target))
        headers = PrivacyHeaders::forNavigation(settings, type, isSameSite, allowsUniversalLinks);
    if (headers && isAppLoad && headers->areCarriedBy(action.request)) {
        // The tab's own load, made with the headers already: it goes as it is, and what the
        // page does while it loads is decided as after a request sent again.
        headers.reset();
        m_wasRedirected = true;
        logNavigationStep("HTTP Headers already set");
    }
    std::optional<platform::URLRequest> reissued;
    // The engine's request is const and cannot be given headers in place, so a copy is changed and
    // loaded instead while the original is cancelled below. The address is set to `target` because
    // a start page link would otherwise keep its wrapped form.
    if (headers) {
        reissued = action.request;
        reissued->setURL(target);
        headers->applyTo(*reissued);
        if (headers->doNotTrack)
            logNavigationStep("Added HTTP Header for DNT");
        if (headers->sendsPrivacyControl)
            logNavigationStep("Added HTTP Header for GPC");
        if (headers->removesReferrer)
            logNavigationStep("Removed HTTP Referrer");
    }

    // A pinned tab stays on its site: a main frame load to another one moves to a new tab,
    // whatever its type. This overrides the link setting too, so a choice of 2 (`currentTab`)
    // becomes `newTab`, or `backgroundTab` when tabs open in the background.
    if (!isSameSite && !m_isStateUpdate && m_isPinned && destination != URLDestionation::newTab
        && destination != URLDestionation::backgroundTab && isMainFrame) {
        destination = inBackground ? URLDestionation::backgroundTab : URLDestionation::newTab;
        logNavigationStep("Redirection for pinned Tab in new Tab: {}", rawValue(destination));
    }

    if (reissued) {
        decide(NavigationActionPolicy::Cancel);
        // Copied for the log line, since the request is moved away on the next line.
        auto reissuedURL = reissued->url();
        loadAfterDelay(std::move(*reissued), destination);
        if (isStartPageLink && destination != URLDestionation::standard)
            reload(false, false, false, true);
        logNavigationStep("Redirection via URLRequest: {}", reissuedURL.absoluteString());
        return;
    }
    // No headers are needed, but the load cannot go on as asked: it belongs in another place, or
    // the engine holds the wrapped address of a start page link. A new request for `target` takes
    // its place, even with the standard destination.
    if (destination != URLDestionation::standard || isStartPageLink) {
        logNavigationStep("Redirection via URL {} to new Tab: {}", target.absoluteString(), rawValue(destination));
        decide(NavigationActionPolicy::Cancel);
        loadAfterDelay(platform::URLRequest(target, platform::URLRequestCachePolicy::UseProtocolCachePolicy, kMovedLinkTimeout), destination);
        return;
    }

    // From here the web view loads the page itself. The second policy keeps the address in the web
    // view instead of offering it to an app that claims the link.
    auto policy = allowsUniversalLinks ? NavigationActionPolicy::Allow : NavigationActionPolicy::AllowWithoutTryingAppLink;
    logNavigationStep("Open Resource with policy {} ({})", static_cast<int>(policy),
        policy == NavigationActionPolicy::Allow ? "allow" : "allow, block Universal Links");
    if (type == NavigationType::BackForward && target.scheme() == "quickstarter")
        m_pageLoadOptions.reloadWhenFinished = true;
    // Done before the handler is answered, so the page starts under the new settings. Subframes
    // share the web view and leave its configuration alone.
    if (isMainFrame) {
        // Settings changed since the last page (or a browser identity of this site) take effect.
        m_webView->updateConfiguration(
            [&](platform::WebViewConfiguration& configuration) { applyConfigurationSettings(configuration, target); });
        applyWebViewSettings(*m_webView, target);
        m_mustStayInViewHierarchy = false;
    }
    auto changedPreferences = preferences;
    // Without a stored "canUseJavaScript" value, a web page runs with JavaScript off.
    changedPreferences.allowsContentJavaScript
        = target.scheme() == "quickstarter" || settings.boolForKey("canUseJavaScript", false);
    changedPreferences.preferredContentMode = LoadingStores::shared().browserId(*owner).browserIdForURL(target).contentMode;
    // The engine is answered only when the rule lists are ready, so the page does not start
    // without its filters. Everything is captured by value because `question` ends with this
    // method.
    askForPageRuleLists(m_pageLoadOptions.applyFilters, m_pageLoadOptions.mustLoadImages,
        [weak = weakTab(), decisionHandler, policy, changedPreferences, frame = action.targetFrame, target](std::string hash) {
            if (auto tab = weak.lock()) {
                tab->m_filterHash = std::move(hash);
                tab->recordFrame(frame, target);
            }
            logNavigationStep("Load resource {}", target.absoluteString());
            decisionHandler(policy, changedPreferences);
        });
}

void BrowserTabView::askForPageRuleLists(
    bool applyFilters, bool mustLoadImages, std::function<void(std::string)> completion)
{
    // A page waits for its rule lists, which a large list being compiled holds for a while: after a
    // moment the tab says why nothing comes, instead of a blank wait.
    if (m_ruleListRequests++ == 0) {
        // Only the first of several overlapping requests starts the timer. With three frames
        // waiting, the count goes from 0 to 3 with one timer, and the third answer clears it. The
        // timer is set before the lists are asked for, so that even an immediate answer finds it
        // and stops it.
        m_preparingFiltersTimer = platform::RunLoop::main().scheduleTimer(
            platform::RunLoop::Duration(kPreparingFiltersNoticeDelay), [weak = weakTab()] {
                if (auto tab = weak.lock())
                    tab->showPreparingFiltersNotice();
            });
    }
    TabServices::current().ruleListsForPage(*this, applyFilters, mustLoadImages,
        [weak = weakTab(), completion = std::move(completion)](std::string hash) {
            // The last answer ends the wait: dropping the timer keeps the notice from appearing
            // after a quick one, and `std::exchange` empties the member so a later wait can show a
            // new notice.
            if (auto tab = weak.lock(); tab && --tab->m_ruleListRequests == 0) {
                tab->m_preparingFiltersTimer.reset();
                if (auto notice = std::exchange(tab->m_preparingFiltersNotice, nullptr))
                    notice->removeFromSuperview();
            }
            // Runs even when the tab is gone, because the completions passed in hold the engine's
            // decision handler.
            completion(std::move(hash));
        });
}

void BrowserTabView::showPreparingFiltersNotice()
{
    // At most one notice is shown at a time.
    if (m_preparingFiltersNotice)
        return;
    auto notice = std::make_shared<platform::Label>();
    notice->setTranslatesAutoresizingMaskIntoConstraints(false);
    notice->setAccessibilityIdentifier("preparingFiltersNotice");
    notice->setText(localizedString("PreparingFilterLists"));
    // Zero means no limit, so a long translation wraps instead of being cut off.
    notice->setNumberOfLines(0);
    notice->setTextAlignment(platform::TextAlignment::Center);
    notice->setFont(platform::Font::preferredFont(platform::Font::TextStyle::Body));
    notice->setTextColor(platform::Color::secondaryLabel());
    notice->setBackgroundColor(platform::Color::systemBackground());
    // The label has to be in the view tree before it is pinned, since constraints need both views
    // under a common ancestor.
    addSubview(notice);
    pinVertically(*notice, *this, false, 0);
    pinHorizontally(*notice, *this, true, 0);
    // Kept so that `askForPageRuleLists` can remove it when the last answer comes.
    m_preparingFiltersNotice = std::move(notice);
}

} // namespace vu
