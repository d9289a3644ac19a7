/*
 * Drives a favourites toolbar button end to end: a fixture writes a bookmark tree with one
 * favourites folder, places a bar over it, and the tests compare what the bar shows with what the
 * folder holds. Edits reach the folder first and the bar later, through a "favoritesHaveChanged"
 * notice that comes out once the fake clock has moved. Dropped data takes another route and needs
 * the main run loop to be drained before results are checked. A pending flag on the button links
 * the two routes, so that a bar which has updated itself ignores the notice that follows.
 */
#include "screens/commands/toolbar/FavoritesBar.h"
#include "screens/bookmarks/BookmarkServices.h"
#include "models/bookmarks/Bookmarks.h"
#include "ui/shell/CommandScreenMakers.h"

#include "screens/commands/CommandsTestSupport.h"
#include "ui/controls/FavoriteBookmarks.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "support/SourcePaths.h"
#include "support/ui/ScreenDriver.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/DragSession.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/TypeIdentifier.h"

#include <fstream>
#include <iterator>
#include "platform/runloop/RunLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vu {
namespace {

using namespace std::chrono_literals;
using C = ToolbarItemType;
using platform::Dictionary;
using platform::Value;

// The id is built from the title before the title is moved, which holds because braced lists are
// evaluated left to right. bookmark("Mail") gets the id "b-Mail", so two entries with the same
// title would share an id.
Value bookmark(std::string title, std::string url = "https://example.org/")
{
    return Value(Dictionary { { "id", Value("b-" + title) }, { "title", Value(std::move(title)) }, { "url", Value(std::move(url)) } });
}

// A smart folder differs from a plain one just by having a "rules" key; its value can stay empty.
// The bar picks another title prefix for it.
Value folder(std::string title, bool smart = false)
{
    Dictionary entry { { "id", Value("f-" + title) }, { "title", Value(std::move(title)) }, { "childs", Value(platform::Array {}) } };
    if (smart)
        entry["rules"] = Value(Dictionary {});
    return Value(entry);
}

// The bar over the user's own bookmarks, whose favourites folder "fav" holds the entries.
class FavoritesBarTest : public test::CommandsTest {
protected:
    // These four entries are the starting rows that the tests address by number: 0 a bookmark, 1 a
    // folder, 2 a smart folder, 3 a separator, which is a bookmark whose title is "-".
    FavoritesBarTest()
    {
        registerBookmarkServices();
        setChildren({ bookmark("Mail"), folder("News"), folder("Recent", true), bookmark("-", "-") });
    }
    // The lookup and the screen makers are shared by the whole process, so they are reset here to
    // keep one test's registrations out of the next.
    ~FavoritesBarTest() override
    {
        FavoriteBookmarks::setLookup({});
        commandScreenMakers() = {};
    }

    Bookmarks& bookmarks() { return user().bookmarks(); }
    // Replaces the whole tree, not just the folder's contents: a root with the id "0" holding
    // "fav", which holds the given entries. Entries added earlier in a test are gone afterwards.
    void setChildren(platform::Array children)
    {
        Dictionary favorites { { "id", Value("fav") }, { "title", Value("Favourites") }, { "favorites", Value(true) },
            { "childs", Value(std::move(children)) } };
        bookmarks().setItems({ Value(Dictionary { { "id", Value("0") }, { "title", Value("Bookmarks") },
            { "childs", Value(platform::Array { Value(std::move(favorites)) }) } }) });
        bookmarks().noteFolderChanged(std::nullopt);
        // Lets the delayed change notice go out now. Left waiting, it would arrive at a later
        // clock step and be mistaken for the effect of whatever the test did in between.
        m_clock.advance(0.5s);
    }
    // Leaves the user with no bookmark tree at all, so "fav" can't be found and children() returns
    // an empty array.
    void removeFolder()
    {
        bookmarks().setItems({});
        bookmarks().noteFolderChanged(std::nullopt);
        m_clock.advance(0.5s);
    }
    // Returns a copy read afresh from the model. Changing it has no effect until it is handed to
    // setChildren(), and a copy taken before an edit doesn't show that edit.
    platform::Array children()
    {
        auto found = bookmarks().findItem("fav");
        return found ? *found->node.at("childs").array() : platform::Array {};
    }

