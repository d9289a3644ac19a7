#pragma once

#include "platform/foundation/Error.h"
#include "platform/web/Preferences.h"
#include "platform/web/ProcessPool.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebpagePreferences.h"
#include "platform/web/WebsiteDataStore.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class URLSchemeHandler;

// Kinds of media that start playing only after a user action; a bit set.
enum class AudiovisualMediaTypes : unsigned {
    None = 0,
    Audio = 1 << 0,
    Video = 1 << 1,
    All = ~0u,
};

// Kinds of text the engine turns into links; a bit set.
enum class DataDetectorTypes : unsigned {
    None = 0,
    PhoneNumber = 1 << 0,
    Link = 1 << 1,
    Address = 1 << 2,
    CalendarEvent = 1 << 3,
    TrackingNumber = 1 << 4,
    FlightNumber = 1 << 5,
    LookupSuggestion = 1 << 6,
    All = ~0u,
};

// How a web view is set up: made before the view, copied into it. The controller, the data
// store and the process pool are shared objects: a copy of a configuration shares them, as
// a window that a page opens shares its opener's store and pool.
class WebViewConfiguration {
public:
    // A new user content controller, the shared process pool and (once asked for) the default data store.
    WebViewConfiguration();

    const std::shared_ptr<UserContentController>& userContentController() const { return m_userContentController; }
    void setUserContentController(std::shared_ptr<UserContentController> controller) { m_userContentController = std::move(controller); }
    // The default data store unless one was set; it is opened on first use.
    const std::shared_ptr<WebsiteDataStore>& websiteDataStore() const;
    void setWebsiteDataStore(std::shared_ptr<WebsiteDataStore> store) { m_websiteDataStore = std::move(store); }
    const std::shared_ptr<ProcessPool>& processPool() const { return m_processPool; }
    void setProcessPool(std::shared_ptr<ProcessPool> pool) { m_processPool = std::move(pool); }

    Preferences& preferences() { return m_preferences; }
    const Preferences& preferences() const { return m_preferences; }
    WebpagePreferences& defaultWebpagePreferences() { return m_defaultWebpagePreferences; }
    const WebpagePreferences& defaultWebpagePreferences() const { return m_defaultWebpagePreferences; }

    // Schemes compare in lower case. The engine's own schemes (WebView::handlesURLScheme) and
    // a scheme that already has a handler are refused. A local scheme is the app's own: pages of
    // other schemes can neither load it as a resource nor link to it.
    enum class SchemeAccess { open, local };
    Expected<void> setURLSchemeHandler(
        std::shared_ptr<URLSchemeHandler>, std::string_view scheme, SchemeAccess = SchemeAccess::open);
    std::shared_ptr<URLSchemeHandler> urlSchemeHandler(std::string_view scheme) const;
    bool isLocalURLScheme(std::string_view scheme) const;
    // The schemes that have a handler, in lower case.
    std::vector<std::string> urlSchemesWithHandlers() const;

    // Appended to the engine's user agent.
    const std::string& applicationNameForUserAgent() const { return m_applicationNameForUserAgent; }
    void setApplicationNameForUserAgent(std::string name) { m_applicationNameForUserAgent = std::move(name); }

    AudiovisualMediaTypes mediaTypesRequiringUserActionForPlayback() const { return m_mediaTypesRequiringUserAction; }
    void setMediaTypesRequiringUserActionForPlayback(AudiovisualMediaTypes types) { m_mediaTypesRequiringUserAction = types; }
    bool allowsInlineMediaPlayback() const { return m_allowsInlineMediaPlayback; }
    void setAllowsInlineMediaPlayback(bool allows) { m_allowsInlineMediaPlayback = allows; }
    bool allowsPictureInPictureMediaPlayback() const { return m_allowsPictureInPicture; }
    void setAllowsPictureInPictureMediaPlayback(bool allows) { m_allowsPictureInPicture = allows; }
    bool allowsAirPlayForMediaPlayback() const { return m_allowsAirPlay; }
    void setAllowsAirPlayForMediaPlayback(bool allows) { m_allowsAirPlay = allows; }
    DataDetectorTypes dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(DataDetectorTypes types) { m_dataDetectorTypes = types; }
    bool suppressesIncrementalRendering() const { return m_suppressesIncrementalRendering; }
    void setSuppressesIncrementalRendering(bool suppresses) { m_suppressesIncrementalRendering = suppresses; }
    bool ignoresViewportScaleLimits() const { return m_ignoresViewportScaleLimits; }
    void setIgnoresViewportScaleLimits(bool ignores) { m_ignoresViewportScaleLimits = ignores; }
    bool upgradeKnownHostsToHTTPS() const { return m_upgradeKnownHostsToHTTPS; }
    void setUpgradeKnownHostsToHTTPS(bool upgrades) { m_upgradeKnownHostsToHTTPS = upgrades; }

private:
    std::shared_ptr<UserContentController> m_userContentController;
    mutable std::shared_ptr<WebsiteDataStore> m_websiteDataStore;
    std::shared_ptr<ProcessPool> m_processPool;
    Preferences m_preferences;
    WebpagePreferences m_defaultWebpagePreferences;
    std::map<std::string, std::shared_ptr<URLSchemeHandler>, std::less<>> m_urlSchemeHandlers;
    std::set<std::string, std::less<>> m_localURLSchemes;
    std::string m_applicationNameForUserAgent;
    AudiovisualMediaTypes m_mediaTypesRequiringUserAction { AudiovisualMediaTypes::All };
    bool m_allowsInlineMediaPlayback { false };
    bool m_allowsPictureInPicture { true };
    bool m_allowsAirPlay { true };
    DataDetectorTypes m_dataDetectorTypes { DataDetectorTypes::None };
    bool m_suppressesIncrementalRendering { false };
    bool m_ignoresViewportScaleLimits { false };
    bool m_upgradeKnownHostsToHTTPS { true };
};

} // namespace platform
