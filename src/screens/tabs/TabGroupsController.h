#pragma once

#include "screens/tabs/TabScreenHandlers.h"
#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class BarButtonItem;
class ObserverToken;
}

namespace vu {

// Everything a browser pane can switch to or reopen: its standard tabs, the user's tab groups,
// the recently closed tabs and the tabs the user's other devices share. From here the user makes
// a group the pane's current one, opens a group's tab list, adds, reorders and deletes groups,
// closes the standard tabs, clears the closed-tab history, reopens a tab and removes another
// device's tabs. The screen writes only the group list, the closed-tab history and the shared
// tabs; what concerns the pane's live tabs goes to the creator's handlers. Its finished handler
// runs once, when the screen is dismissed or else when it goes away.
class TabGroupsController : public TableViewController {
public:
    static std::shared_ptr<TabGroupsController> make(
        User*, std::optional<std::string> sessionId, std::optional<std::string> browserId, TabScreenHandlers);
    ~TabGroupsController() override;

    const std::optional<std::string>& sessionId() const { return m_sessionId; }
    const std::optional<std::string>& browserId() const { return m_browserId; }

    // The bar's add and delete buttons.
    virtual void showAddMenu(PopoverSource);
    virtual void showDeleteMenu(PopoverSource);

    void viewDidDisappear(bool animated) override;

    TabGroupsController();

protected:
    void configure() override;
    void buildSections() override;
    std::optional<BarItems> leftBarItems() override;
    std::optional<BarItems> rightBarItems() override;
    void didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>& movable) override;

private:
    void buildStandardSection(const std::string& currentGroup);
    void buildGroupSection(const std::string& currentGroup);
    void buildClosedTabSection(int displayMode, bool showDetails);
    void buildDeviceSections(int displayMode, bool showDetails);
    void openGroup(const std::string& groupId);
    void pushTabList(const std::string& groupId);
    void openAddress(const WebURL&);
    void removeGroup(const std::string& groupId);
    void addGroup(bool fromTabs, const std::string& title);
    void callFinishedHandler();

    std::optional<std::string> m_sessionId;
    std::optional<std::string> m_browserId;
    TabScreenHandlers m_handlers;
    std::unique_ptr<platform::ObserverToken> m_sharedTabsObserver;
    std::shared_ptr<platform::BarButtonItem> m_deleteItem;
    std::shared_ptr<platform::BarButtonItem> m_addItem;
};

} // namespace vu
