/*
 * Fills in the source and target frames of a navigation action from what the page's frames saw
 * just before it. A script in each frame reports link clicks and form submissions; these wait in a
 * short queue, newest at the back, until place() takes the one that fits the navigation.
 * Navigations that the view's state or their type already puts in the main frame do not touch the
 * queue. Where no report settles the target, the action is marked as having an unknown frame.
 */
#include "platform/web/webkitgtk/WebKitGTKFramePlacement.h"

#include "platform/web/webkitgtk/WebKitGTKBackendWorld.h"

#include "platform/web/webkitgtk/WebKitGTKConversions.h"

#include <webkit/webkit.h>

#include <algorithm>

namespace platform {

namespace {

    // Runs at document start in every frame. Capturing listeners on the window see a click or
    // a submission before the page's own listeners and before the engine asks to navigate.
    constexpr const char* kPlacementScript = R"JS((() => {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vuFramePlacement;
    if (!handler)
        return;
    const isTop = window === window.top;
    const placement = (target) => {
        target = (target || "").toLowerCase();
        if (target === "" || target === "_self")
            return isTop ? "main" : "sub";
        if (target === "_top")
            return "main";
        if (target === "_parent")
            return window.parent === window.top ? "main" : "sub";
        if (target === "_blank")
            return "new";
        return "unknown";
    };
    const baseTarget = () => {
        const base = document.querySelector("base[target]");
        return base ? base.getAttribute("target") : "";
    };
    const report = (kind, url, target) => {
        try {
            handler.postMessage({ kind, url: String(url), target: placement(target), source: location.href, sourceIsMain: isTop });
        } catch (error) {
        }
    };
    // A form's own getters, which a control named "action" or "target" cannot shadow.
    const formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, "action").get;
    const formTarget = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, "target").get;
    window.addEventListener("click", (event) => {
        const element = event.target instanceof Element ? event.target.closest("a[href], area[href]") : null;
        if (element)
            report("link", element.href, element.getAttribute("target") || baseTarget());
    }, true);
    window.addEventListener("submit", (event) => {
        const form = event.target;
        if (!(form instanceof HTMLFormElement))
            return;
        const submitter = event.submitter;
        const action = submitter && submitter.hasAttribute("formaction") ? submitter.formAction : formAction.call(form);
        const target = submitter && submitter.hasAttribute("formtarget") ? submitter.getAttribute("formtarget") : formTarget.call(form);
        report("form", action, target || baseTarget());
    }, true);
})();)JS";

    // A click or submission that the page cancels leaves a report no navigation takes. The bound
    // keeps such leftovers from piling up: the ninth report pushes out the oldest.
    constexpr std::size_t kMaximumReports = 8;

    // The address without its query: a form sent with GET adds its fields to the action.
    std::string withoutQuery(std::string_view url)
    {
        // Cuts at whichever of the two marks comes first, so "/find?q=1#top" gives "/find". A mark
        // that is absent is npos, the largest value, and with neither present substr keeps the
        // whole address.
        return std::string(url.substr(0, std::min(url.find('?'), url.find('#'))));
    }

    // A property that is missing or not a string gives an empty string. Both the value and its
    // characters belong to the caller, so both are released here.
    std::string stringProperty(JSCValue* object, const char* name)
    {
        auto* value = jsc_value_object_get_property(object, name);
        std::string result;
        if (value && jsc_value_is_string(value)) {
            char* characters = jsc_value_to_string(value);
            result = characters;
            g_free(characters);
        }
        if (value)
            g_object_unref(value);
        return result;
    }

    // Only a real boolean counts. Converting without the check would follow JavaScript's
    // truthiness, where the string "false" is true.
    bool flag(JSCValue* object, const char* name)
    {
        auto* value = jsc_value_object_get_property(object, name);
        bool result = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (value)
            g_object_unref(value);
        return result;
    }

    FrameInfo frame(bool isMainFrame, const URL& url)
    {
        // Starts from a main frame's info and changes only the flag, so a sub frame keeps whatever
        // else mainFrame() sets.
        auto info = FrameInfo::mainFrame(url);
        info.isMainFrame = isMainFrame;
        return info;
    }

} // namespace

