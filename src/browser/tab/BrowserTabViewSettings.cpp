// The user's settings applied to the configuration and the web view, and the page tools that
// act on the shown page: text size, source view, reader, modules, dark mode, data detectors and
// find in page.

#include "browser/tab/BrowserTabView.h"

#include "users/ContainerFilePaths.h"
#include "browser/tab/BrowserTabController.h"
#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "models/siterules/TextSizeManager.h"
#include "foundation/text/HTMLEntities.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "foundation/text/WildcardMatch.h"
#include "models/loading/BrowserIdManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/UserContentController.h"
#include "platform/web/UserScript.h"
#include "platform/web/WebViewConfiguration.h"
#include "screens/siterules/PageSearchViewController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    // Installed scripts carry no identifier, so they are found again by how their source begins. A
    // script added for one of these settings must start with its prefix, or the next change could
    // not remove it.
    constexpr std::string_view kDoNotTrackPrefix = "navigator.doNotTrack";
    constexpr std::string_view kGlobalPrivacyControlPrefix = "navigator.globalPrivacyControl";
    // A JavaScript comment put in front of the script only to recognise it. The line break is
    // essential: without it the script's first line would become part of the comment.
    constexpr std::string_view kTextSelectMarker = "//VuredUvarazTextSelect\n";
    constexpr double kFindSessionCheckInterval = 1.0;

    // A setting that was never stored counts as off.
    bool settingBool(const Settings& settings, std::string_view key) { return settings.boolForKey(key, false); }

    std::int64_t settingInt(const Settings& settings, std::string_view key)
    {
        return settings.intForKey(key).value_or(0);
    }

    // Both the content mode of the configuration and the user agent of the web view come from
    // here, so for the same address they describe the same browser.
    BrowserIdInfo browserIdentity(User& user, const std::optional<platform::URL>& address)
    {
        auto& identities = LoadingStores::shared().browserId(user);
        if (address)
            return identities.browserIdForURL(*address);
        return identities.userAgent(identities.defaultBrowserId());
    }

    platform::UserScript pageWorldScript(std::string source, platform::UserScriptInjectionTime time)
    {
        // The page's world is needed because values set on navigator in another world would not be
        // seen by the page's own scripts.
        return platform::UserScript(std::move(source), time, false, platform::ContentWorld::page());
    }

    bool hostMatchesAny(const std::string& host, const std::vector<std::string>& patterns)
    {
        // One matching pattern is enough; an empty list matches no host.
        return std::ranges::any_of(patterns, [&](const std::string& pattern) { return wildcardMatch(host, pattern); });
    }

} // namespace

// Returns the first match only, or nullopt if no script begins with the prefix.
std::optional<std::size_t> userScriptIndex(const std::vector<platform::UserScript>& scripts, std::string_view prefix)
{
    for (std::size_t index = 0; index < scripts.size(); ++index) {
        if (scripts[index].source().starts_with(prefix))
            return index;
    }
    return std::nullopt;
}

// MARK: - Settings on the configuration and the web view

