/*
 * Builds single table rows through their `make` functions and checks what they report, how they
 * lay out and how they fall back. Tests that need only the cell cast it to its concrete class and
 * lay it out by hand with `setFrame` and `layoutIfNeeded`; tests built on `CellHost` put cells in
 * a screen, where a driver can tap them, open menus and size rows. Handlers append to a local
 * vector or counter, so a test compares the whole series of reports, and a missing or doubled call
 * shows. Overrides of missing symbols and nibs reach beyond one cell and must end with the test
 * that set them.
 */
#include "CellHost.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/editors/ControllerCell.h"
#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "ui/controls/ImageCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/ColorLabelSelectionCell.h"
#include "ui/tables/DeletePopupCell.h"
#include "ui/tables/LabelButtonCell.h"
#include "ui/tables/SliderCell.h"
#include "ui/tables/TextViewCell.h"
#include "ui/tables/ToolbarPreviewCell.h"

namespace vu::test {
namespace {

TEST(SliderCells, ValuesAreTruncatedAndOneElementRangesPinTheSlider)
{
    std::vector<int> reports;
    // The arguments after the title are the starting value, the range, the two end images and the
    // handler. The handler takes an int while the slider moves in floats, so the conversion
    // happens inside the cell.
    auto cell = std::dynamic_pointer_cast<SliderCell>(SliderCell::make("Size", 2, std::vector { 1, 5 }, std::nullopt, [&](int value) { reports.push_back(value); }));
    ASSERT_TRUE(cell);
    // 2.0, 2.5 and 2.99 all cut down to 2 and 3.9 to 3, where rounding would have given 4 for the
    // last. The three equal reports also show that a slide is reported even when the whole number
    // stays the same.
    for (float value : { 2.0f, 2.5f, 2.99f, 3.9f })
        cell->slider()->userSlide(value);
    EXPECT_EQ(reports, (std::vector<int> { 2, 2, 2, 3 }));
    // With one value in the range both ends of the slider are 4, and the starting value 9, which
    // lies outside, must not widen it.
    auto single = std::dynamic_pointer_cast<SliderCell>(SliderCell::make("Size", 9, std::vector { 4 }, std::nullopt, {}));
    EXPECT_EQ(single->slider()->minimumValue(), 4);
    EXPECT_EQ(single->slider()->maximumValue(), 4);
}

TEST(SliderCells, EndImagesNeedBothNames)
{
    // The list is set through a static function, so it holds for later cells too until the last
    // line of this test empties it.
    platform::Image::setMissingSystemSymbols({ "no.such.image" });
    auto both = std::dynamic_pointer_cast<SliderCell>(SliderCell::make("Size", 1, std::nullopt, std::vector<std::string> { "minus", "plus" }, {}));
    EXPECT_TRUE(both->slider()->minimumValueImage());
    EXPECT_EQ(both->slider()->maximumValueImage()->name(), "plus");
    // In each pair one entry yields no image, and then the slider must show neither. In the second
    // pair "minus" could be found, yet its end stays bare too, so a slider is not marked on one
    // side only.
    for (auto icons : { std::vector<std::string> { "", "plus" }, std::vector<std::string> { "minus", "no.such.image" } }) {
        auto cell = std::dynamic_pointer_cast<SliderCell>(SliderCell::make("Size", 1, std::nullopt, icons, {}));
        EXPECT_FALSE(cell->slider()->minimumValueImage());
        EXPECT_FALSE(cell->slider()->maximumValueImage());
    }
    platform::Image::setMissingSystemSymbols({});
}

// The title stands whole where the caption rows start theirs and the slider takes the rest of
// the row; a long title gives way at half the row, so the slider is never squeezed out.
TEST(SliderCells, TheSliderTakesTheRowBesideItsTitle)
{
    // A switch row of the same size serves as the measure for where titles begin. Comparing with a
    // real row instead of a fixed number lets the common margin change without touching this test.
    auto caption = SwitchCell::make("Images", true, {});
    caption->setFrame({ { 0, 0 }, { 320, 44 } });
    caption->layoutIfNeeded();
    for (std::string title : { "Opacity", "Opacity of the buttons shown over the page in full screen" }) {
        SCOPED_TRACE(title);
        auto cell = std::dynamic_pointer_cast<SliderCell>(SliderCell::make(title, 50, std::vector { 0, 100 }, std::nullopt, {}));
        cell->setFrame({ { 0, 0 }, { 320, 44 } });
        cell->layoutIfNeeded();
        auto content = cell->contentView().bounds();
        auto label = cell->label()->frame();
        auto slider = cell->slider()->frame();
        EXPECT_EQ(label.minX(), caption->label()->frame().minX()) << "the titles line up";
        // The minimum covers both titles in one line: the short one keeps its own width, the long
        // one is cut at half the content. Were the content 320 wide, the long title would get
        // exactly 160.
        EXPECT_EQ(label.width(), std::min(cell->label()->intrinsicContentSize().width, content.width() / 2));
        EXPECT_GT(label.height(), 0);
        EXPECT_GE(slider.minX(), label.maxX() + 8);
        // The bound is a third and not a half, because the gap after the title and the trailing
        // margin come out of the slider's half. For content 320 wide it asks for at least 107
        // points.
        EXPECT_GE(slider.width(), content.width() / 3) << "the slider has the rest of the row";
        EXPECT_LE(slider.maxX(), content.width());
        EXPECT_GT(slider.maxX(), content.width() - 24) << "up to the trailing edge";
        EXPECT_NEAR(slider.midY(), content.midY(), 0.5);
        EXPECT_NEAR(label.midY(), content.midY(), 0.5);
    }
}

TEST_F(CellHost, TheDeleteMenuMarksNothingAndReportsTheChosenEntry)
{
    std::vector<int> reports;
    // The middle entry has no title but still takes a row and an index, so "All" is reported as 2
    // and not as 1.
    auto cell = host<DeletePopupCell>(DeletePopupCell::make("History", { "Today", std::nullopt, "All" }, [&](int index) { reports.push_back(index); }));
    EXPECT_EQ(cell->deleteButton()->currentTitle(), "Delete");
    m_driver->tap(*cell->deleteButton());
    // The cast gives null when the tap opened some other screen, and the assertion then ends the
    // test before the menu is used.
    auto* menu = dynamic_cast<PopupMenuController*>(&m_driver->currentScreen());
    ASSERT_TRUE(menu);
    // A check mark would present an entry as the current setting, but these entries are actions,
    // so all three rows stay bare.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(menu->tableView().cellForRow({ 0, row })->accessoryType(), platform::TableViewCellAccessoryType::None);
    menu->tableView().userTapRow({ 0, 2 });
    // The choice is compared only after the driver has worked off what the tap set going, since
    // the report need not come within the tap itself.
    m_driver->settle();
    EXPECT_EQ(reports, std::vector<int> { 2 });
}

TEST_F(CellHost, TheButtonOfALabelButtonRowTapsThenReports)
{
    // Stores the impact count as it stood when the handler ran, which proves the order: 1 means
    // the impact came first, 0 would mean that the report overtook it.
    std::vector<int> impactsAtReport;
    auto enabled = std::dynamic_pointer_cast<LabelButtonCell>(LabelButtonCell::make("Account", "Signed out", "Sign in", true,
        [&](platform::Button&) { impactsAtReport.push_back(m_impacts); }));
    // This handler pushes -1, a value the other one cannot produce. The expected list of a single
    // 1 therefore also proves that the disabled button reported nothing.
    auto disabled = std::dynamic_pointer_cast<LabelButtonCell>(LabelButtonCell::make("Other", std::nullopt, "Go", false,
        [&](platform::Button&) { impactsAtReport.push_back(-1); }));
    EXPECT_EQ(enabled->infoLabel()->text(), "Signed out");
    enabled->button()->tap();
    disabled->button()->tap();
    EXPECT_EQ(impactsAtReport, std::vector<int> { 1 });

    // The button stands whole at the trailing edge, the information and the title before it.
    for (auto& cell : { enabled, disabled }) {
        cell->setFrame({ { 0, 0 }, { 320, 44 } });
        cell->layoutIfNeeded();
        auto content = cell->contentView().bounds();
        auto button = cell->button()->frame();
        auto info = cell->infoLabel()->frame();
        auto title = cell->label()->frame();
        EXPECT_EQ(button.width(), cell->button()->intrinsicContentSize().width);
        EXPECT_LE(button.maxX(), content.width());
        EXPECT_GT(button.maxX(), content.width() - 24);
        // Read from the trailing edge: button, then information, then title. The second row was
        // made without information, and the comparisons still hold there if that label has no
        // width at all.
        EXPECT_LE(info.maxX(), button.minX());
        EXPECT_LE(title.maxX(), info.minX());
        EXPECT_GE(title.width(), cell->label()->intrinsicContentSize().width);
        EXPECT_GE(info.width(), cell->infoLabel()->intrinsicContentSize().width);
    }
}

TEST(TextViewCells, LineBreaksStayOnlyForTheMultiLineAccessoryKinds)
{
    // Pairs an accessory kind with the text the handler must receive for the input "one\ntwo".
    // Kind 4 keeps the break; kinds 1 and 0 turn it into a space.
    struct Case {
        int kind;
        std::string reported;
    };
    for (auto [kind, reported] : { Case { 4, "one\ntwo" }, Case { 1, "one two" }, Case { 0, "one two" } }) {
        std::string text;
        auto cell = std::dynamic_pointer_cast<TextViewCell>(TextViewCell::make("one\ntwo", std::nullopt, 120.0, kind, [&](const std::string& value) { text = value; }));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->height()->constant(), 120);
        EXPECT_EQ(cell->textView()->traits().autocorrectionType, platform::TextAutocorrectionType::No);
        // Calls the delegate method directly, so no keyboard focus is needed. The handler runs
        // inside this call and fills `text`, which is empty until then.
        cell->textViewDidEndEditing(*cell->textView());
        EXPECT_EQ(text, reported) << kind;
    }
    // Here the keyboard type is given and the text, height and handler are left out. The requested
    // type must reach the text view, while capitalisation is by sentences.
    auto own = std::dynamic_pointer_cast<TextViewCell>(TextViewCell::make(std::nullopt, platform::KeyboardType::URL, std::nullopt, -1, {}));
    EXPECT_EQ(own->textView()->traits().autocapitalizationType, platform::TextAutocapitalizationType::Sentences);
    EXPECT_EQ(own->textView()->traits().keyboardType, platform::KeyboardType::URL);
}

TEST(ColorLabelCells, TheSwatchesReportTheirColourLabels)
{
    std::vector<int> reports;
    auto cell = std::dynamic_pointer_cast<ColorLabelSelectionCell>(ColorLabelSelectionCell::make([&](int label) { reports.push_back(label); }));
    ASSERT_TRUE(cell);
    auto& control = *cell->segmentedControl();
    // An assertion and not an expectation, because the lines below address segments up to 9.
    ASSERT_EQ(control.numberOfSegments(), 10);
    EXPECT_EQ(control.widthForSegment(0), 1);
    EXPECT_EQ(control.widthForSegment(9), 1);
    // Segments 1 to 8 are the swatches and stand for label segment minus one, so 1 reports 0 and 8
    // reports 7. The one-point segments 0 and 9 at the ends are selected as well and must report
    // nothing.
    for (int segment : { 1, 8, 0, 9 })
        control.userSelectSegment(segment);
    EXPECT_EQ(reports, (std::vector<int> { 0, 7 }));
    // Each swatch is drawn: its middle shows the label's colour, or nothing for label 0.
    auto middle = [&](int segment) {
        auto image = control.imageForSegment(segment);
        EXPECT_EQ(image->size(), (platform::Size { 24, 24 }));
        // An image drawn as a template would be repainted in the tint colour, and all swatches
        // would look alike.
        EXPECT_EQ(image->renderingMode(), platform::Image::RenderingMode::AlwaysOriginal);
        // An image without a bitmap gives a default-made pixel here instead of a null dereference.
        auto& pixels = image->bitmap();
        return pixels ? pixels->pixel(pixels->pixelWidth() / 2, pixels->pixelHeight() / 2) : platform::Bitmap::Pixel {};
    };
    EXPECT_EQ(middle(1).alpha, 0) << "label 0 has no colour";
    auto red = colorLabelColor(1);
    EXPECT_DOUBLE_EQ(red->red(), platform::Color::systemRed().red() * 0.7);
    EXPECT_DOUBLE_EQ(red->alpha(), 1);
    // Segment 2 carries label 1, the one whose colour was fetched above. Bitmap channels are whole
    // numbers, so a component of 0.7 times 255, or 178.5, cannot be met exactly; hence the
    // tolerance of 1.5.
    auto shown = middle(2);
    EXPECT_EQ(shown.alpha, 255);
    EXPECT_NEAR(shown.red, red->red() * 255, 1.5) << "the swatch shows the label's colour";
    EXPECT_NEAR(shown.green, red->green() * 255, 1.5);
}

// In a popup menu's row the swatches lie between the row's margins at the control's height.
TEST(ColorLabelCells, TheSwatchesSpanTheRow)
{
    auto cell = std::dynamic_pointer_cast<ColorLabelSelectionCell>(ColorLabelSelectionCell::make({}));
    cell->setFrame({ { 0, 0 }, { 260, 44 } });
    cell->layoutIfNeeded();
    auto content = cell->contentView().bounds();
    auto control = cell->segmentedControl()->frame();
    EXPECT_EQ(control.minX(), cell->contentView().layoutMargins().left);
    EXPECT_EQ(control.maxX(), content.width() - cell->contentView().layoutMargins().right);
    // The row is 44 points high, but the control keeps its own height and is centred rather than
    // stretched.
    EXPECT_EQ(control.height(), cell->segmentedControl()->intrinsicContentSize().height);
    EXPECT_NEAR(control.midY(), content.midY(), 0.5);
}

TEST(ToolbarPreviewCells, EachBarIsDrawnInItsModeWithTheChosenSymbolWeightAndScale)
{
    auto red = platform::Color::systemRed();
    auto black = platform::Color::black();
    // The first and third arguments become the tint and bar colour of the light toolbar, the
    // second and fourth those of the dark one. Leaving the dark pair out shows that it does not
    // borrow the light colours.
    auto cell = std::dynamic_pointer_cast<ToolbarPreviewCell>(ToolbarPreviewCell::make(red, std::nullopt, black, std::nullopt, 2, false));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->labelLight()->text(), localizedString("LightMode"));
    EXPECT_EQ(cell->labelDark()->text(), localizedString("DarkMode"));
    // What one toolbar is expected to show. The toolbar pointers are plain ones into `cell`, which
    // has to outlive the loop.
    struct Bar {
        platform::Toolbar* toolbar;
        std::optional<platform::Color> tint;
        std::optional<platform::Color> bar;
        platform::UserInterfaceStyle style;
    };
    for (auto [toolbar, tint, bar, style] : { Bar { cell->toolbarLight(), red, black, platform::UserInterfaceStyle::Light },
             Bar { cell->toolbarDark(), std::nullopt, std::nullopt, platform::UserInterfaceStyle::Dark } }) {
        EXPECT_EQ(toolbar->barTintColor(), bar);
        EXPECT_EQ(toolbar->overrideUserInterfaceStyle(), style);
        EXPECT_EQ(toolbar->borderWidth(), 0.5);
        int symbols = 0;
        for (auto& item : toolbar->items()) {
            EXPECT_EQ(item->tintColor(), tint);
            // An item without an image still has to carry the tint, checked just above, but has no
            // symbol to measure.
            if (!item->image())
                continue;
            ++symbols;
            EXPECT_EQ(item->image()->symbolWeight(), 4) << "regular";
            EXPECT_EQ(item->image()->symbolPointSize(), 17);
            EXPECT_EQ(item->image()->symbolScale(), platform::Image::SymbolScale::Medium);
        }
        // Without this count the symbol checks would pass unnoticed if no item had an image.
        EXPECT_GT(symbols, 0);
    }
    // The other setting of the last two arguments: 3 gives weight 7 where 2 gave 4, and true gives
    // the large scale where false gave the medium one.
    auto large = std::dynamic_pointer_cast<ToolbarPreviewCell>(ToolbarPreviewCell::make({}, {}, {}, {}, 3, true));
    auto& image = *large->toolbarDark()->items().front()->image();
    EXPECT_EQ(image.symbolWeight(), 7) << "bold";
    EXPECT_EQ(image.symbolScale(), platform::Image::SymbolScale::Large);
}

