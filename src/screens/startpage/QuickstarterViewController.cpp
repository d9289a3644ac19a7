/*
 * Turns the user's start page store into a grouped table, and turns taps, drags and menu choices
 * into calls on that store. A group's position in the store, its section number and its header's
 * tag are the same number, and the callbacks depend on that. Callbacks made while the sections or
 * menus are built hold the screen weakly and fetch the user again before they change anything.
 * Menu changes and the edit screen's callback end in rebuild, which makes all sections anew, while
 * moves, drops and deletions only write to the store here.
 */
#include "screens/startpage/QuickstarterViewController.h"

#include "foundation/url/WebURL.h"
#include "models/bookmarks/BookmarkItems.h"
#include "commands/CommandTab.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/shell/BrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/URL.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "models/startpage/Quickstarter.h"
#include "screens/startpage/QuickstarterEditViewController.h"
#include "screens/startpage/QuickstarterGroupMenu.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/BookmarkCell.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <cctype>

namespace vu {

namespace {

    constexpr double kListPreferredWidth = 450;
    constexpr int kTitleTag = 1;
    constexpr int kMenuTag = 2;
    // The values are row positions in the list addMenuEntries returns, because
    // performAddMenuChoice compares them with the chosen row. Reordering the entries means
    // changing these numbers too.
    enum class TileAddChoice { pageFromTab = 0, group = 1 };

    // Callbacks keep the screen as a weak Responder, so a cell, button or dialog does not prolong
    // its life. Once the screen is gone the lock gives null, the cast of null is null too, and a
    // single test in the callback covers both.
    std::shared_ptr<QuickstarterViewController> startPageScreenOf(const std::weak_ptr<platform::Responder>& weak)
    {
        return std::dynamic_pointer_cast<QuickstarterViewController>(weak.lock());
    }

    std::string upperCased(std::string_view text)
    {
        std::string upper(text);
        // Works byte by byte, and the unsigned char parameter matters because toupper is undefined
        // for negative values. In the C locale only a to z change, so "café" in UTF-8 becomes
        // "CAFé".
        std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return upper;
    }

    // A part of a group header found by its tag. The header's own tag is its group's index, so
    // the header itself is not looked at: the third group's header would answer for its button.
    platform::View* headerPartWithTag(platform::View& header, int tag)
    {
        for (auto& part : header.subviews()) {
            if (part->tag() == tag)
                return part.get();
        }
        return nullptr;
    }

    // The tile's picture at 48 points, in the order the setting prefers; nothing without one.
    std::shared_ptr<platform::Image> tileIcon(const Quickstarter& store, const platform::Dictionary& tile)
    {
        // A kind without a file, or with a file that gives no usable image, passes the turn to the
        // next kind. When all fail, the null result makes buildSections draw a bookmark icon
        // instead.
        for (auto kind : store.preferredImageKinds()) {
            auto file = store.imageFileURL(kind, recordText(tile, "id"));
            if (!file)
                continue;
            if (auto image = platform::Image::fromFile(*file); image && *image)
                return scaledImage(*image, { QuickstarterViewController::kIconSide, QuickstarterViewController::kIconSide },
                    platform::Screen::mainScale(), true, true);
        }
        return nullptr;
    }

} // namespace

QuickstarterViewController::QuickstarterViewController(User& user, OpenURLHandler openURLHandler)
    : TableViewController(platform::TableViewStyle::Grouped)
    , m_openURLHandler(std::move(openURLHandler))
{
    setUser(&user);
    setTitle(localizedString("Quickstarter"));
    setStandardNavigationBarAppearance(true);
    setSupportsSearch(true);
    setCanSelectCellsDuringEditing(true);
}

void QuickstarterViewController::configure() { setOptimalPreferredWidth(kListPreferredWidth); }

void QuickstarterViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // The setting is read once, when the view loads, and the same answer goes to both arguments.
    // Without a user it is false.
    auto draggable = user() && user()->settings().boolForKey("supportDragForBookmarks");
    setDragAndDrop(draggable, draggable);
}