void BrowserTabView::applyConfigurationSettings(
    platform::WebViewConfiguration& configuration, const std::optional<platform::URL>& address)
{
    configuration.setAllowsAirPlayForMediaPlayback(true);
    configuration.setSuppressesIncrementalRendering(false);
    configuration.setAllowsInlineMediaPlayback(true);
    configuration.setAllowsPictureInPictureMediaPlayback(true);
    configuration.preferences().isSiteSpecificQuirksModeEnabled = true;
    configuration.preferences().isElementFullscreenEnabled = true;

    auto* owner = user();
    // Without a user only the fixed values above are set; the remaining options and the privacy
    // scripts are left untouched.
    if (!owner)
        return;
    const auto& settings = owner->settings();
    configuration.setMediaTypesRequiringUserActionForPlayback(settingBool(settings, "pageCanAutoplayVideo")
            ? platform::AudiovisualMediaTypes::None
            : platform::AudiovisualMediaTypes::All);
    // The setting is inverted: when pages may not disable zooming, the scale limits they declare
    // are ignored.
    configuration.setIgnoresViewportScaleLimits(!settingBool(settings, "pageCanDisableZoom"));
    auto& preferences = configuration.preferences();
    preferences.minimumFontSize = static_cast<double>(settingInt(settings, "minFontSize"));
    preferences.javaScriptCanOpenWindowsAutomatically = settingBool(settings, "canUseJavaScript");
    preferences.isFraudulentWebsiteWarningEnabled = settingBool(settings, "malwareWarning");

    // Each enabled kind sets its own bit, so they combine freely; with none enabled the mask stays
    // 0 and nothing is detected.
    unsigned detectors = 0;
    if (settingBool(settings, "detectPhoneNumbers"))
        detectors |= static_cast<unsigned>(platform::DataDetectorTypes::PhoneNumber);
    if (settingBool(settings, "detectURLs"))
        detectors |= static_cast<unsigned>(platform::DataDetectorTypes::Link);
    if (settingBool(settings, "detectAddresses"))
        detectors |= static_cast<unsigned>(platform::DataDetectorTypes::Address);
    if (settingBool(settings, "detectCalendar"))
        detectors |= static_cast<unsigned>(platform::DataDetectorTypes::CalendarEvent);
    configuration.setDataDetectorTypes(static_cast<platform::DataDetectorTypes>(detectors));

    preferences.isTextInteractionEnabled = settingBool(settings, "showTextSelectionMenu");
    configuration.setUpgradeKnownHostsToHTTPS(settingBool(settings, "upgradeKnownHostsToHTTPS"));
    preferences.shouldPrintBackgrounds = settingBool(settings, "printBackgrounds");
    // Limits a stored number before it is cast: 7 becomes 2 and -1 becomes 0, so the cast never
    // sees a value outside 0 to 2.
    auto policy = std::clamp<std::int64_t>(settingInt(settings, "inactiveTabSchedulingPolicy"), 0, 2);
    preferences.inactiveSchedulingPolicy = static_cast<platform::InactiveSchedulingPolicy>(policy);

    configuration.defaultWebpagePreferences().preferredContentMode = browserIdentity(*owner, address).contentMode;
    configuration.defaultWebpagePreferences().allowsContentJavaScript = settingBool(settings, "canUseJavaScript");

    applyPrivacyScripts(configuration, settings);
}

void BrowserTabView::applyPrivacyScripts(platform::WebViewConfiguration& configuration, const Settings& settings)
{
    auto doNotTrack = static_cast<int>(settingInt(settings, "doNotTrack"));
    bool doNotSell = settingBool(settings, "doNotSell");
    bool canDisableTextSelection = settingBool(settings, "pageCanDisableTextSelection");
    // The tab remembers the values it applied last. While all three are the same the script list
    // is left alone, which avoids taking it apart and rebuilding it each time the settings are
    // applied.
    if (m_dnt == doNotTrack && m_dns == doNotSell && m_disableText == canDisableTextSelection)
        return;
    m_dnt = doNotTrack;
    m_dns = doNotSell;
    m_disableText = canDisableTextSelection;

    auto& controller = *configuration.userContentController();
    // This is a copy, which the rebuild below depends on: it still holds the scripts after the
    // controller has been emptied.
    auto scripts = controller.userScripts();
    std::vector<std::size_t> removed;
    std::vector<platform::UserScript> added;
    using Time = platform::UserScriptInjectionTime;

    // An installed script is always marked for removal, even if the setting stays on, because its
    // text may have to change, for instance from "0" to "1".
    if (auto index = userScriptIndex(scripts, kDoNotTrackPrefix))
        removed.push_back(*index);
    // When off, no script is added at all, so the page sees the engine's own value. Otherwise it
    // is given the text "1" for disallowing tracking and "0" for any other choice.
    if (doNotTrack != static_cast<int>(DoNotTrackType::off)) {
        bool disallow = doNotTrack == static_cast<int>(DoNotTrackType::disallowTracking);
        added.push_back(pageWorldScript(
            std::string(kDoNotTrackPrefix) + " = \"" + (disallow ? "1" : "0") + "\"", Time::AtDocumentStart));
    }
    if (auto index = userScriptIndex(scripts, kGlobalPrivacyControlPrefix))
        removed.push_back(*index);
    // When the setting is off the property is not set to false; the script is simply absent.
    if (doNotSell)
        added.push_back(pageWorldScript(std::string(kGlobalPrivacyControlPrefix) + " = true", Time::AtDocumentStart));
    if (auto index = userScriptIndex(scripts, kTextSelectMarker))
        removed.push_back(*index);
    // Inverted again: the script is needed when pages may not disable text selection. If the
    // resource cannot be found, none is added.
    if (!canDisableTextSelection) {
        if (auto source = scriptResource("textselect"))
            added.push_back(pageWorldScript(std::string(kTextSelectMarker) + *source, Time::AtDocumentEnd));
    }

    // The controller is emptied as a whole and the scripts to keep are put back in their old
    // order. With five scripts and 1 and 3 marked, 0, 2 and 4 return. If nothing is marked, the
    // list is not disturbed.
    if (!removed.empty()) {
        controller.removeAllUserScripts();
        for (std::size_t index = 0; index < scripts.size(); ++index) {
            if (std::ranges::find(removed, index) == removed.end())
                controller.addUserScript(scripts[index]);
        }
    }
    // New scripts go to the end, after those that were kept.
    for (auto& script : added)
        controller.addUserScript(std::move(script));
}

