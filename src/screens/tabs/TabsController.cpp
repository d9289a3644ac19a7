/*
 * Shows the tab records of one group as table rows and turns taps, drags and menu choices into
 * calls to the creator's handlers. reload copies the records and the group's record from the
 * user's tab session into m_tabs and m_group, and the build methods make the sections from these
 * copies. An action on a tab calls a handler with the tab's index and then reads the list again,
 * because the handler changes the session and not the copies. Opening an address or activating the
 * group dismisses the screen first and calls the handler afterwards. Callbacks kept by cells,
 * menus, bar buttons and timers hold the screen weakly, so they do nothing once it is gone.
 */
#include "screens/tabs/TabsController.h"

#include "foundation/url/WebURL.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabRecords.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/TabGroupsController.h"
#include "screens/tabs/TabsHistoryCell.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/IconSelectionCell.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/tables/TabCell.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

constexpr double kTabsPreferredWidth = 380;
constexpr int kIconColumns = 7;
constexpr double kLockMargin = 10;
// Passed as the movable key of the tab section alone; the other sections get none, so a reported
// row move concerns the tabs.
constexpr char kTabsMovableKey[] = "tabs";

// The tab menu's actions; the numbers are the menu's item ids.
enum class TabMenuAction : int {
    close = 0,
    closeOthers = 1,
    closeAll = 2,
    activate = 3,
    duplicate = 4,
    pin = 6,
    copyAddress = 7,
    addToGroup = 8,
    newGroupFromTab = 9,
};

// The key is looked up as localized text, while the icon name is put as it is into a list of one
// entry.
PopupItem menuItem(std::string_view key, std::string_view icon, std::function<void()> handler)
{
    return PopupItem { .title = localizedString(key), .icon = std::vector<std::string> { std::string(icon) },
        .handler = std::move(handler) };
}

// An item with neither title nor handler serves as the dividing line between groups of menu
// entries.
PopupItem separatorItem() { return PopupItem {}; }

} // namespace

TabsController::TabsController()
    : TableViewController(platform::TableViewStyle::InsetGrouped)
{
}

// Sets the screen up after make_shared rather than in the constructor: the callbacks use
// weak_from_this, which needs an owning shared_ptr. The user may be null; the screen then has no
// tabs and takes the plain title.
std::shared_ptr<TabsController> TabsController::make(User* user, std::optional<std::string> sessionId,
    std::optional<std::string> browserId, std::string groupId, bool isRoot, TabScreenHandlers handlers)
{
    auto screen = std::make_shared<TabsController>();
    screen->setShowsEditButton(false);
    screen->setStandardNavigationBarAppearance(true);
    screen->setCanSelectCellsDuringEditing(true);
    screen->setUser(user);
    // This has to come before the title lookup and the assignment of m_groupId, so that the title,
    // the tabs and every later handler call agree on the standard group.
    if (!user || !user->canUseTabGroups())
        groupId.clear();
    std::optional<std::string> groupTitle;
    if (user)
        groupTitle = user->tabSession().currentGroupTitle(sessionId, browserId, groupId);
    // A group titled "Work" gives "Work (…)" with the localized word for a tab group in the
    // brackets; without a title from the session the plain "Tabs" text is used.
    screen->setTitle(groupTitle ? *groupTitle + " (" + localizedString("TabGroup") + ")" : localizedString("Tabs"));
    screen->m_sessionId = std::move(sessionId);
    screen->m_browserId = std::move(browserId);
    screen->m_groupId = std::move(groupId);
    screen->m_isRoot = isRoot;
    screen->m_handlers = std::move(handlers);
    // Comes last because reading needs the user, the ids and m_isRoot set above. No rows are built
    // here; the data is only made ready for buildSections.
    screen->reload(false);
    return screen;
}

void TabsController::configure() { setOptimalPreferredWidth(kTabsPreferredWidth); }

