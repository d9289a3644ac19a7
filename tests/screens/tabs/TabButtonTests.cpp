/*
 * Checks how a tab's button shows the state of its tab and passes closing and drops on. A test
 * changes the fake tab or the user's settings, calls placedButton to refresh and lay out the
 * button, then reads its colours, symbols, labels and frames. The button stays the same across
 * refreshes, so a reference taken once shows later states too. Some tests drive the button
 * directly to check blocked updates, a change of interface style and drops after the tab is gone.
 */
#include "TabScreensTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/DragSession.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "users/Settings.h"

namespace vu::test {

namespace {

using platform::Color;

// A user's pane in a window, with one tab whose button sits in the pane's view, as in a strip.
class TabButtonTest : public TabsTest {
protected:
    TabButtonTest()
        : m_user(makeUser())
        , m_pane(std::make_shared<TabScreensPane>(&m_user))
        , m_window(std::make_shared<platform::Window>(platform::Rect { {}, { 800, 600 } }))
        , m_tab(std::make_shared<FakeStripTab>("Example", &m_user))
    {
        m_window->setRootViewController(m_pane);
        m_window->makeKeyAndVisible();
    }
    // The window lets go of the pane before the members are destroyed, which happens in reverse
    // order: tab, window, pane.
    ~TabButtonTest() override { m_window->setRootViewController(nullptr); }

    // The tab's button after a full refresh, placed in the pane and laid out 200 × 30.
    TabButton& placedButton()
    {
        // The button is added to the pane only the first time; later calls refresh it and lay it
        // out again where it is.
        auto button = m_tab->updateTabButton();
        if (!button->superview()) {
            m_pane->view().addSubview(button);
            button->setTranslatesAutoresizingMaskIntoConstraints(true);
        }
        button->setFrame({ { 0, 0 }, { 200, 30 } });
        button->layoutIfNeeded();
        return *button;
    }

