/*
 * Opens, places, activates, closes and saves the tabs of a pane, and asks them for their media
 * state before a tab menu is shown. New tabs start hidden, are placed in m_tabs and are then
 * brought forward through activateTab or left in the background. m_activeTabIdx points into
 * m_tabs, with -1 for no active tab, so code that inserts or erases a tab has to move it along.
 * While m_isRestoringTabs is set, activation does not save the session. After the list changes,
 * updateTabCount passes it on to the strip, the tab buttons and the window title.
 */
#include "browser/window/BrowserViewController.h"

#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "platform/runloop/RunLoop.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/TabsToolbar.h"
#include "ui/controls/BrowserToolbar.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <cctype>

namespace vu {

namespace {

constexpr std::string_view kBlankPage = "about:blank";
constexpr std::string_view kStartPage = "quickstarter:";

// Compares without regard to case by lowering the address's scheme, so "Error" matches "error";
// the scheme passed in must already be lower case. No address, or one without a scheme, matches
// nothing.
bool isSchemeOf(const std::optional<platform::URL>& address, std::string_view scheme)
{
    if (!address || !address->scheme())
        return false;
    std::string lower(*address->scheme());
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == scheme;
}

} // namespace

// MARK: Addresses of new tabs

std::string BrowserViewController::homePageAddress() const
{
    return m_user ? BrowserTabView::homePageText(m_user->settings()) : std::string(Settings::kDefaultHomePage);
}

std::optional<WebURL> BrowserViewController::startPageAddress() const { return WebURL::create(kStartPage); }

// Picks what an empty new tab shows from the user's setting. No result means that nothing is
// loaded; opensAddressEntry tells the caller to open address entry as well. The flag is reset
// first, so it is defined on every path.
std::optional<WebURL> BrowserViewController::defaultTabAddress(bool& opensAddressEntry) const
{
    opensAddressEntry = false;
    if (!m_user)
        return WebURL::create(kBlankPage);
    switch (m_user->settings().contentForTab()) {
    case 0:
        return WebURL::create(kBlankPage);
    case 1:
        // A home page text that does not parse falls back to the blank page.
        if (auto home = WebURL::create(homePageAddress()))
            return home;
        return WebURL::create(kBlankPage);
    case 2:
        return startPageAddress();
    case 3:
        opensAddressEntry = true;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// MARK: Opening

std::shared_ptr<BrowserTabView> BrowserViewController::newTab(const std::optional<WebURL>& url, NewTabOptions options)
{
    auto* settings = m_user ? &m_user->settings() : nullptr;
    // An explicit option wins over the user's setting; with neither, the tab comes to the front.
    bool background = options.background.value_or(settings && settings->boolForKey("openTabInBackground"));
    bool opensAddressEntry = false;
    auto address = url ? url : defaultTabAddress(opensAddressEntry);

    // The first tab comes forward even if the background was asked for, as the pane would
    // otherwise have no active tab. staysInBackground tests the same thing after the insertion,
    // hence its size of at least 2.
    bool comesToFront = !background || m_tabs.empty();
    // The outgoing tab's handlers are dropped first, so it stops writing to the bars while the new
    // tab takes over.
    if (comesToFront) {
        if (auto* active = activeTab())
            active->clearHandlers();
    }

    // Just a plain address can wait; given HTML or a ready request is loaded at once.
    bool canWait = address.has_value() && !options.html && !options.request;
    // While the pane is covered its user is still to give the password: the page is not fetched,
    // with that user's cookies, before the user is there. It waits as a delayed tab's does.
    bool holdsLoad = canWait && m_privacyShieldView;
    // A covered pane forces the delay. Otherwise the tab must be in the background or wait for a
    // person, and then the option decides, or failing that the setting. A foreground tab with
    // delayed set but not waiting for a person therefore still loads at once.
    bool delayed = holdsLoad
        || ((background || options.waitsForPerson) && canWait
            && options.delayed.value_or(settings && settings->boolForKey("openDelayedBackgroundTabs")));
    auto tab = BrowserTabView::create(
        m_user, tabController(), { std::nullopt, options.isPrivate, options.isPinned, options.id, delayed });
    tab->setStateUpdate(m_isRestoringTabs);
    // Hidden from the start, so that a background tab added to the container does not cover the
    // active page.
    tab->setHidden(true);
    if (m_tabContainer)
        m_tabContainer->addSubview(tab->sharedView());

    // The user's position setting applies to tabs opened with an address or a request and without
    // a given id. The test of m_user belongs to it, because placeNewTab reads the settings
    // unchecked when this is true.
    bool isLinkOpening = !options.id && (url || options.request) && m_user;
    placeNewTab(tab, isLinkOpening);

    // Read after the placement, which may have shifted the active index. Taken earlier, a mere
    // shift would look like a change of tab.
    int previousActive = m_activeTabIdx;
    bool staysInBackground = background && m_tabs.size() >= 2;
    // The position is looked up again because placeNewTab may have put the tab anywhere in the
    // list.
    if (!staysInBackground)
        activateTab(static_cast<int>(std::ranges::find(m_tabs, tab) - m_tabs.begin()));

    if (address) {
        if (options.html)
            tab->loadHTMLString(*options.html, address->url());
        else if (options.request)
            tab->loadRequest(*options.request);
        else
            tab->load(*address, options.title, delayed, options.state);
        if (delayed && options.waitsForPerson)
            tab->waitForPerson();
        if (holdsLoad)
            tab->holdLoad();
    }

    // A tab that arrives with its id skips the animation, the session entry and the count update.
    if (!options.id) {
        if (staysInBackground && m_activeTabIdx >= 0) {
            animateBackgroundTabOpening(settings ? settings->linkOpenInTabPosition() : 0);
            if (auto* root = parentController())
                root->updateSceneTitle();
        }
        // When activation changes the active index, activateTab has the session saved. The tab is
        // added here for the other cases: it stays in the background, or activateTab returned
        // early. The latter happens when closeTab empties the list with the active index still 0
        // and the new tab also lands at 0.
        if (m_user && (staysInBackground || previousActive == m_activeTabIdx))
            m_user->tabSession().addTab(sessionKey(), m_id, *tab, m_isRestoringTabs);
        updateTabCount(!background);
    }
    if (opensAddressEntry)
        performAction(ToolbarItemType::addressButton);
    return tab;
}

// Inserts by the position setting. With four tabs and tab 1 active, case 1 inserts at 1, before
// the active tab, case 2 at 2, right after it, and the default at 4, the end. For link openings
// m_user must be set.
void BrowserViewController::placeNewTab(const std::shared_ptr<BrowserTabView>& tab, bool isLinkOpening)
{
    if (!isLinkOpening) {
        m_tabs.push_back(tab);
        return;
    }
    int index = static_cast<int>(m_tabs.size());
    switch (m_user->settings().linkOpenInTabPosition()) {
    case 1:
        index = std::max(m_activeTabIdx, 0);
        // The active tab moves one place to the right, so its index follows; in the example it
        // goes from 1 to 2.
        if (m_activeTabIdx >= 0)
            ++m_activeTabIdx;
        break;
    case 2:
        index = m_activeTabIdx + 1;
        break;
    default:
        break;
    }
    // Guards the insertion against an active index left over from a longer list: with no tabs and
    // an index of 0, case 2 asks for 1 and gets 0.
    index = std::clamp(index, 0, static_cast<int>(m_tabs.size()));
    m_tabs.insert(m_tabs.begin() + index, tab);
}

std::shared_ptr<BrowserTabView> BrowserViewController::newTabForPopup(
    platform::WebViewConfiguration configuration, bool isPrivate)
{
    // The popup's web view is made from the configuration handed in, and nothing is loaded here;
    // the tab goes back to the caller.
    auto tab = BrowserTabView::create(m_user, tabController(), { std::move(configuration), isPrivate, false, std::nullopt });
    tab->setStateUpdate(m_isRestoringTabs);
    tab->setHidden(true);
    if (m_tabContainer)
        m_tabContainer->addSubview(tab->sharedView());
    placeNewTab(tab, m_user != nullptr);

    bool background = m_user && m_user->settings().boolForKey("openTabInBackground");
    if (background && m_activeTabIdx >= 0)
        animateBackgroundTabOpening(m_user->settings().linkOpenInTabPosition());
    if (m_user)
        m_user->tabSession().addTab(sessionKey(), m_id, *tab, m_isRestoringTabs);
    // As in newTab, a popup that is the pane's sole tab is activated even when tabs open in the
    // background.
    if (!(background && m_tabs.size() >= 2))
        activateTab(static_cast<int>(std::ranges::find(m_tabs, tab) - m_tabs.begin()));
    updateTabCount(!background);
    return tab;
}

void BrowserViewController::newTab(const std::optional<WebURL>& url, const PaneNewTab& options)
{
    newTab(url,
        { .title = options.title, .background = options.inBackground, .isPrivate = options.isPrivate,
            .isPinned = options.isPinned, .delayed = options.deferredLoading, .state = options.state });
}

// MARK: Activation

void BrowserViewController::activateTab(int index)
{
    if (m_tabs.empty())
        return;
    // An index out of range goes to the nearest tab: of three tabs, 7 gives 2 and -1 gives 0.
    index = std::clamp(index, 0, static_cast<int>(m_tabs.size()) - 1);
    // Activating the active tab does nothing, which is why closeTab sets the index to -1 before it
    // activates a successor.
    if (index == m_activeTabIdx)
        return;
    auto previousIndex = m_activeTabIdx;
    // The old tab is deactivated before the index moves on, while activeTab() still refers to it.
    if (auto* previous = activeTab())
        previous->deactivate();

    m_activeTabIdx = index;
    auto& tab = *m_tabs[index];
    tab.setTranslatesAutoresizingMaskIntoConstraints(false);
    tab.setClipsToBounds(false);
    tab.activate(m_tabContainer.get());
    connectTab(tab);
    updatePageInsets();
    // Both the tab left and the tab entered are saved; saveTabsAt drops a previous index of -1.
    if (!m_isRestoringTabs)
        saveTabsAt(previousIndex, index);
    updateToolbarButtons();
    updatePinTabButtons();
    if (!m_isRestoringTabs)
        tab.restorePurgedState();
    // Automatic full screen ends with the switch, and the layout is rebuilt just when that mode
    // was on.
    if (m_autoFullScreenScrollMode != AutoFullscreenState::off) {
        m_autoFullScreenScrollMode = AutoFullscreenState::off;
        buildLayout();
    }
    updateStatusBarView();
    tab.becomeFirstResponder();
}

// MARK: Closing

void BrowserViewController::closeTab(int index, bool updateCount, bool addToHistory, bool keepEmpty)
{
    if (index < 0 || index >= static_cast<int>(m_tabs.size()))
        return;
    // This copy keeps the tab alive after the erase, for the session entry and the teardown below.
    auto tab = m_tabs[index];
    // The closed-tab history reads the tab before it is torn down.
    if (addToHistory)
        recordClosedTab(*tab);

    m_tabs.erase(m_tabs.begin() + index);
    if (m_user) {
        auto& session = m_user->tabSession();
        session.removeTabWithId(sessionKey(), m_id, currentGroup(), m_isRestoringTabs, tab->id());
        session.scheduleSharedTabsExport();
    }
    // Handlers go before the teardown, so nothing it sets off reaches the bars.
    tab->clearHandlers();
    tab->tearDown();
    tab->removeFromSuperview();

    bool clearPrivateData = false;
    // Unless keepEmpty is set, closing the last tab opens a fresh default one, so the pane does
    // not stay empty.
    if (m_tabs.empty() && !keepEmpty) {
        newTab(std::nullopt);
        clearPrivateData = m_user && m_user->settings().boolForKey("privateModeClearWhenSessionClosed");
        // Makes the replacement count as the closed tab's successor, so the branch below activates
        // it; activateTab may have returned early inside newTab.
        m_activeTabIdx = index;
    }

    // Closing a tab left of the active one shifts the index without activating anything: with tab
    // 2 active, closing 0 leaves the same tab active at 1.
    if (index < m_activeTabIdx)
        --m_activeTabIdx;
    else if (index == m_activeTabIdx) {
        int next = index;
        // To the right means the tab that slid into the gap: of four tabs, closing 1 activates the
        // former 2, now at 1, and closing 3 activates the new last one, 2. To the left, closing 2
        // activates 1, and closing 0 stays at 0.
        bool activateRight = !m_user || m_user->settings().closeTabActivateTabPosition();
        if (activateRight)
            next = std::min(index, static_cast<int>(m_tabs.size()) - 1);
        else
            next = index > 0 ? index - 1 : 0;
        // Without this, activateTab would take an unchanged index for the active tab and return.
        // If the list was kept empty, the index stays at -1.
        m_activeTabIdx = -1;
        activateTab(next);
    }

    if (auto* active = activeTab())
        connectTab(*active);
    if (updateCount)
        updateTabCount(false);
    updateToolbarButtons();
    if (clearPrivateData && m_user->settings().privateMode())
        m_user->clearPrivateModeData({});
}

void BrowserViewController::handleTabsWereClosed(const platform::Notification& notice)
{
    auto* ids = platform::find(notice.userInfo, TabSession::kTabIdsKey);
    auto* list = ids ? ids->array() : nullptr;
    if (!list || list->empty())
        return;
    std::vector<std::string> closedIds;
    for (auto& value : *list) {
        if (auto* id = value.string())
            closedIds.push_back(*id);
    }
    bool closedAny = false;
    // Walks from the end, so a removal does not move the tabs still to be looked at.
    for (int index = static_cast<int>(m_tabs.size()) - 1; index >= 0; --index) {
        // closeTab may change the list by more than this one tab, so the index is checked anew on
        // each round.
        if (index >= static_cast<int>(m_tabs.size()))
            continue;
        if (std::ranges::find(closedIds, m_tabs[index]->id()) == closedIds.end())
            continue;
        // The count is left out here and updated once after the loop.
        closeTab(index, false, true, false);
        closedAny = true;
    }
    if (closedAny)
        updateTabCount(false);
}

void BrowserViewController::recordClosedTab(const BrowserTabView& tab)
{
    auto address = tab.url();
    // Private tabs and tabs without an address leave no trace in the closed-tab history.
    if (!m_user || tab.isPrivate() || !address)
        return;
    m_user->tabsHistory().addClosedTab(*address, tab.title(), tab.savedState());
}

bool BrowserViewController::reopenLastClosedTab()
{
    if (!m_user)
        return false;
    auto& history = m_user->tabsHistory();
    auto closed = history.lastClosedTab();
    if (!closed)
        return false;
    // Taking the entry out lets the next call reach the tab closed before it. The tab is then
    // opened in front, whatever the background setting says.
    history.removeClosedTab(closed->url.url());
    newTab(closed->url, { .title = closed->title, .background = false, .state = closed->state });
    return true;
}

// MARK: The tab session

std::optional<std::string_view> BrowserViewController::sessionKey() const
{
    // The view points into m_sessionId, so it must not be kept past a change of that string.
    return m_sessionId ? std::optional<std::string_view>(*m_sessionId) : std::nullopt;
}

void BrowserViewController::saveTabs()
{
    if (!m_user)
        return;
    auto all = sessionTabs();
    m_user->tabSession().saveTabs(sessionKey(), m_id, all);
}

void BrowserViewController::saveTab(BrowserTabView& tab)
{
    auto found = std::ranges::find_if(m_tabs, [&tab](const auto& each) { return each.get() == &tab; });
    if (found == m_tabs.end())
        return;
    auto index = static_cast<int>(found - m_tabs.begin());
    // The same index twice is fine, as saveTabsAt drops duplicates.
    saveTabsAt(index, index);
}

void BrowserViewController::saveTabsAt(int first, int second)
{
    if (!m_user)
        return;
    // Collects the valid positions once each: -1 and 2 give just 2, and 3 and 3 give just 3. The
    // full list is passed along with them.
    std::vector<std::size_t> changed;
    for (int index : { first, second }) {
        auto position = static_cast<std::size_t>(index);
        if (index >= 0 && position < m_tabs.size() && std::ranges::find(changed, position) == changed.end())
            changed.push_back(position);
    }
    auto all = sessionTabs();
    m_user->tabSession().saveTabs(sessionKey(), m_id, all, changed);
}

void BrowserViewController::updateTabCount(bool animated)
{
    if (m_tabsBar) {
        // The strip gets bare pointers while m_tabs owns the tabs, so it has to be reloaded after
        // tabs are added or removed.
        std::vector<StripTab*> stripTabs;
        stripTabs.reserve(m_tabs.size());
        for (auto& tab : m_tabs)
            stripTabs.push_back(tab.get());
        m_tabsBar->reloadTabs(stripTabs, animated);
    }
    for (auto* button : toolbarButtons(ToolbarItemType::tabs)) {
        button->setValue(static_cast<int>(m_tabs.size()));
        button->setup();
    }
    if (m_tabsBar)
        m_tabsBar->updateGroupButton();
    updatePinTabButtons();
    // The window's title counts and names the tabs.
    if (auto* root = parentController())
        root->updateSceneTitle();
}

// MARK: Media playback

struct BrowserViewController::MediaPlaybackQuery {
    // Tabs still to answer; -1 marks a finished query, which makes later answers and the timer do
    // nothing.
    int pending { 0 };
    bool playingHere { false };
    bool playingElsewhere { false };
    std::function<void(bool, bool)> completion;
    std::unique_ptr<platform::Timer> timer;
};

void BrowserViewController::mediaPlaybackState(BrowserTabView& tab, std::function<void(bool playing)> completion)
{
    auto* webView = tab.webView();
    // Without a web view the completion runs at once, before this method returns, and callers must
    // be ready for that.
    if (!webView) {
        completion(false);
        return;
    }
    webView->requestMediaPlaybackState(
        [completion = std::move(completion)](platform::MediaPlaybackState state) {
            completion(state == platform::MediaPlaybackState::Playing);
        });
}

void BrowserViewController::requestMediaPlaybackStates(
    int index, std::function<void(bool playingHere, bool playingElsewhere)> completion)
{
    using Query = MediaPlaybackQuery;
    auto query = std::make_shared<Query>();
    // The full count is set before any tab is asked, since some answer at once; counting up along
    // the way would finish the query after the first of them.
    query->pending = static_cast<int>(m_tabs.size());
    query->completion = std::move(completion);
    // The query owns the timer, so a strong reference in the timer's callback would keep both
    // alive in a circle.
    std::weak_ptr<Query> weakQuery = query;
    query->timer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kMediaPlaybackTimeout), [weakQuery] {
            auto query = weakQuery.lock();
            if (!query || query->pending < 0)
                return;
            // On timeout the menu goes ahead with the answers so far; tabs that have not replied
            // count as silent.
            query->pending = -1;
            query->completion(query->playingHere, query->playingElsewhere);
        });
    // Counts one answer and completes on the last. With three tabs, index 1 and just tab 2
    // playing, pending goes from 3 to 0 and the completion gets false and true.
    auto answer = [query](bool here, bool playing) {
        if (query->pending < 0)
            return;
        --query->pending;
        if (playing)
            (here ? query->playingHere : query->playingElsewhere) = true;
        if (query->pending == 0) {
            query->pending = -1;
            query->timer.reset();
            query->completion(query->playingHere, query->playingElsewhere);
        }
    };
    for (int position = 0; position < static_cast<int>(m_tabs.size()) && query->pending >= 0; ++position) {
        auto& tab = *m_tabs[position];
        bool here = position == index;
        auto address = tab.url();
        // Tabs with no address, on the start page or on an error page count as silent without
        // their web view being asked.
        if (!address || isSchemeOf(address, "quickstarter") || isSchemeOf(address, "error")) {
            answer(here, false);
            continue;
        }
        mediaPlaybackState(tab, [answer, here](bool playing) { answer(here, playing); });
    }
    // The query lives while the timer or a web view's answer holds it.
    m_mediaPlaybackQueries.push_back(query);
    // The list keeps unfinished queries, and so their timers, alive; finished ones are dropped
    // here, at the latest with the next request.
    std::erase_if(m_mediaPlaybackQueries, [](auto& held) { return held->pending < 0; });
}

// First step of the tab menu: it asks for the media states and calls showTabContextMenu once they
// are in or the time is up. The pane and the sender are held weakly across the wait, the tab
// strongly.
void BrowserViewController::openTabContextMenu(int index, platform::View* sender)
{
    if (index < 0 || index >= static_cast<int>(m_tabs.size()))
        return;
    auto tab = m_tabs[index];
    int pinnedCount = static_cast<int>(std::ranges::count_if(m_tabs, [](auto& each) { return each->isPinned(); }));
    auto weak = weakPane();
    std::weak_ptr<platform::View> weakSender = sender ? sender->sharedView() : nullptr;
    requestMediaPlaybackStates(index, [weak, tab, pinnedCount, weakSender, index](bool here, bool elsewhere) {
        // The locked sender lives until the call returns, long enough for showTabContextMenu to
        // take its own shared handle.
        if (auto pane = weak.lock())
            pane->showTabContextMenu(here, elsewhere, tab, pinnedCount, weakSender.lock().get(), index);
    });
}

} // namespace vu
