/*
 * Exercises the shared table cell: making one from a named description, deriving its separator
 * inset, matching a search, swapping its accessory for a popup indicator and dividing a row's
 * width between two labels. The cell tests use bare cells outside any table, so they call
 * layoutSubviews themselves before reading what layout produces. The width tests share a fixture
 * with two labels under one parent; each sets the texts first and balances afterwards, because the
 * measured widths decide whether priorities, a fixed width or a ratio result.
 */
#include "ui/tables/CellNibs.h"
#include "ui/tables/TableViewCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "ui/controls/ViewConstraints.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

using platform::LayoutAxis;

TEST(CellNibs, ADescriptionIsLoadedOnceAndInstantiatedForEveryCell)
{
    int loads = 0;
    // The outer lambda is the load and the inner one makes a cell, so only loads are counted. The
    // counter is captured by reference and therefore declared before the override that uses it.
    CellNibs::ScopedOverride nib("CountingCell", [&loads] {
        ++loads;
        return CellNibs::Instantiate([] { return std::make_shared<TableViewCell>(); });
    });
    auto first = TableViewCell::loadFromNib("CountingCell");
    auto second = TableViewCell::loadFromNib("CountingCell");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(loads, 1);
}

TEST(CellNibs, ADescriptionOfAnotherKindOrNoneYieldsNoCell)
{
    // This description builds a plain view, so the loader has to check the kind of what it gets
    // and return null for a mismatch, just as it does for a name nobody registered.
    CellNibs::ScopedOverride nib("PlainView", [] { return CellNibs::Instantiate([] { return std::make_shared<platform::View>(); }); });
    EXPECT_EQ(TableViewCell::loadFromNib("PlainView"), nullptr);
    EXPECT_EQ(TableViewCell::loadFromNib("NoSuchDescription"), nullptr);
}

TEST(TableViewCell, TheSeparatorStartsAtTheFirstText)
{
    TableViewCell cell;
    cell.setFrame({ {}, { 320, 44 } });
    auto label = std::make_shared<platform::Label>(std::string("Title"));
    label->setFrame({ { 52, 10 }, { 100, 20 } });
    auto field = std::make_shared<platform::TextField>();
    // The field starts at 40 and the label at 52, yet the label is added first. The expected inset
    // of 40 shows that being added first does not decide which text counts.
    field->setFrame({ { 40, 10 }, { 100, 20 } });
    cell.contentView().addSubview(label);
    cell.contentView().addSubview(field);
    cell.layoutSubviews();
    EXPECT_EQ(cell.separatorInset(), (platform::EdgeInsets { 0, 40, 0, 0 }));

    TableViewCell noText;
    // A view at 30 that holds no text must not move the separator, so the inset stays at 16.
    noText.contentView().addSubview(std::make_shared<platform::View>(platform::Rect { { 30, 0 }, { 10, 10 } }));
    noText.layoutSubviews();
    EXPECT_EQ(noText.separatorInset().left, 16);

    TableViewCell fullWidth;
    // An inset set by hand before layout wins: it stays 0 although the label added next would
    // otherwise give 52.
    fullWidth.setSeparatorInset({});
    fullWidth.contentView().addSubview(label);
    fullWidth.layoutSubviews();
    EXPECT_EQ(fullWidth.separatorInset().left, 0);
}

TEST(TableViewCell, MatchesSearchLooksAtTheContentTextsOnly)
{
    TableViewCell cell;
    cell.contentView().addSubview(std::make_shared<platform::Label>(std::string("Reading List")));
    // The cell's text is matched without regard to its capitals but the search text is taken as it
    // comes, so callers must lower-case it first.
    EXPECT_TRUE(cell.matchesSearch("list"));
    EXPECT_FALSE(cell.matchesSearch("List")) << "the screen passes lower-case text";
}

TEST(TableViewCell, ThePopupIndicatorReplacesTheAccessory)
{
    TableViewCell cell;
    cell.setAccessoryType(platform::TableViewCellAccessoryType::Checkmark);
    cell.showPopupIndicator();
    EXPECT_EQ(cell.accessoryType(), platform::TableViewCellAccessoryType::None);
    ASSERT_TRUE(cell.accessoryView());
    // The indicator is an image inside a wrapper view, which gives it the 3 points of space on its
    // left. The count is asserted first because the next line indexes the subviews.
    ASSERT_EQ(cell.accessoryView()->subviews().size(), 1u);
    auto& imageView = *cell.accessoryView()->subviews()[0];
    EXPECT_EQ(imageView.frame().minX(), 3);
    EXPECT_EQ(imageView.tintColor(), platform::Color::tertiaryLabel());
}

