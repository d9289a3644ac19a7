// The screens of synced Firefox data: made by the bookmarks screen's makers, over history stores
// of their own that never show or touch the user's own history.

#include "screens/accounts/FirefoxBookmarksViewController.h"
#include "screens/accounts/FirefoxHistoryDayViewController.h"
#include "screens/accounts/FirefoxHistoryViewController.h"
#include "screens/accounts/SyncedFirefoxScreens.h"
#include "app/AppWiringTest.h"
#include "models/bookmarks/History.h"
#include "ui/shell/CommandScreenMakers.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/NavigationController.h"
#include "support/ui/ScreenDriver.h"

#include <chrono>

namespace vu::test {
namespace {

class SyncedFirefoxScreens : public AppWiringTest {
protected:
    User& user() { return manager().adminUser(); }
    // The screen is put into a navigation controller under a driver that lasts for this call, so
    // the texts are those visible when the screen is first shown.
    static std::vector<std::string> rowsOf(const std::shared_ptr<platform::ViewController>& screen)
    {
        ScreenDriver driver(std::make_shared<platform::NavigationController>(screen));
        return driver.visibleRowTexts();
    }
};

TEST_F(SyncedFirefoxScreens, TheMakersOpenTitledScreensThatShowNoneOfTheUsersOwnHistory)
{
    user().history().addVisit(platform::URL::create("https://local.example/"), "Local page");
    // The counterpart to the empty lists below: rowsOf does find rows when a history has a visit,
    // so an empty result means an empty store.
    ASSERT_FALSE(rowsOf(commandScreenMakers().history(user(), nullptr)).empty()) << "the user's own history has a day";

    auto history = commandScreenMakers().firefoxHistory(user(), nullptr);
    auto* synced = dynamic_cast<FirefoxHistoryViewController*>(history.get());
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->title(), localizedString("FirefoxHistory"));
    EXPECT_TRUE(synced->days().empty());
    EXPECT_TRUE(rowsOf(history).empty());

    auto bookmarks = commandScreenMakers().firefoxBookmarks(user(), nullptr);
    ASSERT_TRUE(dynamic_cast<FirefoxBookmarksViewController*>(bookmarks.get()));
    EXPECT_EQ(bookmarks->title(), localizedString("FirefoxBookmarks"));
    EXPECT_TRUE(rowsOf(bookmarks).empty());
    // A folder's screen takes the title it is given, while the maker's screen above uses the
    // localized one.
    EXPECT_EQ(FirefoxBookmarksViewController(user(), "folder-1", "Mobile", nullptr).title(), "Mobile");
}

TEST_F(SyncedFirefoxScreens, EachScreenHasAStoreOfItsOwnThatWritesNothing)
{
    // Two calls for the same user must give two stores; a shared one would carry the visit below
    // from one screen to another.
    auto first = makeSyncedFirefoxHistory(user());
    auto second = makeSyncedFirefoxHistory(user());
    first->addVisit(platform::URL::create("https://synced.example/"), "Synced page");
    EXPECT_EQ(first->days().size(), 1U);
    EXPECT_TRUE(second->days().empty()) << "a change to one store is not seen by another";
    EXPECT_TRUE(user().history().days().empty());

    FirefoxHistoryViewController screen(user(), nullptr);
    // Index 0 is asked for although the screen has no days, and still gives a day screen with a
    // history that is neither the parent's nor the user's.
    auto day = std::dynamic_pointer_cast<FirefoxHistoryDayViewController>(screen.dayViewController(0));
    ASSERT_TRUE(day);
    ASSERT_TRUE(day->history());
    EXPECT_NE(day->history(), screen.history());
    EXPECT_NE(day->history(), &user().history());

    // Stores may save with a delay, so the clock moves on and the loop settles before the files
    // are looked at.
    m_clock.advance(std::chrono::minutes(5));
    settle();
    // The raw bytes of each regular file below the test's root are searched for the visited host,
    // so it does not matter which store would have written it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.path())) {
        if (!entry.is_regular_file())
            continue;
        auto bytes = platform::readFile(entry.path()).value_or(platform::Data {});
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("synced.example"), std::string::npos) << entry.path();
    }
}

} // namespace
} // namespace vu::test
