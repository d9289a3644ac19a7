/*
 * Decides whether a toolbar command can be offered for a tab and which title and icon it shows in
 * a pane. isAvailable puts the user's exclusions before the conditions of the single commands.
 * stateIndex turns the pane and the settings into a number, which iconNamesFromState, stateIcon
 * and titleForState then use to pick a variant. Nothing is cached here: every answer is read from
 * the user, tab and pane at the moment of the call, so a caller has to ask again after a change.
 */
#include "models/commands/CommandState.h"

#include "commands/CommandTab.h"
#include "commands/DropboxAuthorization.h"
#include "commands/HiddenPageElements.h"
#include "ui/shell/BrowserPane.h"
#include "users/WebDAVAccount.h"
#include "models/siterules/TextMarkerManager.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "ui/controls/ImageRoutines.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

using C = ToolbarItemType;

bool isExcluded(User& user, ToolbarItemType type)
{
    // A user without an exclusion list excludes nothing; the list holds raw values, not command
    // types.
    auto excluded = user.excludedToolbarItems();
    return excluded && std::ranges::find(*excluded, type.rawValue()) != excluded->end();
}

platform::ViewController* controllerOf(const BrowserPane* pane)
{
    // The pane type is cast across to the controller that implements it. The result is null for a
    // null pane and for a pane that is no view controller, so callers test it.
    return dynamic_cast<platform::ViewController*>(const_cast<BrowserPane*>(pane));
}

// The idiom of the window that shows the tab, else of the key window; a desktop window is a pad.
platform::UserInterfaceIdiom interfaceIdiom(const CommandTab* tab)
{
    platform::Window* window = nullptr;
    // The view is asked for its window only once it is loaded, so a mere availability check does
    // not request the view of a pane not yet shown.
    if (auto* controller = tab ? controllerOf(tab->browserPane()) : nullptr; controller && controller->isViewLoaded())
        window = controller->view().window();
    if (!window)
        window = platform::Application::shared().keyWindow();
    // With neither a window of the tab nor a key window the answer is Pad, which leaves the pad
    // commands available.
    return window ? window->traitCollection().userInterfaceIdiom : platform::UserInterfaceIdiom::Pad;
}

// The pane of the tab and the pane's active tab, both present.
const CommandTab* activeTabOfPaneOf(const CommandTab* tab)
{
    // Null when the tab, its pane or the pane's active tab is missing. The active tab may be
    // another than the one passed in.
    auto* pane = tab ? tab->browserPane() : nullptr;
    return pane ? pane->activeCommandTab() : nullptr;
}

bool hasTextMarkers(User& user, const CommandTab* tab)
{
    // Without a tab or a page address there is nothing to look up, and the answer is false.
    auto page = tab ? tab->pageAddress() : std::nullopt;
    return page && user.textMarkers().markers(&*page).has_value();
}

bool hasHiddenElements(User& user, const CommandTab* tab)
{
    auto page = tab ? tab->pageAddress() : std::nullopt;
    auto* hiding = HiddenPageElements::current();
    return page && hiding && hiding->hasHiddenElementPaths(user, *page);
}

bool settingIsOn(User& user, std::string_view key)
{
    return user.settings().boolForKey(key, false);
}

} // namespace

bool isTwinMode(const BrowserPane& pane)
{
    auto* controller = controllerOf(&pane);
    auto* parent = controller ? controller->parent() : nullptr;
    // Both conditions are needed: a pane alone under the window root has a parent of the right
    // type but no neighbour.
    return dynamic_cast<BrowserWindowRoot*>(parent) && parent->children().size() > 1;
}

int symbolWeightOfIconStyle(const User* user)
{
    static constexpr std::array<int, 4> kWeights { 0, 2, 4, 7 };
    if (!user)
        return 0;
    int style = const_cast<User*>(user)->settings().iconStyle();
    // The style is an index into the table, so style 2 gives 4; a stored style outside 0 to 3,
    // such as 4 or -1, gives 0 instead of reading past the table.
    return style >= 0 && style < static_cast<int>(kWeights.size()) ? kWeights[style] : 0;
}

bool ToolbarItemType::isAvailable(User& user, const CommandTab* tab) const
{
    // Checked first, so that an exclusion also hides the commands that the default case would
    // offer.
    if (isExcluded(user, *this))
        return false;
    switch (m_case) {
    case searchField:
    case favorites:
    case twinBrowserHorizontal:
    case twinBrowserH11:
    case twinBrowserH21:
    case twinBrowserH12:
    case twinBrowserVertical:
    case newSceneSession:
    case deleteSceneSession:
        return interfaceIdiom(tab) == platform::UserInterfaceIdiom::Pad;
    case closeTab: {
        // The condition looks at the pane's active tab, not at the tab passed in; a pinned tab
        // cannot be closed by the command.
        auto* active = activeTabOfPaneOf(tab);
        return active && !active->isPinned();
    }
    case nextTab:
    case previousTab: {
        auto* pane = tab ? tab->browserPane() : nullptr;
        return pane && pane->tabs().size() > 1;
    }
    case RSSFeeds: {
        auto* active = activeTabOfPaneOf(tab);
        return active && active->hasFeeds();
    }
    case stop: {
        auto* active = activeTabOfPaneOf(tab);
        return active && active->isLoading();
    }
    case sslCertificates:
        return tab && tab->hasServerTrust();
    case savePageWebDAV:
    case savePDFWebDAV:
    case saveScreenshotWebDAV:
    case savePhotoWebDAV:
        return user.webdavAccount().isConfigured() && user.settings().webDavEnabled();
    case savePageDropbox:
    case savePDFDropbox:
    case saveScreenshotDropbox:
    case savePhotoDropbox: {
        auto* dropbox = DropboxAuthorization::current();
        return dropbox && dropbox->isAuthorized(user) && user.settings().dropboxEnabled();
    }
    case shareByMail:
    case sendMail:
        // With the setting on, the composer is not asked at all, so the commands stay available
        // where it cannot send.
        return settingIsOn(user, "sharingAlwaysDefaultMailApp") || platform::MailComposer::canSendMail();
    case shareBySMS:
    case sharePhotoBySMS:
        // The desktop has no composer of text messages.
        return false;
    case removeAllTextMarkers:
        return hasTextMarkers(user, tab);
    case showAllHiddenPageElements:
        return hasHiddenElements(user, tab);
    default:
        // A new command is available everywhere until it gets a case of its own above.
        return true;
    }
}