    // Declared first because the pane and the tab take its address while they are being
    // constructed.
    User& m_user;
    std::shared_ptr<TabScreensPane> m_pane;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<FakeStripTab> m_tab;
};

TEST_F(TabButtonTest, ColoursTellTheActivePrivateAndPinnedTabsApart)
{
    m_user.settings().setValue(std::string("green"), "pinnedTabColor");
    auto gray3 = Color::systemGray3();
    Color gray6(242 / 255.0, 242 / 255.0, 247 / 255.0);
    auto red = Color::systemRed();
    struct Case {
        bool active, isPrivate, pinned, hasPinColor;
        Color background, border;
        double alpha;
    };
    // The expected border is read back through the settings, so it is whatever colour they yield
    // for "green". This has to follow the line that stores that name.
    auto pinColor = *m_user.settings().color("pinnedTabColor", 0, true);
    // Private outranks pinned: a private tab keeps its red whether or not it is pinned. The pin
    // colour reaches only the border, and only on a tab that is pinned and not private. Being
    // inactive halves the alpha, and for tabs that aren't private it makes the background gray3.
    const Case cases[] = {
        { true, true, false, false, red.withAlphaComponent(0.1), red, 1.0 },
        { true, true, true, true, red.withAlphaComponent(0.1), red, 1.0 },
        { true, false, true, true, gray6, pinColor, 1.0 },
        { true, false, true, false, gray6, gray3, 1.0 },
        { true, false, false, true, Color::white(0.97), gray3, 1.0 },
        { false, true, false, false, red.withAlphaComponent(0.1), red.withAlphaComponent(0.7), 0.5 },
        { false, true, true, true, red.withAlphaComponent(0.1), red.withAlphaComponent(0.7), 0.5 },
        { false, false, true, true, gray3, pinColor, 0.5 },
        { false, false, true, false, gray3, Color::systemGray(), 0.5 },
        { false, false, false, true, gray3, Color::systemGray(), 0.5 },
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(testing::Message() << "active " << expected.active << ", private " << expected.isPrivate
                                        << ", pinned " << expected.pinned << ", pin colour " << expected.hasPinColor);
        m_user.settings().setValue(expected.hasPinColor ? std::string("green") : std::string(), "pinnedTabColor");
        m_tab->active = expected.active;
        m_tab->isPrivateTab = expected.isPrivate;
        m_tab->pinned = expected.pinned;
        // The cases share one button, so a colour left over from the case before would fail the
        // next one.
        auto& button = placedButton();
        EXPECT_EQ(button.backgroundColor(), expected.background);
        EXPECT_EQ(button.borderColor(), expected.border);
        EXPECT_EQ(button.alpha(), expected.alpha);
    }
}

TEST_F(TabButtonTest, ThePinnedTabsCloseButtonIsADisabledPin)
{
    m_tab->pinned = true;
    auto& button = placedButton();
    ASSERT_TRUE(button.closeButton()->configuration());
    EXPECT_EQ(button.closeButton()->configuration()->image->name(), "pin");
    EXPECT_FALSE(button.closeButton()->isEnabled());
    // The spoken label stays the one for closing even while the button is a disabled pin.
    EXPECT_EQ(button.closeButton()->accessibilityLabel(), localizedString("CloseTab"));

    m_tab->pinned = false;
    placedButton();
    EXPECT_EQ(button.closeButton()->configuration()->image->name(), "xmark");
    EXPECT_TRUE(button.closeButton()->isEnabled());
}

TEST_F(TabButtonTest, TheCloseSymbolTakesTheUsersWeightOnlyWhereAUserIsFound)
{
    m_user.settings().setValue(3, "iconStyle");
    auto& button = placedButton();
    // An iconStyle of 3 comes out as symbol weight 7, while the button without a user below has
    // weight 0.
    EXPECT_EQ(button.closeButton()->configuration()->image->symbolWeight(), 7);
    EXPECT_EQ(button.closeButton()->configuration()->preferredSymbolScale, platform::Image::SymbolScale::Medium);
    EXPECT_EQ(button.closeButton()->configuration()->contentInsets, (platform::EdgeInsets { 2, 2, 2, 2 }));

    // This tab has no user and its button is in no view yet, so there is nowhere to find an icon
    // style.
    auto loose = std::make_shared<FakeStripTab>("Loose");
    auto alone = loose->updateTabButton();
    EXPECT_EQ(alone->closeButton()->configuration()->image->symbolWeight(), 0);
    // Placing the button where a user is found refreshes its close symbol.
    m_pane->view().addSubview(alone);
    EXPECT_EQ(alone->closeButton()->configuration()->image->symbolWeight(), 7);
}

TEST_F(TabButtonTest, AnUntitledTabIsReadOutAsSuch)
{
    m_tab->pageTitle = "";
    auto& button = placedButton();
    EXPECT_EQ(button.titleLabel()->text(), localizedString("Untitled"));
    // The spoken label puts the action before the title, and the fallback title stands in there
    // too.
    EXPECT_EQ(button.titleLabel()->accessibilityLabel(), localizedString("ActivateTab") + ": " + localizedString("Untitled"));

    m_tab->pageTitle = "News";
    placedButton();
    EXPECT_EQ(button.titleLabel()->text(), "News");
}

TEST_F(TabButtonTest, LayoutFollowsTheCloserSideAndTheIcon)
{
    struct Case {
        TabCloserPlacementType side;
        bool showsIcon;
        double closeX, titleX, titleRight;
    };
    // 200 points wide; the close button is 22 points, the icon 16.
    const Case cases[] = {
        { TabCloserPlacementType::left, true, 4, 4 + 22 + 4 + 16 + 5, 196 },
        { TabCloserPlacementType::left, false, 4, 4 + 22 + 5, 196 },
        { TabCloserPlacementType::right, true, 196 - 22, 4 + 16 + 5, 196 - 22 - 5 },
        { TabCloserPlacementType::right, false, 196 - 22, 5, 196 - 22 - 5 },
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(testing::Message() << "left " << (expected.side == TabCloserPlacementType::left) << ", icon "
                                        << expected.showsIcon);
        m_user.settings().setValue(static_cast<int>(expected.side), "tabCloserPlacement");
        m_user.settings().setValue(expected.showsIcon ? 1 : 0, "tabType");
        auto& button = placedButton();
        EXPECT_EQ(button.iconView()->isHidden(), !expected.showsIcon);
        EXPECT_DOUBLE_EQ(button.closeButton()->frame().minX(), expected.closeX);
        EXPECT_DOUBLE_EQ(button.titleLabel()->frame().minX(), expected.titleX);
        EXPECT_DOUBLE_EQ(button.titleLabel()->frame().maxX(), expected.titleRight);
        // The icon adds one constraint. As the cases reuse the button, constraints left over from
        // an earlier layout would push the count above 4 or 3.
        EXPECT_EQ(button.layoutConstraints().constraints().size(), expected.showsIcon ? 4U : 3U);
    }
}

TEST_F(TabButtonTest, AFullRefreshRedrawsOnceAtItsEnd)
{
    auto& button = placedButton();
    // While updates are blocked, the setters still store the new state but the look stays that of
    // an inactive tab that isn't private: alpha 0.5 and a gray border.
    button.setUpdateBlockActive(true);
    button.setActive(true);
    button.setPrivate(true);
    button.updateAppearance();
    EXPECT_EQ(button.alpha(), 0.5) << "blocked updates change nothing";
    EXPECT_EQ(button.borderColor(), Color::systemGray());
    button.setUpdateBlockActive(false);
    // One refresh after unblocking shows both changes together, which proves that the values set
    // during the block were kept.
    button.updateAppearance();
    EXPECT_EQ(button.alpha(), 1.0);
    EXPECT_EQ(button.borderColor(), Color::systemRed());
}

TEST_F(TabButtonTest, TheActiveBackgroundFollowsTheInterfaceStyle)
{
    m_tab->active = true;
    auto& button = placedButton();
    EXPECT_EQ(button.backgroundColor(), Color::white(0.97));
    m_window->setUserInterfaceStyle(platform::UserInterfaceStyle::Dark);
    // The test reports the change of style to the button itself, so it doesn't depend on the
    // window passing it on.
    button.traitCollectionDidChange();
    EXPECT_EQ(button.backgroundColor(), Color::white(0.2));
}

TEST_F(TabButtonTest, TheBusyIndicatorSpinsOnlyWhileLoading)
{
    m_tab->loading = true;
    auto& button = placedButton();
    EXPECT_TRUE(button.busyIndicator()->isAnimating());
    EXPECT_FALSE(button.busyIndicator()->isHidden());
    m_tab->loading = false;
    // The indicator follows the tab's loading flag at a refresh, so the button is refreshed again
    // before it is read.
    placedButton();
    EXPECT_FALSE(button.busyIndicator()->isAnimating());
    EXPECT_TRUE(button.busyIndicator()->isHidden());
}

TEST_F(TabButtonTest, TheCloseButtonCallsTheHandlerTheStripGave)
{
    auto& button = placedButton();
    int closed = 0;
    button.setCloseHandler([&] { ++closed; });
    button.closeButton()->tap();
    EXPECT_EQ(closed, 1);
}

TEST_F(TabButtonTest, DropsAreTheTabsToJudgeAndTakeWithTheButtonsMarkerMeanwhile)
{
    auto& button = placedButton();
    auto drag = std::make_shared<platform::DragSession>();
    // A drag from inside the app brings a context of its own, which the button has to replace for
    // a moment and then put back.
    drag->setLocalContext(std::string("vureduvaraz.address"));
    platform::DropSession fromInside(drag);
    EXPECT_TRUE(button.canHandleDrop(fromInside));
    ASSERT_EQ(m_tab->contextsAsked.size(), 1U);
    // While the tab was being asked it saw the button's marker in place of the address context, so
    // it can tell where the drop would land.
    EXPECT_EQ(m_tab->contextsAsked[0], "vureduvaraz.tabbutton");
    EXPECT_EQ(drag->localContext(), "vureduvaraz.address") << "the drag's own context comes back";

    auto bare = std::make_shared<platform::DragSession>();
    platform::DropSession withoutContext(bare);
    button.canHandleDrop(withoutContext);
    // A drag that had no context must end with none again, and not keep the button's marker.
    EXPECT_EQ(bare->localContext(), std::nullopt);

    // This session is built from a list of items and not from a drag session, so there is no local
    // context to swap.
    platform::DropSession fromOutside(std::vector<platform::DragItem> {});
    EXPECT_EQ(button.dropSessionDidUpdate(fromOutside).operation, platform::DropOperation::Copy);
    button.performDrop(fromOutside);
    // The button leaves the drop itself to the tab, whose count shows that it was passed on once.
    EXPECT_EQ(m_tab->drops, 1);
}

TEST_F(TabButtonTest, AButtonWhoseTabIsGoneRefusesDrops)
{
    auto button = m_tab->updateTabButton();
    // The tab's own hold on the button is dropped before the tab is, and the local pointer keeps
    // the button alive without it.
    m_tab->button.reset();
    m_tab.reset();
    platform::DropSession drop(std::vector<platform::DragItem> {});
    EXPECT_FALSE(button->canHandleDrop(drop));
    EXPECT_EQ(button->dropSessionDidUpdate(drop).operation, platform::DropOperation::Cancel);
    // With the tab gone this only has to return without reaching for it; there is no result to
    // check.
    button->performDrop(drop);
}

} // namespace

} // namespace vu::test
