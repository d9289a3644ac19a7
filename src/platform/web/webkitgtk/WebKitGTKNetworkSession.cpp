#include "platform/web/webkitgtk/WebKitGTKNetworkSession.h"

#include "platform/web/WebsiteDataStore.h"
#include "platform/web/webkitgtk/WebKitGTKWebsiteData.h"

#include <map>

namespace platform {

GObjectPtr<WebKitNetworkSession> networkSession(const std::shared_ptr<WebsiteDataStore>& store)
{
    struct Entry {
        std::weak_ptr<WebsiteDataStore> store;
        GObjectPtr<WebKitNetworkSession> session;
    };
    static std::map<const WebsiteDataStore*, Entry> s_sessions;
    std::erase_if(s_sessions, [](const auto& entry) { return entry.second.store.expired(); });
    if (auto found = s_sessions.find(store.get()); found != s_sessions.end())
        return found->second.session;

    GObjectPtr<WebKitNetworkSession> session;
    if (store->isPersistent()) {
        auto data = (*store->folder() / "WebKitGTK" / "Data").string();
        auto cache = (*store->folder() / "WebKitGTK" / "Cache").string();
        session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    } else
        session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    s_sessions[store.get()] = { store, session };
    store->setDataEngine(std::make_unique<WebKitGTKWebsiteData>(session.get(), store->folder()));
    return session;
}

} // namespace platform