CommandStateIndex ToolbarItemType::stateIndex(const BrowserPane* pane) const
{
    auto* user = pane ? pane->user() : nullptr;
    if (!user)
        return {};
    // An "off" state is index 0 but not stateless, and so differs from the default value that the
    // other commands return.
    auto state = [](bool on) { return CommandStateIndex { on ? 1 : 0, false }; };
    switch (m_case) {
    case tabs:
        // The index is the number of tabs and not a switch, so it can exceed the number of icons
        // or titles; the functions below cope with that.
        return { static_cast<int>(pane->tabs().size()), false };
    case filters:
        return state(settingIsOn(*user, "filtersEnabled"));
    case fullscreen:
        return state(pane->isFullscreenMode());
    case toggleImages:
        // Inverted: state 1 means that images are off.
        return state(!settingIsOn(*user, "showImages"));
    case privateMode:
        return state(settingIsOn(*user, "privateMode"));
    case pinTab: {
        auto* active = pane->activeCommandTab();
        return state(active && active->isPinned());
    }
    case twinBrowser:
        return state(isTwinMode(*pane));
    case toggleJavaScript:
        return state(settingIsOn(*user, "canUseJavaScript"));
    case showFullscreenIcons:
    case hideFullscreenIcons:
        return state(settingIsOn(*user, "showFullscreenIcons"));
    default:
        return {};
    }
}

std::vector<std::string> ToolbarItemType::iconNamesFromState(int state) const
{
    auto names = iconNames();
    if (state <= 0 || names.size() <= 1)
        return names;
    // Each state drops one leading name, but the last name stays. Of three names, state 1 leaves
    // the second and third, and state 5 drops min(5, 2) = 2 and leaves the third. The names left
    // over serve stateIcon as fallbacks.
    auto dropped = std::min<std::size_t>(static_cast<std::size_t>(state), names.size() - 1);
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(dropped));
    return names;
}

StateIcon ToolbarItemType::stateIcon(int state, const User* user) const
{
    int weight = symbolWeightOfIconStyle(user);
    for (auto& name : iconNamesFromState(state)) {
        // This name is not looked up as an image: the picture is made from the state number.
        if (name == "arrow.down.circle.progress")
            return { textImage(state, weight, !user || weight == 0), false };
        // Without a profile image in use the name goes on to the ordinary lookup below.
        if (name == "person.2" && user && user->useProfileImage())
            return { userAvatarImage(*user, 0, true), true };
        if (name.empty())
            continue;
        auto image = firstAvailableImage({ name });
        if (!image)
            continue;
        if (user) {
            // An image that has no variant of this weight is kept as it is.
            if (auto weighted = image->withSymbolWeight(weight))
                image = weighted;
        }
        return { image, false };
    }
    return {};
}

std::string ToolbarItemType::titleForState(int state, const LocalizedTextLookup& localized) const
{
    auto all = titles(localized);
    // Needs at least one title, as front() of an empty list is undefined. A state beyond the list
    // falls back to the first title, whereas the icons stay at their last name: with two of each,
    // state 5 gives title one and icon two.
    return state >= 0 && static_cast<std::size_t>(state) < all.size() ? all[state] : all.front();
}

ToolbarItemType ToolbarItemType::longPressCommand(User& user) const
{
    auto alternative = [this]() -> ToolbarItemType {
        switch (m_case) {
        case searchButton:
            return inpageSearch;
        case inpageSearch:
            return searchButton;
        case tabs:
            return tabGroups;
        case createTab:
            return tabsCreateMenu;
        case closeTab:
            return tabsContextMenu;
        case back:
            return backHistory;
        case forward:
            return forwardHistory;
        case homepage:
            return homepageMenu;
        case bookmarks:
            return history;
        case history:
            return bookmarks;
        case quickstarter:
            return quickstarterMenu;
        case readingList:
            return readNow;
        case readNow:
            return readingList;
        case action:
            return sharesheet;
        case filters:
            return filterSettings;
        case darkmode:
            return darkmodeMenu;
        case twinBrowser:
            return twinMenu;
        case tabGroups:
            return tabs;
        default:
            return *this;
        }
    }();
    // A command without an alternative yields itself, and so does one whose alternative the user
    // has excluded; a long press therefore does not bring back an excluded command.
    return isExcluded(user, alternative) ? *this : alternative;
}

} // namespace vu
