// What the settings screens ask of a user's settings beyond values: actions by name, the value
// lists of popup rows and the detail texts beside rows.

#include "users/Settings.h"

#include "foundation/text/ValueFormatting.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/services/CloudContainer.h"
#include "users/User.h"
#include "users/UserServices.h"
#include "users/commandlists/CommandAvailability.h"
#include "users/commandlists/CommandLists.h"
#include "users/settings/SettingsCommands.h"
#include "users/settings/SettingsReaders.h"

#include <unordered_map>

namespace vu {

namespace {

// Zero is shown like any other figure, as "(0)"; rows that should stay blank must not get here.
std::string countText(std::int64_t count)
{
    return "(" + std::to_string(count) + ")";
}

// Keeps an unknown count apart from zero: no count gives no text, 0 gives "(0)".
std::optional<std::string> countText(std::optional<int> count)
{
    if (!count)
        return std::nullopt;
    return countText(std::int64_t { *count });
}

// Without the command set's rules for a page, a command is offered unless the user's rights
// exclude it, which the list filter decides.
class AvailableWithoutPage final : public CommandAvailability {
public:
    bool isAvailable(User&, ToolbarItemType) const override { return true; }
};

// Row keys and the store whose items each one counts. performAction looks up its three clearing
// names here with at(), which throws for an absent key, so those entries must stay.
const std::unordered_map<std::string_view, UserStore>& countedStores()
{
    static const std::unordered_map<std::string_view, UserStore> stores {
        { "clearTabHistory", UserStore::tabsHistory }, { "clearHistory", UserStore::history },
        { "clearSearchHistory", UserStore::searchHistory }, { "Certificates", UserStore::certificates },
        { "ServerTrust", UserStore::serverTrusts }, { "DarkMode", UserStore::darkModes },
        { "TextSize", UserStore::textSizes }, { "TextMarkers", UserStore::textMarkers },
        { "HiddenPageElements", UserStore::hideElements }, { "AutoClickButtons", UserStore::autoClick },
        { "MotionOrientation", UserStore::motionPermissions }, { "MediaCapture", UserStore::capturePermissions },
        { "WidgetPages", UserStore::widgets }, { "CustomScripts", UserStore::scripts },
        { "URLRewrites", UserStore::urlRewrites }, { "FillForm", UserStore::forms },
        { "CustomBrowserIds", UserStore::customBrowserIds },
    };
    return stores;
}

// Maps a row key to the source name that completionMaxEntriesText expects.
const std::unordered_map<std::string_view, std::string_view>& completionSourceRows()
{
    static const std::unordered_map<std::string_view, std::string_view> rows {
        { "completionTabs", "tabs" }, { "completionHistory", "history" }, { "completionBookmarks", "bookmarks" },
        { "completionQuickstarter", "quickstarter" }, { "completionSearchSuggestions", "suggestions" },
        { "completionSearchHistory", "searchHistory" },
    };
    return rows;
}

} // namespace

namespace {

// The one place that says which actions lead to a system page. isActionAvailable and performAction
// both ask it, so a name added here is checked and opened alike.
std::optional<SystemPage> systemPageOfAction(std::string_view name)
{
    if (name == "defaultBrowser")
        return SystemPage::appSettings;
    if (name == "review")
        return SystemPage::review;
    return std::nullopt;
}

} // namespace

// Only actions that open a system page can be unavailable. Any other name gives true, even one
// that performAction does not know.
bool Settings::isActionAvailable(std::string_view name) const
{
    auto page = systemPageOfAction(name);
    return !page || UserServices::current().canOpenSystemPage(*page);
}

// Dispatches on the name. The completion receives true once the named data has been cleared, and
// false for a system page or an unknown name. Stores are cleared within the call, whereas website
// data reports back through a callback.
void Settings::performAction(std::string_view name, std::function<void(bool)> completion)
{
    auto& services = UserServices::current();
    // Holds its own copy of the completion, so the deletion callbacks can carry it beyond this
    // call. The check is needed because calling an empty std::function throws.
    auto complete = [completion](bool result) {
        if (completion)
            completion(result);
    };
    if (auto page = systemPageOfAction(name)) {
        services.openSystemPage(*page);
        complete(false);
    } else if (name == "clearTabHistory" || name == "clearHistory" || name == "clearSearchHistory") {
        m_user->clearStore(countedStores().at(name));
        complete(true);
    } else if (name == "clearCookies" || name == "clearLocalStorages" || name == "clearCaches") {
        // The enclosing condition admits three names only, so the last alternative stands for
        // "clearCaches".
        auto deletion = name == "clearCookies" ? WebsiteDataDeletion::cookiesExceptKept
            : name == "clearLocalStorages"     ? WebsiteDataDeletion::localStorage
                                               : WebsiteDataDeletion::caches;
        services.deleteWebsiteData(*m_user, deletion, [complete] { complete(true); });
    } else if (name == "clearAllPrivateData") {
        // The three stores go first, then website data in two chained deletions: cookies with the
        // kind that spares the kept ones, then everything but cookies. The completion waits for
        // the second.
        for (auto store : { UserStore::history, UserStore::tabsHistory, UserStore::searchHistory })
            m_user->clearStore(store);
        // The first deletion may finish after these settings are gone. The callback therefore
        // holds them weakly and stops when the lock fails, instead of reaching m_user through a
        // dangling pointer.
        std::weak_ptr<Settings*> weakSelf = m_weakAnchor;
        services.deleteWebsiteData(*m_user, WebsiteDataDeletion::cookiesExceptKept, [weakSelf, complete] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            UserServices::current().deleteWebsiteData(
                *(*self)->m_user, WebsiteDataDeletion::allButCookies, [complete] { complete(true); });
        });
    } else if (name == "SetupiCloud") {
        m_user->startICloudQuery();
    } else {
        complete(false);
    }
}