    // The handlers are in place before the button enters the pane, and the layout pass at the end
    // means cells and frames can be queried on return. Every call adds another button to the same
    // pane, so a test that places several in turn has to remove the old one itself.
    std::shared_ptr<ToolbarButton> placedBar()
    {
        auto element = std::make_shared<ToolbarButton>(C::favorites);
        element->setWidth(600);
        element->setTapHandler([this](ToolbarElement&, platform::View& view, const std::optional<Dictionary>& item, bool flag) {
            m_taps.push_back({ &view, item, flag });
        });
        element->setLongPressHandler(
            [this](ToolbarElement&, platform::View& view, const std::optional<Dictionary>& item, std::optional<platform::Point> point) {
                m_presses.push_back({ &view, item, point });
            });
        m_pane->view().addSubview(element);
        element->setFrame({ { 0, 0 }, { 600, 40 } });
        element->layoutIfNeeded();
        return element;
    }

    // The cast is to a reference, so a button whose main control isn't a collection view throws
    // std::bad_cast here instead of returning something unusable.
    static platform::CollectionView& barOf(ToolbarButton& element)
    {
        return dynamic_cast<platform::CollectionView&>(*element.mainControl());
    }
    // Asks the data source for the cell instead of reading the one on screen, so a changed setting
    // shows up without a reload. The entry is looked up first: a row without one gives an empty
    // string and no cell is requested.
    std::string titleAt(ToolbarButton& element, int row)
    {
        auto cell = element.favoritesBar()->favoriteItem(row) ? barOf(element).dataSource()->cellForItem(barOf(element), { 0, row })
                                                             : nullptr;
        return cell ? dynamic_cast<platform::Label&>(*cell->contentView().viewWithTag(FavoritesBar::kTitleTag)).text().value_or("")
                    : "";
    }

    // The view is borrowed, not owned: it may be compared or used just as long as the button from
    // placedBar() is alive. The same holds for Press.
    struct Tap {
        platform::View* view;
        std::optional<Dictionary> item;
        bool flag;
    };
    struct Press {
        platform::View* view;
        std::optional<Dictionary> item;
        std::optional<platform::Point> point;
    };

