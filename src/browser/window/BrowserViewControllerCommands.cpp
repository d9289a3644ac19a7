// The command dispatcher: every user command of the pane, from toolbars, menus, panels, keys,
// the watch, outside openings and page menus, ends here.
#include "browser/window/BrowserViewController.h"

#include "screens/addressbar/SuggestionsTextField.h"
#include "models/addressbar/search/ReverseImageSearch.h"
#include "foundation/url/AddressText.h"
#include "foundation/url/AppSchemes.h"
#include "foundation/url/WebURL.h"
#include "models/tabs/shell/ShellTab.h"
#include "models/tabs/shell/WindowServices.h"
#include "browser/tab/BrowserTabView.h"
#include "ui/shell/TabServices.h"
#include "browser/window/BrowsingDataDeletion.h"
#include "browser/window/CommandRules.h"
#include "browser/window/ItemDictionary.h"
#include "screens/commands/menus/CommandPanels.h"
#include "ui/shell/CommandScreenMakers.h"
#include "ui/menus/PopupMenuController.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/BrowserToolbar.h"
#include "ui/tables/BookmarkContextualMenu.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

// What one command call carries from step to step.
struct BrowserViewController::CommandCall {
    // Moved in once by performAction; single commands still change it afterwards, as
    // openInPrivateTab does when it sets isPrivate before opening.
    TabActionArguments arguments;
    // The view popovers, menus and entries of this call point at.
    std::shared_ptr<platform::View> anchor;
    // The address the command acts on: the given one, else the active tab's.
    std::optional<platform::URL> address;
};

// Shortest form, with neither sender nor address: the anchor is then looked up in the toolbars and
// the address comes from the active tab.
void BrowserViewController::performAction(ToolbarItemType command) { performAction(nullptr, command, {}); }

// Form for callers that hold an address. The destination has an effect only for openWebSite; the
// other opening commands set their own.
void BrowserViewController::performAction(
    ToolbarItemType command, std::optional<platform::URL> url, std::optional<URLDestionation> destination)
{
    performAction(nullptr, command, { .address = std::move(url), .destination = destination });
}

// Form without a button pointer. If arguments.sender is itself a toolbar element, the main
// overload still finds it there by a cast.
void BrowserViewController::performAction(ToolbarItemType command, TabActionArguments arguments)
{
    performAction(nullptr, command, std::move(arguments));
}

// All other overloads end here. The steps run in a fixed order: settle button and command, find
// the anchor, then try a list entry, a panel and finally the switch in performCommand. The first
// step that handles the call ends it, so a command with a panel does not reach the switch while
// its screen can be built.
void BrowserViewController::performAction(
    ToolbarElement* button, std::optional<ToolbarItemType> command, TabActionArguments arguments)
{
    // The sender is a plain view, so the cast gives null for views that are not toolbar elements,
    // and also for a missing sender.
    if (!button)
        button = dynamic_cast<ToolbarElement*>(arguments.sender);
    // A given command wins over the button's own type. Panels rely on this: they send the chosen
    // command with the button they hang on as sender, and that button must not replace the choice.
    if (!command && button)
        command = button->type();
    // The only check of m_user on this path. performItem, presentBookmarkMenu, presentPanel and
    // performCommand dereference it without asking again, so a new caller of theirs has to make
    // the same check first.
    if (!command || !m_user)
        return;
    // Lets commandAnchor point at the pressed button instead of searching the bars for one of the
    // same type.
    if (button && !arguments.sender)
        arguments.sender = button;

    // The arguments are moved from here on; later steps must read call.arguments, not the
    // parameter.
    CommandCall call { .arguments = std::move(arguments) };
    call.anchor = commandAnchor(*command, call.arguments.sourceView, call.arguments.sender);
    // A call with an entry of a bookmark list ends in performItem. It needs no resolved address,
    // since the entry brings its own, so call.address stays unset on this path.
    if (call.arguments.item) {
        // A copy, because call goes along as a mutable reference and the entry should not depend
        // on what happens to its arguments.
        auto item = *call.arguments.item;
        performItem(item, *command, call);
        return;
    }
    call.address = resolvedAddress(call.arguments.address);
    // Panels are asked with the command as it came, and a long press reaches them as a flag in the
    // request. Only when no panel answers is the long press translated into another command.
    if (presentPanel(*command, call))
        return;
    // What a long press stands for depends on the user. The result goes straight to the switch and
    // is not offered to the panel builder a second time.
    auto performed = call.arguments.longPress ? command->longPressCommand(*m_user) : *command;
    performCommand(performed, call);
}

