// What controls show inside them on GTK: symbols drawn from the icon theme in the view's tint,
// and subviews of controls above the control, a click on them going to the control.

#include "GTKPresenterTest.h"
#include "X11TestDisplay.h"

#include "platform/ui/Button.h"
#include "platform/ui/ColorPickerViewController.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCommand.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

class ControlsScreen : public ViewController {
public:
    std::shared_ptr<ImageView> symbol = std::make_shared<ImageView>();
    std::shared_ptr<Button> settings = std::make_shared<Button>();
    std::shared_ptr<Button> badged = std::make_shared<Button>();
    std::shared_ptr<Label> badge = std::make_shared<Label>();
    std::shared_ptr<Control> custom = std::make_shared<Control>();
    std::shared_ptr<Label> customLabel = std::make_shared<Label>();
    int badgedTaps = 0;
    int customTaps = 0;
    int settingsTaps = 0;
    std::shared_ptr<TextField> field = std::make_shared<TextField>();
    std::shared_ptr<Button> done = std::make_shared<Button>();
    int doneTaps = 0;
    std::shared_ptr<SegmentedControl> swatches = std::make_shared<SegmentedControl>();
    // Opened by Ctrl+L and given the keyboard at once, as the address entry is.
    std::shared_ptr<TextField> entry = std::make_shared<TextField>();

    std::vector<std::shared_ptr<KeyCommand>> keyCommands() override
    {
        return { KeyCommand::make("l", kKeyModifierCommand, "Open Location", "openAction:", [this](Command&) {
            entry->setFrame({ { 20, 400 }, { 300, 32 } });
            view().addSubview(entry);
            entry->becomeFirstResponder();
        }) };
    }

    void viewDidLoad() override
    {
        symbol->setFrame({ { 20, 20 }, { 40, 40 } });
        symbol->setImage(Image::systemImage("gear"));
        symbol->setTintColor(Color(1, 0, 0));
        settings->setFrame({ { 80, 20 }, { 160, 40 } });
        settings->setTitle("Settings");
        settings->setImage(Image::systemImage("gear"));
        settings->addAction(kControlEventPrimaryActionTriggered, [this](Control&) { ++settingsTaps; });
        badged->setFrame({ { 20, 100 }, { 80, 40 } });
        badged->addAction(kControlEventPrimaryActionTriggered, [this](Control&) { ++badgedTaps; });
        badge->setFrame({ { 50, 5 }, { 25, 20 } });
        badge->setText("3");
        badged->addSubview(badge);
        custom->setFrame({ { 20, 160 }, { 200, 40 } });
        custom->addAction(kControlEventPrimaryActionTriggered, [this](Control&) { ++customTaps; });
        customLabel->setFrame({ { 0, 0 }, { 200, 40 } });
        customLabel->setText("Custom");
        custom->addSubview(customLabel);
        field->setFrame({ { 20, 240 }, { 300, 32 } });
        auto bar = std::make_shared<View>();
        bar->setFrame({ {}, { 0, 40 } });
        done->setFrame({ { 10, 4 }, { 80, 32 } });
        done->setTitle("Done");
        done->addAction(kControlEventPrimaryActionTriggered, [this](Control&) { ++doneTaps; });
        bar->addSubview(done);
        field->setInputAccessoryView(bar);
        // A segment of green pixels beside one titled segment.
        auto green = *Bitmap::create(24, 24, 1);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x)
                green->setPixel(x, y, { 0, 200, 0, 255 });
        }
        std::shared_ptr<const Bitmap> pixels = std::move(green);
        swatches->setFrame({ { 20, 300 }, { 120, 32 } });
        swatches->insertSegment(imageFromBitmap(pixels)->withRenderingMode(Image::RenderingMode::AlwaysOriginal), 0);
        swatches->insertSegment("Plain", 1);
        for (auto& view : std::vector<std::shared_ptr<View>> { symbol, settings, badged, custom, field, swatches })
            this->view().addSubview(view);
    }
};

struct ControlContentOnGTK : vu::test::GTKPresenterTest {
    std::shared_ptr<ControlsScreen> screen = std::make_shared<ControlsScreen>();

    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(show(screen));
    }

    // The pixels of a picture's texture, as RGBA bytes (premultiplied by GTK's download).
    static std::vector<guchar> pixelsOf(GtkWidget* picture, int& width, int& height)
    {
        auto* paintable = gtk_picture_get_paintable(GTK_PICTURE(picture));
        if (!paintable || !GDK_IS_TEXTURE(paintable))
            return {};
        auto* texture = GDK_TEXTURE(paintable);
        width = gdk_texture_get_width(texture);
        height = gdk_texture_get_height(texture);
        std::vector<guchar> pixels(static_cast<std::size_t>(width * height * 4));
        gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width * 4));
        return pixels;
    }
};

// A small picture that is not smoothed shows its pixels as blocks of its colours only; smoothed,
// the border between two of its pixels shows colours in between.
TEST_F(ControlContentOnGTK, AnUnsmoothedPictureShowsItsPixelsAsBlocks)
{
    // Two pixels: red, then blue.
    auto bitmap = *Bitmap::create(2, 1, 1);
    bitmap->setPixel(0, 0, Bitmap::Pixel { 255, 0, 0, 255 });
    bitmap->setPixel(1, 0, Bitmap::Pixel { 0, 0, 255, 255 });
    std::shared_ptr<const Bitmap> pixels = std::move(bitmap);
    auto tile = std::make_shared<ImageView>(imageFromBitmap(pixels));
    tile->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    tile->setFrame({ { 400, 20 }, { 80, 40 } });
    screen->view().addSubview(tile);
    auto mixedColours = [&] {
        auto shown = picture(widgetFor(*tile));
        int mixed = 0;
        for (int x = 0; x < shown.width; ++x) {
            auto colour = shown.at(x, shown.height / 2);
            if (colour.red > 30 && colour.blue > 30)
                ++mixed;
        }
        return shown.width > 0 ? mixed : -1;
    };
    ASSERT_TRUE(settle([&] { return widgetFor(*tile) && settleFrame() && mixedColours() > 2; })) << "smoothed";
    tile->setInterpolatesPixels(false);
    EXPECT_TRUE(settle([&] { return settleFrame() && mixedColours() == 0; })) << mixedColours();
}

// A page's picture in a wide box (a tab's row) shows the page's head, not its middle.
TEST_F(ControlContentOnGTK, APictureThatKeepsItsTopShowsItsTopRowsInAWideView)
{
    // Red in its top quarter, blue below.
    auto bitmap = *Bitmap::create(40, 40, 1);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x)
            bitmap->setPixel(x, y, y < 10 ? Bitmap::Pixel { 220, 0, 0, 255 } : Bitmap::Pixel { 0, 0, 220, 255 });
    }
    std::shared_ptr<const Bitmap> pixels = std::move(bitmap);
    auto page = std::make_shared<ImageView>(imageFromBitmap(pixels));
    page->setContentMode(ImageView::ContentMode::ScaleAspectFillTop);
    page->setFrame({ { 400, 20 }, { 80, 20 } });
    screen->view().addSubview(page);
    auto colourInTheMiddle = [&] {
        auto shown = picture(widgetFor(*page));
        return shown.width > 0 ? shown.at(shown.width / 2, shown.height / 2) : vu::test::Picture::Colour {};
    };
    auto red = [](vu::test::Picture::Colour colour) { return colour.red > 200 && colour.blue < 20; };
    auto blue = [](vu::test::Picture::Colour colour) { return colour.blue > 200 && colour.red < 20; };
    ASSERT_TRUE(settle([&] { return widgetFor(*page) && settleFrame() && red(colourInTheMiddle()); }));

    // Made square, the view shows the whole picture, whose middle is blue.
    page->setFrame({ { 400, 20 }, { 40, 40 } });
    EXPECT_TRUE(settle([&] { return settleFrame() && blue(colourInTheMiddle()); }));
    // The middle of a wide view that covers from the middle is blue too.
    page->setFrame({ { 400, 20 }, { 80, 20 } });
    page->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    EXPECT_TRUE(settle([&] { return settleFrame() && blue(colourInTheMiddle()); }));
}

