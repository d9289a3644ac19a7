#pragma once

#include "users/collections/ItemsCollection.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class View;
}

namespace vu {

class BrowserToolbar;
class User;

// What the address entry asks of the subsystems that come after it: the user's page history,
// search history, bookmarks and start-page tiles, which its suggestion sources search, the
// recording of a typed search and the removal of a history entry, and the share sheet that
// hands over the in-memory log. The app installs the one answer at start; until the
// subsystems that own these are there, those sources stay empty and nothing is recorded.
class AddressEntryServices {
public:
    virtual ~AddressEntryServices() = default;

    // The installed answer (borrowed), or nothing.
    static AddressEntryServices* current();
    static void setCurrent(AddressEntryServices*);

    // The user's collections; nothing for one the user does not have.
    virtual ItemsCollection* history(User&) = 0;
    virtual ItemsCollection* searchHistory(User&) = 0;
    virtual ItemsCollection* bookmarks(User&) = 0;
    virtual ItemsCollection* quickstarter(User&) = 0;
    // The search history takes the term: moved to the end when it holds it already.
    virtual void addSearchTerm(User&, std::string_view term) = 0;
    // The page history forgets its first entry of the address.
    virtual void removeHistoryURL(User&, std::string_view url) = 0;
    // The system share sheet for the texts, pointing at the view.
    virtual void presentActivitySheet(std::vector<std::string> items, platform::View& source) = 0;
};

// A browser pane as the address entry sees it besides the shared pane interface: the bars that
// hold its address and search fields, and its open tabs.
class AddressEntryPane {
public:
    virtual ~AddressEntryPane() = default;

    virtual BrowserToolbar* topToolbar() const = 0;
    virtual BrowserToolbar* bottomToolbar() const = 0;
    // Whether the active tab is private; its searches stay out of the search history.
    virtual bool isActiveTabPrivate() const = 0;
    // The open tabs, in tab order, whose lower-cased title (with `matchTitle`) or lower-cased
    // shown address (with `matchAddress`) holds the text, every tab for the empty text, at
    // most `maxEntries`, each {"title", "url", "tab": its identifier}; tabs without an
    // address are left out.
    virtual ItemsCollection::Suggestions matchingOpenTabs(
        std::string_view text, int maxEntries, bool matchAddress, bool matchTitle) = 0;
};

} // namespace vu
