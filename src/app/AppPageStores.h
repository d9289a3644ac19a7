#pragma once

#include "app/PageStores.h"

namespace vu {

// The app's answer to what its outside links (x-callback-url, the watch, the widgets) add to and
// read of the user's bookmarks, reading list and start page. Each subsystem answers its own
// members in a source file of its own (AppPageStoresBookmarks.cpp, AppPageStoresQuickstarter.cpp).
class AppPageStores : public PageStores {
public:
    // Bookmarks and the reading list.
    void addBookmark(User&, const platform::Dictionary& record) override;
    void addReadingListPage(User&, const std::string& url, std::optional<std::string> title) override;
    platform::Array collectBookmarks(User&, int mode) override;
    std::optional<platform::Dictionary> findBookmark(User&, const std::optional<std::string>& id) override;
    std::optional<platform::Dictionary> favoritesFolder(User&) override;
    std::optional<std::string> colorLabelHex(User&, const platform::Dictionary& bookmark) override;

    // The start page.
    void addQuickstarterPage(User&, const platform::URL&, std::optional<std::string> title) override;
    platform::Array quickstarterWatchItems(User&) override;
    std::optional<std::filesystem::path> quickstarterFolder(User&) override;

    // Makes the app's answer the current one, for the life of the process.
    static void install();
};

} // namespace vu
