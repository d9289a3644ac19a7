// The screens of saved places as the app installs them at start: each is reached through the
// maker or answer a command uses, never by making it here.

#include "AppWiringTest.h"

#include "bookmarks/BookmarksViewController.h"
#include "bookmarks/NavigationHistoryMenu.h"
#include "commands/menus/CommandScreenMakers.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/BackForwardListItem.h"
#include "support/ui/ScreenDriver.h"

namespace vu::test {

namespace {

    class BookmarkScreensWiringTest : public AppWiringTest {
    protected:
        ~BookmarkScreensWiringTest() override { m_driver.reset(); }

        std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
        std::unique_ptr<ScreenDriver> m_driver = std::make_unique<ScreenDriver>(m_root);
    };

    TEST_F(BookmarkScreensWiringTest, TheBookmarksCommandsOpenTheBookmarkBrowser)
    {
        auto& user = addCustomUser();
        auto& makers = commandScreenMakers();
        ASSERT_TRUE(makers.bookmarks);
        auto top = std::dynamic_pointer_cast<BookmarksViewController>(makers.bookmarks(user, std::nullopt, false, {}, {}));
        ASSERT_TRUE(top);
        EXPECT_FALSE(top->isReadOnly());
        auto favorites = std::dynamic_pointer_cast<BookmarksViewController>(
            makers.bookmarks(user, makers.favoritesFolderId(user), true, {}, {}));
        ASSERT_TRUE(favorites);
        EXPECT_TRUE(favorites->isFavoritesFolder());
        EXPECT_FALSE(favorites->isReadOnly());
        auto barFolder = std::dynamic_pointer_cast<BookmarksViewController>(makers.bookmarks(user, "some-folder", false, {}, {}));
        ASSERT_TRUE(barFolder);
        EXPECT_TRUE(barFolder->isReadOnly()) << "the favourites bar's look into a folder only browses";
    }

    TEST_F(BookmarkScreensWiringTest, TheBackForwardMenuIsTheHistoryMenu)
    {
        auto& user = addCustomUser();
        auto& maker = commandScreenMakers().backForwardMenu;
        ASSERT_TRUE(maker);
        auto address = *platform::URL::create("https://a.example/");
        std::vector<std::string> chosen;
        maker(*m_root, user, { std::make_shared<platform::BackForwardListItem>(address, address, "A") }, true,
            m_root->view().sharedView(), [&](const auto& item) { chosen.push_back(item->title()); });
        m_driver->settle();
        EXPECT_TRUE(dynamic_cast<NavigationHistoryMenu*>(&m_driver->currentScreen()));
        m_driver->tapRow("A");
        EXPECT_EQ(chosen, std::vector<std::string> { "A" });
    }

} // namespace

} // namespace vu::test
