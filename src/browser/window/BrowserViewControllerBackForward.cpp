/*
 * Shows the back or forward history of the active tab in a menu built by a replaceable maker, then
 * sends the picked item back to the tab. Without a maker, user or active tab, no menu opens.
 */
#include "browser/window/BrowserViewController.h"

#include "browser/tab/BrowserTabView.h"
#include "commands/menus/CommandScreenMakers.h"
#include "platform/ui/View.h"

namespace vu {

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
