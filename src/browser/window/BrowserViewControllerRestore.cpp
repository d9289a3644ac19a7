#include "browser/window/BrowserViewController.h"

#include "users/ContainerFilePaths.h"
#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "platform/foundation/URL.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/TabButton.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

constexpr std::string_view kEmptyTabAddress = "about:blank?empty";

// Sets a flag for as long as the scope lasts.
class FlagScope {
public:
    explicit FlagScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

// A record's value of the type asked for; another type counts as missing.
std::optional<std::string> stringEntry(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    if (!value || !value->isString())
        return std::nullopt;
    return std::string(value->stringValue());
}

bool boolEntry(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    return value && value->isBoolean() && value->boolValue();
}

std::optional<platform::Data> dataEntry(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    auto* data = value ? value->data() : nullptr;
    return data ? std::optional<platform::Data>(*data) : std::nullopt;
}

} // namespace

// MARK: Records to tabs

std::optional<WebURL> BrowserViewController::addressOfRecord(const platform::Dictionary& record) const
{
    auto text = stringEntry(record, "url");
    if (!text || text->empty())
        return std::nullopt;
    auto url = platform::URL::create(*text);
    if (!url)
        return std::nullopt;
    // A local file is found again under the user's current folder.
    auto moved = fileURLForUser(*url, m_user).value_or(*url);
    return WebURL::create(moved.absoluteString());
}

void BrowserViewController::openRecord(const platform::Dictionary& record, const std::optional<WebURL>& address)
{
    NewTabOptions options;
    options.title = stringEntry(record, "title");
    options.background = !boolEntry(record, "active");
    // A restored tab in the background waits until it is shown, whatever the setting for new
    // tabs says: a session of hundreds of tabs must not start hundreds of pages and processes.
    options.delayed = true;
    // A page that asked for dialogs in a loop would hold the person again at once.
    options.waitsForPerson = boolEntry(record, "dialogLoop");
    options.isPrivate = boolEntry(record, "private");
    options.isPinned = boolEntry(record, "pinned");
    options.state = dataEntry(record, "state");
    options.id = stringEntry(record, "id").value_or("");
    newTab(address, std::move(options));
}

std::string BrowserViewController::currentGroup() const
{
    if (!m_user)
        return {};
    return m_user->tabSession().shownGroup(sessionKey(), m_id);
}

// MARK: Restore

void BrowserViewController::restoreTabs(bool fromLaunch)
{
    // Back in the foreground, a user whose app authentication is due is asked for the password
    // next, behind the privacy shield: the shield is up before the tabs are made, so that none of
    // them fetches its page before the user is there.
    if (fromLaunch && m_user && m_user->needsAppAuthentication())
        makePrivacyShield(true);
    // A pane first shown beside a covered one of its user (the window's second pane, a pane the
    // hand-over adds) is covered too before it makes a tab: the one password unlocks both.
    if (!m_tabsRestored && isBesideACoveredPaneOfItsUser())
        makePrivacyShield(true);
    int openAtLaunch = m_user ? m_user->settings().openAtLaunch() : 0;
    {
        FlagScope restoring(m_isRestoringTabs);
        bool skipToEnd = m_tabsRestored && !fromLaunch;
        bool onlyEnsureATab = m_tabsRestored && fromLaunch && openAtLaunch == 0;
        if (!skipToEnd && !onlyEnsureATab) {
            m_tabsRestored = true;
            auto earlier = static_cast<int>(m_tabs.size());
            bool unchanged = false;
            switch (openAtLaunch) {
            case 0:
                unchanged = restoreRecords(earlier);
                break;
            case 1:
                newTab(WebURL::create(homePageAddress()));
                break;
            case 2:
                newTab(startPageAddress());
                break;
            default:
                newTab(WebURL::create("about:blank"));
                break;
            }
            bool toHistory = true;
            if (fromLaunch && m_user && m_user->settings().privateMode())
                toHistory = !m_user->settings().boolForKey("privateModeClearTabsHistory");
            if (!unchanged) {
                for (int index = earlier - 1; index >= 0; --index)
                    closeTab(index, true, toHistory, false);
            }
        }
        if (!skipToEnd) {
            if (m_tabs.empty())
                newTab(std::nullopt);
            if (fromLaunch && m_user && m_user->settings().privateMode())
                m_user->checkPrivateModeIdleTimeout({}, m_user->deactivationTime());
        }
    }
    if (auto* active = activeTab())
        active->restorePurgedState();
}

