#pragma once

#include "screens/tabs/TabScreenHandlers.h"
#include "TabScreensTestSupport.h"

#include "support/ui/ScreenDriver.h"

#include <memory>
#include <string>
#include <vector>

namespace vu {
class PopupMenuController;
}

namespace vu::test {

// A user's pane in a window, whose tab screens are shown as its creator shows them (in a
// navigation stack presented over the pane). The handlers do to the store what the pane does
// and write one line per call into `calls`.
class TabScreensTest : public TabsTest {
protected:
    TabScreensTest();
    ~TabScreensTest() override;

    // Stores the pane's own tabs: titles, with "*" for the active tab and "^" for pinned ones
    // ("^*A" is the active pinned tab A); "!" marks a private tab. Each tab's id is its title.
    void storeTabs(const std::vector<std::string>& tabs);
    // The titles of the pane's standard tabs as stored now, marked as above.
    std::vector<std::string> storedTabs(std::string_view groupId = "");
    TabScreenHandlers handlers();
    // Shows the screen as its creator does and returns the driver's view of it.
    void show(std::shared_ptr<platform::ViewController>);
    // The popup menu shown now, or nothing.
    PopupMenuController* shownMenu();
    // The titles of the popup menu shown now ("-" for a separator); empty without one.
    std::vector<std::string> menuTitles();
    // Chooses the popup menu's row with that text.
    void chooseMenuEntry(std::string_view title);

    // First, so that screens going away with the pane can still report.
    std::vector<std::string> calls;
    User& m_user;
    std::shared_ptr<TabScreensPane> m_pane;
    std::unique_ptr<ScreenDriver> m_driver;
};

} // namespace vu::test
