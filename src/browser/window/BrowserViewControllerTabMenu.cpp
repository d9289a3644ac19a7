// The tab menu: operations on one tab of the pane, opened from the tab strip or by command.
#include "browser/window/BrowserViewController.h"

#include "models/addressbar/entry/AddressEntryServices.h"
#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "browser/window/ItemDictionary.h"
#include "browser/window/TabContextMenu.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Pasteboard.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/TabButton.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    // A missing tab or one without a rewritten address still yields a string, so shareAllTabs gets
    // one entry per tab: three tabs, one of them empty, give three addresses.
    std::string addressOrBlank(const BrowserTabView* tab)
    {
        auto address = tab ? tab->rewrittenURL() : std::nullopt;
        return address ? address->absoluteString() : "about:blank";
    }

} // namespace

// Turns the state of the tab, the pane and the user into TabMenuFacts, lets tabContextMenuItems
// pick the rows from them, and hands both to presentTabMenu. The media flags come from outside
// because web views answer for them asynchronously. The index is passed through unread here.
void BrowserViewController::showTabContextMenu(bool playingHere, bool playingElsewhere,
    std::shared_ptr<BrowserTabView> tab, int pinnedCount, platform::View* sender, int index)
{
    if (!tab)
        return;
    TabMenuFacts facts {
        .isPinned = tab->isPinned(),
        .pinnedCount = pinnedCount,
        .tabCount = static_cast<int>(m_tabs.size()),
        .isOutOfView = !tab->superview() || tab->isHidden(),
        .thisTabPlaysMedia = playingHere,
        .otherTabsPlayMedia = playingElsewhere,
    };
    // Without a user these facts keep the defaults of TabMenuFacts.
    if (m_user) {
        facts.supportsPinnedTabs = m_user->canPinTabs();
        facts.hasClosedTabs = m_user->tabsHistory().count() > 0;
        facts.hasShareOption = m_user->hasRight("userHasShareOption");
        facts.supportsTabGroups = m_user->canUseTabGroups();
        facts.hasTabGroups = !m_user->tabSession().tabGroups().empty();
    }
    // A shared handle is taken because the menu's callback runs later and needs the view then, for
    // the share sheet or the group menu.
    auto anchor = sender ? sender->sharedView() : nullptr;
    presentTabMenu(tabContextMenuItems(facts), index, std::move(tab), std::move(anchor));
}

// Builds the popup items in the order of the rows and keeps the rows in the callback, so the row
// number that comes back indexes the same list: row 2 is rows[2]. The items must be made first,
// since the rows are moved into the callback.
void BrowserViewController::presentTabMenu(std::vector<platform::Dictionary> rows, int index,
    std::shared_ptr<BrowserTabView> tab, std::shared_ptr<platform::View> anchor)
{
    std::vector<PopupItem> items;
    items.reserve(rows.size());
    for (auto& row : rows)
        items.push_back(PopupItem::fromDictionary(row));
    // An open menu holds the pane weakly, so it does not prolong the pane's life, while the tab
    // and the anchor are held strongly until the callback goes.
    auto weak = weakPane();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, anchor, std::nullopt,
        *this, -1, [weak, rows = std::move(rows), index, tab, anchor](int row, std::optional<int>) {
            // With three rows 0, 1 and 2 are accepted; a negative number or 3 does nothing.
            if (row < 0 || row >= std::ssize(rows))
                return;
            if (auto pane = weak.lock()) {
                pane->performTabContextMenuEntry(rows[row], weak, index, tab, anchor);
                return;
            }
            // The copy entry still answers without its pane: the board is emptied.
            if (tabMenuEntryOfRow(rows[row]) == TabMenuEntry::copyAddress)
                platform::Pasteboard::general().clear();
        });
}