void TabsController::reload(bool rebuild)
{
    // Cleared first, so that a missing user or a session without an answer leaves an empty list
    // instead of the earlier tabs.
    m_tabs.clear();
    if (auto* owner = user()) {
        if (auto tabs = owner->tabSession().tabs(m_sessionId, m_browserId, m_groupId, !m_isRoot, false))
            m_tabs = std::move(*tabs);
    }
    m_group.reset();
    if (!m_groupId.empty()) {
        if (auto* owner = user()) {
            for (const auto& candidate : owner->tabSession().tabGroups()) {
                if (auto* record = candidate.dictionary(); record && tabId(*record) == m_groupId) {
                    m_group = *record;
                    break;
                }
            }
        }
        // A group that the session does not list still gets a minimal record with its id. So
        // m_group is set exactly when m_groupId is not empty, which buildSections and
        // viewDidAppear rely on to place the tab section.
        if (!m_group)
            m_group = platform::Dictionary { { "id", m_groupId } };
    }
    // Without a rebuild the rows on screen can be older than m_tabs. That is why the row callbacks
    // look their tab up by id and don't remember an index.
    if (rebuild)
        reloadSections();
}

// Turns a tab id into its present position in m_tabs, which is the index the handlers expect. The
// first match counts; an id that is no longer listed gives nothing, and the callers then do
// nothing.
std::optional<int> TabsController::indexOfTab(std::string_view id) const
{
    for (int index = 0; index < std::ssize(m_tabs); ++index) {
        if (auto* record = m_tabs[index].dictionary(); record && tabId(*record) == id)
            return index;
    }
    return std::nullopt;
}

void TabsController::dismissThen(std::function<void(TabsController&)> then)
{
    // Completion may come after the screen has been released, so it locks a weak reference; the
    // action needs the screen because it reads m_handlers from it.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    dismiss(true, [weakThis, then = std::move(then)] {
        if (auto screen = std::static_pointer_cast<TabsController>(weakThis.lock()))
            then(*screen);
    });
}

// The order of the sections matters: the tab section is number 0, or number 1 after the group
// settings, and viewDidAppear computes the same number to scroll to the active tab.
void TabsController::buildSections()
{
    if (m_group)
        buildGroupSection();
    buildTabSection();
    // The user check belongs here because both methods use user() without testing it themselves.
    if (m_isRoot && user()) {
        buildClosedTabSection();
        buildDeviceSections();
    }
    if (!m_isRoot) {
        int section = addSection();
        std::weak_ptr<platform::Responder> weakThis = weak_from_this();
        addCell(ButtonCell::make(localizedString("ActivateTabGroup"), std::string("plus.circle"),
                    [weakThis](platform::Button&) {
                        auto screen = std::static_pointer_cast<TabsController>(weakThis.lock());
                        if (!screen)
                            return;
                        // The handler runs only after the dismissal, and it reads the group id
                        // from the screen at that moment.
                        screen->dismissThen([](TabsController& screen) {
                            if (screen.m_handlers.selectedGroupHandler)
                                screen.m_handlers.selectedGroupHandler(screen.m_groupId);
                        });
                    }),
            section);
    }
    // The tab rows can be dragged at any time.
    if (hasMovableSections()) {
        setCanSelectCellsDuringEditing(true);
        // Sections are built again after each change, so editing is switched on only when it is
        // not on already.
        if (!isEditing())
            setEditing(true, false);
    }
}

void TabsController::buildGroupSection()
{
    int section = addSection(localizedString("GroupSettings"));
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // Shared by the title and icon cells: it applies one change to m_group and hands the whole
    // record to the session, so the other entries of the record go along unchanged. With no group
    // record nothing is stored.
    auto store = [weakThis](auto change) {
        auto screen = std::static_pointer_cast<TabsController>(weakThis.lock());
        if (!screen || !screen->m_group)
            return;
        change(*screen->m_group);
        if (auto* owner = screen->user())
            owner->tabSession().updateGroup(*screen->m_group);
    };
    addCell(LabelTextFieldCell::make(localizedString("Title"), std::string(textEntry(*m_group, "title")), std::nullopt,
                false, std::nullopt, -1, std::nullopt,
                [store](const std::string& text) { store([&](platform::Dictionary& group) { group["title"] = text; }); }),
        section);
    const auto& icons = TabSession::groupIcons();
    auto chosen = std::ranges::find(icons, textEntry(*m_group, "favIcon"));
    // An icon name that is missing or not in the list shows the first icon as selected; the record
    // keeps its value until the user picks one.
    int selected = chosen == icons.end() ? 0 : static_cast<int>(chosen - icons.begin());
    addCell(IconSelectionCell::make(localizedString("GroupIcon"), icons, selected, kIconColumns,
                [store](int index) {
                    const auto& icons = TabSession::groupIcons();
                    // The index comes from the cell and is checked before it is used, so a value
                    // outside the icon list leaves the group as it is.
                    if (index < 0 || index >= std::ssize(icons))
                        return;
                    store([&](platform::Dictionary& group) { group["favIcon"] = icons[index]; });
                }),
        section);
}

