/*
 * Runs history and bookmark commands on a pane with two tabs, with the menu and the editor
 * replaced by makers that record what they are given. The history test then calls the recorded
 * handler, as a choice in the menu would, and waits for the tab to arrive. The makers are global
 * and capture the tests' locals by reference, so each test empties them before it ends.
 */
#include "browser/window/DispatchTestSupport.h"

#include "ui/shell/CommandScreenMakers.h"
#include "platform/web/BackForwardListItem.h"

namespace vu::test {

// The back and forward history commands hand the active tab's list to the menu, and the page
// chosen there is where the tab goes.
TEST_F(BrowserWindowCommandsTest, TheHistoryMenusSendTheActiveTabToTheChosenPage)
{
    struct Shown {
        bool isBack;
        std::vector<std::string> pages;
        CommandScreenMakers::BackForwardItems items;
        CommandScreenMakers::BackForwardHandler handler;
    };
    std::vector<Shown> shown;
    commandScreenMakers().backForwardMenu = [&](platform::ViewController&, User&, CommandScreenMakers::BackForwardItems items,
                                                bool isBack, std::shared_ptr<platform::View> source,
                                                CommandScreenMakers::BackForwardHandler handler) {
        EXPECT_TRUE(source) << "the menu points at something";
        std::vector<std::string> pages;
        for (const auto& item : items)
            pages.push_back(item->url().absoluteString());
        // The addresses are read before this line, because items is moved away here.
        shown.push_back({ isBack, std::move(pages), std::move(items), std::move(handler) });
    };
    auto pane = twoTabPane();
    auto& tab = *pane->activeTab();
    auto shows = [&](const std::string& path) {
        // The address may change before the load has ended, so both are awaited. The tab belongs
        // to the pane, so this must not be called once the pane is gone.
        return runUntil([&] { return !tab.isLoading() && tab.url() && tab.url()->absoluteString() == url(path); }, 5);
    };
    tab.load(webURL("/e"));
    ASSERT_TRUE(shows("/e"));

    pane->performAction(ToolbarItemType::backHistory, {});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].isBack);
    // The tab's first, blank page, then the pages it loaded.
    EXPECT_EQ(shown[0].pages, (std::vector<std::string> { "about:blank", url("/d"), url("/b") }));
    // Entries run from the oldest, so index 1 is /d, two steps behind /e.
    shown[0].handler(shown[0].items.at(1));
    EXPECT_TRUE(shows("/d")) << "two pages back at once";

    pane->performAction(ToolbarItemType::forwardHistory, {});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[1].isBack);
    EXPECT_EQ(shown[1].pages, (std::vector<std::string> { url("/b"), url("/e") }));
    shown[1].handler(shown[1].items.back());
    EXPECT_TRUE(shows("/e"));

    // A choice made after the pane went away does nothing.
    auto late = std::move(shown[1].handler);
    // The handler and an item are taken out first and the pane is then released, so the last call
    // finds no pane to act on.
    auto item = shown[1].items.front();
    commandScreenMakers() = {};
    pane->tearDown();
    pane.reset();
    late(item);
}

} // namespace vu::test

namespace vu::test {

// The add-bookmark commands propose a new record in the editor: the page, or a folder of every tab.
TEST_F(BrowserWindowCommandsTest, TheAddBookmarkCommandsProposeTheTabsPages)
{
    std::vector<platform::Dictionary> proposed;
    commandScreenMakers().bookmarkEditor = [&](User&, platform::Dictionary record, std::optional<std::string> folderId,
                                               std::function<void()>) -> CommandScreenMakers::Screen {
        EXPECT_FALSE(folderId) << "the editor's maker picks the default folder";
        proposed.push_back(std::move(record));
        // A bare controller is enough, since the pane only needs something to present.
        return std::make_shared<platform::ViewController>();
    };
    auto pane = twoTabPane();
    pane->performAction(ToolbarItemType::addToBookmarks, {});
    ASSERT_EQ(proposed.size(), 1u);
    EXPECT_EQ(proposed[0].at("url").stringValue(), url("/b"));
    EXPECT_FALSE(proposed[0].contains("id")) << "a new record";
    EXPECT_TRUE(pane->presentedViewController()) << "shown as a popover";
    // Closed so that the next command can present its own editor.
    pane->presentedViewController()->dismiss(false);

    pane->performAction(ToolbarItemType::addTabsToBookmarks, {});
    ASSERT_EQ(proposed.size(), 2u);
    // Points into proposed, so no further record may be added while it is in use.
    auto* childs = proposed[1].at("childs").array();
    ASSERT_TRUE(childs);
    ASSERT_EQ(childs->size(), 2u);
    EXPECT_EQ((*childs)[1]["url"].stringValue(), url("/c"));
    // 36 characters is the length of a UUID as text: 32 hex digits and 4 hyphens.
    EXPECT_EQ((*childs)[0]["id"].stringValue().size(), 36u);
    // The title carries the number of tabs, here 2.
    EXPECT_NE(proposed[1].at("title").stringValue().find("(2 "), std::string::npos);
    pane->presentedViewController()->dismiss(false);
    commandScreenMakers() = {};
    pane->tearDown();
}

} // namespace vu::test
