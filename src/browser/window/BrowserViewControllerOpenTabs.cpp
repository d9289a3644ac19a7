// What the pane hands out about its open tabs, and tab lists brought in from outside.
#include "browser/window/BrowserViewController.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/WebURL.h"
#include "browser/tab/BrowserTabView.h"
#include "browser/window/OpenTabs.h"
#include "browser/window/TabListImport.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

// Takes one entry per tab, in tab order. The list, the HTML and the address suggestions below are
// built from these facts rather than from the tabs themselves.
std::vector<OpenTabFacts> BrowserViewController::openTabFactsList() const
{
    std::vector<OpenTabFacts> facts;
    facts.reserve(m_tabs.size());
    for (auto& tab : m_tabs)
        facts.push_back(openTabFacts(*tab));
    return facts;
}

std::optional<platform::Data> BrowserViewController::openTabsList() const
{
    // The namespace must be spelled out: inside the class the plain name finds this method, which
    // hides the free function.
    return vu::openTabsList(openTabFactsList());
}

std::string BrowserViewController::openTabsHTML() const
{
    return vu::openTabsHTML(openTabFactsList());
}

ItemsCollection::Suggestions BrowserViewController::matchingOpenTabs(
    std::string_view text, int maxEntries, bool matchAddress, bool matchTitle)
{
    // Without a user the setting's value is taken as 2.
    auto mode = idnDisplayModeFromSetting(m_user ? m_user->settings().displayIDN2() : 2);
    return vu::matchingOpenTabs(openTabFactsList(), text, maxEntries, matchAddress, matchTitle, mode);
}

// With merge the missing tabs are added to the open ones; without it the imported tabs replace
// them. False means that no list could be read, so a merge that finds every address open still
// returns true.
bool BrowserViewController::restoreTabsFromFile(const std::optional<platform::Data>& data, bool merge)
{
    // Nothing changes until the list is known to hold a tab to open.
    auto imported = readImportedTabList(data);
    if (!imported)
        return false;
    // Stays unset without a user, which leaves the choice to newTab.
    std::optional<bool> background;
    if (m_user)
        background = m_user->settings().boolForKey("openTabInBackground");
    auto open = [&](const ImportedTab& entry) {
        newTab(entry.url, { .title = entry.title, .background = background, .isPrivate = entry.isPrivate });
    };
    if (merge) {
        for (auto& entry : *imported) {
            // Addresses are compared as full strings against the tabs open at this moment, and a
            // tab without an address matches nothing.
            bool isOpen = std::any_of(m_tabs.begin(), m_tabs.end(), [&](auto& tab) {
                auto address = tab->url();
                return address && address->absoluteString() == entry.url.absoluteString();
            });
            if (!isOpen)
                open(entry);
        }
        return true;
    }
    // Closing changes m_tabs, so the loop walks a copy and looks up each tab's present index
    // before closing it.
    std::vector<std::shared_ptr<BrowserTabView>> old = m_tabs;
    // Runs from the last old tab down to index 1: with three old tabs it closes 2, then 1, and
    // leaves 0.
    for (std::size_t index = old.size(); index-- > 1;) {
        auto found = std::find(m_tabs.begin(), m_tabs.end(), old[index]);
        if (found != m_tabs.end())
            closeTab(static_cast<int>(found - m_tabs.begin()), true, true, false);
    }
    for (auto& entry : *imported)
        open(entry);
    // The first old tab goes last, once the imported ones have been opened, so the pane is not
    // emptied in between.
    if (!old.empty()) {
        auto found = std::find(m_tabs.begin(), m_tabs.end(), old.front());
        if (found != m_tabs.end())
            closeTab(static_cast<int>(found - m_tabs.begin()), true, true, false);
    }
    return true;
}

} // namespace vu
