// Opening an address in the pane by its destination.
#include "browser/window/BrowserViewController.h"

#include "foundation/url/AppSchemes.h"
#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "ui/shell/TabServices.h"
#include "browser/window/LinkDestinations.h"
#include "ui/shell/CommandScreenMakers.h"
#include "ui/menus/PopupMenuController.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Application.h"
#include "ui/controls/AlertController.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

void BrowserViewController::openURL(const WebURL& url) { openURL(url, nullptr, std::nullopt, std::nullopt); }

void BrowserViewController::openURL(const WebURL& url, std::optional<bool> isPrivate)
{
    openURL(url, nullptr, std::nullopt, isPrivate);
}

// Takes its own copy of the address because the destination is rewritten twice before the switch:
// first for a pinned tab, then for a covered pane. The QR code, the share sheet and the bookmark
// editor need a view to point at, so with a null source, as the shorter overloads pass, those
// destinations do nothing.
void BrowserViewController::openURL(
    WebURL url, platform::View* source, std::optional<platform::Point> location, std::optional<bool> isPrivate)
{
    auto* active = activeTab();
    bool openTabInBackground = m_user && m_user->settings().boolForKey("openTabInBackground");
    // This runs before the switch, so the cases below see the adjusted destination. Without an
    // active tab the pane counts as not pinned and hands over no current address.
    url.setDestination(destinationBesidePinnedTab(url.destination(), url.url(), active && active->isPinned(),
        active ? active->url() : std::nullopt, openTabInBackground));
    // An unset value counts as not private. It matters to the new-tab destinations here and in the
    // twin; loading into the current tab does not look at it.
    bool makesPrivateTab = isPrivate.value_or(false);
    // While the pane is covered its user is still to give the password: an address for the tab
    // shown (another program's) goes into a new tab, which waits for the password, and the tab
    // shown keeps its page.
    if (isCovered() && (url.destination() == URLDestionation::standard || url.destination() == URLDestionation::currentTab))
        url.setDestination(URLDestionation::newTab);

    switch (url.destination()) {
    case URLDestionation::standard:
    case URLDestionation::currentTab:
        // With no active tab the address is dropped; this case does not make a tab for it.
        if (active)
            active->load(url, url.title());
        return;
    case URLDestionation::newTab:
    case URLDestionation::backgroundTab:
        newTab(url,
            NewTabOptions { .title = url.title(),
                .background = url.destination() == URLDestionation::backgroundTab,
                .isPrivate = makesPrivateTab });
        return;
    case URLDestionation::newTabInTwin:
    case URLDestionation::backgroundTabInTwin:
        // Without a twin pane nothing opens; the address does not fall back to a tab of this pane.
        if (auto* twin = twinBrowserController()) {
            twin->newTab(url,
                NewTabOptions { .title = url.title(),
                    .background = url.destination() == URLDestionation::backgroundTabInTwin,
                    .isPrivate = makesPrivateTab });
        }
        return;
    case URLDestionation::download:
        if (m_user)
            TabServices::current().downloadURL(*m_user, url.url(), std::nullopt, std::nullopt, active);
        return;
    case URLDestionation::qrCode:
        if (source)
            showQRCode(url.url(), *source, location);
        return;
    case URLDestionation::sharesheet:
        if (source)
            sharePage(unwrapAppSchemeURL(url.url()), nullptr, source);
        return;
    case URLDestionation::defaultBrowser:
        platform::Application::shared().openURL(url.absoluteString());
        return;
    // The ids are gathered in the order of m_tabs, so the index that comes back can be used
    // directly on the pane's own tabs. When no tab matches, the shown tab stays and no new one is
    // made.
    case URLDestionation::activateTab: {
        std::vector<std::string> ids;
        ids.reserve(m_tabs.size());
        for (auto& tab : m_tabs)
            ids.push_back(tab->id());
        if (auto index = tabIndexForActivation(url.url(), ids)) {
            activateTab(*index);
            updateTabCount(true);
        }
        return;
    }
    case URLDestionation::askUser:
        // The answer comes back through openURL with the chosen destination filled in, so this
        // case ends the first pass.
        askWhereToOpen(std::move(url));
        return;
    case URLDestionation::editBookmark:
        // For this destination the title field carries the bookmark's id, not a text to show. The
        // user is checked here because editBookmark dereferences m_user without asking.
        if (m_user && source && url.title())
            editBookmark(*url.title(), *source);
        return;
    }
}

