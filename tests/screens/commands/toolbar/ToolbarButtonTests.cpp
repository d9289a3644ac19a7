/*
 * Checks that a toolbar element builds the right control for its type, width, value and settings,
 * and that taps, long presses, drags and drops on it reach the right receiver. An element placed
 * in the pane's view has its control ready at once; after a change of value, width or setting the
 * tests call setup() again before they look. Loading, progress and security have update calls of
 * their own. Handlers given to the element write into the fixture's lists, so a test acts through
 * the driver or a recognizer and then reads what was reported. The address and search fields share
 * most of their structure but differ in what an empty value does.
 */
#include "screens/commands/toolbar/ToolbarButton.h"

#include "screens/commands/CommandsTestSupport.h"
#include "ui/menus/PopupMenuController.h"
#include "support/ui/ScreenDriver.h"

#include "platform/ui/Button.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TypeIdentifier.h"
#include "models/addressbar/search/SearchEngines.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

using C = ToolbarItemType;
using test::FakePane;

// One call of a tap or long-press handler. The view is kept as a bare pointer for comparing
// addresses; it owns nothing. Long presses carry no flag, so theirs is recorded as false.
struct Report {
    ToolbarItemType type;
    platform::View* view;
    std::optional<platform::Dictionary> item;
    bool flag;
};

class ToolbarButtonTest : public test::CommandsTest {
protected:
    ToolbarButtonTest()
    {
        // The listener is shared by the whole process and captures this fixture, so the destructor
        // has to take it away before m_impacts is gone.
        platform::ImpactFeedbackGenerator::setListener([this](auto) { ++m_impacts; });
    }
    ~ToolbarButtonTest() override { platform::ImpactFeedbackGenerator::setListener({}); }

    // An element in the pane's view, so it finds the pane's user, with handlers that record.
    std::shared_ptr<ToolbarButton> placed(ToolbarItemType type, ToolbarElement::Value value = {},
        std::optional<double> width = std::nullopt)
    {
        // Value, width and handlers are set before the element joins the view, so the control that
        // the tests find afterwards already reflects them.
        auto element = std::make_shared<ToolbarButton>(type);
        element->setValue(std::move(value));
        element->setWidth(width);
        element->setTapHandler([this](ToolbarElement& element, platform::View& view,
                                   const std::optional<platform::Dictionary>& item, bool flag) {
            m_taps.push_back({ element.type(), &view, item, flag });
        });
        element->setLongPressHandler([this](ToolbarElement& element, platform::View& view,
                                         const std::optional<platform::Dictionary>& item, std::optional<platform::Point>) {
            m_longPresses.push_back({ element.type(), &view, item, false });
        });
        m_pane->view().addSubview(element);
        return element;
    }

    // The element must have a main control, and it must be a button; for another kind of control
    // the cast to a reference throws std::bad_cast and the test fails there.
    static platform::Button& buttonOf(ToolbarButton& element)
    {
        return dynamic_cast<platform::Button&>(*element.mainControl());
    }
    static platform::TextField& fieldOf(ToolbarButton& element)
    {
        return dynamic_cast<platform::TextField&>(*element.mainControl());
    }
    static std::string imageName(ToolbarButton& element)
    {
        // Needs a button with both a configuration and an image, so it suits elements that show an
        // icon.
        return buttonOf(element).configuration()->image->name();
    }

    std::shared_ptr<FakePane> m_pane = std::make_shared<FakePane>(&user());
    // Takes m_pane, so it is declared after it.
    test::ScreenDriver m_driver { m_pane };
    std::vector<Report> m_taps;
    std::vector<Report> m_longPresses;
    int m_impacts { 0 };
};

