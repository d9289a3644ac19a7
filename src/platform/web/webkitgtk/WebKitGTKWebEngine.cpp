#include "platform/web/webkitgtk/WebKitGTKWebEngine.h"

#include "platform/runloop/RunLoop.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/web/webkitgtk/GLibRunLoopBridge.h"
#include "platform/web/webkitgtk/WebKitGTKContentFilters.h"
#include "platform/web/webkitgtk/WebKitGTKFrameScripts.h"
#include "platform/web/webkitgtk/WebKitGTKNetworkSession.h"
#include "platform/web/webkitgtk/WebKitGTKWebViewBackend.h"

#include <fmt/core.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <future>

namespace platform {

namespace {

constexpr const char* kDisableSandboxVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// The sandbox is a bubblewrap container; try the smallest one before the engine needs it.
bool canStartSandbox()
{
    gchar* bubblewrap = g_find_program_in_path("bwrap");
    if (!bubblewrap)
        return false;
    const gchar* arguments[] = { bubblewrap, "--ro-bind", "/", "/", "--unshare-all", "--", "/bin/true", nullptr };
    gint status = 0;
    gboolean spawned = g_spawn_sync(nullptr, const_cast<gchar**>(arguments), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, nullptr, nullptr, &status,
        nullptr);
    g_free(bubblewrap);
    return spawned && g_spawn_check_wait_status(status, nullptr);
}

bool isSandboxTurnedOff()
{
    const char* value = std::getenv(kDisableSandboxVariable);
    return value && *value && std::string_view(value) != "0";
}

std::shared_future<bool>& sandboxProbe()
{
    static std::shared_future<bool> probe;
    return probe;
}

bool decideSandbox()
{
    if (isSandboxTurnedOff()) {
        fmt::print(stderr, "webkitgtk: the engine's sandbox is off ({} is set)\n", kDisableSandboxVariable);
        return false;
    }
    WebKitGTKWebEngine::startSandboxProbe();
    if (sandboxProbe().get())
        return true;
    fmt::print(stderr,
        "webkitgtk: the engine's sandbox cannot start on this machine (no user namespaces for bubblewrap, e.g. root in a "
        "container); running web content without it\n");
    g_setenv(kDisableSandboxVariable, "1", TRUE);
    return false;
}

bool s_sandboxEnabled { true };
int s_liveEngines { 0 };

// How often a web process measures itself against the limit: a page that grows by hundreds of
// megabytes a second is ended soon after it passes the limit, not tens of seconds later.
constexpr double kMemoryPollInterval = 1;

WebKitWebContext* makeContext(const WebKitGTKWebEngine::Options& options)
{
    if (!options.webProcessMemoryLimit)
        return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, nullptr));
    auto* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, *options.webProcessMemoryLimit);
    // Ended at the limit itself; the engine frees caches from a third and from half of it.
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1);
    webkit_memory_pressure_settings_set_poll_interval(settings, kMemoryPollInterval);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
    webkit_memory_pressure_settings_free(settings);
    return context;
}

} // namespace

void WebKitGTKWebEngine::startSandboxProbe()
{
    auto& probe = sandboxProbe();
    if (probe.valid() || isSandboxTurnedOff())
        return;
    probe = std::async(std::launch::async, canStartSandbox).share();
}

std::shared_ptr<WebKitGTKWebEngine> WebKitGTKWebEngine::create(Options options)
{
    // GTK's file printer, which makes our PDFs, lists each among the desktop's recent files
    // under the program's name; the PDF capture takes its file off that list again. (Turning
    // GTK's recent files off instead empties the desktop's whole list.)
    static const bool hasDisplay = gtk_init_check();
    if (!hasDisplay)
        return nullptr;
    static const bool sandbox = decideSandbox();
    s_sandboxEnabled = sandbox;
    return std::shared_ptr<WebKitGTKWebEngine>(new WebKitGTKWebEngine(options));
}

WebKitGTKWebEngine::WebKitGTKWebEngine(const Options& options)
    : m_bridge(std::make_unique<GLibRunLoopBridge>())
    , m_context(makeContext(options))
{
    loadWebProcessModule(m_context);
    // While the engine lives, the stores made keep their cookies and data in its sessions.
    if (s_liveEngines++ == 0)
        WebsiteDataStore::setDataEngineInstaller([](const std::shared_ptr<WebsiteDataStore>& store) { networkSession(store); });
}

WebKitGTKWebEngine::~WebKitGTKWebEngine()
{
    if (--s_liveEngines == 0)
        WebsiteDataStore::setDataEngineInstaller(nullptr);
    // The views hold the context too; it goes with the last of them.
    g_object_unref(m_context);
}

void WebKitGTKWebEngine::startNetworkProcess()
{
    // A session that keeps nothing on disk asks the process for a name lookup of this machine,
    // which the engine answers by starting it; the session itself is not needed further.
    auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    webkit_network_session_prefetch_dns(session.get(), "localhost");
}

bool WebKitGTKWebEngine::isSandboxEnabled() { return s_sandboxEnabled; }

std::shared_ptr<WebViewBackend> WebKitGTKWebEngine::makeBackend(WebView& webView)
{
    return std::make_shared<WebKitGTKWebViewBackend>(webView, m_context);
}

std::string WebKitGTKWebEngine::userAgent() const
{
    // A new settings object holds the string the engine makes for this system.
    static const std::string engineUserAgent = [] {
        auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
        return text(webkit_settings_get_user_agent(settings.get()));
    }();
    return engineUserAgent;
}

void WebKitGTKWebEngine::compileContentRuleList(const std::shared_ptr<const ContentRuleList>& list,
    std::shared_ptr<const std::string> text, const std::filesystem::path& storeFolder,
    std::function<void(std::optional<Error>)> completion)
{
    compiledContentFilter(list, storeFolder / kContentFilterFolderName, std::move(text),
        [completion = std::move(completion)](const ContentFilters& filters, const std::string& error) {
            // The engine may answer at once; completions come from the main loop.
            std::optional<Error> refused;
            if (filters.empty())
                refused = makeError("WebKitGTK", 0, error.empty() ? "the engine refused the rule list" : error);
            RunLoop::main().post([completion, refused] {
                if (completion)
                    completion(refused);
            });
        });
}

void WebKitGTKWebEngine::removeContentRuleListForms(const std::string& identifier, const std::filesystem::path& storeFolder)
{
    removeContentFilterForms(identifier, storeFolder / kContentFilterFolderName);
}

} // namespace platform
