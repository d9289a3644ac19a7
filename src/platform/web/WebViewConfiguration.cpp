/*
 * Collects the choices for a web view before it is made, and guards the table of custom URL
 * schemes. Registration lowercases the scheme, checks it against the engine's own schemes and the
 * table, and only then stores it; the lookups lowercase their argument the same way, so "App" and
 * "app" reach one handler. The data store is filled in on first request.
 */
#include "platform/web/WebViewConfiguration.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/web/URLSchemeHandler.h"
#include "platform/web/WebView.h"

#include <algorithm>

namespace platform {

WebViewConfiguration::WebViewConfiguration()
    : m_userContentController(std::make_shared<UserContentController>())
    , m_processPool(ProcessPool::shared())
{
}

const std::shared_ptr<WebsiteDataStore>& WebViewConfiguration::websiteDataStore() const
{
    // The member is mutable so that this const getter can fill it. A configuration given its own
    // store before this call does not open the default one.
    if (!m_websiteDataStore)
        m_websiteDataStore = WebsiteDataStore::defaultDataStore();
    return m_websiteDataStore;
}

Expected<void> WebViewConfiguration::setURLSchemeHandler(
    std::shared_ptr<URLSchemeHandler> handler, std::string_view scheme, SchemeAccess access)
{
    auto name = asciiLowercased(scheme);
    if (name.empty() || !handler)
        return unexpectedError("WebViewConfiguration", 1, "A scheme handler needs a scheme and a handler");
    if (WebView::handlesURLScheme(name))
        return unexpectedError("WebViewConfiguration", 2, "'" + name + "' is a URL scheme that the web view handles natively");
    if (m_urlSchemeHandlers.contains(name))
        return unexpectedError("WebViewConfiguration", 3, "URL scheme '" + name + "' already has a registered URL scheme handler");
    // This must come before the emplace below, which moves the name away.
    if (access == SchemeAccess::local)
        m_localURLSchemes.insert(name);
    m_urlSchemeHandlers.emplace(std::move(name), std::move(handler));
    return {};
}

bool WebViewConfiguration::isLocalURLScheme(std::string_view scheme) const
{
    return m_localURLSchemes.contains(asciiLowercased(scheme));
}

std::vector<std::string> WebViewConfiguration::urlSchemesWithHandlers() const
{
    std::vector<std::string> schemes;
    for (const auto& entry : m_urlSchemeHandlers)
        schemes.push_back(entry.first);
    return schemes;
}

std::shared_ptr<URLSchemeHandler> WebViewConfiguration::urlSchemeHandler(std::string_view scheme) const
{
    auto found = m_urlSchemeHandlers.find(asciiLowercased(scheme));
    return found == m_urlSchemeHandlers.end() ? nullptr : found->second;
}

} // namespace platform
