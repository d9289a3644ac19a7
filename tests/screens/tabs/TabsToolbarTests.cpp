/*
 * Drives the tab strip inside a pane's view and checks its layout, its gestures and its group
 * button. The fixture owns the fake tabs, hands the strip raw pointers to them, and gives it
 * callbacks that write into m_reports, so a test acts on the strip and then reads what the pane
 * would have been told. Tabs and settings are prepared before placedStrip builds the strip; later
 * changes to the tabs reach it through reloadTabs. Timed behaviour is stepped with advance, and
 * settle runs before layout or presented screens are read.
 */
#include "TabScreensTestSupport.h"

#include "ui/menus/PopupMenuController.h"
#include "models/commands/CommandState.h"
#include "commands/ToolbarItemType.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "support/ui/ScreenDriver.h"
#include "screens/tabs/TabsToolbar.h"
#include "users/GuestUser.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellViews.h"
#include "users/Settings.h"

#include <cmath>

namespace vu::test {

namespace {

using platform::GestureRecognizer;

// What the strip reported to its pane.
struct TabsToolbarReports {
    // One entry for each request for a new tab; the value says whether a private tab was asked
    // for.
    std::vector<bool> adds;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> closes;
    // The tab's index, and whether a long press rather than a tap chose it. Both gestures arrive
    // through the same callback, so the flag is what tells them apart.
    std::vector<std::pair<int, bool>> selections;
    std::vector<bool> groupPresses;
};

// A pane of a window whose view holds a strip over the pane's open tabs.
class TabsToolbarTest : public TabsTest {
protected:
    TabsToolbarTest()
        : m_user(makeUser())
        , m_pane(std::make_shared<TabScreensPane>(&m_user))
        , m_driver(m_pane)
    {
        // The listener is static and captures this, so the destructor has to clear it; otherwise a
        // later impact would call into a destroyed fixture.
        platform::ImpactFeedbackGenerator::setListener([this](auto) { ++m_impacts; });
    }
    ~TabsToolbarTest() override
    {
        platform::ImpactFeedbackGenerator::setListener(nullptr);
        // One test raises the body size to 23. The size is shared beyond the fixture, so it is put
        // back to 17 for the tests that follow.
        platform::Font::setPreferredBodyPointSize(17);
    }

    void openTabs(int count, bool showIcons = true)
    {
        // The setting is written before the tabs are created: 1 stands for tabs with icons, 0 for
        // tabs without.
        m_user.settings().setValue(showIcons ? 1 : 0, "tabType");
        for (int index = 0; index < count; ++index)
            m_tabs.push_back(std::make_shared<FakeStripTab>("Tab " + std::to_string(index), &m_user));
    }

    // The pointers do not own the tabs; m_tabs keeps them alive. After m_tabs shrinks, a fresh
    // list has to be taken and passed to reloadTabs.
    std::vector<StripTab*> tabPointers() const
    {
        std::vector<StripTab*> pointers;
        for (auto& tab : m_tabs)
            pointers.push_back(tab.get());
        return pointers;
    }

    // A strip 656 points wide: its collection view gets 600 of them beside the new-tab button.
    TabsToolbar& placedStrip(double width = 656)
    {
        auto tabs = tabPointers();
        m_strip = TabsToolbar::make(
            tabs, [this](bool isPrivate) { m_reports.adds.push_back(isPrivate); },
            [this](int from, int to) { m_reports.moves.emplace_back(from, to); },
            [this](int index) { m_reports.closes.push_back(index); },
            [this](TabButton&, int index, bool isLongPress) { m_reports.selections.emplace_back(index, isLongPress); },
            [this](platform::View&, bool isLongPress) { m_reports.groupPresses.push_back(isLongPress); });
        auto& host = m_pane->view();
        host.addSubview(m_strip);
        // Left, top and width are fixed here, but no height: the strip brings its own height
        // constraint, which the first test measures.
        pinAttribute(*m_strip, platform::LayoutAttribute::Left, host, platform::LayoutAttribute::Left);
        pinAttribute(*m_strip, platform::LayoutAttribute::Top, host, platform::LayoutAttribute::Top, 100);
        setWidth(*m_strip, width);
        m_strip->update();
        m_driver.settle();
        return *m_strip;
    }

    platform::CollectionView& items() { return *m_strip->collectionView(); }

