/*
 * Shows a table of the standard tabs, the user's groups, closed tabs and the tabs of other
 * devices. Each build reads the user's tab session and history afresh, so actions here change that
 * data first and reload where needed. Choosing a group or an address dismisses the screen and then
 * calls a handler from the set given to the factory; closing all tabs goes through such a handler
 * too. Callbacks hold the screen weakly and do nothing once it is gone. The finished handler is
 * called at most once, on disappearance or at the latest in the destructor.
 */
#include "screens/tabs/TabGroupsController.h"

#include "foundation/url/WebURL.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/collections/MoveElement.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabRecords.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/TabsController.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/BookmarkCell.h"
#include "ui/tables/TabGroupCell.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

constexpr double kTabGroupsPreferredWidth = 380;

// The delete menu's actions; the numbers are the items' ids.
constexpr int kCloseAllTabsId = 1;
constexpr int kDeleteTabHistoryId = 2;

// The cast is valid because the weak pointers passed in are made from a screen of this class. The
// returned pointer is null once the screen is gone and otherwise keeps it alive during the
// callback.
std::shared_ptr<TabGroupsController> tabGroupsScreenOf(const std::weak_ptr<platform::Responder>& weak)
{
    return std::static_pointer_cast<TabGroupsController>(weak.lock());
}

int tabCount(const platform::Dictionary& group)
{
    auto* tabs = tabList(group);
    return tabs ? static_cast<int>(tabs->size()) : 0;
}

} // namespace

TabGroupsController::TabGroupsController()
    : TableViewController(platform::TableViewStyle::InsetGrouped)
{
}

// The observer is registered here and not in the constructor, because a weak pointer to the screen
// exists only after make_shared. The two ids select the session whose tabs and current group are
// shown.
std::shared_ptr<TabGroupsController> TabGroupsController::make(
    User* user, std::optional<std::string> sessionId, std::optional<std::string> browserId, TabScreenHandlers handlers)
{
    auto screen = std::make_shared<TabGroupsController>();
    screen->setStandardNavigationBarAppearance(true);
    screen->setCanSelectCellsDuringEditing(true);
    screen->setUser(user);
    screen->setTitle(localizedString("Tabs"));
    screen->m_sessionId = std::move(sessionId);
    screen->m_browserId = std::move(browserId);
    screen->m_handlers = std::move(handlers);
    std::weak_ptr<platform::Responder> weak = screen;
    // The screen stores the observer while the observer's block refers back only weakly, so no
    // ownership cycle forms. A change of the shared tabs while the screen exists rebuilds its
    // sections.
    screen->m_sharedTabsObserver = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(TabSession::kSharedTabsHaveChangedNotification), [weak](const platform::Notification&) {
            if (auto screen = tabGroupsScreenOf(weak))
                screen->reloadSections();
        });
    return screen;
}

// Covers a screen released without having disappeared. Weak pointers to it have already expired
// here, so the handler cannot reach it through one.
TabGroupsController::~TabGroupsController() { callFinishedHandler(); }

void TabGroupsController::callFinishedHandler()
{
    // Emptying the member before the call means that a second call, even one made from inside the
    // handler, finds nothing to run.
    if (auto handler = std::exchange(m_handlers.finishedHandler, nullptr))
        handler();
}

void TabGroupsController::configure() { setOptimalPreferredWidth(kTabGroupsPreferredWidth); }

void TabGroupsController::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    // Dismissed with its navigation stack, or by itself; a screen pushed over it or a screen
    // popped off the stack leaves it in place.
    platform::ViewController* outermost = navigationController();
    if (!outermost)
        outermost = this;
    // Pushing a tab list hides this screen too, but the navigation stack's view keeps its window,
    // so the handler waits until the whole stack has left.
    if (!outermost->view().window())
        callFinishedHandler();
}

// Without a user no sections are added, and the section builders rely on this check, as they use
// user() untested. The current group is read once so that the standard row and the group rows are
// marked from the same value.
void TabGroupsController::buildSections()
{
    auto* owner = user();
    if (!owner)
        return;
    auto& settings = owner->settings();
    auto& session = owner->tabSession();
    std::string currentGroup(textEntry(session.session(m_sessionId, m_browserId, false), "group"));
    buildStandardSection(currentGroup);
    buildGroupSection(currentGroup);
    buildClosedTabSection(settings.displayIDN2(), settings.showBookmarkDetails());
    buildDeviceSections(settings.displayIDN2(), settings.showBookmarkDetails());
}

