/*
 * Checks how tab, tab group and cookie rows turn their inputs into texts, borders, positions and
 * callbacks. Tests on the CellHost fixture place the row in a host and can tap it through the
 * driver. The plain ones make a cell alone, so those that look at positions must set a frame and
 * lay it out before reading any. Handlers are lambdas that count calls or keep the view they are
 * given.
 */
#include "CellHost.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/DateText.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/tables/CookieCell.h"
#include "ui/tables/TabCell.h"
#include "ui/tables/TabGroupCell.h"

namespace vu::test {
namespace {

using Marks = TabCell::Marks;

// Makes a row without picture or handlers, where only the marks vary. The pointer is null if the
// factory returns another type, so callers assert it before use.
std::shared_ptr<TabCell> tab(Marks marks)
{
    return std::dynamic_pointer_cast<TabCell>(TabCell::make("Title", "example.org", nullptr, marks, {}, {}, {}));
}

TEST(TabCells, TheIconBorderTellsActivePinnedAndPrivateTabsApart)
{
    auto pinColor = platform::Color(0, 1, 0);
    auto activeColor = platform::Color(0, 0, 1);
    struct Case {
        Marks marks;
        double width;
        platform::Color color;
    };
    // The cases fix which mark wins. The width follows isActive alone: 3 when active, 0.5
    // otherwise. For the colour, active with private takes activeColor, but adding pinned turns it
    // red although both colours were given. A mark without a colour falls back to the secondary
    // label colour, as the active row with no activeColor shows.
    for (auto& [marks, width, color] : {
             Case { { .isActive = true, .isPrivate = true, .activeColor = activeColor }, 3, activeColor },
             Case { { .isActive = true, .isPinned = true, .isPrivate = true, .pinnedColor = pinColor, .activeColor = activeColor }, 3, platform::Color::systemRed() },
             Case { { .isPinned = true, .pinnedColor = pinColor }, 0.5, pinColor },
             Case { { .isActive = true }, 3, platform::Color::secondaryLabel() },
             Case { {}, 0.5, platform::Color::secondaryLabel() },
         }) {
        auto cell = tab(marks);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->iconView()->borderWidth(), width);
        EXPECT_EQ(cell->iconView()->borderColor(), color);
        // The inset is the same for each combination of marks; the snapshot test below expects the
        // texts to start at the same 108.
        EXPECT_EQ(cell->separatorInset().left, 108);
    }
}

TEST_F(CellHost, APinnedTabCannotBeClosedFromItsRow)
{
    int closes = 0;
    int selects = 0;
    platform::View* menuAnchor = nullptr;
    // Both rows in this test share the closes counter. The pinned one shows a pin in its close
    // button and takes no touches there, while a tap on the row still selects it.
    auto cell = host<TabCell>(TabCell::make("Pinned", "example.org", nullptr, { .isPinned = true }, [&] { ++closes; }, [&] { ++selects; },
        [&](platform::View& row) { menuAnchor = &row; }));
    EXPECT_FALSE(cell->closeButton()->isUserInteractionEnabled());
    EXPECT_EQ(cell->closeButton()->currentImage()->name(), "pin.circle.fill");
    auto open = std::dynamic_pointer_cast<TabCell>(TabCell::make("Open", "example.org", nullptr, {}, [&] { ++closes; }, {}, {}));
    m_driver->tap(*open->closeButton());
    EXPECT_EQ(closes, 1);
    m_driver->tapRow("Pinned");
    EXPECT_EQ(selects, 1);
    // The row's first gesture recognizer must be the press that opens the menu; another one added
    // before it would break this lookup.
    auto& press = *cell->gestureRecognizers().front();
    EXPECT_EQ(press.minimumPressDuration(), 0.4);
    // Feeding the Began state directly avoids waiting out the 0.4 seconds. The handler receives
    // the row itself, so its address can be compared with the cell's.
    press.recognize({ 5, 5 }, platform::GestureRecognizer::State::Began);
    EXPECT_EQ(menuAnchor, cell.get());
}

TEST_F(CellHost, APageSnapshotIsShownScaledDownInsideItsRow)
{
    auto snapshot = platform::Image::drawn({ 343, 343 });
    auto cell = host<TabCell>(TabCell::make("Page", "example.org", snapshot, { .isActive = true }, {}, {}, {}));
    auto& picture = *cell->iconView();
    // The picture's bounds are converted to the cell's coordinates, so the comparison holds
    // however deeply the view is nested. The check for an empty rectangle keeps a collapsed
    // picture from passing.
    auto inRow = picture.convertRect(picture.bounds(), cell.get());
    auto row = cell->bounds();
    EXPECT_TRUE(inRow.minY() >= row.minY() && inRow.maxY() <= row.maxY() && inRow.minX() >= row.minX() && !inRow.isEmpty())
        << "the picture stays in its row: " << inRow.minY() << " to " << inRow.maxY() << " of " << row.height();
    EXPECT_EQ(picture.contentMode(), platform::ImageView::ContentMode::ScaleAspectFillTop) << "the page's head shows";
    // Aspect fill lets a picture grow past its view when the proportions differ, so without
    // clipping the square snapshot could spill over neighbouring rows.
    EXPECT_TRUE(picture.clipsToBounds());
    EXPECT_EQ(cell->label()->convertRect(cell->label()->bounds(), cell.get()).minX(), 108) << "the texts begin where the separator does";
}

// A long title or address is shortened before the close button, which keeps its size, instead of
// running under it.
TEST(TabCells, LongTextsEndBeforeTheCloseButton)
{
    auto cell = std::dynamic_pointer_cast<TabCell>(TabCell::make(std::string(60, 'w'),
        "https://a-rather-long-host-name.example/with/a/long/path/to/a/page.html", nullptr, {}, {}, {}, {}));
    ASSERT_TRUE(cell);
    // No table lays out this cell, so the frames read below mean nothing until a size is set and
    // layout is forced.
    cell->setFrame({ {}, { 360, 60 } });
    cell->layoutIfNeeded();
    auto close = cell->closeButton()->frame();
    // A button squeezed to no width would meet the comparisons that follow, so its width is
    // checked first.
    EXPECT_GT(close.width(), 0);
    EXPECT_LE(close.maxX(), cell->contentView().bounds().width());
    // The frames are compared without conversion, which works only while labels and button have
    // parents with the same left edge. The width check rejects a label that ends early merely
    // because it vanished.
    for (auto* text : { cell->label(), cell->urlLabel() }) {
        EXPECT_GT(text->frame().width(), 0) << *text->text();
        EXPECT_LE(text->frame().maxX(), close.minX()) << *text->text();
    }
}

TEST(TabGroupCells, CountInParenthesesAndTheCheckMarkOnlyOnTheCurrentGroup)
{
    auto current = TabGroupCell::make("Work", nullptr, true, 0, {});
    auto other = TabGroupCell::make("Home", nullptr, false, 12, {});
    // A group without tabs still shows its count, as "(0)", instead of leaving the label blank.
    EXPECT_EQ(current->detailLabel()->text(), "(0)");
    EXPECT_EQ(other->detailLabel()->text(), "(12)");
    EXPECT_FALSE(current->checkMark()->isHidden());
    EXPECT_TRUE(other->checkMark()->isHidden());
    int edits = 0;
    other->setEditHandler([&] { ++edits; });
    other->editButton()->tap();
    EXPECT_EQ(edits, 1);
    // After the release the button still exists but a tap reaches no handler, so the counter stays
    // at 1.
    other->releaseHandlers();
    other->editButton()->tap();
    EXPECT_EQ(edits, 1);
}

// The row reads icon, name, count, then the check mark and the edit button at its end: each
// stands where a person sees it, none under another.
TEST(TabGroupCells, TheCheckMarkAndEditButtonStandAtTheRowsEndBesideTheCount)
{
    auto cell = TabGroupCell::make("Work", nullptr, true, 3, {});
    cell->setFrame({ 0, 0, 400, 44 });
    cell->layoutIfNeeded();
    auto& content = cell->contentView();
    // Views may have different parents, so each rectangle is brought into the content view's
    // coordinates before any two are compared.
    auto frameOf = [&](platform::View& view) { return view.convertRect(view.bounds(), &content); };
    auto title = frameOf(*cell->label());
    auto count = frameOf(*cell->detailLabel());
    auto check = frameOf(*cell->checkMark());
    auto edit = frameOf(*cell->editButton());
    for (auto& frame : { check, edit }) {
        // The lower bound of 10 rules out a view that is in the right order but too small to see
        // or hit.
        EXPECT_GT(frame.size.width, 10);
        EXPECT_GT(frame.size.height, 10);
        EXPECT_GE(frame.origin.y, 0);
        EXPECT_LE(frame.origin.y + frame.size.height, content.bounds().size.height);
    }
    // A label at least as wide as its intrinsic size shows its text uncut. From here each view
    // must start at or after the end of the one before, so touching is allowed and overlapping is
    // not.
    EXPECT_GE(title.size.width, cell->label()->intrinsicContentSize().width);
    EXPECT_GE(count.origin.x, title.origin.x + title.size.width);
    EXPECT_GE(count.size.width, cell->detailLabel()->intrinsicContentSize().width);
    EXPECT_GE(check.origin.x, count.origin.x + count.size.width);
    EXPECT_GE(edit.origin.x, check.origin.x + check.size.width);
    EXPECT_LE(edit.origin.x + edit.size.width, content.bounds().size.width);
}

TEST(CookieCells, SessionCookiesAndExpiryDates)
{
    // A cookie without an expiry date is a session cookie and shows a localized word in place of
    // the date.
    auto session = std::dynamic_pointer_cast<CookieCell>(CookieCell::make("sid", "example.org", std::nullopt, {}));
    EXPECT_EQ(session->dateLabel()->text(), localizedString("SessionCookie"));
    auto date = platform::Date::fromTimeIntervalSince1970(1714572309);
    int filters = 0;
    auto dated = std::dynamic_pointer_cast<CookieCell>(CookieCell::make("pref", "example.org", date, [&] { ++filters; }));
    // The expected text comes from the shared formatter instead of a literal, so the test does not
    // depend on the language or time zone of the machine.
    EXPECT_EQ(dated->dateLabel()->text(), mediumDateShortTimeText(date));
    dated->filterButton()->tap();
    EXPECT_EQ(filters, 1);
}

} // namespace
} // namespace vu::test
