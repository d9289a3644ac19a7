// The handlers of the tab list screens: each changes the stored group first and the pane's
// live tabs only when the pane shows that group.
#include "browser/window/BrowserViewController.h"

#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "foundation/collections/MoveElement.h"
#include "foundation/locale/LocalizedString.h"
#include "models/tabs/store/SessionTab.h"
#include "models/tabs/store/TabSession.h"
#include "screens/tabs/TabButton.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

// Keeps two copies of a tab list in step: the records in the user's tab session, addressed by
// session, pane and group, and the live tabs in m_tabs. An index passed in is used for both, so it
// must mean the same position in each. Handlers that go on to the live tabs compare the group with
// currentGroup() first, since the index would otherwise hit a tab of another group. Copying a tab
// to a group works on the records alone, and saveSession writes the live tabs back over the stored
// ones.
void BrowserViewController::closeTabInGroup(
    std::optional<int> index, std::optional<int> keep, std::optional<std::string> group)
{
    auto groupId = group.value_or(currentGroup());
    if (!m_user)
        return;
    auto& session = m_user->tabSession();
    session.removeTabs(m_sessionId, m_id, groupId, false, index, keep);
    session.scheduleSharedTabsExport();
    if (currentGroup() != groupId)
        return;
    if (index) {
        closeTab(*index, true, true, false);
    } else {
        // From the last tab to the first, so the indices still to visit stay valid.
        for (int position = static_cast<int>(m_tabs.size()) - 1; position >= 0; --position) {
            // An empty keep equals no position, so every unpinned tab is closed. With four
            // unpinned tabs and keep = 1, the loop closes 3, 2 and 0.
            if (position != keep && !m_tabs[position]->isPinned())
                closeTab(position, false, true, false);
        }
    }
    updateTabCount(false);
}

void BrowserViewController::moveTabInGroup(int from, int to, const std::string& group)
{
    if (m_user)
        m_user->tabSession().moveTab(m_sessionId, m_id, group, false, from, to);
    // The live tabs are those of the shown group only; moving a tab of another group leaves
    // them as they are.
    if (group != currentGroup())
        return;
    // The active tab is remembered by identity because the move can shift its index. If A is
    // active in A, B, C and the move gives B, C, A, the search below sets the index from 0 to 2.
    // An index outside the list is left unchanged.
    auto active = m_activeTabIdx >= 0 && m_activeTabIdx < std::ssize(m_tabs) ? m_tabs[m_activeTabIdx] : nullptr;
    moveElement(m_tabs, from, to);
    if (active) {
        auto found = std::ranges::find(m_tabs, active);
        m_activeTabIdx = found == m_tabs.end() ? 0 : static_cast<int>(found - m_tabs.begin());
    }
    updateTabCount(false);
}

void BrowserViewController::activateTabInGroup(int index, const std::string& group)
{
    if (m_user)
        m_user->tabSession().setActiveTab(m_sessionId, m_id, group, false, index);
    if (!m_user || currentGroup() != group)
        switchTabGroup(group);
    // The group is compared again after the switch: if it did not become the current one, the
    // index would activate a tab of whichever group is shown instead.
    if (!m_user || currentGroup() != group)
        return;
    activateTab(index);
    updateTabCount(true);
}

void BrowserViewController::addTabInGroup(
    std::optional<std::string> url, std::optional<std::string> title, bool isPrivate, const std::string& group)
{
    if (!m_user)
        return;
    auto& settings = m_user->settings();
    // The stored record gets a fresh identifier. A title passed in is kept only together with an
    // address; without one, the user's setting for new tabs fills the record.
    platform::Dictionary record { { "private", isPrivate }, { "id", User::makeIdentifier() } };
    if (url) {
        record.insert_or_assign("url", *url);
        if (title)
            record.insert_or_assign("title", *title);
    } else {
        switch (settings.contentForTab()) {
        case 1:
            record.insert_or_assign("url", settings.homePage());
            break;
        case 2:
            record.insert_or_assign("url", "quickstarter:");
            record.insert_or_assign("title", localizedString("Quickstarter"));
            break;
        default:
            record.insert_or_assign("url", "about:blank");
            break;
        }
    }
    auto& session = m_user->tabSession();
    session.appendTab(m_sessionId, m_id, group, m_isRestoringTabs, std::move(record));
    session.scheduleSharedTabsExport();
    if (currentGroup() != group)
        return;
    // Without an address the new tab picks the home or start page itself.
    std::optional<WebURL> address = url ? WebURL::create(*url) : std::nullopt;
    newTab(address, NewTabOptions { .background = false, .isPrivate = isPrivate });
}

