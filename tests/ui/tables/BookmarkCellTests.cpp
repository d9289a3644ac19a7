/*
 * Tests the rows of the bookmark and reading lists and the menu that a long press on them opens.
 * Cells are hosted in a screen and tapped through the driver; their open handler only records each
 * request in m_opened, so a test reads destination, title and address from there. Menus are
 * compared as lists of row texts. A derived fixture presents the menu directly, without a cell, to
 * try its options. The layout tests need no host: they give a row a frame, lay it out and compare
 * the frames of its parts.
 */
#include "CellHost.h"

#include "foundation/url/WebURL.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/SourcePaths.h"
#include "ui/tables/BookmarkCell.h"
#include "ui/tables/BookmarkContextualMenu.h"
#include "ui/tables/ReadingListCell.h"
#include "users/Settings.h"

namespace vu::test {
namespace {

// Needs an address that parses, as the result is dereferenced unchecked.
platform::URL url(std::string_view text) { return *platform::URL::create(text); }

platform::Array folderNodes()
{
    // A file that is missing or holds no array gives an empty list, so the test fails at its size
    // check and not on a bad dereference.
    auto nodes = platform::readPropertyListFile(fixturesDirectory() / "bookmarks" / "folder.plist");
    return nodes && nodes->array() ? *nodes->array() : platform::Array {};
}

// Nodes of `count` bookmarks.
platform::Array bookmarks(int count)
{
    platform::Array nodes;
    for (int i = 0; i < count; ++i)
        nodes.push_back(platform::Dictionary { { "title", "B" + std::to_string(i) }, { "url", "https://b" + std::to_string(i) + ".example/" } });
    return nodes;
}

class BookmarkCells : public CellHost {
protected:
    // Requests in the order they were made, from all cells and menus that got opener() as their
    // handler.
    std::vector<WebURL> m_opened;
    std::vector<bool> m_selected;
    BookmarkCell::OpenURLHandler opener()
    {
        // Captures the fixture, so the handler must not be called after the test has ended.
        return [this](const WebURL& request) { m_opened.push_back(request); };
    }
    std::vector<std::string> menuRows()
    {
        // Without a shown menu the list is empty, which a comparison then reports as a difference.
        auto* menu = shown<BookmarkContextualMenu>();
        std::vector<std::string> rows;
        if (!menu)
            return rows;
        // Reads the first section only. Separators are sorted out before the label is used and
        // appear as "-".
        for (auto& cell : menu->sections().at(0).cells)
            rows.push_back(cell->isSeparator() ? "-" : cell->label()->text().value_or(""));
        return rows;
    }
    // Taps a row of the shown menu, on screen or not.
    void tapMenuRow(std::string_view text)
    {
        auto* menu = shown<BookmarkContextualMenu>();
        // A failed ASSERT leaves only this helper; the test itself goes on.
        ASSERT_TRUE(menu);
        auto& cells = menu->sections().at(0).cells;
        for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
            // A row may have no label, so that is checked before its text is read.
            if (cells[row]->label() && cells[row]->label()->text() == text) {
                menu->tableView().userTapRow({ 0, row });
                m_driver->settle();
                // Leaves at once after the first match: the tap can close the menu, and cells
                // refers into it.
                return;
            }
        }
        ADD_FAILURE() << "no menu row " << text;
    }
    void longPress(platform::View& content)
    {
        // Rows with neither address nor children have no recogniser, so this catches a long press
        // on a row that cannot answer one.
        ASSERT_FALSE(content.gestureRecognizers().empty());
        auto& press = *content.gestureRecognizers().front();
        EXPECT_EQ(press.minimumPressDuration(), 0.4);
        // The recogniser is set to Began directly, without waiting; that is why the duration is
        // checked separately above. The menu opens at Began, so no end is sent.
        press.recognize({ 10, 10 }, platform::GestureRecognizer::State::Began);
        m_driver->settle();
    }
};

TEST_F(BookmarkCells, AnUntitledBookmarkShowsItsHostItsFileOrUnknown)
{
    // The title is empty in each case. A web address then shows its host, a file address its last
    // path component, and a row without an address the localized "Unknown".
    struct Case {
        std::optional<std::string> address;
        std::string shown;
    };
    for (auto& [address, shown] : { Case { "https://www.example.org/page", "www.example.org" }, Case { "file:///tmp/notes.html", "notes.html" },
             Case { std::nullopt, localizedString("Unknown") } }) {
        auto cell = BookmarkCell::make("", address ? std::optional(url(*address)) : std::nullopt, std::nullopt, {}, {}, {});
        EXPECT_EQ(cell->label()->text(), shown);
    }
}

TEST_F(BookmarkCells, TheDetailLineAndTheLongPressFollowWhatTheRowHolds)
{
    // The host is given in its Punycode form, and this display mode shows it as readable Unicode.
    auto page = BookmarkCell::make("Page", url("https://xn--bcher-kva.example/"), std::nullopt, { .showDetail = true, .hostDisplayMode = 1 }, {}, {});
    EXPECT_EQ(page->detail()->text(), "https://bücher.example/");
    EXPECT_EQ(page->contentView().gestureRecognizers().size(), 1u);

    auto folder = BookmarkCell::make("Folder", std::nullopt, bookmarks(2), { .showDetail = true }, {}, {});
    EXPECT_FALSE(folder->detail()->text()) << "a folder leaves the detail line as it is";
    // Neither an address nor children: there is nothing to make a menu of, so no long press is
    // installed.
    auto plain = BookmarkCell::make("Plain", std::nullopt, std::nullopt, {}, {}, {});
    EXPECT_TRUE(plain->contentView().gestureRecognizers().empty());
}

TEST_F(BookmarkCells, ATapOpensTheAddressWhereTheSettingOrTheOwnerSays)
{
    // An address goes to the open handler even where a select handler is present; a folder has
    // nothing to open and calls the select handler instead. The second row asks for a new tab by
    // its own option.
    std::vector<std::shared_ptr<TableViewCell>> cells {
        BookmarkCell::make("Page", url("https://example.org/"), std::nullopt, {}, [this](bool edit) { m_selected.push_back(edit); }, opener()),
        BookmarkCell::make("Group", url("https://example.net/"), std::nullopt, { .defaultDestination = URLDestionation::newTab }, {}, opener()),
        BookmarkCell::make("Folder", std::nullopt, bookmarks(1), {}, [this](bool edit) { m_selected.push_back(edit); }, opener()),
    };
    host<BookmarkCell>(cells);
    m_driver->tapRow("Page");
    // The cell already exists when the setting changes, so its second tap shows that the setting
    // is read at the time of the tap.
    m_user->settings().setValue(true, "openBookmarksInNewTabs");
    m_driver->tapRow("Page");
    // Turned off again, so that the new tab of "Group" can only come from that row's own option.
    m_user->settings().setValue(false, "openBookmarksInNewTabs");
    m_driver->tapRow("Group");
    m_driver->tapRow("Folder");
    // Has to be an ASSERT, because the entries are indexed below.
    ASSERT_EQ(m_opened.size(), 3u);
    EXPECT_EQ(m_opened[0].destination(), URLDestionation::currentTab);
    EXPECT_EQ(m_opened[0].title(), "Page");
    EXPECT_EQ(m_opened[1].destination(), URLDestionation::newTab);
    EXPECT_EQ(m_opened[2].destination(), URLDestionation::newTab);
    // The single false is from the folder's tap; both taps on "Page" went to the opener and left
    // the select handler alone.
    EXPECT_EQ(m_selected, std::vector<bool> { false });

    // Calls the cell directly with the editing flag set. The address is not opened this time: the
    // handler gets true and the number of requests stays at 3.
    cells[0]->select(*m_screen, true);
    EXPECT_EQ(m_selected, (std::vector<bool> { false, true })) << "a tap while editing asks to edit";
    EXPECT_EQ(m_opened.size(), 3u);
}

TEST_F(BookmarkCells, ALongPressOpensTheFolderOrAddressMenu)
{
    auto folder = host<BookmarkCell>(BookmarkCell::make("Folder", std::nullopt, bookmarks(12), {}, {}, opener()));
    longPress(folder->contentView());
    // Only steps below the 12 bookmarks are offered, and the last row covers them all. The cell's
    // menu for a folder has no edit row here.
    EXPECT_EQ(menuRows(), (std::vector<std::string> { "Open 5", "Open 10", "-", "Open All (12)" }));
    EXPECT_EQ(shown<BookmarkContextualMenu>()->title(), "Folder");
}

TEST_F(BookmarkCells, AListBeingEditedOffersNoMenu)
{
    auto cell = BookmarkCell::make("Folder", std::nullopt, bookmarks(12), {}, {}, opener());
    cell->setDeleteHandler([] { });
    auto folder = host<BookmarkCell>(cell);
    m_screen->setEditing(true, false);
    // Guards the test: a menu would be right on a list that is not being edited, so the
    // expectation below would mean nothing.
    ASSERT_TRUE(m_screen->isEditing());
    // The recogniser is still on the row, as the helper insists, so it is the handling of the
    // press that has to hold the menu back.
    longPress(folder->contentView());
    EXPECT_FALSE(shown<BookmarkContextualMenu>());
}

TEST_F(BookmarkCells, AReadingListRowOpensAndItsMenuIsAnAddressMenu)
{
    auto cell = host<ReadingListCell>(ReadingListCell::make("", url("file:///tmp/a.html"), std::nullopt, 0, false, true, opener()));
    ASSERT_TRUE(cell);
    // An empty title becomes a single space here; a bookmark row would show the file's name
    // instead.
    EXPECT_EQ(cell->label()->text(), " ");
    EXPECT_EQ(cell->bottomMarginConstraint()->constant(), -4);
    EXPECT_EQ(cell->iconView()->image()->name(), "bookmark");
    // The read-now button and the read mark stand in one row: they are told apart at a glance.
    auto readNow = cell->readNowButton()->image(platform::ControlState::Normal);
    ASSERT_TRUE(readNow);
    EXPECT_NE(readNow->iconName(), cell->iconView()->image()->iconName());
    // Unlike a bookmark row, this one opens its address even with the editing flag set. The row
    // and its button request the same address and differ in readNow().
    cell->select(*m_screen, true);
    m_driver->tap(*cell->readNowButton());
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_FALSE(m_opened[0].readNow());
    EXPECT_TRUE(m_opened[1].readNow());
    longPress(cell->contentView());
    auto rows = menuRows();
    // Looks for single rows and not the whole list: the menu must offer the QR code, a row of
    // address menus, and must not offer editing.
    EXPECT_NE(std::ranges::find(rows, localizedString("CreateQRCode")), rows.end());
    EXPECT_EQ(std::ranges::find(rows, localizedString("Edit")), rows.end());

    // Both flags are the other way round from the first row, and the bottom margin and the
    // bookmark icon change with them.
    auto shown = std::dynamic_pointer_cast<ReadingListCell>(ReadingListCell::make("T", url("https://a.example/"), std::nullopt, 0, true, false, {}));
    EXPECT_NE(shown->bottomMarginConstraint()->constant(), -4);
    EXPECT_EQ(shown->iconView()->image()->name(), "bookmark.fill");
}

// A row without the address line shows its title in the middle of the row, level with its icon,
// in both layouts (a folder of the bookmarks list, a tile of the start page's list).
TEST(AddressRows, ATitleAloneStandsLevelWithItsIcon)
{
    for (bool alternative : { false, true }) {
        SCOPED_TRACE(alternative);
        auto row = BookmarkCell::make("Bookmarks", std::nullopt, bookmarks(1),
            { .alternativeLayout = alternative, .icon = platform::Image::drawn({ 24, 24 }) }, {}, {});
        ASSERT_TRUE(row);
        row->setFrame({ {}, { 320, 52 } });
        // The row is not in a table, so layout has to be run by hand before any frame is read.
        row->layoutIfNeeded();
        auto title = row->label()->frame();
        auto icon = row->iconView()->frame();
        // A label with no height could still have the right middle, so the comparisons below need
        // this first.
        EXPECT_GT(title.height(), 0);
        EXPECT_DOUBLE_EQ(title.midY(), row->contentView().bounds().midY());
        EXPECT_DOUBLE_EQ(title.midY(), icon.midY());
    }
}

// A long title, address or summary is shortened (or wraps) inside its row: it ends at the row's
// margin, or before the read-now button of a reading-list row, instead of running past them.
TEST(AddressRows, LongTextsEndInsideTheRow)
{
    std::string longText(40, 'w');
    auto longURL = url("https://a-rather-long-host-name.example/with/a/long/path/to/a/page.html?and=a&query=too");
    auto bookmark = BookmarkCell::make(longText, longURL, std::nullopt, { .showDetail = true }, {}, {});
    // make() returns a more general pointer; a cell of another type would become null here and
    // stop at the ASSERT below.
    auto reading = std::dynamic_pointer_cast<ReadingListCell>(
        ReadingListCell::make(longText, longURL, longText + " " + longText, 0, true, false, {}));
    ASSERT_TRUE(bookmark && reading);
    struct Case {
        std::string name;
        TableViewCell& cell;
        std::vector<platform::Label*> texts;
        // The x position in the content view that no text may pass.
        double end;
    };
    bookmark->setFrame({ {}, { 320, 60 } });
    reading->setFrame({ {}, { 320, 120 } });
    // Must come before the cases are built, because they read the button's frame and the content's
    // width.
    for (auto* cell : { static_cast<TableViewCell*>(bookmark.get()), static_cast<TableViewCell*>(reading.get()) })
        cell->layoutIfNeeded();
    // The content's width less its right margin: a width of 320 with a margin of 16 would give
    // 304.
    auto marginEnd = [](TableViewCell& cell) { return cell.contentView().bounds().width() - cell.contentView().layoutMargins().right; };
    for (auto& [name, cell, texts, end] : {
             Case { "bookmark", *bookmark, { bookmark->label(), bookmark->detail() }, marginEnd(*bookmark) },
             Case { "reading list", *reading, { reading->label(), reading->urlLabel(), reading->summaryLabel() },
                 reading->readNowButton()->frame().minX() },
         }) {
        SCOPED_TRACE(name);
        // The limit itself has to lie inside the row, else texts could keep to it and still run
        // out.
        EXPECT_LE(end, cell.contentView().bounds().width());
        for (auto* text : texts) {
            ASSERT_TRUE(text);
            // A label squeezed to no width would pass the check of its end, so it is ruled out
            // first. The half point allowed below is for rounding.
            EXPECT_GT(text->frame().width(), 0) << text->text().value_or("");
            EXPECT_LE(text->frame().maxX(), end + 0.5) << text->text().value_or("");
        }
    }
}

class BookmarkMenu : public BookmarkCells {
protected:
    std::shared_ptr<BookmarkContextualMenu> open(std::optional<platform::URL> address, std::optional<platform::Array> childs,
        BookmarkContextualMenu::Options options, std::optional<std::string> id = std::nullopt)
    {
        // The menu needs a screen to be presented on. The first call hosts a row for that purpose,
        // and later calls in the same test use the same screen.
        if (!m_driver)
            host<TableViewCell>(std::make_shared<TextCell>("Anchor"));
        auto menu = BookmarkContextualMenu::present("Menu title", std::move(address), std::move(id), std::move(childs),
            std::monostate {}, *m_screen, {}, false, options, opener());
        // Counts dismissals over the whole test, however many menus it opens.
        menu->setDismissHandler([this] { ++m_dismissals; });
        m_driver->settle();
        return menu;
    }
    int m_dismissals { 0 };
};

TEST_F(BookmarkMenu, FoldersGetStepRowsUpToTwoHundred)
{
    struct Case {
        int count;
        std::vector<std::string> rows;
    };
    // Every step there is; 200 is the largest.
    std::vector<std::string> allSteps { "Open 5", "Open 10", "Open 25", "Open 50", "Open 75", "Open 100", "Open 150", "Open 200" };
    // "Open All" appears only if no step matches the count: 3 is below the first step and gets
    // that row alone, 5 is covered by "Open 5", and 12 gets two steps and the rest through "Open
    // All (12)".
    for (auto& [count, rows] : { Case { 3, { "-", "Open All (3)", "-", "Edit" } }, Case { 5, { "Open 5", "-", "Edit" } },
             Case { 12, { "Open 5", "Open 10", "-", "Open All (12)", "-", "Edit" } } }) {
        open(std::nullopt, bookmarks(count), { .hasEditOption = true });
        EXPECT_EQ(menuRows(), rows) << count;
        // Closes the menu before the next round, so that menuRows() reads the new one.
        m_screen->dismiss(false);
    }
    // At 200 the last step already opens everything. At 350 the rows are the same, so beyond 200
    // there is no row for all of them.
    for (int count : { 200, 350 }) {
        open(std::nullopt, bookmarks(count), { .hasEditOption = false });
        EXPECT_EQ(menuRows(), allSteps) << count;
        m_screen->dismiss(false);
    }
}

TEST_F(BookmarkMenu, AStepOpensItsBookmarksInOrderTheFirstInFront)
{
    // The result holds pairs of address and title in list order, with inner folders dissolved into
    // it; "Inner" comes second. A missing title stays empty, and addresses are not parsed at this
    // stage.
    auto flat = BookmarkContextualMenu::flattenBookmarks(folderNodes());
    ASSERT_EQ(flat.size(), 5u) << "separators, empty folders and nodes without address count for nothing";
    EXPECT_EQ(flat[1], (std::pair<std::string, std::string> { "https://two.example/", "Inner" }));
    EXPECT_EQ(flat[2].second, "");
    open(std::nullopt, folderNodes(), {});
    tapMenuRow("Open 5");
    EXPECT_FALSE(shown<BookmarkContextualMenu>());
    // All 5 flattened entries are within the step, but one address does not parse and makes no
    // request.
    ASSERT_EQ(m_opened.size(), 4u) << "an address that does not parse is skipped";
    EXPECT_EQ(m_opened[0].destination(), URLDestionation::newTab);
    EXPECT_EQ(m_opened[0].title(), "First");
    // Only the first request asks for a new tab in front; the others stay in the background, so
    // they do not cover it.
    for (std::size_t i = 1; i < m_opened.size(); ++i)
        EXPECT_EQ(m_opened[i].destination(), URLDestionation::backgroundTab);
    EXPECT_EQ(m_opened[3].absoluteString(), "https://four.example/");
}

TEST_F(BookmarkMenu, AnAddressMenuShowsTheRowsItsOptionsAllow)
{
    // With these options off, the three ways to open the address are left. Editing is not
    // mentioned because it is off unless asked for.
    BookmarkContextualMenu::Options none { .hasDownloadOption = false, .hasShareOption = false, .hasTwinOption = false, .hasQROption = false };
    open(url("https://example.org/"), std::nullopt, none);
    std::vector<std::string> openRows { localizedString("OpenInCurrentTab"), localizedString("OpenInTab"), localizedString("OpenInBackgroundTab") };
    EXPECT_EQ(menuRows(), openRows);
    m_screen->dismiss(false);

    auto editOnly = none;
    editOnly.hasEditOption = true;
    open(url("https://example.org/"), std::nullopt, editOnly, "bookmark-7");
    auto rows = openRows;
    rows.push_back("-");
    rows.push_back(localizedString("Edit"));
    EXPECT_EQ(menuRows(), rows);
    tapMenuRow(localizedString("Edit"));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].destination(), URLDestionation::editBookmark);
    // An edit request carries the bookmark's identifier in its title, where the opening rows below
    // carry the menu's title.
    EXPECT_EQ(m_opened[0].title(), "bookmark-7");

    open(url("https://example.org/"), std::nullopt, {});
    tapMenuRow(localizedString("OpenInTab"));
    EXPECT_EQ(m_opened.back().title(), "Menu title");
    EXPECT_EQ(m_opened.back().absoluteString(), "https://example.org/");
}

TEST_F(BookmarkMenu, TheCloseButtonClosesWithoutARequest)
{
    auto menu = open(url("https://example.org/"), std::nullopt, {});
    // The count is taken before the tap, so the test depends on the one dismissal that the button
    // causes.
    int dismissals = m_dismissals;
    menu->navigationItem().leftBarButtonItems().front()->tap();
    m_driver->settle();
    EXPECT_EQ(m_dismissals, dismissals + 1);
    EXPECT_TRUE(m_opened.empty());
}

} // namespace
} // namespace vu::test