    GestureRecognizer& pressOn(platform::View& view)
    {
        for (auto& recognizer : view.gestureRecognizers()) {
            if (recognizer->kind() == GestureRecognizer::Kind::LongPress)
                return *recognizer;
        }
        // Throwing ends the test at once, where returning a reference to nothing would be
        // undefined behaviour.
        throw std::logic_error("no long press");
    }

    // The middle of an item in the collection view's coordinates.
    platform::Point middleOf(int item)
    {
        auto frame = items().frameForItem({ 0, item });
        return { frame.midX(), frame.midY() };
    }

    User& m_user;
    std::shared_ptr<TabScreensPane> m_pane;
    ScreenDriver m_driver;
    std::vector<std::shared_ptr<FakeStripTab>> m_tabs;
    std::shared_ptr<TabsToolbar> m_strip;
    TabsToolbarReports m_reports;
    int m_impacts { 0 };
};

// Reads the height the strip asks for from its own constraint set, not from its laid out frame.
// Without such a constraint the result is 0, which fails the comparison with 36.
double heightConstant(const TabsToolbar& strip)
{
    for (auto& constraint : strip.layoutConstraints().constraints()) {
        if (constraint->firstItem() == &strip && constraint->firstAttribute() == platform::LayoutAttribute::Height)
            return constraint->constant();
    }
    return 0;
}

TEST_F(TabsToolbarTest, TheStripAsksForRoomForOneLineOfBodyText)
{
    auto& strip = placedStrip();
    // Worked through: 1.2 × 17 is 20.4, rounded down to 20; 20 × 1.4 is 28, and 8 more make 36.
    EXPECT_EQ(heightConstant(strip), 36) << "floor(1.2 × 17) × 1.4 + 8";
    auto callout = platform::Font::preferredFont(platform::Font::TextStyle::Callout).pointSize;
    EXPECT_DOUBLE_EQ(constraintForAttribute(items(), platform::LayoutAttribute::Height)->constant(), 2.1 * callout);
    EXPECT_EQ(strip.viewWithTag(TabsToolbar::kBackgroundTag)->frame().minX(), -2);

    platform::Font::setPreferredBodyPointSize(23);
    // The test announces the new text size itself. At 23 points the line is floor(27.6) = 27, so
    // the height becomes 27 × 1.4 + 8 = 45.8.
    strip.traitCollectionDidChange();
    auto made = std::ranges::find_if(strip.constraints(), [&](auto& constraint) {
        return constraint->firstItem() == &strip && constraint->firstAttribute() == platform::LayoutAttribute::Height;
    });
    ASSERT_NE(made, strip.constraints().end());
    EXPECT_DOUBLE_EQ((*made)->constant(), std::floor(1.2 * 23) * 1.4 + 8);
}

TEST_F(TabsToolbarTest, TabsShareTheWidthUntilTheyReachTheirMinimum)
{
    struct Case {
        int tabs;
        bool showIcons;
        double width;
    };
    // Three tabs split the 600 points into 200 each. Ten would get 60 each, which is below the
    // minimum, so they stay at 140 with icons or 110 without and the content becomes wider than
    // the view.
    for (auto [count, showIcons, width] : { Case { 3, true, 200 }, Case { 10, true, 140 }, Case { 10, false, 110 } }) {
        SCOPED_TRACE(testing::Message() << count << " tabs, icons " << showIcons);
        m_tabs.clear();
        openTabs(count, showIcons);
        placedStrip();
        ASSERT_EQ(items().frame().width(), 600);
        auto size = items().frameForItem({ 0, 0 }).size;
        EXPECT_EQ(size.width, width);
        EXPECT_EQ(size.height, items().frame().height() - 6);
        // Takes this round's strip out of the pane, so that the next round lays out a new one
        // without the old one beside it.
        m_strip->removeFromSuperview();
    }
}

TEST_F(TabsToolbarTest, ANewTabsButtonAppearsAtTheRightEndNeverNarrowerThan114)
{
    openTabs(4);
    auto& strip = placedStrip();
    auto frame = items().frame();
    auto four = strip.newTabButtonFrame();
    EXPECT_EQ(four.width(), 114);
    // 486 + 114 is 600, so the button ends exactly at the right edge of the collection view.
    EXPECT_EQ(four.minX() - frame.minX(), 486);
    EXPECT_EQ(four.minY(), frame.minY() + 3);
    EXPECT_EQ(four.height(), frame.height() - 6);

    // Dropping tabs from m_tabs does not tell the strip anything. The new pointer list and
    // reloadTabs follow before the frame is read again; with two tabs left the button grows from
    // 114 to 194.
    m_tabs.resize(2);
    auto tabs = tabPointers();
    strip.reloadTabs(tabs, false);
    EXPECT_EQ(strip.newTabButtonFrame().width(), 194);
}

TEST_F(TabsToolbarTest, HoldingATabStillAsksForItsOptionsAndMovingItDragsIt)
{
    openTabs(3);
    placedStrip();
    auto& press = pressOn(items());
    EXPECT_EQ(press.minimumPressDuration(), 0.4);

    // The start of the press arms a timer of the strip's own. When it runs out after 0.4 seconds
    // without a move, the options are asked for, reported as a selection with the long press flag
    // set.
    press.recognize(middleOf(1), GestureRecognizer::State::Began);
    EXPECT_TRUE(m_strip->hasLongPressTimer());
    advance(0.4);
    ASSERT_EQ(m_reports.selections.size(), 1U);
    EXPECT_EQ(m_reports.selections[0], std::make_pair(1, true));
    EXPECT_FALSE(m_strip->hasLongPressTimer());
    // The press is over for the strip: letting go afterwards moves nothing.
    press.recognize(middleOf(2), GestureRecognizer::State::Ended);
    EXPECT_TRUE(m_reports.moves.empty());
    EXPECT_EQ(m_strip->buttons()[1]->title(), "Tab 1");

    press.recognize(middleOf(0), GestureRecognizer::State::Began);
    advance(0.2);
    // The move to another item comes at 0.2 seconds, before the timer has run out. The press then
    // lasts 0.6 seconds in all, yet no options are asked for, because the move has turned it into
    // a drag.
    press.recognize(middleOf(2), GestureRecognizer::State::Changed);
    advance(0.4);
    press.recognize(middleOf(2), GestureRecognizer::State::Ended);
    EXPECT_EQ(m_reports.selections.size(), 1U) << "no options for a dragged tab";
    ASSERT_EQ(m_reports.moves.size(), 1U);
    EXPECT_EQ(m_reports.moves[0], std::make_pair(0, 2));
    // The strip reorders its own buttons during the drag; no reloadTabs was needed for Tab 0 to
    // stand at index 2.
    EXPECT_EQ(m_strip->buttons()[2]->title(), "Tab 0");
}

TEST_F(TabsToolbarTest, ALongPressAwayFromAnyTabStartsNothing)
{
    openTabs(1);
    placedStrip();
    // Below the items, which leave 6 points of the strip free.
    pressOn(items()).recognize({ 10, 32 }, GestureRecognizer::State::Began);
    EXPECT_FALSE(m_strip->hasLongPressTimer());
}

TEST_F(TabsToolbarTest, TapsAndCloseButtonsReachThePane)
{
    openTabs(3);
    placedStrip();
    items().userTapItem({ 0, 2 });
    ASSERT_EQ(m_reports.selections.size(), 1U);
    EXPECT_EQ(m_reports.selections[0], std::make_pair(2, false));

    m_strip->buttons()[1]->closeButton()->tap();
    EXPECT_EQ(m_reports.closes, std::vector<int> { 1 });
    // The strip removes the closed tab's button and item itself. m_tabs still holds three tabs
    // here, as the callback merely records the index.
    ASSERT_EQ(m_strip->buttons().size(), 2U);
    EXPECT_EQ(items().numberOfItems(0), 2);
}

TEST_F(TabsToolbarTest, TheNewTabButtonOffersAPrivateTabToThoseWhoMayOpenOne)
{
    openTabs(1);
    placedStrip();
    m_driver.tap(*m_strip->addButton());
    EXPECT_EQ(m_reports.adds, std::vector<bool> { false });
    EXPECT_EQ(m_impacts, 1);

    auto& press = pressOn(*m_strip->addButton());
    EXPECT_EQ(press.minimumPressDuration(), 0.4);
    press.recognize({}, GestureRecognizer::State::Began);
    m_driver.settle();
    // For this user the long press presents a menu first, and the private tab is requested when
    // its second entry is chosen. The earlier plain tap accounts for the false in the log.
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver.presented());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 2U);
    EXPECT_EQ(menu->items()[1].title, localizedString("NewPrivateTab"));
    m_driver.tapRow(localizedString("NewPrivateTab"));
    EXPECT_EQ(m_reports.adds, (std::vector<bool> { false, true }));
}