void TabGroupsController::buildStandardSection(const std::string& currentGroup)
{
    auto& session = user()->tabSession();
    auto tabs = session.tabs(m_sessionId, m_browserId, "", true, false);
    int section = addSection(localizedString("StandardTabs"), nullptr, localizedString("StandardTabsDescription"));
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // This row is marked as current when the session names no group. It gets neither a delete
    // handler nor the movable flag, unlike the group rows.
    auto cell = TabGroupCell::make(localizedString("Tabs"), firstAvailableImage({ "square" }), currentGroup.empty(),
        tabs ? static_cast<int>(tabs->size()) : 0, [weak] {
            if (auto screen = tabGroupsScreenOf(weak))
                screen->openGroup("");
        });
    cell->setEditHandler([weak] {
        if (auto screen = tabGroupsScreenOf(weak))
            screen->pushTabList("");
    });
    addCell(cell, section);
}

void TabGroupsController::buildGroupSection(const std::string& currentGroup)
{
    const auto& groups = user()->tabSession().tabGroups();
    if (groups.empty())
        return;
    int section = addSection(localizedString("TabGroups"), nullptr, localizedString("TabGroupsDescription"));
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    for (const auto& value : groups) {
        auto* group = value.dictionary();
        if (!group)
            continue;
        std::string id(tabId(*group));
        std::string icon(textEntry(*group, "favIcon"));
        // A missing favIcon entry gives the square, while an entry that is present but empty gives
        // no image at all.
        if (!platform::find(*group, "favIcon"))
            icon = "square";
        // The title is the user's own text, shown as typed.
        auto cell = TabGroupCell::make(std::string(textEntry(*group, "title")),
            icon.empty() ? nullptr : firstAvailableImage({ icon }), id == currentGroup, tabCount(*group), [weak, id] {
                if (auto screen = tabGroupsScreenOf(weak))
                    screen->openGroup(id);
            });
        cell->setEditHandler([weak, id] {
            if (auto screen = tabGroupsScreenOf(weak))
                screen->pushTabList(id);
        });
        cell->setMovable(true);
        cell->setDeleteHandler([weak, id] {
            if (auto screen = tabGroupsScreenOf(weak))
                screen->removeGroup(id);
        });
        addCell(cell, section);
    }
}

void TabGroupsController::buildClosedTabSection(int displayMode, bool showDetails)
{
    auto& history = user()->tabsHistory();
    if (history.count() == 0)
        return;
    int section = addSection(localizedString("TabHistory"), nullptr, localizedString("TabHistoryDescription"));
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    BookmarkCell::Options options { .showDetail = showDetails,
        .defaultDestination = URLDestionation::newTab,
        .hostDisplayMode = displayMode };
    // Counting down puts the entry with the highest index on top: with three entries the rows show
    // 2, 1, 0. The signed index lets the loop end after 0.
    for (int index = history.count() - 1; index >= 0; --index) {
        auto closed = history.closedTab(index);
        if (!closed)
            continue;
        auto url = closed->url.url();
        auto cell = BookmarkCell::make(closed->title, url, std::nullopt, options, {}, [weak](const WebURL& address) {
            if (auto screen = tabGroupsScreenOf(weak))
                screen->openAddress(address);
        });
        // Removal goes by address because an index captured here would be off after another entry
        // is removed.
        cell->setDeleteHandler([weak, url] {
            if (auto screen = tabGroupsScreenOf(weak); screen && screen->user())
                screen->user()->tabsHistory().removeClosedTab(url);
        });
        addCell(cell, section);
    }
}

