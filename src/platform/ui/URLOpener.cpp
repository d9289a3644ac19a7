/*
 * Answers whether the desktop has a handler for a URL's scheme and launches that handler on a
 * worker, with both a refusal and the launch result posted back to the main loop.
 */
#include "platform/ui/URLOpener.h"

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"

#include <gio/gio.h>

namespace platform {

namespace {

// The scheme of a URL in lower case, or empty when the text has none.
std::string schemeOf(const std::string& url)
{
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme)
        return {};
    std::string result(scheme);
    g_free(scheme);
    return result;
}

} // namespace

bool DesktopURLOpener::canOpen(const std::string& url)
{
    auto scheme = schemeOf(url);
    if (scheme.empty())
        return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!handler)
        return false;
    // GIO hands over a reference, and only the handler's existence matters here.
    g_object_unref(handler);
    return true;
}

void DesktopURLOpener::open(const std::string& url, std::function<void(bool)> completion)
{
    if (schemeOf(url).empty()) {
        // A URL without a scheme is refused through the main loop too, so the completion does not
        // run inside the call to open.
        if (completion)
            RunLoop::main().post([completion = std::move(completion)] { completion(false); });
        return;
    }
    WorkerPool::shared().dispatch([url, completion = std::move(completion)]() mutable {
        GError* error = nullptr;
        bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
        if (error)
            g_error_free(error);
        if (completion)
            RunLoop::main().post([completion = std::move(completion), launched] { completion(launched); });
    });
}

} // namespace platform
