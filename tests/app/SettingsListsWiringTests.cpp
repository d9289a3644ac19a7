// The settings list panels that the app installs at start, each opened as a person opens it, on
// the app's own objects.
#include "AppWiringTest.h"

#include "commands/ToolbarItemType.h"
#include "screens/downloads/DownloadManagerViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "models/bookmarks/History.h"
#include "screens/bookmarks/HistoryDayViewController.h"
#include "screens/settings/DownloadRulesListViewController.h"
#include "screens/settings/HistoryViewController.h"
#include "screens/settings/SettingsViewController.h"
#include "screens/settings/iCloudAllFilesController.h"
#include "support/ui/ScreenDriver.h"
#include "users/Settings.h"

namespace vu::test {

namespace {

    // The screen on top of what the driver's window presents.
    template <typename Controller> Controller* shown(ScreenDriver& driver)
    {
        // The pointer form of the cast gives null when another kind of screen is on top, so a test
        // can fail with its own message instead of an exception.
        return dynamic_cast<Controller*>(&driver.currentScreen());
    }

} // namespace

using SettingsListsWiringTest = AppWiringTest;

TEST_F(SettingsListsWiringTest, TheDownloadsBrowsersRulesButtonOpensTheUsersRules)
{
    auto& ann = addCustomUser();
    // The rule is stored before the panel is made, in the same settings the list is expected to
    // read; its title is the row looked for at the end.
    ann.settings().setValue(
        platform::Value(platform::Array { platform::Dictionary { { "id", "r" }, { "title", "Videos" } } }),
        "downloadsSmartFolderRules");
    auto downloads = ToolbarItemType(ToolbarItemType::downloads).panelController({ .user = ann });
    auto* browser = dynamic_cast<DownloadManagerViewController*>(downloads.get());
    ASSERT_TRUE(browser);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(downloads));
    // The tap goes through the button the browser itself offers, and settle() lets the opened
    // screen arrive before it is read.
    browser->rulesButton()->tap();
    driver.settle();
    auto* rules = shown<DownloadRulesListViewController>(driver);
    ASSERT_TRUE(rules) << "the rules list, not an empty button";
    // The fixture has an admin user too, so this shows that the list was opened for the panel's
    // user and not for another one.
    EXPECT_EQ(rules->user(), &ann);
    EXPECT_EQ(driver.title(), localizedString("DownloadRules"));
    EXPECT_TRUE(driver.visibleRow("Videos"));
}

TEST_F(SettingsListsWiringTest, TheHistoryCommandListsTheDaysAndReopensTheRememberedOne)
{
    auto& ann = addCustomUser();
    ann.settings().setValue(platform::Value(100), "historySize");
    // A single visit gives a single day; the size is asserted below before the first day is used.
    ann.history().addVisit(platform::URL::create("https://a.example/"), "A");
    auto screen = ToolbarItemType(ToolbarItemType::history).panelController({ .user = ann });
    auto* history = dynamic_cast<HistoryViewController*>(screen.get());
    ASSERT_TRUE(history) << "the history by day, not nothing";
    EXPECT_EQ(history->user(), &ann);
    ASSERT_EQ(history->days().size(), 1u);

    ScreenDriver driver(std::make_shared<platform::NavigationController>(screen));
    // Opening the day is what makes it the remembered one, which the second panel further down
    // depends on.
    driver.tapRow(history->days()[0]);
    ASSERT_TRUE(shown<HistoryDayViewController>(driver));
    // A new panel for the same user, so what it knows of the open day has to come from something
    // kept outside the first panel.
    auto again = ToolbarItemType(ToolbarItemType::history).panelController({ .user = ann });
    // Two controllers are expected, the list of days and the day inside it. The reference cast
    // throws if the panel is of another class.
    EXPECT_EQ(dynamic_cast<HistoryViewController&>(*again).defaultViewControllers()->size(), 2u)
        << "it opens inside the day that was showing";
}

TEST_F(SettingsListsWiringTest, TheICloudSettingsRowListsTheContainersFiles)
{
    auto& admin = manager().adminUser();
    // The panel is made directly by its name; the row is then found by its localized text, as it
    // appears on screen.
    auto panel = std::make_shared<SettingsViewController>(
        &admin, std::string("scene"), std::string("iCloudSettings"), std::nullopt, false, nullptr);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
    driver.tapRow(localizedString("iCloudAllFiles"));
    auto* files = shown<iCloudAllFilesController>(driver);
    ASSERT_TRUE(files) << "the files list, not an unknown controller";
    // The list has to carry over the user that the settings panel was made with.
    EXPECT_EQ(files->user(), &admin);
    EXPECT_EQ(driver.title(), localizedString("iCloudAllFiles"));
    EXPECT_TRUE(files->supportsSearch());
}

} // namespace vu::test
