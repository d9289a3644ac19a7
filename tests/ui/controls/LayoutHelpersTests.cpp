/*
 * Checks the helpers that build, find, change and remove layout constraints, both through a
 * collection object and through free functions. The tests read the constraint lists that views
 * hold instead of running a layout. Which view holds a constraint matters throughout: a fixed size
 * sits on the view itself, and a tie between two views sits on their nearest common ancestor.
 * Recording a constraint in a collection and activating it are separate steps, and only active
 * constraints appear in a view's list.
 */
#include "platform/ui/View.h"
#include "ui/controls/ConstraintCollection.h"
#include "ui/controls/ViewConstraints.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using vu::ConstraintCollection;
using A = LayoutAttribute;

// The child and its sibling share the container as superview, so a tie between them, or from one
// of them to the container, is held by the container.
struct LayoutHelpers : ::testing::Test {
    std::shared_ptr<View> container = std::make_shared<View>(Rect { {}, { 400, 300 } });
    std::shared_ptr<View> child = std::make_shared<View>();
    std::shared_ptr<View> sibling = std::make_shared<View>();

    void SetUp() override
    {
        container->addSubview(child);
        container->addSubview(sibling);
    }
};

TEST_F(LayoutHelpers, CollectionStampsItsIdentifierAndClearsOneWithout)
{
    ConstraintCollection named(std::string("toolbar"));
    named.setSize(*child, 40, 30);
    // One call adds the width first and the height second; the indexes below depend on that order.
    ASSERT_EQ(named.constraints().size(), 2u);
    EXPECT_EQ(named.constraints()[0]->firstAttribute(), A::Width);
    EXPECT_EQ(named.constraints()[0]->constant(), 40);
    EXPECT_EQ(named.constraints()[1]->firstAttribute(), A::Height);
    EXPECT_EQ(named.constraints()[1]->identifier(), "toolbar");

    ConstraintCollection anonymous;
    auto constraint = LayoutConstraint::make(*child, A::Left, LayoutRelation::Equal, container.get(), A::Left);
    constraint->setIdentifier("old");
    // Adding to a collection made without an identifier overwrites "old", so a constraint does not
    // keep a name from earlier use.
    anonymous.add(constraint);
    EXPECT_EQ(constraint->identifier(), "");
    EXPECT_FALSE(constraint->isActive()) << "recording never activates";
}

TEST_F(LayoutHelpers, PinTopWithMarginTiesTheItemsMarginToThePlainTopOfTheOther)
{
    ConstraintCollection collection;
    collection.pinTop(*child, *container, true, 5);
    // The constant is stored as given, sign included; the helper does not turn a bottom inset
    // around.
    collection.pinBottom(*child, *container, false, -7);
    auto& top = *collection.constraints()[0];
    EXPECT_EQ(top.firstAttribute(), A::TopMargin);
    EXPECT_EQ(top.secondAttribute(), A::Top);
    EXPECT_EQ(top.constant(), 5);
    EXPECT_EQ(collection.constraints()[1]->firstAttribute(), A::Bottom);
    EXPECT_EQ(collection.constraints()[1]->constant(), -7);
}

TEST_F(LayoutHelpers, RemoveAllLeavesNothingActiveOrInstalled)
{
    ConstraintCollection collection(std::string("x"));
    collection.pinTop(*child, *container, false, 0);
    collection.setSize(*child, 10, 10);
    collection.add(LayoutConstraint::make(*child, A::Left, LayoutRelation::Equal, sibling.get(), A::Right));
    collection.activate();
    // This copies the list of shared pointers, since removeAll empties the collection and the
    // constraints must still be there to be inspected.
    auto former = collection.constraints();
    EXPECT_TRUE(std::ranges::all_of(former, [](auto& c) { return c->isActive(); }));

    collection.removeAll();
    EXPECT_TRUE(collection.constraints().empty());
    EXPECT_EQ(collection.id(), "x");
    for (auto& constraint : former)
        EXPECT_FALSE(constraint->isActive());
    // Both views are checked because they held different parts: the container the top and left
    // ties, the child its width and height.
    EXPECT_TRUE(container->constraints().empty());
    EXPECT_TRUE(child->constraints().empty());
}

TEST_F(LayoutHelpers, SetWidthMakesOneConstraintThenChangesIt)
{
    vu::setWidth(*child, 50);
    // The second call finds the active width constraint and changes its constant from 50 to 70, so
    // two widths never compete.
    vu::setWidth(*child, 70);
    ASSERT_EQ(child->constraints().size(), 1u);
    EXPECT_EQ(child->constraints()[0]->constant(), 70);
    EXPECT_TRUE(child->constraints()[0]->isActive());
    // The constraint itself is returned, the same object as before, now with the constant 90.
    EXPECT_EQ(vu::setWidthConstraint(*child, 90), child->constraints()[0]);
    vu::setHeight(*child, 20);
    EXPECT_EQ(vu::constraintForAttribute(*child, A::Height)->constant(), 20);
}

