/*
 * Drives table rows for switches, colours, colour schemes and durations as a user would, and
 * checks both how a row looks and what its handler receives. A test builds a row with its make
 * function and passes it to show, which puts it into the one screen's view and returns it as its
 * concrete type. Taps go through m_screen; what they open is read back as the presented picker or
 * the current screen. Picked colours are reported once the picker has closed, durations at once.
 * The rows outlive the test body whose vectors their handlers write to, so handlers must run
 * inside it.
 */
#include "foundation/locale/LocalizedString.h"
#include "platform/services/SystemSound.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ColorPickerViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "ui/controls/ColorCell.h"
#include "ui/controls/ColorSchemesCell.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/SeparatorCell.h"
#include "ui/controls/SoundManager.h"
#include "ui/controls/SwitchCell.h"
#include "ui/controls/TimeInputCell.h"
#include "ui/controls/TimeInputViewController.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/SegmentedControl.h"
#include "ui/controls/TwoColorsCell.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vu::test {
namespace {

using platform::Color;

// A screen whose only view holds the row under test.
class Cells : public ControlsTest {
protected:
    // Hides the fixture base's m_root, which is the data folder. It must stay declared before
    // m_screen, whose initializer reads it.
    std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
    ScreenDriver m_screen { m_root };

    // T has to be the row's real type: the cast is checked at run time and a mismatch is recorded
    // as a failure.
    template<typename T>
    T& show(std::shared_ptr<TableViewCell> cell)
    {
        m_root->view().addSubview(cell);
        // Shares ownership for the rest of the test, so the reference returned below stays valid
        // after the caller's pointer is gone.
        m_cells.push_back(cell);
        auto* typed = dynamic_cast<T*>(cell.get());
        EXPECT_TRUE(typed);
        return *typed;
    }
    // Null when nothing is presented or when the presented controller is of another type, so tests
    // use it both to reach the picker and to prove that none is open.
    platform::ColorPickerViewController* picker()
    {
        return dynamic_cast<platform::ColorPickerViewController*>(m_screen.presented());
    }
    std::vector<std::shared_ptr<TableViewCell>> m_cells;
};

TEST_F(Cells, SwitchReportsItsStateAndReleasesItsHandler)
{
    std::vector<bool> states;
    auto& cell = show<SwitchCell>(SwitchCell::make("Images", true, [&](bool on) { states.push_back(on); }));
    EXPECT_EQ(cell.label()->text(), "Images");
    EXPECT_TRUE(cell.switchButton()->isOn());
    m_screen.tap(*cell.switchButton());
    // The row starts on, so the first tap turns it off and reports a single false.
    EXPECT_EQ(states, std::vector { false });
    cell.releaseHandlers();
    m_screen.tap(*cell.switchButton());
    // The second tap turns the switch from off back to on, yet the count stays at one because the
    // handler was released before it.
    EXPECT_EQ(states.size(), 1u);
    EXPECT_TRUE(cell.switchButton()->isOn()) << "without a handler it still toggles";
}

TEST_F(Cells, SeparatorIsAGreyRowThatCannotBeChosen)
{
    auto separator = SeparatorCell::make();
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(separator->selectionStyle(), platform::TableViewCellSelectionStyle::None);
    EXPECT_EQ(separator->backgroundColor(), Color::systemGray4());
    EXPECT_EQ(separator->contentView().backgroundColor(), Color::systemGray4());
    EXPECT_EQ(separator->separatorInset(), platform::EdgeInsets {});
}

// Takes the place of the system's sound service and keeps the files and ids it is given. Its fixed
// id is not 0, the value the test below takes to mean that no sound could be made.
class RecordingSound final : public platform::SystemSound {
public:
    SoundID createSound(const std::filesystem::path& file) override
    {
        created.push_back(file);
        return 7;
    }
    void play(SoundID id) override { played.push_back(id); }
    std::vector<std::filesystem::path> created;
    std::vector<SoundID> played;
};

TEST_F(Cells, TheTickIsMadeOnceFromItsResourceAndPlayedOnEachRequest)
{
    RecordingSound sound;
    // Installed before the manager is first asked for here, so that a manager created by this test
    // makes its sound through the recorder.
    platform::SystemSound::setShared(&sound);
    // The shared manager may already exist from an earlier test; its sound came from the file.
    auto id = SoundManager::shared().tickId();
    SoundManager::playTick();
    SoundManager::playTick();
    // The recorder is a local, so the shared pointer is cleared before it goes away. This stands
    // ahead of the ASSERT, which would leave the test early on failure and skip it.
    platform::SystemSound::setShared(nullptr);
    ASSERT_NE(id, 0u) << "tick.aiff ships among the resources";
    // Compared with the manager's own id rather than with 7, since the id may stem from an earlier
    // test.
    EXPECT_EQ(sound.played, (std::vector<platform::SystemSound::SoundID> { id, id }));
    // None if the manager was there already, one if this test created it; two would mean that the
    // file was loaded again for a later tick.
    EXPECT_LE(sound.created.size(), 1u);
}

TEST_F(Cells, ColorCellReportsTheLastPickedColourWhenThePickerCloses)
{
    std::vector<std::optional<Color>> reports;
    auto& cell = show<ColorCell>(ColorCell::make("Tint", std::nullopt, true, [&](auto color) { reports.push_back(color); }));
    auto& well = *cell.colorWell();
    EXPECT_FALSE(well.backgroundColor());
    // An unset colour shows as no background plus a visible tint. Once a colour is set the tint
    // turns clear, as checked after the picks and for the plain row below.
    EXPECT_EQ(well.tintColor(), Color::secondaryLabel());
    EXPECT_EQ(well.borderWidth(), 0.5);
    EXPECT_FALSE(cell.defaultButton()->isHidden());
    EXPECT_EQ(cell.defaultButton()->title(platform::ControlState::Normal), localizedString("Default"));
    // The two constraints are alternatives: this one holds while the Default button is shown, the
    // other takes over when the button is hidden, as in the plain row at the end.
    EXPECT_TRUE(cell.defaultColorLinkConstraint()->isActive());
    EXPECT_FALSE(cell.noDefaultColorLinkContraint()->isActive());

    m_screen.tap(well);
    ASSERT_TRUE(picker());
    EXPECT_EQ(picker()->selectedColor(), Color::clear());
    EXPECT_FALSE(picker()->supportsAlpha());
    picker()->userSelectColor(Color(1, 0, 0));
    // The second pick replaces the first, and its alpha of 0.5 does not reach the report, which is
    // expected to be plain (0, 1, 0).
    picker()->userSelectColor(Color(0, 1, 0, 0.5));
    EXPECT_EQ(well.tintColor(), Color::clear());
    EXPECT_TRUE(reports.empty()) << "nothing is reported while the picker is open";
    picker()->userFinish();
    m_screen.settle();
    EXPECT_EQ(reports, (std::vector<std::optional<Color>> { Color(0, 1, 0) }));

    m_screen.tap(well);
    picker()->presentationController().userDismiss();
    m_screen.settle();
    // Nothing was picked this time, so it is the closing that triggers a report and not a change
    // of colour.
    EXPECT_EQ(reports.size(), 2u) << "swiping the picker away reports the same way";

    m_screen.tap(*cell.defaultButton());
    // No colour at all stands for the default, which keeps it apart from a picked clear colour.
    EXPECT_EQ(reports.back(), std::nullopt);
    EXPECT_FALSE(picker()) << "Default opens no picker";

    auto& plain = show<ColorCell>(ColorCell::make("Plain", Color(0, 0, 1), false, {}));
    EXPECT_TRUE(plain.defaultButton()->isHidden());
    EXPECT_TRUE(plain.noDefaultColorLinkContraint()->isActive());
    EXPECT_EQ(plain.colorWell()->tintColor(), Color::clear());
}

TEST_F(Cells, TwoColorsCellReportsBothColoursFirstFirst)
{
    std::vector<std::pair<std::optional<Color>, std::optional<Color>>> reports;
    auto& cell = show<TwoColorsCell>(TwoColorsCell::make("Icons", "Light", "Dark", Color(1, 1, 0), std::nullopt,
        [&](auto first, auto second) { reports.emplace_back(first, second); }));
    // The row is given the plain words and looks up their translation itself.
    EXPECT_EQ(cell.label1()->text(), localizedString("Light"));
    m_screen.tap(*cell.iconColorButton2());
    // One picker serves both swatches, so the row has to remember which of them the picked colour
    // belongs to.
    EXPECT_EQ(cell.currentSelection(), 2);
    ASSERT_TRUE(picker());
    EXPECT_EQ(picker()->selectedColor(), Color::systemBlue()) << "an empty swatch starts at blue";
    picker()->userSelectColor(Color(0, 0, 0));
    picker()->userFinish();
    m_screen.settle();
    ASSERT_EQ(reports.size(), 1u);
    // The swatch that was not touched is reported with its present colour, so a handler receives
    // the full pair after each change.
    EXPECT_EQ(reports[0].first, Color(1, 1, 0));
    EXPECT_EQ(reports[0].second, Color(0, 0, 0));
    m_screen.tap(*cell.defaultButton());
    // One Default button resets both swatches together, even though only the second was changed
    // here.
    EXPECT_EQ(reports.back(), std::make_pair(std::optional<Color> {}, std::optional<Color> {}));
}

TEST_F(Cells, ColorSchemesMarkTheChosenBoxInItsTint)
{
    std::vector<int> chosen;
    std::vector<ToolbarColorScheme> schemes { { Color(1, 1, 1), Color(0, 0, 1), Color(0, 0, 0), Color(1, 0, 0) },
        { Color(0.9, 0.9, 0.9), Color(0, 1, 0), Color(0.1, 0.1, 0.1), Color(1, 1, 0) } };
    auto& cell = show<ColorSchemesCell>(ColorSchemesCell::make("Scheme", schemes, 1, [&](int index) { chosen.push_back(index); }));
    EXPECT_EQ(cell.colorBox(1)->borderWidth(), 2.0);
    // The border takes the second of the chosen scheme's four colours, here the green of scheme 1.
    EXPECT_EQ(cell.colorBox(1)->borderColor(), Color(0, 1, 0));
    EXPECT_EQ(cell.colorBox(0)->borderWidth(), 0.5);
    EXPECT_EQ(cell.colorBox(0)->borderColor(), Color::secondaryLabel());
    // The second subview is the dark preview and shows the scheme's third colour, black for scheme
    // 0.
    auto* darkPreview = dynamic_cast<platform::Button*>(cell.colorBox(0)->subviews()[1].get());
    EXPECT_EQ(darkPreview->backgroundColor(), Color(0, 0, 0));
    // Two schemes are given for four boxes, so boxes 2 and 3 have nothing to show.
    EXPECT_EQ(dynamic_cast<platform::Button*>(cell.colorBox(3)->subviews()[0].get())->backgroundColor(), std::nullopt)
        << "boxes past the list keep their look";

    // The tap lands on a preview inside the box, not on the box itself, and still has to choose
    // the scheme and move the mark from box 1 to box 0.
    m_screen.tap(*cell.colorBox(0)->subviews()[0]);
    EXPECT_EQ(chosen, std::vector { 0 });
    EXPECT_EQ(cell.colorBox(0)->borderWidth(), 2.0);
    // The boxes are numbered 0 to 3, so 4 matches none of them and takes the mark away everywhere.
    cell.highlightScheme(4);
    for (int box = 0; box < 4; ++box)
        EXPECT_EQ(cell.colorBox(box)->borderWidth(), 0.5);
}

// The schemes differ in their tints: each preview shows a symbol in its scheme's tint over its
// toolbar colour, whole, and inside the border the chosen box gets, so the mark shows all round.
TEST_F(Cells, ColorSchemePreviewsShowTheirTintInsideTheBoxBorder)
{
    std::vector<ToolbarColorScheme> schemes { { Color(1, 1, 1), Color(0, 0, 1), Color(0, 0, 0), Color(1, 0, 0) },
        { Color(0.9, 0.9, 0.9), Color(0, 1, 0), Color(0.1, 0.1, 0.1), Color(1, 1, 0) } };
    auto& cell = show<ColorSchemesCell>(ColorSchemesCell::make("Scheme", schemes, 1, {}));
    cell.setFrame({ { 0, 0 }, { 600, 44 } });
    // The frames compared below exist only after a layout pass at a known row size.
    cell.layoutIfNeeded();
    for (int index = 0; index < 2; ++index) {
        auto* box = cell.colorBox(index);
        // Read from box 1, the chosen one, for both boxes: box 0 has the thin border now but must
        // leave room for the thick one it gets when chosen.
        double border = cell.colorBox(1)->borderWidth();
        EXPECT_TRUE(box->clipsToBounds()) << "the previews follow the box's round corners";
        // The previews are found by tag, 1 for light and 2 for dark, so the check does not depend
        // on the order of the subviews.
        for (auto& [tag, tint] : { std::pair { 1, schemes[index].lightTint }, std::pair { 2, schemes[index].darkTint } }) {
            SCOPED_TRACE(fmt::format("box {} preview {}", index, tag));
            platform::Button* preview = nullptr;
            for (auto& subview : box->subviews()) {
                if (subview->tag() == tag)
                    preview = dynamic_cast<platform::Button*>(subview.get());
            }
            ASSERT_TRUE(preview);
            auto image = preview->currentImage();
            ASSERT_TRUE(image) << "a preview without a symbol shows nothing of the tint";
            EXPECT_EQ(preview->type(), platform::Button::Type::System) << "which draws the symbol in the tint";
            EXPECT_EQ(preview->tintColor(), tint);
            auto frame = preview->frame();
            // With a border of 2 in a box of width w, the preview has to lie between 2 and w - 2,
            // and likewise in height. It must also be at least as large as its symbol, or the
            // symbol would be cut off.
            EXPECT_GE(frame.minX(), border);
            EXPECT_GE(frame.minY(), border);
            EXPECT_LE(frame.maxX(), box->bounds().width() - border);
            EXPECT_LE(frame.maxY(), box->bounds().height() - border);
            EXPECT_GE(frame.width(), image->size().width);
            EXPECT_GE(frame.height(), image->size().height);
        }
    }
}

// The colour rows as the list lays them out: the title from the leading edge, shown whole, and
// the swatches (or scheme boxes) at their size side by side up to the trailing edge.
TEST_F(Cells, ColourRowsShowTheirTitleAndSwatchesSideBySide)
{
    // Four schemes, so that every box in the row is filled.
    std::vector<ToolbarColorScheme> schemes(4, ToolbarColorScheme { Color(1, 1, 1), Color(0, 0, 1), Color(0, 0, 0), Color(1, 0, 0) });
    auto& one = show<ColorCell>(ColorCell::make("Pinned tabs", Color(1, 0, 0), true, {}));
    auto& two = show<TwoColorsCell>(TwoColorsCell::make("Icons", "Light", "Dark", std::nullopt, std::nullopt, {}));
    auto& boxes = show<ColorSchemesCell>(ColorSchemesCell::make("Scheme", schemes, 0, {}));
    // Lets one loop measure three kinds of row. The trailing views are listed from left to right,
    // because the loop checks them in that order.
    struct Row {
        TableViewCell& cell;
        std::vector<platform::View*> trailing;
    };
    for (auto& [cell, trailing] : { Row { one, { one.colorWell(), one.defaultButton() } },
             Row { two, { two.label1(), two.iconColorButton1(), two.label2(), two.iconColorButton2(), two.defaultButton() } },
             Row { boxes, { boxes.colorBox(0), boxes.colorBox(1), boxes.colorBox(2), boxes.colorBox(3) } } }) {
        cell.setFrame({ { 0, 0 }, { 600, 44 } });
        cell.layoutIfNeeded();
        SCOPED_TRACE(cell.label()->text().value_or(""));
        auto content = cell.contentView().bounds();
        auto title = cell.label()->frame();
        EXPECT_GT(title.minX(), 0);
        // A label narrower than its intrinsic width would cut its text short.
        EXPECT_GE(title.width(), cell.label()->intrinsicContentSize().width);
        // The right edge of what has been passed so far. Each view must start at or beyond it and
        // then moves it on to its own right edge.
        double left = title.maxX();
        for (auto* view : trailing) {
            auto frame = view->frame();
            EXPECT_GE(frame.minX(), left) << "in order, without overlapping";
            EXPECT_GT(frame.width(), 0);
            EXPECT_GT(frame.height(), 0);
            EXPECT_GE(frame.minY(), 0);
            EXPECT_LE(frame.maxY(), content.height());
            left = frame.maxX();
        }
        EXPECT_LE(left, content.width());
        // If the content is as wide as the 600 point row, the last view has to end after 576 and
        // no later than 600.
        EXPECT_GT(left, content.width() - 24) << "the last one at the trailing edge";
    }
    auto halves = boxes.colorBox(0)->subviews();
    ASSERT_EQ(halves.size(), 2u);
    // No gap and no overlap in the middle; the next check wants equal margins outside, so if the
    // left half starts at 2 the right one ends 2 before the box does.
    EXPECT_EQ(halves[0]->frame().maxX(), halves[1]->frame().minX()) << "the light and the dark preview share the box";
    EXPECT_EQ(boxes.colorBox(0)->bounds().width() - halves[1]->frame().maxX(), halves[0]->frame().minX())
        << "and stand as far from either side";
}

TEST_F(Cells, TimeRowShowsItsDurationAndTakesEveryChangeAtOnce)
{
    std::vector<double> reports;
    auto& cell = show<TimeInputCell>(TimeInputCell::make("Logout", 15, true, true, [&](double t) { reports.push_back(t); }, 5400));
    // 5400 seconds are 90 minutes, shown as hours and minutes.
    EXPECT_EQ(cell.timeButton()->title(platform::ControlState::Normal), "01:30");
    EXPECT_EQ(cell.timeButton()->cornerRadius(), 8);
    m_screen.tap(*cell.timeButton());
    auto* popover = dynamic_cast<TimeInputViewController*>(&m_screen.currentScreen());
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->datePicker()->minuteInterval(), 15);
    popover->datePicker()->userSetCountDownDuration(59 * 60 + 59);
    // 3599 seconds are just under an hour. With steps of 15 minutes that is cut down to 45
    // minutes, or 2700 seconds, not rounded to the nearer 60. The popover is still open when the
    // report arrives.
    EXPECT_EQ(reports.back(), 45 * 60) << "the wheel steps by the minute interval";
    EXPECT_EQ(cell.timeButton()->title(platform::ControlState::Normal), "00:45");
    popover->optionControl()->userSelectSegment(0);
    EXPECT_EQ(cell.timeButton()->title(platform::ControlState::Normal), localizedString("Never"));
    // Never is stored as -1, because 0 already has the meaning Always.
    EXPECT_EQ(cell.time(), -1);

    auto& short_ = show<TimeInputCell>(TimeInputCell::make("Short", std::nullopt, false, true, {}, 59));
    // 59 seconds are less than a minute but not zero, so the row shows 00:00 and not Always; the
    // word is kept for exactly 0.
    EXPECT_EQ(short_.timeButton()->title(platform::ControlState::Normal), "00:00");
    auto& always = show<TimeInputCell>(TimeInputCell::make("Always", std::nullopt, false, true, {}, 0));
    EXPECT_EQ(always.timeButton()->title(platform::ControlState::Normal), localizedString("Always"));
}

} // namespace
} // namespace vu::test
