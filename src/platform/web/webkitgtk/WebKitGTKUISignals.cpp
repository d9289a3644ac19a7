#include "platform/web/webkitgtk/WebKitGTKUISignals.h"

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Action.h"
#include "platform/ui/Command.h"
#include "platform/ui/Menu.h"
#include "platform/web/CallOnce.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/UIDelegate.h"
#include "platform/web/WebView.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/web/webkitgtk/WebKitGTKConversions.h"
#include "platform/web/webkitgtk/WebKitGTKWebViewBackend.h"

#include <fmt/core.h>
#include <webkit/webkit.h>

#include <memory>
#include <utility>

namespace platform {

namespace {

WebKitWebView* s_openerOfNewWindow { nullptr };

// What a view without a UI delegate gets: the delegate's own defaults.
UIDelegate& defaultUIDelegate()
{
    static UIDelegate s_defaults;
    return s_defaults;
}

FrameInfo mainFrameOf(const WebView& webView)
{
    // A page not loaded yet is the empty document.
    return FrameInfo::mainFrame(webView.url().value_or(URL::create("about:blank").value()));
}

// A script dialog the page waits on, referenced until the delegate answers. The engine closes
// a dialog nobody answered, as dismissed, when its last reference goes. The backend counts the
// dialogs its page waits on until each is closed.
class HeldScriptDialog {
public:
    HeldScriptDialog(WebKitScriptDialog* dialog, WebKitGTKWebViewBackend& backend)
        : m_dialog(webkit_script_dialog_ref(dialog))
        , m_backend(backend.weak_from_this())
        , m_page(backend.scriptDialogDidOpen())
    {
    }
    ~HeldScriptDialog()
    {
        release();
        webkit_script_dialog_unref(m_dialog);
    }
    HeldScriptDialog(const HeldScriptDialog&) = delete;
    HeldScriptDialog& operator=(const HeldScriptDialog&) = delete;

    WebKitScriptDialog* get() const { return m_dialog; }
    // True the first time only: a second answer changes nothing.
    bool takeAnswer() { return !std::exchange(m_answered, true); }
    void close()
    {
        webkit_script_dialog_close(m_dialog);
        release();
    }

private:
    void release()
    {
        if (auto backend = WebKitGTKWebViewBackend::lock(m_backend); backend && !std::exchange(m_released, true))
            backend->scriptDialogDidClose(m_page);
    }

    WebKitScriptDialog* m_dialog;
    std::weak_ptr<WebViewBackend> m_backend;
    std::uint64_t m_page;
    bool m_answered { false };
    bool m_released { false };
};

// The engine drops its own reference to the dialog right after the signal; closing it from
// inside the signal would leave the engine unreferencing a dialog it no longer holds. So the
// answer is set at once and the dialog closed from the loop.
void closeLater(std::shared_ptr<HeldScriptDialog> dialog)
{
    RunLoop::main().post([dialog = std::move(dialog)] { dialog->close(); });
}

// The name by which the app's menu builders know an engine command of the edit menu.
std::string actionNameOf(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        return "copy:";
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        return "cut:";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        return "paste:";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return "selectAll:";
    default:
        return fmt::format("webkit:{}", static_cast<int>(action));
    }
}

// An app menu entry as an engine menu item: its handler runs when the item is activated.
WebKitContextMenuItem* engineItemFor(const std::shared_ptr<MenuElement>& element)
{
    if (auto* submenu = dynamic_cast<Menu*>(element.get())) {
        auto* inner = webkit_context_menu_new();
        for (const auto& child : submenu->children()) {
            if (auto* item = engineItemFor(child))
                webkit_context_menu_append(inner, item);
        }
        return webkit_context_menu_item_new_with_submenu(submenu->title().c_str(), inner);
    }
    auto action = std::dynamic_pointer_cast<Action>(element);
    if (!action)
        return nullptr;
    auto* simple = g_simple_action_new(fmt::format("vu-menu-{}", static_cast<const void*>(action.get())).c_str(), nullptr);
    g_signal_connect_data(simple, "activate",
        G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) { (*static_cast<std::shared_ptr<Action>*>(data))->perform(); }),
        new std::shared_ptr<Action>(action),
        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Action>*>(data); }, GConnectFlags(0));
    auto* item = webkit_context_menu_item_new_from_gaction(G_ACTION(simple), action->title().c_str(), nullptr);
    g_object_unref(simple);
    return item;
}

