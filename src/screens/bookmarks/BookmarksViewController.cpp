#include "screens/bookmarks/BookmarksViewController.h"

#include "foundation/url/WebURL.h"
#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "screens/bookmarks/BookmarksEditViewController.h"
#include "models/bookmarks/History.h"
#include "screens/bookmarks/HistoryDayViewController.h"
#include "models/bookmarks/ListScreenOpening.h"
#include "ui/shell/CommandScreenMakers.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "ui/controls/SeparatorCell.h"
#include "ui/tables/BookmarkCell.h"
#include "ui/tables/ColorLabelSelectionCell.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <cctype>

namespace vu {

namespace {

    constexpr std::string_view kChangeNotice = "bookmarksHaveChanged";

    std::shared_ptr<BookmarksViewController> bookmarksScreenOf(const std::weak_ptr<platform::Responder>& weak)
    {
        return std::dynamic_pointer_cast<BookmarksViewController>(weak.lock());
    }

    std::string lowerCasedText(std::string_view text)
    {
        std::string lower(text);
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower;
    }

    std::optional<std::string> nodeString(const platform::Dictionary& node, std::string_view key)
    {
        auto* value = platform::find(node, key);
        return value && value->string() ? std::optional(*value->string()) : std::nullopt;
    }

    // The id of a folder as the screens name it: "" for a folder whose id is not a text.
    std::optional<std::string> folderIdOf(const platform::Dictionary* folder)
    {
        if (!folder)
            return std::nullopt;
        return nodeString(*folder, "id").value_or("");
    }

} // namespace

BookmarksViewController::BookmarksViewController(User& user, Options options, AddPageHandler addPage, OpenURLHandler open)
    : TableViewController(platform::TableViewStyle::Plain)
    , m_folderId(std::move(options.folderId))
    , m_openURLHandler(std::move(open))
    , m_addToReadingListHandler(std::move(addPage))
    , m_readOnly(options.readOnly || !user.canEditBookmarks())
    , m_isRootFolder(options.isRootFolder)
    , m_isFavoritesFolder(options.isFavoritesFolder)
{
    setTitle(options.title.value_or(localizedString("Bookmarks")));
    setStandardNavigationBarAppearance(true);
    setCanSelectCellsDuringEditing(true);
    setUser(&user);
    if (options.defaultSearchTerm && !options.defaultSearchTerm->empty())
        m_defaultSearchTerm = std::move(options.defaultSearchTerm);
    if (!isContainer())
        setSupportsSearch(true);
    // Refreshes a smart folder's collected children each time one of its screens is made. The top
    // level is no smart folder: bookmarks still read on a worker are not waited for to say so.
    m_isSmartFolder = (m_folderId || user.bookmarks().isLoaded()) && user.bookmarks().updateSmartFolder(m_folderId);
    m_hasBarButtons = !m_readOnly && !isContainer() && !m_isSmartFolder;
    m_changeObserver = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kChangeNotice), [this](const platform::Notification&) { reloadAfterChange(); });
}

BookmarksViewController::~BookmarksViewController() = default;

Bookmarks* BookmarksViewController::store() const { return user() ? &user()->bookmarks() : nullptr; }

// MARK: The container

const std::vector<BookmarksViewController::ContainerRow>& BookmarksViewController::containerContent()
{
    if (m_containerContent)
        return *m_containerContent;
    std::vector<ContainerRow> rows { { ToolbarItemType::bookmarks, "_b", localizedString("Bookmarks") } };
    if (auto* owner = user()) {
        auto& settings = owner->settings();
        if (settings.boolForKey("addQuickstarterToBookmarks"))
            rows.push_back({ ToolbarItemType::quickstarter, "_q", localizedString("Quickstarter") });
        if (settings.boolForKey("addHistoryToBookmarks"))
            rows.push_back({ ToolbarItemType::history, "_h", localizedString("History") });
        if (settings.boolForKey("addReadinglistToBookmarks"))
            rows.push_back({ ToolbarItemType::readingList, "_r", localizedString("ReadingList") });
        if (settings.boolForKey("addHomepageToBookmarks")) {
            rows.push_back({ ToolbarItemType::separatorLine, "", "" });
            rows.push_back({ ToolbarItemType::homepage, "", localizedString("Homepage") });
        }
    }
    if (rows.size() == 1)
        rows.clear();
    m_containerContent = std::move(rows);
    return *m_containerContent;
}