// Finds the view to point at, from the most exact to the most general: the given source view, the
// sender, a toolbar button, a whole toolbar, the active tab. The result is shared so that handlers
// running later can keep it alive. It is null when there is neither toolbar nor tab, and callers
// have to allow for that.
std::shared_ptr<platform::View> BrowserViewController::commandAnchor(
    ToolbarItemType command, platform::View* sourceView, platform::View* sender)
{
    if (sourceView)
        return sourceView->sharedView();
    if (sender)
        return sender->sharedView();
    // The command's own button comes first; without one, the address field and then the address
    // button stand in, so a command from a key or menu still points at a sensible place in the
    // bar.
    for (auto candidate :
        { command, ToolbarItemType(ToolbarItemType::addressField), ToolbarItemType(ToolbarItemType::addressButton) }) {
        // Filled by findToolbarButton through the reference and declared inside the loop, so each
        // candidate starts from null.
        ToolbarElement* button = nullptr;
        findToolbarButton(candidate, true, button);
        if (button)
            return button->sharedView();
    }
    if (m_topToolbar)
        return m_topToolbar;
    if (m_bottomToolbar)
        return m_bottomToolbar;
    if (auto* tab = activeTab())
        return tab->sharedView();
    return nullptr;
}

// Gives the address commands work on. A given address takes the same path as the active tab's: the
// app's own scheme is unwrapped first, then the user's rewrite rules apply. With no given address
// and no tab, or a tab without an address, the result is empty and the opening commands do
// nothing.
std::optional<platform::URL> BrowserViewController::resolvedAddress(const std::optional<platform::URL>& given) const
{
    auto address = given;
    if (!address) {
        if (auto* tab = activeTab())
            address = tab->url();
    }
    if (!address)
        return std::nullopt;
    // Unwrapping has to come before the rules, which would otherwise be matched against the
    // wrapped form.
    auto web = unwrapAppSchemeURL(*address);
    auto& services = TabServices::current();
    // If rules exist but rewriteURL gives nothing, the unwrapped address is used, so a failed
    // rewrite does not lose the page.
    if (m_user && services.hasRewriteRules(*m_user, web, 1)) {
        if (auto rewritten = services.rewriteURL(*m_user, web, 1))
            return rewritten;
    }
    return web;
}

// Handles one entry of a bookmark list. Separators do nothing, a long press opens the entry's
// menu, a folder opens its content in a popover and a bookmark opens its address.
void BrowserViewController::performItem(const platform::Dictionary& item, ToolbarItemType command, CommandCall& call)
{
    if (isSeparatorItem(item))
        return;
    bool isFolder = isFolderItem(item);
    // Tested before the folder case, so that folders get their menu on a long press too instead of
    // opening.
    if (call.arguments.longPress) {
        presentBookmarkMenu(item, isFolder, call);
        return;
    }
    if (isFolder) {
        // The maker of the bookmark screen is registered from elsewhere and can be absent; a
        // folder then does nothing.
        auto& makers = commandScreenMakers();
        if (!makers.bookmarks || !call.anchor)
            return;
        // The screen can outlive this pane, so its handler holds the pane weakly. The anchor is
        // held strongly because openURL takes it as a raw pointer, which must still be valid when
        // a bookmark is chosen later.
        auto weak = weakPane();
        auto anchor = call.anchor;
        auto screen = makers.bookmarks(*m_user, idOfItem(item), false, {}, [weak, anchor](const WebURL& url) {
            if (auto pane = weak.lock())
                pane->openURL(url, anchor.get(), std::nullopt, std::nullopt);
        });
        if (!screen)
            return;
        screen->setTitle(titleOfItem(item));
        // Without a touch point the zero point is only a filler, and the last argument, then true,
        // tells that no real point was given.
        presentAsPopover(*screen, call.anchor, *this, call.arguments.touchPoint.value_or(platform::Point {}),
            !call.arguments.touchPoint);
        return;
    }
    // An entry whose text makes no usable address is dropped silently.
    auto url = WebURL::create(urlStringOfItem(item));
    if (!url)
        return;
    // Of all commands only openInTab asks for a new tab here; every other one leaves the entry at
    // the standard destination.
    url->setDestination(command == ToolbarItemType::openInTab ? URLDestionation::newTab : URLDestionation::standard);
    openURL(*url, call.anchor.get(), std::nullopt, std::nullopt);
}

