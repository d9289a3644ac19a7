#include "platform/web/UserContentController.h"

#include <algorithm>

namespace platform {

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
    bool isTaken = std::ranges::any_of(m_handlers, [&](auto& entry) { return entry.name == name && entry.world == world; });
    if (isTaken)
        return unexpectedError("UserContentController", 0, "Attempt to add script message handler with name '" + name + "' when one already exists.");
    m_handlers.push_back({ std::move(name), std::move(world), std::move(handler), repliesToMessages });
    return {};
}

void UserContentController::removeScriptMessageHandler(std::string_view name, const ContentWorld& world)
{
    std::erase_if(m_handlers, [&](auto& entry) { return entry.name == name && entry.world == world; });
}

void UserContentController::removeAllScriptMessageHandlersFromContentWorld(const ContentWorld& world)
{
    std::erase_if(m_handlers, [&](auto& entry) { return entry.world == world; });
}

bool UserContentController::deliverScriptMessage(const ScriptMessage& message, ScriptMessageReply reply)
{
    auto entry = std::ranges::find_if(m_handlers, [&](auto& candidate) { return candidate.name == message.name && candidate.world == message.world; });
    if (entry == m_handlers.end())
        return false;
    auto handler = entry->handler.lock();
    if (!handler)
        return false;
    if (!entry->repliesToMessages) {
        handler->didReceiveScriptMessage(*this, message);
        return true;
    }
    if (!reply)
        reply = [](Expected<Value>) { };
    handler->didReceiveScriptMessageWithReply(*this, message, std::move(reply));
    return true;
}

void UserContentController::addContentRuleList(std::shared_ptr<const ContentRuleList> list)
{
    if (!list)
        return;
    std::erase_if(m_contentRuleLists, [&](auto& existing) { return existing->identifier() == list->identifier(); });
    m_contentRuleLists.push_back(std::move(list));
}

void UserContentController::removeContentRuleList(const ContentRuleList& list)
{
    std::erase_if(m_contentRuleLists, [&](auto& existing) { return existing->identifier() == list.identifier(); });
}

} // namespace platform