void TabGroupsController::buildDeviceSections(int displayMode, bool showDetails)
{
    auto& session = user()->tabSession();
    // Without tab sync the other devices' tabs are forgotten (in memory; their documents stay).
    if (!session.sharedTabs().empty() && !session.syncsTabs())
        session.mutableSharedTabs().clear();
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    BookmarkCell::Options options { .showDetail = showDetails,
        .defaultDestination = URLDestionation::newTab,
        .hostDisplayMode = displayMode };
    for (const auto& [device, tabs] : session.sharedTabs()) {
        int section = addSection(device);
        for (const auto& value : tabs) {
            auto* record = value.dictionary();
            if (!record)
                continue;
            auto cell = BookmarkCell::make(std::string(textEntry(*record, "title")),
                platform::URL::create(textEntry(*record, "url")), std::nullopt, options, {},
                [weak](const WebURL& address) {
                    if (auto screen = tabGroupsScreenOf(weak))
                        screen->openAddress(address);
                });
            // Deleting any one row removes the shared tabs of the whole device. The name is
            // captured by copy because the map's key can go away with the removal.
            cell->setDeleteHandler([weak, device] {
                auto screen = tabGroupsScreenOf(weak);
                if (!screen || !screen->user())
                    return;
                // The reload after this is posted, not called directly, so that this handler can
                // return before the cells, its own among them, are replaced.
                screen->user()->tabSession().removeSharedTabs(device, true);
                // The device's other rows go with it.
                platform::RunLoop::main().post([weak] {
                    if (auto screen = tabGroupsScreenOf(weak))
                        screen->reloadSections();
                });
            });
            addCell(cell, section);
        }
    }
}

// The handler runs in the dismissal's completion, so whatever it shows does not compete with this
// screen going away. The id is copied, since the reference may not last until then.
void TabGroupsController::openGroup(const std::string& groupId)
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    dismiss(true, [weak, groupId] {
        auto screen = tabGroupsScreenOf(weak);
        if (screen && screen->m_handlers.selectedGroupHandler)
            screen->m_handlers.selectedGroupHandler(groupId);
    });
}

void TabGroupsController::openAddress(const WebURL& address)
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    dismiss(true, [weak, address] {
        auto screen = tabGroupsScreenOf(weak);
        if (screen && screen->m_handlers.openUrlHandler)
            screen->m_handlers.openUrlHandler(address);
    });
}

// The pushed list gets the same handlers with two changes: closing a tab passes through a wrapper
// that also refreshes this screen, and the finished handler is left out. Outside a navigation
// stack nothing happens.
void TabGroupsController::pushTabList(const std::string& groupId)
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    auto handlers = m_handlers;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // A tab closed in the pushed list changes this screen's counts.
    handlers.closeTabHandler = [weak](std::optional<int> index, std::optional<int> kept, const std::string& group) {
        auto screen = tabGroupsScreenOf(weak);
        if (!screen)
            return;
        // The screen's own handler runs first, so that the reload reads the session after it has
        // returned.
        if (screen->m_handlers.closeTabHandler)
            screen->m_handlers.closeTabHandler(index, kept, group);
        screen->reloadSections();
    };
    // The finished handler stays with this screen, which calls it once.
    handlers.finishedHandler = nullptr;
    navigation->pushViewController(
        TabsController::make(user(), m_sessionId, m_browserId, groupId, false, std::move(handlers)), true);
}

// Looks the group up by id, not by row, so a reordering since the cell was built does not matter.
// An empty or unknown id changes nothing, and nothing is saved then.
void TabGroupsController::removeGroup(const std::string& groupId)
{
    if (groupId.empty() || !user())
        return;
    auto& session = user()->tabSession();
    auto& groups = session.mutableTabGroups();
    auto found = std::ranges::find_if(groups, [&](const platform::Value& value) {
        auto* group = value.dictionary();
        return group && tabId(*group) == groupId;
    });
    if (found == groups.end())
        return;
    groups.erase(found);
    session.saveGroups();
}

// Only group rows are set movable, so the row numbers are taken as positions in the stored group
// list. The new order is saved at once.
void TabGroupsController::didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>&)
{
    if (!user())
        return;
    auto& session = user()->tabSession();
    moveElement(session.mutableTabGroups(), from.row, to.row);
    session.saveGroups();
}

std::optional<TableViewController::BarItems> TabGroupsController::leftBarItems()
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // The item is created once and handed out again on later calls. Its handler uses the member as
    // the popover's anchor and holds the screen weakly, as the screen owns the item.
    if (!m_deleteItem) {
        m_deleteItem = platform::BarButtonItem::make(std::nullopt, firstAvailableImage({ "trash" }),
            platform::BarButtonItem::Style::Plain, "deleteAction:", [weak](platform::BarButtonItem&) {
                if (auto screen = tabGroupsScreenOf(weak))
                    screen->showDeleteMenu(screen->m_deleteItem);
            });
    }
    return BarItems { m_deleteItem };
}