// The added one keeps raw value 0, the address field's, from becoming tag 0. At the other end,
// none has the raw value 10000 and so the tag 10001.
TEST_F(ToolbarButtonTest, TheMainControlIsTaggedWithTheRawValuePlusOne)
{
    for (ToolbarItemType type : { C::addressField, C::addressButton, C::tabs, C::exitApp, C::none })
        EXPECT_EQ(ToolbarButton::tagOf(type), type.rawValue() + 1);
    EXPECT_EQ(ToolbarButton::tagOf(C::addressField), 1);
    EXPECT_EQ(ToolbarButton::tagOf(C::none), 10001);
    auto reload = placed(C::reload);
    ASSERT_TRUE(reload->mainControl());
    EXPECT_EQ(reload->mainControl()->tag(), C(C::reload).rawValue() + 1);
    // An element from make() that has not been given a width or a place starts as a square of 32
    // points.
    EXPECT_EQ(ToolbarButton::make(C::reload)->frame(), (platform::Rect { { 0, 0 }, { 32, 32 } }));
}

// currentType() tells what the element shows now, which may differ from the type it was made with.
// Width decides between the two, and the element can change back and forth.
TEST_F(ToolbarButtonTest, TheAddressFieldAndFavouritesShrinkToAButtonWhenNarrow)
{
    // The least width for a text field is 5.7 times the body font's size; a 17-point font would
    // give 96.9. Exactly this width is enough, one point less is not.
    double minimum = 3 * 1.9 * platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize;
    auto address = placed(C::addressField);
    // No width has been given yet, and that counts as narrow.
    EXPECT_TRUE(dynamic_cast<platform::Button*>(address->mainControl()));
    EXPECT_EQ(address->currentType(), C::addressButton);
    address->setWidth(minimum);
    address->setup();
    EXPECT_TRUE(dynamic_cast<platform::TextField*>(address->mainControl()));
    EXPECT_EQ(address->currentType(), C::addressField);
    // Setting up again replaces the old control; a second subview here would mean that the button
    // had been left beneath the field.
    EXPECT_EQ(address->subviews().size(), 1u);
    address->setWidth(minimum - 1);
    address->setup();
    EXPECT_TRUE(dynamic_cast<platform::Button*>(address->mainControl()));
    EXPECT_EQ(address->subviews().size(), 1u);

    auto favorites = placed(C::favorites, {}, 40);
    EXPECT_EQ(favorites->currentType(), C::favoritesButton);

    // The search field keeps its field, a flexible space stays hidden at any width.
    auto search = placed(C::searchField, {}, 10);
    EXPECT_TRUE(dynamic_cast<platform::TextField*>(search->mainControl()));
    auto space = placed(C::flexibleSpace, {}, 500);
    EXPECT_TRUE(space->isHidden());
    EXPECT_FALSE(space->mainControl());
}

// A value becomes a state number: true is 1, false is 0, and a count stands for itself. The state
// picks both the icon and the title, which is why the tabs button with 5 shows the symbol with
// that number in its name.
TEST_F(ToolbarButtonTest, AButtonShowsTheIconAndTitleOfItsState)
{
    auto lookup = [](ToolbarItemType type, int state) { return type.titleForState(state); };
    auto on = placed(C::filters, true);
    EXPECT_EQ(imageName(*on), "checkmark.shield");
    EXPECT_EQ(buttonOf(*on).accessibilityLabel(), lookup(C::filters, 1));
    auto off = placed(C::filters, false);
    EXPECT_EQ(imageName(*off), "xmark.shield");
    auto tabs = placed(C::tabs, 5);
    EXPECT_EQ(imageName(*tabs), "5.square");
    EXPECT_EQ(buttonOf(*tabs).configuration()->contentInsets, (platform::EdgeInsets { 2, 2, 2, 2 }));
    // A state past the last title takes the first as its label.
    auto image = placed(C::toggleImages, 9);
    EXPECT_EQ(buttonOf(*image).accessibilityLabel(), lookup(C::toggleImages, 0));

    // The symbol scale follows "iconSize".
    EXPECT_EQ(buttonOf(*tabs).configuration()->preferredSymbolScale, platform::ButtonConfiguration::SymbolScale::Medium);
    settings().setValue(1, "iconSize");
    // The setting is read during setup, so a button that already exists keeps its old scale until
    // this call.
    tabs->setup();
    EXPECT_EQ(buttonOf(*tabs).configuration()->preferredSymbolScale, platform::ButtonConfiguration::SymbolScale::Large);

    // A command whose icon the system lacks shows nothing.
    platform::Image::setMissingSystemSymbols({ "arrow.clockwise", "arrow.counterclockwise", "arrow.triangle.2.circlepath" });
    auto missing = placed(C::reload);
    EXPECT_FALSE(missing->mainControl());
    platform::Image::setMissingSystemSymbols({});
}

