#pragma once

#include "commands/ToolbarItemType.h"

#include <functional>
#include <optional>

namespace platform {
class ViewController;
}

namespace vu {

class ItemsCollection;
class User;
class WebStorage;

// The delete commands of a pane: they empty the user's histories and remove the website data of
// the user's own data store in the web engine. Each action takes the answer of the delete
// confirmation and the user; the answer false deletes nothing. Main loop only.
class BrowsingDataDeletion {
public:
    using Action = void (*)(bool answer, User&);

    BrowsingDataDeletion() = delete;

    // The action of one of the seven delete commands; nothing for any other command.
    static std::optional<Action> actionFor(ToolbarItemType);
    // Runs the command's action through the delete confirmation: at once when the user does not
    // want to be asked, else after the question over the presenter. Nothing for another command.
    // The answer reaches the user only while the user still exists.
    static void perform(ToolbarItemType, User&, platform::ViewController* presenter);

    static void clearPageHistory(bool answer, User&);
    static void clearClosedTabsHistory(bool answer, User&);
    static void clearSearchHistory(bool answer, User&);
    static void deleteCachedData(bool answer, User&);
    static void deleteCookieData(bool answer, User&);
    static void deleteLocalStorageData(bool answer, User&);
    // The three histories, then the cookies (the kept ones stay), and once those are gone every
    // other kind of website data.
    static void clearHistoriesAndWebsiteData(bool answer, User&);

private:
    // Empties a history and schedules its save, with a backup first. A history whose subsystem
    // is missing (none) is left alone.
    static void clearHistoryCollection(bool answer, ItemsCollection*);
    using StorageOperation = void (WebStorage::*)(std::function<void()>);
    // Runs one deletion on the user's data store, attaching the store first when no tab did.
    static void deleteWebsiteData(bool answer, User&, StorageOperation, std::function<void()> completion = {});
};

} // namespace vu
