/*
 * Shows one folder of the user's reading list and carries edits back to it. Rows run opposite to
 * the stored order, so each path between table and list converts the row: entryAtRow for reading,
 * didMoveRow for moves and dropURLAt for drops. m_readType selects the folder for all of them; it
 * starts from the user's setting and typeAction changes both. The list's change notification, the
 * folder switch and a successful add all end in reloadSections.
 */
#include "screens/bookmarks/ReadingListViewController.h"

#include "foundation/url/WebURL.h"
#include "models/bookmarks/BookmarkItems.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "ui/tables/ReadingListCell.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

namespace {

    std::shared_ptr<ReadingListViewController> readingListScreenOf(const std::weak_ptr<platform::Responder>& weak)
    {
        return std::dynamic_pointer_cast<ReadingListViewController>(weak.lock());
    }

} // namespace

ReadingListViewController::ReadingListViewController(User& user, AddPageHandler addPage, OpenURLHandler open)
    : TableViewController(platform::TableViewStyle::Plain)
    , m_readType(user.settings().readingListBookmarkType())
    , m_openURLHandler(std::move(open))
    , m_addPageHandler(std::move(addPage))
{
    setTitle(localizedString("ReadingList"));
    setUser(&user);
    setSupportsSearch(true);
    // The callback holds a plain this, so the registration must not outlive the screen; the token
    // is therefore kept as a member.
    m_changeObserver = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(ReadingList::kReadingListHasChanged), [this](const platform::Notification&) { reloadSections(); });
}

// Defined here because the header only forward-declares ObserverToken, and a unique_ptr needs the
// complete type to destroy it.
ReadingListViewController::~ReadingListViewController() = default;

ReadingList* ReadingListViewController::list() const { return user() ? &user()->readingList() : nullptr; }

int ReadingListViewController::entryCount() const { return list() ? list()->itemCount(m_readType) : 0; }

// With 5 entries, row 0 reads entry 4, the newest, and row 4 reads entry 0. Without a user there
// is no list and the result is empty.
std::optional<platform::Dictionary> ReadingListViewController::entryAtRow(int row) const
{
    auto* entries = list();
    return entries ? entries->itemAt(entryCount() - 1 - row, m_readType) : std::nullopt;
}

void ReadingListViewController::configure() { setOptimalPreferredWidth(kPreferredWidth); }

void ReadingListViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    bool draggable = user() && user()->settings().boolForKey("supportDragForBookmarks");
    setDragAndDrop(draggable, draggable);
}

void ReadingListViewController::buildSections()
{
    // While the list's records are still awaited, no rows are added.
    if (waitsForRecords(list()))
        return;
    int count = entryCount();
    if (count == 0)
        return;
    // Three entries are built at once; a fourth makes the whole folder lazy, and makeLazyCell is
    // then called by the table instead of the loop below.
    if (count > kImmediateEntries) {
        addLazyCells(count, 0);
        return;
    }
    for (int row = 0; row < count; ++row) {
        if (auto cell = makeLazyCell({ 0, row }))
            addCell(cell, 0);
    }
}

// Serves both the immediate and the lazy path. It returns null when the row has no entry or the
// entry's address does not parse, and buildSections skips such a row.
std::shared_ptr<TableViewCell> ReadingListViewController::makeLazyCell(IndexPath path)
{
    auto entry = entryAtRow(path.row);
    auto url = entry ? platform::URL::create(nodeText(*entry, "url")) : std::nullopt;
    if (!url)
        return nullptr;
    // user() cannot be null here: entryAtRow returns an entry only if list() found a user.
    auto& settings = user()->settings();
    auto* summary = platform::find(*entry, "summary");
    // Later actions identify the entry by id, since its row shifts whenever entries are added,
    // moved or removed.
    auto id = std::string(nodeText(*entry, "id"));
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    auto cell = ReadingListCell::make(std::string(nodeText(*entry, "title")), std::move(*url),
        summary && summary->string() ? std::optional(*summary->string()) : std::nullopt, settings.displayIDN2(),
        settings.showBookmarkDetails(), m_readType == ReadingList::Folder::read, [weak, id](const WebURL& address) {
            if (auto screen = readingListScreenOf(weak))
                screen->open(id, address);
        });
    cell->setMovable(true);
    // The folder is captured when the cell is made, so a delete goes to the folder the cell came
    // from even if the switch has moved on.
    cell->setDeleteHandler([weak, id, folder = m_readType] {
        auto screen = readingListScreenOf(weak);
        if (auto* entries = screen ? screen->list() : nullptr)
            entries->removeItemWithId(id, folder);
    });
    return cell;
}

