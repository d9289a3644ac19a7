/*
 * Keeps three lists, of scripts, message handlers and rule lists, and tells observers when one of
 * them changes. Each mutator alters its list first and then calls notify(), so an observer that
 * reads the controller sees the new content; calls that change nothing post nothing. Messages from
 * pages take a separate path: deliverScriptMessage() looks up the handler by name and world and
 * calls it directly, without the observers.
 */
#include "platform/web/UserContentController.h"

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

    // Observers are registered and posted to under this name, so each kind needs a different one;
    // a shared name would run the observers of both kinds.
    std::string_view notificationName(UserContentChange change)
    {
        switch (change) {
        case UserContentChange::UserScripts:
            return "userScripts";
        case UserContentChange::ScriptMessageHandlers:
            return "scriptMessageHandlers";
        case UserContentChange::ContentRuleLists:
            return "contentRuleLists";
        }
        return "";
    }

} // namespace

std::unique_ptr<ObserverToken> UserContentController::addObserver(
    UserContentChange change, std::function<void(UserContentController&, UserContentChange)> handler)
{
    // Capturing this is enough because the notification centre is a member of the same controller,
    // which can be neither copied nor moved, so the address stays right.
    return m_observers.addObserver(std::string(notificationName(change)),
        [this, change, handler = std::move(handler)](const Notification&) { handler(*this, change); });
}

void UserContentController::notify(UserContentChange change) { m_observers.post(notificationName(change)); }

void UserContentController::addUserScript(UserScript script)
{
    // Scripts keep the order they were added in, and the same script added twice is held twice.
    m_userScripts.push_back(std::move(script));
    notify(UserContentChange::UserScripts);
}

void UserContentController::removeAllUserScripts()
{
    if (m_userScripts.empty())
        return;
    m_userScripts.clear();
    notify(UserContentChange::UserScripts);
}

Expected<void> UserContentController::addScriptMessageHandler(
    std::weak_ptr<ScriptMessageHandler> handler, ContentWorld world, std::string name)
{
    return addHandler(std::move(handler), std::move(world), std::move(name), false);
}

Expected<void> UserContentController::addScriptMessageHandlerWithReply(
    std::weak_ptr<ScriptMessageHandler> handler, ContentWorld world, std::string name)
{
    return addHandler(std::move(handler), std::move(world), std::move(name), true);
}

Expected<void> UserContentController::addHandler(
    std::weak_ptr<ScriptMessageHandler> handler, ContentWorld world, std::string name, bool repliesToMessages)
{
    // An entry whose handler has died still takes its name: entries leave the list only through
    // the remove methods. The same name in another world is free.
    bool isTaken = std::ranges::any_of(m_handlers, [&](auto& entry) { return entry.name == name && entry.world == world; });
    if (isTaken)
        return unexpectedError("UserContentController", 0, "Attempt to add script message handler with name '" + name + "' when one already exists.");
    // The name is moved away here, so the check and the error text that read it have to come
    // before.
    m_handlers.push_back({ std::move(name), std::move(world), std::move(handler), repliesToMessages });
    notify(UserContentChange::ScriptMessageHandlers);
    return {};
}

void UserContentController::removeScriptMessageHandler(std::string_view name, const ContentWorld& world)
{
    // std::erase_if returns the number of entries removed, so an unknown name or world causes no
    // notification.
    if (std::erase_if(m_handlers, [&](auto& entry) { return entry.name == name && entry.world == world; }))
        notify(UserContentChange::ScriptMessageHandlers);
}

void UserContentController::removeAllScriptMessageHandlersFromContentWorld(const ContentWorld& world)
{
    if (std::erase_if(m_handlers, [&](auto& entry) { return entry.world == world; }))
        notify(UserContentChange::ScriptMessageHandlers);
}

void UserContentController::removeAllScriptMessageHandlers()
{
    if (m_handlers.empty())
        return;
    m_handlers.clear();
    notify(UserContentChange::ScriptMessageHandlers);
}

bool UserContentController::deliverScriptMessage(const ScriptMessage& message, ScriptMessageReply reply)
{
    auto entry = std::ranges::find_if(m_handlers, [&](auto& candidate) { return candidate.name == message.name && candidate.world == message.world; });
    if (entry == m_handlers.end())
        return false;
    // The strong reference keeps the handler alive for the whole call, even if its owner lets go
    // of it meanwhile. When this fails, the reply function is not called; the false result is the
    // only answer.
    auto handler = entry->handler.lock();
    if (!handler)
        return false;
    // The entry is not read again once the handler runs, so the handler may add or remove
    // registrations, which can invalidate the iterator.
    if (!entry->repliesToMessages) {
        handler->didReceiveScriptMessage(*this, message);
        return true;
    }
    // Handlers call the reply without testing it, and calling an empty std::function throws.
    if (!reply)
        reply = [](Expected<Value>) { };
    handler->didReceiveScriptMessageWithReply(*this, message, std::move(reply));
    return true;
}

void UserContentController::addContentRuleList(std::shared_ptr<const ContentRuleList> list)
{
    // Null stops here, so the stored lists can be dereferenced without a test elsewhere.
    if (!list)
        return;
    // A replacement goes to the end, not into the old place: with lists A and B, adding a new A
    // leaves B, A. Observers hear of it once, after both steps.
    std::erase_if(m_contentRuleLists, [&](auto& existing) { return existing->identifier() == list->identifier(); });
    m_contentRuleLists.push_back(std::move(list));
    notify(UserContentChange::ContentRuleLists);
}

void UserContentController::removeContentRuleList(const ContentRuleList& list)
{
    if (std::erase_if(m_contentRuleLists, [&](auto& existing) { return existing->identifier() == list.identifier(); }))
        notify(UserContentChange::ContentRuleLists);
}

void UserContentController::removeAllContentRuleLists()
{
    if (m_contentRuleLists.empty())
        return;
    m_contentRuleLists.clear();
    notify(UserContentChange::ContentRuleLists);
}

} // namespace platform
