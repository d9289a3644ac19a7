/*
 * Works the popovers for numbers, times, icons and brightness, and the map area picker, and checks
 * what they show and what they report. Most tests present a controller from the root, let the
 * screen settle, fetch the controller now on top and act on it by keys, taps or direct calls.
 * Reports arrive through a handler that fills a local list or counter, so a missing or surplus
 * report is noticed as well as a wrong value. The map picker is put on a navigation stack because
 * going back is one of the ways it reports.
 */
#include "platform/runloop/ManualClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "foundation/locale/LocalizedString.h"
#include "ui/controls/BrightnessViewController.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/IconSelectionViewController.h"
#include "ui/controls/MapViewController.h"
#include "platform/services/LocationProvider.h"
#include "ui/controls/NumberInputController.h"
#include "ui/controls/TimeInputViewController.h"

#include <gtest/gtest.h>

#include <limits>

namespace vu::test {
namespace {

class Popovers : public ControlsTest {
protected:
    std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
    ScreenDriver m_screen { m_root };
    std::shared_ptr<platform::View> m_anchor = std::make_shared<platform::View>(platform::Rect { { 10, 10 }, { 40, 20 } });

    // The popovers are attached to this view, so it has to be part of the root's view tree before
    // a test presents one.
    void SetUp() override { m_root->view().addSubview(m_anchor); }

    // Walks the whole view tree of the keypad and gives the button with that title, or null if
    // there is none. The walk does not stop at a match, so with equal titles the last one visited
    // wins.
    static platform::Button* findKey(NumberInputController& keypad, std::string_view title)
    {
        platform::Button* found = nullptr;
        // A std::function held by name, because the lambda has to call itself for the subviews.
        std::function<void(platform::View&)> visit = [&](platform::View& view) {
            if (auto* button = dynamic_cast<platform::Button*>(&view); button && button->title(platform::ControlState::Normal) == title)
                found = button;
            for (auto& subview : view.subviews())
                visit(*subview);
        };
        visit(keypad.view());
        return found;
    }

