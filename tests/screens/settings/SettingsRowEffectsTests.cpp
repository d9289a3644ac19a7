// Settings that only a row of the settings panels turns on, turned on there as a person does,
// and what the person then gets.

#include "app/AppWiringTest.h"

#include "foundation/storage/LiveActivityManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/support/TestServers.h"
#include "platform/services/LiveActivityCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "screens/settings/HistoryViewController.h"
#include "screens/settings/SettingsViewController.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"
#include "ui/shell/CommandScreenMakers.h"
#include "ui/shell/TabServices.h"
#include "users/Settings.h"

namespace vu::test {
namespace {

class SettingsRowEffects : public AppWiringTest {
protected:
    // Opens the panel of the user's settings and flips the switch of the row with that title.
    void flipSwitch(User& user, const std::string& panelName, std::string_view title)
    {
        auto panel = std::make_shared<SettingsViewController>(&user, std::nullopt, panelName, std::nullopt, false, nullptr);
        ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
        auto& table = panel->tableView();
        for (int section = 0; section < table.numberOfSections(); ++section) {
            for (int row = 0; row < table.numberOfRows(section); ++row) {
                auto* cell = table.cellForRow({ section, row });
                if (ScreenDriver::firstText(*cell) != title)
                    continue;
                auto* toggle = ScreenDriver::findView<platform::Switch>(*cell);
                ASSERT_TRUE(toggle) << title << " is a switch";
                EXPECT_FALSE(toggle->isOn()) << title << " is off at first";
                driver.tap(*toggle);
                return;
            }
        }
        FAIL() << "no row \"" << title << "\" in " << panelName;
    }
};

// The running downloads show as a live activity (on the app's icon, and in the widget host's
// banner, which reads the app group's defaults) once the downloads' row turns it on.
TEST_F(SettingsRowEffects, TheLiveActivityRowShowsTheRunningDownloadInTheActivity)
{
    auto* appGroup = platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier());
    platform::DesktopLiveActivityCenter center(appGroup);
    platform::LiveActivityCenter::setShared(&center);
    DownloadTestServer server;
    auto& ann = addCustomUser();
    ann.loginExclusively("W");
    auto shownName = [&] {
        auto content = appGroup->objectForKey(platform::DesktopLiveActivityCenter::kContentStateKey);
        return content["name"].string() ? *content["name"].string() : std::string();
    };

    flipSwitch(ann, "DownloadSettings", "Running downloads as a live activity");
    EXPECT_TRUE(ann.settings().boolForKey("downloadLiveActivity"));
    TabServices::current().downloadURL(
        ann, *platform::URL::create(server.url("/bytes/200000/running.bin?hold=1000")), std::nullopt, std::nullopt, nullptr);
    EXPECT_TRUE(runUntil([&] { return shownName() == "running.bin"; })) << "the activity shows the download";
    server.release();
    EXPECT_TRUE(runUntil([&] { return shownName().empty(); })) << "and goes when it has finished";

    platform::LiveActivityCenter::setShared(nullptr);
    LiveActivityManager::shared().setActivityId(std::nullopt);
    LiveActivityManager::shared().setActivityTimestamp(0);
}

// The bookmarks open on their root folder until the bookmark settings' row adds the history:
// then they open on a list of the bookmarks and the history, which opens the history.
TEST_F(SettingsRowEffects, TheHistoryRowOfTheBookmarkSettingsGivesTheBookmarksTheirHistoryRow)
{
    auto& ann = addCustomUser();
    auto shownBookmarks = [&] {
        return std::make_unique<ScreenDriver>(std::make_shared<platform::NavigationController>(
            commandScreenMakers().bookmarks(ann, std::nullopt, false, {}, {})));
    };
    auto rows = shownBookmarks()->visibleRowTexts();
    EXPECT_FALSE(rows.empty()) << "the root folder's bookmarks";
    EXPECT_EQ(std::ranges::find(rows, "History"), rows.end());

    flipSwitch(ann, "BookmarkSettings", "History in the bookmarks");
    EXPECT_TRUE(ann.settings().boolForKey("addHistoryToBookmarks"));
    auto driver = shownBookmarks();
    EXPECT_EQ(driver->visibleRowTexts(), (std::vector<std::string> { "Bookmarks", "History" }));
    driver->tapRow("History");
    EXPECT_TRUE(dynamic_cast<HistoryViewController*>(&driver->currentScreen()));
}

} // namespace
} // namespace vu::test