void BrowserTabView::applyWebViewSettings(platform::WebView& webView, const std::optional<platform::URL>& address)
{
    auto* owner = user();
    std::optional<std::string> userAgent;
    if (owner)
        userAgent = browserIdentity(*owner, address).userAgent;
    // Without a user no value is passed, which leaves the engine with its own user agent.
    webView.setCustomUserAgent(std::move(userAgent));
    webView.setAllowsLinkPreview(true);
    webView.setAllowsBackForwardNavigationGestures(owner ? settingBool(owner->settings(), "swipeNavigation") : true);
    // Without a user a page may bring up the keyboard by itself; with one, it may do so only if
    // the setting allows it.
    webView.setKeyboardDisplayRequiresUserAction(owner && !settingBool(owner->settings(), "pageCanSetFocus"));
    // A missing value reads as 0, so fast scrolling is the default for a user, while a tab without
    // a user scrolls at the normal rate.
    bool fastScrolling = owner && settingInt(owner->settings(), "scrolling") == 0;
    webView.scrollView().setDecelerationRate(
        fastScrolling ? platform::ScrollView::kDecelerationRateFast : platform::ScrollView::kDecelerationRateNormal);
    // A pull needs the page to give at its edges even where it fits the view.
    if (owner && settingBool(owner->settings(), "pullToSwitchTabs"))
        webView.scrollView().setAlwaysBounceHorizontal(true);
    if (owner && settingBool(owner->settings(), "pullToReload"))
        webView.scrollView().setAlwaysBounceVertical(true);
    applyDragSupport();
}

void BrowserTabView::applyDragSupport()
{
    auto* owner = user();
    // The choice is kept in the tab even while there is no web view to receive it.
    m_supportsDrag = owner && settingBool(owner->settings(), "supportDragForBrowser");
    if (m_webView)
        m_webView->setDragEnabled(m_supportsDrag);
}

// MARK: - Text size

int BrowserTabView::textSize() const
{
    auto address = url();
    auto* owner = user();
    // Sizes are stored by address for a user, so without either of them the default size applies.
    if (!address || !owner)
        return static_cast<int>(TextSizeManager::kDefaultSize);
    return static_cast<int>(owner->textSizes().textSize(*address));
}

void BrowserTabView::setTextSize(int percent)
{
    auto address = url();
    // Without an address there is nothing to store the size under, and the zoom is left as it is
    // too.
    if (!address)
        return;
    if (auto* owner = user())
        owner->textSizes().setTextSize(percent, *address);
    // The size is a percentage and the zoom a factor: 125 becomes 1.25. Dividing by 100.0 keeps
    // the fraction that an integer division would drop.
    if (m_webView)
        m_webView->setPageZoom(percent / 100.0);
}

// Changes only the zoom and stores nothing, unlike setTextSize. With useStored the percent passed
// in is ignored in favour of the size stored for the current address.
void BrowserTabView::applyTextSize(int percent, bool useStored)
{
    if (useStored)
        percent = textSize();
    if (m_webView)
        m_webView->setPageZoom(percent / 100.0);
}

// MARK: - Page tools

