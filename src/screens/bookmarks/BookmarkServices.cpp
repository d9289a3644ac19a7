/*
 * Fills the slots through which the favourites bar and the commands reach a user's bookmarks,
 * reading list and the screens that show them. Each function gets the user as an argument and
 * captures nothing, so one registration serves every user. The screen makers pass ownership of
 * their arguments on to the new screen and return it to the caller, while the back-forward menu is
 * presented at once on the given controller.
 */
#include "screens/bookmarks/BookmarkServices.h"

#include "models/bookmarks/BookmarkFavorites.h"
#include "models/bookmarks/BookmarkItems.h"
#include "screens/bookmarks/BookmarksEditViewController.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/ReadingList.h"
#include "screens/bookmarks/RSSFeedsViewController.h"
#include "screens/bookmarks/ReadingListViewController.h"
#include "commands/CommandTab.h"
#include "screens/bookmarks/BookmarksViewController.h"
#include "screens/bookmarks/NavigationHistoryMenu.h"
#include "ui/shell/CommandScreenMakers.h"
#include "users/User.h"

namespace vu {

void registerBookmarkServices()
{
    FavoriteBookmarks::setLookup([](User& user) { return &user.bookmarks().favoriteBookmarks(); });
    auto& makers = commandScreenMakers();
    makers.favoritesFolderId
        = [](User& user) -> std::optional<std::string> { return user.bookmarks().favoritesFolderId(); };
    makers.addToReadingList
        = [](User& user, const std::string& address, const std::string& title, std::optional<std::string> summary) {
              auto& list = user.readingList();
              // The change notice is scheduled only when addPage returns true; otherwise the call
              // ends without one.
              if (list.addPage({ .url = address, .title = title, .summary = std::move(summary) }))
                  list.scheduleChangeNotice();
          };
    // The bookmarks and favourites commands open the top level or the favourites folder; a folder
    // by id that is not the favourites folder is the favourites bar's look into one of its
    // folders, which only browses.
    makers.bookmarks = [](User& user, std::optional<std::string> folderId, bool isFavoritesFolder,
                           CommandScreenMakers::AddPageHandler addPage, CommandScreenMakers::OpenURLHandler open) {
        // Worked out before the next statement moves folderId away. No id gives false, an id with
        // isFavoritesFolder set gives false, and an id without it gives true.
        bool readOnly = folderId && !isFavoritesFolder;
        return std::make_shared<BookmarksViewController>(user,
            BookmarksViewController::Options { .folderId = std::move(folderId), .readOnly = readOnly,
                .isFavoritesFolder = isFavoritesFolder },
            std::move(addPage), std::move(open));
    };
    makers.readingList = [](User& user, CommandScreenMakers::AddPageHandler addPage, CommandScreenMakers::OpenURLHandler open) {
        return std::make_shared<ReadingListViewController>(user, std::move(addPage), std::move(open));
    };
    makers.bookmarkEditor = [](User& user, platform::Dictionary record, std::optional<std::string> folderId,
                                std::function<void()> finished) -> CommandScreenMakers::Screen {
        // Only a record without an id falls back to the default folder, and only when the caller
        // named none. A stored record keeps the folder argument as it came, even if that is empty.
        if (nodeText(record, "id").empty() && !folderId)
            folderId = user.bookmarks().defaultFolder();
        return std::make_shared<BookmarksEditViewController>(user, std::move(record), std::move(folderId), std::move(finished));
    };
    makers.feeds = [](User& user, CommandTab* tab, CommandScreenMakers::OpenURLHandler open) {
        // The feeds are copied, so the screen does not depend on the tab staying open. A null tab
        // or one without feeds gives an empty list.
        auto feeds = tab && tab->rssFeeds() ? *tab->rssFeeds() : std::vector<platform::Dictionary> {};
        return std::make_shared<RSSFeedsViewController>(user, std::move(feeds), std::move(open));
    };
    makers.backForwardMenu = [](platform::ViewController& presenter, User& user, CommandScreenMakers::BackForwardItems items,
                                 bool isBackHistory, std::shared_ptr<platform::View> source,
                                 CommandScreenMakers::BackForwardHandler handler) {
        NavigationHistoryMenu::present(user, std::move(items), isBackHistory, std::move(source), presenter, std::move(handler));
    };
}

} // namespace vu
