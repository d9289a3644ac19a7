#pragma once

#include "platform/foundation/Value.h"
#include "screens/tabs/TabScreenHandlers.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class BarButtonItem;
class Timer;
}

namespace vu {

// The tabs of one tab group as one browser pane sees them: a row per tab with its snapshot,
// title and address. As the first screen of its own stack (the root list) it also shows the
// recently closed tabs and the tabs of the user's other devices, and leads to the tab groups
// screen; pushed for one group it offers to make that group the pane's current one, and edits
// the group's title and icon. Every change of tabs goes to the creator's handlers; the list then
// reads the tabs back from the user's tab session.
class TabsController : public TableViewController {
public:
    static constexpr double kAddReloadDelay = 0.3;

    // The user's capabilities decide the group: a user without tab groups always sees the
    // standard group, whatever `groupId` says.
    static std::shared_ptr<TabsController> make(User*, std::optional<std::string> sessionId,
        std::optional<std::string> browserId, std::string groupId, bool isRoot, TabScreenHandlers);

    const std::optional<std::string>& sessionId() const { return m_sessionId; }
    const std::optional<std::string>& browserId() const { return m_browserId; }
    const std::string& groupId() const { return m_groupId; }
    bool isRoot() const { return m_isRoot; }
    // The tab records as last read from the tab session, and the group's record (none for the
    // standard group).
    const platform::Array& tabs() const { return m_tabs; }
    const std::optional<platform::Dictionary>& group() const { return m_group; }
    const TabScreenHandlers& handlers() const { return m_handlers; }

    // Reads the tabs and the group again; with `rebuild` the rows are made anew.
    virtual void reload(bool rebuild);
    virtual void showNewTabMenu(PopoverSource);
    virtual void showMoreMenu(PopoverSource);
    // Asks for a new tab in the group, then reads the list again 0.3 s later.
    virtual void addTab(std::optional<std::string> address, std::optional<std::string> title, bool isPrivate);
    virtual void showAddToGroupMenu(int tabIndex, const std::string& groupId, PopoverSource);
    // Moves the pinned tabs to the start (or the end) in their order, one move at a time.
    virtual void movePinnedTabs(bool first);
    virtual void showTabMenu(PopoverSource, const platform::Dictionary& tab);

    void viewDidAppear(bool animated) override;

    TabsController();

protected:
    void configure() override;
    void buildSections() override;
    std::optional<BarItems> leftBarItems() override;
    std::optional<BarItems> rightBarItems() override;
    void didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>& movable) override;

private:
    void buildGroupSection();
    void buildTabSection();
    void buildClosedTabSection();
    void buildDeviceSections();
    std::optional<int> indexOfTab(std::string_view tabId) const;
    void openGroupsScreen();
    // Dismisses the screen, then runs `then` when the screen still exists.
    void dismissThen(std::function<void(TabsController&)> then);

    std::optional<std::string> m_sessionId;
    std::optional<std::string> m_browserId;
    TabScreenHandlers m_handlers;
    bool m_isRoot { false };
    std::string m_groupId;
    platform::Array m_tabs;
    std::optional<platform::Dictionary> m_group;
    std::unique_ptr<platform::Timer> m_addReloadTimer;
    std::shared_ptr<platform::BarButtonItem> m_addItem;
    std::shared_ptr<platform::BarButtonItem> m_moreItem;
};

} // namespace vu
