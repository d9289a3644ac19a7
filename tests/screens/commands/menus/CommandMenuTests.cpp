/*
 * Checks what the rows of a command menu show for each command. The fixture builds a menu over a
 * fixed list of commands, loads its sections and reads back title and icon name from a cell. Rows
 * take their state from the pane of the menu's tab and from the user's settings, and fall back to
 * the plain list title when there is no tab.
 */
#include "screens/commands/menus/MenuController.h"

#include "screens/commands/CommandsTestSupport.h"
#include "ui/editors/ControllerCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

using T = ToolbarItemType;
using Look = std::pair<std::string, std::string>;

class CommandMenuRows : public CommandsTest {
protected:
    // The sections are loaded here, so settings and pane must be prepared before this call.
    std::shared_ptr<MenuController> menu(CommandTab* tab, std::vector<ToolbarItemType> commands)
    {
        auto made = std::make_shared<MenuController>(std::nullopt, tab, user(), T::rootMenu, false,
            [commands](ToolbarItemType) { return commands; }, nullptr, nullptr);
        made->reloadSections();
        return made;
    }

    // An absent text or image becomes an empty string, so that both can be compared as one pair.
    static Look look(MenuController& menu, std::size_t row)
    {
        auto* cell = dynamic_cast<ControllerCell*>(menu.sections().at(0).cells.at(row).get());
        EXPECT_TRUE(cell);
        auto* image = cell && cell->iconView() ? cell->iconView()->image().get() : nullptr;
        return { cell ? cell->label()->text().value_or("") : "", image ? image->name() : "" };
    }
};

TEST_F(CommandMenuRows, RowsShowTheStateTheTabsPaneGivesThem)
{
    auto pane = std::make_shared<FakePane>(&user());
    auto tab = std::make_shared<FakeTab>();
    tab->pane = pane.get();
    pane->tabCount = 3;
    settings().setValue(true, "filtersEnabled");
    settings().setValue(false, "showImages");
    // The row numbers below follow this order of commands.
    auto rows = menu(tab.get(), { T::filters, T::toggleImages, T::tabs, T::reload });

    // A state picks its own title and icon.
    EXPECT_EQ(look(*rows, 0), Look(localizedString("FiltersOn"), "checkmark.shield"));
    // A state past the last title shows the first; its icon is the state's own.
    EXPECT_EQ(look(*rows, 1),
        Look(localizedString("ToggleImages"), "rectangle.on.rectangle.slash"));
    // The count comes from the pane, which was given three tabs.
    EXPECT_EQ(look(*rows, 2).first, localizedString("Tabs") + " 3");
    // A stateless command shows its list title.
    EXPECT_EQ(look(*rows, 3).first, T(T::reload).listTitle());
}

TEST_F(CommandMenuRows, WithoutATabEveryRowShowsItsListTitleAndPlainIcon)
{
    // Turned on although no tab is given: the row must still ignore that state.
    settings().setValue(true, "filtersEnabled");
    auto rows = menu(nullptr, { T::filters, T::tabs });
    EXPECT_EQ(look(*rows, 0), Look(T(T::filters).listTitle(), T(T::filters).iconNames().front()));
    EXPECT_EQ(look(*rows, 1).first, T(T::tabs).listTitle());

    // A tab that is gone counts as none.
    auto pane = std::make_shared<FakePane>(&user());
    auto tab = std::make_shared<FakeTab>();
    tab->pane = pane.get();
    auto later = menu(tab.get(), { T::filters });
    tab.reset();
    // The menu outlives its tab, so loading the rows again must notice that it is gone.
    later->reloadSections();
    EXPECT_EQ(look(*later, 0).first, T(T::filters).listTitle());
}

} // namespace
} // namespace vu::test