// The frames are laid out for the preferred width of 450: the title runs from 16 to 394 (450 - 72
// = 378 wide) and the button from 398 to 442, leaving 4 points between them and 8 at the edge.
// groupAction later reads the group index back from the header's tag.
std::shared_ptr<platform::View> QuickstarterViewController::makeHeaderView(const std::string& title, int groupIndex)
{
    auto header = std::make_shared<platform::View>();
    header->setFrame({ { 0, 0 }, { kListPreferredWidth, 44 } });
    header->setTag(groupIndex);
    auto label = std::make_shared<platform::Label>(upperCased(title));
    label->setTag(kTitleTag);
    label->setFrame({ { 16, 12 }, { kListPreferredWidth - 72, 24 } });
    header->addSubview(label);
    auto button = std::make_shared<platform::Button>();
    button->setTag(kMenuTag);
    button->setImage(platform::Image::systemImage("ellipsis.circle"));
    button->setFrame({ { kListPreferredWidth - 52, 4 }, { 44, 36 } });
    header->addSubview(button);
    return header;
}

void QuickstarterViewController::buildSections()
{
    auto* owner = user();
    if (!owner)
        return;
    auto& store = owner->quickstarter();
    auto& settings = owner->settings();
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    int groupIndex = 0;
    for (const auto& element : store.items()) {
        auto* group = element.dictionary();
        // Stands in for an element that is not a dictionary, so it still gets a section, with an
        // empty title and no rows. Skipping it would shift the section numbers of later groups
        // away from their positions in the store.
        platform::Dictionary none;
        const auto& record = group ? *group : none;
        auto title = std::string(recordText(record, "title"));
        auto header = makeHeaderView(title, groupIndex);
        if (auto* menu = dynamic_cast<platform::Control*>(headerPartWithTag(*header, kMenuTag))) {
            // The header owns the button and the button owns this action, so a strong reference to
            // the screen here would form a cycle.
            menu->addAction(platform::kControlEventTouchUpInside, [weak](platform::Control& sender) {
                if (auto screen = startPageScreenOf(weak))
                    screen->groupAction(sender);
            });
        }
        auto section = addSection(title, header);
        if (auto* tiles = tilesOf(record)) {
            for (const auto& tileValue : *tiles) {
                auto* tile = tileValue.dictionary();
                if (!tile)
                    continue;
                auto icon = tileIcon(store, *tile);
                if (!icon)
                    icon = bookmarkIcon(bookmarkLabel(*tile), *tile);
                BookmarkCell::Options options { .showDetail = settings.showBookmarkDetails(), .bordered = true,
                    .alternativeLayout = true, .hostDisplayMode = settings.displayIDN2(), .icon = icon };
                auto cell = BookmarkCell::make(std::string(recordText(*tile, "title")), platform::URL::create(recordText(*tile, "url")),
                    std::nullopt, options,
                    [weak, tile = *tile, groupIndex](bool edit) {
                        // The tile is captured as a copy, so the callback does not depend on a
                        // store record that may have changed since the cell was made. The edit
                        // request counts only while the table is in edit mode.
                        auto screen = startPageScreenOf(weak);
                        if (edit && screen && screen->isEditing())
                            screen->edit(tile, groupIndex);
                    },
                    [weak](const WebURL& address) {
                        if (auto screen = startPageScreenOf(weak))
                            screen->open(address);
                    });
                cell->setMovable(true);
                // The tile is looked up by its id at the moment of deletion, since earlier moves
                // or deletions may have changed its position after the cell was built. If the
                // user, the group or the id is no longer found, nothing is removed.
                cell->setDeleteHandler([weak, id = std::string(recordText(*tile, "id")), groupIndex] {
                    auto screen = startPageScreenOf(weak);
                    auto* owner = screen ? screen->user() : nullptr;
                    if (!owner)
                        return;
                    auto& store = owner->quickstarter();
                    auto group = store.groupAt(groupIndex);
                    auto* tiles = group ? tilesOf(*group) : nullptr;
                    if (auto position = tiles ? indexOfItemWithId(*tiles, id) : std::nullopt)
                        store.removeTile(*position, groupIndex);
                });
                addCell(cell, section);
            }
        }
        ++groupIndex;
    }
}

