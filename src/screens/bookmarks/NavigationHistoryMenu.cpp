/*
 * Turns a tab's history entries into a table in a popover and hands the chosen entry to a
 * callback. The static present() creates the menu, and buildSections makes one row per non-null
 * entry. A tap runs choose, which dismisses the popover and calls the selection handler from the
 * dismissal's callback. The callbacks hold the menu weakly, so a tap or dismissal that finds it
 * gone does nothing.
 */
#include "screens/bookmarks/NavigationHistoryMenu.h"

#include "foundation/url/WebURL.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/web/BackForwardListItem.h"
#include "ui/tables/BookmarkCell.h"
#include "users/Settings.h"
#include "users/User.h"

#include <ranges>

namespace vu {

namespace {

    std::shared_ptr<NavigationHistoryMenu> menuOf(const std::weak_ptr<platform::Responder>& weak)
    {
        return std::dynamic_pointer_cast<NavigationHistoryMenu>(weak.lock());
    }

    // The page's title, else its host, else a word that says neither is known.
    std::string rowText(const platform::BackForwardListItem& item)
    {
        if (!item.title().empty())
            return item.title();
        if (auto host = item.url().host(); host && !host->empty())
            return *host;
        return localizedString("Unknown");
    }

} // namespace

void NavigationHistoryMenu::present(
    User& user, Items items, bool isBackHistory, PopoverSource source, platform::ViewController& presenter, SelectionHandler handler)
{
    if (items.empty())
        return;
    // The menu has to be owned by a shared_ptr: weak_from_this gives an empty pointer otherwise,
    // and no row could reach choose.
    auto menu = std::make_shared<NavigationHistoryMenu>(user, std::move(items), isBackHistory, std::move(handler));
    presentAsPopover(*menu, std::move(source), presenter);
}

NavigationHistoryMenu::NavigationHistoryMenu(User& user, Items items, bool isBackHistory, SelectionHandler handler)
    : TableViewController(platform::TableViewStyle::Plain)
    , m_selectionHandler(std::move(handler))
    , m_history(std::move(items))
    , m_isBackHistory(isBackHistory)
{
    setUser(&user);
}

void NavigationHistoryMenu::configure() { setOptimalPreferredWidth(kPreferredWidth); }

void NavigationHistoryMenu::buildSections()
{
    auto* owner = user();
    // Without a user the details stay hidden and the host display mode falls back to 2.
    BookmarkCell::Options options { .showDetail = owner && owner->settings().showBookmarkDetails(),
        .hostDisplayMode = owner ? owner->settings().displayIDN2() : 2 };
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    auto addRow = [&](const std::shared_ptr<platform::BackForwardListItem>& item) {
        if (!item)
            return;
        // The handler ignores the URL it is given and passes on the captured entry, so two entries
        // with the same address stay distinct.
        addCell(BookmarkCell::make(rowText(*item), item->url(), std::nullopt, options, {},
                    [weak, item](const WebURL&) {
                        if (auto menu = menuOf(weak))
                            menu->choose(item);
                    }),
            0);
    };
    // The page nearest to the current one goes on top either way.
    if (m_isBackHistory) {
        // A back list A, B, C ends beside the current page, so its rows read C, B, A; a forward
        // list D, E is already nearest first.
        for (const auto& item : m_history | std::views::reverse)
            addRow(item);
    } else {
        for (const auto& item : m_history)
            addRow(item);
    }
}

void NavigationHistoryMenu::choose(const std::shared_ptr<platform::BackForwardListItem>& item)
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    dismiss(true, [weak, item] {
        auto menu = menuOf(weak);
        if (menu && menu->m_selectionHandler)
            menu->m_selectionHandler(item);
    });
}

} // namespace vu
