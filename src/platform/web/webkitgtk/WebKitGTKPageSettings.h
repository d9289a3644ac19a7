#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace platform {

class WebViewConfiguration;

// The settings that hold for every page of the view (its preferences, and whether media wait
// for a person's action), in the engine's settings of the view.
void applyPreferences(WebKitWebView*, const WebViewConfiguration&);

// The page zoom of the web view as the engine's zoom level, which scales the whole page
// (text, pictures and the width the page lays out to).
void applyPageZoom(WebKitWebView*, double zoom);

// What the engine's loads send as user agent: the custom one when set, else the engine's own
// followed by the application's name when the configuration has one.
void applyUserAgent(WebKitWebView*, const std::optional<std::string>& customUserAgent, const std::string& applicationName);
std::string userAgentOf(WebKitWebView*);

} // namespace platform