void appendMenu(WebKitContextMenu* menu, const Menu& source,
    const std::vector<std::pair<std::string, GObjectPtr<WebKitContextMenuItem>>>& engineItems)
{
    for (const auto& child : source.children()) {
        if (auto* command = dynamic_cast<Command*>(child.get())) {
            for (const auto& [name, item] : engineItems) {
                if (name == command->actionName()) {
                    webkit_context_menu_append(menu, item.get());
                    break;
                }
            }
            continue;
        }
        auto* submenu = dynamic_cast<Menu*>(child.get());
        if (submenu && (submenu->options() & kMenuDisplayInline)) {
            if (submenu->children().empty())
                continue;
            if (webkit_context_menu_get_n_items(menu) > 0)
                webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            appendMenu(menu, *submenu, engineItems);
            continue;
        }
        if (auto* item = engineItemFor(child))
            webkit_context_menu_append(menu, item);
    }
}


} // namespace

WebKitWebView* WebKitGTKUISignals::takeOpenerOfNewWindow() { return std::exchange(s_openerOfNewWindow, nullptr); }

struct WebKitGTKUISignals::Handlers {
    static WebKitGTKWebViewBackend& backend(gpointer data) { return *static_cast<WebKitGTKWebViewBackend*>(data); }

    static GtkWidget* create(WebKitWebView* view, WebKitNavigationAction* webKitAction, gpointer data)
    {
        auto& self = backend(data);
        auto delegate = self.uiDelegate();
        if (!delegate)
            return nullptr;
        NavigationAction action { navigationType(webkit_navigation_action_get_navigation_type(webKitAction)),
            urlRequest(webkit_navigation_action_get_request(webKitAction)), mainFrameOf(self.webView()), std::nullopt,
            false };
        action.isUserGesture = webkit_navigation_action_is_user_gesture(webKitAction);
        // The engine gives a new window's size and bars only once the window exists (on
        // ready-to-show), after the view had to be returned here: none are known yet.
        WindowFeatures features;
        s_openerOfNewWindow = view;
        auto opened = delegate->createWebView(self.webView(), self.webView().configuration(), action, features);
        bool madeRelated = takeOpenerOfNewWindow() == nullptr;
        if (!opened)
            return nullptr;
        auto* openedBackend = dynamic_cast<WebKitGTKWebViewBackend*>(&opened->backend());
        if (!openedBackend || !madeRelated) {
            fmt::print(stderr,
                "webkitgtk: a new window needs a web view made in createWebView with this engine; the window is "
                "refused\n");
            return nullptr;
        }
        // The engine loads the action's request into the returned view; it does not take a
        // reference of its own, the opened web view keeps its engine view.
        self.m_sharesWebProcess = true;
        return GTK_WIDGET(openedBackend->engineView());
    }

