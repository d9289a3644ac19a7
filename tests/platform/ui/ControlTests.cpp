/*
 * Checks the controls as a user meets them: text fields, switches, segments, buttons with menus,
 * date pickers and alerts, along with the builder that edits menus. A test sets a control up in
 * code, acts through user-style calls or the screen driver, and compares the control's state with
 * what its handlers recorded. Changes made in code and changes made by a user are kept apart,
 * since not both are reported to handlers. Tests that need a window or a presented screen put a
 * root controller into a driver first; the others use the control on its own.
 */
#include "support/ui/ScreenDriver.h"

#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace platform;
using vu::test::ScreenDriver;

// A delegate that filters what may be typed and holds back the return key, counting how often it
// was asked.
struct DigitsOnly : TextFieldDelegate {
    int returns = 0;
    bool textFieldShouldChangeCharacters(TextField&, TextRange, std::string_view text) override
    {
        // An empty text passes, since all_of holds for an empty range. A text with even one other
        // character is refused as a whole.
        return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
    }
    bool textFieldShouldReturn(TextField&) override
    {
        ++returns;
        // False stops the field's own handling of return, so its primary action is not sent.
        return false;
    }
};

// The text and caret carry over from step to step, so the later expected texts depend on the
// earlier edits.
TEST(TextFieldEditing, TheDelegateDecidesAndOnlyUserEditsReportChanges)
{
    auto root = std::make_shared<ViewController>();
    ScreenDriver driver(root);
    auto field = std::make_shared<TextField>();
    root->view().addSubview(field);
    auto delegate = std::make_shared<DigitsOnly>();
    field->setDelegate(delegate);
    int changes = 0;
    int primaryActions = 0;
    field->addAction(kControlEventEditingChanged, [&](Control&) { ++changes; });
    field->addAction(kControlEventPrimaryActionTriggered, [&](Control&) { ++primaryActions; });

    // Text set in code skips the change action, so a handler that sets the text itself does not
    // trigger itself again.
    field->setText("12");
    EXPECT_EQ(changes, 0);
    driver.typeText(*field, "3");
    driver.typeText(*field, "x");
    EXPECT_EQ(field->text(), "123");
    // Only the "3" counts: the refused "x" changes nothing and so reports nothing.
    EXPECT_EQ(changes, 1);

    // The range is a start and a length, so this selects the "2" in "123". The insert replaces it
    // and leaves the caret behind the new digit, at 2 with nothing selected.
    field->setSelectedRange({ 1, 1 });
    EXPECT_TRUE(field->insertText("9"));
    EXPECT_EQ(field->text(), "193");
    EXPECT_EQ(field->selectedRange(), (TextRange { 2, 0 }));
    // Takes out the "9" before the caret and leaves the caret at 1, where the "x" typed further
    // down lands.
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(field->text(), "13");

    field->userPressReturn();
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_EQ(primaryActions, 0);

    // The delegate goes while the field is edited (its screen let go of it): the field asks
    // nobody, takes what is typed and ends its editing when its window goes.
    ASSERT_TRUE(field->becomeFirstResponder());
    // The field must not keep its delegate alive or hold on to a dead one; this drops the test's
    // own reference in the middle of editing.
    delegate.reset();
    driver.typeText(*field, "x");
    EXPECT_EQ(field->text(), "1x3");
    field->userPressReturn();
    // With no delegate to hold it back, return now sends the primary action that was withheld
    // before.
    EXPECT_EQ(primaryActions, 1);
}

TEST(TextFieldEditing, DeletingBackwardRemovesAWholeCharacter)
{
    auto field = std::make_shared<TextField>();
    // The last two bytes form one UTF-8 character. Removing a single byte would leave half a
    // character and an invalid string.
    field->setText("a\xc3\xa9");
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(field->text(), "a");
}

