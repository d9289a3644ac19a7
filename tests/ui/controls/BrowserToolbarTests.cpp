/*
 * Checks how the browser toolbar shares its width among its elements and how it passes on their
 * touches. The fixture installs a factory that builds counting fake elements, makes toolbars whose
 * callback records each report, and lays them out by setting a frame. Tests then read the widths
 * from the elements and the gaps from the layout constraints. Body text size and element factory
 * are global, so the fixture sets both before each test and puts them back afterwards. The numbers
 * in the tests hold for a body size of 17.
 */
#include "platform/ui/Font.h"
#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/ToolbarElement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vu::test {
namespace {

using T = ToolbarItemType;

// Counts calls in place of drawing anything. Since a layout pass calls setup(), the count shows
// whether a pass took place.
class FakeToolbarElement final : public ToolbarElement {
public:
    using ToolbarElement::ToolbarElement;
    void setup() override { ++setups; }
    void updateFieldBackground() override { ++backgroundUpdates; }
    int setups { 0 };
    int backgroundUpdates { 0 };
};

class Toolbar : public ::testing::Test {
protected:
    Toolbar()
    {
        platform::Font::setPreferredBodyPointSize(17);
        ToolbarElement::setFactory([](ToolbarItemType type) { return std::make_shared<FakeToolbarElement>(type); });
    }
    // The factory and the text size outlive the fixture, and some tests change the size, so both
    // are reset here.
    ~Toolbar() override
    {
        ToolbarElement::setFactory({});
        platform::Font::setPreferredBodyPointSize(17);
    }

    std::shared_ptr<BrowserToolbar> make(std::vector<ToolbarItemType> items, bool fullscreen = false)
    {
        // The callback captures the fixture, so a toolbar must not report after the test has
        // ended. Toolbars are locals of the test body and go first.
        return BrowserToolbar::make(items, fullscreen, false, ToolbarPositionType::bottom, std::nullopt, std::nullopt,
            [this](ToolbarElement& element, platform::View&, bool isLongPress, auto&, auto point, bool flag) {
                reports.push_back({ element.type(), isLongPress, point, flag });
            });
    }
    // Lays the toolbar out for this much room between its margins.
    static void layOut(BrowserToolbar& toolbar, double available)
    {
        // The two margins take 12 points together, so 900 of room needs a frame 912 wide.
        toolbar.setFrame({ {}, { available + 12, 50 } });
    }
    // Widths in subview order, skipping the background bar and separators, which are not elements.
    // An element without a width shows up as -1, a value no layout should give.
    static std::vector<double> widths(const BrowserToolbar& toolbar)
    {
        std::vector<double> result;
        for (auto& subview : toolbar.subviews()) {
            if (auto* element = dynamic_cast<ToolbarElement*>(subview.get()))
                result.push_back(element->width().value_or(-1));
        }
        return result;
    }
    // A gap is the constant that ties the left edge of one view to the right edge of an element
    // before it. The first element has no such neighbour, so n placed elements give n - 1 gaps.
    static std::vector<double> gaps(const BrowserToolbar& toolbar)
    {
        std::vector<double> result;
        for (auto& constraint : toolbar.layoutConstraints().constraints()) {
            if (constraint->firstAttribute() == platform::LayoutAttribute::Left
                && constraint->secondAttribute() == platform::LayoutAttribute::Right
                && dynamic_cast<ToolbarElement*>(constraint->secondItem()))
                result.push_back(constraint->constant());
        }
        return result;
    }
    // Indexes the configured list, where spaces count too and elements moved into the menu keep
    // their place. The unchecked cast holds because the fixture's factory makes nothing but fakes.
    static FakeToolbarElement& element(const BrowserToolbar& toolbar, std::size_t index)
    {
        return static_cast<FakeToolbarElement&>(*toolbar.buttons().at(index));
    }