void BrowserViewController::pinTabInGroup(bool pinned, int index, const std::string& group)
{
    if (!m_user)
        return;
    m_user->tabSession().setTabPinned(m_sessionId, m_id, group, false, index, pinned);
    // The index is checked here for the live list only; the session has already received it as it
    // came.
    if (currentGroup() != group || index < 0 || index >= std::ssize(m_tabs))
        return;
    auto& tab = *m_tabs[index];
    tab.setPinned(pinned);
    if (auto& button = tab.tabButton()) {
        button->setPinned(pinned);
        button->updateAppearance();
    }
    // Saving is held back during a restore, when m_tabs may not yet hold the whole group and would
    // overwrite the stored list.
    if (!m_isRestoringTabs)
        saveSession();
    updateTabCount(false);
}

void BrowserViewController::addTabToGroup(
    int index, std::optional<std::string> sourceGroup, std::optional<std::string> targetGroup)
{
    if (!m_user)
        return;
    auto source = sourceGroup.value_or("");
    auto& session = m_user->tabSession();
    auto records = session.tabs(m_sessionId, m_id, source, false, false);
    // The index must name an existing record that is a dictionary; otherwise nothing is copied and
    // no name is asked for.
    if (!records || index < 0 || index >= std::ssize(*records) || !(*records)[index].dictionary())
        return;
    auto copy = *(*records)[index].dictionary();
    // The source record stays where it is, so the copy needs its own identifier to keep the two
    // apart.
    copy.insert_or_assign("id", User::makeIdentifier());
    // With no target the work is done in two passes: ask for a name, create the group, then call
    // this method again with it. The second pass reads the records afresh, so the index is checked
    // against the list as it stands after the prompt. Only an absent name becomes the untitled
    // one.
    if (!targetGroup) {
        auto weak = weakPane();
        AlertController::askForText(localizedString("NewTabGroup"), localizedString("EnterNameForTabGroup"),
            std::nullopt, false, true, this, [weak, index, source](bool confirmed, std::optional<std::string> name) {
                auto pane = weak.lock();
                if (!confirmed || !pane || !pane->m_user)
                    return;
                auto group = pane->m_user->tabSession().addGroup(name.value_or(localizedString("Untitled")));
                pane->addTabToGroup(index, source, group);
            });
        return;
    }
    session.appendTab(m_sessionId, m_id, *targetGroup, true, std::move(copy));
    session.scheduleSharedTabsExport();
}

void BrowserViewController::saveSession()
{
    if (!m_user)
        return;
    auto& session = m_user->tabSession();
    // Only the value 0 keeps tabs for the next launch. Any other value removes the stored session,
    // so a call to save then leaves nothing behind.
    if (m_user->settings().openAtLaunch() != 0) {
        session.removeSession(m_sessionId, m_id);
        return;
    }
    auto tabs = sessionTabs();
    session.saveTabs(m_sessionId, m_id, tabs);
}

void BrowserViewController::activateTabWithURL(std::string_view address)
{
    for (int index = 0; index < std::ssize(m_tabs); ++index) {
        auto url = m_tabs[index]->url();
        // The match is on the exact text of the address, and the first tab in order wins when
        // several show the same page. With no match the active tab stays.
        if (url && url->absoluteString() == address) {
            activateTab(index);
            return;
        }
    }
}

} // namespace vu
