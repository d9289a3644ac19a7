#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace platform;
using A = LayoutAttribute;
constexpr auto Eq = LayoutRelation::Equal;

struct Layout : ::testing::Test {
    std::shared_ptr<View> container = std::make_shared<View>(Rect { {}, { 400, 300 } });
    std::shared_ptr<View> child = std::make_shared<View>();

    void SetUp() override { container->addSubview(child); }

    std::shared_ptr<LayoutConstraint> tie(LayoutItem& first, A firstAttribute, LayoutItem* second, A secondAttribute,
        double constant = 0, double multiplier = 1, LayoutRelation relation = Eq)
    {
        auto constraint = LayoutConstraint::make(first, firstAttribute, relation, second, secondAttribute, multiplier, constant);
        constraint->setActive(true);
        return constraint;
    }

    Rect layout()
    {
        container->layoutIfNeeded();
        return child->frame();
    }
};

TEST_F(Layout, PinsEdgesToTheSuperviewAndItsMargins)
{
    tie(*child, A::Top, container.get(), A::Top, 10);
    tie(*child, A::Bottom, container.get(), A::Bottom, -20);
    tie(*child, A::LeftMargin, container.get(), A::Left, 0);
    tie(*child, A::Right, container.get(), A::Right, -8);
    // The child's left margin sits on the container's edge, so its frame starts 8 further left.
    EXPECT_EQ(layout(), (Rect { { -8, 10 }, { 400, 270 } }));
}

TEST_F(Layout, CentresAFixedSizeAndFollowsAConstantChange)
{
    tie(*child, A::Width, nullptr, A::NotAnAttribute, 100);
    auto height = tie(*child, A::Height, nullptr, A::NotAnAttribute, 50);
    tie(*child, A::CenterX, container.get(), A::CenterX);
    tie(*child, A::CenterY, container.get(), A::CenterY);
    EXPECT_EQ(layout(), (Rect { { 150, 125 }, { 100, 50 } }));

    height->setConstant(100);
    EXPECT_EQ(layout(), (Rect { { 150, 100 }, { 100, 100 } }));
}

TEST_F(Layout, ProportionalSizeAndSiblingChain)
{
    auto second = std::make_shared<View>();
    container->addSubview(second);
    tie(*child, A::Left, container.get(), A::Left);
    tie(*child, A::Top, container.get(), A::Top);
    tie(*child, A::Height, container.get(), A::Height);
    tie(*child, A::Width, container.get(), A::Width, 0, 0.25);
    tie(*second, A::Left, child.get(), A::Right, 10);
    tie(*second, A::Right, container.get(), A::Right);
    tie(*second, A::Top, container.get(), A::Top);
    tie(*second, A::Height, nullptr, A::NotAnAttribute, 30);
    EXPECT_EQ(layout(), (Rect { { 0, 0 }, { 100, 300 } }));
    EXPECT_EQ(second->frame(), (Rect { { 110, 0 }, { 290, 30 } }));
}

// Two siblings side by side whose widths are in proportion (a title and a detail that share a
// row) fill the room between their outer edges in that proportion, whichever way the two ties read.
TEST_F(Layout, SiblingsInProportionShareTheRoomBetweenTheirOuterEdges)
{
    struct Case {
        bool trailingFollows;
        bool leadingIsMultiple;
        double multiplier;
        double leadingWidth;
    };
    for (auto [trailingFollows, leadingIsMultiple, multiplier, leadingWidth] : { Case { true, true, 2, 240 }, Case { false, true, 2, 240 },
             Case { true, false, 2, 120 }, Case { false, false, 0.5, 240 }, Case { true, true, 7, 315 } }) {
        SCOPED_TRACE(::testing::Message() << trailingFollows << leadingIsMultiple << multiplier);
        auto row = std::make_shared<View>(Rect { {}, { 400, 40 } });
        auto leading = std::make_shared<Label>(std::string("abc"));
        auto trailing = std::make_shared<Label>(std::string("abcdefghijklmnop"));
        row->addSubview(leading);
        row->addSubview(trailing);
        tie(*leading, A::Left, row.get(), A::Left, 10);
        tie(*trailing, A::Right, row.get(), A::Right, -10);
        if (trailingFollows)
            tie(*trailing, A::Left, leading.get(), A::Right, 20);
        else
            tie(*leading, A::Right, trailing.get(), A::Left, -20);
        if (leadingIsMultiple)
            tie(*leading, A::Width, trailing.get(), A::Width, 0, multiplier);
        else
            tie(*trailing, A::Width, leading.get(), A::Width, 0, multiplier);
        row->layoutIfNeeded();
        EXPECT_EQ(leading->frame().minX(), 10);
        EXPECT_DOUBLE_EQ(leading->frame().width(), leadingWidth);
        EXPECT_DOUBLE_EQ(trailing->frame().minX(), 10 + leadingWidth + 20);
        EXPECT_DOUBLE_EQ(trailing->frame().maxX(), 390);
    }
}

