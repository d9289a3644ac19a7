/*
 * Answers the requests that users and their settings make of the subsystems above them, by passing
 * each to the store or manager that the given user owns, to the shared LoadingStores, or to the
 * application. The object has no state of its own, so one instance serves all users, and install
 * must run before UserServices can hand requests to it. Collections are looked up here first, then
 * among the site rules and the filters, and last in the base class. Commands and system pages that
 * are not known give empty or false answers, not errors.
 */
#include "app/AppUserServices.h"

#include "models/addressbar/rules/UniversalLinksManager.h"
#include "models/addressbar/search/SearchEngines.h"
#include "app/AppDelegate.h"
#include "app/WidgetManager.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/ReadingList.h"
#include "models/bookmarks/SearchHistory.h"
#include "models/commands/CommandState.h"
#include "commands/ToolbarItemType.h"
#include "models/loading/CustomBrowserId.h"
#include "models/loading/BrowserIdManager.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/services/DefaultWebBrowser.h"
#include "platform/ui/Application.h"
#include "models/startpage/Quickstarter.h"
#include "models/siterules/TextSizeManager.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"
#include "users/User.h"

namespace vu {

// The number may come from stored settings or another layer, so one that matches no command gives
// an empty list. Callers must check for that before taking a first title.
std::vector<std::string> AppUserServices::commandTitles(int rawValue) const
{
    auto type = ToolbarItemType::fromRawValue(rawValue);
    return type ? type->titles() : std::vector<std::string> {};
}

std::vector<std::string> AppUserServices::commandIconNames(int rawValue) const
{
    auto type = ToolbarItemType::fromRawValue(rawValue);
    return type ? type->iconNames() : std::vector<std::string> {};
}

// The user is not looked at: one object built without a tab serves everyone. Being static, it
// outlives each caller, so the returned pointer may be kept but must not be deleted.
const CommandAvailability* AppUserServices::commandAvailability(User&) const
{
    static const TabCommandAvailability withoutTab(nullptr);
    return &withoutTab;
}

// The pointer refers to a collection owned by the user or by LoadingStores, so callers must
// neither delete it nor keep it beyond the user.
ItemsCollection* AppUserServices::collection(User& user, UserStore store)
{
    switch (store) {
    case UserStore::tabsHistory:
        return &user.tabsHistory();
    case UserStore::certificates:
        return &LoadingStores::shared().certificates(user);
    case UserStore::customBrowserIds:
        return &LoadingStores::shared().browserId(user).custom();
    case UserStore::searchEngines:
        return &user.searchEngines();
    case UserStore::universalLinks:
        return &user.universalLinkManager();
    case UserStore::widgets:
        return &user.widgets();
    case UserStore::bookmarks:
        return &user.bookmarks();
    case UserStore::history:
        return &user.history();
    case UserStore::searchHistory:
        return &user.searchHistory();
    case UserStore::quickstarter:
        return &user.quickstarter();
    default:
        // Each helper returns null for a store that is not its own, which lets the next one try.
        // For urlRewrites the site rules give null and filtersCollection gives the rewrite rules;
        // a store that neither knows goes to the base class.
        if (auto* siteRules = siteRulesCollection(user, store))
            return siteRules;
        if (auto* filters = filtersCollection(user, store))
            return filters;
        return UserServices::collection(user, store);
    }
}

// The returned references are dropped on purpose: asking for each store is what makes it exist. A
// new store that takes part in syncing has to be added here.
void AppUserServices::makeSyncedStores(User& user)
{
    user.textSizes();
    user.bookmarks();
    user.readingList();
    user.quickstarter();
    user.universalLinkManager();
}

void AppUserServices::scheduleWidgetUpdate(User& user) { user.widgets().scheduleUpdate(); }

void AppUserServices::clearWidgetData(User& user)
{
    // Asked first, so that clearing does not set up widgets for a user who has none.
    if (user.hasWidgets())
        user.widgets().clearWidgetData();
}

void AppUserServices::saveTabSession(User& user) { user.tabSession().flushStore(); }

void AppUserServices::closeAllTabs(User& user) { user.tabSession().closeAllTabs(); }

void AppUserServices::closePrivateTabs(User& user) { user.tabSession().closePrivateTabs(); }

void AppUserServices::removeSharedTabs(User& user)
{
    // The file name comes from the same session that removes the file, so the two cannot disagree
    // about which document is meant.
    auto& session = user.tabSession();
    session.removeSharedTabs(session.sharedTabsFileName(), true);
}

void AppUserServices::applyWindowAppearance()
{
    AppDelegate::applyWindowAppearance();
}

void AppUserServices::setIdleTimerDisabled(bool disabled)
{
    platform::Application::shared().setIdleTimerDisabled(disabled);
}

// The application keeps each action's icon beside its type and title.
void AppUserServices::setShortcutItems(std::optional<std::vector<ShortcutItem>> items)
{
    // Nullopt and an empty list end the same way: an empty list is set and replaces the earlier
    // actions.
    std::vector<platform::ShortcutItem> kept;
    for (auto& item : items.value_or(std::vector<ShortcutItem> {}))
        kept.push_back({ item.type, item.title, { { "iconName", item.iconName } } });
    platform::Application::shared().setShortcutItems(kept);
}

std::vector<ShortcutItem> AppUserServices::shortcutItems() const
{
    std::vector<ShortcutItem> items;
    for (auto& item : platform::Application::shared().shortcutItems()) {
        // The reverse of setShortcutItems, under the same "iconName" key; change both together. An
        // action without that key, or with a value that is not a string, is still listed, with an
        // empty icon name.
        auto* icon = platform::find(item.userInfo, "iconName");
        items.push_back({ item.type, item.localizedTitle, icon && icon->string() ? *icon->string() : std::string() });
    }
    return items;
}

bool AppUserServices::canOpenSystemPage(SystemPage page) const
{
    // The last return covers a value outside the enumeration and keeps every path returning.
    switch (page) {
    case SystemPage::appSettings:
        return platform::DefaultWebBrowser::shared().canBecomeDefault(kDesktopEntry);
    case SystemPage::review:
        return false;
    }
    return false;
}

void AppUserServices::openSystemPage(SystemPage page)
{
    // Matches canOpenSystemPage: a request for the review page is ignored.
    if (page == SystemPage::appSettings)
        platform::DefaultWebBrowser::shared().becomeDefault(kDesktopEntry);
}

void AppUserServices::install()
{
    // setCurrent is given a bare pointer, so the object has to last as long as the process. A
    // second call finds the same object and sets it again.
    static AppUserServices services;
    UserServices::setCurrent(&services);
}

} // namespace vu