    struct Report {
        ToolbarItemType type;
        bool isLongPress;
        std::optional<platform::Point> point;
        bool flag;
    };
    std::vector<Report> reports;
};

// The base width at body size 17, 32.3. An ordinary element is placed 4 wider, at 36.3.
constexpr double b = 17 * 1.9;

// Sizes are multiples of the base width: an address field is 3 × 32.3 = 96.9 and a search field 5
// × 32.3 = 161.5. The minimum adds 4 to the base, and a flexible space is left with just those 4.
TEST_F(Toolbar, MeasuresFollowTheBodyTextSize)
{
    EXPECT_DOUBLE_EQ(BrowserToolbar::baseWidth(), 32.3);
    EXPECT_DOUBLE_EQ(BrowserToolbar::naturalWidth(T::addressField), 96.9);
    EXPECT_DOUBLE_EQ(BrowserToolbar::naturalWidth(T::favorites), 96.9);
    EXPECT_DOUBLE_EQ(BrowserToolbar::naturalWidth(T::searchField), 161.5);
    EXPECT_DOUBLE_EQ(BrowserToolbar::naturalWidth(T::flexibleSpace), 0);
    EXPECT_DOUBLE_EQ(BrowserToolbar::naturalWidth(T::fixedSpace), 32.3);
    EXPECT_DOUBLE_EQ(BrowserToolbar::minimumWidth(T::flexibleSpace), 4);
    EXPECT_DOUBLE_EQ(BrowserToolbar::minimumWidth(T::reload), 36.3);
    EXPECT_NEAR(BrowserToolbar::elementHeight(), 36.822, 1e-9);
    // Chosen to make the base exactly 44, so the search field becomes 5 × 44 = 220. It shows that
    // the measures are worked out on each call and not kept.
    platform::Font::setPreferredBodyPointSize(44 / 1.9);
    EXPECT_DOUBLE_EQ(BrowserToolbar::naturalWidth(T::searchField), 220);
}

// Next to an address field the flexible space has nothing to do and is dropped, but its 4 points
// of padding stay reserved. The elements share 900 - 4 = 896, which leaves the address field 896 -
// 72.6 = 823.4, and the 4 points are split over two gaps of 2.
TEST_F(Toolbar, AnAddressFieldTakesTheRoomAndTheDroppedSpacesPaddingBecomesTheGaps)
{
    auto toolbar = make({ T::back, T::addressField, T::flexibleSpace, T::reload });
    layOut(*toolbar, 900);
    auto placed = widths(*toolbar);
    ASSERT_EQ(placed.size(), 3u) << "the flexible space is not placed";
    EXPECT_DOUBLE_EQ(placed[0], b + 4);
    EXPECT_DOUBLE_EQ(placed[2], b + 4);
    EXPECT_DOUBLE_EQ(placed[0] + placed[1] + placed[2], 896);
    auto placedGaps = gaps(*toolbar);
    ASSERT_EQ(placedGaps.size(), 2u);
    EXPECT_NEAR(placedGaps[0], 2, 1e-9);
    EXPECT_NEAR(placedGaps[1], 2, 1e-9);
}

TEST_F(Toolbar, FlexibleSpacesOrGapsTakeTheRoomWithoutAnAddressField)
{
    auto spaced = make({ T::back, T::flexibleSpace, T::forward });
    layOut(*spaced, 500);
    auto placed = widths(*spaced);
    EXPECT_DOUBLE_EQ(placed[1], 500 - 2 * (b + 4));
    EXPECT_EQ(gaps(*spaced), (std::vector<double> { 0, 0 }));

    auto plain = make({ T::back, T::forward, T::reload });
    layOut(*plain, 500);
    EXPECT_EQ(widths(*plain), (std::vector<double> { b + 4, b + 4, b + 4 }));
    double gap = (500 - 3 * (b + 4)) / 2;
    EXPECT_EQ(gaps(*plain), (std::vector<double> { gap, gap }));

    // One element has no gaps, so a share per gap would divide by zero. No constant may come out
    // as NaN.
    auto single = make({ T::reload });
    layOut(*single, 300);
    EXPECT_EQ(widths(*single), (std::vector<double> { b + 4 }));
    EXPECT_TRUE(std::ranges::none_of(single->layoutConstraints().constraints(), [](auto& c) { return std::isnan(c->constant()); }));
}

TEST_F(Toolbar, WideElementsShrinkFromTheLeftWhenRoomIsShort)
{
    auto toolbar = make({ T::searchField, T::addressField, T::reload });
    // Natural room is 161.5 + 96.9 + 32.3 + 12 = 302.7; the minimum 3 × 36.3 = 108.9.
    layOut(*toolbar, 250);
    auto placed = widths(*toolbar);
    // The search field shrinks first; with it the share turns positive for the address field.
    EXPECT_DOUBLE_EQ(placed[0], b + 4);
    // What is left once the search field is down to 36.3: 250 - 36.3 - 36.3 - 100.9 = 76.5. The
    // address field gets it on top of its 100.9 and ends at 177.4, so the three widths add up to
    // 250 again.
    double remaining = 250 - (b + 4) - (b + 4) - (3 * b + 4);
    EXPECT_NEAR(placed[1], 3 * b + 4 + remaining, 1e-9);
    EXPECT_DOUBLE_EQ(placed[2], b + 4);
}

TEST_F(Toolbar, AFlexibleSpaceMetWhileTheShareIsNegativeIsClampedAtZero)
{
    // The search fields alone want 323 of the 200 points, so the share is negative when the
    // leading space is reached, before either field has shrunk. Added as it is, it would give the
    // space a negative width.
    auto toolbar = make({ T::flexibleSpace, T::searchField, T::searchField });
    layOut(*toolbar, 200);
    auto placed = widths(*toolbar);
    EXPECT_EQ(placed[0], 0);
    EXPECT_TRUE(std::ranges::all_of(placed, [](double width) { return width >= 0; }));
}

// Five elements need 5 × 36.3 = 181.5 and only 120 is there. Three fit in 108.9, and as the menu
// takes one of those places, two elements stay and the other three move into its value in their
// old order.
TEST_F(Toolbar, WhatDoesNotFitGoesIntoAMenuElementPlacedLast)
{
    auto toolbar = make({ T::back, T::forward, T::reload, T::bookmarks, T::history });
    layOut(*toolbar, 120);
    auto placed = widths(*toolbar);
    ASSERT_EQ(placed.size(), 3u);
    auto& menu = dynamic_cast<ToolbarElement&>(*toolbar->subviews().back());
    EXPECT_EQ(menu.type(), T::menu);
    auto* overflow = std::get_if<std::vector<std::shared_ptr<ToolbarElement>>>(&menu.value());
    ASSERT_TRUE(overflow);
    std::vector<ToolbarItemType> overflowTypes;
    for (auto& element : *overflow)
        overflowTypes.push_back(element->type());
    EXPECT_EQ(overflowTypes, (std::vector<ToolbarItemType> { T::reload, T::bookmarks, T::history }));
    ASSERT_TRUE(menu.tapHandler());
    // The menu's handler is called with true but the report carries false, whereas an ordinary
    // element's flag is passed on as given.
    menu.tapHandler()(menu, menu, std::nullopt, true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].type, T::menu);
    EXPECT_FALSE(reports[0].flag);

