#pragma once

#include "platform/web/ContentWorld.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserScript WebKitUserScript;

namespace platform {

class ObserverToken;
class UserContentController;
class WebView;

// Keeps the engine's user content manager of one web view in step with the user scripts and
// script-message handlers of the view's user content controller: those it has when the view
// is made and every change after, and hands the messages pages post to the controller. The
// controller's rule lists are the backend's, which compiles them before a load.
class WebKitGTKUserContent {
public:
    WebKitGTKUserContent(WebView&, GObjectPtr<WebKitUserContentManager>);
    ~WebKitGTKUserContent();
    WebKitGTKUserContent(const WebKitGTKUserContent&) = delete;
    WebKitGTKUserContent& operator=(const WebKitGTKUserContent&) = delete;

    // A handler name the page can post to, with what the engine's signal does not tell. The
    // signal names the handler but not its world: one binding per name.
    struct Binding {
        WebView* webView;
        UserContentController* controller;
        std::string name;
        ContentWorld world;
        bool repliesToMessages;
    };

private:
    // A handler name the engine has, in its world.
    struct Registration {
        std::string name;
        ContentWorld world;
        bool repliesToMessages;
        bool operator==(const Registration&) const = default;
    };
    struct ScriptDeleter {
        void operator()(WebKitUserScript*) const;
    };
    using ScriptPtr = std::unique_ptr<WebKitUserScript, ScriptDeleter>;

    void syncUserScripts();
    void syncScriptMessageHandlers();
    void syncBindings();
    void unregister(const Registration&);

    WebView& m_webView;
    std::shared_ptr<UserContentController> m_controller;
    GObjectPtr<WebKitUserContentManager> m_manager;
    std::vector<ScriptPtr> m_scripts;
    std::vector<Registration> m_registrations;
    std::vector<std::unique_ptr<Binding>> m_bindings;
    std::vector<std::unique_ptr<ObserverToken>> m_observers;
};

} // namespace platform
