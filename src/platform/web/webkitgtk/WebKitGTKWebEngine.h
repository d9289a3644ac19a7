#pragma once

#include "platform/web/WebEngine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform {

class GLibRunLoopBridge;
class WebsiteDataStore;

// The real engine, WebKitGTK 6.0 on GTK 4. Making it initialises GTK, joins the platform main
// loop to GLib's (GLibRunLoopBridge) and decides on the engine's sandbox. Its web views share
// one web context of its own, whose web processes it bounds as the options say.
class WebKitGTKWebEngine final : public WebEngine {
public:
    struct Options {
        // The memory, in MiB, past which the engine ends a page's web process (the navigation
        // delegate hears of it); nothing leaves the engine's own policy, which frees caches as
        // a process grows but never ends one.
        std::optional<std::uint32_t> webProcessMemoryLimit;
    };

    // Nothing when no display can be opened.
    static std::shared_ptr<WebKitGTKWebEngine> create(Options = {});
    ~WebKitGTKWebEngine() override;

    std::string name() const override { return "webkitgtk"; }
    std::shared_ptr<WebViewBackend> makeBackend(WebView&) override;
    // WebKitGTK's own string for this system.
    std::string userAgent() const override;
    // The engine's own compilation, which refuses what the engine cannot run.
    void compileContentRuleList(const std::shared_ptr<const ContentRuleList>&, std::shared_ptr<const std::string> text,
        const std::filesystem::path& storeFolder, std::function<void(std::optional<Error>)> completion) override;
    bool compilesContentRuleLists() const override { return true; }
    void removeContentRuleListForms(const std::string& identifier, const std::filesystem::path& storeFolder) override;

    // The engine's sandbox needs user namespaces (bubblewrap). Where they cannot be made (as
    // root in a container, for example) the sandbox is turned off with a log line; this
    // says whether it stayed on.
    static bool isSandboxEnabled();
    // Trying the sandbox takes a process and a container's start, tens of milliseconds that
    // would hold up the first page: the app starts the try as it starts, on a thread of its
    // own, and the engine waits for the answer only when it is made (it starts the try then
    // when nothing did). Call it on the main thread.
    static void startSandboxProbe();
    // Starts the engine's network process, which every session shares, before a page needs it:
    // its start takes a process and its libraries, which would otherwise hold up the first load.
    void startNetworkProcess();

    WebKitGTKWebEngine(const WebKitGTKWebEngine&) = delete;
    WebKitGTKWebEngine& operator=(const WebKitGTKWebEngine&) = delete;

private:
    explicit WebKitGTKWebEngine(const Options&);
    std::unique_ptr<GLibRunLoopBridge> m_bridge;
    WebKitWebContext* m_context { nullptr };
};

} // namespace platform
