#include "platform/web/webkitgtk/WebKitGTKFindController.h"

#include "platform/runloop/RunLoop.h"

#include <webkit/webkit.h>

#include <utility>

namespace platform {

namespace {

// The engine marks every match up to this many, and counts them; a page with more is said to have
// more than this.
constexpr guint kMaximumMatchCount = 1000;

guint32 findOptions(FindConfiguration configuration)
{
    guint32 options = WEBKIT_FIND_OPTIONS_NONE;
    if (!configuration.caseSensitive)
        options |= WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE;
    if (configuration.backwards)
        options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    if (configuration.wraps)
        options |= WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    return options;
}

} // namespace

struct WebKitGTKFindController::Signals {
    static void foundText(WebKitFindController*, guint matchCount, gpointer data)
    {
        // Beyond the bound the engine says G_MAXUINT.
        bool hasMore = matchCount > kMaximumMatchCount;
        static_cast<WebKitGTKFindController*>(data)->answer(
            FindResult { true, hasMore ? kMaximumMatchCount : matchCount, hasMore });
    }
    static void failedToFindText(WebKitFindController*, gpointer data)
    {
        static_cast<WebKitGTKFindController*>(data)->answer(FindResult { false, 0, false });
    }
};

WebKitGTKFindController::WebKitGTKFindController(WebKitWebView* view)
    : m_controller(webkit_web_view_get_find_controller(view))
{
    g_signal_connect(m_controller, "found-text", G_CALLBACK(Signals::foundText), this);
    g_signal_connect(m_controller, "failed-to-find-text", G_CALLBACK(Signals::failedToFindText), this);
}

WebKitGTKFindController::~WebKitGTKFindController()
{
    g_signal_handlers_disconnect_by_data(m_controller, this);
    for (auto& completion : m_pending) {
        RunLoop::main().post([completion = std::move(completion)] {
            if (completion)
                completion(FindResult {});
        });
    }
}

void WebKitGTKFindController::find(const std::string& text, FindConfiguration configuration, std::function<void(FindResult)> completion)
{
    // The engine answers nothing for an empty search.
    if (text.empty()) {
        RunLoop::main().post([completion = std::move(completion)] {
            if (completion)
                completion(FindResult {});
        });
        return;
    }
    m_pending.push_back(std::move(completion));
    webkit_find_controller_search(m_controller, text.c_str(), findOptions(configuration), kMaximumMatchCount);
}

void WebKitGTKFindController::finish()
{
    // Ending the search takes the marks of the other matches away; the match the engine found
    // stays selected until the selection is let go too.
    webkit_find_controller_search_finish(m_controller);
    webkit_web_view_execute_editing_command(webkit_find_controller_get_web_view(m_controller), "Unselect");
}

void WebKitGTKFindController::answer(FindResult result)
{
    if (m_pending.empty())
        return;
    auto completion = std::move(m_pending.front());
    m_pending.pop_front();
    if (completion)
        completion(result);
}

} // namespace platform