    static void close(WebKitWebView*, gpointer data)
    {
        // Told from the loop: the delegate may well release the web view, and with it this
        // engine view, which is still emitting.
        RunLoop::main().post([weak = backend(data).weak_from_this()] {
            auto self = WebKitGTKWebViewBackend::lock(weak);
            if (!self)
                return;
            if (auto delegate = self->uiDelegate())
                delegate->webViewDidClose(self->webView());
        });
    }

    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* webKitDialog, gpointer data)
    {
        auto& self = backend(data);
        auto delegate = self.uiDelegate();
        auto& ui = delegate ? *delegate : defaultUIDelegate();
        auto dialog = std::make_shared<HeldScriptDialog>(webKitDialog, self);
        std::string message = text(webkit_script_dialog_get_message(webKitDialog));
        auto frame = mainFrameOf(self.webView());
        switch (webkit_script_dialog_get_dialog_type(webKitDialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            ui.runJavaScriptAlertPanel(self.webView(), message, frame, [dialog] {
                if (dialog->takeAnswer())
                    closeLater(dialog);
            });
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            ui.runJavaScriptConfirmPanel(self.webView(), message, frame, [dialog](bool confirmed) {
                if (!dialog->takeAnswer())
                    return;
                webkit_script_dialog_confirm_set_confirmed(dialog->get(), confirmed);
                closeLater(dialog);
            });
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            std::optional<std::string> defaultText;
            if (const char* value = webkit_script_dialog_prompt_get_default_text(webKitDialog))
                defaultText = value;
            ui.runJavaScriptTextInputPanel(
                self.webView(), message, defaultText, frame, [dialog](std::optional<std::string> answer) {
                    if (!dialog->takeAnswer())
                        return;
                    // Without a text the page's prompt() returns null.
                    if (answer)
                        webkit_script_dialog_prompt_set_text(dialog->get(), answer->c_str());
                    closeLater(dialog);
                });
            break;
        }
        }
        // Handled: the engine's own dialog window is never shown.
        return TRUE;
    }

    static gboolean permissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data)
    {
        auto& self = backend(data);
        if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
            webkit_permission_request_deny(request);
            return TRUE;
        }
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        bool microphone = webkit_user_media_permission_is_for_audio_device(media);
        bool camera = webkit_user_media_permission_is_for_video_device(media);
        // Screen sharing is neither camera nor microphone: nothing here may grant it.
        if (webkit_user_media_permission_is_for_display_device(media) || (!microphone && !camera)) {
            webkit_permission_request_deny(request);
            return TRUE;
        }
        auto type = microphone && camera ? MediaCaptureType::CameraAndMicrophone
            : camera                     ? MediaCaptureType::Camera
                                         : MediaCaptureType::Microphone;
        auto delegate = self.uiDelegate();
        auto& ui = delegate ? *delegate : defaultUIDelegate();
        auto frame = mainFrameOf(self.webView());
        auto held = GObjectPtr<WebKitPermissionRequest>::retain(request);
        ui.requestMediaCapturePermission(self.webView(), frame.securityOrigin, frame, type,
            once<PermissionDecision>([held](PermissionDecision decision) {
                switch (decision) {
                case PermissionDecision::Grant:
                    webkit_permission_request_allow(held.get());
                    break;
                case PermissionDecision::Deny:
                // Asking the person is the engine's own prompt, which this engine does not show
                // without a window of ours: the request is refused.
                case PermissionDecision::Prompt:
                    webkit_permission_request_deny(held.get());
                    break;
                }
            }));
        return TRUE;
    }

    // A secondary click or long press. Over selected text the engine's edit menu shows as the
    // delegate shapes it. Anywhere else the delegate decides: its menu when it answers at once
    // with one, else nothing (the app then shows a menu of its own).
    static gboolean contextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer data)
    {
        auto& self = backend(data);
        auto delegate = self.uiDelegate();
        if (!delegate)
            return FALSE;
        if (webkit_hit_test_result_context_is_selection(hit) && !webkit_hit_test_result_context_is_link(hit)) {
            std::vector<std::pair<std::string, GObjectPtr<WebKitContextMenuItem>>> engineItems;
            Menu::Children commands;
            for (auto* list = webkit_context_menu_get_items(menu); list; list = list->next) {
                auto* item = WEBKIT_CONTEXT_MENU_ITEM(list->data);
                if (webkit_context_menu_item_is_separator(item))
                    continue;
                auto name = actionNameOf(webkit_context_menu_item_get_stock_action(item));
                engineItems.emplace_back(name, GObjectPtr<WebKitContextMenuItem>::retain(item));
                auto* gaction = webkit_context_menu_item_get_gaction(item);
                commands.push_back(Command::make(gaction ? g_action_get_name(gaction) : name, name, {}));
            }
            MenuBuilder builder(Menu::make({}, std::move(commands), "root"));
            delegate->buildSelectionMenu(self.webView(), builder);
            webkit_context_menu_remove_all(menu);
            appendMenu(menu, *builder.root(), engineItems);
            return webkit_context_menu_get_n_items(menu) == 0;
        }
        ContextMenuElementInfo info;
        if (webkit_hit_test_result_context_is_link(hit)) {
            if (const char* link = webkit_hit_test_result_get_link_uri(hit))
                info.linkURL = URL::create(link);
        }
        // Only an answer given during this signal can fill the engine's menu.
        auto during = std::make_shared<bool>(true);
        auto shown = std::make_shared<std::shared_ptr<Menu>>();
        self.webView().requestContextMenu(info, [during, shown](std::shared_ptr<Menu> answer) {
            if (*during)
                *shown = std::move(answer);
        });
        *during = false;
        if (!*shown)
            return TRUE;
        webkit_context_menu_remove_all(menu);
        appendMenu(menu, **shown, {});
        return FALSE;
    }

    static void webProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        // Ended by the backend itself (a page held in a dialog): nothing to recover.
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
            return;
        bool exceededMemoryLimit = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
        RunLoop::main().post([weak = backend(data).weak_from_this(), exceededMemoryLimit] {
            auto self = WebKitGTKWebViewBackend::lock(weak);
            if (!self)
                return;
            self->setLoading(false);
            auto delegate = self->navigationDelegate();
            if (delegate && exceededMemoryLimit)
                delegate->webContentProcessDidExceedMemoryLimit(self->webView());
            else if (delegate)
                delegate->webContentProcessDidTerminate(self->webView());
        });
    }
};

void WebKitGTKUISignals::connect(WebKitGTKWebViewBackend& backend)
{
    auto* view = backend.engineView();
    g_signal_connect(view, "create", G_CALLBACK(Handlers::create), &backend);
    g_signal_connect(view, "close", G_CALLBACK(Handlers::close), &backend);
    g_signal_connect(view, "script-dialog", G_CALLBACK(Handlers::scriptDialog), &backend);
    g_signal_connect(view, "permission-request", G_CALLBACK(Handlers::permissionRequest), &backend);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(Handlers::webProcessTerminated), &backend);
    g_signal_connect(view, "context-menu", G_CALLBACK(Handlers::contextMenu), &backend);
}

} // namespace platform