std::optional<TableViewController::BarItems> QuickstarterViewController::rightBarItems()
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    // The item is made once and kept, and addAction gets this same object as the sender to present
    // the menu from. The screen owns the item and the item owns the callback, hence the weak
    // capture.
    if (!m_addItem) {
        m_addItem = platform::BarButtonItem::makeSystem(
            platform::BarButtonItem::SystemItem::Add, "addAction:", [weak](platform::BarButtonItem&) {
                if (auto screen = startPageScreenOf(weak))
                    screen->addAction(screen->m_addItem);
            });
    }
    return BarItems { m_addItem };
}

void QuickstarterViewController::rebuild() { reloadSections(); }

void QuickstarterViewController::open(const WebURL& address)
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    // The handler runs from the dismissal's completion, so the page opens after this screen has
    // been dismissed. The address is copied because the reference belongs to the caller and may
    // not last that long.
    dismiss(true, [weak, address] {
        auto screen = startPageScreenOf(weak);
        if (screen && screen->m_openURLHandler)
            screen->m_openURLHandler(address);
    });
}

// Needs a navigation controller to push onto, and does nothing without one. The edit screen gets a
// callback that rebuilds the list, so the rows take up what was changed.
void QuickstarterViewController::edit(const platform::Dictionary& tile, int groupIndex)
{
    auto* owner = user();
    auto* navigation = navigationController();
    if (!owner || !navigation)
        return;
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    navigation->pushViewController(std::make_shared<QuickstarterEditViewController>(*owner, tile, groupIndex, [weak] {
        if (auto screen = startPageScreenOf(weak))
            screen->rebuild();
    }));
}

void QuickstarterViewController::didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>&)
{
    // Rows map to tile positions and sections to group indexes: dragging the third row of the
    // first section to the top of the second calls moveTile(2, 0, 0, 1). Nothing is rebuilt here.
    if (auto* owner = user())
        owner->quickstarter().moveTile(from.row, from.section, to.row, to.section);
}

void QuickstarterViewController::moveRowInto(IndexPath from, IndexPath to)
{
    if (auto* owner = user())
        owner->quickstarter().moveTile(from.row, from.section, to.row, to.section);
}

std::optional<std::string> QuickstarterViewController::dragWebURL(IndexPath path)
{
    auto* owner = user();
    auto tile = owner ? owner->quickstarter().tileWithImage(path.row, path.section).tile : std::nullopt;
    auto* url = tile ? platform::find(*tile, "url") : nullptr;
    // Gives no link for a missing user or tile, or for an address that is absent, not a string or
    // not parsable. The parse is tested here so that the result below can be dereferenced.
    if (!url || !url->string() || !platform::URL::create(*url->string()))
        return std::nullopt;
    return platform::URL::create(*url->string())->absoluteString();
}

void QuickstarterViewController::dropURLAt(const std::string& url, const std::optional<std::string>& title, IndexPath path)
{
    auto* owner = user();
    auto address = WebURL::create(url);
    // Text that does not form an address is ignored. The row and section of the drop become the
    // new tile's position and group.
    if (owner && address)
        owner->quickstarter().addPage(address->url(), title, path.row, false, path.section, false);
}

std::vector<platform::Dictionary> QuickstarterViewController::addMenuEntries() const
{
    auto entry = [](std::string_view key, std::string_view icon) {
        return platform::Dictionary { { "title", platform::Value(localizedString(key)) }, { "icon", platform::Value(icon) } };
    };
    std::vector<platform::Dictionary> entries { entry("AddPageFromTab", "globe"), entry("AddGroup", "folder.badge.plus") };
    auto* owner = user();
    if (owner && owner->quickstarter().userBackupDates()) {
        // The empty record is the divider. It comes after the two fixed entries, so their
        // positions stay 0 and 1 whether or not the restore entry is shown.
        entries.emplace_back();
        entries.push_back(entry("RestoreBackup", "arrow.uturn.backward.circle"));
    }
    return entries;
}

