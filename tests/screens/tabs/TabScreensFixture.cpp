/*
 * Stores tabs for a test, presents a screen over a pane, and stands in for the pane when that
 * screen asks for something. Tabs written as marked strings go into the user's session. The
 * handlers given to a screen first record the call as a line of text, and several then apply it to
 * the same session, so that the screen finds the result when it reads again. The menu helpers look
 * at whatever the driver reports as presented at that moment.
 */
#include "TabScreensFixture.h"

#include "foundation/url/WebURL.h"
#include "ui/menus/PopupMenuController.h"
#include "platform/ui/NavigationController.h"
#include "models/tabs/store/TabRecords.h"
#include "users/DictionaryReaders.h"

#include <fmt/core.h>

namespace vu::test {

namespace {

std::string orDash(const std::optional<int>& value) { return value ? std::to_string(*value) : "-"; }
std::string orDash(const std::optional<std::string>& value) { return value ? *value : "-"; }

} // namespace

// The order follows the members' declaration: the pane takes the user's address and the driver
// takes the pane.
TabScreensTest::TabScreensTest()
    : m_user(makeUser())
    , m_pane(std::make_shared<TabScreensPane>(&m_user))
    , m_driver(std::make_unique<ScreenDriver>(m_pane))
{
}

// The driver goes first and pending work is run while the pane and `calls` still exist, because
// the handlers write through `this`.
TabScreensTest::~TabScreensTest()
{
    m_driver.reset();
    settle();
}

void TabScreensTest::storeTabs(const std::vector<std::string>& tabs)
{
    std::vector<FakeTab> open;
    for (auto text : tabs) {
        FakeTab tab("");
        // Takes the marks off in whatever order they stand: "^*A" sets pinned, then active, and
        // leaves "A". The |= keeps what an earlier pass set. A title can therefore not begin with
        // one of these characters.
        for (; !text.empty() && (text[0] == '*' || text[0] == '^' || text[0] == '!'); text.erase(0, 1)) {
            tab.active |= text[0] == '*';
            tab.pinned |= text[0] == '^';
            tab.isPrivateTab |= text[0] == '!';
        }
        tab.identifier = text;
        tab.pageTitle = text;
        tab.address = "https://example.org/" + text;
        open.push_back(std::move(tab));
    }
    m_user.tabSession().saveTabs(m_pane->sessionId(), m_pane->browserId(), pointers(open));
}

std::vector<std::string> TabScreensTest::storedTabs(std::string_view groupId)
{
    std::vector<std::string> titles;
    auto tabs = m_user.tabSession().tabs(m_pane->sessionId(), m_pane->browserId(), groupId, groupId.empty(), false);
    for (const auto& value : tabs.value_or(platform::Array {})) {
        auto& record = *value.dictionary();
        std::string marks;
        // The pin mark is written before the active one, so expected values must read "^*A",
        // whatever order was given to `storeTabs`. Private tabs get no mark.
        if (dictionaryBool("pinned", record))
            marks += "^";
        if (dictionaryBool("active", record))
            marks += "*";
        titles.push_back(marks + std::string(textEntry(record, "title")));
    }
    return titles;
}

// The ids are copied when the handlers are made, while the session and the fixture are only
// referred to, so both must outlive any use of the handlers.
TabScreenHandlers TabScreensTest::handlers()
{
    auto& session = m_user.tabSession();
    auto sessionId = m_pane->sessionId();
    auto browserId = m_pane->browserId();
    TabScreenHandlers handlers;
    handlers.openUrlHandler = [this](const WebURL& url) {
        calls.push_back(fmt::format("open {} {}", url.absoluteString(), static_cast<int>(url.destination())));
    };
    // A missing number prints as "-": "close 1 - " names one tab to close, "close - 1 " names only
    // the tab to keep, and "close - - " names neither.
    handlers.closeTabHandler = [=, this, &session](std::optional<int> index, std::optional<int> kept, const std::string& group) {
        calls.push_back(fmt::format("close {} {} {}", orDash(index), orDash(kept), group));
        session.removeTabs(sessionId, browserId, group, false, index, kept);
    };
    handlers.moveTabHandler = [=, this, &session](int from, int to, const std::string& group) {
        calls.push_back(fmt::format("move {} {} {}", from, to, group));
        session.moveTab(sessionId, browserId, group, false, from, to);
    };
    handlers.selectedGroupHandler = [this](const std::string& group) { calls.push_back("group " + group); };
    handlers.activateHandler = [=, this, &session](int index, const std::string& group) {
        calls.push_back(fmt::format("activate {} {}", index, group));
        session.setActiveTab(sessionId, browserId, group, false, index);
    };
    handlers.addHandler = [=, this, &session](std::optional<std::string> address, std::optional<std::string> title,
                              bool isPrivate, const std::string& group) {
        calls.push_back(fmt::format("add {} {} {} {}", orDash(address), orDash(title), isPrivate, group));
        // The call was recorded just above, so a first call gives the id "new1".
        platform::Dictionary record { { "id", "new" + std::to_string(calls.size()) },
            { "url", address.value_or("about:blank?empty") }, { "title", title.value_or("New") } };
        session.appendTab(sessionId, browserId, group, false, std::move(record));
    };
    handlers.pinHandler = [=, this, &session](int index, const std::string& group, bool pin) {
        calls.push_back(fmt::format("pin {} {} {}", index, group, pin));
        session.setTabPinned(sessionId, browserId, group, false, index, pin);
    };
    // Only recorded: the stored tabs and groups stay as they are. A missing target prints as "-".
    handlers.addTabToGroupHandler = [this](int index, const std::string& group, std::optional<std::string> target) {
        calls.push_back(fmt::format("addTo {} {} {}", index, group, orDash(target)));
    };
    handlers.finishedHandler = [this] { calls.push_back("finished"); };
    return handlers;
}

void TabScreensTest::show(std::shared_ptr<platform::ViewController> screen)
{
    auto navigation = std::make_shared<platform::NavigationController>(std::move(screen));
    m_pane->present(navigation, true);
    m_driver->settle();
}

PopupMenuController* TabScreensTest::shownMenu()
{
    auto* shown = m_driver->presented();
    // A menu with a title comes in a navigation stack of its own.
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(shown))
        shown = navigation->topViewController();
    // Gives null when nothing is presented or when the screen found is no menu.
    return dynamic_cast<PopupMenuController*>(shown);
}

std::vector<std::string> TabScreensTest::menuTitles()
{
    std::vector<std::string> titles;
    if (auto* menu = shownMenu()) {
        for (const auto& item : menu->items())
            titles.push_back(item.title.value_or("-"));
    }
    return titles;
}

void TabScreensTest::chooseMenuEntry(std::string_view title)
{
    auto* menu = shownMenu();
    ASSERT_TRUE(menu) << "no popup menu is shown";
    const auto& items = menu->items();
    for (int row = 0; row < std::ssize(items); ++row) {
        // Entries without a title never match. The loop is left right after the tap, since
        // choosing an entry can take the menu and its `items` away.
        if (items[row].title == title) {
            menu->tableView().userTapRow({ 0, row });
            m_driver->settle();
            return;
        }
    }
    ADD_FAILURE() << "the menu has no entry " << title;
}

} // namespace vu::test