    // Gives null when another kind of screen is on top, so call it after the screen has settled.
    // The pointer does not keep the controller alive.
    template<typename T>
    T* shown()
    {
        return dynamic_cast<T*>(&m_screen.currentScreen());
    }
};

TEST_F(Popovers, KeypadEditsAndReportsTheShownNumberOnEveryWayOfClosing)
{
    std::vector<std::int64_t> results;
    NumberInputController::present(*m_anchor, *m_root, 42, true, [&](std::int64_t value) { results.push_back(value); });
    m_screen.settle();
    auto* keypad = shown<NumberInputController>();
    ASSERT_TRUE(keypad);
    EXPECT_EQ(keypad->textField()->text(), "42");
    EXPECT_FALSE(keypad->plusMinusButton()->isHidden());
    // With a sign key the short return key is shown; without one, as in the second half of this
    // test, the large return key takes its place.
    EXPECT_FALSE(keypad->shortReturnButton()->isHidden());
    EXPECT_TRUE(keypad->largeReturnButton()->isHidden());
    EXPECT_EQ(keypad->plusMinusButton()->cornerRadius(), 8);

    // It opens on the value selected: the first key, of the pad or the keyboard, replaces it.
    auto& field = *keypad->textField();
    EXPECT_TRUE(field.isEditing());
    // The range is a start and a length: both characters of "42" are selected.
    EXPECT_EQ(field.selectedRange(), (platform::TextRange { 0, 2 }));
    // If the first key did not replace the selection, the field would go from "42" to "424" and
    // then "4242". Ending at "42" again shows that it did.
    m_screen.tap(*findKey(*keypad, "4"));
    m_screen.typeText(field, "2");
    EXPECT_EQ(field.text(), "42");
    EXPECT_FALSE(m_screen.pressKey("7")) << "the keys of an edited field are its own";

    // Once the field no longer edits, the keyboard's keys are the pad's.
    field.resignFirstResponder();
    // The keys lead from "42" to "427" and "-427". The second minus takes the sign away again, and
    // backspace removes the 7, which leaves 42.
    m_screen.pressKey("7");
    m_screen.pressKey("-");
    EXPECT_EQ(field.text(), "-427");
    m_screen.pressKey("-");
    m_screen.pressKey("\b");
    EXPECT_EQ(keypad->value(), 42);
    m_screen.pressKey("\x1b");
    // Exactly one entry: none of the edits before Escape reported anything.
    EXPECT_EQ(results, std::vector<std::int64_t> { 42 }) << "Escape still reports";

    NumberInputController::present(*m_anchor, *m_root, 5, false, [&](std::int64_t value) { results.push_back(value); });
    m_screen.settle();
    keypad = shown<NumberInputController>();
    EXPECT_FALSE(keypad->largeReturnButton()->isHidden());
    EXPECT_TRUE(keypad->plusMinusButton()->isHidden());
    EXPECT_FALSE(m_screen.pressKey("-")) << "no sign without the sign key";
    // Nothing was edited, so the number the keypad was opened with comes back.
    m_screen.tap(*keypad->largeReturnButton());
    EXPECT_EQ(results.back(), 5);
}

TEST_F(Popovers, KeypadRefusesWhatIsNoWholeNumber)
{
    NumberInputController::present(*m_anchor, *m_root, 0, true, {});
    m_screen.settle();
    auto& keypad = *shown<NumberInputController>();
    auto& field = *keypad.textField();
    // An edit as the field's delegate sees it: the text before, the range to replace as start and
    // length, and what goes in its place.
    struct Case {
        std::string text;
        platform::TextRange range;
        std::string replacement;
        bool allowed;
    };
    // An edit is judged by the text it would lead to. A minus at the front of "12" gives "-12",
    // but "--12" and "1-2" are refused. The long pair marks the limit of a signed 64-bit number: a
    // final 7 gives 9223372036854775807, the greatest value, and a final 8 is one too many.
    // Clearing the field is allowed although nothing is left to read.
    for (auto& [text, range, replacement, allowed] : std::vector<Case> {
             { "12", { 2, 0 }, "3", true },
             { "12", { 2, 0 }, "3a", false },
             { "12", { 0, 0 }, "-", true },
             { "-12", { 0, 0 }, "-", false },
             { "12", { 1, 0 }, "-", false },
             { "12", { 0, 2 }, "", true },
             { "922337203685477580", { 18, 0 }, "7", true },
             { "922337203685477580", { 18, 0 }, "8", false },
         }) {
        field.setText(text);
        EXPECT_EQ(keypad.textFieldShouldChangeCharacters(field, range, replacement), allowed) << text << " + " << replacement;
    }
    // Texts that can stand in the field halfway through typing must still give a value: a lone
    // minus and an empty field count as 0, and a leading plus is accepted.
    for (auto [text, value] : { std::pair { "-", 0LL }, std::pair { "", 0LL }, std::pair { "+7", 7LL }, std::pair { "-15", -15LL } }) {
        field.setText(text);
        keypad.updateValue();
        EXPECT_EQ(keypad.value(), value) << text;
    }
    field.setText("9223372036854775807");
    keypad.enterText("1");
    EXPECT_EQ(field.text(), "9223372036854775807") << "a digit that overflows is refused, not read as 0";

    // Typing updates the value a tenth of a second later.
    field.setText("3");
    // Makes 3 the current value at once, so that the check right after the typing can tell a
    // delayed update from an immediate one.
    keypad.updateValue();
    field.becomeFirstResponder();
    field.insertText("4");
    EXPECT_EQ(keypad.value(), 3);
    // The delay runs on the test's own clock, so moving it by 100 ms is enough and nothing really
    // waits.
    m_clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(keypad.value(), 34);
    EXPECT_EQ(keypad.keyCommands().size(), 2u) << "while editing only Escape and Command-W";
}

TEST_F(Popovers, TimePopoverOffersItsSpecialChoicesInOrder)
{
    // A time of -1 stands for "never", 0 for "always", and a positive one is a custom time in
    // seconds.
    struct Case {
        bool never, always;
        double time;
        std::vector<std::string> segments;
        int selected;
        double height;
    };
    auto never = localizedString("Never"), always = localizedString("Always"), custom = localizedString("CustomTime");
    // The selected index counts only the segments on offer: 0 selects "always" at index 1 of
    // three, but at index 0 when "never" is left out. Where "always" is missing, 0 falls on
    // "never". The height is 44 for a special choice and 220 for a custom time, which needs room
    // for the picker.
    for (auto& [includeNever, includeAlways, time, segments, selected, height] : std::vector<Case> {
             { true, true, 0, { never, always, custom }, 1, 44 },
             { true, true, -1, { never, always, custom }, 0, 44 },
             { true, true, 600, { never, always, custom }, 2, 220 },
             { true, false, 0, { never, custom }, 0, 44 },
             { false, true, 0, { always, custom }, 0, 44 },
         }) {
        std::vector<double> reports;
        TimeInputViewController::present(*m_root, *m_anchor, 5, includeNever, includeAlways, [&](double t) { reports.push_back(t); }, time);
        m_screen.settle();
        auto& popover = *shown<TimeInputViewController>();
        auto& options = *popover.optionControl();
        std::vector<std::string> titles;
        for (int index = 0; index < options.numberOfSegments(); ++index)
            titles.push_back(options.titleForSegment(index));
        EXPECT_EQ(titles, segments);
        EXPECT_EQ(options.selectedSegmentIndex(), selected);
        EXPECT_EQ(popover.preferredContentSize(), (platform::Size { 260, height }));
        EXPECT_TRUE(popover.optionsPickerConstraint()->isActive());
        // In some rows segment 0 is the selected one already; choosing it is still expected to
        // leave its own value as the latest report.
        options.userSelectSegment(0);
        EXPECT_EQ(reports.back(), includeNever ? -1 : 0);
        // An hour and a half, set while a special choice is selected. Switching to the last
        // segment, the custom one, then reports the picker's time and makes the popover grow to
        // 220.
        popover.datePicker()->userSetCountDownDuration(5400);
        options.userSelectSegment(options.numberOfSegments() - 1);
        EXPECT_EQ(reports.back(), 5400);
        EXPECT_EQ(popover.preferredContentSize().height, 220);
        // Closed within the round, because the handler refers to the list of reports that ends
        // with it.
        m_screen.pressKey("\x1b");
    }
    // Without special choices the segments are hidden and the other of the two picker constraints
    // takes over. No interval is given here, unlike the 5 above, and the picker then steps by
    // single minutes.
    TimeInputViewController::present(*m_root, *m_anchor, std::nullopt, false, false, {}, 60);
    m_screen.settle();
    auto& plain = *shown<TimeInputViewController>();
    EXPECT_TRUE(plain.optionControl()->isHidden());
    EXPECT_TRUE(plain.noOptionsPickerConstraint()->isActive());
    EXPECT_EQ(plain.datePicker()->minuteInterval(), 1);
}

TEST_F(Popovers, IconGridSizesItselfByColumnsAndMarksTheCurrentIcon)
{
    struct Case {
        int icons, columns;
        platform::Size size;
    };
    // Both sides are 12 plus a multiple of the cell's side. Five columns have cells of 58, so 11
    // icons fill three rows: 12 + 3 * 58 = 186, and no icons leave just 12. Seven columns have
    // cells of 43, which gives 12 + 7 * 43 = 313. Zero columns are treated as one with a cell of
    // 258, so three icons reach 12 + 3 * 258 = 786.
    for (auto& [icons, columns, size] : std::vector<Case> {
             { 10, 5, { 302, 128 } }, { 11, 5, { 302, 186 } }, { 0, 5, { 302, 12 } }, { 7, 7, { 313, 55 } }, { 3, 0, { 270, 786 } } }) {
        // Only the number of icons matters for the size, so the same name is repeated.
        std::vector<std::string> names(static_cast<std::size_t>(icons), "gear");
        IconSelectionViewController::present(*m_root, *m_anchor, names, std::nullopt, columns, {});
        m_screen.settle();
        auto& grid = *shown<IconSelectionViewController>();
        EXPECT_EQ(grid.preferredContentSize(), size) << icons << " in " << columns;
        m_screen.pressKey("\x1b");
        m_root->dismiss(false);
    }

    std::vector<std::string> chosen;
    IconSelectionViewController::present(*m_root, *m_anchor, { "gear", "star", "nosuchicon" }, "star", 5,
        [&](const std::string& name) { chosen.push_back(name); });
    m_screen.settle();
    auto& grid = *shown<IconSelectionViewController>();
    auto& collection = grid.collectionView();
    // An index path of section and item: the second icon, the one given as current, gets the grey
    // background and its neighbour stays clear.
    auto star = grid.cellForItem(collection, { 0, 1 });
    EXPECT_EQ(star->contentView().backgroundColor(), platform::Color::systemGray5());
    EXPECT_EQ(grid.cellForItem(collection, { 0, 0 })->contentView().backgroundColor(), platform::Color::clear());
    // A name without a picture still gets a cell with an image view, only an empty one, and can be
    // chosen like the others below.
    EXPECT_FALSE(dynamic_cast<platform::ImageView*>(grid.cellForItem(collection, { 0, 2 })->contentView().viewWithTag(1))->image());
    grid.didSelectItem(collection, { 0, 2 });
    m_screen.settle();
    EXPECT_EQ(chosen, std::vector<std::string> { "nosuchicon" });
    EXPECT_FALSE(m_screen.presented());
}

TEST_F(Popovers, MapPickerKeepsItsRadiusRulesAndRefusesImpossiblePlaces)
{
    auto picker = std::make_shared<MapViewController>();
    std::vector<std::tuple<double, double, int, bool>> reports;
    picker->setResultHandler([&](LocationCoordinate2D centre, int radius, bool inside) {
        reports.emplace_back(centre.latitude, centre.longitude, radius, inside);
    });
    // The radius is held between 25 and 20,000,000: 10 is raised to the lower limit, 25 and 26
    // stay as they are, and 30,000,000 is cut to the upper one.
    for (auto [given, stored] : { std::pair { 10, 25.0 }, std::pair { 25, 25.0 }, std::pair { 26, 26.0 }, std::pair { 30'000'000, 20'000'000.0 } }) {
        picker->showRegion(given, true, { 48.2, 16.37 });
        EXPECT_EQ(picker->radius(), stored) << given;
    }
    picker->showRegion(250, true, { 48.2, 16.37 });
    // Latitudes end at 90, so 91 is refused and the centre from the call before remains.
    picker->showRegion(250, true, { 91, 0 });
    EXPECT_EQ(picker->location(), (LocationCoordinate2D { 48.2, 16.37 })) << "an impossible centre changes nothing";
    EXPECT_TRUE(reports.empty()) << "showing the area reports nothing";

    auto navigation = std::make_shared<platform::NavigationController>();
    // A plain screen lies under the picker, so that there is something to go back to at the end.
    navigation->setViewControllers({ std::make_shared<platform::ViewController>(), picker });
    m_root->present(navigation, false);
    m_screen.settle();
    EXPECT_EQ(picker->segmentButton()->selectedSegmentIndex(), 0);
    // One step up multiplies by 1.25: 250 becomes 312.5. The picker keeps the half, but the
    // handler takes a whole number and gets 312.
    picker->increaseRadiusAction();
    EXPECT_EQ(reports.back(), std::make_tuple(48.2, 16.37, 312, true)) << "312.5 m reported as 312";
    picker->segmentButton()->userSelectSegment(1);
    EXPECT_EQ(std::get<3>(reports.back()), false);
    picker->showRegion(30, false, { 48.2, 16.37 });
    // One step down divides by 1.25. From 30 that would be 24, so the lower limit of 25 takes
    // effect.
    picker->decreaseRadiusAction();
    EXPECT_EQ(picker->radius(), 25);

    auto& latitude = *picker->latitudeField();
    latitude.setText("95");
    // A latitude of 95 is not accepted, and the field is set back to the centre still in force,
    // written with six decimals.
    picker->textFieldDidEndEditing(latitude);
    EXPECT_EQ(picker->location()->latitude, 48.2);
    EXPECT_EQ(latitude.text(), "48.200000");
    latitude.setText("-33.5");
    picker->textFieldDidEndEditing(latitude);
    EXPECT_EQ(reports.back(), std::make_tuple(-33.5, 16.37, 25, false)) << "an accepted edit is reported";
    auto count = reports.size();
    // The text is changed without the end of editing being announced, so leaving the screen has to
    // pick it up, in exactly one report.
    picker->longitudeField()->setText("151.2");
    m_screen.goBack();
    EXPECT_EQ(reports.size(), count + 1) << "an edit not yet reported goes out with the screen";
    EXPECT_EQ(std::get<1>(reports.back()), 151.2);
}

// The location button centres the area on where the desktop's location service says the person is.
TEST_F(Popovers, MapPickersLocationButtonCentresTheAreaOnTheDesktopsLocation)
{
    // Starts without a location, which is what the first tap meets. The test fills it in between
    // the taps, and the button has to ask anew each time to see it.
    struct KnownLocation final : platform::LocationProvider {
        std::optional<platform::LocationCoordinate> known;
        std::optional<platform::LocationCoordinate> location() const override { return known; }
    } provider;
    platform::LocationProvider::setShared(&provider);
    auto picker = std::make_shared<MapViewController>();
    int reports = 0;
    picker->setResultHandler([&](LocationCoordinate2D, int, bool) { ++reports; });
    picker->showRegion(100, true, { 48.2, 16.37 });
    auto navigation = std::make_shared<platform::NavigationController>();
    navigation->setViewControllers({ std::make_shared<platform::ViewController>(), picker });
    m_root->present(navigation, false);
    m_screen.settle();
    auto& buttons = picker->navigationItem().rightBarButtonItems();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons.front()->actionName(), "locationAction:");