    // Must stay declared before m_driver, whose initialiser takes the pane; members are
    // initialised in the order of declaration.
    std::shared_ptr<test::FakePane> m_pane = std::make_shared<test::FakePane>(&user());
    test::ScreenDriver m_driver { m_pane };
    std::vector<Tap> m_taps;
    std::vector<Press> m_presses;
};

TEST_F(FavoritesBarTest, ShowsTheEntriesWithTheirPrefixesAndWidths)
{
    auto element = placedBar();
    auto& bar = barOf(*element);
    EXPECT_EQ(bar.tag(), 14);
    EXPECT_EQ(bar.numberOfItems(0), 4);
    EXPECT_EQ(titleAt(*element, 0), "Mail");
    // The hollow square marks a folder and the filled one a smart folder. U+FE0E asks for the text
    // form of the symbol instead of an emoji, and U+2006 is a narrow space before the title.
    EXPECT_EQ(titleAt(*element, 1), "\u25AB\uFE0E\u2006News");
    EXPECT_EQ(titleAt(*element, 2), "\u25AA\uFE0E\u2006Recent");
    EXPECT_EQ(titleAt(*element, 3), "  |");

    auto folderCell = bar.dataSource()->cellForItem(bar, { 0, 1 });
    EXPECT_EQ(folderCell->accessibilityLabel(), localizedString("OpenBookmarkFolder") + ": \u25AB\uFE0E\u2006News");
    auto separatorCell = bar.dataSource()->cellForItem(bar, { 0, 3 });
    auto& separatorTitle = dynamic_cast<platform::Label&>(*separatorCell->contentView().viewWithTag(FavoritesBar::kTitleTag));
    EXPECT_EQ(separatorTitle.textColor(), platform::Color::systemGray4());

    // Icons shown: no prefix, and a separator still has none.
    settings().setValue(true, "favoritesShowIcon");
    EXPECT_EQ(titleAt(*element, 1), "News");
    auto shown = bar.dataSource()->cellForItem(bar, { 0, 1 });
    EXPECT_FALSE(shown->contentView().viewWithTag(FavoritesBar::kIconTag)->isHidden());
    auto separator = bar.dataSource()->cellForItem(bar, { 0, 3 });
    EXPECT_TRUE(separator->contentView().viewWithTag(FavoritesBar::kIconTag)->isHidden());

    // Stored sizes 0, 1 and 2 choose 80, 140 and 200 points. The 5 stands for a value outside that
    // range, which gets the middle width.
    for (auto [stored, width] : { std::pair { 0, 80.0 }, std::pair { 1, 140.0 }, std::pair { 2, 200.0 }, std::pair { 5, 140.0 } }) {
        settings().setValue(stored, "favoritesSize");
        auto cell = bar.dataSource()->cellForItem(bar, { 0, 0 });
        auto& title = *cell->contentView().viewWithTag(FavoritesBar::kTitleTag);
        // Stays empty if no constraint is identified as "width", so a missing constraint fails the
        // comparison below instead of passing by chance.
        std::optional<double> constant;
        for (auto& constraint : title.constraints()) {
            if (constraint->identifier() == "width")
                constant = constraint->constant();
        }
        EXPECT_EQ(constant, width) << stored;
    }
}

// The cells size themselves from their constraints: each as wide as its title's width and the
// insets, so the title is never squeezed into the layout's estimate of 60 points.
TEST_F(FavoritesBarTest, CellsAreAsWideAsTheirTitlesAndInsets)
{
    setChildren({ bookmark("Wikipedia"), bookmark("OpenStreetMap") });
    for (bool showsIcon : { false, true }) {
        for (auto [size, titleWidth] : { std::pair { 0, 80.0 }, std::pair { 2, 200.0 } }) {
            SCOPED_TRACE(fmt::format("favoritesSize {}, icons {}", size, showsIcon));
            settings().setValue(size, "favoritesSize");
            settings().setValue(showsIcon, "favoritesShowIcon");
            // A new bar each time: its first cells are measured before any was laid out.
            auto element = placedBar();
            auto& bar = barOf(*element);
            for (int row : { 0, 1 }) {
                auto* cell = bar.cellForItem({ 0, row });
                ASSERT_TRUE(cell);
                auto& title = *cell->contentView().viewWithTag(FavoritesBar::kTitleTag);
                auto& icon = *cell->contentView().viewWithTag(FavoritesBar::kIconTag);
                EXPECT_EQ(title.frame().width(), titleWidth);
                // The title starts where the hidden icon would be, or 4 after the shown one.
                EXPECT_EQ(title.frame().minX(), showsIcon ? icon.frame().maxX() + 4 : 4);
                // With size 0 and no icon the title runs from 4 to 84, so the cell is 88 wide and
                // the second one starts at 88, with no gap. With size 2 the cell is 4 + 200 + 4 =
                // 208 wide.
                EXPECT_EQ(cell->frame().width(), title.frame().maxX() + 4);
                EXPECT_EQ(cell->frame().minX(), row == 0 ? 0 : bar.frameForItem({ 0, 0 }).maxX());
            }
            element->removeFromSuperview();
        }
    }
}

TEST_F(FavoritesBarTest, WithoutUserOrFolderTheBarIsEmpty)
{
    // Done before the observer is added, because removing the folder sends a notice of its own
    // that would otherwise be counted.
    removeFolder();
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    int notices = 0;
    auto token = center.addObserver("favoritesHaveChanged", [&](const platform::Notification&) { ++notices; });
    auto element = placedBar();
    EXPECT_EQ(element->favoritesBar()->favoritesCount(), 0);
    // A move with no folder behind the bar must change nothing. The clock is then advanced, since
    // a notice would come late and an immediate check would prove little.
    element->favoritesBar()->moveFavorite(0, 1);
    m_clock.advance(0.5s);
    EXPECT_EQ(notices, 0);

    // This button is not put into any pane, so it has no user to take favourites from, and setup()
    // is called by hand.
    auto loose = ToolbarButton::make(C::favorites);
    loose->setWidth(600);
    loose->setup();
    EXPECT_EQ(loose->favoritesBar()->favoritesCount(), 0);
}

TEST_F(FavoritesBarTest, TapsAndLongPressesReportTheEntry)
{
    auto element = placedBar();
    auto& bar = barOf(*element);
    bar.userTapItem({ 0, 0 });
    ASSERT_EQ(m_taps.size(), 1u);
    EXPECT_TRUE(m_taps[0].flag);
    ASSERT_TRUE(m_taps[0].item);
    EXPECT_EQ((*m_taps[0].item)["title"].stringValue(), "Mail");

    auto& recognizer = *bar.gestureRecognizers().front();
    auto first = bar.frameForItem({ 0, 0 });
    // Two points in from the cell's origin is enough to hit the first entry. The handler then gets
    // the button as its view, while a press beside the entries reports the collection view itself.
    recognizer.recognize({ first.origin.x + 2, first.origin.y + 2 }, platform::GestureRecognizer::State::Began);
    ASSERT_EQ(m_presses.size(), 1u);
    EXPECT_EQ(m_presses[0].view, element.get());
    EXPECT_TRUE(m_presses[0].item);
    EXPECT_TRUE(m_presses[0].point);
    // Beside the entries: no entry and no point.
    recognizer.recognize({ 590, 5 }, platform::GestureRecognizer::State::Began);
    ASSERT_EQ(m_presses.size(), 2u);
    EXPECT_EQ(m_presses[1].view, &bar);
    EXPECT_FALSE(m_presses[1].item);
    EXPECT_FALSE(m_presses[1].point);
}

TEST_F(FavoritesBarTest, MovesGoToTheFolderAndTheNoticeReloadsOnlyTheUsersBar)
{
    auto element = placedBar();
    element->favoritesBar()->moveFavorite(0, 2);
    // Moving row 0 to 2 turns Mail, News, Recent, - into News, Recent, Mail, -. The folder is
    // checked at once; the bar's title is checked after the notice has had time to arrive.
    EXPECT_EQ(children()[2]["title"].stringValue(), "Mail");
    m_clock.advance(0.5s);
    EXPECT_EQ(titleAt(*element, 2), "Mail");

    // Another user's notice leaves the bar alone.
    auto& bar = barOf(*element);
    bookmarks().noteFolderChanged("fav");
    // The folder now has five entries while the bar still counts four. The clock is left alone
    // from here on, so the notices posted by hand are what decides when the fifth row appears.
    bookmarks().insertItem("fav", false, std::nullopt, *bookmark("Later").dictionary());
    User other("u2", true, UserType::custom, "Ben");
    platform::NotificationCenter::defaultCenter().post("favoritesHaveChanged", &other);
    EXPECT_EQ(bar.numberOfItems(0), 4);
    // The bar's own change is swallowed once.
    element->setDragDropUpdatePending(true);
    platform::NotificationCenter::defaultCenter().post("favoritesHaveChanged", &user());
    EXPECT_EQ(bar.numberOfItems(0), 4);
    EXPECT_FALSE(element->isDragDropUpdatePending());
    platform::NotificationCenter::defaultCenter().post("favoritesHaveChanged", &user());
    EXPECT_EQ(bar.numberOfItems(0), 5);
}

// A file that can't be opened yields empty data and no error, so a wrong name shows up as an
// unexpected drop result.
platform::Data fixture(std::string_view name)
{
    std::ifstream file(test::fixturesDirectory() / "drops" / name, std::ios::binary);
    return platform::Data(std::istreambuf_iterator<char>(file), {});
}

// Builds one drag item that offers several representations, registered in the given order. Each
// loader keeps its own copy of the bytes, because the argument is gone by the time the drop asks
// for them.
platform::DragItem dropped(std::vector<std::pair<std::string_view, platform::Data>> representations)
{
    auto provider = std::make_shared<platform::ItemProvider>();
    for (auto& [type, data] : representations) {
        provider->registerDataRepresentation(std::string(type), [data](auto completion) { completion(data); });
    }
    return { provider, std::nullopt };
}

platform::Data textData(std::string_view text)
{
    return platform::Data(text.begin(), text.end());
}

class FavoritesBarDragAndDrop : public FavoritesBarTest {
protected:
    // Set before a test places its bar, because the bar takes up this setting when it is set up; a
    // later change needs another setup().
    FavoritesBarDragAndDrop() { settings().setValue(true, "supportDragForUI"); }