// A number of 0 or more is the state itself, true counts as 1, and a negative number falls back to
// 0. The value -3 therefore gives state 0, as does a setting that was never stored.
TEST_F(ToolbarButtonTest, FullscreenAndTwinReadTheirStoredSettingWithoutAValue)
{
    struct Case {
        ToolbarItemType type;
        const char* key;
        std::optional<platform::Value> stored;
        int state;
    };
    for (auto& [type, key, stored, state] : std::vector<Case> {
             { C::fullscreen, "fullscreenMode", std::nullopt, 0 },
             { C::fullscreen, "fullscreenMode", platform::Value(true), 1 },
             { C::fullscreen, "fullscreenMode", platform::Value(false), 0 },
             { C::fullscreen, "fullscreenMode", platform::Value(2), 2 },
             { C::twinBrowser, "twinMode2", platform::Value(true), 1 },
             { C::twinBrowser, "twinMode2", platform::Value(-3), 0 },
         }) {
        // Stored values stay in the settings for the rows that follow, so the row without one has
        // to come first for its key.
        if (stored)
            settings().setValue(*stored, key);
        auto element = placed(type);
        EXPECT_EQ(element->stateNumber(&user()), state) << key;
        // Without a user there are no settings to read, so the state is 0 even in the row that
        // stores 2.
        EXPECT_EQ(element->stateNumber(nullptr), 0);
    }
}

TEST_F(ToolbarButtonTest, ATapPlaysTheHapticAndReportsTheElement)
{
    auto reload = placed(C::reload);
    m_driver.tap(buttonOf(*reload));
    ASSERT_EQ(m_taps.size(), 1u);
    EXPECT_EQ(m_taps[0].type, C::reload);
    // The report names the element as the view, although the tap landed on the button inside it.
    EXPECT_EQ(m_taps[0].view, reload.get());
    EXPECT_FALSE(m_taps[0].flag);
    EXPECT_EQ(m_impacts, 1);
    // Without a handler the haptic still plays.
    reload->setTapHandler({});
    m_driver.tap(buttonOf(*reload));
    EXPECT_EQ(m_impacts, 2);
    EXPECT_EQ(m_taps.size(), 1u);
}

// The members are never placed in a view and get no handlers here. A choice in the menu is
// reported through the group's own handler, with the member's type but with the group's button as
// the view, since that is what stands on the screen.
TEST_F(ToolbarButtonTest, AGroupElementOpensAMenuOfItsMembers)
{
    auto back = ToolbarButton::make(C::back);
    auto forward = ToolbarButton::make(C::forward);
    // The menu row takes its disabled state from the member's own control.
    dynamic_cast<platform::Control&>(*forward->mainControl()).setEnabled(false);
    auto tabs = ToolbarButton::make(C::tabs);
    // The value is set after make() and without another setup(), so the menu has to read the value
    // itself and not what the member's button shows. 80 lies past the last title.
    tabs->setValue(80);
    auto group = placed(C::menu, std::vector<std::shared_ptr<ToolbarElement>> { back, forward, tabs });
    m_driver.tap(buttonOf(*group));
    m_driver.settle();
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver.presented());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 3u);
    EXPECT_FALSE(menu->items()[0].disabled);
    EXPECT_TRUE(menu->items()[1].disabled);
    // A state past the last title takes the last in the menu.
    EXPECT_EQ(menu->items()[2].title, C(C::tabs).titles().back());
    // Opening the menu is no command, so nothing has been reported yet.
    EXPECT_TRUE(m_taps.empty());
    m_driver.tapRow(*menu->items()[0].title);
    m_driver.settle();
    ASSERT_EQ(m_taps.size(), 1u);
    EXPECT_EQ(m_taps[0].type, C::back);
    EXPECT_EQ(m_taps[0].view, &buttonOf(*group));
}