// Turns raw command values into popup rows in the given order. Separators and `none` are values
// like any other here and get a row too.
std::vector<platform::Dictionary> Settings::commandChoices(std::span<const int> commands) const
{
    auto& services = UserServices::current();
    std::vector<platform::Dictionary> choices;
    for (int command : commands) {
        auto icons = services.commandIconNames(command);
        choices.push_back({ { "title", commandChoiceTitle(command) },
            { "icons", platform::Array(icons.begin(), icons.end()) }, { "value", command } });
    }
    return choices;
}

// Answers with the rows of a named popup, or nothing for an unknown name. The first three lists
// come ready-made from their services; the two command lists start from constant tables, which
// guests and kiosk users see filtered.
std::optional<std::vector<platform::Dictionary>> Settings::choiceList(std::string_view name) const
{
    auto& services = UserServices::current();
    if (name == "modules")
        return services.moduleMenuItems(*m_user);
    if (name == "languages")
        return LocaleManager::shared().languageMenuItems(m_user != nullptr, m_user && m_user->type() != UserType::admin);
    if (name == "translations")
        return LocaleManager::shared().translatedLanguageItems();
    std::vector<int> commands;
    if (name == "gestureActions")
        commands.assign(kGestureCommands.begin(), kGestureCommands.end());
    else if (name == "keyboardActions")
        commands.assign(kKeyboardCommands.begin(), kKeyboardCommands.end());
    else
        return std::nullopt;
    // Other user types skip this block and get the whole table.
    auto type = m_user->type();
    if (type == UserType::guest || type == UserType::kiosk) {
        static const AvailableWithoutPage withoutPage;
        auto* availability = services.commandAvailability(*m_user);
        CommandList list;
        for (int command : commands) {
            // A number that is no known command is left out here, since the list filter works on
            // ToolbarItemType.
            if (auto type = ToolbarItemType::fromRawValue(command))
                list.push_back(*type);
        }
        commands.clear();
        CommandLists lists(m_user->settings());
        for (auto type : lists.removeUnavailableItems(list, availability ? *availability : withoutPage))
            commands.push_back(type.rawValue());
        // `type` is the user's type again; the loops above hide it only within their bodies. If
        // the filter leaves just back, a kiosk user gets endSession, separator, back, and the next
        // step makes it none, separator, endSession, separator, back.
        if (type == UserType::kiosk)
            commands.insert(commands.begin(), { ToolbarItemType::endSession, ToolbarItemType::separator });
        // Makes sure the list starts with `none`, so a gesture or key can be left without a
        // command even when the filter removed everything. A list that already starts with it is
        // not changed.
        if (commands.empty() || commands.front() != ToolbarItemType::none)
            commands.insert(commands.begin(), { ToolbarItemType::none, ToolbarItemType::separator });
    }
    return commandChoices(commands);
}

