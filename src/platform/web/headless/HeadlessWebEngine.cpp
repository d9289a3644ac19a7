/*
 * Makes headless backends and builds the session settings that page loads and downloads share, so
 * both use the cookies and proxies of one data store.
 */
#include "platform/web/headless/HeadlessWebEngine.h"

#include "platform/web/WebsiteDataStore.h"

namespace platform {

std::shared_ptr<WebViewBackend> HeadlessWebEngine::makeBackend(WebView& webView)
{
    auto backend = std::make_shared<HeadlessWebViewBackend>(webView);
    backend->setScriptResponder(m_scriptResponder);
    return backend;
}

URLSessionConfiguration HeadlessWebEngine::sessionConfiguration(const WebsiteDataStore& store)
{
    // Cookies and proxies are set over either base, so a store that keeps nothing still supplies
    // its own.
    auto configuration = store.isPersistent() ? URLSessionConfiguration::defaultConfiguration() : URLSessionConfiguration::ephemeral();
    configuration.setHTTPCookieStorage(store.cookieStorage());
    configuration.setProxyConfigurations(store.proxyConfigurations());
    return configuration;
}

} // namespace platform