void TabsController::buildTabSection()
{
    auto* owner = user();
    std::optional<std::string> header;
    // The heading is needed only to set the tabs apart from the group settings above them; the
    // standard group has no such section and so gets no heading.
    if (m_group)
        header = localizedString("Tabs");
    int section = addSection(header, nullptr, std::nullopt, std::nullopt, std::string(kTabsMovableKey));
    // With no user there is no setting to ask, so private tabs count as locked and their snapshots
    // stay hidden.
    bool locksPrivateTabs = !owner || dictionaryBool("privateTabsAuthentication", owner->settings().prefs());
    std::shared_ptr<platform::Image> lockPicture;
    if (locksPrivateTabs) {
        // Made once and shared by all locked rows. If no lock image is found the picture stays
        // null, and a locked private tab then shows no picture rather than its snapshot.
        if (auto lock = firstAvailableImage({ "lock" }))
            lockPicture = imageWithWhiteBackground(lock, true, kLockMargin);
    }
    TabCell::Marks marks;
    if (owner) {
        marks.pinnedColor = owner->settings().color("pinnedTabColor", 0, true);
        auto* window = view().window();
        // A view that is not in a window yet has no appearance to ask, so the light tint is taken.
        // The color is chosen while the rows are built and passed to each cell with the marks.
        bool dark = window && window->traitCollection().userInterfaceStyle == platform::UserInterfaceStyle::Dark;
        marks.activeColor = owner->settings().color(dark ? "tintColorDarkMode" : "tintColorLightMode", 0, true)
                                .value_or(platform::Color::systemBlue());
    } else
        marks.activeColor = platform::Color::systemBlue();
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    auto screenOf = [weakThis] { return std::static_pointer_cast<TabsController>(weakThis.lock()); };
    for (const auto& value : m_tabs) {
        auto* record = value.dictionary();
        if (!record)
            continue;
        std::string id(tabId(*record));
        // The marks object is reused for every row, so all three flags are set anew on each pass;
        // a flag left out would carry over from the row before.
        marks.isActive = dictionaryBool("active", *record);
        marks.isPinned = dictionaryBool("pinned", *record);
        marks.isPrivate = dictionaryBool("private", *record);
        std::shared_ptr<platform::Image> picture;
        if (marks.isPrivate && locksPrivateTabs)
            picture = lockPicture;
        else if (owner)
            picture = owner->tabSession().tabSnapshot(id);
        auto close = [screenOf, id] {
            auto screen = screenOf();
            if (!screen)
                return;
            // The id is resolved when the button is pressed, since earlier closes or moves may
            // have shifted the index. With tabs A, B, C, closing A turns C from index 2 into 1.
            auto index = screen->indexOfTab(id);
            if (!index)
                return;
            if (screen->m_handlers.closeTabHandler)
                screen->m_handlers.closeTabHandler(*index, std::nullopt, screen->m_groupId);
            screen->reload(true);
        };
        auto activate = [screenOf, id] {
            auto screen = screenOf();
            if (!screen)
                return;
            auto index = screen->indexOfTab(id);
            if (!index)
                return;
            if (screen->m_handlers.activateHandler)
                screen->m_handlers.activateHandler(*index, screen->m_groupId);
            screen->reload(true);
            screen->dismiss(true);
        };
        // Captures a copy of the record, because the next reload replaces m_tabs and would leave a
        // pointer into it dangling.
        auto menu = [screenOf, record = *record](platform::View& row) {
            if (auto screen = screenOf())
                screen->showTabMenu(row.sharedView(), record);
        };
        addCell(TabCell::make(std::string(textEntry(*record, "title")), std::string(textEntry(*record, "url")), picture,
                    marks, close, activate, menu),
            section);
    }
}

