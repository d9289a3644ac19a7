#pragma once

#include "models/addressbar/entry/AddressEntryServices.h"

namespace vu {

// The app's answer to what the address entry asks of the subsystems after it: the user's page
// history, search history and bookmarks, which its suggestion sources search, and the share sheet.
// Each subsystem answers its own members in a source file of its own
// (AppAddressEntryServicesBookmarks.cpp, AppAddressEntryServicesQuickstarter.cpp).
class AppAddressEntryServices : public AddressEntryServices {
public:
    // Bookmarks and histories.
    ItemsCollection* history(User&) override;
    ItemsCollection* searchHistory(User&) override;
    ItemsCollection* bookmarks(User&) override;
    void addSearchTerm(User&, std::string_view term) override;
    void removeHistoryURL(User&, std::string_view url) override;

    // The start page.
    ItemsCollection* quickstarter(User&) override;

    // The share sheet of the browser window.
    void presentActivitySheet(std::vector<std::string> items, platform::View& source) override;

    // Makes the app's answer the current one, for the life of the process.
    static void install();
};

} // namespace vu