bool BookmarksViewController::isContainer() { return !m_folderId && !containerContent().empty(); }

std::shared_ptr<TableViewCell> BookmarksViewController::makeContainerCell(const ContainerRow& row)
{
    auto* owner = user();
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    auto open = [weak](const WebURL& address) {
        if (auto screen = bookmarksScreenOf(weak))
            screen->open(address);
    };
    BookmarkCell::Options options { .hostDisplayMode = owner ? owner->settings().displayIDN2() : 2 };
    switch (row.kind) {
    case ToolbarItemType::separatorLine: {
        auto cell = std::make_shared<SeparatorCell>();
        cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(platform::Color::systemGray4());
        cell->contentView().setBackgroundColor(platform::Color::systemGray4());
        cell->setSeparatorInset({});
        return cell;
    }
    case ToolbarItemType::homepage: {
        options.showDetail = owner && owner->settings().showBookmarkDetails();
        options.icon = platform::Image::systemImage("bookmark");
        auto address = owner ? platform::URL::create(owner->settings().homePage()) : std::nullopt;
        return BookmarkCell::make(row.title, std::move(address), std::nullopt, options, {}, open);
    }
    default: {
        options.icon = platform::Image::systemImage("folder");
        auto cell = BookmarkCell::make(row.title, std::nullopt, std::nullopt, options, [weak, row](bool) {
            if (auto screen = bookmarksScreenOf(weak))
                screen->openContainerRow(row);
        }, open);
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    }
}

void BookmarksViewController::openContainerRow(const ContainerRow& row)
{
    auto* owner = user();
    if (!owner)
        return;
    auto& makers = commandScreenMakers();
    switch (row.kind) {
    case ToolbarItemType::bookmarks: {
        auto rootId = folderIdOf(owner->bookmarks().nodeWithId(std::nullopt));
        auto screen = makeFolderScreen({ .folderId = rootId, .isRootFolder = true }, childOpenHandler());
        pushChild(screen, rootId.value_or("_b"));
        return;
    }
    case ToolbarItemType::history:
        if (makers.history)
            pushChild(makers.history(*owner, childOpenHandler()), "_h");
        return;
    case ToolbarItemType::quickstarter:
        if (makers.quickstarter)
            pushChild(makers.quickstarter(*owner, childOpenHandler()), "_q");
        return;
    case ToolbarItemType::readingList:
        if (makers.readingList)
            pushChild(makers.readingList(*owner, m_addToReadingListHandler, childOpenHandler()), "_r");
        return;
    default:
        return;
    }
}

// MARK: Rows

void BookmarksViewController::configure()
{
    if (!m_readOnly)
        setScrollPositionId(std::string(m_isFavoritesFolder ? "favorites" : "bookmarks"));
    setOptimalPreferredWidth(kPreferredWidth);
}

void BookmarksViewController::buildSections()
{
    if (isContainer()) {
        for (const auto& row : containerContent())
            addCell(makeContainerCell(row), 0);
        return;
    }
    m_bookmarks.reset();
    auto* bookmarks = store();
    if (waitsForRecords(bookmarks))
        return;
    auto* folder = bookmarks ? bookmarks->nodeWithId(m_folderId) : nullptr;
    if (auto* childs = folder ? childsOf(*folder) : nullptr)
        m_bookmarks = *childs;
    if (!m_bookmarks)
        return;
    int count = static_cast<int>(m_bookmarks->size());
    int immediate = std::min(count, kImmediateCells);
    for (int row = 0; row < immediate; ++row)
        addCell(makeCell(row), 0);
    if (count > immediate)
        addLazyCells(count - immediate, 0);
}

std::shared_ptr<TableViewCell> BookmarksViewController::makeLazyCell(IndexPath path) { return makeCell(path.row); }

const platform::Dictionary* BookmarksViewController::nodeAt(int row) const
{
    if (!m_bookmarks || row < 0 || row >= static_cast<int>(m_bookmarks->size()))
        return nullptr;
    return (*m_bookmarks)[static_cast<std::size_t>(row)].dictionary();
}

std::shared_ptr<TableViewCell> BookmarksViewController::makeCell(int row)
{
    auto* node = nodeAt(row);
    if (!node)
        return std::make_shared<TableViewCell>();
    if (isSeparator(*node))
        return SeparatorCell::make();
    auto* owner = user();
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    auto label = bookmarkLabel(*node);
    BookmarkCell::Options options { .hostDisplayMode = owner ? owner->settings().displayIDN2() : 2,
        .icon = bookmarkIcon(label, *node),
        .iconTint = colorLabelColor(static_cast<int>(label)) };
    auto select = [weak, node = *node](bool editing) {
        if (auto screen = bookmarksScreenOf(weak))
            screen->selectNode(node, editing);
    };
    auto open = [weak](const WebURL& address) {
        if (auto screen = bookmarksScreenOf(weak))
            screen->open(address);
    };
    std::shared_ptr<BookmarkCell> cell;
    auto title = std::string(nodeText(*node, "title"));
    if (hasChilds(*node)) {
        auto* childs = childsOf(*node);
        cell = BookmarkCell::make(title, std::nullopt, childs ? std::optional(*childs) : std::nullopt, options, select, open);
        cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
        options.showDetail = owner && owner->settings().showBookmarkDetails();
        cell = BookmarkCell::make(title, platform::URL::create(nodeText(*node, "url")), std::nullopt, options, select, open);
    }
    if (!m_readOnly && !m_isSmartFolder) {
        cell->setMovable(true);
        cell->setDeleteHandler([weak, node = *node] {
            auto screen = bookmarksScreenOf(weak);
            if (auto* bookmarks = screen ? screen->store() : nullptr)
                bookmarks->removeItem(node, screen->m_folderId);
        });
    }
    return cell;
}

// MARK: Opening

void BookmarksViewController::open(const WebURL& address) { openFromListScreen(*this, address, m_openURLHandler); }

BookmarksViewController::OpenURLHandler BookmarksViewController::childOpenHandler()
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    return [weak](const WebURL& address) {
        if (auto screen = bookmarksScreenOf(weak))
            screen->open(address);
    };
}