// Does nothing without a user or a maker for the screen. The screen's result goes to saveImage,
// which also reports a missing picture.
void BrowserViewController::showQRCode(
    const platform::URL& url, platform::View& source, std::optional<platform::Point> location)
{
    auto& makers = commandScreenMakers();
    if (!m_user || !makers.qrCode)
        return;
    auto weak = weakPane();
    // The closure shares ownership of the anchor view, so it can still serve as the source when
    // the person picks a command later. The pane is held weakly, so an open screen does not keep
    // it alive.
    auto anchor = source.sharedView();
    auto screen = makers.qrCode(*m_user, url.absoluteString(),
        [weak, url, anchor](std::shared_ptr<platform::Image> image, ToolbarItemType command) {
            if (auto pane = weak.lock())
                pane->saveImage(url, std::move(image), "png", command, anchor);
        });
    if (!screen)
        return;
    addCloseButton(*screen);
    // Without a location a default point is passed and the last argument becomes true, which tells
    // that case apart from a real touch at the origin.
    presentAsPopover(*screen, anchor, *this, location.value_or(platform::Point {}), !location);
}

// The row chosen is an index into kAskUserEntryKeys, and askUserChoice turns it into a
// destination. The entries must therefore stay in the order of the keys, with none left out or
// added here.
void BrowserViewController::askWhereToOpen(WebURL url)
{
    std::vector<std::string> entries;
    for (auto key : kAskUserEntryKeys)
        entries.push_back(localizedString(key));
    auto weak = weakPane();
    // The closure is mutable because it writes the chosen destination into its own copy of the
    // address. Both the menu and the alert below receive a copy of it.
    auto openAt = [weak, url](int row) mutable {
        auto pane = weak.lock();
        auto destination = askUserChoice(row);
        if (!pane || !destination)
            return;
        url.setDestination(*destination);
        // The second pass runs the same pinned-tab and covered-pane checks as the first, so a
        // choice made here can still be redirected.
        pane->openURL(url, nullptr, std::nullopt, std::nullopt);
    };
    // A page that was touched asks at the place of its last touch; otherwise an alert asks.
    auto* active = activeTab();
    if (active && active->touchPoint()) {
        PopupMenuController::present(popupItems(entries), localizedString("OpenLink") + "\n" + askUserLabel(url),
            std::nullopt, std::nullopt, active->sharedView(), *active->touchPoint(), *this, -1,
            [openAt](int row, std::optional<int>) mutable {
                // The menu signals no choice with a negative row, while the alert further down
                // uses an empty optional.
                if (row >= 0)
                    openAt(row);
            });
        return;
    }
    AlertController::choose(localizedString("OpenLink"), localizedString("OpenLinkRequest"), entries, true, this,
        [openAt](std::optional<int> row) mutable {
            if (row)
                openAt(*row);
        });
}

// The caller must have made sure that there is a user. The pane is looked up again when the editor
// reports back, since it may have closed in the meantime.
void BrowserViewController::editBookmark(const std::string& bookmarkId, platform::View& source)
{
    auto weak = weakPane();
    TabServices::current().editBookmark(*m_user, bookmarkId, source, *this, [weak] {
        auto pane = weak.lock();
        if (!pane)
            return;
        // The favourites bar shows the edited bookmark again.
        ToolbarElement* favorites = nullptr;
        // The search hands its result back through the last argument. If that stays null, the cast
        // below gives null too, and a pane without such a button skips the refresh.
        pane->findToolbarButton(ToolbarItemType::favorites, true, favorites);
        if (auto* button = dynamic_cast<ToolbarButton*>(favorites))
            button->refreshFavorites();
    });
}

} // namespace vu