// Rows of a real list get the height their content asks for, and the row below starts where
// they end: the preview's second toolbar and the code to scan were drawn over the next rows.
TEST_F(CellHost, RowsAsHighAsTheirContentPushTheNextRowsDown)
{
    auto preview = ToolbarPreviewCell::make({}, {}, {}, {}, 0, false);
    auto image = std::dynamic_pointer_cast<ImageCell>(TableViewCell::loadFromNib("ImageCell"));
    ASSERT_TRUE(image);
    auto code = platform::Image::drawn({ 200, 200 });
    image->imgView()->setImage(code);
    auto wide = std::dynamic_pointer_cast<ImageCell>(TableViewCell::loadFromNib("ImageCell"));
    wide->imgView()->setImage(platform::Image::drawn({ 900, 100 }));
    auto slider = SliderCell::make("Opacity", 1, std::vector { 0, 100 }, std::nullopt, {});
    host<ToolbarPreviewCell>({ preview, image, wide, slider });
    m_driver->settle();
    auto& table = m_screen->tableView();
    // The first row's own top is the starting point, so the table may begin at any offset. Each
    // row's end then becomes the required start of the next, which catches an overlap as well as a
    // gap.
    double top = table.rectForRow({ 0, 0 }).minY();
    for (int row = 0; row < 4; ++row) {
        auto frame = table.rectForRow({ 0, row });
        EXPECT_EQ(frame.minY(), top) << row;
        top = frame.maxY();
    }
    auto& previewCell = static_cast<ToolbarPreviewCell&>(*preview);
    auto dark = previewCell.toolbarDark()->frame();
    EXPECT_EQ(dark.height(), previewCell.toolbarDark()->intrinsicContentSize().height) << "the dark bar is whole";
    // Frames inside a cell count from the cell's own top, so they are compared with the row's
    // height and not with its position in the table. The same goes for the image in row 1 below.
    EXPECT_LE(dark.maxY(), table.rectForRow({ 0, 0 }).height());
    EXPECT_GT(previewCell.labelDark()->frame().minY(), previewCell.toolbarLight()->frame().maxY());

    auto shown = image->imgView()->frame();
    EXPECT_EQ(shown.size, code->size()) << "the code is shown whole, at its size";
    EXPECT_NEAR(shown.midX(), image->contentView().bounds().midX(), 0.5);
    EXPECT_GT(shown.minY(), 0);
    EXPECT_LT(shown.maxY(), table.rectForRow({ 0, 1 }).height());
    auto scaled = wide->imgView()->frame();
    EXPECT_GT(scaled.minX(), 0) << "a wide image is scaled down within the margins";
    EXPECT_LT(scaled.maxX(), wide->contentView().bounds().width());
    EXPECT_EQ(table.rectForRow({ 0, 3 }).height(), platform::TableView::kDefaultRowHeight) << "a one-line row stays a standard row";
}