// A recognizer calls its handler for several states of one press. Reporting Changed or Ended as
// well would run the command more than once for one finger.
TEST_F(ToolbarButtonTest, OnlyABeginningLongPressIsReported)
{
    auto back = placed(C::back);
    ASSERT_EQ(back->gestureRecognizers().size(), 1u);
    auto& recognizer = *back->gestureRecognizers().front();
    EXPECT_EQ(recognizer.minimumPressDuration(), 0.4);
    // These states are fed to the recognizer directly, so the test does not have to wait for the
    // 0.4 seconds.
    for (auto state : { platform::GestureRecognizer::State::Changed, platform::GestureRecognizer::State::Ended })
        recognizer.recognize({ 5, 5 }, state);
    EXPECT_TRUE(m_longPresses.empty());
    recognizer.recognize({ 5, 5 }, platform::GestureRecognizer::State::Began);
    ASSERT_EQ(m_longPresses.size(), 1u);
    EXPECT_EQ(m_longPresses[0].type, C::back);

    // The address field's long press sits on its reload button and names the reload menu.
    auto address = placed(C::addressField, {}, 400);
    // The reload button is the first subview of the field's right view; several tests below find
    // it the same way, and the icon button likewise in the left view.
    auto* reload = dynamic_cast<platform::View*>(fieldOf(*address).rightView()->subviews().front().get());
    ASSERT_EQ(reload->gestureRecognizers().size(), 1u);
    reload->gestureRecognizers().front()->recognize({ 1, 1 }, platform::GestureRecognizer::State::Began);
    ASSERT_EQ(m_longPresses.size(), 2u);
    EXPECT_EQ(m_longPresses[1].type, C::reloadMenu);
    EXPECT_EQ(m_longPresses[1].view, reload);
}

class AddressFieldElement : public ToolbarButtonTest { };

// With an empty value the address field keeps its last text, while the search field clears.
TEST_F(AddressFieldElement, ShowsTheAddressAndKeepsItWhenTheValueGoes)
{
    // Setting 0 shows the address in full, with query and fragment; a later test uses 3 for the
    // host alone.
    settings().setValue(0, "displayFullURL");
    auto address = placed(C::addressField, *platform::URL::create("https://example.org/a?b#c"), 400);
    auto& field = fieldOf(*address);
    EXPECT_EQ(field.text(), "https://example.org/a?b#c");
    EXPECT_FALSE(field.attributedText().runs.empty());
    EXPECT_EQ(field.placeholder(), C(C::addressField).titles().front());
    address->setValue({});
    address->setup();
    EXPECT_EQ(field.text(), "https://example.org/a?b#c");
    address->setValue(std::string("typed text"));
    address->setup();
    EXPECT_EQ(field.text(), "typed text");

    user().searchEngines().setDefaultEngineIndex(std::nullopt);
    auto search = placed(C::searchField, std::string("kittens"), 300);
    EXPECT_EQ(fieldOf(*search).text(), "kittens");
    search->setValue({});
    search->setup();
    EXPECT_EQ(fieldOf(*search).text(), "");
    // Without a default engine the search field shows the question mark and the command's title.
    auto* icon = dynamic_cast<platform::ImageView*>(fieldOf(*search).leftView()->subviews().front()->subviews().front().get());
    ASSERT_TRUE(icon && icon->image());
    EXPECT_EQ(icon->image()->name(), "questionmark.circle");
    EXPECT_EQ(fieldOf(*search).placeholder(), C(C::searchField).titles().front());
    // With one, its title and icon.
    user().searchEngines().setDefaultEngineIndex(0);
    search->setup();
    EXPECT_EQ(fieldOf(*search).placeholder(), user().searchEngines().defaultEngineTitle());
    // Compares presence alone, so the check holds whether or not the engine has an icon.
    EXPECT_EQ(icon->image() != nullptr, user().searchEngines().defaultEngineIcon() != nullptr);
}

