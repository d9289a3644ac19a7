// The helpers that cells of several screens share: the look of a cell's small button and the
// item a control inside a collection view's cell belongs to.
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellButton.h"
#include "ui/tables/CellViews.h"
#include "ui/tables/TableViewCell.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

using platform::ButtonConfiguration;

TEST(CellButtonLook, AButtonWithoutALookGetsAPlainOneWithTheImageInsetsAndScale)
{
    platform::Button button;
    // Starting without a configuration matters here: the helper has to create one, not merely
    // change what it finds.
    ASSERT_FALSE(button.configuration());
    auto image = platform::Image::systemImage("plus.circle");
    configureCellButton(image, ButtonConfiguration::SymbolScale::Medium, 5, false, std::nullopt, button);
    ASSERT_TRUE(button.configuration());
    auto& look = *button.configuration();
    EXPECT_EQ(look.image, image);
    EXPECT_EQ(look.contentInsets, (platform::EdgeInsets { 2, 2, 2, 2 }));
    EXPECT_EQ(look.preferredSymbolScale, ButtonConfiguration::SymbolScale::Medium);
    EXPECT_EQ(look.imagePadding, 5);
    EXPECT_FALSE(look.backgroundColor);
}

TEST(CellButtonLook, WithoutPaddingTheButtonKeepsItsOwnAndTheMultiSelectButtonStandsOnTheBackground)
{
    platform::Button button;
    ButtonConfiguration own;
    own.imagePadding = 7;
    own.imagePlacement = ButtonConfiguration::ImagePlacement::Trailing;
    button.setConfiguration(own);
    // The padding of 3 is passed with true and the button's own 7 survives, whereas the 5 passed
    // with false in the previous test was applied. The trailing placement survives too, so the
    // helper edits the existing configuration and does not replace it.
    configureCellButton(nullptr, ButtonConfiguration::SymbolScale::Small, 3, true, std::nullopt, button);
    EXPECT_EQ(button.configuration()->imagePadding, 7);
    EXPECT_EQ(button.configuration()->imagePlacement, ButtonConfiguration::ImagePlacement::Trailing);

    platform::Button selection;
    // The short overload chooses the look itself: large symbols, no image padding and the system
    // background colour behind the image.
    configureCellButton(platform::Image::systemImage("circle"), selection);
    EXPECT_EQ(selection.configuration()->preferredSymbolScale, ButtonConfiguration::SymbolScale::Large);
    EXPECT_EQ(selection.configuration()->imagePadding, 0);
    EXPECT_EQ(selection.configuration()->backgroundColor, platform::Color::systemBackground());
}

// Three items, each a cell holding a button.
struct ButtonItems : platform::CollectionViewDataSource {
    int numberOfSections(platform::CollectionView&) override { return 1; }
    int numberOfItems(platform::CollectionView&, int) override { return 3; }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView& view, platform::IndexPath) override
    {
        auto cell = view.dequeueReusableCell("cell");
        // A dequeued cell may be a reused one that already has its button. Adding only to an empty
        // cell keeps one button per cell, which the lookup of the first subview below relies on.
        if (cell->contentView().subviews().empty())
            cell->contentView().addSubview(std::make_shared<platform::Button>());
        return cell;
    }
};

TEST(CollectionIndexPathForView, FindsTheItemOfTheCellThatHoldsTheView)
{
    ButtonItems items;
    // Registration, data source and frame come before layoutIfNeeded, because laying out is what
    // asks the data source for cells, and that in turn dequeues them under the registered name.
    // The view is given a plain pointer to items, which is why items is declared ahead of both
    // views.
    auto makeView = [&] {
        auto view = std::make_shared<platform::CollectionView>(std::make_shared<platform::CollectionViewFlowLayout>());
        view->registerCell("cell", [] { return std::make_shared<platform::CollectionViewCell>(); });
        view->setDataSource(&items);
        view->setFrame({ {}, { 300, 200 } });
        view->layoutIfNeeded();
        return view;
    };
    auto shown = makeView();
    // The second view has the same data and size, so it has an item 2 of its own. Looking up the
    // first view's button in it must still fail, which shows that the cell itself counts and not
    // an equal position.
    auto other = makeView();
    auto* cell = shown->cellForItem({ 0, 2 });
    ASSERT_TRUE(cell);
    auto& button = *cell->contentView().subviews()[0];
    EXPECT_EQ(collectionIndexPathForView(button, *shown), (platform::IndexPath { 0, 2 }));
    EXPECT_EQ(collectionIndexPathForView(*cell, *shown), (platform::IndexPath { 0, 2 })) << "the cell itself";
    EXPECT_EQ(collectionIndexPathForView(button, *other), std::nullopt) << "a cell the other view does not show";
    platform::Label loose;
    EXPECT_EQ(collectionIndexPathForView(loose, *shown), std::nullopt) << "a view in no cell";
}