    layOut(*toolbar, 900);
    EXPECT_EQ(widths(*toolbar).size(), 5u) << "a wider pass starts again from the full list";
    EXPECT_TRUE(std::ranges::none_of(toolbar->subviews(), [](auto& view) {
        auto* element = dynamic_cast<ToolbarElement*>(view.get());
        return element && element->type() == T::menu;
    }));
}

// Handlers are attached to real elements and not to spaces. A tap passes its flag through, and a
// long press passes the point that was touched.
TEST_F(Toolbar, ElementsReportTapsAndLongPressesUntilTheToolbarLeaves)
{
    auto container = std::make_shared<platform::View>(platform::Rect { {}, { 600, 100 } });
    auto toolbar = make({ T::back, T::fixedSpace, T::reload });
    container->addSubview(toolbar);
    layOut(*toolbar, 500);
    EXPECT_FALSE(element(*toolbar, 1).tapHandler()) << "spaces take no handlers";
    auto& back = element(*toolbar, 0);
    back.tapHandler()(back, back, std::nullopt, true);
    back.longPressHandler()(back, back, std::nullopt, platform::Point { 3, 4 });
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].isLongPress);
    EXPECT_TRUE(reports[0].flag);
    EXPECT_TRUE(reports[1].isLongPress);
    EXPECT_EQ(reports[1].point, (platform::Point { 3, 4 }));

    // Leaving the superview ends the reporting. The toolbar still owns the element, so its handler
    // can be called, but no third report arrives.
    toolbar->removeFromSuperview();
    EXPECT_TRUE(toolbar->layoutConstraints().constraints().empty());
    back.tapHandler()(back, back, std::nullopt, false);
    EXPECT_EQ(reports.size(), 2u);
}