TEST(CollectionCells, AControllerRowPlacesItsTitleByItsIcon)
{
    int selects = 0;
    auto withIcon = ControllerCell::make("Settings", platform::Image::systemImage("gear"), "On", [&] { ++selects; });
    EXPECT_FALSE(withIcon->iconView()->isHidden());
    // The two constraints are alternatives for the title's leading edge: one ties it to the icon,
    // the other to the row. Exactly one may be active, and the icon's presence decides which.
    EXPECT_TRUE(withIcon->iconLabelContraint()->isActive());
    EXPECT_FALSE(withIcon->superViewLabelConstraint()->isActive());
    EXPECT_EQ(withIcon->detailLabel()->text(), "On");
    EXPECT_EQ(withIcon->editingAccessoryType(), withIcon->accessoryType());
    auto plain = ControllerCell::make("About", nullptr, std::nullopt, {});
    EXPECT_TRUE(plain->iconView()->isHidden());
    EXPECT_FALSE(plain->iconLabelContraint()->isActive());
    EXPECT_TRUE(plain->superViewLabelConstraint()->isActive());
    EXPECT_FALSE(plain->detailLabel()->text());

    SampleListScreen screen;
    // A selection by keyboard must end in the same handler as a tap.
    withIcon->keyboardSelect(screen, false);
    EXPECT_EQ(selects, 1);
    withIcon->releaseHandlers();
    // After `releaseHandlers` the row can still be selected, but the count stays at 1 because the
    // handler is gone.
    withIcon->select(screen, false);
    EXPECT_EQ(selects, 1);
}

TEST(CollectionCells, ALabelDetailRowAndItsPlainFallBack)
{
    auto cell = std::dynamic_pointer_cast<LabelDetailCell>(LabelDetailCell::make("Version", "1.0", {}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->detail()->text(), "1.0");
    // For as long as `missing` lives, this nib yields a null view. `make` must then still return a
    // usable row, only of another class, so callers get a cell either way.
    CellNibs::ScopedOverride missing("LabelDetailCell", [] { return CellNibs::Instantiate([] { return std::shared_ptr<platform::View>(); }); });
    auto plain = LabelDetailCell::make("Version", "1.0", {});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(std::dynamic_pointer_cast<LabelDetailCell>(plain));
}

} // namespace
} // namespace vu::test