WebKitGTKFramePlacement::WebKitGTKFramePlacement(WebKitUserContentManager* manager)
    : m_manager(manager)
{
    std::string world(kBackendWorldName);
    std::string name(kHandlerName);
    // Registered before the script is added and in the same world: the script looks the handler up
    // once as it starts and gives up in that frame if there is none.
    webkit_user_content_manager_register_script_message_handler(m_manager, name.c_str(), world.c_str());
    auto* script = webkit_user_script_new_for_world(kPlacementScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(m_manager, script);
    webkit_user_script_unref(script);
    auto signal = "script-message-received::" + name;
    g_signal_connect(m_manager, signal.c_str(), G_CALLBACK(messageReceived), this);
}

// The manager holds a bare pointer to this object in its signal connection, so the connection must
// go first, while the manager is still alive.
WebKitGTKFramePlacement::~WebKitGTKFramePlacement() { g_signal_handlers_disconnect_by_data(m_manager, this); }

void WebKitGTKFramePlacement::messageReceived(WebKitUserContentManager*, JSCValue* body, void* data)
{
    static_cast<WebKitGTKFramePlacement*>(data)->received(body);
}

void WebKitGTKFramePlacement::received(JSCValue* body)
{
    if (!body || !jsc_value_is_object(body))
        return;
    Report report;
    report.isForm = stringProperty(body, "kind") == "form";
    report.url = stringProperty(body, "url");
    auto target = stringProperty(body, "target");
    // A named target arrives as "unknown", since the script does not resolve frame names.
    // Unexpected or missing words end up as Unknown too.
    report.target = target == "main" ? Target::MainFrame
        : target == "sub"            ? Target::SubFrame
        : target == "new"            ? Target::NewWindow
                                     : Target::Unknown;
    report.sourceURL = stringProperty(body, "source");
    report.sourceIsMainFrame = flag(body, "sourceIsMain");
    m_reports.push_back(std::move(report));
    if (m_reports.size() > kMaximumReports)
        m_reports.pop_front();
}

// The newest report of the kind for the address; else the newest of the kind, since a page
// may change a link's address while it is clicked. Older reports go with it.
std::optional<WebKitGTKFramePlacement::Report> WebKitGTKFramePlacement::takeReport(bool isForm, const URL& url)
{
    // A form matches without query and fragment: an action of "/find" fits a navigation to
    // "/find?q=1". A link has to match in full, fragment included.
    auto matches = [&](const Report& report, bool byAddress) {
        if (report.isForm != isForm)
            return false;
        if (!byAddress)
            return true;
        return isForm ? withoutQuery(report.url) == withoutQuery(url.absoluteString()) : report.url == url.absoluteString();
    };
    // The whole queue is searched by address before kind alone is enough, so an older exact match
    // wins over a newer report for another address.
    for (bool byAddress : { true, false }) {
        auto found = std::find_if(m_reports.rbegin(), m_reports.rend(), [&](const Report& report) { return matches(report, byAddress); });
        if (found == m_reports.rend())
            continue;
        auto report = *found;
        // The base of a reverse iterator is one past the element found, so the erase takes that
        // element and all before it, of either kind. With A, B, C queued and B found, A and B go
        // and C stays. The report is copied first because the erase destroys it.
        m_reports.erase(m_reports.begin(), found.base());
        return report;
    }
    return std::nullopt;
}

void WebKitGTKFramePlacement::place(NavigationAction& action, bool isRedirect, const ViewState& view)
{
    const auto& url = action.request.url();
    // The default source is the page in the main frame; a report can replace it below. Without a
    // page address the action keeps the source it came with.
    if (view.pageURL)
        action.sourceFrame = FrameInfo::mainFrame(*view.pageURL);
    bool isAppLoad = view.appLoadURL && *view.appLoadURL == url;
    bool isMainFrameMove = action.navigationType == NavigationType::BackForward || action.navigationType == NavigationType::Reload;
    // Back, forward and reload are taken as main frame moves. A redirect belongs to the main frame
    // only while that frame has a provisional load; other redirects go on to the steps below.
    if (isAppLoad || isMainFrameMove || (isRedirect && view.isMainFrameLoadProvisional)) {
        action.targetFrame = FrameInfo::mainFrame(url);
        return;
    }
    bool isLink = action.navigationType == NavigationType::LinkActivated;
    bool isForm = action.navigationType == NavigationType::FormSubmitted || action.navigationType == NavigationType::FormResubmitted;
    std::optional<Report> report;
    // Other navigation types take no report, so one that a script starts cannot use up the report
    // of a click still waiting for its own navigation.
    if (isLink || isForm)
        report = takeReport(isForm, url);
    if (report) {
        // If the reported address does not parse, the default source stays.
        if (auto source = URL::create(report->sourceURL))
            action.sourceFrame = frame(report->sourceIsMainFrame, *source);
        // New window and unknown targets fall through to the end. Their report is already used up,
        // but the source frame it gave is kept.
        if (report->target == Target::MainFrame || report->target == Target::SubFrame) {
            action.targetFrame = frame(report->target == Target::MainFrame, url);
            return;
        }
    }
    // The sub frame here is a placeholder; isFrameUnknown tells the reader of the action not to
    // rely on it.
    action.targetFrame = frame(false, url);
    action.isFrameUnknown = true;
}

} // namespace platform