// The drag starts at the view on the left of the field, and what it carries comes from the
// element's value and not from the visible text. Drops are handed on by a delegate that exists
// while the setting is on.
TEST_F(AddressFieldElement, WithDragSupportTheAddressIsDraggedOutAndDroppedTextGoesToThePage)
{
    auto address = placed(C::addressField, *platform::URL::create("https://example.org/a?b#c"), 400);
    auto& field = fieldOf(*address);
    auto& left = *field.leftView();
    EXPECT_TRUE(left.dragInteractions().empty()) << "off by default";
    EXPECT_FALSE(field.textDropDelegate());

    settings().setValue(true, "supportDragForUI");
    address->setup();
    address->setup();
    ASSERT_EQ(left.dragInteractions().size(), 1u) << "one interaction however often it is set up";
    auto session = left.dragInteractions().front()->userBeginDrag();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->items().size(), 1u);
    auto& provider = *session->items().front().itemProvider;
    EXPECT_TRUE(provider.hasItemConformingTo(platform::kTypeURL));
    EXPECT_EQ(provider.suggestedName(), "example.org");
    std::string dragged;
    // The lambda fills a local variable by reference and the next line reads it, so the data has
    // to arrive before this call returns.
    provider.loadDataRepresentation(platform::kTypeURL, [&](auto data) { dragged.assign(data->begin(), data->end()); });
    EXPECT_EQ(dragged, "https://example.org/a?b#c");
    EXPECT_EQ(session->localContext(), "vureduvaraz.address");
    EXPECT_EQ(session->previewView().get(), &field);

    // A field showing the host alone drags the page's whole address; a text value that makes
    // no whole address offers nothing.
    settings().setValue(3, "displayFullURL");
    address->setup();
    EXPECT_EQ(field.text(), "example.org");
    session = left.dragInteractions().front()->userBeginDrag();
    ASSERT_TRUE(session);
    // Emptied so that the first drag's address cannot pass for the second's.
    dragged.clear();
    session->items().front().itemProvider->loadDataRepresentation(
        platform::kTypeURL, [&](auto data) { dragged.assign(data->begin(), data->end()); });
    EXPECT_EQ(dragged, "https://example.org/a?b#c");
    address->setValue(std::string("   "));
    address->setup();
    EXPECT_FALSE(left.dragInteractions().front()->userBeginDrag());

    // Dropped text goes to the active tab's page and never into the field.
    platform::DropSession words({ { platform::ItemProvider::withString("dropped words"), std::nullopt } });
    EXPECT_TRUE(field.userDrop(words));
    EXPECT_EQ(m_pane->tab.drops, 1);
    EXPECT_EQ(field.text(), "   ");
    m_pane->tabCount = 0;
    EXPECT_TRUE(field.userDrop(words)) << "taken, but no tab to give it to";
    EXPECT_EQ(m_pane->tab.drops, 1);

    settings().setValue(false, "supportDragForUI");
    address->setup();
    EXPECT_TRUE(left.dragInteractions().empty());
    EXPECT_FALSE(field.textDropDelegate());
    // The tab comes back first. The count then stays at 1 because the delegate is gone, and not
    // for want of a tab to receive the drop.
    m_pane->tabCount = 1;
    field.userDrop(words);
    EXPECT_EQ(m_pane->tab.drops, 1);
    EXPECT_EQ(field.text(), "   ") << "the field refuses typed text, dropped text too";
}

// Private mode and a private tab both turn the border red, but the tint of the background belongs
// to the private tab alone.
TEST_F(AddressFieldElement, PrivateTabsAndPrivateModeMarkTheField)
{
    auto address = placed(C::addressField, {}, 400);
    EXPECT_EQ(fieldOf(*address).borderColor(), platform::Color::systemGray2());
    settings().setValue(true, "privateMode");
    address->setup();
    EXPECT_EQ(fieldOf(*address).borderColor(), platform::Color::systemRed());
    EXPECT_EQ(fieldOf(*address).backgroundColor(), platform::Color::systemBackground());
    // Private mode is switched off before the tab becomes private, so the red border that follows
    // can come only from the tab.
    settings().setValue(false, "privateMode");
    m_pane->tab.privateTab = true;
    address->setup();
    EXPECT_EQ(fieldOf(*address).borderColor(), platform::Color::systemRed());
    EXPECT_EQ(fieldOf(*address).backgroundColor(), platform::Color::systemRed().withAlphaComponent(0.1));
}