TEST_F(Layout, HigherPriorityWinsAndIntrinsicSizeFillsTheOpenAxis)
{
    auto label = std::make_shared<Label>(std::string("abcd"));
    container->addSubview(label);
    tie(*label, A::Left, container.get(), A::Left, 5);
    tie(*label, A::Top, container.get(), A::Top, 5);
    auto weak = tie(*child, A::Width, nullptr, A::NotAnAttribute, 50);
    weak->setPriority(kLayoutPriorityDefaultLow);
    tie(*child, A::Width, nullptr, A::NotAnAttribute, 80);
    tie(*child, A::Height, nullptr, A::NotAnAttribute, 10);
    EXPECT_EQ(layout().size, (Size { 80, 10 }));
    EXPECT_EQ(label->frame().origin, (Point { 5, 5 }));
    EXPECT_EQ(label->frame().size, label->intrinsicContentSize());
}

TEST_F(Layout, InequalityActsOnlyWhenBroken)
{
    tie(*child, A::Width, nullptr, A::NotAnAttribute, 60, 1, LayoutRelation::GreaterThanOrEqual);
    auto width = tie(*child, A::Width, nullptr, A::NotAnAttribute, 100);
    width->setPriority(kLayoutPriorityDefaultHigh);
    tie(*child, A::Height, nullptr, A::NotAnAttribute, 10);
    EXPECT_EQ(layout().width(), 100);
    width->setConstant(20);
    EXPECT_EQ(layout().width(), 60);
}

TEST_F(Layout, ConstraintsLiveOnTheNearestCommonAncestorAndLeaveWhenDeactivated)
{
    auto inner = std::make_shared<View>();
    child->addSubview(inner);
    auto own = tie(*inner, A::Width, nullptr, A::NotAnAttribute, 10);
    auto across = tie(*inner, A::Left, container.get(), A::Left);
    EXPECT_EQ(own->holder(), inner.get());
    EXPECT_EQ(across->holder(), container.get());
    across->setActive(false);
    EXPECT_TRUE(container->constraints().empty());
    EXPECT_FALSE(across->isActive());
}

TEST_F(Layout, AConstraintDoesNotKeepItsViewsAlive)
{
    auto other = std::make_shared<View>();
    auto constraint = LayoutConstraint::make(*other, A::Width, Eq, nullptr, A::NotAnAttribute, 1, 10);
    constraint->setActive(true);
    other.reset();
    EXPECT_EQ(constraint->firstItem(), nullptr);
    EXPECT_FALSE(constraint->isActive());
}

TEST(StackViewLayout, FillsWithFlexibleViewsAndSkipsHiddenOnes)
{
    auto fixed = std::make_shared<Label>(std::string("ab"));
    auto flexible = std::make_shared<View>();
    auto hidden = std::make_shared<Label>(std::string("hidden"));
    hidden->setHidden(true);
    auto stack = std::make_shared<StackView>(std::vector<std::shared_ptr<View>> { fixed, hidden, flexible });
    stack->setSpacing(10);
    stack->setFrame({ {}, { 300, 40 } });
    stack->layoutIfNeeded();
    double fixedWidth = fixed->intrinsicContentSize().width;
    EXPECT_EQ(fixed->frame(), (Rect { { 0, 0 }, { fixedWidth, 40 } }));
    EXPECT_EQ(flexible->frame(), (Rect { { fixedWidth + 10, 0 }, { 300 - fixedWidth - 10, 40 } }));

    stack->setDistribution(StackView::Distribution::FillEqually);
    stack->layoutIfNeeded();
    EXPECT_EQ(fixed->frame().width(), 145);
    EXPECT_EQ(flexible->frame().minX(), 155);
}

// A view that counts its layout passes.
class CountingView : public View {
public:
    void layoutSubviews() override
    {
        ++passes;
        View::layoutSubviews();
    }
    int passes { 0 };
};