TEST_F(ControlContentOnGTK, ASegmentShowsItsPictureAndAnotherItsTitle)
{
    auto* box = widgetFor(*screen->swatches);
    ASSERT_TRUE(settle([&] { return box && gtk_widget_get_first_child(box); }));
    auto* pictured = gtk_button_get_child(GTK_BUTTON(gtk_widget_get_first_child(box)));
    ASSERT_TRUE(pictured && GTK_IS_PICTURE(pictured));
    int width = 0;
    int height = 0;
    auto pixels = pixelsOf(pictured, width, height);
    ASSERT_FALSE(pixels.empty());
    // B, G, R, A: the segment's own green, untinted.
    std::size_t middle = static_cast<std::size_t>((height / 2 * width + width / 2) * 4);
    EXPECT_EQ(pixels[middle], 0);
    EXPECT_EQ(pixels[middle + 1], 200);
    EXPECT_EQ(pixels[middle + 3], 255);
    auto* titled = gtk_widget_get_next_sibling(gtk_widget_get_first_child(box));
    ASSERT_TRUE(titled);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(titled)), "Plain");
}

TEST_F(ControlContentOnGTK, SymbolsShowTheIconThemesIconInTheViewsTint)
{
    ASSERT_TRUE(Image::systemImage("gear"));
    auto* picture = widgetFor(*screen->symbol);
    ASSERT_TRUE(settle([&] { return picture && gtk_picture_get_paintable(GTK_PICTURE(picture)); }));
    int width = 0;
    int height = 0;
    auto pixels = pixelsOf(picture, width, height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(width, 20);
    // Cairo's layout on this machine: B, G, R, A; drawn pixels are red only.
    int drawn = 0;
    for (std::size_t at = 0; at < pixels.size(); at += 4) {
        if (pixels[at + 3] == 0)
            continue;
        ++drawn;
        EXPECT_EQ(pixels[at], 0);
        EXPECT_EQ(pixels[at + 1], 0);
    }
    EXPECT_GT(drawn, 20);

    // A button shows its symbol beside its title; taking the image away leaves the title.
    auto* button = findButton(rootWidget(), "Settings");
    ASSERT_TRUE(button);
    EXPECT_TRUE(findOfType(button, GTK_TYPE_IMAGE));
    screen->settings->setImage(nullptr);
    ASSERT_TRUE(settle([&] { return !findOfType(button, GTK_TYPE_IMAGE) && findLabel(button, "Settings"); }));
}

// A hairline border (a tile's icon in a list) shows alike on all four sides of the view, over a
// picture that fills it and around a plain view.
TEST_F(ControlContentOnGTK, AHairlineBorderShowsAlikeOnEverySide)
{
    auto bitmap = *Bitmap::create(48, 48, 1, true);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x)
            bitmap->setPixel(x, y, { 220, 0, 0, 255 });
    }
    std::shared_ptr<const Bitmap> pixels = std::move(bitmap);
    auto icon = std::make_shared<ImageView>(imageFromBitmap(pixels));
    icon->setClipsToBounds(true);
    icon->setCornerRadius(6);
    auto plain = std::make_shared<View>();
    double left = 400;
    for (auto& view : { std::static_pointer_cast<View>(icon), plain }) {
        view->setFrame({ { left, 300 }, { 36, 36 } });
        view->setBorderWidth(0.5);
        view->setBorderColor(Color::systemGray().withAlphaComponent(0.5));
        screen->view().addSubview(view);
        left += 60;
    }
    ASSERT_TRUE(settle([&] { return widgetFor(*icon) && widgetFor(*plain) && settleFrame(); }));
    auto shown = GTKPresenterTest::screen();
    for (auto& view : { std::static_pointer_cast<View>(icon), plain }) {
        SCOPED_TRACE(view == plain ? "plain view" : "picture");
        // The window shows the screen's view at its top left corner.
        auto frame = view->frame();
        int middleX = static_cast<int>(frame.midX());
        int middleY = static_cast<int>(frame.midY());
        auto leftSide = shown.at(static_cast<int>(frame.minX()), middleY);
        EXPECT_NE(leftSide, shown.at(static_cast<int>(frame.minX()) - 2, middleY)) << "no border at the left";
        EXPECT_LT(leftSide.red, 200) << "the border is grey, not the picture's red";
        EXPECT_EQ(shown.at(static_cast<int>(frame.maxX()) - 1, middleY), leftSide) << "the right side";
        EXPECT_EQ(shown.at(middleX, static_cast<int>(frame.minY())), leftSide) << "the top";
        EXPECT_EQ(shown.at(middleX, static_cast<int>(frame.maxY()) - 1), leftSide) << "the bottom";
    }
}

