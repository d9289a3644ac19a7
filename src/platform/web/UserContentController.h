#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/ContentWorld.h"
#include "platform/web/ScriptMessageHandler.h"
#include "platform/web/UserScript.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What of a user content controller changed.
enum class UserContentChange { UserScripts, ScriptMessageHandlers, ContentRuleLists };

// What a web view's configuration adds to every page: user scripts, script-message handlers
// by name and world, and the content rule lists its loads run through. Handlers are held
// weakly: the object that registers itself (a tab) usually owns the web view, and a strong
// reference would keep both alive. An engine that keeps its own copy of the content observes
// the controller's changes.
class UserContentController {
public:
    UserContentController() = default;
    UserContentController(const UserContentController&) = delete;
    UserContentController& operator=(const UserContentController&) = delete;

    struct RegisteredHandler {
        std::string name;
        ContentWorld world;
        std::weak_ptr<ScriptMessageHandler> handler;
        bool repliesToMessages { false };
    };

    const std::vector<UserScript>& userScripts() const { return m_userScripts; }
    void addUserScript(UserScript);
    void removeAllUserScripts();

    // A name may be taken once per world; a second registration fails as the engine refuses it.
    Expected<void> addScriptMessageHandler(std::weak_ptr<ScriptMessageHandler>, ContentWorld, std::string name);
    Expected<void> addScriptMessageHandlerWithReply(std::weak_ptr<ScriptMessageHandler>, ContentWorld, std::string name);
    void removeScriptMessageHandler(std::string_view name, const ContentWorld&);
    void removeAllScriptMessageHandlersFromContentWorld(const ContentWorld&);
    void removeAllScriptMessageHandlers();
    const std::vector<RegisteredHandler>& scriptMessageHandlers() const { return m_handlers; }

    // For the backends: hands a message a page posted to the handler of its name and world.
    // False when no live handler is registered there (the page's postMessage then fails).
    // Without a reply function a handler with reply still gets one, which drops the answer.
    bool deliverScriptMessage(const ScriptMessage&, ScriptMessageReply = nullptr);

    // A list replaces one of the same identifier.
    void addContentRuleList(std::shared_ptr<const ContentRuleList>);
    void removeContentRuleList(const ContentRuleList&);
    void removeAllContentRuleLists();
    const std::vector<std::shared_ptr<const ContentRuleList>>& contentRuleLists() const { return m_contentRuleLists; }

    // Tells of each change of that kind, after it is made, until the token is destroyed.
    [[nodiscard]] std::unique_ptr<ObserverToken> addObserver(UserContentChange, std::function<void(UserContentController&, UserContentChange)>);

private:
    Expected<void> addHandler(std::weak_ptr<ScriptMessageHandler>, ContentWorld, std::string name, bool repliesToMessages);
    void notify(UserContentChange);

    std::vector<UserScript> m_userScripts;
    std::vector<RegisteredHandler> m_handlers;
    std::vector<std::shared_ptr<const ContentRuleList>> m_contentRuleLists;
    NotificationCenter m_observers;
};

} // namespace platform