// Layout runs again for a new width or text size only, and the setup count tells the two cases
// apart. Setting the same bounds or frame must leave it unchanged.
TEST_F(Toolbar, LaysOutOnlyWhenTheWidthOrTheTextSizeChanges)
{
    auto toolbar = make({ T::back, T::reload });
    layOut(*toolbar, 400);
    auto setups = element(*toolbar, 0).setups;
    toolbar->setBounds(toolbar->bounds());
    layOut(*toolbar, 400);
    EXPECT_EQ(element(*toolbar, 0).setups, setups);

    toolbar->traitCollectionDidChange();
    auto afterFirstCheck = element(*toolbar, 0).setups;
    EXPECT_GT(afterFirstCheck, setups) << "the first size check lays out";
    toolbar->traitCollectionDidChange();
    EXPECT_EQ(element(*toolbar, 0).setups, afterFirstCheck);
    // The width stays the same, so the text size alone has to trigger the pass: 20 × 1.9 + 4 = 42.
    platform::Font::setPreferredBodyPointSize(20);
    toolbar->traitCollectionDidChange();
    EXPECT_DOUBLE_EQ(element(*toolbar, 0).width().value(), 20 * 1.9 + 4);

    // A frame of 10 is narrower than the 12 points of margins, which leaves less than nothing to
    // share out. The toolbar keeps the layout for 400.
    toolbar->setFrame({ {}, { 10, 50 } });
    EXPECT_DOUBLE_EQ(toolbar->configuredWidth(), 400) << "no room keeps the old layout";
}

TEST_F(Toolbar, LaidOutAgainAtAnotherWidthItsBarStaysBehindTheElements)
{
    auto toolbar = make({ T::back, T::reload });
    // The second width matters: a bar added again by the later pass would land on top of the
    // elements and take their touches, which the hit test in the middle of the button would show.
    for (double width : { 400.0, 700.0 }) {
        SCOPED_TRACE(width);
        layOut(*toolbar, width);
        toolbar->layoutIfNeeded();
        ASSERT_FALSE(toolbar->subviews().empty());
        EXPECT_EQ(toolbar->subviews().front()->tag(), BrowserToolbar::kBackgroundBarTag);
        auto& back = element(*toolbar, 0);
        EXPECT_EQ(toolbar->hitTest({ back.frame().midX(), back.frame().midY() }), &back);
    }
}

TEST_F(Toolbar, InFullscreenTouchesBetweenElementsReachThePage)
{
    auto toolbar = make({ T::back, T::reload }, true);
    layOut(*toolbar, 500);
    toolbar->layoutIfNeeded();
    EXPECT_FALSE(toolbar->viewWithTag(BrowserToolbar::kBackgroundBarTag)) << "no bar in fullscreen";
    auto& back = element(*toolbar, 0);
    EXPECT_EQ(back.backgroundUpdates, 1);
    auto inBack = back.frame().origin;
    EXPECT_EQ(toolbar->hitTest({ inBack.x + 5, inBack.y + 5 }), &back);
    EXPECT_TRUE(toolbar->pointInside({ inBack.x + 5, inBack.y + 5 }));
    // The two buttons sit at the ends with 500 - 72.6 = 427.4 between them, so x = 250 falls in
    // the gap. The toolbar must not claim that point, and a hidden button gives up its own area as
    // well.
    EXPECT_EQ(toolbar->hitTest({ 250, inBack.y + 5 }), nullptr);
    EXPECT_FALSE(toolbar->pointInside({ 250, inBack.y + 5 }));
    back.setHidden(true);
    EXPECT_EQ(toolbar->hitTest({ inBack.x + 5, inBack.y + 5 }), nullptr);
}

TEST_F(Toolbar, HiddenFlagHidesElementsButSetsTheFullscreenTogglesValue)
{
    // The third argument hides the elements, except the one that brings them back, which stays
    // visible and gets the value 1. Its setup has run once before any layout.
    auto toolbar = BrowserToolbar::make({ T::back, T::showFullscreenIcons }, false, true, ToolbarPositionType::top,
        true, 5.0, {});
    EXPECT_TRUE(element(*toolbar, 0).isHidden());
    EXPECT_FALSE(element(*toolbar, 1).isHidden());
    EXPECT_EQ(std::get<int>(element(*toolbar, 1).value()), 1);
    EXPECT_EQ(element(*toolbar, 1).setups, 1);
    layOut(*toolbar, 400);
    EXPECT_TRUE(toolbar->viewWithTag(BrowserToolbar::kSeparatorTag));
    // A second pass at another width must still leave a single separator and not add one per
    // layout.
    layOut(*toolbar, 500);
    int separators = 0;
    for (auto& view : toolbar->subviews())
        separators += view->tag() == BrowserToolbar::kSeparatorTag;
    EXPECT_EQ(separators, 1);
}

} // namespace
} // namespace vu::test