// Shows the menu of a bookmark or folder, with the download, share and twin entries only where the
// user's settings have them. An address chosen there returns through the callback to openURL.
void BrowserViewController::presentBookmarkMenu(const platform::Dictionary& item, bool isFolder, CommandCall& call)
{
    if (!call.anchor)
        return;
    auto& settings = m_user->settings();
    BookmarkContextualMenu::Options options {
        .hasDownloadOption = settings.userHasDownloadOption(),
        .hasShareOption = settings.userHasShareOption(),
        .hasTwinOption = settings.userHasTwinOption(),
    };
    // Tells the two kinds apart for the menu: unset for a single bookmark, an array for a folder.
    // A folder whose "childs" value is missing or no array gets an empty array, so it still counts
    // as a folder.
    std::optional<platform::Array> childs;
    if (isFolder) {
        auto* value = platform::find(item, "childs");
        childs = value && value->array() ? *value->array() : platform::Array {};
    }
    auto weak = weakPane();
    auto anchor = call.anchor;
    // Kept as an optional because it is used twice: the menu gets a filler point and a flag when
    // it is unset, and the callback hands it to openURL as it is.
    auto location = call.arguments.touchPoint;
    BookmarkContextualMenu::present(titleOfItem(item), isFolder ? std::nullopt : urlOfItem(item), idOfItem(item),
        std::move(childs), call.anchor, *this, location.value_or(platform::Point {}), !location, options,
        [weak, anchor, location](const WebURL& url) {
            if (auto pane = weak.lock())
                pane->openURL(url, anchor.get(), location, std::nullopt);
        });
}

// Asks the command for a screen of its own and shows it. True means the call is finished; false
// sends the caller on to the switch in performCommand, which is the normal way for commands
// without a screen.
bool BrowserViewController::presentPanel(ToolbarItemType command, CommandCall& call)
{
    auto weak = weakPane();
    auto anchor = call.anchor;
    // The request carries everything a screen may need. The tab can be null and the address unset,
    // and both handlers check the weak pane because a choice may come after the pane is gone.
    CommandPanelRequest request {
        .user = *m_user,
        .tab = activeTab(),
        .sourceView = anchor,
        .isLongPress = call.arguments.longPress,
        .url = call.address,
        .openURLHandler =
            [weak, anchor](const WebURL& url) {
                if (auto pane = weak.lock())
                    pane->openURL(url, anchor.get(), std::nullopt, std::nullopt);
            },
        .selectionHandler =
            [weak, anchor](ToolbarItemType chosen) {
                // A command chosen in a panel starts a new call from the top. The address of this
                // call is not passed along, so the new one resolves the address of whichever tab
                // is active at that moment.
                if (auto pane = weak.lock())
                    pane->performAction(nullptr, chosen, { .sender = anchor.get() });
            },
    };
    auto screen = command.panelController(request);
    if (!screen)
        return false;
    // The button has to be in place before the screen is presented below.
    if (wantsCloseButton(*screen))
        addCloseButton(*screen);
    presentAsPopover(*screen, call.anchor, *this, call.arguments.touchPoint.value_or(platform::Point {}),
        !call.arguments.touchPoint);
    return true;
}

// Shared end of the opening commands: an unset address does nothing, otherwise the destination is
// set and openURL takes over. The private wish comes from call.arguments, so a command that needs
// another value changes it there before calling.
void BrowserViewController::openAddress(
    const std::optional<platform::URL>& address, URLDestionation destination, CommandCall& call, bool withAnchor)
{
    if (!address)
        return;
    WebURL url(*address);
    url.setDestination(destination);
    openURL(std::move(url), withAnchor ? call.anchor.get() : nullptr, std::nullopt, call.arguments.isPrivate);
}

// Opens the entry field over the anchor. A search entry starts with the user's latest search term,
// an address entry with the active tab's address in readable form, and without a tab or address it
// starts with no text.
void BrowserViewController::presentAddressEntry(bool searchOnly, CommandCall& call)
{
    if (!call.anchor)
        return;
    std::optional<std::string> text;
    if (searchOnly) {
        text = TabServices::current().latestSearchTerm(*m_user);
    } else if (auto* tab = activeTab()) {
        // The display form follows the user's setting for international host names, so the text
        // can differ from the address that is loaded.
        if (auto address = tab->url())
            text = urlDisplayString(*address, idnDisplayModeFromSetting(m_user->settings().displayIDN2()));
    }
    auto weak = weakPane();
    // Of the two callbacks, the first runs after a change of search engine and the second opens
    // what was entered. Both can come long after this method has returned, hence the weak pane.
    SuggestionsTextField::present(
        *call.anchor, *this, searchOnly, std::move(text),
        localizedString(searchOnly ? "Search" : "AddressOrSearchTerm"),
        [weak] {
            auto pane = weak.lock();
            if (!pane)
                return;
            // Every search field of both bars shows the newly chosen engine.
            for (auto* toolbar : { pane->topToolbar(), pane->bottomToolbar() }) {
                // A pane can lack either bar, so each pointer is checked before its buttons are
                // read.
                if (!toolbar)
                    continue;
                for (auto& element : toolbar->buttons()) {
                    // Elements that are no ToolbarButton give null here and are skipped.
                    auto* button = dynamic_cast<ToolbarButton*>(element.get());
                    if (button && button->type() == ToolbarItemType::searchField)
                        button->setup();
                }
            }
        },
        [weak](const WebURL& url) {
            if (auto pane = weak.lock())
                pane->openURL(url, nullptr, std::nullopt, std::nullopt);
        });
    // Nothing of a covered pane shows, the page's address in an entry opened meanwhile neither.
    if (auto* field = m_privacyShieldView ? addressTextField() : nullptr)
        field->setAlpha(0);
}

