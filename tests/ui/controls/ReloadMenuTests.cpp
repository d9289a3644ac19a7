/*
 * Checks which reload commands a user's settings bring into the reload menu, and what a menu does
 * with a chosen command. A plain command closes the menu and is then reported to the handler, a
 * submenu goes on top of its parent, and a command with a panel opens that panel in place. The
 * fixture shows a menu inside a navigation controller, which gives submenus and panels a stack to
 * go on. A general menu gets its rows from a function that maps a menu's type to its commands.
 */
#include "screens/commands/menus/MenuController.h"
#include "screens/commands/menus/ReloadMenuViewController.h"
#include "ui/editors/ControllerCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/BrightnessViewController.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/SeparatorCell.h"
#include "users/Settings.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

using T = ToolbarItemType;

class Menus : public ControlsTest {
protected:
    // Declared first and so destroyed last: the menus are made with a reference to this user, and
    // the root and the screen that may hold them go before it.
    std::unique_ptr<User> m_user = makeUser();
    std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
    ScreenDriver m_screen { m_root };

    // The menu is moved onto the navigation stack; a test that wants to call it afterwards passes
    // a copy of its pointer.
    void present(std::shared_ptr<MenuController> menu)
    {
        auto navigation = std::make_shared<platform::NavigationController>();
        navigation->setViewControllers({ std::move(menu) });
        m_root->present(navigation, false);
        m_screen.settle();
    }
};

TEST_F(Menus, ReloadMenuOffersTheReloadsTheSettingsCallFor)
{
    // An empty optional writes an empty value, which stands for a setting the user has never made.
    struct Case {
        std::optional<bool> filters;
        std::optional<bool> images;
        std::vector<ToolbarItemType> items;
    };
    // The two settings work independently and in opposite ways: filters that are on add a reload
    // without them, while images that are not on add a reload with them. Unset counts as off for
    // both, so the third row equals the second.
    for (auto& [filters, images, items] : std::vector<Case> {
             { true, true, { T::reload, T::reloadFromOrigin, T::reloadWithoutFilters } },
             { false, false, { T::reload, T::reloadFromOrigin, T::reloadImages } },
             { std::nullopt, std::nullopt, { T::reload, T::reloadFromOrigin, T::reloadImages } },
             { true, false, { T::reload, T::reloadFromOrigin, T::reloadWithoutFilters, T::reloadImages } },
         }) {
        // The same user serves all rounds, so both settings are written each time, the empty ones
        // included.
        auto& settings = m_user->settings();
        settings.setValue(filters ? platform::Value(*filters) : platform::Value(), "filtersEnabled");
        settings.setValue(images ? platform::Value(*images) : platform::Value(), "showImages");
        EXPECT_EQ(ReloadMenuViewController::items(*m_user), items);
    }
}

TEST_F(Menus, ChoosingACommandClosesTheMenuThenReportsIt)
{
    m_user->settings().setValue(platform::Value(true), "filtersEnabled");
    m_user->settings().setValue(platform::Value(false), "showImages");
    std::vector<ToolbarItemType> chosen;
    auto menu = ReloadMenuViewController::make(*m_user, [&](ToolbarItemType command) {
        EXPECT_FALSE(m_screen.presented()) << "the menu is gone first";
        chosen.push_back(command);
    });
    // A later change of the settings does not change a menu already made.
    m_user->settings().setValue(platform::Value(false), "filtersEnabled");
    present(menu);
    EXPECT_EQ(menu->optimalPreferredWidth(), 300);
    // Four rows, as the settings stood when the menu was made. Filters switched off before that
    // would have left three.
    ASSERT_EQ(menu->sections().at(0).cells.size(), 4u);
    m_screen.tapRow(T(T::reloadWithoutFilters).listTitle());
    EXPECT_EQ(chosen, std::vector<ToolbarItemType> { T::reloadWithoutFilters });
}

TEST_F(Menus, SubmenusStackWithTheParentsTitleAndSeparatorsAreGreyRows)
{
    std::vector<ToolbarItemType> chosen;
    // Any type but the root gets a single print command, which is enough to tell a submenu from
    // its parent.
    auto items = [](ToolbarItemType type) -> std::vector<ToolbarItemType> {
        if (type == T::rootMenu)
            return { T::reload, T::separator, T::separatorLine, T::sharingMenu, T::menu };
        return { T::print };
    };
    auto menu = std::make_shared<MenuController>(std::string("Actions"), nullptr, *m_user, T::rootMenu, true, items,
        [&](ToolbarItemType command) { chosen.push_back(command); }, MenuController::OpenURLHandler {});
    present(menu);
    EXPECT_EQ(menu->optimalPreferredWidth(), 380);
    auto& cells = menu->sections().at(0).cells;
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_TRUE(dynamic_cast<SeparatorCell*>(cells[1].get()));
    EXPECT_TRUE(dynamic_cast<SeparatorCell*>(cells[2].get()));
    EXPECT_EQ(cells[0]->accessoryType(), platform::TableViewCellAccessoryType::None);

    // The choice is made by a direct call instead of a tap on the row, and opens a second menu of
    // the chosen type on the same stack.
    menu->selectCommand(T::sharingMenu);
    m_screen.settle();
    auto* submenu = dynamic_cast<MenuController*>(&m_screen.currentScreen());
    ASSERT_TRUE(submenu);
    EXPECT_EQ(submenu->type(), T::sharingMenu);
    EXPECT_EQ(submenu->title(), "Actions");
    submenu->selectCommand(T::print);
    m_screen.settle();
    // The submenu passes its choice to the handler given to the root menu, and the whole stack
    // closes, not just the upper menu.
    EXPECT_EQ(chosen, std::vector<ToolbarItemType> { T::print });
    EXPECT_FALSE(m_screen.presented());

    // The command "menu" is no submenu: without a panel the menu closes and reports it.
    auto second = std::make_shared<MenuController>(std::nullopt, nullptr, *m_user, T::rootMenu, false, items,
        [&](ToolbarItemType command) { chosen.push_back(command); }, MenuController::OpenURLHandler {});
    present(second);
    // The function above would supply rows for this type too, so having rows is not what makes a
    // command a submenu.
    second->selectCommand(T::menu);
    m_screen.settle();
    EXPECT_EQ(chosen.back(), T::menu);
}

TEST_F(Menus, ACommandWithAPanelOpensItInsideTheMenu)
{
    std::vector<ToolbarItemType> chosen;
    auto menu = std::make_shared<MenuController>(std::nullopt, nullptr, *m_user, T::rootMenu, false,
        [](ToolbarItemType) { return std::vector<ToolbarItemType> { T::brightness }; },
        [&](ToolbarItemType command) { chosen.push_back(command); }, MenuController::OpenURLHandler {});
    present(menu);
    menu->selectCommand(T::brightness);
    m_screen.settle();
    EXPECT_TRUE(dynamic_cast<BrightnessViewController*>(&m_screen.currentScreen()));
    // Opening a panel is not a choice to pass on, so the handler hears nothing.
    EXPECT_TRUE(chosen.empty());
}

} // namespace
} // namespace vu::test