    // The const_cast is there because children() isn't const. It merely reads the model, and the
    // loop works on the returned copy.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> result;
        for (auto& child : const_cast<FavoritesBarDragAndDrop&>(*this).children())
            result.emplace_back(child["title"].stringValue());
        return result;
    }
    // Folders carry no "url" and give an empty string, which keeps the positions in step with
    // titles().
    std::vector<std::string> urls() const
    {
        std::vector<std::string> result;
        for (auto& child : const_cast<FavoritesBarDragAndDrop&>(*this).children())
            result.emplace_back(child["url"].stringValue());
        return result;
    }
};

TEST_F(FavoritesBarDragAndDrop, RealPayloadsBecomeFavouritesInTheOrderTheirLoadsFinish)
{
    auto element = placedBar();
    auto& bar = barOf(*element);
    auto url = std::string(platform::kTypeURL);
    platform::DropSession session({
        dropped({ { platform::kTypeBookmark, fixture("link-dictionary.plist") } }),
        dropped({ { platform::kTypeURL, fixture("link-array.plist") } }),
        dropped({ { platform::kTypeInternetLocation, fixture("link-string.plist") } }),
        dropped({ { platform::kTypeURL, textData("https://plain.example/path") } }),
        dropped({ { platform::kTypeURL, fixture("note.txt") } }),
        dropped({ { platform::kTypeURL, fixture("not-a-plist.bin") } }),
        dropped({ { platform::kTypeURL, fixture("link-number.plist") } }),
        dropped({ { platform::kTypeURL, fixture("link-bad-url.plist") } }),
        dropped({ { platform::kTypePNG, fixture("not-a-plist.bin") } }),
    });
    ASSERT_TRUE(bar.userDrop(session, platform::IndexPath { 0, 1 }));
    platform::RunLoop::main().runUntilIdle();
    // Four of the nine payloads become entries. They go in from row 1, between Mail and the two
    // folders, so the bar grows from four rows to eight; the other five payloads add nothing and
    // leave no gap.
    EXPECT_EQ(urls(),
        (std::vector<std::string> { "https://example.org/", "https://example.org/page", "https://example.org/second",
            "https://example.net/", "https://plain.example/path", "", "", "-" }));
    EXPECT_EQ(titles()[1], "Example page");
    EXPECT_EQ(titles()[2], "Second page");
    EXPECT_EQ(titles()[3], "Bookmark");
    EXPECT_EQ(bar.numberOfItems(0), 8);
    // The bar already shows its own change: the notice that follows is swallowed once.
    EXPECT_TRUE(element->isDragDropUpdatePending());
    m_clock.advance(0.5s);
    EXPECT_FALSE(element->isDragDropUpdatePending());
}