// A date picker shows its value on a button as small as a row's control; the button opens the
// calendar and the hour and minute spin buttons in a popover, and what a person chooses there comes
// back as the picker's date. A count-down shows and takes its hours and minutes in place.
TEST_F(ControlContentOnGTK, ADatePickerShowsItsValueOnAButtonAndTakesTheDateFromItsPopover)
{
    auto picker = std::make_shared<DatePicker>();
    picker->setTimeZone("UTC");
    picker->setDatePickerMode(DatePicker::Mode::DateAndTime);
    // 2024-03-05 14:30:20 UTC.
    picker->setDate(Date::fromTimeIntervalSince1970(1709649020));
    picker->setFrame({ { 100, 100 }, picker->intrinsicContentSize() });
    int changes = 0;
    picker->addAction(kControlEventValueChanged, [&](Control&) { ++changes; });
    screen->view().addSubview(picker);
    ASSERT_TRUE(settle([&] { return widgetFor(*picker) != nullptr; }));
    ASSERT_TRUE(settleFrame());
    EXPECT_LE(picker->frame().height(), DatePicker::kCompactHeight) << "as tall as a row's control";
    auto* button = findOfType(widgetFor(*picker), GTK_TYPE_MENU_BUTTON);
    ASSERT_TRUE(button);
    auto* shownText = findOfType(button, GTK_TYPE_LABEL);
    ASSERT_TRUE(shownText);
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(shownText)), picker->compactText());
    EXPECT_NE(picker->compactText().find("24"), std::string::npos) << picker->compactText();
    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(shownText)))) << "the value shows whole";
    auto bounds = rectIn(*picker, rootWidget());
    ASSERT_TRUE(bounds);
    graphene_rect_t drawn;
    ASSERT_TRUE(gtk_widget_compute_bounds(button, rootWidget(), &drawn));
    EXPECT_GE(drawn.origin.y, bounds->origin.y - 0.5);
    EXPECT_LE(drawn.origin.y + drawn.size.height, bounds->origin.y + bounds->size.height + 0.5) << "drawn inside its frame";
    auto* popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button)));
    ASSERT_TRUE(popover);
    EXPECT_FALSE(gtk_widget_get_visible(popover)) << "the calendar waits for the button";

    mouseClick(button, gtk_widget_get_width(button) / 2.0, gtk_widget_get_height(button) / 2.0);
    ASSERT_TRUE(settle([&] { return gtk_widget_get_mapped(popover); })) << "the button opens the calendar";
    auto* calendar = findOfType(popover, GTK_TYPE_CALENDAR);
    ASSERT_TRUE(calendar && gtk_widget_get_visible(calendar));
    std::vector<GtkWidget*> spins;
    for (auto* child = gtk_widget_get_first_child(gtk_widget_get_parent(calendar)); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_SPIN_BUTTON(child))
            spins.push_back(child);
    }
    ASSERT_EQ(spins.size(), 2u);
    auto* day = gtk_calendar_get_date(GTK_CALENDAR(calendar));
    EXPECT_EQ(g_date_time_get_year(day), 2024);
    EXPECT_EQ(g_date_time_get_month(day), 3);
    EXPECT_EQ(g_date_time_get_day_of_month(day), 5);
    g_date_time_unref(day);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spins[0])), 14);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spins[1])), 30);
    EXPECT_EQ(changes, 0) << "showing the date is no change by the person";

    // The person turns the hour to 9: the same day at 09:30:00.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spins[0]), 9);
    settle();
    EXPECT_EQ(picker->date().timeIntervalSince1970(), 1709631000);
    EXPECT_EQ(changes, 1);
    // And picks the 20th: that day at the same time, which the button shows.
    auto* chosen = g_date_time_new_utc(2024, 3, 20, 0, 0, 0);
    gtk_calendar_select_day(GTK_CALENDAR(calendar), chosen);
    g_date_time_unref(chosen);
    settle();
    EXPECT_EQ(picker->date().timeIntervalSince1970(), 1709631000 + 15 * 86400);
    ASSERT_TRUE(settle([&] { return gtk_label_get_text(GTK_LABEL(shownText)) == picker->compactText(); }));
    EXPECT_NE(picker->compactText().find("20"), std::string::npos) << picker->compactText();

    // A count-down of 2 h 15 min, stepped by 5 minutes: its spin buttons stand in place of the button.
    picker->setDatePickerMode(DatePicker::Mode::CountDownTimer);
    picker->setMinuteInterval(5);
    picker->setCountDownDuration(2 * 3600 + 15 * 60);
    ASSERT_TRUE(settle([&] { return !gtk_widget_get_visible(button); })) << "no button for a duration";
    EXPECT_FALSE(gtk_widget_get_visible(calendar)) << "no day for a duration";
    EXPECT_FALSE(gtk_widget_get_ancestor(spins[0], GTK_TYPE_POPOVER)) << "the wheels show in place";
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spins[0])), 2);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spins[1])), 15);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spins[1]), 40);
    settle();
    EXPECT_EQ(picker->countDownDuration(), 2 * 3600 + 40 * 60);
}

// The colour picker's sheet shows GTK's colour chooser at the picker's colour; a colour chosen
// there is told to the delegate at once, and the close button finishes the picker.
TEST_F(ControlContentOnGTK, TheColourPickerShowsGTKsChooserAndAnswersTheChosenColour)
{
    struct Answers final : ColorPickerViewControllerDelegate {
        std::vector<Color> selected;
        int finished { 0 };
        void colorPickerViewControllerDidSelectColor(ColorPickerViewController& picker) override
        {
            selected.push_back(picker.selectedColor().value_or(Color()));
        }
        void colorPickerViewControllerDidFinish(ColorPickerViewController&) override { ++finished; }
    } answers;
    auto picker = std::make_shared<ColorPickerViewController>();
    picker->setSelectedColor(Color(0, 0, 1));
    picker->setSupportsAlpha(false);
    picker->setDelegate(&answers);
    ASSERT_TRUE(screen->present(picker));
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(settle([&] {
        chooser = findOfType(rootWidget(), GTK_TYPE_COLOR_CHOOSER_WIDGET);
        if (!chooser && otherWindow())
            chooser = findOfType(otherWindow(), GTK_TYPE_COLOR_CHOOSER_WIDGET);
        return chooser != nullptr;
    }));
    GdkRGBA shown;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &shown);
    EXPECT_EQ(shown.blue, 1);
    EXPECT_EQ(shown.red, 0);
    EXPECT_FALSE(gtk_color_chooser_get_use_alpha(GTK_COLOR_CHOOSER(chooser)));

    GdkRGBA chosen { 1, 0.5, 0, 1 };
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &chosen);
    settle();
    ASSERT_EQ(answers.selected.size(), 1u);
    EXPECT_EQ(answers.selected[0], Color(1, 0.5, 0));
    EXPECT_EQ(picker->selectedColor(), Color(1, 0.5, 0));

    picker->closeButton()->sendActions(kControlEventTouchUpInside);
    settle();
    EXPECT_EQ(answers.finished, 1);
    EXPECT_FALSE(screen->presentedViewController()) << "the sheet closes";
}

// A progress bar's fill shows its tint (a page's download in red) in the window's style, and the
// theme's colour again once the tint is taken away.
TEST_F(ControlContentOnGTK, AProgressBarFillsInItsTint)
{
    auto bar = std::make_shared<ProgressView>();
    bar->setFrame({ { 400, 360 }, { 200, 10 } });
    bar->setProgress(1);
    bar->setProgressTintColor(Color::systemRed());
    screen->view().addSubview(bar);
    auto fillColour = [&] {
        return settleFrame() ? GTKPresenterTest::screen().at(500, 365) : vu::test::Picture::Colour {};
    };
    auto red = [](vu::test::Picture::Colour colour) { return colour.red > 200 && colour.green < 80 && colour.blue < 80; };
    vu::test::Picture::Colour shown;
    EXPECT_TRUE(settle([&] { return widgetFor(*bar) && red(shown = fillColour()); }))
        << shown.red << "," << shown.green << "," << shown.blue;

    // A tint of two looks shows the one of the window's style.
    bar->setProgressTintColor(Color::dynamic(Color(0.9, 0, 0), Color(0, 0.8, 0)));
    window().setUserInterfaceStyle(UserInterfaceStyle::Dark);
    auto green = [](vu::test::Picture::Colour colour) { return colour.green > 180 && colour.red < 60 && colour.blue < 60; };
    EXPECT_TRUE(settle([&] { return green(shown = fillColour()); })) << shown.red << "," << shown.green << "," << shown.blue;
    window().setUserInterfaceStyle(UserInterfaceStyle::Light);
    EXPECT_TRUE(settle([&] { return red(shown = fillColour()); })) << shown.red << "," << shown.green << "," << shown.blue;

    bar->setProgressTintColor(std::nullopt);
    EXPECT_TRUE(settle([&] { return (shown = fillColour()).blue > 200 && !red(shown); }))
        << shown.red << "," << shown.green << "," << shown.blue;
}