std::shared_ptr<BookmarksViewController> BookmarksViewController::makeFolderScreen(Options options, OpenURLHandler open)
{
    options.readOnly = m_readOnly;
    options.isFavoritesFolder = m_isFavoritesFolder;
    return std::make_shared<BookmarksViewController>(*user(), std::move(options), m_addToReadingListHandler, std::move(open));
}

void BookmarksViewController::selectNode(const platform::Dictionary& node, bool editing)
{
    auto* bookmarks = store();
    if (!bookmarks)
        return;
    if (editing) {
        auto* navigation = navigationController();
        if (!navigation)
            return;
        auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
        auto editor = std::make_shared<BookmarksEditViewController>(*user(), node, m_folderId, [weak] {
            if (auto screen = bookmarksScreenOf(weak))
                screen->reloadSections();
        });
        if (!m_readOnly)
            bookmarks->pushNavigationEntry("", m_folderId, m_isFavoritesFolder);
        navigation->pushViewController(editor, true);
        return;
    }
    if (!hasChilds(node))
        return;
    std::optional<std::string> searchTerm;
    if (isSearching() && searchController())
        searchTerm = searchController()->searchBar().text();
    auto child = makeFolderScreen({ .folderId = nodeString(node, "id"), .title = nodeString(node, "title"),
                                      .defaultSearchTerm = std::move(searchTerm) },
        childOpenHandler());
    pushChild(child, std::string(nodeText(node, "id")));
}

void BookmarksViewController::pushChild(std::shared_ptr<platform::ViewController> screen, const std::string& entry)
{
    auto* navigation = navigationController();
    if (!screen || !navigation)
        return;
    if (!m_readOnly && store())
        store()->pushNavigationEntry(entry, m_folderId, m_isFavoritesFolder);
    navigation->pushViewController(std::move(screen), true);
}

void BookmarksViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    bool draggable = !isContainer() && user() && user()->settings().boolForKey("supportDragForBookmarks");
    setDragAndDrop(draggable, draggable);
    startDefaultSearch();
}

void BookmarksViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    trimNavigationStack();
    startDefaultSearch();
}