void ReadingListViewController::open(const std::string& id, const WebURL& address)
{
    // Marking comes before the dismissal and does not depend on its callback or on a handler being
    // set.
    if (auto* entries = list())
        entries->markAsRead(id);
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    dismiss(true, [weak, address] {
        auto screen = readingListScreenOf(weak);
        if (screen && screen->m_openURLHandler)
            screen->m_openURLHandler(address);
    });
}

std::optional<TableViewController::BarItems> ReadingListViewController::rightBarItems()
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    // Both items are created on the first call and reused afterwards, so the switch keeps its
    // state and typeSwitch() keeps returning the same control.
    if (!m_addItem) {
        m_addItem = platform::BarButtonItem::makeSystem(
            platform::BarButtonItem::SystemItem::Add, "addPageAction:", [weak](platform::BarButtonItem&) {
                if (auto screen = readingListScreenOf(weak))
                    screen->addPageAction();
            });
        m_addItem->setAccessibilityLabel(localizedString("Add"));
    }
    if (!m_typeItem) {
        m_typeSwitch = std::make_shared<platform::SegmentedControl>(
            std::vector<std::string> { localizedString("Unread"), localizedString("Read") });
        // The cast requires the Folder values to match the order of the segments, unread first and
        // read second.
        m_typeSwitch->setSelectedSegmentIndex(static_cast<int>(m_readType));
        m_typeSwitch->addAction(platform::kControlEventValueChanged, [weak](platform::Control& control) {
            auto screen = readingListScreenOf(weak);
            if (auto* segments = dynamic_cast<platform::SegmentedControl*>(&control); screen && segments)
                screen->typeAction(segments->selectedSegmentIndex());
        });
        m_typeItem = platform::BarButtonItem::make(std::nullopt, nullptr, platform::BarButtonItem::Style::Plain, "typeAction:", {});
        m_typeItem->setCustomView(m_typeSwitch);
    }
    return BarItems { m_addItem, m_typeItem };
}

// Segment 1 means read and any other value means unread; the setting is stored as 1 or 0 to match,
// and the constructor starts the next screen from it.
void ReadingListViewController::typeAction(int segment)
{
    m_readType = segment == 1 ? ReadingList::Folder::read : ReadingList::Folder::unread;
    if (auto* owner = user())
        owner->settings().setValue(platform::Value(static_cast<std::int64_t>(segment == 1 ? 1 : 0)), "readingListBookmarkType");
    // The framework's rebuild keeps an active search and the selection.
    reloadSections();
}

void ReadingListViewController::addPageAction()
{
    // The handler's result decides: false, or no handler at all, leaves the table as it is.
    if (m_addPageHandler && m_addPageHandler())
        reloadSections();
}

std::optional<std::string> ReadingListViewController::dragWebURL(IndexPath path)
{
    auto entry = entryAtRow(path.row);
    auto url = entry ? platform::URL::create(nodeText(*entry, "url")) : std::nullopt;
    return url ? std::optional(url->absoluteString()) : std::nullopt;
}

void ReadingListViewController::didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>&)
{
    // Both ends are mirrored with the same count, as a move does not change it: with 5 entries,
    // dragging row 0 to row 2 moves entry 4 to position 2.
    int count = entryCount();
    if (auto* entries = list())
        entries->moveItem(count - 1 - from.row, count - 1 - to.row, m_readType);
}

void ReadingListViewController::dropURLAt(const std::string& url, const std::optional<std::string>& title, IndexPath path)
{
    auto* entries = list();
    if (!entries)
        return;
    // The position is count − row, without the − 1 used elsewhere, because the folder grows by
    // one. With 5 entries, a drop at row 0 gives position 5, the last of the 6 and so the top row.
    entries->addPage({ .url = url, .title = title, .folder = m_readType, .position = entryCount() - path.row, .lookUp = false });
}

} // namespace vu