TEST(TextFieldLayout, TheSideViewsSitAtTheEndsAndTheTextTakesTheRoomBetween)
{
    auto field = std::make_shared<TextField>();
    field->setFrame({ { 10, 10 }, { 200, 30 } });
    auto left = std::make_shared<View>();
    left->setFrame({ {}, { 20, 20 } });
    auto right = std::make_shared<View>();
    right->setFrame({ {}, { 30, 40 } });
    field->setLeftView(left);
    field->setRightView(right);
    field->layoutIfNeeded();
    // Side views keep their size and are centred in height: (30 - 20) / 2 is 5 for the left one
    // and (30 - 40) / 2 is -5 for the right one, which sticks out above and below. The right one
    // starts at 200 - 30 = 170.
    EXPECT_EQ(left->frame(), (Rect { { 0, 5 }, { 20, 20 } }));
    EXPECT_EQ(right->frame(), (Rect { { 170, -5 }, { 30, 40 } }));
    EXPECT_EQ(field->textRect(), (Rect { { 20, 0 }, { 150, 30 } }));

    // A hidden side view gives its room back; a field narrower than its side views has none.
    right->setHidden(true);
    // No layout pass is needed first, so the text's room follows the hidden state at once.
    EXPECT_EQ(field->textRect(), (Rect { { 20, 0 }, { 180, 30 } }));
    right->setHidden(false);
    field->setFrame({ { 10, 10 }, { 40, 30 } });
    field->layoutIfNeeded();
    // The side views need 50 points and the field has 40; the width stops at 0 instead of becoming
    // -10.
    EXPECT_EQ(field->textRect().width(), 0);
}

TEST(Controls, TapsChangeValuesAndDisabledControlsIgnoreThem)
{
    auto toggle = std::make_shared<Switch>();
    int changes = 0;
    toggle->addAction(kControlEventValueChanged, [&](Control& sender) {
        EXPECT_EQ(&sender, toggle.get());
        ++changes;
    });
    toggle->tap();
    EXPECT_TRUE(toggle->isOn());
    toggle->setEnabled(false);
    toggle->tap();
    EXPECT_TRUE(toggle->isOn());
    // One change for two taps: the disabled switch neither flips nor reports.
    EXPECT_EQ(changes, 1);

    SegmentedControl segments({ "One", "Two", "Three" });
    segments.setEnabled(false, 1);
    segments.userSelectSegment(1);
    // Choosing a disabled segment leaves the control with no selection at all.
    EXPECT_EQ(segments.selectedSegmentIndex(), SegmentedControl::kNoSegment);
    segments.userSelectSegment(2);
    // Removing a segment in front of the selected one shifts the index from 2 to 1, so that
    // "Three" stays selected.
    segments.removeSegment(0);
    EXPECT_EQ(segments.selectedSegmentIndex(), 1);
    EXPECT_EQ(segments.titleForSegment(1), "Three");
}

TEST(Controls, ButtonTitlesFallBackToTheNormalStateAndTheMenuOpensByTapOnlyWhenPrimary)
{
    auto button = std::make_shared<Button>();
    button->setTitle("Sort");
    button->setTitle("Sorting", ControlState::Highlighted);
    // No title was set for the disabled state, so the normal one is given.
    EXPECT_EQ(button->title(ControlState::Disabled), "Sort");
    button->touchDown();
    EXPECT_EQ(button->currentTitle(), "Sorting");
    button->touchUp(false);
    EXPECT_EQ(button->currentTitle(), "Sort");

    std::string chosen;
    // Records the identifier rather than the title, so an empty string means that no action ran.
    auto choose = [&](Action& action) { chosen = action.identifier(); };
    auto byName = Action::make("By Name", nullptr, "name", choose);
    auto byDate = Action::make("By Date", nullptr, "date", choose);
    // A disabled entry can still be found by its path, but choosing it must not run its handler,
    // as the first choice below shows.
    byDate->setAttributes(kMenuElementDisabled);
    auto order = Menu::make("", { Action::make("Ascending", nullptr, "up", choose) }, "order", kMenuDisplayInline);
    button->setMenu(Menu::make("Sort", { Menu::make("Key", { byName, byDate }), order }));
    EXPECT_FALSE(button->menuForInteraction(false));
    button->setShowsMenuAsPrimaryAction(true);
    auto menu = button->menuForInteraction(false);
    ScreenDriver::chooseMenuEntryWithoutScreen(menu, { "Key", "By Date" });
    EXPECT_EQ(chosen, "");
    ScreenDriver::chooseMenuEntryWithoutScreen(menu, { "Key", "By Name" });
    EXPECT_EQ(chosen, "name");
    // Entries of an inline section are reached without its title.
    ScreenDriver::chooseMenuEntryWithoutScreen(menu, { "Ascending" });
    EXPECT_EQ(chosen, "up");
}

