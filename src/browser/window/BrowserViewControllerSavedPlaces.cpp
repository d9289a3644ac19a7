/*
 * Proposes pages as bookmarks and moves through the active tab's history. The editor and the
 * history menu come from commandScreenMakers, and nothing opens when the maker is unset or the
 * pane has no user. A bookmark travels to the editor as a dictionary, nested for a group of tabs.
 * A history entry chosen in the menu returns through goToBackForwardItem, which looks up the
 * active tab anew.
 */
#include "browser/window/BrowserViewController.h"

#include "browser/tab/BrowserTabView.h"
#include "ui/shell/CommandScreenMakers.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/View.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/User.h"

#include <fmt/format.h>

namespace vu {

namespace {

    // A page without an address gets no url key at all, rather than an empty one.
    platform::Dictionary pageRecord(const std::optional<platform::URL>& url, std::string title)
    {
        platform::Dictionary record { { "title", platform::Value(std::move(title)) } };
        if (url)
            record.insert_or_assign("url", platform::Value(url->absoluteString()));
        return record;
    }

} // namespace

// The editor adds the record when it closes, unless the person cancels.
void BrowserViewController::proposeBookmark(
    bool allTabs, BrowserTabView* tab, const std::optional<platform::URL>& address, platform::View* anchor)
{
    auto& maker = commandScreenMakers().bookmarkEditor;
    if (!maker || !m_user)
        return;
    platform::Dictionary record;
    if (allTabs) {
        platform::Array pages;
        auto open = tabs();
        for (auto* each : open) {
            auto page = pageRecord(each->url(), each->title());
            // Each child record needs its own id here; the group record around them is handed over
            // without one.
            page.insert_or_assign("id", platform::Value(User::makeIdentifier()));
            pages.emplace_back(std::move(page));
        }
        // With three open tabs the title reads like "TabGroup (3 Tabs)", in the localized words.
        record = { { "title", platform::Value(fmt::format("{} ({} {})", localizedString("TabGroup"), open.size(), localizedString("Tabs"))) },
            { "childs", platform::Value(std::move(pages)) } };
    } else if (address) {
        // The tab's title is used when the proposed address is the one the tab shows. For another
        // address, such as a link, the title stays empty, since the tab's title would describe the
        // wrong page.
        record = pageRecord(address, address == (tab ? tab->url() : std::nullopt) && tab ? tab->title() : std::string());
    } else {
        auto* active = tab ? tab : activeTab();
        record = active ? pageRecord(active->url(), active->title()) : pageRecord(std::nullopt, "");
    }
    auto editor = maker(*m_user, std::move(record), std::nullopt, {});
    if (!editor)
        return;
    std::shared_ptr<platform::View> source = anchor ? anchor->sharedView() : view().sharedView();
    presentAsPopover(*editor, std::move(source), *this, {}, true);
}

void BrowserViewController::showBackForwardMenu(bool isBackHistory, platform::View* anchor)
{
    auto& maker = commandScreenMakers().backForwardMenu;
    auto* tab = activeTab();
    if (!maker || !m_user || !tab)
        return;
    auto items = isBackHistory ? tab->backList() : tab->forwardList();
    std::shared_ptr<platform::View> source = anchor ? anchor->sharedView() : view().sharedView();
    maker(*this, *m_user, std::move(items), isBackHistory, std::move(source),
        [weak = weakPane()](const std::shared_ptr<platform::BackForwardListItem>& item) {
            // The menu can outlive the pane and can report no item; both cases end here.
            if (auto pane = weak.lock(); pane && item)
                pane->goToBackForwardItem(*item);
        });
}

void BrowserViewController::goToBackForwardItem(const platform::BackForwardListItem& item)
{
    if (auto* tab = activeTab())
        tab->goToBackForwardItem(item);
}

} // namespace vu
