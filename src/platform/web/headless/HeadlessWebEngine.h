#pragma once

#include "platform/net/URLSessionConfiguration.h"
#include "platform/web/WebEngine.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"

namespace platform {

class WebsiteDataStore;

// The engine that needs no display: it loads pages through the networking layer and the
// configuration's scheme handlers and reads them without running them (see
// HeadlessWebViewBackend). Scripts get an error unless a responder answers them.
class HeadlessWebEngine final : public WebEngine {
public:
    std::string name() const override { return "headless"; }
    std::shared_ptr<WebViewBackend> makeBackend(WebView&) override;

    // Given to every backend made from now on.
    void setScriptResponder(HeadlessWebViewBackend::ScriptResponder responder) { m_scriptResponder = std::move(responder); }

    // The loads of a data store: its cookies; an ephemeral credential store when it keeps nothing.
    static URLSessionConfiguration sessionConfiguration(const WebsiteDataStore&);

private:
    HeadlessWebViewBackend::ScriptResponder m_scriptResponder;
};

} // namespace platform