void QuickstarterViewController::addAction(std::shared_ptr<platform::BarButtonItem> sender)
{
    std::vector<PopupItem> items;
    for (const auto& record : addMenuEntries())
        items.push_back(PopupItem::fromDictionary(record));
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, sender, std::nullopt, *this, -1,
        [weak](int row, std::optional<int>) {
            if (auto screen = startPageScreenOf(weak))
                screen->performAddMenuChoice(row);
        });
}

void QuickstarterViewController::performAddMenuChoice(int index)
{
    auto* owner = user();
    if (!owner)
        return;
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    if (index == static_cast<int>(TileAddChoice::pageFromTab)) {
        // The page comes from the active tab of the pane this screen belongs to; without a pane or
        // an active tab the choice does nothing.
        auto* pane = browserViewController(static_cast<platform::ViewController&>(*this));
        auto* tab = pane ? pane->activeCommandTab() : nullptr;
        if (!tab)
            return;
        owner->quickstarter().addPageInteractive(*tab, this, [weak] {
            if (auto screen = startPageScreenOf(weak))
                screen->rebuild();
        });
        return;
    }
    if (index == static_cast<int>(TileAddChoice::group)) {
        AlertController::askForText(localizedString("Quickstarter"), localizedString("NameOfGroup"), std::nullopt, false, true,
            this, [weak](bool ok, std::optional<std::string> text) {
                auto screen = startPageScreenOf(weak);
                // A cancelled dialog or an empty name adds no group, and the screen or its user
                // may have gone while the dialog was open.
                if (!ok || !text || text->empty() || !screen || !screen->user())
                    return;
                screen->user()->quickstarter().addGroup(std::move(*text), std::nullopt);
                screen->rebuild();
            });
        return;
    }
    // Every index other than the two above ends up here, so a new menu entry needs its own branch
    // before this call.
    chooseBackup();
}

void QuickstarterViewController::chooseBackup()
{
    // Relies on a user being present, which performAddMenuChoice has checked before calling.
    auto dates = user()->quickstarter().userBackupDates().value_or(std::vector<std::string> {});
    // Counted before the delete entry is appended, so the count is also that entry's index. With
    // three backups, choices 0 to 2 restore and choice 3 deletes; with none, choice 0 deletes. The
    // choice goes to the store as a position, so the dates must stay in the store's order.
    auto backups = static_cast<int>(dates.size());
    dates.push_back(localizedString("DeleteBackup"));
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    AlertController::choose(localizedString("Backup"), localizedString("BookmarkRestoreMessage"), std::move(dates), true, this,
        [weak, backups](std::optional<int> choice) {
            auto screen = startPageScreenOf(weak);
            if (!choice || !screen || !screen->user())
                return;
            auto& store = screen->user()->quickstarter();
            if (*choice < backups) {
                store.restoreUserBackup(*choice);
                screen->rebuild();
                return;
            }
            // Deleting takes a second confirmation, and the screen and user are checked again
            // because both may go while it is open.
            AlertController::confirm(localizedString("Delete"), localizedString("DeleteDataDescription"), screen.get(),
                [weak](bool ok) {
                    auto screen = startPageScreenOf(weak);
                    if (ok && screen && screen->user())
                        screen->user()->quickstarter().removeUserBackups();
                });
        });
}

void QuickstarterViewController::groupAction(platform::View& sender)
{
    auto* owner = user();
    // The button must stay a direct child of the header: the superview's tag is taken as the group
    // index, and a view placed between them would supply its own tag instead.
    auto* header = sender.superview();
    if (!owner || !header)
        return;
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    auto anchor = std::dynamic_pointer_cast<platform::View>(sender.weak_from_this().lock());
    presentQuickstarterGroupMenu(*owner, header->tag(), anchor, 0, 0, true, *this, [weak](bool changed) {
        auto screen = startPageScreenOf(weak);
        if (changed && screen)
            screen->rebuild();
    });
}

} // namespace vu