// Clears nothing: it only looks up the text beside the row named by `key`, and gives none for an
// unknown key. The tables are tried before or between the single keys, and the first match
// returns.
std::optional<std::string> Settings::clearDataItems(std::string_view key) const
{
    // A figure of a store or subsystem that is not here shows nothing rather than "(0)".
    auto& services = UserServices::current();
    if (auto store = countedStores().find(key); store != countedStores().end())
        return countText(m_user->itemCount(store->second));
    // Each figure answers to two keys, one for the clearing action and one for the row that lists
    // the data.
    if (key == "clearCookies" || key == "Cookies" || key == "clearLocalStorages" || key == "WebStorages"
        || key == "clearCaches" || key == "WebCaches") {
        auto counts = services.websiteDataCounts(*m_user);
        if (!counts)
            return std::nullopt;
        if (key == "clearCookies" || key == "Cookies")
            return countText(counts->cookies);
        if (key == "clearLocalStorages" || key == "WebStorages")
            return countText(counts->localStorages);
        // A size in bytes, not a count, so it is formatted and put in parentheses here instead of
        // by countText.
        return "(" + formatByteCount(counts->cacheSize) + ")";
    }
    if (key == "UniversalLinks") {
        auto text = localizedString(universalLinks() ? "On" : "Off");
        // Zero and an unknown count both leave the bare word, unlike the rows above: with 3 links
        // the text is "On (3)", with none just "On".
        if (int count = m_user->itemCount(UserStore::universalLinks).value_or(0))
            text += " " + countText(std::int64_t { count });
        return text;
    }
    if (key == "CookieFilters") {
        // While the filters are off the row says so and the rule count is not asked for.
        if (!boolForKey("cookieFiltersEnabled"))
            return localizedString("Off");
        return countText(services.cookieRuleCount(*m_user));
    }
    if (auto source = completionSourceRows().find(key); source != completionSourceRows().end())
        return completionMaxEntriesText(source->second);
    // These row keys double as the account names that accountStatusText takes.
    for (std::string_view account : { "instapaper", "pocket", "icloud", "wlan", "dropbox", "webdav", "ffsync" }) {
        if (key == account)
            return accountStatusText(account);
    }
    if (key == "BrowserId") {
        auto identifier = services.defaultBrowserId(*m_user);
        // Either step can come up empty: no default identifier, or an identifier without a title.
        return identifier ? services.browserIdTitle(*m_user, *identifier) : std::nullopt;
    }
    // One key that contains a comma, not two keys. The row covers both rule lists, so 3 MIME types
    // and 2 extensions show "(5)".
    if (key == "DownloadExtensions,DownloadFileTypes")
        return countText(static_cast<std::int64_t>(downloadMimeTypes().size() + downloadFileExtensions().size()));
    if (key == "ProxyExceptions")
        return countText(static_cast<std::int64_t>(proxyExceptions().size()));
    if (key == "numberFiles")
        return countText(services.downloadsRootFileCount(*m_user));
    // The folder that stands in for the cloud drive.
    if (key == "SetupiCloud") {
        auto folder = platform::CloudContainer::syncFolder();
        return folder ? folder->string() : localizedString("NotSet");
    }
    return std::nullopt;
}

} // namespace vu