TEST_F(TabsToolbarTest, AGuestsLongPressOnTheNewTabButtonOpensANormalTabAtOnce)
{
    GuestUser guest("Guest");
    // The pane keeps a bare pointer to a local guest. The strip is removed and the owner set back
    // before the test ends, because the fixture outlives the guest.
    m_pane->owner = &guest;
    placedStrip();
    pressOn(*m_strip->addButton()).recognize({}, GestureRecognizer::State::Began);
    m_driver.settle();
    EXPECT_FALSE(m_driver.presented());
    EXPECT_EQ(m_reports.adds, std::vector<bool> { false });
    m_strip->removeFromSuperview();
    m_pane->owner = &m_user;
}

TEST_F(TabsToolbarTest, TheGroupButtonShowsThePanesGroup)
{
    m_user.settings().setValue(true, "tabsToolbarShowsGroup");
    m_user.settings().setValue(true, "tabsToolbarShowsGroupTitle");
    auto& session = m_user.tabSession();
    openTabs(3);
    placedStrip();
    ASSERT_TRUE(m_strip->groupButton());
    EXPECT_EQ(m_strip->groupButton()->configuration()->image->name(), "square.stack");
    EXPECT_EQ(m_strip->groupButton()->currentTitle().value_or(""), "") << "the standard group has no title";
    EXPECT_EQ(m_strip->groupButton()->accessibilityLabel(), localizedString("TabGroups"));

    auto id = session.addGroup("Work");
    auto group = *session.tabGroups().back().dictionary();
    // The dictionary is a copy, so the icon change takes effect through updateGroup. The group
    // just added is expected at the back of the list.
    group["favIcon"] = std::string("1.square");
    session.updateGroup(group);
    session.setSessionGroup(m_pane->sessionId(), m_pane->browserId(), id);
    m_strip->updateGroupButton();
    EXPECT_EQ(m_strip->groupButton()->currentTitle(), "Work");
    // The expected icon is built from the number of open tabs, first 3 and then 2 after the
    // reload, so the comparison shows that the button's icon follows the count.
    auto numbered = ToolbarItemType(ToolbarItemType::tabs).stateIcon(3, &m_user).image;
    ASSERT_TRUE(numbered);
    EXPECT_EQ(m_strip->groupButton()->configuration()->image->name(), numbered->name());
    m_tabs.pop_back();
    auto tabs = tabPointers();
    m_strip->reloadTabs(tabs, false);
    EXPECT_EQ(m_strip->groupButton()->configuration()->image->name(),
        ToolbarItemType(ToolbarItemType::tabs).stateIcon(2, &m_user).image->name());

    m_driver.tap(*m_strip->groupButton());
    pressOn(*m_strip->groupButton()).recognize({}, GestureRecognizer::State::Began);
    EXPECT_EQ(m_reports.groupPresses, (std::vector<bool> { false, true }));
}