// A picker of a date or a time takes a row control's room: as tall as one and as wide as the value
// it shows in the locale's form. A count-down shows its wheels and takes their room.
TEST(DatePickers, ADateOrATimeIsCompactAndACountDownShowsItsWheels)
{
    DatePicker picker;
    // Fixed so that the hour and day in the text don't depend on the machine's own time zone.
    picker.setTimeZone("UTC");
    // 2024-03-05 14:30:20 UTC.
    picker.setDate(Date::fromTimeIntervalSince1970(1709649020));
    struct Case {
        DatePicker::Mode mode;
        bool showsYear;
        bool showsMinutes;
    };
    for (auto [mode, showsYear, showsMinutes] : { Case { DatePicker::Mode::Date, true, false },
             Case { DatePicker::Mode::Time, false, true }, Case { DatePicker::Mode::DateAndTime, true, true } }) {
        picker.setDatePickerMode(mode);
        auto text = picker.compactText();
        SCOPED_TRACE(text);
        EXPECT_TRUE(picker.isCompact());
        // "24" is found in both a short and a full year, and "30" stands for the minutes. Neither
        // turns up in the part that doesn't belong to it, so the check holds for different date
        // forms.
        EXPECT_EQ(text.find("24") != std::string::npos, showsYear);
        EXPECT_EQ(text.find("30") != std::string::npos, showsMinutes);
        auto size = picker.intrinsicContentSize();
        EXPECT_EQ(size.height, DatePicker::kCompactHeight);
        // The text width is rounded up before the insets are added, so the text is never cut by a
        // fraction of a point.
        EXPECT_EQ(size.width,
            std::ceil(measureText(text, DatePicker::compactFont()).width) + 2 * DatePicker::kCompactHorizontalInset);
    }
    picker.setDatePickerMode(DatePicker::Mode::CountDownTimer);
    EXPECT_FALSE(picker.isCompact());
    EXPECT_EQ(picker.compactText(), "");
    EXPECT_GT(picker.intrinsicContentSize().height, 4 * DatePicker::kCompactHeight) << "the wheels' own room";
}

TEST(MenuBuilding, RemovesAndReplacesByIdentifier)
{
    auto find = Command::make("Find Selection", "findSelected:", {});
    auto copy = Command::make("Copy", "copy:", {});
    // The menu "edit" holds a command and the menu "find", which holds the one command to be
    // filtered out. The builder reaches a nested menu by its identifier alone.
    MenuBuilder builder(Menu::make("", { Menu::make("Edit", { copy, Menu::make("Find", { find }, "find") }, "edit") }, "root"));
    builder.replaceChildren("find", [](const Menu::Children& children) {
        Menu::Children kept;
        for (auto& child : children) {
            auto* command = dynamic_cast<Command*>(child.get());
            // Children that aren't commands, such as submenus, fail the cast and are kept.
            if (!command || command->actionName().find("findSelected") == std::string::npos)
                kept.push_back(child);
        }
        return kept;
    });
    // Emptying a menu does not remove it; it can still be found until removeMenu is called.
    EXPECT_TRUE(builder.menu("find")->children().empty());
    builder.removeMenu("find");
    EXPECT_EQ(builder.menu("find"), nullptr);
    EXPECT_EQ(builder.menu("edit")->children().size(), 1u);
}

TEST(AlertControllers, ButtonsCloseTheAlertBeforeTheirHandlerAndKeyCommandsComeFromTheProvider)
{
    auto root = std::make_shared<ViewController>();
    ScreenDriver driver(root);
    auto alert = AlertController::make("Title", std::nullopt, AlertController::Style::Alert);
    // Starts as true so that the last check also fails when the handler never runs.
    bool presentedWhenHandled = true;
    alert->addAction(AlertAction::make("OK", AlertAction::Style::Default, [&](AlertAction&) {
        presentedWhenHandled = driver.presented() != nullptr;
    }));
    AlertController::setKeyCommandProvider([](AlertController& shown) {
        // The command holds the alert weakly. A strong pointer in a command that the alert may own
        // would keep both alive for good.
        std::weak_ptr<Responder> weak = shown.weak_from_this();
        return std::vector { KeyCommand::make("\r", 0, "OK", "okAction:", [weak](Command&) {
            auto alert = std::static_pointer_cast<AlertController>(weak.lock());
            if (alert)
                alert->tapAction(*alert->actions().front());
        }) };
    });
    ASSERT_TRUE(root->present(alert));
    EXPECT_TRUE(driver.pressKey("\r"));
    // The provider is shared by all alerts, so it is cleared before later tests can meet this one.
    AlertController::setKeyCommandProvider({});
    EXPECT_EQ(driver.presented(), nullptr);
    EXPECT_FALSE(presentedWhenHandled);
}

} // namespace
