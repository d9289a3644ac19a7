// The outside links' bookmarks and reading list, answered by the bookmarks subsystem.

#include "app/AppPageStores.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/ReadingList.h"
#include "users/User.h"

namespace vu {

void AppPageStores::addBookmark(User& user, const platform::Dictionary& record)
{
    auto& bookmarks = user.bookmarks();
    // The caller cannot choose a folder: the user's default folder is passed for each record.
    bookmarks.addItems(record, bookmarks.defaultFolder(), std::nullopt, true);
}

void AppPageStores::addReadingListPage(User& user, const std::string& url, std::optional<std::string> title)
{
    user.readingList().addPage({ .url = url, .title = std::move(title) });
}

platform::Array AppPageStores::collectBookmarks(User& user, int mode)
{
    // The cast keeps only the low eight bits of the mode: 256 becomes 0 and -1 becomes 255.
    return user.bookmarks().collectBookmarks(static_cast<std::uint8_t>(mode));
}

std::optional<platform::Dictionary> AppPageStores::findBookmark(User& user, const std::optional<std::string>& id)
{
    auto found = user.bookmarks().findItem(id);
    if (!found)
        return std::nullopt;
    // Only the node leaves this function; the rest of what the search found is dropped.
    return std::move(found->node);
}

std::optional<platform::Dictionary> AppPageStores::favoritesFolder(User& user)
{
    return user.bookmarks().favoritesFolder();
}

std::optional<std::string> AppPageStores::colorLabelHex(User&, const platform::Dictionary& bookmark)
{
    // The vu:: is needed: inside the class the plain name finds this two-argument member, which
    // hides the namespace's function taking the label.
    return vu::colorLabelHex(bookmarkLabel(bookmark));
}

} // namespace vu