    buttons.front()->tap();
    EXPECT_EQ(picker->location(), (LocationCoordinate2D { 48.2, 16.37 })) << "no location known: nothing moves";
    provider.known = platform::LocationCoordinate { 52.5163, 13.3777 };
    buttons.front()->tap();
    EXPECT_EQ(picker->location(), (LocationCoordinate2D { 52.5163, 13.3777 }));
    // The map is zoomed to five times the radius of 100 along with the move; circle and fields
    // follow the same centre.
    EXPECT_EQ(picker->mapView()->region(), (platform::CoordinateRegion { { 52.5163, 13.3777 }, 500, 500 }));
    EXPECT_EQ(picker->mapView()->overlays().front()->center, (LocationCoordinate2D { 52.5163, 13.3777 }));
    EXPECT_EQ(picker->latitudeField()->text(), "52.516300");
    EXPECT_EQ(reports, 0) << "the button reports nothing by itself";
    platform::LocationProvider::setShared(nullptr);
}

TEST_F(Popovers, MapPickerZoomsToItsAreaAndItsOneCircleFollowsThePan)
{
    auto picker = std::make_shared<MapViewController>();
    std::vector<std::tuple<double, double, int, bool>> reports;
    picker->setResultHandler([&](LocationCoordinate2D centre, int radius, bool inside) {
        reports.emplace_back(centre.latitude, centre.longitude, radius, inside);
    });
    picker->showRegion(250, true, { 48.2, 16.37 });
    auto navigation = std::make_shared<platform::NavigationController>();
    navigation->setViewControllers({ std::make_shared<platform::ViewController>(), picker });
    m_root->present(navigation, false);
    m_screen.settle();
    auto& map = *picker->mapView();
    EXPECT_EQ(map.region(), (platform::CoordinateRegion { { 48.2, 16.37 }, 1250, 1250 })) << "five times the radius";
    EXPECT_GT(map.frame().size.height, 200) << "the map takes the room under the fields";
    // Looks at the map anew on each call and checks that there is exactly one circle. With none it
    // hands back a default circle, so the test fails on its values instead of reading from an
    // empty list.
    auto circle = [&] {
        EXPECT_EQ(map.overlays().size(), 1u) << "never two circles";
        return map.overlays().empty() ? platform::MapCircle {} : *map.overlays().front();
    };
    EXPECT_EQ(circle().radius, 250);
    auto style = map.rendererForOverlay(circle());
    ASSERT_TRUE(style);
    EXPECT_EQ(style->fillColor, platform::Color(0.6, 0.3, 0.3, 0.4));
    EXPECT_EQ(style->strokeColor, platform::Color::white(0.6, 0.8));
    EXPECT_EQ(style->lineWidth, 2);

    picker->increaseRadiusAction();
    EXPECT_EQ(circle().radius, 312.5);
    // Five times the new radius would be 1562.5, but the visible region is left as it was.
    EXPECT_EQ(map.region().latitudinalMeters, 1250) << "a radius change keeps the zoom";
    map.userMoveTo({ { 48.3, 16.4 }, 1250, 1250 });
    EXPECT_EQ(circle().center, (LocationCoordinate2D { 48.3, 16.4 })) << "the circle stays in the middle";
    EXPECT_EQ(picker->latitudeField()->text(), "48.300000");
    // The one report so far is that of the radius step; the pan changed circle and field only.
    EXPECT_EQ(reports.size(), 1u) << "a pan reports nothing by itself";
    // Undoes the step up, 312.5 / 1.25 = 250, and carries the centre reached by the pan.
    picker->decreaseRadiusAction();
    EXPECT_EQ(reports.back(), std::make_tuple(48.3, 16.4, 250, true)) << "the panned centre goes out with the next change";

    map.userMoveTo({ { 48.312345678, 16.4 }, 1250, 1250 });
    picker->longitudeField()->setText("16.5");
    picker->textFieldDidEndEditing(*picker->longitudeField());
    // The end of editing takes both coordinates from the fields. The untouched latitude therefore
    // becomes 48.312346, the six decimals on show, in place of the panned 48.312345678.
    EXPECT_EQ(map.region().center, (LocationCoordinate2D { 48.312346, 16.5 })) << "a typed centre moves the map";
    EXPECT_EQ(circle().center, map.region().center);
    auto count = reports.size();
    // The field again shows a rounded latitude that differs from the real centre. On leaving, that
    // difference alone must not pass for something typed.
    map.userMoveTo({ { 48.312345678, 16.6 }, 1250, 1250 });
    m_screen.goBack();
    EXPECT_EQ(reports.size(), count) << "a pan's centre, shown rounded in the fields, is no typed edit";
}

TEST_F(Popovers, MapPickerWithoutAPlaceDrawsAndReportsNothing)
{
    auto picker = std::make_shared<MapViewController>();
    int reports = 0;
    picker->setResultHandler([&](LocationCoordinate2D, int, bool) { ++reports; });
    auto navigation = std::make_shared<platform::NavigationController>();
    navigation->setViewControllers({ std::make_shared<platform::ViewController>(), picker });
    m_root->present(navigation, false);
    m_screen.settle();
    auto& map = *picker->mapView();
    // No area was ever shown, so there is no centre to work on. A radius step, a pan and a change
    // of segment each have to leave it that way, and the pan must not turn its own centre into a
    // place.
    picker->increaseRadiusAction();
    map.userMoveTo({ { 10, 10 }, 5000, 5000 });
    picker->segmentButton()->userSelectSegment(1);
    EXPECT_TRUE(map.overlays().empty());
    EXPECT_FALSE(picker->location());
    EXPECT_EQ(reports, 0);
}

TEST_F(Popovers, AMapThatOutlivesItsPickerCallsNoDelegate)
{
    auto picker = std::make_shared<MapViewController>();
    picker->showRegion(250, true, { 48.2, 16.37 });
    // Builds the view, and with it the map, without presenting the picker, so the test's pointer
    // can be the last one to hold it.
    picker->loadViewIfNeeded();
    // A share in the map of the test's own, which keeps it alive when the picker goes.
    auto map = std::static_pointer_cast<platform::MapView>(picker->mapView()->sharedView());
    picker.reset();
    // A pan would normally reach the picker as the map's delegate. With the picker destroyed, the
    // map must move without calling it.
    map->userMoveTo({ { 1, 1 }, 100, 100 });
    EXPECT_EQ(map->centerCoordinate(), (LocationCoordinate2D { 1, 1 }));
}

TEST_F(Popovers, BrightnessStepsWithinTheSlidersRange)
{
    std::vector<double> reports;
    auto popover = BrightnessViewController::make([&](double value) { reports.push_back(value); }, 0.95);
    m_root->present(popover, false);
    m_screen.settle();
    // The slider holds a float, hence the comparison as float here and the small tolerances
    // further down.
    EXPECT_FLOAT_EQ(popover->slider()->value(), 0.95f);
    EXPECT_EQ(popover->preferredContentSize().width, 300);
    // A step is 0.1, and 0.95 + 0.1 stops at the end of the slider, 1.0. The second press changes
    // nothing but reports again.
    m_screen.pressKey("+");
    m_screen.pressKey("+", platform::kKeyModifierShift);
    EXPECT_EQ(reports, (std::vector<double> { 1.0, 1.0 }));
    // Down and Left both lower the value, so two presses lead from 1.0 over 0.9 to 0.8.
    for (auto key : { platform::kKeyInputDownArrow, platform::kKeyInputLeftArrow })
        m_screen.pressKey(key);
    EXPECT_NEAR(reports.back(), 0.8, 1e-6);
    m_screen.pressKey(platform::kKeyInputRightArrow);
    EXPECT_NEAR(reports.back(), 0.9, 1e-6);
    m_screen.pressKey("w", platform::kKeyModifierCommand);
    EXPECT_FALSE(m_screen.presented());
    // One report for each of the five stepping keys: two up, two down and one up again.
    EXPECT_EQ(reports.size(), 5u) << "closing reports nothing further";
}

} // namespace
} // namespace vu::test