// Carries out the chosen row. It works through the locked pane rather than through this, and the
// lock keeps the pane alive until the command returns. A row without a known entry, a pane that is
// gone or a null tab ends it without effect.
void BrowserViewController::performTabContextMenuEntry(const platform::Dictionary& row,
    std::weak_ptr<BrowserViewController> weakPane, int index, std::shared_ptr<BrowserTabView> tab,
    std::shared_ptr<platform::View> anchor)
{
    auto entry = tabMenuEntryOfRow(row);
    auto pane = weakPane.lock();
    if (!entry || !pane || !tab)
        return;
    bool inBackground = pane->m_user && pane->m_user->settings().boolForKey("openTabInBackground");
    switch (*entry) {
    case TabMenuEntry::closeTab:
        // The three close entries differ in the argument that carries the index: first for this
        // tab, second for the one to spare, none for all tabs.
        pane->closeTabInGroup(index, std::nullopt, std::nullopt);
        return;
    case TabMenuEntry::closeOtherTabs:
        pane->closeTabInGroup(std::nullopt, index, std::nullopt);
        return;
    case TabMenuEntry::closeAllTabs:
        pane->closeTabInGroup(std::nullopt, std::nullopt, std::nullopt);
        return;
    case TabMenuEntry::activateTab:
        pane->activateTab(index);
        // activateTab does not reload the tab strip itself, so the strip is refreshed here,
        // animated.
        pane->updateTabCount(true);
        return;
    case TabMenuEntry::duplicateTab: {
        auto address = tab->url();
        // Passing no address on to newTab would open the user's default page instead of a copy, so
        // a tab without one is not duplicated.
        if (!address)
            return;
        auto url = WebURL::create(address->absoluteString());
        // The copy takes over the address and the privacy of its source; title and saved state are
        // not handed on, so the page loads afresh.
        if (url)
            pane->newTab(url, NewTabOptions { .background = inBackground, .isPrivate = tab->isPrivate() });
        return;
    }
    case TabMenuEntry::reopenLastClosedTab:
        pane->reopenLastClosedTab();
        return;
    case TabMenuEntry::pinTab:
        // One entry serves both ways: it pins an unpinned tab and unpins a pinned one.
        pane->setTabPinned(*tab, !tab->isPinned());
        return;
    case TabMenuEntry::pauseMediaPlaybackTab:
        // The first argument names the one tab to pause, the second the one to leave playing; two
        // nulls pause every tab of the pane.
        pane->pauseMediaPlayback(tab.get(), nullptr);
        return;
    case TabMenuEntry::pauseMediaPlaybackOtherTabs:
        pane->pauseMediaPlayback(nullptr, tab.get());
        return;
    case TabMenuEntry::pauseMediaPlaybackAllTabs:
        pane->pauseMediaPlayback(nullptr, nullptr);
        return;
    case TabMenuEntry::shareTab:
        // The menu's own tab, even when another tab became active while the menu was open.
        pane->shareTabAddresses({ addressOrBlank(tab.get()) }, anchor);
        return;
    case TabMenuEntry::shareAllTabs: {
        std::vector<std::string> addresses;
        for (auto& each : pane->m_tabs)
            addresses.push_back(addressOrBlank(each.get()));
        pane->shareTabAddresses(std::move(addresses), anchor);
        return;
    }
    case TabMenuEntry::copyAddress: {
        auto address = tab->rewrittenURL();
        if (address)
            platform::Pasteboard::general().setString(address->absoluteString());
        else
            platform::Pasteboard::general().clear();
        return;
    }
    case TabMenuEntry::addTabToGroup:
        pane->chooseGroupForTab(index, anchor);
        return;
    case TabMenuEntry::newGroupFromTab:
        // No group is named here, whereas chooseGroupForTab passes the chosen group's id as the
        // last argument.
        pane->addTabToGroup(index, std::nullopt, std::nullopt);
        return;
    }
}

void BrowserViewController::shareTabAddresses(
    std::vector<std::string> addresses, std::shared_ptr<platform::View> anchor)
{
    auto* services = AddressEntryServices::current();
    // The sheet needs both the services and a view to attach to; if either is missing, nothing is
    // shown.
    if (!services || !anchor)
        return;
    services->presentActivitySheet(std::move(addresses), *anchor);
}

void BrowserViewController::chooseGroupForTab(int index, std::shared_ptr<platform::View> anchor)
{
    if (!m_user)
        return;
    // Titles and ids are copied, so the choice is resolved against what the menu showed even if
    // the session's groups change while it is open.
    std::vector<platform::Dictionary> groups;
    for (auto& value : m_user->tabSession().tabGroups()) {
        auto* group = value.dictionary();
        groups.push_back({ { "title", group ? titleOfItem(*group) : "" }, { "id", group ? idOfItem(*group) : "" } });
    }
    std::vector<PopupItem> items;
    for (auto& group : groups)
        items.push_back(PopupItem::fromDictionary(group));
    auto weak = weakPane();
    PopupMenuController::present(std::move(items), localizedString("AddTo"), std::nullopt, std::nullopt, anchor,
        std::nullopt, *this, -1, [weak, index, groups = std::move(groups)](int row, std::optional<int>) {
            auto pane = weak.lock();
            if (!pane || row < 0 || row >= std::ssize(groups))
                return;
            pane->addTabToGroup(index, std::nullopt, idOfItem(groups[row]));
        });
}

// Brings the tab, its button, the stored session and the strip into line, in that order, so the
// save and the reload both see the new state. The tab may have no button yet.
void BrowserViewController::setTabPinned(BrowserTabView& tab, bool pinned)
{
    tab.setPinned(pinned);
    if (auto& button = tab.tabButton()) {
        button->setPinned(pinned);
        button->updateAppearance();
    }
    // While tabs are being restored the session is not written, so a half-filled list does not
    // replace the stored one.
    if (!m_isRestoringTabs)
        saveSession();
    updateTabCount(false);
}

// With a tab given, just that one is paused and the spare is ignored. Otherwise the pane's tabs
// are walked: for A, B and C with B spared, A and C are paused. Tabs without a web view are
// skipped.
void BrowserViewController::pauseMediaPlayback(BrowserTabView* tab, BrowserTabView* spare)
{
    auto pause = [](BrowserTabView& each) {
        if (auto* webView = each.webView())
            webView->pauseAllMediaPlayback();
    };
    if (tab) {
        pause(*tab);
        return;
    }
    for (auto& each : m_tabs) {
        if (each.get() != spare)
            pause(*each);
    }
}

} // namespace vu
