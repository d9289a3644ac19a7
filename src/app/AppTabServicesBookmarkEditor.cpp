// The bookmark editor that an "edit bookmark" address opens (the favourites bar's menu).

#include "app/AppTabServices.h"

#include "models/bookmarks/Bookmarks.h"
#include "screens/bookmarks/BookmarksEditViewController.h"
#include "platform/ui/View.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/User.h"

namespace vu {

// False means no editor opened, and completion is then dropped uncalled, so a caller must not wait
// for it. That happens for an empty identifier, an unknown item, or an item that has no parent.
bool AppTabServices::editBookmark(User& user, std::string_view bookmarkId, platform::View& source,
    platform::ViewController& presenter, std::function<void()> completion)
{
    if (bookmarkId.empty())
        return false;
    auto found = user.bookmarks().findItem(std::string(bookmarkId));
    if (!found || !found->parent)
        return false;
    // The folder stays nullopt when the parent has no "id" or holds something other than a string
    // there; the editor opens all the same.
    auto* parentId = platform::find(*found->parent, "id");
    std::optional<std::string> folderId;
    if (parentId && parentId->string())
        folderId = *parentId->string();
    auto editor = std::make_shared<BookmarksEditViewController>(user, found->node, std::move(folderId), std::move(completion));
    presentAsPopover(*editor, source.sharedView(), presenter, {}, true);
    return true;
}

} // namespace vu