TEST_F(FavoritesBarDragAndDrop, ABookmarkRepresentationWinsOverTheAddress)
{
    auto element = placedBar();
    // Two choices are tested at once: the bookmark data beats the address although it is
    // registered second, and inside it the lower-case "url" beats "URL".
    auto bookmarkData = platform::serializePropertyList(platform::Value(Dictionary {
        { "url", Value(std::string("https://bookmark.example/")) }, { "URL", Value(std::string("https://ignored.example/")) } }));
    ASSERT_TRUE(bookmarkData);
    platform::DropSession session({ dropped({ { platform::kTypeURL, textData("https://address.example/") },
        { platform::kTypeBookmark, *bookmarkData } }) });
    barOf(*element).userDrop(session, platform::IndexPath { 0, 0 });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(urls().front(), "https://bookmark.example/");
}

TEST_F(FavoritesBarDragAndDrop, ADropWithoutDestinationLandsBeforeTheLastEntryOrAtTheStartOfAnEmptyBar)
{
    auto element = placedBar();
    platform::DropSession one({ dropped({ { platform::kTypeURL, textData("https://one.example/") } }) });
    barOf(*element).userDrop(one, std::nullopt);
    platform::RunLoop::main().runUntilIdle();
    // With four entries the drop lands at row 3 and pushes the separator to row 4.
    EXPECT_EQ(urls()[3], "https://one.example/");
    EXPECT_EQ(titles().back(), "-");

    setChildren({});
    // The first drop left the pending flag set, so the notice sent by setChildren() is taken for
    // the drop's own and swallowed. Without this reload the bar would still count its old rows
    // when the next one is inserted.
    barOf(*element).reloadData();
    platform::DropSession two({ dropped({ { platform::kTypeURL, textData("https://two.example/") } }) });
    barOf(*element).userDrop(two, std::nullopt);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(urls(), std::vector<std::string> { "https://two.example/" });
    EXPECT_EQ(barOf(*element).numberOfItems(0), 1);
}

