#include "platform/web/webkitgtk/WebKitGTKNetworkSession.h"

#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebsiteData.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

namespace {

// The store's proxy on the session; the proxy list can change between the views of a store, so
// each new view brings the session up to date. The engine cannot send only some domains through
// a proxy: a proxy with match domains is not applied.
void applyProxy(WebKitNetworkSession* session, const std::vector<ProxyConfiguration>& proxies)
{
    const ProxyConfiguration* proxy = nullptr;
    for (const auto& candidate : proxies) {
        if (!candidate.host.empty() && candidate.port > 0 && candidate.matchDomains.empty()) {
            proxy = &candidate;
            break;
        }
    }
    if (!proxy) {
        webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        return;
    }
    auto host = proxy->host.find(':') != std::string::npos ? "[" + proxy->host + "]" : proxy->host;
    auto uri = (proxy->kind == ProxyConfiguration::Kind::SOCKSv5 ? "socks5://" : "http://") + host + ":" + std::to_string(proxy->port);
    std::vector<std::string> ignored;
    for (const auto& domain : proxy->excludedDomains) {
        ignored.push_back(domain);
        ignored.push_back("*." + domain);
    }
    std::vector<const char*> ignoredHosts;
    for (const auto& entry : ignored)
        ignoredHosts.push_back(entry.c_str());
    ignoredHosts.push_back(nullptr);
    auto* settings = webkit_network_proxy_settings_new(uri.c_str(), ignoredHosts.data());
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

} // namespace

GObjectPtr<WebKitNetworkSession> networkSession(const std::shared_ptr<WebsiteDataStore>& store)
{
    struct Entry {
        std::weak_ptr<WebsiteDataStore> store;
        GObjectPtr<WebKitNetworkSession> session;
    };
    static std::map<const WebsiteDataStore*, Entry> s_sessions;
    std::erase_if(s_sessions, [](const auto& entry) { return entry.second.store.expired(); });
    if (auto found = s_sessions.find(store.get()); found != s_sessions.end()) {
        applyProxy(found->second.session.get(), store->proxyConfigurations());
        return found->second.session;
    }

    GObjectPtr<WebKitNetworkSession> session;
    if (store->isPersistent()) {
        auto data = (*store->folder() / "WebKitGTK" / "Data").string();
        auto cache = (*store->folder() / "WebKitGTK" / "Cache").string();
        session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    } else
        session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    // The engine's own password keeper is the desktop's keyring, one for every user of the app
    // (and every other program of the engine): a password one user saved would be proposed to the
    // next. Each user's passwords live in that user's own credential store instead.
    webkit_network_session_set_persistent_credential_storage_enabled(session.get(), FALSE);
    s_sessions[store.get()] = { store, session };
    store->setDataEngine(std::make_unique<WebKitGTKWebsiteData>(session.get(), store->folder()));
    applyProxy(session.get(), store->proxyConfigurations());
    return session;
}

} // namespace platform