// A label that grows among many views placed by their frames: the stack that holds it grows
// and moves its neighbour, and the other views are left alone.
TEST_F(Layout, ALabelThatGrowsGrowsItsStackAndLeavesItsSiblingsAlone)
{
    std::vector<std::shared_ptr<CountingView>> siblings;
    for (int index = 0; index < 50; ++index) {
        siblings.push_back(std::make_shared<CountingView>());
        siblings.back()->setFrame({ { 0, 100.0 + index }, { 40, 1 } });
        container->addSubview(siblings.back());
    }
    auto name = std::make_shared<Label>(std::string("ab"));
    auto detail = std::make_shared<Label>(std::string("cd"));
    auto stack = std::make_shared<StackView>(std::vector<std::shared_ptr<View>> { name, detail });
    stack->setSpacing(4);
    container->addSubview(stack);
    tie(*stack, A::Left, container.get(), A::Left, 10);
    tie(*stack, A::Top, container.get(), A::Top, 10);
    container->layoutIfNeeded();
    double shortWidth = name->frame().width();

    name->setText("a much longer name");
    container->layoutIfNeeded();
    double nameWidth = name->intrinsicContentSize().width;
    ASSERT_GT(nameWidth, shortWidth);
    EXPECT_EQ(name->frame().width(), nameWidth);
    EXPECT_EQ(detail->frame().minX(), nameWidth + 4);
    EXPECT_EQ(stack->frame(), (Rect { { 10, 10 }, { nameWidth + 4 + detail->frame().width(), name->frame().height() } }));
    for (auto& sibling : siblings)
        EXPECT_EQ(sibling->passes, 1);
}

// A view that asked to be laid out is laid out by the container it is in when the pass comes,
// whatever became of the one it asked in.
TEST_F(Layout, AViewThatAskedForLayoutIsLaidOutWhereItIsWhenThePassComes)
{
    auto elsewhere = std::make_shared<View>(Rect { {}, { 100, 100 } });
    auto moving = std::make_shared<CountingView>();
    child->addSubview(moving);
    container->layoutIfNeeded();
    ASSERT_EQ(moving->passes, 1);

    moving->setNeedsLayout();
    elsewhere->addSubview(moving);
    container->layoutIfNeeded();
    EXPECT_EQ(moving->passes, 1);
    elsewhere->layoutIfNeeded();
    EXPECT_EQ(moving->passes, 2);

    // Its container went away before its pass.
    auto orphan = std::make_shared<CountingView>();
    std::make_shared<View>()->addSubview(orphan);
    elsewhere->addSubview(orphan);
    elsewhere->layoutIfNeeded();
    EXPECT_EQ(orphan->passes, 1);
}

// A view of a fixed content size, as a label or button has one.
class SizedView : public View {
public:
    explicit SizedView(Size size) : m_size(size) { }
    Size intrinsicContentSize() const override { return m_size; }

private:
    Size m_size;
};

// A popover asks its root view for the compressed size its content needs: a view with no size of
// its own is as large as the content pinned to both of its edges, with the insets.
TEST_F(Layout, AViewsFittingSizeIsThePinnedContentWithItsInsets)
{
    auto content = std::make_shared<SizedView>(Size { 100, 30 });
    child->addSubview(content);
    tie(*content, A::Left, child.get(), A::Left, 8);
    tie(*content, A::Right, child.get(), A::Right, -8);
    tie(*content, A::Top, child.get(), A::Top, 4);
    // Written the other way round: the child's bottom lies 6 below the content's.
    tie(*child, A::Bottom, content.get(), A::Bottom, 6);
    EXPECT_EQ(child->systemLayoutSizeFitting({}, kLayoutPriorityDefaultHigh, kLayoutPriorityDefaultHigh), (Size { 116, 40 }));
    // Pinned again one level up.
    tie(*child, A::Leading, container.get(), A::Leading, 10);
    tie(*child, A::Trailing, container.get(), A::Trailing, -10);
    EXPECT_EQ(container->systemLayoutSizeFitting({ 1, 2 }, kLayoutPriorityFittingSizeLevel, kLayoutPriorityFittingSizeLevel),
        (Size { 136, 2 })) << "the height is not pinned through the container: the target stands";
    EXPECT_EQ(child->systemLayoutSizeFitting({ 300, 300 }, kLayoutPriorityRequired, kLayoutPriorityDefaultLow), (Size { 300, 40 }))
        << "a required axis keeps the target";

    // Content tied to one edge only says nothing of the size.
    auto loose = std::make_shared<View>();
    auto looseContent = std::make_shared<SizedView>(Size { 50, 50 });
    loose->addSubview(looseContent);
    tie(*looseContent, A::Left, loose.get(), A::Left, 8);
    tie(*looseContent, A::Top, loose.get(), A::Top, 0);
    tie(*looseContent, A::Bottom, loose.get(), A::Bottom, 0);
    EXPECT_EQ(loose->systemLayoutSizeFitting({ 7, 7 }, kLayoutPriorityDefaultHigh, kLayoutPriorityDefaultHigh), (Size { 7, 50 }));
}