TEST_F(FavoritesBarDragAndDrop, WithoutAFolderADropAddsNothingAndInsertsNoRow)
{
    removeFolder();
    auto element = placedBar();
    platform::DropSession session({ dropped({ { platform::kTypeURL, textData("https://one.example/") } }) });
    barOf(*element).userDrop(session, std::nullopt);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(barOf(*element).numberOfItems(0), 0);
    // The flag must stay clear when nothing was added; otherwise the next real change would be
    // swallowed and the bar would miss it.
    EXPECT_FALSE(element->isDragDropUpdatePending());
}

TEST_F(FavoritesBarDragAndDrop, EntriesAreDraggedOutAndMovedAlongTheBar)
{
    auto entries = children();
    // Becomes row 4. The space in its scheme keeps the address from being a valid URL, so the
    // entry offers nothing to drag, just like the separator in row 3.
    entries.push_back(bookmark("Broken", "ht tp://no"));
    setChildren(std::move(entries));
    auto element = placedBar();
    auto* bar = element->favoritesBar();
    auto mail = bar->favoriteDragItems(0);
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_TRUE(mail[0].itemProvider->hasItemConformingTo(platform::kTypeURL));
    EXPECT_EQ(mail[0].itemProvider->suggestedName(), "Mail");
    auto news = bar->favoriteDragItems(1);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_TRUE(news[0].itemProvider->hasItemConformingTo(platform::kTypeFolder));
    platform::Data folderAddress;
    // The result is read right after this call without running the run loop, so the loader has to
    // complete before the call returns.
    news[0].itemProvider->loadDataRepresentation(platform::kTypeFolder, [&](auto data) { folderAddress = *data; });
    EXPECT_EQ(std::string(folderAddress.begin(), folderAddress.end()), "bookmarkfolder:///");
    EXPECT_TRUE(bar->favoriteDragItems(3).empty());
    EXPECT_TRUE(bar->favoriteDragItems(4).empty());

    // Onto the same bar: a move. From anywhere else: a copy.
    auto drag = barOf(*element).userBeginDrag({ 0, 0 });
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->localContext(), "vureduvaraz.collectioncell");
    EXPECT_TRUE(drag->isRestrictedToDraggingApplication());
    platform::DropSession local(drag);
    // Unlike a drop from elsewhere, this needs no run loop: there is no data to load, and the
    // entry moves within the call. The count staying at five shows that it was moved and not
    // copied.
    ASSERT_TRUE(barOf(*element).userDrop(local, platform::IndexPath { 0, 2 }));
    EXPECT_EQ(titles()[2], "Mail");
    EXPECT_EQ(children().size(), 5u);
    EXPECT_TRUE(element->isDragDropUpdatePending());

    // Without the setting the bar offers no drag.
    settings().setValue(false, "supportDragForUI");
    element->setup();
    EXPECT_FALSE(barOf(*element).userBeginDrag({ 0, 0 }));
}

} // namespace
} // namespace vu