// The dark style as a person sees it: a view in the system background turns dark, text in the
// label colour light, GTK draws its own widgets in its theme's dark variant; following the desktop
// again brings the light ones back.
TEST_F(ControlContentOnGTK, TheDarkStyleDrawsTheSystemColoursDarkUntilTheWindowFollowsTheDesktopAgain)
{
    auto panel = std::make_shared<View>();
    panel->setFrame({ { 300, 420 }, { 200, 80 } });
    panel->setBackgroundColor(Color::systemBackground());
    auto text = std::make_shared<Label>();
    text->setFrame({ { 10, 10 }, { 180, 60 } });
    text->setText("██████");
    text->setTextColor(Color::label());
    panel->addSubview(text);
    screen->view().addSubview(panel);
    GtkWidget* shownPanel = nullptr;
    ASSERT_TRUE(settle([&] { return (shownPanel = widgetFor(*panel)) && gtk_widget_get_width(shownPanel) > 0; }));
    auto sum = [](vu::test::Picture::Colour colour) { return colour.red + colour.green + colour.blue; };
    std::string lastSeen;
    auto looks = [&](bool dark) {
        if (!settleFrame())
            return false;
        auto shown = picture(shownPanel);
        if (shown.width == 0)
            return false;
        auto background = sum(shown.at(2, 2));
        // The darkest and the lightest pixel of the text.
        int darkest = 765;
        int lightest = 0;
        for (int y = 15; y < 60; ++y) {
            for (int x = 15; x < 150; ++x) {
                darkest = std::min(darkest, sum(shown.at(x, y)));
                lightest = std::max(lightest, sum(shown.at(x, y)));
            }
        }
        lastSeen = fmt::format("background {}, text from {} to {}", background, darkest, lightest);
        return dark ? background < 60 && lightest > 600 : background > 700 && darkest < 100;
    };
    auto gtkPrefersDark = [] {
        gboolean prefersDark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefersDark, nullptr);
        return prefersDark == TRUE;
    };
    EXPECT_TRUE(settle([&] { return looks(false); })) << lastSeen;
    EXPECT_FALSE(gtkPrefersDark());

    window().setUserInterfaceStyle(UserInterfaceStyle::Dark);
    EXPECT_TRUE(settle([&] { return looks(true); })) << "the system colours take their dark values: " << lastSeen;
    EXPECT_TRUE(gtkPrefersDark()) << "GTK's own widgets are drawn dark";

    window().followSystemUserInterfaceStyle();
    EXPECT_TRUE(settle([&] { return looks(false); })) << "the desktop's light style is back: " << lastSeen;
    EXPECT_FALSE(gtkPrefersDark());
}

// Symbols in colours of two looks are drawn in the one of the window's style: a toolbar button
// with no colour of its own (the label colour) and a row's chevron (a grey of the style) stay seen
// on a dark background, and turn dark again in the light style.
TEST_F(ControlContentOnGTK, SymbolsInTheSystemColoursAreDrawnInTheWindowsStyle)
{
    ASSERT_TRUE(Image::systemImage("gear"));
    struct Case {
        const char* name;
        std::shared_ptr<View> symbol;
    };
    auto button = std::make_shared<Button>(Button::Type::Custom);
    button->setImage(Image::systemImage("gear"));
    auto chevron = std::make_shared<ImageView>(Image::systemImage("gear"));
    chevron->setTintColor(Color::tertiaryLabel());
    std::vector<Case> cases { { "a button in the label colour", button }, { "a picture in a grey", chevron } };
    for (auto& [name, symbol] : cases) {
        SCOPED_TRACE(name);
        auto bar = std::make_shared<View>();
        bar->setFrame({ { 300, 520 }, { 60, 60 } });
        bar->setBackgroundColor(Color::systemBackground());
        symbol->setFrame({ { 10, 10 }, { 40, 40 } });
        bar->addSubview(symbol);
        screen->view().addSubview(bar);
        GtkWidget* shownBar = nullptr;
        ASSERT_TRUE(settle([&] { return (shownBar = widgetFor(*bar)) && gtk_widget_get_width(shownBar) > 0; }));
        auto sum = [](vu::test::Picture::Colour colour) { return colour.red + colour.green + colour.blue; };
        std::string lastSeen;
        // The symbol stands out from the bar: its pixels reach far from the bar's brightness.
        auto symbolSeen = [&](bool dark) {
            if (!settleFrame())
                return false;
            auto shown = picture(shownBar);
            if (shown.width == 0)
                return false;
            auto background = sum(shown.at(2, 2));
            int darkest = 765;
            int lightest = 0;
            for (int y = 12; y < 48; ++y) {
                for (int x = 12; x < 48; ++x) {
                    darkest = std::min(darkest, sum(shown.at(x, y)));
                    lightest = std::max(lightest, sum(shown.at(x, y)));
                }
            }
            lastSeen = fmt::format("bar {}, symbol from {} to {}", background, darkest, lightest);
            return dark ? background < 60 && lightest > 180 : background > 700 && darkest < 650;
        };
        EXPECT_TRUE(settle([&] { return symbolSeen(false); })) << lastSeen;
        window().setUserInterfaceStyle(UserInterfaceStyle::Dark);
        EXPECT_TRUE(settle([&] { return symbolSeen(true); })) << "the symbol is drawn light on the dark bar: " << lastSeen;
        window().followSystemUserInterfaceStyle();
        EXPECT_TRUE(settle([&] { return symbolSeen(false); })) << lastSeen;
        bar->removeFromSuperview();
    }
}

TEST_F(ControlContentOnGTK, AButtonShowsNoBezelUnlessItsConfigurationAsksForOne)
{
    auto titled = std::make_shared<Button>();
    titled->setFrame({ { 300, 20 }, { 120, 40 } });
    titled->setTitle("Titled");
    screen->view().addSubview(titled);
    GtkWidget* button = nullptr;
    ASSERT_TRUE(settle([&] { return (button = findButton(rootWidget(), "Titled")) != nullptr; }));
    // Its top and bottom rows: nothing drawn, or a bezel's border.
    auto edgeRowsDrawn = [&] {
        auto shown = picture(button);
        int drawn = 0;
        for (int x = 0; x < shown.width; ++x)
            drawn += (shown.at(x, 0).alpha > 0) + (shown.at(x, shown.height - 1).alpha > 0);
        return shown.width > 0 ? drawn : -1;
    };
    EXPECT_EQ(edgeRowsDrawn(), 0);

    ButtonConfiguration filled;
    filled.style = ButtonConfiguration::Style::Filled;
    titled->setConfiguration(filled);
    ASSERT_TRUE(settle([&] { return edgeRowsDrawn() > 0; }));

    // A plain button with a colour of its own shows that colour, not the theme's gradient over it.
    titled->setConfiguration(ButtonConfiguration {});
    titled->setBackgroundColor(Color(1, 0, 0));
    ASSERT_TRUE(settle([&] {
        auto shown = picture(button);
        return shown.width > 0 && shown.at(shown.width / 2, 0) == vu::test::Picture::Colour { 255, 0, 0, 255 };
    }));
}

// A disabled button looks disabled beside live ones: its title in grey, not in its tint (a
// panel's "Camera" on a machine without one), and in its tint again once it is enabled.
TEST_F(ControlContentOnGTK, ADisabledButtonShowsItsTitleGreyInsteadOfItsTint)
{
    auto camera = std::make_shared<Button>();
    camera->setFrame({ { 300, 140 }, { 120, 40 } });
    camera->setTitle("Camera");
    camera->setTintColor(Color(1, 0, 0));
    camera->setEnabled(false);
    screen->view().addSubview(camera);
    GtkWidget* button = nullptr;
    ASSERT_TRUE(settle([&] { return (button = findButton(rootWidget(), "Camera")) != nullptr && gtk_widget_get_width(button) > 0; }));
    // Ink of the title's colour: reddish, or grey.
    auto ink = [&](bool red) {
        auto shown = picture(button);
        int count = 0;
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                auto colour = shown.at(x, y);
                // Premultiplied: a faint grey is dark and nearly even.
                bool isRed = colour.red > 2 * (colour.green + colour.blue) + 20;
                bool isGrey = std::abs(colour.red - colour.green) < 16 && std::abs(colour.green - colour.blue) < 16;
                count += colour.alpha > 20 && (red ? isRed : isGrey);
            }
        }
        return count;
    };
    ASSERT_TRUE(settle([&] { return ink(false) > 0; }));
    EXPECT_EQ(ink(true), 0) << "drawn in its tint while disabled";
    camera->setEnabled(true);
    EXPECT_TRUE(settle([&] { return ink(true) > 0; })) << "not in its tint once enabled";
}

