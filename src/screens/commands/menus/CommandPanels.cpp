/*
 * Turns a command into the screen that opens for it. panelController settles which command
 * applies, gathers the request, tab and pane into a PanelContext, and switches to a function that
 * builds the screen; commands without a case there go on to laterSubsystemScreen, which asks the
 * shared table of makers. A null result means there is no screen to show, for example because a
 * maker or the current CommandFilters has not been set, so both must be filled in before the
 * commands that need them are used. Screens act on the browser later through handlers, which look
 * up the tab or pane anew on each call.
 */
#include "screens/commands/menus/CommandPanels.h"

#include "ui/shell/CommandFilters.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "foundation/url/WebURL.h"
#include "ui/shell/CommandScreenMakers.h"
#include "screens/commands/menus/MenuController.h"
#include "screens/commands/menus/ReloadMenuViewController.h"
#include "models/commands/CommandState.h"
#include "commands/CommandTab.h"
#include "ui/shell/BrowserPane.h"
#include "ui/editors/CollectionViewController.h"
#include "ui/shell/WeakResponderRef.h"
#include "models/siterules/TextSizeManager.h"
#include "models/loading/CertificateSections.h"
#include "models/loading/PageFacts.h"
#include "screens/loading/PageInfoViewController.h"
#include "platform/ui/ViewController.h"
#include "screens/settings/CertificatesChainViewController.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/TabGroupsController.h"
#include "screens/tabs/TabScreenHandlers.h"
#include "screens/tabs/TabsController.h"
#include "ui/controls/BrightnessViewController.h"
#include "ui/controls/FontSizeViewController.h"
#include "ui/tables/BookmarkContextualMenu.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/commandlists/CommandLists.h"