TEST_F(TabsToolbarTest, NoGroupButtonForAGuest)
{
    GuestUser guest("Guest");
    // The setting is switched on for the guest, so the missing button is due to the kind of user
    // and not to the setting.
    guest.settings().setValue(true, "tabsToolbarShowsGroup");
    m_pane->owner = &guest;
    placedStrip();
    EXPECT_FALSE(m_strip->groupButton());
    m_strip->removeFromSuperview();
    m_pane->owner = &m_user;
}

TEST_F(TabsToolbarTest, TheActiveTabIsCentredATenthOfASecondAfterAReload)
{
    openTabs(12);
    placedStrip();
    m_tabs[6]->active = true;
    auto tabs = tabPointers();
    m_strip->reloadTabs(tabs, true);
    // Reloading does not scroll at once: the offset is still 0 here and changes when the tenth of
    // a second has passed. Twelve tabs at the 140 point minimum need at least 1680 points in a
    // view of 600, so there is room to scroll tab 6 to the middle.
    EXPECT_EQ(items().contentOffset().x, 0);
    advance(0.1);
    auto frame = items().frameForItem({ 0, 6 });
    EXPECT_DOUBLE_EQ(items().contentOffset().x + items().frame().width() / 2, frame.midX());
}

} // namespace

} // namespace vu::test
