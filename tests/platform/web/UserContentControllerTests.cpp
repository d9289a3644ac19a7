/*
 * Checks which calls on a user content controller reach its observers. Three observers, one for
 * each kind of change, append their names to one shared vector, so a single comparison shows both
 * which calls notified and in what order. Calls that change nothing are mixed in and must leave no
 * entry. The tokens from addObserver hold the registrations, so they are kept in locals while the
 * calls run.
 */
#include "platform/web/UserContentController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

class SilentHandler : public ScriptMessageHandler { };

TEST(UserContentController, TellsItsObserversOfEachChangeThatHappened)
{
    UserContentController controller;
    std::vector<std::string> changes;
    // The name is captured as a pointer, which is fine for string literals; the vector is captured
    // by reference and outlives the tokens declared after it.
    auto observe = [&](UserContentChange change, const char* name) {
        return controller.addObserver(
            change, [&changes, name](UserContentController&, UserContentChange) { changes.push_back(name); });
    };
    auto scripts = observe(UserContentChange::UserScripts, "scripts");
    auto handlers = observe(UserContentChange::ScriptMessageHandlers, "handlers");
    auto lists = observe(UserContentChange::ContentRuleLists, "lists");
    auto handler = std::make_shared<SilentHandler>();
    auto list = ContentRuleList::compile("list", R"([{"trigger":{"url-filter":"ad"},"action":{"type":"block"}}])");
    ASSERT_TRUE(list) << list.error().message;

    controller.addUserScript(UserScript("1", UserScriptInjectionTime::AtDocumentEnd, true));
    controller.removeAllUserScripts();
    controller.removeAllUserScripts(); // nothing left: no change
    ASSERT_TRUE(controller.addScriptMessageHandler(handler, ContentWorld::page(), "a"));
    ASSERT_FALSE(controller.addScriptMessageHandlerWithReply(handler, ContentWorld::page(), "a")); // refused: no change
    controller.removeScriptMessageHandler("missing", ContentWorld::page()); // no change
    controller.removeScriptMessageHandler("a", ContentWorld::page());
    controller.addContentRuleList(*list);
    controller.removeAllContentRuleLists();
    EXPECT_EQ(changes, (std::vector<std::string> { "scripts", "scripts", "handlers", "handlers", "lists", "lists" }));

    changes.clear();
    // Giving up the token ends the registration, so the script added next must leave the vector
    // empty.
    scripts.reset();
    controller.addUserScript(UserScript("2", UserScriptInjectionTime::AtDocumentEnd, true));
    EXPECT_TRUE(changes.empty());
}

} // namespace
