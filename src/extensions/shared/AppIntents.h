#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Application;
}

namespace vu {

// The window that takes the widgets' tasks: the root controller of a browser window. A task runs
// at once when the window has a logged-in user, else after the next login.
class WidgetTaskTarget {
public:
    virtual ~WidgetTaskTarget() = default;
    virtual void addWidgetTask(std::optional<std::string> address, std::optional<std::string> shortcut) = 0;
};

// What the system lists of an intent: the intent's name, its title, its one text parameter.
struct AppIntentDescription {
    std::string_view name;
    std::string_view title;
    std::string_view parameter;
    std::string_view parameterTitle;
    bool openAppWhenRun { true };
    bool isDiscoverable { true };
};

// The widgets' buttons run these: a browser function by its shortcut id ("search", "newtab",
// "newprivatetab", "bookmarks", "modules", "settings", "quickstarter", "qrcode", "readinglist",
// "homepage"), or a bookmark's address. Each hands its value to the key window's root controller
// and always completes; without such a window the value is dropped.
struct ShortcutAppIntent {
    static constexpr AppIntentDescription kDescription { "ShortcutAppIntent", "Viduv Vidazi Shortcuts", "shortcut",
        "Shortcut" };
    std::optional<std::string> shortcut;
    void perform() const;
};

struct BookmarkAppIntent {
    static constexpr AppIntentDescription kDescription { "BookmarkAppIntent", "Viduv Vidazi Bookmarks", "bookmark",
        "Bookmark" };
    std::optional<std::string> bookmark;
    void perform() const;
};

// Offers both intents as the application's named actions, which other programs run over D-Bus
// with one text parameter (on the desktop: `gapplication action <app id> ShortcutAppIntent
// "'newtab'"`).
void registerAppIntents(platform::Application&);

} // namespace vu