// A row's title gives way to its detail, which keeps its own width at the trailing margin: a
// title longer than the row is shortened inside it instead of running past its edge.
TEST(TitleAndDetailRow, TheTitleEndsBeforeTheDetailInsideTheRow)
{
    struct Case {
        std::string title;
        std::string detail;
    };
    std::string longTitle = "Open in Tab Group in Background, and then some more words";
    std::string longDetail = "When leaving private mode and when the window closes";
    // The four rows cover a long title with no detail, two short texts, a long title against a
    // short detail and a short title against a long detail, so each side gets its turn at being
    // too wide.
    for (auto& [title, detail] : { Case { longTitle, "" }, Case { "Close button", "Right" }, Case { longTitle, "Right" },
             Case { "Clear", longDetail } }) {
        SCOPED_TRACE(title + " | " + detail);
        TableViewCell cell;
        auto [titleLabel, detailLabel] = addTitleAndDetail(cell);
        // The title's left edge is tied to the margin here by the caller; with the detail at the
        // other end, this leaves the title's width to be settled by the layout.
        pinAttribute(*titleLabel, platform::LayoutAttribute::Left, cell.contentView().layoutMarginsGuide(), platform::LayoutAttribute::Left);
        titleLabel->setText(title);
        detailLabel->setText(detail);
        // Balancing comes after the texts, which it measures, and before the layout, which has to
        // solve the constraints and priorities it leaves behind.
        TableViewCell::balanceLabelWidths(titleLabel.get(), detailLabel.get());
        cell.setFrame({ { 0, 0 }, { 320, 44 } });
        cell.layoutIfNeeded();
        auto content = cell.contentView().bounds();
        auto titleFrame = titleLabel->frame();
        auto detailFrame = detailLabel->frame();
        EXPECT_GT(titleFrame.width(), 0);
        EXPECT_LE(titleFrame.maxX(), detailFrame.minX());
        // The 4 points allowed are the same slack that balancing adds to a label whose width it
        // fixes.
        EXPECT_LE(detailFrame.width(), detailLabel->intrinsicContentSize().width + 4);
        EXPECT_LE(detailFrame.maxX(), content.width());
        // The title must be whole only when the two texts leave more than 40 points over, which
        // makes room for margins and the gap between them. With a content width of 320, that means
        // texts adding up to less than 280.
        if (titleLabel->intrinsicContentSize().width + detailFrame.width() < content.width() - 40)
            EXPECT_GE(titleFrame.width(), titleLabel->intrinsicContentSize().width) << "a title that fits is shown whole";
    }
}

// A reused row is set up again for every row it shows: it keeps the ties it has, never a second copy.
TEST(TitleAndDetailRow, ARowSetUpAgainHoldsNoMoreTies)
{
    TableViewCell cell;
    auto [titleLabel, detailLabel] = addTitleAndDetail(cell);
    titleLabel->setText("Clear");
    detailLabel->setText("When leaving private mode and when the window closes, and then some more words");
    TableViewCell::balanceLabelWidths(titleLabel.get(), detailLabel.get());
    // Counted after the first balancing, so the number already includes what that call added. The
    // second call has the same texts and must find those constraints again; one more copy per
    // reuse would pile up as the table scrolls.
    auto held = cell.contentView().constraints().size();
    TableViewCell::balanceLabelWidths(titleLabel.get(), detailLabel.get());
    EXPECT_EQ(cell.contentView().constraints().size(), held);
}

} // namespace
} // namespace vu
