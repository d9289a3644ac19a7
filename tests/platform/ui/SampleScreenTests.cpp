// The sample list screen of the test support, driven as a person uses it.

#include "support/ui/SampleScreen.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using vu::test::ScreenDriver;
using vu::test::sample::DetailScreen;
using vu::test::sample::ProduceScreen;

// Members are initialised in the order they are declared, and the driver's initialiser uses
// screen, so screen must come first. Each test gets a new pair and starts from the same five rows.
struct SampleScreen : ::testing::Test {
    std::shared_ptr<ProduceScreen> screen = std::make_shared<ProduceScreen>();
    ScreenDriver driver { std::make_shared<NavigationController>(screen) };
};

TEST_F(SampleScreen, ShowsItsSectionsAndRows)
{
    EXPECT_EQ(driver.title(), "Produce");
    EXPECT_EQ(driver.sectionHeaders(), (std::vector<std::string> { "Fruits", "Vegetables" }));
    EXPECT_EQ(driver.visibleRowTexts(), (std::vector<std::string> { "Apple", "Banana", "Cherry", "Carrot", "Leek" }));
    // Building the driver is enough to make the screen appear, once, before the test does
    // anything.
    EXPECT_EQ(screen->viewAppearances, 1);
}

TEST_F(SampleScreen, SearchNarrowsTheRowsAndCancellingRestoresThem)
{
    // Case is ignored, so "AN" finds Banana, and a section left without rows loses its header too.
    driver.search("AN");
    EXPECT_EQ(driver.visibleRowTexts(), (std::vector<std::string> { "Banana" }));
    EXPECT_EQ(driver.sectionHeaders(), (std::vector<std::string> { "Fruits" }));

    // A new search starts again from all rows. Had it narrowed the last result, nothing would be
    // left, as Banana has no "e".
    driver.search("e");
    EXPECT_EQ(driver.visibleRowTexts(), (std::vector<std::string> { "Apple", "Cherry", "Leek" }));

    driver.cancelSearch();
    EXPECT_EQ(driver.visibleRowTexts().size(), 5u);
}

TEST_F(SampleScreen, ARowOpensItsDetailAndBackReturnsToTheList)
{
    driver.tapRow("Cherry");
    EXPECT_EQ(driver.title(), "Cherry");
    // The cast gives null for a screen of another type, and the ASSERT then stops the test before
    // detail is used.
    auto* detail = dynamic_cast<DetailScreen*>(&driver.currentScreen());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->appearances, 1);
    EXPECT_EQ(detail->appearanceState(), ViewController::AppearanceState::Appeared);
    EXPECT_EQ(screen->appearanceState(), ViewController::AppearanceState::Disappeared);

    driver.goBack();
    EXPECT_EQ(driver.title(), "Produce");
    // The first appearance and the return from the detail make two.
    EXPECT_EQ(screen->viewAppearances, 2);
    EXPECT_FALSE(driver.table()->indexPathForSelectedRow());
}

TEST_F(SampleScreen, AddAlertAddsTheTypedNameOnlyOnOK)
{
    struct Case {
        const char* typed;
        const char* button;
        std::size_t rows;
    };
    // The list is not reset between cases, so rows is a running total: 5 after Cancel, 5 after an
    // empty name, 6 after the one that adds. A case placed after the last would have to count from
    // 6.
    for (auto [typed, button, rows] : { Case { "Fig", "Cancel", 5 }, Case { "", "OK", 5 }, Case { "Fig", "OK", 6 } }) {
        SCOPED_TRACE(std::string(typed) + " " + button);
        driver.tapBarButton("Add");
        auto* alert = driver.alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "New Fruit");
        ASSERT_EQ(alert->textFields().size(), 1u);
        auto& field = *alert->textFields().front();
        EXPECT_TRUE(field.isFirstResponder());
        driver.typeText(field, typed);
        driver.chooseAlertAction(button);
        EXPECT_EQ(driver.presented(), nullptr);
        EXPECT_EQ(driver.visibleRowTexts().size(), rows);
    }
    // Index 3 comes after Apple, Banana and Cherry and before Carrot, so the new name went to the
    // end of the fruits and not to the end of the table.
    EXPECT_EQ(driver.visibleRowTexts()[3], "Fig");
}

TEST_F(SampleScreen, RowMenuDeletesTheRow)
{
    // The titles are a path through the menu: "More" is opened first and "Delete" chosen inside
    // it.
    driver.longPressRowAndChoose("Banana", { "More", "Delete" });
    EXPECT_EQ(driver.visibleRowTexts(), (std::vector<std::string> { "Apple", "Cherry", "Carrot", "Leek" }));
}

TEST_F(SampleScreen, InfoPopoverPointsAtTheRowAndClosesByATapOutside)
{
    driver.longPressRowAndChoose("Carrot", { "Info" });
    ASSERT_EQ(driver.presented(), screen->info.get());
    auto& popover = *screen->info->popoverPresentationController();
    // Section 1, row 0 is Carrot, the first of the vegetables.
    auto* row = screen->tableView().cellForRow({ 1, 0 });
    ASSERT_TRUE(row);
    // The row's bounds are in its own coordinates and must be converted to the window's before
    // they can be compared with the popover's frame.
    auto rowInWindow = row->convertRect(row->bounds(), &driver.window());
    auto frame = screen->info->view().frame();
    EXPECT_EQ(frame.size, (Size { 300, 120 }));
    EXPECT_EQ(popover.arrowDirection(), kPopoverArrowUp);
    // The arrow points up at the row, so the popover has to lie wholly below it.
    EXPECT_GT(frame.minY(), rowInWindow.maxY());

    driver.dismissByGesture();
    EXPECT_EQ(driver.presented(), nullptr);
    EXPECT_EQ(screen->info->closedByUser, 1);
}

TEST_F(SampleScreen, KeyCommandsReachTheScreenUntilAModalTakesTheKeyboard)
{
    // The plain key does nothing; the shortcut needs Command.
    EXPECT_FALSE(driver.pressKey("n"));
    // The extra Caps Lock flag does not keep Command-F from matching.
    EXPECT_TRUE(driver.pressKey("f", kKeyModifierCommand | kKeyModifierAlphaShift));
    EXPECT_TRUE(screen->navigationItem().searchController()->isActive());

    EXPECT_TRUE(driver.pressKey("n", kKeyModifierCommand));
    ASSERT_TRUE(driver.alert());
    // The alert is on top: the screen's own shortcuts no longer run.
    EXPECT_FALSE(driver.pressKey("n", kKeyModifierCommand));
    // Closes the alert that Command-N opened, so the screen is left with nothing presented.
    driver.chooseAlertAction("Cancel");
    EXPECT_EQ(driver.presented(), nullptr);
}

TEST(SampleScreenInCompactWidth, PopoverStaysAPopoverWhenItsDelegateSaysSo)
{
    auto screen = std::make_shared<ProduceScreen>();
    // A window 390 wide, where the popover's delegate decides whether it keeps its style.
    ScreenDriver driver(std::make_shared<NavigationController>(screen), { 390, 844 });
    driver.longPressRowAndChoose("Apple", { "Info" });
    auto& info = *screen->info;
    EXPECT_EQ(info.presentationController().adaptedStyle(driver.window().traitCollection()), ModalPresentationStyle::Popover);
    EXPECT_EQ(info.view().frame().size, (Size { 300, 120 }));
    // A popover leaves the screen beneath it appeared, unlike a pushed detail, which makes it
    // disappear.
    EXPECT_EQ(screen->appearanceState(), ViewController::AppearanceState::Appeared);
}

} // namespace