TEST_F(ControlContentOnGTK, AButtonAsWideAsItsTitleShowsItWhole)
{
    auto fitted = std::make_shared<Button>();
    fitted->setTitle("Default");
    fitted->setFrame({ { 300, 80 }, fitted->intrinsicContentSize() });
    screen->view().addSubview(fitted);
    GtkWidget* button = nullptr;
    ASSERT_TRUE(settle([&] { return (button = findButton(rootWidget(), "Default")) != nullptr && gtk_widget_get_width(button) > 0; }));
    auto* label = findOfType(button, GTK_TYPE_LABEL);
    ASSERT_TRUE(label);
    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label))));
}

// A label of any number of lines shows every line its frame holds, as an information row of
// settings does, not its first line cut with an ellipsis.
TEST_F(ControlContentOnGTK, ALabelOfManyLinesShowsTheLinesItsFrameHolds)
{
    auto note = std::make_shared<Label>();
    note->setNumberOfLines(0);
    note->setText("Open the address shown above in a browser of the computer to send files to this device or to fetch "
                  "them from it.");
    note->setFrame({ { 300, 120 }, { 200, 0 } });
    note->setFrame({ { 300, 120 }, { 200, note->intrinsicContentSize().height } });
    screen->view().addSubview(note);
    GtkWidget* label = nullptr;
    ASSERT_TRUE(settle([&] { return (label = widgetFor(*note)) != nullptr && gtk_widget_get_height(label) > 0; }));
    auto* shown = GTK_LABEL(findOfType(label, GTK_TYPE_LABEL));
    ASSERT_TRUE(shown);
    auto* layout = gtk_label_get_layout(shown);
    EXPECT_GE(pango_layout_get_line_count(layout), 3);
    EXPECT_FALSE(pango_layout_is_ellipsized(layout));

    // Where the frame holds fewer lines than the text, the last one shown ends with an ellipsis.
    note->setFrame({ { 300, 120 }, { 200, note->frame().height() / 2 } });
    ASSERT_TRUE(settle([&] { return pango_layout_is_ellipsized(gtk_label_get_layout(shown)); }));
    EXPECT_GE(pango_layout_get_line_count(gtk_label_get_layout(shown)), 1);
}

// A row that gives its whole width to its value keeps a blank title of one point before it: GTK
// drew that blank as an ellipsis past the label, before the value.
TEST_F(ControlContentOnGTK, ABlankLabelTooNarrowForItsTextShowsNothing)
{
    auto spacer = std::make_shared<Label>();
    spacer->setText(" ");
    spacer->setFrame({ { 300, 560 }, { 1, 44 } });
    screen->view().addSubview(spacer);
    GtkWidget* label = nullptr;
    ASSERT_TRUE(settle([&] { return (label = widgetFor(*spacer)) != nullptr && gtk_widget_get_mapped(label); }));
    ASSERT_TRUE(settleFrame());
    auto place = rectIn(*spacer, rootWidget());
    ASSERT_TRUE(place);
    auto shown = GTKPresenterTest::screen();
    EXPECT_EQ(shown.darkPixels({ { place->minX() - 10, place->minY() }, { 40, place->height() } }), 0);
}

// A page's summary in the reading list comes in paragraphs: a label of three lines shows three
// lines in all, the last one ending with an ellipsis, not three of each paragraph drawn past its
// frame over the title above it.
TEST_F(ControlContentOnGTK, ALabelOfParagraphsShowsNoMoreLinesThanItsLimitInAll)
{
    for (int lines : { 3, 1 }) {
        SCOPED_TRACE(lines);
        auto summary = std::make_shared<Label>();
        summary->setNumberOfLines(lines);
        summary->setText("Second\n\nReading article text, long enough to wrap at this width.\r\n\r\nback");
        summary->setFrame({ { 300, 120 }, { 200, 0 } });
        summary->setFrame({ { 300, 120 }, { 200, summary->intrinsicContentSize().height } });
        screen->view().addSubview(summary);
        GtkWidget* label = nullptr;
        ASSERT_TRUE(settle([&] { return (label = widgetFor(*summary)) != nullptr && gtk_widget_get_height(label) > 0; }));
        auto* shown = GTK_LABEL(findOfType(label, GTK_TYPE_LABEL));
        ASSERT_TRUE(shown);
        EXPECT_EQ(std::string(gtk_label_get_text(shown)),
            "Second\u2028\u2028Reading article text, long enough to wrap at this width.\u2028\u2028back")
            << "every line break kept, a CR LF as one";
        auto* layout = gtk_label_get_layout(shown);
        EXPECT_EQ(pango_layout_get_line_count(layout), lines);
        EXPECT_TRUE(pango_layout_is_ellipsized(layout));
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        EXPECT_LE(height, summary->frame().height() + 1);
        summary->removeFromSuperview();
    }
}

TEST_F(ControlContentOnGTK, SubviewsOfControlsShowAboveThemAndAClickOnThemTapsTheControl)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "3") && findLabel(rootWidget(), "Custom"); }));
    auto* badge = widgetFor(*screen->badge);
    auto* button = findOfType(widgetFor(*screen->badged), GTK_TYPE_BUTTON);
    ASSERT_TRUE(badge && button);
    // The label comes after the button among its siblings, so it is drawn above it.
    EXPECT_EQ(gtk_widget_get_parent(badge), gtk_widget_get_parent(button));
    EXPECT_EQ(gtk_widget_get_next_sibling(button), badge);

    clickAt(*screen->badge);
    EXPECT_EQ(screen->badgedTaps, 1);
    click(button);
    EXPECT_TRUE(settle([&] { return screen->badgedTaps == 2; }));
    // A control with no GTK control of its own answers a click anywhere on it.
    clickAt(*screen->customLabel);
    EXPECT_EQ(screen->customTaps, 1);

    // A control that gains its first subview while shown gets it shown too.
    auto mark = std::make_shared<Label>();
    mark->setFrame({ { 0, 0 }, { 20, 20 } });
    mark->setText("New");
    screen->settings->addSubview(mark);
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "New"); }));
    ASSERT_TRUE(findButton(rootWidget(), "Settings"));
    click(findButton(rootWidget(), "Settings"));
    ASSERT_TRUE(settle([&] { return screen->settingsTaps == 1; }));
    clickAt(*mark);
    EXPECT_EQ(screen->settingsTaps, 2);
}