void BookmarksViewController::startDefaultSearch()
{
    // A pushed screen may be told it appears before its view (and its search bar) is loaded.
    if (!m_defaultSearchTerm || !searchController())
        return;
    startSearch(*m_defaultSearchTerm);
    m_defaultSearchTerm.reset();
}

// The stored path names the screens above the first one of the presentation. A screen that
// comes back to the top after the screens above it were closed drops their entries; it also
// drops entries a restored path could not show.
void BookmarksViewController::trimNavigationStack()
{
    auto* navigation = navigationController();
    auto* bookmarks = store();
    if (m_readOnly || !navigation || !bookmarks)
        return;
    const auto& screens = navigation->viewControllers();
    auto found = std::ranges::find_if(screens, [this](const auto& screen) { return screen.get() == this; });
    if (found == screens.end())
        return;
    auto depth = static_cast<std::size_t>(found - screens.begin());
    auto count = bookmarks->navigationStack(m_isFavoritesFolder).value_or(std::vector<std::string> {}).size();
    for (; count > depth; --count)
        bookmarks->popNavigationEntry(m_isFavoritesFolder);
}

// MARK: Restoring the path

std::optional<std::vector<std::shared_ptr<platform::ViewController>>> BookmarksViewController::defaultViewControllers()
{
    auto* owner = user();
    if (m_readOnly || (m_folderId && !m_isFavoritesFolder) || !owner)
        return std::nullopt;
    auto& bookmarks = owner->bookmarks();
    auto stack = bookmarks.navigationStack(m_isFavoritesFolder);
    if (!stack || stack->empty())
        return std::nullopt;
    auto& makers = commandScreenMakers();
    std::vector<std::shared_ptr<platform::ViewController>> screens { sharedController() };
    std::optional<std::string> current;
    if (m_isFavoritesFolder) {
        auto favorites = bookmarks.favoritesFolder();
        current = folderIdOf(favorites ? &*favorites : nullptr);
    } else {
        current = folderIdOf(bookmarks.nodeWithId(std::nullopt));
    }
    bool container = isContainer();
    bool firstFolder = true;
    bool pathBroken = false;
    auto folderScreen = [&](std::optional<std::string> id, std::optional<std::string> title) {
        bool isRoot = container && firstFolder;
        firstFolder = false;
        return makeFolderScreen({ .folderId = std::move(id), .title = std::move(title), .isRootFolder = isRoot }, m_openURLHandler);
    };
    for (const auto& entry : *stack) {
        if (entry == "_b") {
            screens.push_back(makeFolderScreen({ .folderId = "0", .title = title() }, m_openURLHandler));
        } else if (entry == "_h") {
            if (makers.history)
                screens.push_back(makers.history(*owner, m_openURLHandler));
            if (auto day = owner->history().defaultDayIndex())
                screens.push_back(std::make_shared<HistoryDayViewController>(owner, *day, m_openURLHandler));
        } else if (entry == "_r") {
            if (makers.readingList)
                screens.push_back(makers.readingList(*owner, m_addToReadingListHandler, m_openURLHandler));
        } else if (entry == "_q") {
            if (makers.quickstarter)
                screens.push_back(makers.quickstarter(*owner, m_openURLHandler));
        } else if (entry == "_fb") {
            if (makers.firefoxBookmarks)
                screens.push_back(makers.firefoxBookmarks(*owner, m_openURLHandler));
        } else if (entry == "_fh") {
            if (makers.firefoxHistory)
                screens.push_back(makers.firefoxHistory(*owner, m_openURLHandler));
        } else if (entry.starts_with("_")) {
            continue;
        } else if (!pathBroken) {
            // A folder gone since: the root stands in for it, and the folders that were below it
            // are left out rather than looked for from the root.
            current = bookmarks.resolveNavigationEntry(entry, current);
            if (current) {
                auto* folder = bookmarks.nodeWithId(current);
                auto folderTitle = folder ? nodeString(*folder, "title").value_or("") : localizedString("Bookmarks");
                screens.push_back(folderScreen(current, folderTitle));
            } else {
                pathBroken = true;
                if (firstFolder)
                    screens.push_back(folderScreen(std::nullopt, std::nullopt));
            }
        }
    }
    std::erase(screens, nullptr);
    return screens;
}

// MARK: Refreshing