void TabsController::buildClosedTabSection()
{
    auto* owner = user();
    auto& history = owner->tabsHistory();
    // An empty history adds no section at all, so no heading stands above nothing.
    if (history.count() == 0)
        return;
    int displayMode = owner->settings().displayIDN2();
    int section = addSection(localizedString("TabHistory"), nullptr, localizedString("TabHistoryDescription"),
        std::nullopt, std::nullopt, true);
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // Runs from the last entry to the first: with three closed tabs the rows show entries 2, 1 and
    // 0. Entries that the history does not return are skipped.
    for (int index = history.count() - 1; index >= 0; --index) {
        auto closed = history.closedTab(index);
        if (!closed)
            continue;
        auto url = closed->url.url();
        auto cell = TabsHistoryCell::make(closed->title, url, displayMode, [weakThis](const WebURL& address) {
            auto screen = std::static_pointer_cast<TabsController>(weakThis.lock());
            if (!screen)
                return;
            screen->dismissThen([address](TabsController& screen) {
                if (screen.m_handlers.openUrlHandler)
                    screen.m_handlers.openUrlHandler(address);
            });
        });
        // Removal goes by address and not by index, because deleting one entry shifts the
        // positions of others while the remaining rows keep their callbacks.
        cell->setDeleteHandler([weakThis, url] {
            auto screen = std::static_pointer_cast<TabsController>(weakThis.lock());
            if (screen && screen->user())
                screen->user()->tabsHistory().removeClosedTab(url);
        });
        addCell(cell, section);
    }
}

void TabsController::buildDeviceSections()
{
    auto& session = user()->tabSession();
    // With syncing off the stored tabs of other devices are dropped before the loop, so no device
    // sections appear.
    if (!session.syncsTabs())
        session.mutableSharedTabs().clear();
    int displayMode = user()->settings().displayIDN2();
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // The device name is both the section's heading and the key by which its tabs are removed.
    for (const auto& [device, tabs] : session.sharedTabs()) {
        int section = addSection(device, nullptr, std::nullopt, std::nullopt, std::nullopt, true);
        for (const auto& value : tabs) {
            auto* record = value.dictionary();
            if (!record)
                continue;
            auto cell = TabsHistoryCell::make(std::string(textEntry(*record, "title")),
                platform::URL::create(textEntry(*record, "url")), displayMode, [weakThis](const WebURL& address) {
                    auto screen = std::static_pointer_cast<TabsController>(weakThis.lock());
                    if (!screen)
                        return;
                    screen->dismissThen([address](TabsController& screen) {
                        if (screen.m_handlers.openUrlHandler)
                            screen.m_handlers.openUrlHandler(address);
                    });
                });
            // Deleting any one row removes all tabs of that device. The callback keeps its own
            // copy of the name, which must outlive the session's entry.
            cell->setDeleteHandler([weakThis, device] {
                auto screen = std::static_pointer_cast<TabsController>(weakThis.lock());
                if (!screen || !screen->user())
                    return;
                screen->user()->tabSession().removeSharedTabs(device, true);
                // The device's other rows go with it.
                platform::RunLoop::main().post([weakThis] {
                    if (auto screen = std::static_pointer_cast<TabsController>(weakThis.lock()))
                        screen->reloadSections();
                });
            });
            addCell(cell, section);
        }
    }
}

std::optional<TableViewController::BarItems> TabsController::leftBarItems()
{
    // The button is offered only on the root list and only to users with tab groups; a list pushed
    // for one group therefore gets none.
    if (!m_isRoot || !user() || !user()->canUseTabGroups())
        return std::nullopt;
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    return BarItems { platform::BarButtonItem::make(localizedString("TabGroups"), nullptr,
        platform::BarButtonItem::Style::Plain, "groupAction:", [weakThis](platform::BarButtonItem&) {
            if (auto screen = std::static_pointer_cast<TabsController>(weakThis.lock()))
                screen->openGroupsScreen();
        }) };
}

void TabsController::openGroupsScreen()
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    // The groups screen receives its own copy of all handlers, including finishedHandler, which
    // this screen never calls itself.
    navigation->pushViewController(TabGroupsController::make(user(), m_sessionId, m_browserId, m_handlers), true);
}

