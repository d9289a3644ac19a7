// The colour picker's sheet: the colour a screen hands it is the one its chooser shows, whether
// the sheet has loaded yet or not.

#include "platform/ui/ColorChooserView.h"
#include "platform/ui/ColorPickerViewController.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace platform;

TEST(ColorPicker, TheChooserShowsTheColourGivenBeforeAndAfterTheSheetLoads)
{
    auto picker = std::make_shared<ColorPickerViewController>();
    Color red(1, 0, 0, 1);
    picker->setSelectedColor(red);
    picker->loadViewIfNeeded();
    ASSERT_TRUE(picker->chooser());
    EXPECT_EQ(picker->chooser()->color(), std::optional<Color>(red));

    Color blue(0, 0, 1, 1);
    picker->setSelectedColor(blue);
    EXPECT_EQ(picker->chooser()->color(), std::optional<Color>(blue));
    EXPECT_EQ(picker->selectedColor(), std::optional<Color>(blue));
}

// A chooser still on screen while its sheet goes away (a closing animation) may report one more
// choice: it reaches nothing, rather than a picker that is no longer there.
TEST(ColorPicker, AColourChosenAfterThePickerWentReachesNothing)
{
    auto picker = std::make_shared<ColorPickerViewController>();
    picker->loadViewIfNeeded();
    ASSERT_TRUE(picker->chooser());
    auto chooser = std::static_pointer_cast<ColorChooserView>(picker->chooser()->sharedView());
    picker.reset();
    chooser->userChooseColor(Color(0, 1, 0, 1));
    EXPECT_EQ(chooser->color(), std::optional<Color>(Color(0, 1, 0, 1)));
}

} // namespace