void BrowserTabView::showSourceCode(std::function<void(std::optional<std::string>)> completion)
{
    // The title comes from the page, so its markup is escaped before it becomes part of the
    // heading. The string literal below is a second, separate layer that protects the script.
    auto heading = localizedString("SourceCode") + " -- " + escapingHTML(title());
    // The heading travels as a string literal, so no title can end it and run as a script.
    evaluateJavaScript("showTintedSource(" + javaScriptStringLiteral(heading) + ")", std::nullopt,
        platform::ContentWorld::defaultClient(),
        [completion = std::move(completion)](platform::Expected<platform::Value> result) {
            // A failed script and a result that is not a string look the same to the caller: both
            // arrive as nullopt.
            if (result && result->string())
                completion(*result->string());
            else
                completion(std::nullopt);
        });
}

// No list at all means that the script runs on every page, even one without a host; an empty list
// means that it runs on none.
void BrowserTabView::evaluateScriptIfHostMatches(
    std::string script, const std::optional<std::vector<std::string>>& patterns)
{
    auto address = url();
    auto host = address ? address->host() : std::nullopt;
    // A script limited to some sites never runs on a page without a host (a file, about:blank).
    if (patterns && (!host || patterns->empty() || !hostMatchesAny(*host, *patterns)))
        return;
    evaluateJavaScript(std::move(script), std::nullopt, platform::ContentWorld::defaultClient());
}

void BrowserTabView::startReaderMode()
{
    auto* owner = user();
    if (!owner)
        return;
    // Without the script nothing is started and the reader flag stays as it was.
    auto source = scriptResource("reader");
    if (!source)
        return;
    const auto& settings = owner->settings();
    // The arguments are integers, so they can be joined into the call without quoting. With none
    // of the settings stored it reads "ReaderView(0,0,0,0);".
    auto call = "ReaderView(" + std::to_string(settingInt(settings, "readerColor")) + ","
        + std::to_string(settingInt(settings, "readerFontSize")) + ","
        + std::to_string(settingInt(settings, "readerSpeed")) + "," + std::to_string(settingInt(settings, "readerFont"))
        + ");";
    // Source and call go in one evaluation, so the function is defined by the time it is called.
    // This runs in the page's world, unlike the other page tools here.
    evaluateJavaScript(*source + "\n\n" + call, std::nullopt, platform::ContentWorld::page());
    // The reader page's controls may now store their settings, until the next page starts loading.
    m_isReaderModeRunning = true;
}

void BrowserTabView::runAutorunModules()
{
    auto* owner = user();
    if (!owner)
        return;
    for (auto& module : TabServices::current().autorunScripts(*owner)) {
        // A module without a domain list runs on any page, and its address is not even looked up.
        if (module.domains) {
            // When the web view is missing or has no address, m_crashURL is used in its place.
            auto address = m_webView && m_webView->url() ? m_webView->url() : m_crashURL.get();
            if (!address)
                continue;
            auto host = fileURLForCurrentContainer(*address, owner).host();
            // Skips just this module; the ones after it are still considered. An empty list
            // matches no page.
            if (!host || module.domains->empty() || !hostMatchesAny(*host, *module.domains))
                continue;
        }
        // Moving the source out is fine because the module is not used again after this.
        evaluateJavaScript(std::move(module.source), std::nullopt, platform::ContentWorld::defaultClient());
    }
}

void BrowserTabView::applyDarkMode()
{
    auto address = url();
    auto* owner = user();
    if (!address || !owner)
        return;
    // No script for this user and address means that the page is left as it is.
    if (auto script = TabServices::current().darkModeScript(*owner, *address))
        evaluateJavaScript(std::move(*script), std::nullopt, platform::ContentWorld::defaultClient());
}