std::optional<TableViewController::BarItems> TabsController::rightBarItems()
{
    if (!user() || !user()->canPinTabs())
        return std::nullopt;
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    auto screenOf = [weakThis] { return std::static_pointer_cast<TabsController>(weakThis.lock()); };
    // Both buttons are created together on the first call and reused afterwards, so testing one is
    // enough. Their callbacks pass the stored item on as the place where the menu is anchored.
    if (!m_addItem) {
        m_addItem = platform::BarButtonItem::makeSystem(
            platform::BarButtonItem::SystemItem::Add, "addAction:", [screenOf](platform::BarButtonItem&) {
                if (auto screen = screenOf())
                    screen->showNewTabMenu(screen->m_addItem);
            });
        m_moreItem = platform::BarButtonItem::make(std::nullopt, firstAvailableImage({ "ellipsis.circle" }),
            platform::BarButtonItem::Style::Plain, "moreAction:", [screenOf](platform::BarButtonItem&) {
                if (auto screen = screenOf())
                    screen->showMoreMenu(screen->m_moreItem);
            });
    }
    return BarItems { m_addItem, m_moreItem };
}

void TabsController::showNewTabMenu(PopoverSource source)
{
    // Without private tabs there is only one kind of tab to add, so the menu is skipped and an
    // ordinary tab is requested at once.
    if (!user() || !user()->canUsePrivateTabs()) {
        addTab(std::nullopt, std::nullopt, false);
        return;
    }
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // Returns a handler for the given kind of tab, so that both menu entries share one body.
    auto add = [weakThis](bool isPrivate) {
        return [weakThis, isPrivate] {
            if (auto screen = std::static_pointer_cast<TabsController>(weakThis.lock()))
                screen->addTab(std::nullopt, std::nullopt, isPrivate);
        };
    };
    PopupMenuController::present({ menuItem("NewTab", "plus.square.on.square", add(false)),
                                     menuItem("NewPrivateTab", "plus.square.fill.on.square.fill", add(true)) },
        std::nullopt, std::nullopt, std::nullopt, std::move(source), std::nullopt, *this, -1, {});
}

void TabsController::addTab(std::optional<std::string> address, std::optional<std::string> title, bool isPrivate)
{
    if (m_handlers.addHandler)
        m_handlers.addHandler(std::move(address), std::move(title), isPrivate, m_groupId);
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // The delay gives the pane time to add the tab before the list is read. Storing the timer in
    // the member replaces the one from an earlier call.
    m_addReloadTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kAddReloadDelay), [weakThis] {
        if (auto screen = std::static_pointer_cast<TabsController>(weakThis.lock()))
            screen->reload(true);
    });
}

void TabsController::showMoreMenu(PopoverSource source)
{
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    auto move = [weakThis](bool first) {
        return [weakThis, first] {
            if (auto screen = std::static_pointer_cast<TabsController>(weakThis.lock()))
                screen->movePinnedTabs(first);
        };
    };
    PopupMenuController::present({ menuItem("MovePinnedTabsFirst", "arrow.up.square", move(true)),
                                     menuItem("MovePinnedTabsLast", "arrow.down.square", move(false)) },
        std::nullopt, std::nullopt, std::nullopt, std::move(source), std::nullopt, *this, -1, {});
}

// Works out all moves from one reading of m_tabs and reloads only at the end. Each move changes
// the real positions, so the indices sent to the handler allow for the moves already made.
void TabsController::movePinnedTabs(bool first)
{
    auto isPinned = [this](int index) {
        auto* record = m_tabs[index].dictionary();
        return record && dictionaryBool("pinned", *record);
    };
    int count = static_cast<int>(m_tabs.size());
    std::vector<int> collected;
    if (first) {
        // The end of the run of pinned tabs already at the start; -1 means there is none. Then a
        // pinned tab at index 0 starts the run, and otherwise the first move goes to index 0.
        int blockEnd = -1;
        for (int index = 0; index < count; ++index) {
            if (!isPinned(index))
                continue;
            if (index == blockEnd + 1)
                blockEnd = index;
            else
                collected.push_back(index);
        }
        // From the last to the first: each move lands right after the block, in front of the
        // tabs moved before it, and shifts the earlier collected tabs by one.
        for (int step = 0; step < std::ssize(collected); ++step) {
            // Example with P for pinned: P0 a P2 b P4 gives blockEnd 0 and collected 2, 4. Step 0
            // moves 4 to 1, giving P0 P4 a P2 b; step 1 moves 2 + 1 = 3 to 1, giving P0 P2 P4 a b.
            int from = collected[collected.size() - 1 - step] + step;
            if (m_handlers.moveTabHandler)
                m_handlers.moveTabHandler(from, blockEnd + 1, m_groupId);
        }
    } else {
        // The start of the run of pinned tabs already at the end; the value count means there is
        // none, and the first move then goes to the last index.
        int blockStart = count;
        for (int index = count - 1; index >= 0; --index) {
            if (!isPinned(index))
                continue;
            if (index == blockStart - 1)
                blockStart = index;
            else
                collected.push_back(index);
        }
        // The indices were collected from high to low, and a move toward the end leaves the
        // positions before it alone, so they need no correction. P0 a P2 b P4 gives blockStart 4
        // and collected 2, 0: moving 2 to 3 and then 0 to 2 yields a b P0 P2 P4.
        for (int step = 0; step < std::ssize(collected); ++step) {
            if (m_handlers.moveTabHandler)
                m_handlers.moveTabHandler(collected[step], blockStart - step - 1, m_groupId);
        }
    }
    // If the pinned tabs already stand together at the wanted end, no move was sent and the rows
    // can stay.
    if (!collected.empty())
        reload(true);
}

