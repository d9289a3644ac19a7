#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vu {

class User;

// What the app's outside links (x-callback-url, the watch, the widgets) add to and read of the
// user's bookmarks, reading list and start page beyond their plain item collections, which
// UserServices::collection gives. Those subsystems answer it; the app installs the answer at
// start. While none is installed there is nothing to read and additions are dropped.
class PageStores {
public:
    virtual ~PageStores() = default;

    // A record {"url", "title"} into the default bookmarks folder at the default position.
    virtual void addBookmark(User&, const platform::Dictionary& record) = 0;
    // A tile into the start page's default group.
    virtual void addQuickstarterPage(User&, const platform::URL&, std::optional<std::string> title) = 0;
    virtual void addReadingListPage(User&, const std::string& url, std::optional<std::string> title) = 0;

    // The bookmarks the watch shows: 1 the folders marked for it, 2 the top level, 3 the
    // favourites folder (the top level without one). Records {"title", "url"} or
    // {"title", "childs"}.
    virtual platform::Array collectBookmarks(User&, int mode) = 0;
    // The bookmark or folder with that id; the root folder without an id.
    virtual std::optional<platform::Dictionary> findBookmark(User&, const std::optional<std::string>& id) = 0;
    // The favourites folder, else nothing.
    virtual std::optional<platform::Dictionary> favoritesFolder(User&) = 0;
    // "#" and six lower-case hex digits of the bookmark's colour label; nothing without one.
    virtual std::optional<std::string> colorLabelHex(User&, const platform::Dictionary& bookmark) = 0;

    // The start-page tiles the watch shows.
    virtual platform::Array quickstarterWatchItems(User&) = 0;
    // The folder of the start page's tile images.
    virtual std::optional<std::filesystem::path> quickstarterFolder(User&) = 0;

    // The installed answer (borrowed), or nullptr.
    static PageStores* current();
    static void setCurrent(PageStores*);
};

} // namespace vu