TEST_F(Layout, ContentPinnedToTheMarginsFitsWithTheMargins)
{
    child->setLayoutMargins({ .top = 5, .left = 6, .bottom = 7, .right = 9 });
    auto& margins = child->layoutMarginsGuide();
    auto label = std::make_shared<SizedView>(Size { 100, 20 });
    auto bar = std::make_shared<SizedView>(Size { 80, 44 });
    child->addSubview(label);
    child->addSubview(bar);
    tie(*label, A::Top, &margins, A::Top);
    tie(*bar, A::Top, label.get(), A::Bottom, 4);
    // Written the other way round: the margins end 2 below the bar.
    tie(margins, A::Bottom, bar.get(), A::Bottom, 2);
    tie(*label, A::Left, &margins, A::Left, 8);
    tie(*label, A::Right, &margins, A::Right);
    EXPECT_EQ(child->systemLayoutSizeFitting({}, kLayoutPriorityDefaultHigh, kLayoutPriorityDefaultHigh),
        (Size { 6 + 8 + 100 + 9, 5 + 20 + 4 + 44 + 2 + 7 }));

}

// A cell that sizes itself: an icon and a title in a row from the content view's left edge to its
// right, each of a fixed width it holds itself, and a height the cell holds.
struct RowCell : Layout {
    std::shared_ptr<CollectionViewCell> cell = std::make_shared<CollectionViewCell>();
    std::shared_ptr<View> icon = std::make_shared<View>();
    // A label's text would ask for its own width; the constraint it holds wins.
    std::shared_ptr<Label> title = std::make_shared<Label>();
    std::shared_ptr<LayoutConstraint> iconLeft;
    std::shared_ptr<LayoutConstraint> titleWidth;

    void SetUp() override
    {
        Layout::SetUp();
        auto& content = cell->contentView();
        content.addSubview(icon);
        content.addSubview(title);
        title->setText("A title far longer than the eighty points it is given");
        iconLeft = tie(*icon, A::Left, &content, A::Left, 4);
        tie(*icon, A::Width, nullptr, A::NotAnAttribute, 18);
        tie(*title, A::Leading, icon.get(), A::Right, 4);
        titleWidth = tie(*title, A::Width, nullptr, A::NotAnAttribute, 80);
        // Written the other way round: the content's right edge lies 4 after the title's.
        tie(content, A::Right, title.get(), A::Right, 4);
        tie(*cell, A::Height, nullptr, A::NotAnAttribute, 30);
    }

    Size fitted(Size target = { 60, 20 })
    {
        return cell->systemLayoutSizeFitting(target, kLayoutPriorityFittingSizeLevel, kLayoutPriorityFittingSizeLevel);
    }
};

TEST_F(RowCell, FitsTheRowOfItsContentViewAndTheHeightItHolds)
{
    EXPECT_EQ(fitted(), (Size { 4 + 18 + 4 + 80 + 4, 30 }));
    // A hidden icon moved out by its own width leaves the title's width and the insets.
    iconLeft->setConstant(-18);
    titleWidth->setConstant(200);
    EXPECT_EQ(fitted(), (Size { 208, 30 }));
    // A link of no width still carries the row on.
    titleWidth->setConstant(0);
    EXPECT_EQ(fitted(), (Size { 8, 30 }));
    titleWidth->setConstant(200);
    EXPECT_EQ(cell->systemLayoutSizeFitting({ 60, 20 }, kLayoutPriorityRequired, kLayoutPriorityFittingSizeLevel), (Size { 60, 30 }))
        << "a required axis keeps the target";

    // Laid out at its fitted size, the title gets the width it asked for.
    cell->setFrame({ {}, fitted() });
    cell->layoutIfNeeded();
    EXPECT_EQ(title->frame().minX(), 4);
    EXPECT_EQ(title->frame().width(), 200);
}

TEST_F(RowCell, ARowThatDoesNotReachTheEndSaysNothingOfTheWidth)
{
    auto& content = cell->contentView();
    // A filler spanning the content without a width of its own gives no row either.
    auto filler = std::make_shared<View>();
    content.addSubview(filler);
    tie(*filler, A::Left, &content, A::Left, 2);
    tie(*filler, A::Right, &content, A::Right, -2);
    for (auto& constraint : content.constraints()) {
        if (constraint->firstItem() == &content && constraint->secondItem() == title.get()) {
            content.removeConstraint(*constraint);
            break;
        }
    }
    EXPECT_EQ(fitted({ 60, 20 }), (Size { 60, 30 }));

    // The row ends at the content's right edge again, now past a title of no width of its own.
    title->removeConstraint(*titleWidth);
    tie(*title, A::Right, &content, A::Right, -4);
    auto textWidth = title->intrinsicContentSize().width;
    EXPECT_EQ(fitted().width, 4 + 18 + 4 + textWidth + 4);
    // An empty title is a link of no width, not a break in the row.
    title->setText("");
    EXPECT_EQ(fitted().width, 4 + 18 + 4 + 4);
}

} // namespace