TEST_F(ControlContentOnGTK, AFocusedFieldShowsItsInputAccessoryViewUnderIt)
{
    auto* field = widgetFor(*screen->field);
    ASSERT_TRUE(settle([&] { return field && gtk_widget_get_mapped(field); }));
    EXPECT_FALSE(findButton(rootWidget(), "Done"));

    // A field has the focus only while its window is active, and the window's activation is the
    // display server's to give: on a virtual display without window manager, shared by tests that
    // run side by side, another test's window can take it at any time (the field then loses the
    // focus, and its accessory goes). So every wait for the focus first asks for the activation
    // again when it was lost, and the checks that need the focus wait for it.
    auto* native = presenter().nativeWindow();
    auto fieldHasFocus = [&] {
        if (!gtk_window_is_active(native))
            gtk_window_present(native);
        return gtk_widget_has_focus(field);
    };
    gtk_widget_grab_focus(field);
    GtkWidget* done = nullptr;
    ASSERT_TRUE(settle([&] { return fieldHasFocus() && (done = findButton(rootWidget(), "Done")); }));
    auto* popover = gtk_widget_get_ancestor(done, GTK_TYPE_POPOVER);
    ASSERT_TRUE(popover);
    EXPECT_EQ(gtk_popover_get_position(GTK_POPOVER(popover)), GTK_POS_BOTTOM);
    GdkRectangle pointing;
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(popover), &pointing));
    EXPECT_EQ(pointing.y, 240);
    EXPECT_EQ(pointing.width, 300);
    // As wide as the field, as tall as the bar asked.
    EXPECT_EQ(screen->done->superview()->frame().size, (Size { 300, 40 }));
    // A click in the bar leaves the focus in the field.
    click(done);
    ASSERT_TRUE(settle([&] { return screen->doneTaps == 1 && fieldHasFocus(); }));

    gtk_widget_grab_focus(findButton(rootWidget(), "Settings"));
    ASSERT_TRUE(settle([&] { return !findButton(rootWidget(), "Done"); }));
}

// A screen that moves the keyboard focus itself (a field that opens another field to type in)
// moves GTK's focus with it: keys typed on the keyboard reach the field the model chose.
TEST_F(ControlContentOnGTK, AFieldThatTheModelMakesTheFirstResponderTakesGTKsFocus)
{
    auto second = std::make_shared<TextField>();
    second->setFrame({ { 20, 300 }, { 300, 32 } });
    screen->view().addSubview(second);
    auto* root = GTK_ROOT(presenter().nativeWindow());
    auto textOf = [&](TextField& field) { return widgetFor(field) ? findOfType(widgetFor(field), GTK_TYPE_TEXT) : nullptr; };
    ASSERT_TRUE(settle([&] { return textOf(*screen->field) && textOf(*second) && gtk_widget_get_mapped(textOf(*second)); }));

    for (auto* field : { screen->field.get(), second.get(), screen->field.get() }) {
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_TRUE(settle([&] { return gtk_root_get_focus(root) == textOf(*field); }));
        EXPECT_TRUE(field->isFirstResponder());
    }

    // GTK's focus that a person moves elsewhere stays there while the model's choice is unchanged.
    auto* settings = findButton(rootWidget(), "Settings");
    ASSERT_TRUE(settings);
    gtk_widget_grab_focus(settings);
    screen->field->setText("kept");
    ASSERT_TRUE(settle([&] { return gtk_editable_get_text(GTK_EDITABLE(textOf(*screen->field))) == std::string("kept"); }));
    EXPECT_EQ(gtk_root_get_focus(root), settings);
}

// Keys typed right after the shortcut that opens a field go into that field: they wait in GTK's
// queue ahead of the presenter's idle turn, so GTK's focus must have moved when the shortcut is
// handled, not at that turn.
TEST_F(ControlContentOnGTK, KeysTypedRightAfterAShortcutThatOpensAFieldGoIntoThatField)
{
    auto* native = presenter().nativeWindow();
    auto* root = GTK_ROOT(native);
    auto* first = widgetFor(*screen->field) ? findOfType(widgetFor(*screen->field), GTK_TYPE_TEXT) : nullptr;
    ASSERT_TRUE(settle([&] { return (first = widgetFor(*screen->field) ? findOfType(widgetFor(*screen->field), GTK_TYPE_TEXT) : nullptr); }));
    ASSERT_TRUE(screen->field->becomeFirstResponder());
    // The keyboard goes to the active window, which the display server gives (see above).
    ASSERT_TRUE(settle([&] {
        if (!gtk_window_is_active(native))
            gtk_window_present(native);
        return gtk_window_is_active(native) && gtk_root_get_focus(root) == first;
    }));

    ASSERT_TRUE(vu::test::x11TypeKey(native, GDK_KEY_l, GDK_KEY_Control_L));
    ASSERT_TRUE(vu::test::x11TypeKey(native, GDK_KEY_a));
    ASSERT_TRUE(vu::test::x11TypeKey(native, GDK_KEY_b));
    EXPECT_TRUE(settle([&] { return screen->entry->text() == "ab"; })) << "the entry has \"" << screen->entry->text() << "\"";
    EXPECT_EQ(screen->field->text(), "");
}

// The text of a field with views at its ends (an icon, a reload button) is shown between them,
// not under them.
TEST_F(ControlContentOnGTK, AFieldsTextIsShownBetweenItsLeftAndRightViews)
{
    auto left = std::make_shared<View>();
    left->setFrame({ {}, { 40, 32 } });
    auto right = std::make_shared<View>();
    right->setFrame({ {}, { 30, 30 } });
    screen->field->setText("http://example.org");
    screen->field->setLeftView(left);
    screen->field->setRightView(right);
    auto* shown = widgetFor(*screen->field);
    GtkWidget* text = nullptr;
    graphene_rect_t bounds;
    auto textBetween = [&](double from, double to) {
        shown = widgetFor(*screen->field);
        text = shown ? findOfType(shown, GTK_TYPE_TEXT) : nullptr;
        return text && gtk_widget_compute_bounds(text, shown, &bounds) && bounds.origin.x == from
            && bounds.origin.x + bounds.size.width == to;
    };
    EXPECT_TRUE(settle([&] { return textBetween(40, 270); }));
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(text))), "http://example.org");

    // A side view that hides gives its room back; a wider field gives the text the new room.
    right->setHidden(true);
    EXPECT_TRUE(settle([&] { return textBetween(40, 300); }));
    right->setHidden(false);
    screen->field->setFrame({ { 20, 240 }, { 400, 32 } });
    EXPECT_TRUE(settle([&] { return textBetween(40, 370); }));
    // A long address shows its start, the host, while the field is not edited; the cursor while it is.
    std::string address = "https://example.org/" + std::string(200, 'x');
    screen->field->setText(address);
    screen->field->setSelectedRange({ address.size(), 0 });
    EXPECT_TRUE(settle([&] { return gtk_editable_get_text(GTK_EDITABLE(text)) == address; }));
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(text)), 0);
    screen->field->becomeFirstResponder();
    screen->field->setSelectedRange({ address.size(), 0 });
    EXPECT_TRUE(settle([&] { return gtk_editable_get_position(GTK_EDITABLE(text)) == static_cast<int>(address.size()); }));
}

// A row's field beside its title (a bookmark's title being edited, the cursor at its end) shows
// its long text inside its own frame: the text's start is cut at the field's edge, not drawn
// over the title.
TEST_F(ControlContentOnGTK, AFieldsLongTextStaysInsideTheField)
{
    auto title = std::make_shared<Label>();
    title->setFrame({ { 20, 480 }, { 40, 44 } });
    title->setText("Title");
    screen->view().addSubview(title);
    auto field = std::make_shared<TextField>();
    field->setFrame({ { 100, 480 }, { 200, 44 } });
    field->setTextAlignment(TextAlignment::Right);
    std::string text = "Third page with a rather long title that goes on and on and on";
    field->setText(text);
    screen->view().addSubview(field);
    field->becomeFirstResponder();
    field->setSelectedRange({ text.size(), 0 });
    GtkWidget* shown = nullptr;
    ASSERT_TRUE(settle([&] {
        shown = widgetFor(*field);
        return shown && gtk_widget_has_focus(shown) && gtk_editable_get_position(GTK_EDITABLE(shown)) == static_cast<int>(text.size());
    }));
    ASSERT_TRUE(settleFrame());
    auto picture = GTKPresenterTest::screen();
    auto titlePlace = rectIn(*title, rootWidget());
    auto fieldPlace = rectIn(*field, rootWidget());
    ASSERT_TRUE(titlePlace && fieldPlace);
    EXPECT_GT(picture.darkPixels(*fieldPlace), 50) << "the field shows its text";
    // Between the title and the field: nothing drawn.
    Rect gap { { titlePlace->maxX(), titlePlace->minY() }, { fieldPlace->minX() - titlePlace->maxX(), titlePlace->height() } };
    EXPECT_EQ(picture.darkPixels(gap), 0) << "the text ran past the field's left edge";
}

