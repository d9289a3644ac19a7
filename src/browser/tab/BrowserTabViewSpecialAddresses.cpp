// Addresses the tab does not simply load: the app's wrapper schemes, rewritten addresses, App
// Store, filter and module links, feeds, and the schemes only another app opens.

#include "browser/tab/BrowserTabView.h"

#include "foundation/url/AppSchemes.h"
#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabController.h"
#include "browser/tab/TabSchemes.h"
#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/LogFile.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/ui/Application.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    constexpr std::string_view kAppLaunchErrorPrefix = "AppLaunchError";
    constexpr double kFeedPageDelay = 0.05;

    std::string specialAddressScheme(const platform::URL& url) { return platform::asciiLowercased(url.scheme().value_or("")); }

    void logSpecialAddress(std::string_view text)
    {
        auto& log = LogFile::shared();
        if (log.content())
            log.append(text);
    }

} // namespace

std::optional<BrowserTabView::SpecialAddressOutcome> BrowserTabView::handleSpecialAddress(
    const platform::URL& url, const std::optional<platform::URL>&, platform::NavigationType type, bool isMainFrame,
    bool isUserActivated)
{
    using Outcome = SpecialAddressOutcome;
    // A replacement address is examined once when it comes back; later returns go their way.
    if (m_redirectedURL && *m_redirectedURL == url) {
        if (m_redirectedURLCount++ >= 1)
            return std::nullopt;
    } else if (isMainFrame)
        m_rewriteCount = 0;

    auto scheme = specialAddressScheme(url);
    if (hasWrappedScheme(url)) {
        // Only the app and the person using it may unwrap: a page must not load an address
        // without filters (or in the app's name) through a frame or a script.
        if (!isMainFrame || !isUserActivated) {
            logSpecialAddress("Wrapped address refused: not a main-frame load the user asked for");
            return Outcome { false, std::nullopt };
        }
        auto unwrapped = unwrapAppSchemeURL(url);
        if (scheme.starts_with("nofilters-")) {
            m_pageLoadOptions.applyFilters = false;
            m_pageLoadOptions.loadsInternal = unwrapped.absoluteString();
        }
        return Outcome { true, unwrapped };
    }

    auto* owner = user();
    if (!owner)
        return std::nullopt;
    auto& settings = owner->settings();

    if (isMainFrame && (type == platform::NavigationType::Other || type == platform::NavigationType::LinkActivated)
        && scheme.starts_with("http") && m_rewriteCount < kMaximumRewrites) {
        if (auto rewritten = TabServices::current().rewriteURL(*owner, url, 1); rewritten && *rewritten != url) {
            ++m_rewriteCount;
            return Outcome { true, *rewritten };
        }
    }

    if (isAppStoreURL(url)) {
        if (isUserActivated) {
            switch (settings.pageCanOpenAppStoreLinks()) {
            case 1:
                openInOtherApp(url, "CouldNotLaunchApp");
                break;
            case 2:
                showAppStoreProduct(url);
                break;
            default:
                break;
            }
        }
        return Outcome { true, std::nullopt };
    }

    if (isFilterSubscriptionURL(url))
        return startFilterSubscription(url) ? std::optional(Outcome { true, std::nullopt }) : std::nullopt;
    if (isFilterScheme(url) || isModuleScheme(url))
        return startFileInstall(url, isModuleScheme(url)) ? std::optional(Outcome { false, std::nullopt }) : std::nullopt;

    bool handsOver = scheme == "mailto" || scheme == "sms" || scheme == "tel" || scheme == "facetime";
    if (handsOver) {
        // Another app opens only for a link the person followed, never for a page's script.
        if (!isUserActivated) {
            logSpecialAddress("Hand-over to another app refused: not asked for by the user");
            return Outcome { false, std::nullopt };
        }
        auto controller = browserController();
        if (scheme == "mailto" && controller && !settings.boolForKey("sharingAlwaysDefaultMailApp", false)
            && TabServices::current().composeMailTo(url, controller->presentingViewController()))
            return Outcome { true, std::nullopt };
        openInOtherApp(url, "CouldNotLaunchApp");
        return Outcome { true, std::nullopt };
    }

    if (scheme == "feed" || scheme == "feeds") {
        auto feedURL = unwrapAppSchemeURL(url);
        scheduleAfterDelay(kFeedPageDelay, [feedURL](BrowserTabView& tab) { tab.showFeedPage(feedURL, std::nullopt); });
        return Outcome { true, std::nullopt };
    }

    if (scheme.starts_with("x-apple") || handlesSchemeItself(url))
        return std::nullopt;

    if (!isUserActivated) {
        logSpecialAddress("Hand-over to another app refused: not asked for by the user");
        return Outcome { false, std::nullopt };
    }
    if (settings.pageCanOpenApps()) {
        openInOtherApp(url, "CouldNotLaunchApp");
        return Outcome { true, std::nullopt };
    }
    AlertController::postLocalNotification(
        std::nullopt, localizedFormat("DidNotLaunchApp", url.absoluteString()), std::string(kAppLaunchErrorPrefix), true);
    return Outcome { false, std::nullopt };
}

bool BrowserTabView::handlesSchemeItself(const platform::URL& url) { return vu::handlesSchemeItself(url); }

// There is no store sheet here: the product's page on the store's web site opens in a new tab.
void BrowserTabView::showAppStoreProduct(const platform::URL& url)
{
    auto identifier = appStoreProductIdentifier(url);
    auto controller = browserController();
    if (!identifier || !controller)
        return;
    auto page = appStoreProductPageURL(*identifier);
    if (auto target = WebURL::create(&page, { .destination = URLDestionation::newTab }))
        controller->openURL(*target, isPrivate());
}

} // namespace vu