void BrowserTabView::dataDetectorInfo(
    std::optional<std::string> element, std::function<void(std::string type, std::string text)> completion)
{
    // Cleared first, so that a failed lookup cannot leave the details of an earlier element
    // behind.
    m_dataDetector.reset();
    // Here and at the early returns below completion is not called, so a caller must not wait for
    // it.
    if (!element)
        return;
    // Only one leading pair of slashes is dropped: "//abc" is looked up as "abc".
    if (element->starts_with("//"))
        element->erase(0, 2);
    std::weak_ptr<BrowserTabView> weak = weakTab();
    evaluateJavaScript("dataDetectorInfo(" + javaScriptStringLiteral(*element) + ")", std::nullopt,
        platform::ContentWorld::defaultClient(),
        [weak, completion = std::move(completion)](platform::Expected<platform::Value> result) {
            const auto* entries = result ? result->array() : nullptr;
            if (!entries || entries->empty())
                return;
            const auto* first = (*entries)[0].dictionary();
            // The first entry decides the type for the whole result. Without a readable type
            // there, the lookup ends.
            const auto* type = first ? platform::find(*first, "type") : nullptr;
            if (!type || !type->string())
                return;
            std::string joined;
            for (const auto& entry : *entries) {
                const auto* fields = entry.dictionary();
                if (!fields)
                    continue;
                const auto* entryType = platform::find(*fields, "type");
                const auto* text = platform::find(*fields, "text");
                // Entries of another type or without text are passed over. If the entries are a
                // phone "12", a link "x" and a phone "34", the result is the phone type with "12,
                // 34".
                if (!entryType || entryType->stringValue() != *type->string() || !text || !text->string()
                    || text->string()->empty())
                    continue;
                if (!joined.empty())
                    joined += ", ";
                joined += *text->string();
            }
            if (joined.empty())
                return;
            // Stored before completion runs, so the callback can already rely on it. If the tab is
            // gone only this step is skipped, and completion still gets the result.
            if (auto tab = weak.lock())
                tab->m_dataDetector = std::make_pair(*type->string(), joined);
            completion(*type->string(), joined);
        });
}

// MARK: - Find in page

void BrowserTabView::startFindInPage(platform::View* sourceView)
{
    // The web view is created if need be, as the search needs one to act on.
    auto* interaction = ensureWebView() ? m_webView->findInteraction() : nullptr;
    if (!interaction) {
        // The engine cannot step through matches: the page script marks them, driven by the bar.
        auto pane = browserController();
        PageSearchViewController::present(*this, pane ? pane->presentingViewController() : nullptr, sourceView);
        return;
    }
    std::string term;
    auto* owner = user();
    // The last search term is offered only outside private browsing; otherwise the bar opens with
    // an empty field.
    if (!m_isPrivate && owner && !settingBool(owner->settings(), "privateMode"))
        term = TabServices::current().latestSearchTerm(*owner).value_or("");
    auto& find = *interaction;
    find.setSearchText(term);
    find.presentFindNavigator();
    // Resumes only if the term is the one the last session ended with. With a stored position of
    // 2, the first findNext shows match 0 and the loop's two steps lead to match 2.
    if (term == m_findSessionSearchTerm && m_findSessionIndex > 0) {
        // The bar comes up with no match shown: the first step shows the first match, the one
        // the stored position counts from, and as many steps as it counts lead back to where
        // the last search stopped.
        find.findNext();
        for (; m_findSessionIndex > 0; --m_findSessionIndex)
            find.findNext();
    }
    m_findSessionSearchTerm = term;
    // Marks the position as unknown until trackFindSession reads one, so an old position is not
    // applied to a new search.
    m_findSessionIndex = -1;
    trackFindSession();
}

void BrowserTabView::trackFindSession()
{
    auto* interaction = m_webView ? m_webView->findInteraction() : nullptr;
    if (!interaction)
        return;
    auto& find = *interaction;
    // Read before the visibility check, so the position is still picked up in the round that finds
    // the bar closed. If no match is highlighted, the last known position stays.
    if (auto index = find.highlightedResultIndex())
        m_findSessionIndex = *index;
    if (find.isFindNavigatorVisible()) {
        std::weak_ptr<BrowserTabView> weak = weakTab();
        // The closing of the bar is noticed by polling: each check that finds it open arms the
        // next one, a second later. The weak reference lets the tab go away in between.
        m_findSessionTimer
            = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kFindSessionCheckInterval), [weak] {
                  if (auto tab = weak.lock())
                      tab->trackFindSession();
              });
        return;
    }
    m_findSessionTimer.reset();
    auto* owner = user();
    const auto& text = find.searchText();
    // Private sessions and empty searches leave no trace in the stored terms.
    if (m_isPrivate || !owner || settingBool(owner->settings(), "privateMode") || text.empty())
        return;
    // Kept for startFindInPage, which compares it with the term it offers before it steps back to
    // the stored position.
    m_findSessionSearchTerm = text;
    TabServices::current().addSearchTerm(*owner, text);
}

} // namespace vu
