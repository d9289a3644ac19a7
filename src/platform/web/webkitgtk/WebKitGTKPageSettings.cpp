/*
 * Copies the app's choices into the engine's settings object of a view, or into its zoom level.
 * Nothing is kept here: each call fetches the settings afresh, and userAgentOf reads back what
 * applyUserAgent left there. A settings object that several views share changes for all of them.
 */
#include "platform/web/webkitgtk/WebKitGTKPageSettings.h"

#include "platform/web/Preferences.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <webkit/webkit.h>

#include <algorithm>

namespace platform {

void applyPreferences(WebKitWebView* view, const WebViewConfiguration& configuration)
{
    const auto& preferences = configuration.preferences();
    auto* settings = webkit_web_view_get_settings(view);
    // The engine knows one switch for every kind of media.
    webkit_settings_set_media_playback_requires_user_gesture(
        settings, configuration.mediaTypesRequiringUserActionForPlayback() != AudiovisualMediaTypes::None);
    // The clamp comes before the cast because a negative double has no unsigned value: -3 becomes
    // 0, and 12.7 becomes 12.
    webkit_settings_set_minimum_font_size(settings, static_cast<guint32>(std::max(preferences.minimumFontSize, 0.0)));
    webkit_settings_set_javascript_can_open_windows_automatically(settings, preferences.javaScriptCanOpenWindowsAutomatically);
    webkit_settings_set_enable_fullscreen(settings, preferences.isElementFullscreenEnabled);
    webkit_settings_set_print_backgrounds(settings, preferences.shouldPrintBackgrounds);
    webkit_settings_set_enable_site_specific_quirks(settings, preferences.isSiteSpecificQuirksModeEnabled);
}

void applyPageZoom(WebKitWebView* view, double zoom)
{
    // A zoom of zero or less is ignored, and the view keeps the level it had.
    if (zoom > 0)
        webkit_web_view_set_zoom_level(view, zoom);
}

void applyUserAgent(WebKitWebView* view, const std::optional<std::string>& customUserAgent, const std::string& applicationName)
{
    auto* settings = webkit_web_view_get_settings(view);
    // A custom agent replaces the whole text, so the application's name is not added to it.
    if (customUserAgent) {
        webkit_settings_set_user_agent(settings, customUserAgent->c_str());
        return;
    }
    // Nothing puts back the engine's own.
    webkit_settings_set_user_agent(settings, nullptr);
    if (applicationName.empty())
        return;
    // The text read here is the engine's own because of the reset above. Without it a second call
    // with the name App would give "... App App".
    auto userAgent = text(webkit_settings_get_user_agent(settings)) + " " + applicationName;
    webkit_settings_set_user_agent(settings, userAgent.c_str());
}

std::string userAgentOf(WebKitWebView* view)
{
    return text(webkit_settings_get_user_agent(webkit_web_view_get_settings(view)));
}

} // namespace platform