void BookmarksViewController::reloadAfterChange()
{
    auto* bookmarks = store();
    if (!m_isRootFolder && m_folderId && (!bookmarks || !bookmarks->nodeWithId(m_folderId))) {
        if (auto* navigation = navigationController())
            navigation->popViewController(true);
        return;
    }
    if (m_isRootFolder && bookmarks) {
        m_folderId = folderIdOf(bookmarks->nodeWithId(std::nullopt));
    }
    reloadSections();
}

// MARK: Searching

bool BookmarksViewController::matchesSearch(std::string_view text, IndexPath path, TableViewCell* cell)
{
    if (!cell)
        return false;
    if (cell->matchesSearch(text))
        return true;
    if (cell->accessoryType() != platform::TableViewCellAccessoryType::DisclosureIndicator)
        return false;
    auto* node = nodeAt(path.row);
    return node && nodeMatches(*node, text);
}

bool BookmarksViewController::nodeMatches(const platform::Dictionary& node, std::string_view text) const
{
    if (isSeparator(node))
        return false;
    if (hasChilds(node)) {
        if (vu::isSmartFolder(node))
            return false;
        auto* childs = childsOf(node);
        return childs && std::ranges::any_of(*childs, [&](const platform::Value& child) {
            return child.dictionary() && nodeMatches(*child.dictionary(), text);
        });
    }
    if (lowerCasedText(nodeText(node, "title")).find(text) != std::string::npos)
        return true;
    return user() && user()->settings().showBookmarkDetails() && lowerCasedText(nodeText(node, "url")).find(text) != std::string::npos;
}

// MARK: Editing, dragging and dropping

bool BookmarksViewController::deleteNeedsConfirmation(IndexPath) { return true; }

bool BookmarksViewController::supportsMultiSelect() { return !m_readOnly && !m_isSmartFolder && !isContainer(); }

void BookmarksViewController::didMoveRow(IndexPath from, IndexPath to, const std::optional<std::string>&)
{
    auto* bookmarks = store();
    if (!bookmarks || m_readOnly || m_isSmartFolder)
        return;
    bookmarks->noteFolderChanged(m_folderId);
    bookmarks->moveChild(m_folderId, true, from.row, to.row);
}

std::optional<std::string> BookmarksViewController::dragWebURL(IndexPath path)
{
    auto* node = nodeAt(path.row);
    if (!node || hasChilds(*node))
        return std::nullopt;
    auto url = platform::URL::create(nodeText(*node, "url"));
    return url ? std::optional(url->absoluteString()) : std::nullopt;
}

bool BookmarksViewController::canDropInto(std::optional<IndexPath> path)
{
    auto* node = nodeAt(path ? path->row : 0);
    return node && hasChilds(*node) && !vu::isSmartFolder(*node) && !m_readOnly && !m_isSmartFolder;
}

void BookmarksViewController::moveRowInto(IndexPath from, IndexPath to)
{
    auto* bookmarks = store();
    auto* source = nodeAt(from.row);
    auto* destination = nodeAt(to.row);
    if (!bookmarks || !source || !destination || from.row == to.row || m_readOnly)
        return;
    auto destinationId = nodeString(*destination, "id");
    // Dropped onto itself (or, by id, into its own subtree): taking it out first would lose it.
    auto sourceId = std::string(nodeText(*source, "id"));
    if (!destinationId || *destinationId == sourceId)
        return;
    auto node = *source;
    if (!bookmarks->removeItem(node, m_folderId))
        return;
    if (!bookmarks->addItems(node, destinationId, std::nullopt, true))
        bookmarks->addItems(node, m_folderId, from.row, true);
}

void BookmarksViewController::dropURLInto(const std::string& url, const std::optional<std::string>& title, IndexPath path)
{
    auto* bookmarks = store();
    auto* destination = nodeAt(path.row);
    if (!bookmarks || !destination || m_readOnly)
        return;
    if (auto id = nodeString(*destination, "id"))
        bookmarks->addItems(makeBookmarkItem(url, title), id, std::nullopt, true);
}

void BookmarksViewController::dropURLAt(const std::string& url, const std::optional<std::string>& title, IndexPath path)
{
    auto* bookmarks = store();
    if (!bookmarks || m_readOnly || m_isSmartFolder)
        return;
    bookmarks->addItems(makeBookmarkItem(url, title), m_folderId, path.row, true);
}

} // namespace vu
