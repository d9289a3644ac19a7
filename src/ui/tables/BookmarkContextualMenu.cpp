/*
 * Builds the popover menu of a bookmark or folder and turns the chosen row into one or more open
 * requests. present() makes the menu, adds the close button and shows it; buildSections() then
 * chooses address rows or folder rows from the stored state. Row actions hold the menu weakly,
 * create their requests when tapped and pass them to dismissThen(), which calls the owner's
 * handler after the dismissal. The dismiss handler is separate and runs whenever the view
 * disappears, with or without a choice.
 */
#include "ui/tables/BookmarkContextualMenu.h"

#include "foundation/url/WebURL.h"
#include "ui/editors/ControllerCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Image.h"
#include "ui/controls/SeparatorCell.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

constexpr double kMenuWidth = 380;
// Upper limit for one tap on a folder row. It is also a value of the nextStep() series, so a
// folder at or above the limit ends exactly on a step.
constexpr int kMostOpened = 200;

struct AddressRow {
    std::string_view textKey;
    URLDestionation destination;
    std::string_view symbol;
};

constexpr std::array kOpenRows {
    AddressRow { "OpenInCurrentTab", URLDestionation::currentTab, "plus.square.on.square" },
    AddressRow { "OpenInTab", URLDestionation::newTab, "plus.square.on.square" },
    AddressRow { "OpenInBackgroundTab", URLDestionation::backgroundTab, "plus.square.on.square" },
};
constexpr std::array kTwinRows {
    AddressRow { "OpenInTwinInTab", URLDestionation::newTabInTwin, "square.split.2x1" },
    AddressRow { "OpenInTwinInBackgroundTab", URLDestionation::backgroundTabInTwin, "square.split.2x1" },
};

// 5, 10, 25, 50, 75, 100, 150, 200.
int nextStep(int count)
{
    // The series holds for a start at 5: 5 + 5 = 10, 10 + 15 = 25, then steps of 25 up to 100 and
    // of 50 beyond. Another start value would give other counts.
    if (count < 10)
        return count + 5;
    if (count < 25)
        return count + 15;
    if (count < 100)
        return count + 25;
    return count + 50;
}

std::string bookmarkNodeText(const platform::Dictionary& node, std::string_view key)
{
    // A missing key and a value that isn't a string both read as empty text, so callers need one
    // test for either.
    auto* value = platform::find(node, key);
    return value && value->string() ? *value->string() : std::string();
}

} // namespace

std::shared_ptr<BookmarkContextualMenu> BookmarkContextualMenu::make(std::string title, std::optional<platform::URL> url,
    std::optional<std::string> id, std::optional<platform::Array> childs, Options options, OpenURLHandler openURLHandler)
{
    // buildSections() and the row actions read these members, so they are all set before the menu
    // is handed out for presentation.
    auto menu = std::make_shared<BookmarkContextualMenu>();
    menu->m_url = std::move(url);
    menu->m_id = std::move(id);
    menu->m_childs = std::move(childs);
    menu->m_options = options;
    menu->m_openURLHandler = std::move(openURLHandler);
    menu->setTitle(std::move(title));
    return menu;
}

std::shared_ptr<BookmarkContextualMenu> BookmarkContextualMenu::present(std::string title, std::optional<platform::URL> url,
    std::optional<std::string> id, std::optional<platform::Array> childs, PopoverSource source, platform::ViewController& presenter,
    platform::Point point, bool anchorFromSource, Options options, OpenURLHandler openURLHandler)
{
    auto menu = make(std::move(title), std::move(url), std::move(id), std::move(childs), options, std::move(openURLHandler));
    addCloseButton(*menu);
    presentAsPopover(*menu, std::move(source), presenter, point, anchorFromSource);
    return menu;
}

BookmarkContextualMenu::FlatBookmarks BookmarkContextualMenu::flattenBookmarks(const platform::Array& nodes)
{
    FlatBookmarks flat;
    for (auto& value : nodes) {
        auto* node = value.dictionary();
        if (!node)
            continue;
        // A node whose "childs" is an array counts as a folder, and an address of its own is
        // ignored. For A, a folder with B and C, a separator and D, the result is A, B, C, D; an
        // empty folder adds nothing.
        if (auto* childs = platform::find(*node, "childs"); childs && childs->array()) {
            auto inner = flattenBookmarks(*childs->array());
            flat.insert(flat.end(), inner.begin(), inner.end());
            continue;
        }
        auto title = bookmarkNodeText(*node, "title");
        auto url = bookmarkNodeText(*node, "url");
        // A separator needs "-" in both fields; a bookmark merely titled "-" is kept if it has an
        // address.
        if ((title == "-" && url == "-") || url.empty())
            continue;
        // Address first, title second: buildFolderRows() unpacks the pairs in this order.
        flat.emplace_back(std::move(url), std::move(title));
    }
    return flat;
}

void BookmarkContextualMenu::configure() { setOptimalPreferredWidth(kMenuWidth); }

void BookmarkContextualMenu::buildSections()
{
    // The address wins when both are present, and the children are then not shown. With neither,
    // the menu has no rows.
    if (m_url)
        buildAddressRows();
    else if (m_childs)
        buildFolderRows();
}