// Builds the menu from the tab's state and the number of pinned tabs, leaving out entries that
// would have no effect or that the user's capabilities don't cover. A tab that is no longer listed
// opens no menu.
void TabsController::showTabMenu(PopoverSource source, const platform::Dictionary& tab)
{
    auto found = indexOfTab(tabId(tab));
    if (!found)
        return;
    int index = *found;
    int count = static_cast<int>(m_tabs.size());
    int pinnedCount = static_cast<int>(std::ranges::count_if(m_tabs, [](const platform::Value& value) {
        auto* record = value.dictionary();
        return record && dictionaryBool("pinned", *record);
    }));
    bool pinned = dictionaryBool("pinned", tab);
    bool active = dictionaryBool("active", tab);
    auto* owner = user();
    bool mayPin = owner && owner->canPinTabs();
    bool mayGroup = owner && owner->canUseTabGroups();

    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // Makes the handler for one menu entry. It carries copies of the index, the record and the
    // popover source, because the choice is made after this method has returned.
    auto act = [weakThis, index, tab, source](TabMenuAction action) {
        return [weakThis, index, tab, source, action] {
            auto screen = std::static_pointer_cast<TabsController>(weakThis.lock());
            if (!screen)
                return;
            auto& handlers = screen->m_handlers;
            const auto& groupId = screen->m_groupId;
            switch (action) {
            case TabMenuAction::close:
                if (handlers.closeTabHandler)
                    handlers.closeTabHandler(index, std::nullopt, groupId);
                break;
            case TabMenuAction::closeOthers:
                if (handlers.closeTabHandler)
                    handlers.closeTabHandler(std::nullopt, index, groupId);
                break;
            case TabMenuAction::closeAll:
                if (handlers.closeTabHandler)
                    handlers.closeTabHandler(std::nullopt, std::nullopt, groupId);
                break;
            case TabMenuAction::activate:
                if (handlers.activateHandler)
                    handlers.activateHandler(index, groupId);
                break;
            case TabMenuAction::duplicate:
                // The copy keeps the address, title and private flag. addTab sets its own later
                // reload in addition to the one below the switch, so a tab that appears late still
                // shows up.
                screen->addTab(std::string(textEntry(tab, "url")), std::string(textEntry(tab, "title")),
                    dictionaryBool("private", tab));
                break;
            case TabMenuAction::pin:
                // Toggles the state: the wanted value is the opposite of the flag in the record
                // the menu was opened with.
                if (handlers.pinHandler)
                    handlers.pinHandler(index, groupId, !dictionaryBool("pinned", tab));
                break;
            case TabMenuAction::copyAddress:
                platform::Pasteboard::general().setString(std::string(textEntry(tab, "url")));
                break;
            case TabMenuAction::addToGroup:
                screen->showAddToGroupMenu(index, groupId, source);
                // The add-to menu is open: the data is read again, the rows stay.
                screen->reload(false);
                return;
            case TabMenuAction::newGroupFromTab:
                if (handlers.addTabToGroupHandler)
                    handlers.addTabToGroupHandler(index, groupId, std::nullopt);
                break;
            }
            screen->reload(true);
        };
    };

    std::vector<PopupItem> items;
    // A pinned tab gets no close entry; it has to be unpinned first.
    if (!pinned)
        items.push_back(menuItem("CloseTab", "xmark.square", act(TabMenuAction::close)));
    // Shown only if another unpinned tab exists, since pinned ones stay open. With 3 tabs, 2 of
    // them pinned, a pinned tab offers it (2 < 3), but the unpinned one does not (2 < 2 fails).
    if (pinned ? pinnedCount < count : pinnedCount < count - 1)
        items.push_back(menuItem("CloseOtherTabs", "xmark.square", act(TabMenuAction::closeOthers)));
    // Offered only when nothing is pinned, because pinned tabs would survive and "all" would not
    // hold.
    if (!pinned && pinnedCount == 0)
        items.push_back(menuItem("CloseAllTabs", "xmark.square", act(TabMenuAction::closeAll)));
    if (!active) {
        items.push_back(separatorItem());
        items.push_back(menuItem("ActivateTab", "square.on.square.dashed", act(TabMenuAction::activate)));
    }
    if (mayPin)
        items.push_back(pinned ? menuItem("UnpinTab", "pin.slash", act(TabMenuAction::pin))
                               : menuItem("PinTab", "pin", act(TabMenuAction::pin)));
    items.push_back(separatorItem());
    items.push_back(menuItem("DuplicateTab", "square.on.square", act(TabMenuAction::duplicate)));
    items.push_back(menuItem("CopyAddress", "doc.on.clipboard", act(TabMenuAction::copyAddress)));
    if (mayGroup) {
        items.push_back(separatorItem());
        // The entry for existing groups needs at least one to choose from; making a new group from
        // the tab is possible either way. The owner is not null here because mayGroup includes
        // that test.
        if (!owner->tabSession().tabGroups().empty())
            items.push_back(menuItem("AddTabToGroup", "square.and.arrow.down", act(TabMenuAction::addToGroup)));
        items.push_back(menuItem("NewGroupFromTab", "square.stack", act(TabMenuAction::newGroupFromTab)));
    }
    PopupMenuController::present(
        std::move(items), std::nullopt, std::nullopt, std::nullopt, std::move(source), std::nullopt, *this, -1, {});
}