TEST_F(LayoutHelpers, SetWidthOnAContainerChangesTheFirstWidthConstraintItHolds)
{
    // A child-to-sibling width tie is held by the container; the search looks only at the
    // first attribute, so the container's own width goes into that constraint.
    auto childWidth = LayoutConstraint::make(*child, A::Width, LayoutRelation::Equal, sibling.get(), A::Width, 1, 3);
    childWidth->setActive(true);
    vu::setWidth(*container, 120);
    EXPECT_EQ(childWidth->constant(), 120);
    EXPECT_EQ(container->constraints().size(), 1u);
}

TEST_F(LayoutHelpers, ConstraintSearchesMatchAttributeAndSecondItem)
{
    auto inner = std::make_shared<View>();
    child->addSubview(inner);
    // Held by child, the common ancestor.
    auto toChild = LayoutConstraint::make(*child, A::Top, LayoutRelation::Equal, inner.get(), A::Top);
    toChild->setActive(true);
    EXPECT_EQ(vu::constraintToView(A::Top, *child, inner.get()), toChild);
    // The attribute fits but the second item is another view; the next line has the right view and
    // the wrong attribute. Both must match.
    EXPECT_EQ(vu::constraintToView(A::Top, *child, container.get()), nullptr);
    EXPECT_EQ(vu::constraintToView(A::Bottom, *child, inner.get()), nullptr);
    EXPECT_EQ(vu::constraintToView(A::Top, child->safeAreaLayoutGuide(), inner.get()), nullptr) << "a guide finds nothing";

    // Removal uses the same pair of attribute and second item as the search, and it deactivates
    // the constraint that the test still owns.
    vu::removeConstraintsForAttribute(A::Top, *child, inner.get());
    EXPECT_FALSE(toChild->isActive());
}

TEST_F(LayoutHelpers, PinVerticallyWithInsetAndReplacingItsOwnConstraints)
{
    auto inner = std::make_shared<View>();
    child->addSubview(inner);
    // The view holds constraints to its own subview, so a second call replaces them.
    vu::pinVertically(*child, *inner, false, 8);
    vu::pinVertically(*child, *inner, false, 8);
    // Two constraints after two calls, not four: the earlier pair was found on the view and
    // removed before the new pair was added.
    ASSERT_EQ(child->constraints().size(), 2u);
    auto top = vu::constraintToView(A::Top, *child, inner.get());
    auto bottom = vu::constraintToView(A::Bottom, *child, inner.get());
    // A constant is added to the second item's edge and y grows downwards, so -8 at the top and 8
    // at the bottom let the child reach 8 points beyond the inner view on both sides.
    EXPECT_EQ(top->constant(), -8);
    EXPECT_EQ(bottom->constant(), 8);
}

TEST_F(LayoutHelpers, PinsHorizontallyCentresAndPinsRightWithMarginsOnTheFirstViewOnly)
{
    vu::pinHorizontally(*child, *container, true, 4);
    auto& held = container->constraints();
    ASSERT_EQ(held.size(), 2u);
    // The right edge is added before the left one. The inset goes in as 4 on the right and -4 on
    // the left, so the first view's margins lie 4 points outside the other view's edges.
    EXPECT_EQ(held[0]->firstAttribute(), A::RightMargin);
    EXPECT_EQ(held[0]->secondAttribute(), A::Right);
    EXPECT_EQ(held[0]->constant(), 4);
    EXPECT_EQ(held[1]->firstAttribute(), A::LeftMargin);
    EXPECT_EQ(held[1]->constant(), -4);

    vu::centerIn(*sibling, *container);
    vu::pinRightCenteredVertically(*sibling, *container, false, -2);
    // Two horizontal pins, two centring constraints and two from the last call make six; the right
    // pin is the last one added.
    EXPECT_EQ(container->constraints().size(), 6u);
    EXPECT_EQ(container->constraints().back()->firstAttribute(), A::Right);
    EXPECT_EQ(container->constraints().back()->constant(), -2);
}

TEST_F(LayoutHelpers, RemoveSuperviewConstraintsSwapsTheTieForAWidthRatio)
{
    auto old = LayoutConstraint::make(*child, A::Left, LayoutRelation::Equal, sibling.get(), A::Right);
    old->setActive(true);
    // The tie between the two views lives on their superview, so the helper has to look there for
    // what it removes.
    vu::removeSuperviewConstraints(*child, *sibling, 0.5);
    EXPECT_FALSE(old->isActive());
    ASSERT_EQ(container->constraints().size(), 1u);
    // What remains is a pure ratio: one width is 0.5 times the other, with nothing added.
    auto& ratio = *container->constraints()[0];
    EXPECT_EQ(ratio.firstAttribute(), A::Width);
    EXPECT_EQ(ratio.multiplier(), 0.5);
    EXPECT_EQ(ratio.constant(), 0);

    // Without a superview the ratio is still added.
    auto lone = std::make_shared<View>();
    auto inside = std::make_shared<View>();
    lone->addSubview(inside);
    vu::removeSuperviewConstraints(*lone, *inside, 2);
    // The inner view is a subview of the lone one, which is therefore the common ancestor and
    // holds the ratio itself.
    EXPECT_EQ(lone->constraints().size(), 1u);
}

} // namespace
