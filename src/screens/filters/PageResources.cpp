/*
 * Lists what a page loaded from other sites and lets one address be chosen from a menu. offer()
 * finds the active tab through the presenter and runs kResourceScript in it; the answer passes
 * through otherSiteAddresses() and menuItems() into the popup. That answer arrives in a callback,
 * so what the menu needs is captured beforehand.
 */
#include "screens/filters/PageResources.h"

#include "foundation/url/SameSite.h"
#include "commands/CommandTab.h"
#include "ui/menus/PopupItem.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/URL.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/web/ContentWorld.h"

namespace vu {

std::vector<std::string> PageResources::otherSiteAddresses(const platform::URL& page, const std::vector<std::string>& loaded)
{
    std::vector<std::string> addresses;
    for (auto& text : loaded) {
        // A text that doesn't parse or has no scheme is dropped; a kept one is passed on exactly
        // as the page gave it.
        auto url = platform::URL::create(text, platform::URL::InvalidCharacters::Reject);
        if (url && url->scheme() && !isSameSite(*url, &page))
            addresses.push_back(text);
    }
    return addresses;
}

std::string PageResources::menuTitle(std::string_view address)
{
    auto separator = address.find("://");
    if (separator == std::string_view::npos)
        return std::string(address);
    auto rest = address.substr(separator + 3);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::string(rest);
    return std::string(rest.substr(0, slash)) + "\n" + std::string(rest);
}

std::vector<PopupItem> PageResources::menuItems(const std::vector<std::string>& addresses, const ChosenHandler& chosen)
{
    if (addresses.empty())
        return { PopupItem { .title = localizedString("No3rdPartyResources"), .disabled = true } };
    std::vector<PopupItem> items;
    for (auto& address : addresses) {
        // Handler and address are captured by value, since the item outlives this loop.
        items.push_back(PopupItem { .title = menuTitle(address),
            .handler = [chosen, address] { chosen(address); },
            .detailLineCount = 3,
            .lineBreakAtCharacters = true });
    }
    return items;
}

void PageResources::offer(platform::ViewController& presenter, const platform::PopoverSource& sender, ChosenHandler chosen)
{
    auto* pane = browserViewController(presenter);
    if (!pane)
        return;
    auto* tab = pane->activeCommandTab();
    if (!tab)
        return;
    PopoverSource source = sender;
    // Held weakly, as the presenter may be gone when the script answers; then no menu appears.
    std::weak_ptr<platform::Responder> weakPresenter = presenter.weak_from_this();
    auto show = [weakPresenter, source, chosen](const std::vector<std::string>& addresses) {
        auto live = std::static_pointer_cast<platform::ViewController>(weakPresenter.lock());
        if (!live)
            return;
        PopupMenuController::present(
            menuItems(addresses, chosen), std::nullopt, std::nullopt, std::nullopt, source, std::nullopt, *live, -1, nullptr);
    };
    auto page = tab->pageAddress();
    // Without a page address there is nothing to compare with, so the script is skipped and the
    // menu holds just the disabled item.
    if (!page) {
        show({});
        return;
    }
    tab->evaluateJavaScript(std::string(kResourceScript), std::nullopt, platform::ContentWorld::defaultClient(),
        [page = *page, show](platform::Expected<platform::Value> result) {
            // A failed script or an answer that is no array leaves this empty, so the menu still
            // opens with its disabled item.
            std::vector<std::string> loaded;
            if (result && result->array()) {
                for (auto& element : *result->array()) {
                    if (element.string())
                        loaded.push_back(*element.string());
                }
            }
            show(otherSiteAddresses(page, loaded));
        });
}

} // namespace vu
