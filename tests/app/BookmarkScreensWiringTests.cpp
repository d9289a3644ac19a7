// The screens of saved places as the app installs them at start: each is reached through the
// maker or answer a command uses, never by making it here.

#include "AppWiringTest.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "screens/bookmarks/BookmarksEditViewController.h"
#include "screens/bookmarks/BookmarksViewController.h"
#include "ui/shell/TabServices.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "screens/bookmarks/NavigationHistoryMenu.h"
#include "screens/bookmarks/RSSFeedsViewController.h"
#include "screens/bookmarks/ReadingListViewController.h"
#include "ui/shell/CommandScreenMakers.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/web/BackForwardListItem.h"
#include "support/ui/ScreenDriver.h"

namespace vu::test {

namespace {

    class BookmarkScreensWiringTest : public AppWiringTest {
    protected:
        // The driver was built on m_root, so it goes first, and this body runs before the base
        // fixture's own teardown.
        ~BookmarkScreensWiringTest() override { m_driver.reset(); }

        std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
        // Members are initialised in the order they are declared, so m_root has to stay above the
        // driver that takes it.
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
        // The same maker gives an editable list for the favourites folder when the third argument
        // is true; further down, a folder id with false gives a read-only one.
        auto favorites = std::dynamic_pointer_cast<BookmarksViewController>(
            makers.bookmarks(user, makers.favoritesFolderId(user), true, {}, {}));
        ASSERT_TRUE(favorites);
        EXPECT_TRUE(favorites->isFavoritesFolder());
        EXPECT_FALSE(favorites->isReadOnly());
        // No folder with this id is made in the test, and the maker still has to return a screen
        // for it.
        auto barFolder = std::dynamic_pointer_cast<BookmarksViewController>(makers.bookmarks(user, "some-folder", false, {}, {}));
        ASSERT_TRUE(barFolder);
        EXPECT_TRUE(barFolder->isReadOnly()) << "the favourites bar's look into a folder only browses";

        ASSERT_TRUE(makers.readingList);
        EXPECT_TRUE(dynamic_cast<ReadingListViewController*>(makers.readingList(user, {}, {}).get()));
        ASSERT_TRUE(makers.feeds);
        auto feeds = std::dynamic_pointer_cast<RSSFeedsViewController>(makers.feeds(user, nullptr, {}));
        ASSERT_TRUE(feeds);
        EXPECT_TRUE(feeds->feeds().empty()) << "no tab, no feeds";
    }

    TEST_F(BookmarkScreensWiringTest, TheEditorOpensForANewRecordAndForABookmarkById)
    {
        auto& user = addCustomUser();
        auto& makers = commandScreenMakers();
        ASSERT_TRUE(makers.bookmarkEditor);
        // The record has an address and a title but no id, as for a new bookmark; the test later
        // finds it in the default folder.
        auto editor = makers.bookmarkEditor(user, { { "url", platform::Value("https://a.example/") }, { "title", platform::Value("A") } },
            std::nullopt, {});
        ASSERT_TRUE(dynamic_cast<BookmarksEditViewController*>(editor.get()));
        presentAsPopover(*editor, m_root->view().sharedView(), *m_root);
        m_driver->settle();
        // Nothing is typed or confirmed in the editor: closing the popover is what saves the
        // record, and the second settle lets that finish before the folder is read.
        m_root->dismiss(false);
        m_driver->settle();
        auto added = user.bookmarks().findItem(user.bookmarks().defaultFolder());
        ASSERT_TRUE(added);
        auto* childs = childsOf(added->node);
        ASSERT_TRUE(childs && !childs->empty());
        // The new bookmark is the folder's last child; its id is kept to reopen the same record
        // below.
        auto id = std::string(nodeText(*childs->back().dictionary(), "id"));
        EXPECT_EQ(nodeText(*childs->back().dictionary(), "url"), "https://a.example/") << "saved in the default folder";

        // Both calls below count into closed. The unknown id is refused with false and the known
        // one opens an editor, so the final 1 is the closing of that editor alone.
        int closed = 0;
        EXPECT_FALSE(TabServices::current().editBookmark(user, "no-such-id", m_root->view(), *m_root, [&] { ++closed; }));
        ASSERT_TRUE(TabServices::current().editBookmark(user, id, m_root->view(), *m_root, [&] { ++closed; }));
        m_driver->settle();
        auto* shown = dynamic_cast<BookmarksEditViewController*>(&m_driver->currentScreen());
        ASSERT_TRUE(shown);
        // The call names only the bookmark, so the editor's folder has to be worked out from where
        // the record lies.
        EXPECT_EQ(shown->folderId(), nodeText(added->node, "id"));
        m_root->dismiss(false);
        m_driver->settle();
        EXPECT_EQ(closed, 1);
    }

    TEST_F(BookmarkScreensWiringTest, TheBackForwardMenuIsTheHistoryMenu)
    {
        auto& user = addCustomUser();
        auto& maker = commandScreenMakers().backForwardMenu;
        ASSERT_TRUE(maker);
        auto address = *platform::URL::create("https://a.example/");
        std::vector<std::string> chosen;
        // The item's title is "A", so its row can be tapped by that name; the title logged by the
        // handler then shows that the tapped item came back through the callback.
        maker(*m_root, user, { std::make_shared<platform::BackForwardListItem>(address, address, "A") }, true,
            m_root->view().sharedView(), [&](const auto& item) { chosen.push_back(item->title()); });
        m_driver->settle();
        EXPECT_TRUE(dynamic_cast<NavigationHistoryMenu*>(&m_driver->currentScreen()));
        m_driver->tapRow("A");
        EXPECT_EQ(chosen, std::vector<std::string> { "A" });
    }

} // namespace

} // namespace vu::test
