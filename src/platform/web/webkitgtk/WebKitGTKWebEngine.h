#pragma once

#include "platform/web/WebEngine.h"

#include <memory>
#include <string>

namespace platform {

class GLibRunLoopBridge;
class WebsiteDataStore;

// The real engine, WebKitGTK 6.0 on GTK 4. Making it initialises GTK, joins the platform main
// loop to GLib's (GLibRunLoopBridge) and decides on the engine's sandbox.
class WebKitGTKWebEngine final : public WebEngine {
public:
    // Nothing when no display can be opened.
    static std::shared_ptr<WebKitGTKWebEngine> create();
    ~WebKitGTKWebEngine() override;

    std::string name() const override { return "webkitgtk"; }
    std::shared_ptr<WebViewBackend> makeBackend(WebView&) override;
    // The engine's own compilation, which refuses what the engine cannot run.
    void compileContentRuleList(const std::shared_ptr<const ContentRuleList>&, const std::filesystem::path& storeFolder,
        std::function<void(std::optional<Error>)> completion) override;

    // The engine's sandbox needs user namespaces (bubblewrap). Where they cannot be made (as
    // root in a container, for example) the sandbox is turned off with a log line; this
    // says whether it stayed on.
    static bool isSandboxEnabled();

    WebKitGTKWebEngine(const WebKitGTKWebEngine&) = delete;
    WebKitGTKWebEngine& operator=(const WebKitGTKWebEngine&) = delete;

private:
    WebKitGTKWebEngine();
    std::unique_ptr<GLibRunLoopBridge> m_bridge;
};

} // namespace platform