std::optional<TableViewController::BarItems> TabGroupsController::rightBarItems()
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    if (!m_addItem) {
        m_addItem = platform::BarButtonItem::makeSystem(
            platform::BarButtonItem::SystemItem::Add, "addAction:", [weak](platform::BarButtonItem&) {
                if (auto screen = tabGroupsScreenOf(weak))
                    screen->showAddMenu(screen->m_addItem);
            });
    }
    return BarItems { m_addItem };
}

void TabGroupsController::showAddMenu(PopoverSource source)
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // Makes one handler for each menu entry; they differ only in fromTabs. The screen is locked
    // again at each stage, because the menu and the text prompt both stay open for an unknown time
    // in between.
    auto ask = [weak](bool fromTabs) {
        return [weak, fromTabs] {
            auto screen = tabGroupsScreenOf(weak);
            if (!screen)
                return;
            AlertController::askForText(localizedString("NewTabGroup"), localizedString("EnterNameForTabGroup"),
                std::string(), false, true, screen.get(), [weak, fromTabs](bool ok, std::optional<std::string> text) {
                    auto screen = tabGroupsScreenOf(weak);
                    if (ok && screen)
                        screen->addGroup(fromTabs, text.value_or(""));
                });
        };
    };
    PopupMenuController::present(
        { PopupItem { .title = localizedString("AddEmptyGroup"), .icon = std::vector<std::string> { "square" }, .handler = ask(false) },
            PopupItem { .title = localizedString("AddGroupFromTabs"),
                .icon = std::vector<std::string> { "square.on.square" },
                .handler = ask(true) } },
        std::nullopt, std::nullopt, std::nullopt, std::move(source), std::nullopt, *this, -1, {});
}

void TabGroupsController::addGroup(bool fromTabs, const std::string& title)
{
    if (auto* owner = user()) {
        auto& session = owner->tabSession();
        if (!fromTabs)
            session.addGroup(title);
        else {
            // This stays without a value when no pane is found, which addGroupFromTabs can tell
            // from an empty list.
            std::optional<std::vector<SessionTab*>> tabs;
            if (auto* pane = browserViewController(static_cast<platform::Responder&>(*this)))
                tabs = pane->sessionTabs();
            std::optional<std::span<SessionTab* const>> open;
            if (tabs)
                open = std::span<SessionTab* const>(*tabs);
            session.addGroupFromTabs(m_sessionId, m_browserId, title, open);
        }
    }
    reloadSections();
}

void TabGroupsController::showDeleteMenu(PopoverSource source)
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    // Wraps an action in a confirmation. The message key is copied into the handler, as a
    // string_view could outlive the text it points to.
    auto confirm = [weak](int id, std::string_view message) {
        return [weak, id, message = std::string(message)] {
            auto screen = tabGroupsScreenOf(weak);
            if (!screen)
                return;
            AlertController::confirm(localizedString("Tabs"), localizedString(message), screen.get(), [weak, id](bool ok) {
                auto screen = tabGroupsScreenOf(weak);
                if (!ok || !screen)
                    return;
                // The id captured with the handler decides the action. Closing goes through the
                // handler with no index and no kept tab, while the history is emptied here and
                // marked for saving.
                if (id == kCloseAllTabsId) {
                    if (screen->m_handlers.closeTabHandler)
                        screen->m_handlers.closeTabHandler(std::nullopt, std::nullopt, "");
                } else if (auto* owner = screen->user()) {
                    auto& history = owner->tabsHistory();
                    history.setItems({});
                    history.setNeedsSave(true, false);
                }
                screen->reloadSections();
            });
        };
    };
    std::vector<PopupItem> items { PopupItem { .title = localizedString("CloseAllTabs"),
        .icon = std::vector<std::string> { "xmark.circle" },
        .handler = confirm(kCloseAllTabsId, "CloseAllTabsMessage") } };
    // The history entry is offered only while there is something to delete, so the menu has one or
    // two items.
    if (user() && user()->tabsHistory().count() > 0) {
        items.push_back(PopupItem { .title = localizedString("DeleteTabsHistory"),
            .icon = std::vector<std::string> { "trash.circle" },
            .handler = confirm(kDeleteTabHistoryId, "ClearTabHistoryMessage") });
    }
    PopupMenuController::present(
        std::move(items), std::nullopt, std::nullopt, std::nullopt, std::move(source), std::nullopt, *this, -1, {});
}

} // namespace vu