void BookmarkContextualMenu::addAction(std::string title, std::string_view symbol, std::function<void()> action)
{
    auto cell = ControllerCell::make(std::move(title), platform::Image::systemImage(symbol), std::nullopt, std::move(action));
    cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
    addCell(std::move(cell), 0);
}

void BookmarkContextualMenu::addSeparator() { addCell(SeparatorCell::make(), 0); }

void BookmarkContextualMenu::buildAddressRows()
{
    // The menu holds its rows and the rows hold their actions, so a strong capture would form a
    // cycle.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    auto addRow = [&](const AddressRow& row) {
        // Copied because some rows are temporaries that end with the addRow() call, long before
        // the action runs.
        auto destination = row.destination;
        addAction(localizedString(row.textKey), row.symbol, [weakThis, destination] {
            auto menu = std::static_pointer_cast<BookmarkContextualMenu>(weakThis.lock());
            if (!menu || !menu->m_url)
                return;
            // An edit request carries the bookmark's id in its title field; the others carry the
            // menu's title.
            auto title = destination == URLDestionation::editBookmark ? menu->m_id : menu->title();
            auto request = WebURL::create(menu->m_url->absoluteString(), { .title = std::move(title), .destination = destination });
            // If the address gives no request, the menu stays open.
            if (request)
                menu->dismissThen({ std::move(*request) });
        });
    };
    for (auto& row : kOpenRows)
        addRow(row);
    if (m_options.hasTwinOption) {
        addSeparator();
        for (auto& row : kTwinRows)
            addRow(row);
    }
    if (m_options.hasDownloadOption) {
        addSeparator();
        addRow({ "Download", URLDestionation::download, "arrow.down.circle" });
    }
    // One separator for the whole group, added only if at least one of its rows follows.
    if (m_options.hasEditOption || m_options.hasQROption || m_options.hasShareOption)
        addSeparator();
    if (m_options.hasEditOption)
        addRow({ "Edit", URLDestionation::editBookmark, "pencil" });
    if (m_options.hasQROption)
        addRow({ "CreateQRCode", URLDestionation::qrCode, "qrcode.viewfinder" });
    if (m_options.hasShareOption)
        addRow({ "Sharesheet", URLDestionation::sharesheet, "square.and.arrow.up" });
}

void BookmarkContextualMenu::buildFolderRows()
{
    // One flattened list shared by all the row actions, so it isn't copied per row and lives as
    // long as any of them.
    auto flat = std::make_shared<FlatBookmarks>(flattenBookmarks(*m_childs));
    int limit = std::min(static_cast<int>(flat->size()), kMostOpened);
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // Makes the action for the first `count` bookmarks. The count must not exceed the list's size,
    // since the action indexes without a check; both callers stay within `limit`.
    auto opener = [weakThis, flat](int count) {
        return [weakThis, flat, count] {
            auto menu = std::static_pointer_cast<BookmarkContextualMenu>(weakThis.lock());
            if (!menu)
                return;
            std::vector<WebURL> requests;
            for (int position = 0; position < count; ++position) {
                auto& [address, title] = (*flat)[position];
                // The first bookmark goes to a new tab and the rest to background tabs. Addresses
                // that give no request are skipped, so fewer than `count` may open.
                auto destination = position == 0 ? URLDestionation::newTab : URLDestionation::backgroundTab;
                if (auto request = WebURL::create(address, { .title = title, .destination = destination }))
                    requests.push_back(std::move(*request));
            }
            menu->dismissThen(std::move(requests));
        };
    };
    int lastStep = 0;
    for (int count = 5; count <= limit; count = nextStep(count)) {
        addAction(localizedFormat("Open#", std::to_string(count)), "square.on.square", opener(count));
        lastStep = count;
    }
    // The row for all appears only when the steps stop short of the limit. With 30 bookmarks the
    // steps are 5, 10 and 25, then all 30; with 25 the last step already covers them; with 3 there
    // is no step, just the row for all 3.
    if (lastStep < limit) {
        addSeparator();
        addAction(localizedFormat("OpenAll#", std::to_string(limit)), "square.on.square", opener(limit));
    }
    if (m_options.hasEditOption) {
        addSeparator();
        addAction(localizedString("Edit"), "pencil", [weakThis] {
            auto menu = std::static_pointer_cast<BookmarkContextualMenu>(weakThis.lock());
            if (!menu)
                return;
            // A folder has no address, so a blank page fills that place and the id in the title
            // tells the owner what to edit.
            if (auto request = WebURL::create("about:blank", { .title = menu->m_id, .destination = URLDestionation::editBookmark }))
                menu->dismissThen({ std::move(*request) });
        });
    }
}

void BookmarkContextualMenu::dismissThen(std::vector<WebURL> requests)
{
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // Holds the menu until this call returns, so that a dismissal which lets go of the menu can't
    // destroy it midway. The completion has just the weak reference and sends nothing if the menu
    // is gone by then.
    auto keepAlive = shared_from_this();
    dismiss(true, [weakThis, requests = std::move(requests)] {
        auto menu = std::static_pointer_cast<BookmarkContextualMenu>(weakThis.lock());
        if (!menu || !menu->m_openURLHandler)
            return;
        for (auto& request : requests)
            menu->m_openURLHandler(request);
    });
}

void BookmarkContextualMenu::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    if (m_dismissHandler)
        m_dismissHandler();
}

} // namespace vu
