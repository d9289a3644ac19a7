/*
 * Checks a popover menu built from a table of command lists, from the size it asks for to the
 * command it reports. The size tests only construct controllers and never show them. The others
 * first host an anchor cell, which puts a screen in place to present from, then present the menu
 * and let the driver settle before reading rows; they settle again after each tap, since the tap
 * may change which controller is on screen.
 */
#include "CellHost.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "ui/tables/ContextualMenuViewController.h"

namespace vu::test {
namespace {

using Type = ToolbarItemType;

ContextualMenuViewController::Items menuTable()
{
    // The top level has seven entries, of which four are commands: openInTab, sharingMenu,
    // download and copyAddress. The tests address rows by their place in this list, so reordering
    // it breaks them.
    return {
        { Type::rootMenu, { Type::openInTab, Type::separatorLine, Type::sharingMenu, Type::separator, Type::download, Type::separatorLine,
                              Type::copyAddress } },
        { Type::sharingMenu, { Type::createQRCode, Type::sharesheet } },
    };
}

TEST(ContextualMenuSize, OneRowPerCommandOfTheTopLevelMenu)
{
    // The row height of 44 is expected at this body size, so it is set first and does not depend
    // on what an earlier test chose.
    platform::Font::setPreferredBodyPointSize(17);
    ContextualMenuViewController menu(menuTable(), "https://example.org/", Type::rootMenu, {});
    EXPECT_EQ(menu.defaultPreferredContentSize(), (platform::Size { 320, 4 * 44 }));
    // A menu with nothing but separators counts no command, yet it still asks for the height of
    // one row and not for zero.
    ContextualMenuViewController separators({ { Type::rootMenu, { Type::separatorLine, Type::separator } } }, std::nullopt, Type::rootMenu, {});
    EXPECT_EQ(separators.defaultPreferredContentSize(), (platform::Size { 320, 44 }));
    // The submenu has two commands, which would come to 88 points; it asks for the 176 of the top
    // level instead, so the popover does not change size when the submenu opens.
    ContextualMenuViewController submenu(menuTable(), std::nullopt, Type::sharingMenu, {});
    EXPECT_EQ(submenu.defaultPreferredContentSize(), menu.defaultPreferredContentSize()) << "a submenu keeps the popover's size";
}

TEST_F(CellHost, ASubmenuChoiceClosesThePopoverAndReportsTheCommand)
{
    std::vector<Type> chosen;
    host<TableViewCell>(std::make_shared<TextCell>("Anchor"));
    auto menu = std::make_shared<ContextualMenuViewController>(menuTable(), "https://example.org/", Type::rootMenu, [&](Type type) {
        chosen.push_back(type);
    });
    presentAsPopover(*menu, std::monostate {}, *m_screen);
    m_driver->settle();
    auto& cells = menu->sections().at(0).cells;
    // Separators take up cells as well, so all seven entries are present and row 2 is the sharing
    // menu.
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_TRUE(cells[1]->isSeparator());
    EXPECT_FALSE(cells[3]->isSeparator()) << "a plain separator command is a command row";
    EXPECT_EQ(dynamic_cast<platform::Label*>(menu->navigationItem().titleView().get())->numberOfLines(), 2);
    menu->tableView().userTapRow({ 0, 2 });
    m_driver->settle();
    auto* submenu = dynamic_cast<ContextualMenuViewController*>(&m_driver->currentScreen());
    ASSERT_TRUE(submenu);
    // The submenu is a controller of the same class as its parent, so the cast alone would also
    // succeed if the tap had opened nothing.
    ASSERT_NE(submenu, menu.get());
    submenu->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    // Exactly one command is reported: opening the submenu is not itself a choice.
    EXPECT_EQ(chosen, std::vector<Type> { Type::createQRCode });
    EXPECT_EQ(m_screen->presentedViewController(), nullptr);
}

TEST_F(CellHost, AnUntitledMenuIsShownWithoutBarAndItsSubmenusDoNothing)
{
    host<TableViewCell>(std::make_shared<TextCell>("Anchor"));
    auto menu = std::make_shared<ContextualMenuViewController>(menuTable(), std::nullopt, Type::rootMenu, ContextualMenuViewController::SelectionHandler {});
    presentAsPopover(*menu, std::monostate {}, *m_screen);
    m_driver->settle();
    // Without a title the menu itself is the presented controller, with no navigation controller
    // around it. Tapping the submenu's row then leaves the same menu on screen.
    EXPECT_EQ(m_screen->presentedViewController(), menu.get());
    menu->tableView().userTapRow({ 0, 2 });
    m_driver->settle();
    EXPECT_EQ(&m_driver->currentScreen(), menu.get());
}

// The menu keeps its 320 points; a title longer than its row takes a second line of the row.
TEST_F(CellHost, ACommandsTitleLongerThanItsRowIsShownWholeInTwoLines)
{
    platform::Font::setPreferredBodyPointSize(17);
    host<TableViewCell>(std::make_shared<TextCell>("Anchor"));
    auto menu = std::make_shared<ContextualMenuViewController>(
        ContextualMenuViewController::Items { { Type::rootMenu, { Type::openInTab, Type::openInBackgroundTabGroup, Type::addToMenu } } },
        "https://example.org/", Type::rootMenu, ContextualMenuViewController::SelectionHandler {});
    presentAsPopover(*menu, std::monostate {}, *m_screen);
    m_driver->settle();
    ASSERT_EQ(menu->view().frame().width(), 320);
    auto& cells = menu->sections().at(0).cells;
    ASSERT_EQ(cells.size(), 3u);
    for (auto& cell : cells) {
        auto* title = cell->label();
        ASSERT_TRUE(title && title->text());
        SCOPED_TRACE(*title->text());
        auto frame = title->frame();
        // Measured within the label's own width, so the text wraps and the height covers all of
        // its lines.
        auto needed = platform::measureText(*title->text(), title->font(), 0, frame.width());
        EXPECT_LE(needed.height, frame.height()) << "every line of the title within the label";
        EXPECT_LE(frame.maxY(), cell->contentView().bounds().height()) << "and the label within its row";
        EXPECT_LE(frame.maxX(), cell->contentView().bounds().width());
    }
    auto& longTitle = *cells[1]->label();
    // Measured without a width limit this time. It proves that the middle title really needs a
    // second line; with a shorter one the checks in the loop would pass without testing any
    // wrapping.
    EXPECT_GT(platform::measureText(*longTitle.text(), longTitle.font()).width, longTitle.frame().width()) << "longer than one line of the row";
}

} // namespace
} // namespace vu::test
