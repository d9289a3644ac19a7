#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class BackForwardListItem;
class Image;
class View;
class ViewController;
}

namespace vu {

class CommandTab;
class User;
class WebURL;

// The screens that commands open whose subsystems are built after the commands: bookmarks,
// history and the reading list, feeds, downloads, modules, QR code images, the synced-account lists,
// the settings and the twin-pane menu. Each subsystem sets its makers once when the app starts; a command
// whose maker is not set opens no screen, and the pane performs it itself.
struct CommandScreenMakers {
    using Screen = std::shared_ptr<platform::ViewController>;
    using OpenURLHandler = std::function<void(const WebURL&)>;
    using SelectionHandler = std::function<void(ToolbarItemType)>;
    // Starts adding the tab's page to the reading list; answers whether it started.
    using AddPageHandler = std::function<bool()>;
    // Runs a module's script in the tab for its host patterns (none: every page).
    using RunModuleHandler
        = std::function<void(const std::string& script, const std::optional<std::vector<std::string>>& hostPatterns)>;
    using SaveImageHandler = std::function<void(std::shared_ptr<platform::Image>, ToolbarItemType saveCommand)>;

    // The bookmark folder browser: a folder by id (none: the top level), marked as the
    // favourites folder when it is one.
    std::function<Screen(User&, std::optional<std::string> folderId, bool isFavoritesFolder, AddPageHandler,
        OpenURLHandler)>
        bookmarks;
    // The id of the user's favourites folder ("" when it has none as text); none when the
    // bookmarks hold no folder at all.
    std::function<std::optional<std::string>(User&)> favoritesFolderId;
    std::function<Screen(User&, OpenURLHandler)> history;
    std::function<Screen(User&, AddPageHandler, OpenURLHandler)> readingList;
    // The start page as a list of its groups and tiles.
    std::function<Screen(User&, OpenURLHandler)> quickstarter;
    // Adds a page (address, title, summary) to the user's unread reading list, or updates the
    // entry of that address.
    std::function<void(User&, const std::string& address, const std::string& title, std::optional<std::string> summary)>
        addToReadingList;
    // The feeds the tab's page announced.
    std::function<Screen(User&, CommandTab*, OpenURLHandler)> feeds;
    // The downloads browser at the root of the user's downloads.
    std::function<Screen(User&)> downloads;
    std::function<Screen(User&, RunModuleHandler)> modules;
    // The QR code of a text, with the commands that save its image.
    std::function<Screen(User&, std::string text, SaveImageHandler)> qrCode;
    std::function<Screen(User&, OpenURLHandler)> firefoxBookmarks;
    std::function<Screen(User&, OpenURLHandler)> firefoxHistory;
    // Opens the settings window of the user for the window's login session on top of what the
    // presenter shows; `closed` runs once when the window closes.
    std::function<void(platform::ViewController& presenter, User&, std::optional<std::string> sessionId,
        std::function<void()> closed)>
        settings;
    // The editor of a bookmark or folder record in its folder. A record without id is new: it is
    // added when the editor closes (not on Cancel), to the folder or, without one, to the user's
    // default bookmark folder. `finished` runs when the editor has gone.
    std::function<Screen(User&, platform::Dictionary record, std::optional<std::string> folderId, std::function<void()> finished)>
        bookmarkEditor;
    // A tab's back list (oldest first, up to the page before the current one) or forward list as a
    // popover at the source; the chosen page goes to the handler. An empty list shows nothing.
    using BackForwardItems = std::vector<std::shared_ptr<platform::BackForwardListItem>>;
    using BackForwardHandler = std::function<void(const std::shared_ptr<platform::BackForwardListItem>&)>;
    std::function<void(platform::ViewController& presenter, User&, BackForwardItems, bool isBackHistory,
        std::shared_ptr<platform::View> source, BackForwardHandler)>
        backForwardMenu;
    // The twin-pane menu; the source view's window decides the layouts it offers.
    std::function<Screen(User&, std::shared_ptr<platform::View> source, bool isTwinMode, SelectionHandler)> twinMenu;
};

// The makers the app installed; each starts unset.
CommandScreenMakers& commandScreenMakers();

} // namespace vu