// None of these changes goes through setup(): a setter stores the state and the matching update
// call shows it.
TEST_F(AddressFieldElement, ProgressLoadingAndSecurityShowInTheField)
{
    auto address = placed(C::addressField, {}, 400);
    auto& field = fieldOf(*address);
    field.setFrame({ { 0, 0 }, { 238, 30 } });
    address->setLoading(true);
    address->setProgress(0.5);
    address->updateProgress();
    EXPECT_FALSE(address->progressView()->isHidden());
    field.layoutIfNeeded();
    // Half of the progress is 100 points, so the full bar is 200 long, 38 less than the field's
    // 238.
    EXPECT_DOUBLE_EQ(address->progressView()->frame().size.width, 100);
    field.setFrame({ { 0, 0 }, { 30, 30 } });
    address->updateProgress();
    field.layoutIfNeeded();
    // A field of 30 points is narrower than those 38; the width must stop at 0 instead of turning
    // negative.
    EXPECT_DOUBLE_EQ(address->progressView()->frame().size.width, 0);

    address->updateReloadButton();
    // The reference is used again once loading has ended, so the update has to give this same
    // button another image.
    auto& reload = dynamic_cast<platform::Button&>(*field.rightView()->subviews().front());
    EXPECT_EQ(reload.configuration()->image->name(), "xmark");
    address->setLoading(false);
    address->updateReloadButton();
    address->updateProgress();
    EXPECT_EQ(reload.configuration()->image->name(), "arrow.counterclockwise");
    EXPECT_TRUE(address->progressView()->isHidden());

    auto& favIcon = dynamic_cast<platform::Button&>(*field.leftView()->subviews().front());
    address->setSecure(true);
    address->updateSecurityColor();
    EXPECT_EQ(favIcon.backgroundColor(), platform::Color::systemGreen().withAlphaComponent(0.25));
    address->setSecure(false);
    address->updateSecurityColor();
    // Not secure means no background colour at all, rather than a warning colour.
    EXPECT_FALSE(favIcon.backgroundColor());
}

TEST_F(AddressFieldElement, TheIconAndReloadButtonsSitAtTheFieldsEndsWithTheTextBetweenThem)
{
    auto address = placed(C::addressField, {}, 400);
    auto& field = fieldOf(*address);
    field.setFrame({ { 0, 0 }, { 394, 30 } });
    field.layoutIfNeeded();
    auto& left = *field.leftView();
    auto& right = *field.rightView();
    EXPECT_EQ(left.frame().minX(), 0);
    EXPECT_NEAR(left.frame().width(), left.frame().height() / 0.85, 0.01);
    EXPECT_GE(left.frame().width(), left.subviews().front()->frame().width()) << "the icon lies inside its view";
    EXPECT_EQ(right.frame().maxX(), 394);
    EXPECT_GT(right.frame().width(), 0);
    EXPECT_EQ(field.textRect().minX(), left.frame().maxX());
    EXPECT_EQ(field.textRect().maxX(), right.frame().minX());
}

// The field refuses to become first responder and reports its command instead, which keeps the
// keyboard away. A tap on the reload button names reloadStop, whereas the long press on the same
// button names reloadMenu.
TEST_F(AddressFieldElement, TapsNeverEditAndNameTheirCommand)
{
    auto address = placed(C::addressField, {}, 400);
    auto& field = fieldOf(*address);
    EXPECT_FALSE(field.becomeFirstResponder());
    ASSERT_EQ(m_taps.size(), 1u);
    EXPECT_EQ(m_taps[0].type, C::addressField);

    m_driver.tap(dynamic_cast<platform::Control&>(*field.leftView()->subviews().front()));
    m_driver.tap(dynamic_cast<platform::Control&>(*field.rightView()->subviews().front()));
    ASSERT_EQ(m_taps.size(), 3u);
    EXPECT_EQ(m_taps[1].type, C::favIconMenu);
    EXPECT_EQ(m_taps[2].type, C::reloadStop);

    // The search field's icon does nothing.
    auto search = placed(C::searchField, {}, 300);
    m_driver.tap(dynamic_cast<platform::Control&>(*fieldOf(*search).leftView()->subviews().front()));
    EXPECT_EQ(m_taps.size(), 3u);
}

} // namespace
} // namespace vu