// A bordered, rounded field (the address field of a narrowed toolbar) whose text runs past its
// end draws its frame once: no second rounded box at the end where the text is cut.
TEST_F(ControlContentOnGTK, AFieldWhoseTextRunsPastItsEndDrawsItsFrameOnce)
{
    auto field = std::make_shared<TextField>();
    field->setFrame({ { 100, 480 }, { 200, 32 } });
    field->setBackgroundColor(Color(1, 1, 1));
    field->setBorderColor(Color(0, 0, 0));
    field->setBorderWidth(1);
    field->setCornerRadius(8);
    // White text on white: whatever dark shows inside the frame was drawn by something else.
    field->setTextColor(Color(1, 1, 1));
    std::string text = "http://127.0.0.1:8795/" + std::string(120, 'x');
    field->setText(text);
    screen->view().addSubview(field);
    GtkWidget* shown = nullptr;
    ASSERT_TRUE(settle([&] {
        shown = widgetFor(*field);
        return shown && gtk_editable_get_text(GTK_EDITABLE(shown)) == text;
    }));
    ASSERT_TRUE(settleFrame());
    auto picture = GTKPresenterTest::screen();
    auto place = rectIn(*field, rootWidget());
    ASSERT_TRUE(place);
    EXPECT_GT(picture.darkPixels(*place), 100) << "the field's own frame shows";
    // Inside the frame, clear of its line and rounded corners.
    Rect inside { { place->minX() + 9, place->minY() + 4 }, { place->width() - 18, place->height() - 8 } };
    EXPECT_EQ(picture.darkPixels(inside), 0) << "a box was drawn inside the field";
}

// An empty field's placeholder is drawn, paler than a text: in the text's own black "Not set"
// read as a value the user had set.
TEST_F(ControlContentOnGTK, AnEmptyFieldShowsItsPlaceholderPalerThanAText)
{
    auto empty = std::make_shared<TextField>();
    auto filled = std::make_shared<TextField>();
    empty->setPlaceholder("Not set");
    filled->setText("Not set");
    for (auto [field, y] : { std::pair { empty, 480.0 }, std::pair { filled, 530.0 } }) {
        field->setFrame({ { 100, y }, { 200, 44 } });
        screen->view().addSubview(field);
    }
    ASSERT_TRUE(settle([&] { return widgetFor(*empty) && widgetFor(*filled); }));
    ASSERT_TRUE(settleFrame());
    auto picture = GTKPresenterTest::screen();
    auto emptyPlace = rectIn(*empty, rootWidget());
    auto filledPlace = rectIn(*filled, rootWidget());
    ASSERT_TRUE(emptyPlace && filledPlace);
    EXPECT_GT(picture.darkPixels(*filledPlace), 20) << "the text is drawn dark";
    EXPECT_GT(picture.colours(*emptyPlace), 1u) << "the placeholder is drawn";
    EXPECT_EQ(picture.darkPixels(*emptyPlace), 0) << "the placeholder is drawn as dark as a text";
}

// Keys come faster than the presenter's flush: each goes where the one before it went, not to
// the place the widget's older text still names.
TEST_F(ControlContentOnGTK, KeysTypedFasterThanTheWidgetFollowsKeepTheirOrder)
{
    auto* shown = widgetFor(*screen->field);
    ASSERT_TRUE(settle([&] { return shown && gtk_widget_get_mapped(shown); }));
    auto* text = findOfType(shown, GTK_TYPE_TEXT);
    ASSERT_TRUE(text);
    for (std::string_view key : { "e", "x", "a", "m", "p" })
        typeInto(text, key);
    ASSERT_TRUE(settle([&] { return screen->field->text() == "examp"; }));
    ASSERT_TRUE(settle([&] { return gtk_editable_get_text(GTK_EDITABLE(text)) == std::string("examp"); }));

    // With the widget up to date, the place it names decides: a key at the start goes there.
    int start = 0;
    gtk_editable_insert_text(GTK_EDITABLE(text), "X", 1, &start);
    ASSERT_TRUE(settle([&] { return screen->field->text() == "Xexamp"; }));
}

// The same in a text of several lines (a user script's text): typed keys, and a Backspace after
// them, act at the place the key before went, also before the widget shows that key.
TEST_F(ControlContentOnGTK, KeysTypedFasterThanATextViewFollowsKeepTheirOrder)
{
    auto textView = std::make_shared<TextView>();
    textView->setFrame({ { 20, 300 }, { 300, 100 } });
    screen->view().addSubview(textView);
    GtkWidget* shown = nullptr;
    ASSERT_TRUE(settle([&] {
        shown = widgetFor(*textView);
        return shown && gtk_widget_get_mapped(shown);
    }));
    auto* widget = findOfType(shown, GTK_TYPE_TEXT_VIEW);
    ASSERT_TRUE(widget);
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    gtk_widget_grab_focus(widget);
    auto pressBackspace = [&] {
        GtkTextIter cursor;
        gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
        gtk_text_buffer_backspace(buffer, &cursor, TRUE, TRUE);
    };
    auto bufferText = [&] {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        std::unique_ptr<gchar, decltype(&g_free)> text(gtk_text_buffer_get_text(buffer, &start, &end, TRUE), g_free);
        return std::string(text.get());
    };

    for (const char* key : { "d", "o", "c" })
        gtk_text_buffer_insert_at_cursor(buffer, key, -1);
    ASSERT_TRUE(settle([&] { return bufferText() == "doc"; }));
    EXPECT_EQ(textView->text(), "doc");
    for (const char* key : { "u", "m", "x" })
        gtk_text_buffer_insert_at_cursor(buffer, key, -1);
    pressBackspace();
    ASSERT_TRUE(settle([&] { return bufferText() == "docum"; })) << textView->text();

    // With the widget up to date, the place it names decides: a key at the start goes there.
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    gtk_text_buffer_insert(buffer, &start, "X", 1);
    ASSERT_TRUE(settle([&] { return textView->text() == "Xdocum"; })) << textView->text();
}