// Flips a stored switch and nothing more. Showing the change is up to the calling case, which
// updates buttons or reloads the tab afterwards. Reading and writing use the same key string, and
// no compiler check catches a misspelt one.
void BrowserViewController::toggleSetting(std::string_view key)
{
    auto& settings = m_user->settings();
    settings.setBool(!settings.boolForKey(key), key);
}

// Applies a step function to the active tab's present size. It takes a plain function pointer, so
// a lambda passed here must not capture anything.
void BrowserViewController::changeTextSize(int (*step)(int))
{
    if (auto* tab = activeTab())
        tab->setTextSize(step(tab->textSize()));
}

// The command decides how the address is rewritten for the other app. Nothing opens when there is
// no such form.
void BrowserViewController::openInOtherApp(ToolbarItemType command, const std::optional<platform::URL>& address)
{
    if (!address)
        return;
    auto target = otherAppAddress(command, address->absoluteString());
    // The parse only tests that the text is a valid address; its result is dropped and the text
    // itself is handed to the system.
    if (target && platform::URL::create(*target))
        platform::Application::shared().openURL(*target);
}

// Runs a command that no panel has answered. The switch has no default, so a new command type
// needs its own case here; without one it falls out of the switch and nothing happens.
void BrowserViewController::performCommand(ToolbarItemType command, CommandCall& call)
{
    // Null when the pane has no active tab. It is read once for the whole call, and the cases test
    // it before they use it.
    auto* tab = activeTab();
    auto& settings = m_user->settings();
    // A reference to the resolved address, so every case sees the unwrapped and rewritten form,
    // not the text the caller gave.
    auto& address = call.address;
    // For calls that need some view in any case: the pane's own view stands in when no anchor was
    // found. Where only the raw pointer is passed on, the temporary shared pointer lives until
    // that call returns.
    auto anchorOrPane
        = [&]() -> std::shared_ptr<platform::View> { return call.anchor ? call.anchor : view().sharedView(); };
    // The flags stand for from origin, with images, and without filters, in this order; all false
    // is a plain reload. It does nothing without a tab.
    auto reloadTab = [tab](bool fromOrigin, bool mustLoadImages, bool withoutFilters) {
        if (tab)
            tab->reload(fromOrigin, mustLoadImages, withoutFilters);
    };

    switch (command) {
    // Address entry.
    case ToolbarItemType::addressField:
    case ToolbarItemType::addressButton:
        presentAddressEntry(false, call);
        return;
    case ToolbarItemType::searchField:
    case ToolbarItemType::searchButton:
        presentAddressEntry(true, call);
        return;
    case ToolbarItemType::inpageSearch:
        if (tab)
            tab->startFindInPage(call.anchor.get());
        return;

    // Tabs.
    case ToolbarItemType::createTab:
        newTab(std::nullopt, NewTabOptions { .background = false });
        return;
    case ToolbarItemType::createPrivateTab:
        newTab(std::nullopt, NewTabOptions { .background = false, .isPrivate = true });
        return;
    case ToolbarItemType::closeTab:
        // The active index goes in the first place to close that tab. closeOtherTabs below passes
        // it in the second place instead, for the tab that stays.
        if (tab)
            closeTabInGroup(m_activeTabIdx, std::nullopt, currentGroup());
        return;
    case ToolbarItemType::closeOtherTabs:
        if (tab)
            closeTabInGroup(std::nullopt, m_activeTabIdx, currentGroup());
        return;
    case ToolbarItemType::nextTab:
    case ToolbarItemType::previousTab: {
        int count = static_cast<int>(m_tabs.size());
        // Needed before the modulo below, which would divide by zero for a pane without tabs.
        if (count == 0)
            return;
        bool forward = command == ToolbarItemType::nextTab;
        // Wraps around at both ends. With 5 tabs, next from index 4 gives (4 + 1) % 5 = 0 and
        // previous from index 0 gives (0 + 4) % 5 = 4. Stepping back adds count - 1 instead of
        // subtracting 1, because % gives a negative result for a negative number. With no active
        // tab, next starts at the first tab and previous at the last.
        int next = !tab ? (forward ? 0 : count - 1) : (m_activeTabIdx + (forward ? 1 : count - 1)) % count;
        activateTab(next);
        return;
    }
    case ToolbarItemType::pinTab:
        if (tab)
            setTabPinned(*tab, !tab->isPinned());
        return;
    case ToolbarItemType::pauseMediaPlayback:
        pauseMediaPlayback(nullptr, nullptr);
        return;
    case ToolbarItemType::reopenLastClosedTab:
        reopenLastClosedTab();
        return;
    case ToolbarItemType::tabsContextMenu:
        if (tab)
            openTabContextMenu(m_activeTabIdx, anchorOrPane().get());
        return;
    case ToolbarItemType::tabsCreateMenu: {
        auto weak = weakPane();
        // The order matters: the handler below tells the entries apart by row alone, 0 for a
        // normal tab and 1 for a private one.
        auto entries = popupItems({ localizedString("NewTab"), localizedString("NewPrivateTab") });
        PopupMenuController::present(std::move(entries), std::nullopt, std::nullopt, std::nullopt, anchorOrPane(),
            call.arguments.touchPoint, *this, -1, [weak](int row, std::optional<int>) {
                // A negative row names no entry, so it opens nothing.
                if (auto pane = weak.lock(); pane && row >= 0)
                    pane->newTab(std::nullopt, NewTabOptions { .background = false, .isPrivate = row > 0 });
            });
        return;
    }

    // Navigation of the active tab.
    case ToolbarItemType::back:
        if (tab)
            tab->goBack();
        return;
    case ToolbarItemType::forward:
        if (tab)
            tab->goForward();
        return;
    case ToolbarItemType::reload:
    case ToolbarItemType::reloadStop:
        // Only reloadStop turns into a stop, and only while the tab loads. A plain reload starts
        // again even during loading.
        if (command == ToolbarItemType::reloadStop && tab && tab->isLoading())
            tab->stopLoading();
        else
            reloadTab(false, false, false);
        return;
    case ToolbarItemType::reloadFromOrigin:
        reloadTab(true, false, false);
        return;
    case ToolbarItemType::reloadImages:
        reloadTab(false, true, false);
        return;
    case ToolbarItemType::reloadWithoutFilters:
        reloadTab(false, false, true);
        return;
    case ToolbarItemType::stop:
        if (tab)
            tab->stopLoading();
        return;
    case ToolbarItemType::endSession:
        if (tab)
            tab->loadHomePage();
        return;
    case ToolbarItemType::readNow:
        if (tab)
            tab->startReaderMode();
        return;

    // Openings.
    case ToolbarItemType::homepage:
        // The settings give the home page with "https://" before a bare host name.
        openAddress(platform::URL::create(settings.homePage()), URLDestionation::standard, call);
        return;
    case ToolbarItemType::quickstarter:
        // The start page can be missing, and the command then does nothing.
        if (auto start = startPageAddress())
            openAddress(start->url(), URLDestionation::standard, call);
        return;
    case ToolbarItemType::openWebSite:
        // The one command that follows the caller's destination, with standard as the fallback. It
        // passes no anchor to openURL.
        openAddress(address, call.arguments.destination.value_or(URLDestionation::standard), call, false);
        return;
    case ToolbarItemType::openInTab:
    case ToolbarItemType::openPhotoInTab:
        openAddress(address, URLDestionation::newTab, call);
        return;
    case ToolbarItemType::openInBackgroundTab:
    case ToolbarItemType::openPhotoInBackground:
        openAddress(address, URLDestionation::backgroundTab, call);
        return;
    case ToolbarItemType::openInCurrentTab:
        // Drops the caller's private wish, which would otherwise travel through openAddress to
        // openURL although the page goes into the tab already there.
        call.arguments.isPrivate.reset();
        openAddress(address, URLDestionation::currentTab, call);
        return;
    case ToolbarItemType::openInPrivateTab:
        // Set before opening, whatever the caller passed, since openAddress reads the value from
        // the call.
        call.arguments.isPrivate = true;
        openAddress(address, URLDestionation::newTab, call);
        return;
    case ToolbarItemType::openInTwinInTab:
        openAddress(address, URLDestionation::newTabInTwin, call);
        return;
    case ToolbarItemType::openInTwinInBackgroundTab:
        openAddress(address, URLDestionation::backgroundTabInTwin, call);
        return;
    case ToolbarItemType::openInBrowser:
        // As for the current tab, a private wish has no place when the address leaves for the
        // default browser.
        call.arguments.isPrivate.reset();
        openAddress(address, URLDestionation::defaultBrowser, call);
        return;
    case ToolbarItemType::searchPhoto:
        if (address) {
            // Turns the photo's address into the address of an image search; if none can be made,
            // nothing opens.
            if (auto search = imageSearchURL(&*address)) {
                search->setDestination(URLDestionation::newTab);
                openURL(std::move(*search), nullptr, std::nullopt, std::nullopt);
            }
        }
        return;
    case ToolbarItemType::openInApp:
    case ToolbarItemType::openInVLC:
    case ToolbarItemType::openInCalendar:
    case ToolbarItemType::openInGoodreader:
        openInOtherApp(command, address);
        return;
    case ToolbarItemType::copyAddress:
    case ToolbarItemType::savePhotoAddressClipboard:
        // Copies the resolved form, so the clipboard can hold another address than the one the
        // caller passed in.
        if (address)
            platform::Pasteboard::general().setString(address->absoluteString());
        return;

    // Settings the commands switch.
    case ToolbarItemType::filters:
        toggleSetting("filtersEnabled");
        // Comes after the toggle so that the button is updated with the new value in place.
        updateFiltersButton();
        return;
    case ToolbarItemType::darkmode:
        toggleSetting("darkMode");
        updateDarkModeButtons();
        // The switch counts for the user, but only the active tab of this pane is changed at once
        // here.
        if (tab)
            tab->applyDarkMode();
        return;
    case ToolbarItemType::toggleImages:
        toggleSetting("showImages");
        // The page has to load again for the new choice to show; this touches the active tab
        // alone.
        reloadTab(false, false, false);
        return;
    case ToolbarItemType::privateMode:
        toggleSetting("privateMode");
        updatePrivateModeButtons();
        return;
    case ToolbarItemType::toggleJavaScript:
        toggleSetting("canUseJavaScript");
        return;
    case ToolbarItemType::showFullscreenIcons:
    case ToolbarItemType::hideFullscreenIcons: {
        // The setting belongs to fullscreen mode; outside it neither the stored value nor the bars
        // change.
        if (!m_fullscreenMode)
            return;
        bool shown = !settings.showFullscreenIcons();
        settings.setShowFullscreenIcons(shown);
        setToolbarButtonsHidden(std::nullopt, false, shown);
        return;
    }

    // Text size.
    case ToolbarItemType::fontsizeIncrease:
        changeTextSize(increasedTextSize);
        return;
    case ToolbarItemType::fontsizeDecrease:
        changeTextSize(decreasedTextSize);
        return;
    case ToolbarItemType::fontsizeReset:
        // The step ignores the present size: a tab at 150 goes to 100, and so does one at 80.
        changeTextSize([](int) { return 100; });
        return;

    // Twin panes and fullscreen.
    case ToolbarItemType::fullscreen:
        // Switches to the other state, while the next two cases set a fixed one and can be
        // repeated without flipping it.
        toggleFullscreenMode();
        return;
    case ToolbarItemType::fullscreenMode:
        setFullscreen(true);
        return;
    case ToolbarItemType::normalMode:
        setFullscreen(false);
        return;
    case ToolbarItemType::twinBrowser:
        toggleTwinMode();
        return;
    case ToolbarItemType::twinBrowserSwap:
        swapTwinPanes();
        return;
    case ToolbarItemType::twinBrowserHorizontal:
    // Plain horizontal mode and the 1:1 form are the same; the two cases after it differ from this
    // one only in the ratio.
    case ToolbarItemType::twinBrowserH11:
        setTwinMode(TwinBrowserMode::horizontal, TwinBrowserAspectRatio::ratio11);
        return;
    case ToolbarItemType::twinBrowserH21:
        setTwinMode(TwinBrowserMode::horizontal, TwinBrowserAspectRatio::ratio21);
        return;
    case ToolbarItemType::twinBrowserH12:
        setTwinMode(TwinBrowserMode::horizontal, TwinBrowserAspectRatio::ratio12);
        return;
    case ToolbarItemType::twinBrowserVertical:
        setTwinMode(TwinBrowserMode::vertical, TwinBrowserAspectRatio::ratio11);
        return;
    case ToolbarItemType::twinBrowserOn:
        // Returns to the layout the user prefers, with both mode and ratio read from the settings.
        setTwinMode(settings.preferredTwinMode(), settings.twinModeRatio());
        return;
    case ToolbarItemType::twinBrowserOff:
        // The stored ratio is passed along unchanged, so switching off does not ask for a
        // different one.
        setTwinMode(TwinBrowserMode::off, settings.twinModeRatio());
        return;
    case ToolbarItemType::focusOtherTwin:
        // The focus change is made by the parent controller, as a pane does not reach its twin
        // itself here; without a parent nothing happens.
        if (isInTwinMode()) {
            if (auto* root = parentController())
                root->focusOtherBrowserController();
        }
        return;

    // Deleting browsing data.
    case ToolbarItemType::deleteHistory:
    case ToolbarItemType::deleteTabsHistory:
    case ToolbarItemType::deleteSearchHistory:
    case ToolbarItemType::deleteCache:
    case ToolbarItemType::deleteCookies:
    case ToolbarItemType::deleteWebStorage:
    case ToolbarItemType::deleteCacheCookiesStorageHistory:
        // One call serves all the delete commands; the command itself tells which data is meant.
        BrowsingDataDeletion::perform(command, *m_user, this);
        return;

    // Pages and the subsystems that keep them.
    case ToolbarItemType::openModule: {
        // The text argument names the module, so a call without it has nothing to look up, and the
        // script needs a page to run in.
        if (!call.arguments.text || !tab)
            return;
        auto module = TabServices::current().moduleScript(*m_user, *call.arguments.text);
        // Found modules still run only on pages whose host fits their domains; the tab makes that
        // test.
        if (module)
            tab->evaluateScriptIfHostMatches(module->source, module->domains);
        return;
    }
    case ToolbarItemType::fillForm:
        if (tab)
            TabServices::current().fillForm(*tab, this, false);
        return;
    case ToolbarItemType::saveForm:
        if (tab)
            TabServices::current().requestFormData(*tab);
        return;
    case ToolbarItemType::addToWidget:
        if (tab)
            WindowServices::current().addWidgetPage(*m_user, std::dynamic_pointer_cast<ShellTab>(tab->sharedView()));
        return;
    case ToolbarItemType::addToQuickstarter:
        if (tab)
            TabServices::current().addToQuickstarter(*tab, *this);
        return;

    // Users, windows and the app.
    case ToolbarItemType::login:
        m_user->logout(m_sessionId);
        return;
    case ToolbarItemType::newSceneSession: {
        // The session is requested only after a yes. The handler captures nothing, so it does not
        // matter whether this pane still exists by then.
        AlertController::confirm(localizedString("SceneSession"), localizedString("CreateSceneSessionDescription"),
            this, [](bool confirmed) {
                if (confirmed)
                    platform::Application::shared().requestSceneSessionActivation(nullptr, std::nullopt);
            });
        return;
    }
    case ToolbarItemType::exitApp: {
        // Ending the app writes what still waits for a save timer, of every user.
        auto& application = platform::Application::shared();
        // Must stay ahead of exit, since work placed after the process ends would not run.
        application.terminate();
        application.exit(0);
        return;
    }

    // Screens the panel builder answered before the switch; without their screen (a subsystem
    // that is missing) nothing happens.
    case ToolbarItemType::tabs:
    case ToolbarItemType::tabGroups:
    case ToolbarItemType::favorites:
    case ToolbarItemType::favoritesButton:
    case ToolbarItemType::bookmarks:
    case ToolbarItemType::history:
    case ToolbarItemType::readingList:
    case ToolbarItemType::RSSFeeds:
    case ToolbarItemType::action:
    case ToolbarItemType::downloads:
    case ToolbarItemType::modules:
    case ToolbarItemType::brightness:
    case ToolbarItemType::fontsize:
    case ToolbarItemType::browserId:
    case ToolbarItemType::createQRCode:
    case ToolbarItemType::blockPhoto:
    case ToolbarItemType::sslCertificates:
    case ToolbarItemType::favIconMenu:
    case ToolbarItemType::reloadMenu:
    case ToolbarItemType::twinMenu:
    case ToolbarItemType::homepageMenu:
    case ToolbarItemType::quickstarterMenu:
    case ToolbarItemType::firefoxBookmarks:
    case ToolbarItemType::firefoxHistory:
    case ToolbarItemType::addSiteException:
    case ToolbarItemType::filterSettings:
    case ToolbarItemType::pageInfo:
        return;

    // Commands performed by the window's services: downloads, saving, sharing, screenshots,
    // follow-up prompts and the address tools of a page.
    case ToolbarItemType::settings:
    // These share one call, which gets the command to tell them apart. Tab and address go along
    // unchecked, so the receiver has to expect a null tab and an unset address; the view falls
    // back to the pane's own.
    case ToolbarItemType::logout:
    case ToolbarItemType::download:
    case ToolbarItemType::downloadAs:
    case ToolbarItemType::downloadVideo:
    case ToolbarItemType::downloadVideoAs:
    case ToolbarItemType::scanBarcode:
    case ToolbarItemType::addToBookmarks:
    case ToolbarItemType::addTabsToBookmarks:
    case ToolbarItemType::addToReadinglist:
    case ToolbarItemType::savePageWebDAV:
    case ToolbarItemType::savePageDropbox:
    case ToolbarItemType::savePageDownloads:
    case ToolbarItemType::savePDFWebDAV:
    case ToolbarItemType::savePDFDropbox:
    case ToolbarItemType::savePDFDownloads:
    case ToolbarItemType::saveScreenshotWebDAV:
    case ToolbarItemType::saveScreenshotDropbox:
    case ToolbarItemType::saveScreenshotDownloads:
    case ToolbarItemType::saveScreenshotAlbum:
    case ToolbarItemType::saveScreenshotClipboard:
    case ToolbarItemType::savePhotoDownloads:
    case ToolbarItemType::savePhotoDropbox:
    case ToolbarItemType::savePhotoWebDAV:
    case ToolbarItemType::savePhotoClipboard:
    case ToolbarItemType::savePhotoAlbum:
    case ToolbarItemType::scanPhoto:
    case ToolbarItemType::sharesheetPhoto:
    case ToolbarItemType::sharePhotoByMail:
    case ToolbarItemType::sharePhotoBySMS:
    case ToolbarItemType::setHomepage:
    case ToolbarItemType::addSearchEngine:
    case ToolbarItemType::sharesheet:
    case ToolbarItemType::shareByMail:
    case ToolbarItemType::shareBySMS:
    case ToolbarItemType::sendMail:
    case ToolbarItemType::sourceCode:
    case ToolbarItemType::backHistory:
    case ToolbarItemType::forwardHistory:
    case ToolbarItemType::createTabGroup:
    case ToolbarItemType::darkmodeMenu:
    case ToolbarItemType::scrollBar:
    case ToolbarItemType::openInTabGroup:
    case ToolbarItemType::openInBackgroundTabGroup:
    case ToolbarItemType::addContact:
    case ToolbarItemType::showOnMap:
    case ToolbarItemType::showDirections:
    case ToolbarItemType::searchAlbumPhoto:
    case ToolbarItemType::deleteSceneSession:
        performWindowServiceCommand(command, tab, address, anchorOrPane().get(), call.arguments.touchPoint);
        return;
    case ToolbarItemType::autoClickButton:
        // The chosen scope comes in as text; without it there is nothing to choose.
        if (call.arguments.text)
            chooseAutoClickScope(*call.arguments.text);
        return;

    // Page tools of the active tab: scrolling, zoom, printing, markers, hidden elements and
    // text selection.
    case ToolbarItemType::scrollToTop:
    case ToolbarItemType::scrollToBottom:
    case ToolbarItemType::scrollPageUp:
    case ToolbarItemType::scrollPageDown:
    case ToolbarItemType::scrollLineUp:
    case ToolbarItemType::scrollLineDown:
    case ToolbarItemType::scrollLeft:
    case ToolbarItemType::scrollRight:
        // The command goes along because it alone carries the direction and the distance.
        if (tab)
            tab->scroll(command);
        return;
    case ToolbarItemType::zoomIn:
    case ToolbarItemType::zoomOut:
        if (tab)
            tab->zoom(command);
        return;
    case ToolbarItemType::print:
        if (tab)
            tab->printPage();
        return;
    case ToolbarItemType::removeAllTextMarkers:
        if (tab)
            tab->removeTextMarkers(true);
        return;
    case ToolbarItemType::hidePageElements:
        if (tab)
            tab->startElementHiding();
        return;
    case ToolbarItemType::showAllHiddenPageElements:
        if (tab)
            tab->showAllHiddenElements();
        return;
    case ToolbarItemType::textSelectionSelectAll:
    case ToolbarItemType::textSelectionSelectAllCopy:
        // One method does both commands; the flag is true only for the form that also copies.
        if (tab)
            tab->selectAllText(command == ToolbarItemType::textSelectionSelectAllCopy);
        return;
    case ToolbarItemType::textSelectionSelectBlock:
    case ToolbarItemType::textSelectionSelectBlockCopy:
        if (tab)
            tab->selectTextBlock(command == ToolbarItemType::textSelectionSelectBlockCopy);
        return;

    // Toolbar spacing, menu groups and commands that the menus showing them perform.
    case ToolbarItemType::fixedSpace:
    // Listed without an action so that the switch names them openly. A command moved out of this
    // group needs a case of its own above.
    case ToolbarItemType::flexibleSpace:
    case ToolbarItemType::rootMenu:
    case ToolbarItemType::sharingMenu:
    case ToolbarItemType::otherMenu:
    case ToolbarItemType::saveMenu:
    case ToolbarItemType::screenshotMenu:
    case ToolbarItemType::photoMenu:
    case ToolbarItemType::menu:
    case ToolbarItemType::separator:
    case ToolbarItemType::separatorLine:
    case ToolbarItemType::addToMenu:
    case ToolbarItemType::openInMenu:
    case ToolbarItemType::deleteMenu:
    case ToolbarItemType::bookmarkList:
    case ToolbarItemType::linkList:
    case ToolbarItemType::tabsList:
    case ToolbarItemType::textSelectionCopy:
    case ToolbarItemType::textSelectionTranslateApple:
    case ToolbarItemType::textSelectionTranslateGoogle:
    case ToolbarItemType::textSelectionShare:
    case ToolbarItemType::textSelectionSearchSelection:
    case ToolbarItemType::textSelectionDefinition:
    case ToolbarItemType::textSelectionCopyPlusURL:
    case ToolbarItemType::textSelectionQRCode:
    case ToolbarItemType::textSelectionTextMarker:
    case ToolbarItemType::textSelectionSpeechOutput:
    case ToolbarItemType::none:
        return;
    }
}

} // namespace vu