// Holds the two labels in a common parent, since a constraint between siblings is looked up on
// that parent.
class LabelBalance : public ::testing::Test {
protected:
    LabelBalance()
    {
        m_row->addSubview(m_title);
        m_row->addSubview(m_detail);
    }

    // Texts of that many characters; the widths follow from the fixed glyph width.
    void setTexts(int titleCharacters, int detailCharacters)
    {
        m_title->setText(std::string(titleCharacters, 'x'));
        m_detail->setText(std::string(detailCharacters, 'x'));
    }
    double width(const platform::Label& label) { return label.sizeThatFits({ 2000, 100 }).width; }
    platform::LayoutPriority resistance(const platform::Label& label)
    {
        return label.contentCompressionResistancePriority(LayoutAxis::Horizontal);
    }

    std::shared_ptr<platform::View> m_row = std::make_shared<platform::View>();
    std::shared_ptr<platform::Label> m_title = std::make_shared<platform::Label>();
    std::shared_ptr<platform::Label> m_detail = std::make_shared<platform::Label>();
};

TEST_F(LabelBalance, ShortTextsOnlyShiftThePriorities)
{
    // Together the texts stay under 290, so no width is fixed. The detail resists compression by
    // one point more than the title, 251 against 250, which makes the title give way first.
    setTexts(10, 16);
    ASSERT_LT(width(*m_title) + width(*m_detail), 290);
    TableViewCell::balanceLabelWidths(m_title.get(), m_detail.get());
    EXPECT_EQ(resistance(*m_title), 250);
    EXPECT_EQ(resistance(*m_detail), 251);
    EXPECT_FALSE(constraintForAttribute(*m_detail, platform::LayoutAttribute::Width));
}

TEST_F(LabelBalance, AShortDetailKeepsItsWidthBeforeAShortTitle)
{
    // Equal texts that no longer fit together: the detail is the one that gets a fixed width, its
    // measured width plus 4, at resistance 1000, while the title drops to 250.
    setTexts(16, 16);
    TableViewCell::balanceLabelWidths(m_title.get(), m_detail.get());
    auto fixed = constraintForAttribute(*m_detail, platform::LayoutAttribute::Width);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->constant(), width(*m_detail) + 4);
    EXPECT_EQ(resistance(*m_detail), 1000);
    EXPECT_EQ(resistance(*m_title), 250);
}

TEST_F(LabelBalance, AShortTitleKeepsItsWidthWhenTheDetailIsLong)
{
    // The roles swap when only the title is short: 12 characters are held at their width plus 4
    // and the 40 of the detail are left to shrink.
    setTexts(12, 40);
    TableViewCell::balanceLabelWidths(m_title.get(), m_detail.get());
    auto fixed = constraintForAttribute(*m_title, platform::LayoutAttribute::Width);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->constant(), width(*m_title) + 4);
    EXPECT_EQ(resistance(*m_title), 1000);
    EXPECT_EQ(resistance(*m_detail), 250);
}

TEST_F(LabelBalance, LongTextsShareTheWidthByTheirRatioWithinLimits)
{
    struct Case {
        int title;
        int detail;
    };
    // 43 to 21 characters gives a ratio of about 2, used as it is; 321 to 19 lies far above the
    // limit and is cut to 7. Both cases run on the same labels, so the second balances a row that
    // already carries the first one's result.
    for (auto [title, detail] : { Case { 43, 21 }, Case { 321, 19 } }) {
        setTexts(title, detail);
        TableViewCell::balanceLabelWidths(m_title.get(), m_detail.get());
        std::shared_ptr<platform::LayoutConstraint> ratio;
        for (auto& constraint : m_row->constraints()) {
            if (constraint->firstItem() == m_title.get() && constraint->secondItem() == m_detail.get())
                ratio = constraint;
        }
        ASSERT_TRUE(ratio) << title;
        EXPECT_EQ(ratio->firstAttribute(), platform::LayoutAttribute::Width);
        EXPECT_DOUBLE_EQ(ratio->multiplier(), std::min(7.0, width(*m_title) / width(*m_detail)));
        EXPECT_EQ(resistance(*m_title), 250);
        EXPECT_EQ(resistance(*m_detail), 251);
    }
}

TEST_F(LabelBalance, AMissingLabelOrTextChangesNothing)
{
    // The empty detail and the null detail must each return early: the title keeps its default
    // priority and the row gains no constraint, even though 60 characters would be a long title.
    setTexts(60, 0);
    TableViewCell::balanceLabelWidths(m_title.get(), m_detail.get());
    TableViewCell::balanceLabelWidths(m_title.get(), nullptr);
    EXPECT_EQ(resistance(*m_title), platform::kLayoutPriorityDefaultHigh);
    EXPECT_TRUE(m_row->constraints().empty());
}

} // namespace
} // namespace vu