// A focused field that leaves the window, or is hidden, takes the focus with it: GTK would
// give it at its next layout to a widget near it (a field beside it, whose focus begins
// editing), which no person chose.
TEST_F(ControlContentOnGTK, AFocusedFieldThatGoesAwayLeavesNoOtherWidgetFocused)
{
    struct Case {
        const char* name;
        void (*goAway)(View&);
    };
    const Case cases[] = {
        { "removed", [](View& field) { field.removeFromSuperview(); } },
        { "hidden", [](View& field) { field.setHidden(true); } },
    };
    auto* root = GTK_ROOT(presenter().nativeWindow());
    for (auto& step : cases) {
        SCOPED_TRACE(step.name);
        auto box = std::make_shared<View>();
        box->setFrame({ { 20, 300 }, { 300, 80 } });
        auto neighbour = std::make_shared<TextField>();
        neighbour->setFrame({ { 0, 0 }, { 300, 32 } });
        int neighbourEditing = 0;
        neighbour->addAction(kControlEventEditingDidBegin, [&](Control&) { ++neighbourEditing; });
        auto focused = std::make_shared<TextField>();
        focused->setFrame({ { 0, 40 }, { 300, 32 } });
        box->addSubview(neighbour);
        box->addSubview(focused);
        screen->view().addSubview(box);
        GtkWidget* text = nullptr;
        ASSERT_TRUE(settle([&] { return (text = widgetFor(*focused)) && gtk_widget_get_mapped(text); }));
        gtk_widget_grab_focus(text);
        ASSERT_TRUE(settle([&] { return gtk_root_get_focus(root) == text; }));

        step.goAway(*focused);
        // The layouts that follow leave the focus where it went.
        for (int frame = 0; frame < 5; ++frame) {
            gtk_widget_queue_allocate(rootWidget());
            settle();
        }
        EXPECT_EQ(gtk_root_get_focus(root), nullptr);
        EXPECT_EQ(neighbourEditing, 0);
        box->removeFromSuperview();
        settle();
    }
}


// A toolbar (the appearance settings' preview): its items as buttons spread by flexible spaces
// over its width, symbols drawn in the tint on the bar's own colour.
struct ToolbarOnGTK : ControlContentOnGTK {
    std::shared_ptr<Toolbar> toolbar = std::make_shared<Toolbar>();
    int taps = 0;

    std::shared_ptr<BarButtonItem> symbolItem()
    {
        return BarButtonItem::make(std::nullopt, Image::systemImage("gear"), BarButtonItem::Style::Plain, "", [this](BarButtonItem&) { ++taps; });
    }
    static std::shared_ptr<BarButtonItem> flexibleSpace()
    {
        return BarButtonItem::makeSystem(BarButtonItem::SystemItem::FlexibleSpace, "", {});
    }
    static bool isRed(vu::test::Picture::Colour colour) { return colour.red > 200 && colour.green < 60 && colour.blue < 60; }
    static int redPixels(const vu::test::Picture& picture, Rect rect)
    {
        int red = 0;
        for (int y = static_cast<int>(rect.minY()); y < static_cast<int>(rect.maxY()) && y < picture.height; ++y) {
            for (int x = static_cast<int>(rect.minX()); x < static_cast<int>(rect.maxX()) && x < picture.width; ++x)
                red += isRed(picture.at(x, y));
        }
        return red;
    }
    std::vector<GtkWidget*> buttons()
    {
        std::vector<GtkWidget*> found;
        auto* bar = widgetFor(*toolbar);
        for (auto* child = bar ? gtk_widget_get_first_child(bar) : nullptr; child; child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_BUTTON(child))
                found.push_back(child);
        }
        return found;
    }

    void SetUp() override
    {
        ControlContentOnGTK::SetUp();
        if (IsSkipped())
            return;
        toolbar->setFrame({ { 500, 20 }, { 400, 44 } });
        toolbar->setItems({ symbolItem(), flexibleSpace(), symbolItem(), flexibleSpace(), symbolItem() });
        toolbar->setTintColor(Color(1, 0, 0));
        toolbar->setBarTintColor(Color(0, 0.4, 0));
        screen->view().addSubview(toolbar);
    }
};

TEST_F(ToolbarOnGTK, ShowsAButtonPerItemSpreadOverTheBarInItsTintOnItsColour)
{
    ASSERT_TRUE(Image::systemImage("gear"));
    ASSERT_TRUE(settle([&] { return buttons().size() == 3; }));
    ASSERT_TRUE(settleFrame());
    auto shown = buttons();
    auto* bar = widgetFor(*toolbar);
    std::vector<Rect> places;
    for (auto* button : shown) {
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(button, bar, &bounds));
        places.push_back({ { bounds.origin.x, bounds.origin.y }, { bounds.size.width, bounds.size.height } });
    }
    EXPECT_LT(places[0].minX(), 40) << "the first item stands at the left end";
    EXPECT_GT(places[2].maxX(), 360) << "the last item stands at the right end";
    EXPECT_NEAR(places[1].midX(), 200, 20) << "the flexible spaces share the room between them";

    auto picture = this->picture(bar);
    ASSERT_EQ(picture.width, 400);
    for (auto& place : places)
        EXPECT_GT(redPixels(picture, place), 20) << "the symbol is drawn in the toolbar's tint";
    // Between the buttons: the bar's colour.
    auto between = picture.at(static_cast<int>((places[0].maxX() + places[1].minX()) / 2), 22);
    EXPECT_EQ(between, (vu::test::Picture::Colour { 0, 102, 0, 255 }));

    click(shown[2]);
    EXPECT_TRUE(settle([&] { return taps == 1; }));
}

TEST_F(ToolbarOnGTK, FollowsItsItemsItsItemsTintAndItsOwnStyle)
{
    ASSERT_TRUE(settle([&] { return buttons().size() == 3; }));
    // An item's own tint wins over the toolbar's; a title shows as text.
    auto blue = symbolItem();
    blue->setTintColor(Color(0, 0, 1));
    auto edit = BarButtonItem::make("Edit", nullptr, BarButtonItem::Style::Plain, "", {});
    edit->setEnabled(false);
    toolbar->setItems({ blue, flexibleSpace(), edit });
    ASSERT_TRUE(settle([&] { return buttons().size() == 2 && findButton(widgetFor(*toolbar), "Edit"); }));
    EXPECT_FALSE(gtk_widget_get_sensitive(findButton(widgetFor(*toolbar), "Edit")));
    ASSERT_TRUE(settleFrame());
    auto* bar = widgetFor(*toolbar);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(buttons()[0], bar, &bounds));
    auto picture = this->picture(bar);
    Rect symbol { { bounds.origin.x, bounds.origin.y }, { bounds.size.width, bounds.size.height } };
    EXPECT_EQ(redPixels(picture, symbol), 0);
    int bluePixels = 0;
    for (int y = static_cast<int>(symbol.minY()); y < static_cast<int>(symbol.maxY()); ++y) {
        for (int x = static_cast<int>(symbol.minX()); x < static_cast<int>(symbol.maxX()); ++x) {
            auto colour = picture.at(x, y);
            bluePixels += colour.blue > 200 && colour.red < 60 && colour.green < 60;
        }
    }
    EXPECT_GT(bluePixels, 20);

    // A bar colour of both styles follows the light window, then the style the toolbar asks for,
    // whatever the window's.
    toolbar->setBarTintColor(Color::dynamic(Color(1, 1, 1), Color(0, 0, 0)));
    ASSERT_TRUE(settle([&] { return settleFrame() && this->picture(bar).at(200, 22) == (vu::test::Picture::Colour { 255, 255, 255, 255 }); }));
    toolbar->setOverrideUserInterfaceStyle(UserInterfaceStyle::Dark);
    ASSERT_TRUE(settle([&] { return settleFrame() && this->picture(bar).at(200, 22) == (vu::test::Picture::Colour { 0, 0, 0, 255 }); }));
    toolbar->setOverrideUserInterfaceStyle(UserInterfaceStyle::Light);
    ASSERT_TRUE(settle([&] { return settleFrame() && this->picture(bar).at(200, 22) == (vu::test::Picture::Colour { 255, 255, 255, 255 }); }));
}

} // namespace