bool BrowserViewController::restoreRecords(int earlierTabs)
{
    if (!m_user)
        return false;
    auto records = m_user->tabSession().tabs(sessionKey(), m_id, "", false, true).value_or(platform::Array {});
    if (static_cast<int>(records.size()) == earlierTabs && earlierTabs > 0) {
        bool same = true;
        for (int index = 0; index < earlierTabs && same; ++index) {
            auto* record = records[index].dictionary();
            same = record && stringEntry(*record, "id").value_or("") == m_tabs[index]->id();
        }
        if (same)
            return true;
    }
    for (auto& value : records) {
        // A foreign entry of the list is left out; it cannot stand for a tab.
        if (auto* record = value.dictionary())
            openRecord(*record, addressOfRecord(*record));
    }
    return false;
}

// MARK: Groups

void BrowserViewController::switchTabGroup(const std::string& group)
{
    if (!m_user || group == currentGroup())
        return;
    auto weak = weakPane();
    auto change = [weak, group] {
        auto pane = weak.lock();
        if (!pane || !pane->m_user)
            return;
        auto& session = pane->m_user->tabSession();
        pane->saveTabs();
        session.setSessionGroup(pane->sessionKey(), pane->m_id, group);
        auto records = session.tabs(pane->sessionKey(), pane->m_id, group, false, true).value_or(platform::Array {});
        // An empty group shows one fresh tab: the tabs of the group left stay in that group.
        {
            FlagScope restoring(pane->m_isRestoringTabs);
            pane->replaceTabs(records);
        }
        if (records.empty())
            pane->saveTabs();
        pane->updateToolbarButtons();
    };
    auto& settings = m_user->settings();
    if (settings.boolForKey("privateModeClearWhenTabGroupChanged") && settings.privateMode()) {
        m_user->clearPrivateModeData(change);
        return;
    }
    change();
}

void BrowserViewController::replaceTabs(const platform::Array& records)
{
    for (auto& tab : m_tabs) {
        tab->clearHandlers();
        tab->tearDown();
        tab->removeFromSuperview();
    }
    m_tabs.clear();
    m_activeTabIdx = -1;
    bool opened = false;
    for (auto& value : records) {
        auto* record = value.dictionary();
        if (!record)
            continue;
        openRecord(*record, addressOfRecord(*record));
        opened = true;
    }
    if (!opened)
        newTab(std::nullopt);
    updateTabCount(true);
}

void BrowserViewController::restoreTabsFromSession(const platform::Notification& notice)
{
    auto change = TabSession::GroupChange::from(notice);
    if (!change || change->windowSessionId != m_sessionId || change->browserId != m_id)
        return;
    if (change->groupId != currentGroup()) {
        switchTabGroup(change->groupId);
        return;
    }
    if (!m_user)
        return;
    auto records = m_user->tabSession().tabs(sessionKey(), m_id, change->groupId, false, true);
    if (!records || records->empty())
        return;
    FlagScope restoring(m_isRestoringTabs);
    auto shared = std::min(records->size(), m_tabs.size());
    for (std::size_t index = 0; index < shared; ++index) {
        auto* record = (*records)[index].dictionary();
        if (!record)
            continue;
        auto& tab = *m_tabs[index];
        auto address = stringEntry(*record, "url");
        auto tabAddress = tab.url();
        auto recordId = stringEntry(*record, "id").value_or("");
        bool sameAddress = (!address && !tabAddress) || (address && tabAddress && tabAddress->absoluteString() == *address);
        bool keep = address == kEmptyTabAddress || (sameAddress && tab.id() == recordId);
        if (!keep) {
            tab.setStateUpdate(true);
            auto state = dataEntry(*record, "state");
            // A page that asked for dialogs in a loop would hold the person again at once.
            bool loops = boolEntry(*record, "dialogLoop");
            // Under the shield the record's page waits, as a load does.
            if (state && tab.webView() && !loops && !isCovered())
                tab.webView()->setInteractionState(*state);
            else if (auto url = addressOfRecord(*record)) {
                // A tab that waits to be shown keeps waiting, now for the record's page.
                tab.load(*url, stringEntry(*record, "title"), !tab.webView() || loops, state);
                if (loops)
                    tab.waitForPerson();
            }
        }
        bool pinned = boolEntry(*record, "pinned");
        tab.setPinned(pinned);
        if (auto& button = tab.tabButton()) {
            button->setPinned(pinned);
            button->updateAppearance();
        }
        if (boolEntry(*record, "active"))
            activateTab(static_cast<int>(index));
        tab.setId(recordId);
    }
    for (std::size_t index = shared; index < records->size(); ++index) {
        auto* record = (*records)[index].dictionary();
        if (!record)
            continue;
        if (auto url = addressOfRecord(*record))
            openRecord(*record, url);
    }
    for (auto index = static_cast<int>(m_tabs.size()) - 1; index >= static_cast<int>(records->size()); --index)
        closeTab(index, true, false, false);
}

} // namespace vu