void TabsController::showAddToGroupMenu(int tabIndex, const std::string& groupId, PopoverSource source)
{
    auto* owner = user();
    if (!owner)
        return;
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    std::vector<PopupItem> items;
    for (const auto& value : owner->tabSession().tabGroups()) {
        auto* group = value.dictionary();
        if (!group)
            continue;
        std::string target(tabId(*group));
        // Titles serve only as labels; the handler keeps the group's id, so groups with equal
        // titles remain distinct.
        items.push_back(PopupItem { .title = std::string(textEntry(*group, "title")),
            .handler = [weakThis, tabIndex, groupId, target] {
                auto screen = std::static_pointer_cast<TabsController>(weakThis.lock());
                if (!screen)
                    return;
                if (screen->m_handlers.addTabToGroupHandler)
                    screen->m_handlers.addTabToGroupHandler(tabIndex, groupId, target);
                screen->reload(true);
            } });
    }
    PopupMenuController::present(std::move(items), localizedString("AddTo"), std::nullopt, std::nullopt,
        std::move(source), std::nullopt, *this, -1, {});
}

void TabsController::didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>&)
{
    if (m_handlers.moveTabHandler)
        m_handlers.moveTabHandler(from.row, to.row, m_groupId);
    // Rebuilding brings the rows back to the order the session holds, also when the move was not
    // carried out.
    reload(true);
}

// Scrolls the active tab to the middle each time the screen appears; if no record is marked active
// the position is left alone.
void TabsController::viewDidAppear(bool animated)
{
    TableViewController::viewDidAppear(animated);
    auto active = std::ranges::find_if(m_tabs, [](const platform::Value& value) {
        auto* record = value.dictionary();
        return record && dictionaryBool("active", *record);
    });
    if (active == m_tabs.end())
        return;
    int row = static_cast<int>(active - m_tabs.begin());
    int section = m_group ? 1 : 0;
    // The row comes from m_tabs, which may have been read again without rebuilding the cells, so
    // it is checked against the section's real length before scrolling.
    if (row < std::ssize(cellsOfSection(section)))
        tableView().scrollToRow({ section, row }, platform::TableViewScrollPosition::Middle, animated);
}

} // namespace vu