namespace vu {

// A function-local static is created on first use, so makers can be assigned during static
// initialization whatever the order of the source files. Entries may be empty, and the code below
// tests each one before calling it.
CommandScreenMakers& commandScreenMakers()
{
    static CommandScreenMakers makers;
    return makers;
}

namespace {
// A plain pointer that owns nothing: the object passed to setCurrent must outlive its use here.
// The filter editors capture the pointer when they are built, so a later setCurrent does not
// redirect an editor that is already open.
CommandFilters* s_commandFilters = nullptr;
}

CommandFilters* CommandFilters::current() { return s_commandFilters; }
void CommandFilters::setCurrent(CommandFilters* filters) { s_commandFilters = filters; }

namespace {

using Screen = std::shared_ptr<platform::ViewController>;
using T = ToolbarItemType;

constexpr int kDefaultTextSize = 100;

// What the screens' handlers hold: the tab and its pane, weakly, so that a handler whose tab or
// pane is gone does nothing.
struct PanelContext {
    // A reference, good only while the screen is being built. Handlers run after that, so they
    // must capture copies of the fields they need and not the context or the request.
    const CommandPanelRequest& request;
    WeakResponderRef<CommandTab> tab;
    WeakResponderRef<BrowserPane> pane;
    // For use during building only, and null without a tab or pane. Handlers take the weak pane
    // reference instead.
    BrowserPane* livePane { nullptr };
};

// Starts reading the tab's text for the reading list; false without a tab or page address.
CommandScreenMakers::AddPageHandler addTabToReadingList(const PanelContext& context)
{
    return [tab = context.tab, user = &context.request.user]() {
        auto live = tab.lock();
        if (!live || !live->pageAddress())
            return false;
        // The text arrives in a callback, after this handler may already have returned true, so
        // the tab is locked a second time there. A script that yields no text still stores the
        // page, with an empty summary.
        live->evaluateClientScript("document.body.innerText", [tab, user](std::optional<std::string> summary) {
            auto live = tab.lock();
            auto& store = commandScreenMakers().addToReadingList;
            if (!live || !store)
                return;
            auto address = live->pageAddress();
            if (address)
                store(*user, address->absoluteString(), live->title(), std::move(summary));
        });
        return true;
    };
}

// The tab screens change no live tab: each handler goes to the pane's operation on the group,
// and does nothing once the pane is gone.
TabScreenHandlers tabScreenHandlers(const PanelContext& context)
{
    // Copied out because the context is a local of panelController and is gone by the time a
    // handler runs.
    auto pane = context.pane;
    TabScreenHandlers handlers;
    handlers.openUrlHandler = context.request.openURLHandler;
    handlers.closeTabHandler = [pane](std::optional<int> index, std::optional<int> kept, const std::string& group) {
        if (auto live = pane.lock())
            live->closeTabInGroup(index, kept, group);
    };
    handlers.moveTabHandler = [pane](int from, int to, const std::string& group) {
        if (auto live = pane.lock())
            live->moveTabInGroup(from, to, group);
    };
    handlers.selectedGroupHandler = [pane](const std::string& group) {
        if (auto live = pane.lock())
            live->switchTabGroup(group);
    };
    handlers.activateHandler = [pane](int index, const std::string& group) {
        if (auto live = pane.lock())
            live->activateTabInGroup(index, group);
    };
    handlers.addHandler = [pane](std::optional<std::string> address, std::optional<std::string> title, bool isPrivate,
                              const std::string& group) {
        if (auto live = pane.lock())
            live->addTabInGroup(std::move(address), std::move(title), isPrivate, group);
    };
    handlers.pinHandler = [pane](int index, const std::string& group, bool pin) {
        // The pane takes the pin flag first, while the handler receives it last.
        if (auto live = pane.lock())
            live->pinTabInGroup(pin, index, group);
    };
    handlers.addTabToGroupHandler = [pane](int index, const std::string& group, std::optional<std::string> target) {
        if (auto live = pane.lock())
            live->addTabToGroup(index, group, std::move(target));
    };
    handlers.finishedHandler = [pane] {
        if (auto live = pane.lock())
            live->updateTabCount(false);
    };
    return handlers;
}

// The pane's tabs are saved first, so the screens read them as they are now. Without a pane
// no window is known, and no stored tabs are touched.
Screen tabScreen(const PanelContext& context, ToolbarItemType command)
{
    auto& user = context.request.user;
    auto* pane = context.livePane;
    std::optional<std::string> sessionId;
    std::optional<std::string> browserId;
    std::string group;
    if (pane) {
        sessionId = pane->sessionId();
        browserId = pane->browserId();
        auto tabs = pane->sessionTabs();
        auto& session = user.tabSession();
        session.saveTabs(sessionId, browserId, tabs);
        auto record = session.session(sessionId, browserId, false);
        // The group name comes from the record just saved. If the entry is missing or is not a
        // string, group stays empty and is passed on that way.
        if (auto* recorded = platform::find(record, "group"); recorded && recorded->isString())
            group = *recorded->string();
    }
    // A user who may not use tab groups gets the plain tabs screen for the same command, not a
    // null result.
    if (command == ToolbarItemType::tabGroups && user.canUseTabGroups())
        return TabGroupsController::make(&user, sessionId, browserId, tabScreenHandlers(context));
    return TabsController::make(&user, sessionId, browserId, group, true, tabScreenHandlers(context));
}

Screen commandMenu(const PanelContext& context, bool favicon)
{
    auto& request = context.request;
    // Evaluated whenever the menu asks for the items of a menu or submenu, so the lists and the
    // availability reflect the settings and the tab at that moment. Once the tab is gone, the
    // availability is built from a null pointer.
    auto items = [tab = context.tab, settings = &request.user.settings(), favicon](ToolbarItemType menu) {
        auto live = tab.lock();
        TabCommandAvailability availability(live.get());
        CommandLists lists(*settings);
        return favicon ? lists.displayedFaviconMenuItems(menu, availability)
                       : lists.displayedActionMenuItems(menu, availability);
    };
    return std::make_shared<MenuController>(localizedString("Action"), request.tab, request.user, T::rootMenu, true,
        std::move(items), request.selectionHandler, request.openURLHandler);
}

Screen brightnessPanel(const PanelContext& context)
{
    // The setting is an integer in thousandths, while the panel works with fractions: a stored 350
    // becomes 0.35. A missing value or one of another type starts the panel at 0.
    auto stored = context.request.user.settings().valueForKey("brightness");
    double brightness = stored.isInteger() ? static_cast<double>(stored.integerValue()) / 1000.0 : 0.0;
    return BrightnessViewController::make(
        [pane = context.pane](double value) {
            if (auto live = pane.lock())
                live->updateBrightnessOverlay(value, false);
        },
        brightness);
}

Screen fontSizePanel(const PanelContext& context)
{
    int size = kDefaultTextSize;
    // Text sizes are kept per page address and come from the tab's own user. If the tab, its user
    // or its address is missing, the panel opens at 100.
    if (auto live = context.tab.lock()) {
        auto address = live->pageAddress();
        if (auto* user = live->user(); user && address)
            size = static_cast<int>(user->textSizes().textSize(*address));
    }
    return FontSizeViewController::make(size, [tab = context.tab](int percent) {
        if (auto live = tab.lock())
            live->setTextSize(percent);
    });
}

Screen certificatesPanel(const PanelContext& context)
{
    // Without a tab, page facts or server trust the chain stays empty, and the screen is still
    // returned. The page info case differs: it returns null without facts.
    std::vector<CertificateSectionList> chain;
    if (auto live = context.tab.lock()) {
        auto facts = live->pageFacts();
        if (auto trust = facts ? facts->serverTrust() : nullptr)
            chain = certificateSections(*trust);
    }
    return std::make_shared<CertificatesChainViewController>(std::move(chain));
}

Screen qrCodePanel(const PanelContext& context)
{
    auto& maker = commandScreenMakers().qrCode;
    if (!maker)
        return nullptr;
    auto& request = context.request;
    auto address = request.url;
    if (!address) {
        if (auto live = context.tab.lock())
            address = live->pageAddress();
    }
    // The pane does the saving, but the tab must be alive too, because it supplies the address
    // when the request has none. The address and source view are copied, since the request is gone
    // by then.
    auto save = [tab = context.tab, pane = context.pane, url = request.url, source = request.sourceView](
                    std::shared_ptr<platform::Image> image, ToolbarItemType command) {
        auto liveTab = tab.lock();
        auto livePane = pane.lock();
        if (!liveTab || !livePane)
            return;
        livePane->saveImage(url ? url : liveTab->pageAddress(), std::move(image), "png", command, source);
    };
    return maker(request.user, address ? address->absoluteString() : std::string(), std::move(save));
}

// The twin right of users other than the administrator is theirs to be given.
BookmarkContextualMenu::Options pageMenuOptions(User& user, bool hasDownloadOption)
{
    // The administrator gets both options whatever the settings say. Another user with
    // userHasShareOption on and userHasTwinOption off can share the page but gets no twin option.
    bool isAdmin = user.type() == UserType::admin;
    auto& settings = user.settings();
    return {
        .hasDownloadOption = hasDownloadOption,
        .hasShareOption = isAdmin || settings.boolForKey("userHasShareOption"),
        .hasTwinOption = isAdmin || settings.boolForKey("userHasTwinOption"),
        .hasQROption = true,
        .hasEditOption = false,
    };
}

Screen homePageMenu(const PanelContext& context)
{
    auto& request = context.request;
    // The settings may belong to a different user than the one in the request. The home page and
    // the menu rights are then both taken from that owner, so they match; without an owner the
    // request's user serves for both.
    auto* owner = request.user.settings().user();
    auto& user = owner ? *owner : request.user;
    auto address = platform::URL::create(user.settings().homePage());
    return BookmarkContextualMenu::make(localizedString("Homepage"), std::move(address), std::nullopt, std::nullopt,
        pageMenuOptions(user, true), request.openURLHandler);
}

Screen quickstarterPageMenu(const PanelContext& context)
{
    auto& request = context.request;
    auto options = pageMenuOptions(request.user, false);
    // Overrides the computed right, so sharing is off here even for the administrator.
    options.hasShareOption = false;
    return BookmarkContextualMenu::make(localizedString("Quickstarter"), platform::URL::create("quickstarter:"),
        std::nullopt, std::nullopt, options, request.openURLHandler);
}

Screen collectionEditor(const PanelContext& context, std::string key, std::string defaultId,
    CollectionViewController::FinishedHandler finished)
{
    std::optional<std::string> sessionId;
    if (context.livePane)
        sessionId = context.livePane->sessionId();
    return std::make_shared<CollectionViewController>(&context.request.user, std::move(sessionId), std::move(key),
        std::move(defaultId), std::nullopt, nullptr, std::move(finished));
}

// The new filters go to the first group of their kind.
constexpr int kFirstGroup = 0;

std::optional<std::string> addressText(const CommandPanelRequest& request)
{
    return request.url ? std::optional(request.url->absoluteString()) : std::nullopt;
}

// Blocking an image: the custom filter for its address is added first, and the editor edits the
// record the filters report as added.
Screen customFilterEditor(const CommandPanelRequest& request)
{
    auto* filters = CommandFilters::current();
    if (!filters)
        return nullptr;
    auto& user = request.user;
    auto index = filters->addCustomFilter(user, addressText(request), kFirstGroup);
    // Tests whether an index was returned, not its value: index 0 is a valid first filter and goes
    // on to the editor.
    if (!index)
        return nullptr;
    auto record = filters->customFilter(user, *index, kFirstGroup).value_or(platform::Dictionary {});
    return std::make_shared<CollectionDetailViewController>(&user, "FilterGroupEditSettings", std::move(record),
        filters->customGroup(user, kFirstGroup), *index, [filters, user = &user, index = *index](const platform::Dictionary& edited) {
            // Each edit overwrites the record at the index found above, so repeated changes do not
            // add further filters.
            filters->replaceCustomFilter(*user, edited, index, kFirstGroup);
        });
}

// Adding a site exception: for an address the exception is added first, like a blocked image;
// without one the editor starts on a new record that is stored with the user's first change, so
// leaving the editor untouched adds no exception for every page.
Screen exceptionEditor(const CommandPanelRequest& request)
{
    auto* filters = CommandFilters::current();
    if (!filters)
        return nullptr;
    auto& user = request.user;
    auto address = addressText(request);
    // Shared so that the edit callback can fill it in and find it again on the next call, even if
    // the std::function holding it is copied. Without an address it starts empty: the first edit
    // adds the exception and stores, say, 3, and the second edit replaces record 3. If adding
    // fails it stays empty, and the next edit tries to add again.
    auto index = std::make_shared<std::optional<int>>();
    platform::Dictionary record;
    if (address) {
        *index = filters->addExceptionFilter(user, filters->newExceptionFilter(user, address), kFirstGroup);
        if (!*index)
            return nullptr;
        // The group comes before the index here, the reverse of customFilter. Both are integers,
        // so the compiler would accept them swapped.
        record = filters->exceptionFilter(user, kFirstGroup, **index).value_or(platform::Dictionary {});
    } else {
        record = filters->newExceptionFilter(user, std::nullopt);
    }
    return std::make_shared<CollectionDetailViewController>(&user, "ExceptionFilterEditSettings", std::move(record),
        filters->exceptionGroup(user, kFirstGroup), *index, [filters, user = &user, index](const platform::Dictionary& edited) {
            if (!*index)
                *index = filters->addExceptionFilter(*user, edited, kFirstGroup);
            else
                filters->replaceExceptionFilter(*user, kFirstGroup, **index, edited);
        });
}

Screen laterSubsystemScreen(const PanelContext& context, ToolbarItemType command)
{
    auto& makers = commandScreenMakers();
    auto& request = context.request;
    auto& user = request.user;
    switch (command) {
    case T::favorites:
    case T::favoritesButton: {
        if (!makers.bookmarks)
            return nullptr;
        // Without a lookup function or a known favorites folder, the bookmarks screen still opens,
        // with no folder given. The flag that follows is true for favorites and false for plain
        // bookmarks.
        auto folder = makers.favoritesFolderId ? makers.favoritesFolderId(user) : std::nullopt;
        return makers.bookmarks(user, std::move(folder), true, addTabToReadingList(context), request.openURLHandler);
    }
    case T::bookmarks:
        return makers.bookmarks
            ? makers.bookmarks(user, std::nullopt, false, addTabToReadingList(context), request.openURLHandler)
            : nullptr;
    case T::history:
        return makers.history ? makers.history(user, request.openURLHandler) : nullptr;
    case T::readingList:
        return makers.readingList ? makers.readingList(user, addTabToReadingList(context), request.openURLHandler)
                                  : nullptr;
    case T::RSSFeeds:
        // The temporary lock lasts until the maker returns; the pointer is null if the tab is
        // gone.
        return makers.feeds ? makers.feeds(user, context.tab.lock().get(), request.openURLHandler) : nullptr;
    case T::downloads:
        return makers.downloads ? makers.downloads(user) : nullptr;
    case T::modules:
        if (!makers.modules)
            return nullptr;
        return makers.modules(user, [tab = context.tab](const std::string& script,
                                        const std::optional<std::vector<std::string>>& hosts) {
            if (auto live = tab.lock())
                live->evaluateScriptIfHostMatches(script, hosts);
        });
    case T::createQRCode:
        return qrCodePanel(context);
    case T::firefoxBookmarks:
        return makers.firefoxBookmarks ? makers.firefoxBookmarks(user, request.openURLHandler) : nullptr;
    case T::firefoxHistory:
        return makers.firefoxHistory ? makers.firefoxHistory(user, request.openURLHandler) : nullptr;
    case T::twinMenu:
        // Twin mode is read once, when the menu is built. The null test must come first, and no
        // pane counts as not being in twin mode.
        return makers.twinMenu ? makers.twinMenu(user, request.sourceView, context.livePane && isTwinMode(*context.livePane), request.selectionHandler)
                               : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

std::shared_ptr<platform::ViewController> ToolbarItemType::panelController(const CommandPanelRequest& request) const
{
    // A long press can stand for a different command depending on the user, so everything below
    // must switch on this value and not on *this.
    auto command = request.isLongPress ? longPressCommand(request.user) : *this;
    BrowserPane* pane = request.tab ? request.tab->browserPane() : nullptr;
    PanelContext context { request, WeakResponderRef<CommandTab>(request.tab), WeakResponderRef<BrowserPane>(pane), pane };

    switch (command) {
    case tabs:
    case tabGroups:
        return tabScreen(context, command);
    case action:
        return commandMenu(context, false);
    case favIconMenu:
        return commandMenu(context, true);
    case brightness:
        return brightnessPanel(context);
    case fontsize:
        return fontSizePanel(context);
    case browserId:
        return collectionEditor(context, "BrowserId", "BrowserIdSettings", nullptr);
    case filterSettings:
        // One editor covers all three lists, named in a single comma-separated key. Finishing it
        // refreshes the pane's filters button, as the edits may have changed what it shows.
        return collectionEditor(context, "FilterGroups,StandardFilters,ExceptionFilters", "FilterSettings",
            [pane = context.pane] {
                if (auto live = pane.lock())
                    live->updateFiltersButton();
            });
    case sslCertificates:
        return certificatesPanel(context);
    case reloadMenu:
        return ReloadMenuViewController::make(request.user, request.selectionHandler);
    case homepageMenu:
        return homePageMenu(context);
    case quickstarterMenu:
        return quickstarterPageMenu(context);
    case blockPhoto:
        return customFilterEditor(request);
    case addSiteException:
        return exceptionEditor(request);
    case pageInfo: {
        auto live = context.tab.lock();
        auto facts = live ? live->pageFacts() : nullptr;
        return facts ? std::make_shared<PageInfoViewController>(std::move(facts)) : nullptr;
    }
    default:
        return laterSubsystemScreen(context, command);
    }
}

} // namespace vu
