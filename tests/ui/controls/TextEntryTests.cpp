/*
 * Drives the bar of extra keys above the keyboard, and the hardware key commands of a text field,
 * through simulated taps, and checks the text that ends up in the field. Bars built by the fixture
 * are tied to one shared field, so a test sets text and selection there, taps a key and reads the
 * field back. What a bar shows also depends on outside state: the general pasteboard, the window
 * the field is in and the pane around the bar. That state has to be in place before the bar is
 * built, installed or tapped.
 */
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextView.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/KeyboardAccessoryView.h"
#include "ui/controls/QRCodeScannerOpener.h"
#include "foundation/url/WebURL.h"
#include "support/ui/QuietBrowserPane.h"
#include "ui/controls/TextField.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

// The general pasteboard outlives a single test, so it is cleared on both sides of each one.
// Something left behind would make the "#paste#" key appear in a test that expects an empty
// pasteboard.
class TextEntry : public ControlsTest {
protected:
    TextEntry() { platform::Pasteboard::general().clear(); }
    ~TextEntry() override { platform::Pasteboard::general().clear(); }

    std::shared_ptr<platform::TextField> m_field = std::make_shared<platform::TextField>();

    // Ties each new bar to m_field, so the effect of a key is read from that field whichever bar
    // was tapped.
    std::shared_ptr<KeyboardAccessoryView> bar(std::vector<std::string> keys)
    {
        return KeyboardAccessoryView::make(std::move(keys), m_field);
    }
    // Keys are found by tag, which is the index plus one: key 0 has tag 1. The cast to a reference
    // throws std::bad_cast when the tagged view is no button, so a wrong lookup fails the test at
    // once.
    static platform::Button& key(KeyboardAccessoryView& bar, int index)
    {
        return dynamic_cast<platform::Button&>(*bar.viewWithTag(index + 1));
    }
};

TEST_F(TextEntry, TheBarFollowsTheInterfaceStyleWithoutBeingMadeAgain)
{
    auto made = bar({ "/" });
    // The bar keeps one colour that resolves both ways, a dark grey for true and a light tone for
    // false. That is why a style change needs no new bar.
    auto& color = made->backgroundColor();
    ASSERT_TRUE(color);
    EXPECT_EQ(color->resolved(true), platform::Color::white(0.14));
    auto light = color->resolved(false);
    EXPECT_NEAR(light.red(), 0.8199, 0.0001);
    EXPECT_NEAR(light.green(), 0.8317, 0.0001);
    EXPECT_NEAR(light.blue(), 0.8474, 0.0001);
}

TEST_F(TextEntry, PasteKeyShowsOnlyWithSomethingToPasteAndAURLReplacesTheText)
{
    // The fixture has just emptied the pasteboard, so "#paste#" is dropped and "/" is the one key
    // left.
    EXPECT_EQ(bar({ "#paste#", "/" })->keys(), std::vector<std::string> { "/" });

    // The field already holds text, so the check below tells replacing from inserting: the pasted
    // address leaves nothing of "old text".
    m_field->setText("old text");
    platform::Pasteboard::general().setURL("https://example.org/page");
    auto withURL = bar({ "#paste#" });
    ASSERT_EQ(withURL->keys().size(), 1u);
    key(*withURL, 0).tap();
    EXPECT_EQ(m_field->text(), "https://example.org/page");

    platform::Pasteboard::general().setString("words");
    m_field->setText("ab");
    // A range is a start and a length, so { 1, 0 } is a caret between "a" and "b". A pasted plain
    // string goes in there, giving "a" + "words" + "b", whereas a URL takes the place of the whole
    // text.
    m_field->setSelectedRange({ 1, 0 });
    auto pasteBar = bar({ "#paste#" });
    pasteBar->keyTapped(key(*pasteBar, 0));
    EXPECT_EQ(m_field->text(), "awordsb");
}

TEST_F(TextEntry, KeysTypeAtTheCaretAndADomainEndingJoinsADot)
{
    auto accessory = bar({ ".com", "{\t\n}\n", "\t" });
    // The text ends in a dot and so does the key begin with one. Typing ".com" unchanged would
    // give "example..com", so the key leaves out its own dot.
    m_field->setText("example.");
    accessory->keyTapped(key(*accessory, 0));
    EXPECT_EQ(m_field->text(), "example.com");

    m_field->setText("a.b");
    // Selects the dot itself. The dot before the insertion point is being replaced, so ".com"
    // keeps its own: "a" + ".com" + "b".
    m_field->setSelectedRange({ 1, 1 });
    accessory->keyTapped(key(*accessory, 0));
    EXPECT_EQ(m_field->text(), "a.comb") << "over a selection the key goes in unchanged";

    m_field->setText("");
    // The touch goes down on the key and is lifted outside it, which for an ordinary button would
    // count as a cancelled tap.
    key(*accessory, 1).touchDown();
    key(*accessory, 1).touchUp(false);
    EXPECT_EQ(m_field->text(), "{\t\n}\n") << "a key lifted outside still types, its full text";
    // Titles are shortened or drawn as a symbol where the typed text would not be readable on a
    // key. The title is therefore no guide to what a key types.
    EXPECT_EQ(key(*accessory, 1).title(platform::ControlState::Normal), "{…}");
    EXPECT_EQ(key(*accessory, 2).title(platform::ControlState::Normal), "⇥");
}

TEST_F(TextEntry, DeleteKeysCutAnAddressBackToItsParts)
{
    struct Case {
        std::string key;
        std::string before;
        std::string after;
    };
    for (auto& [deleteKey, before, after] : std::vector<Case> {
             { "⌫/", "https://example.org/a/b?q=1#top", "https://example.org/" },
             { "⌫?", "https://example.org/a/b?q=1#top", "https://example.org/a/b" },
             { "⌫#", "https://example.org/a/b?q=1#top", "https://example.org/a/b?q=1" },
             { "⌫/", "example.org/a/b", "example.org/" },
             { "⌫/", "https://example.org", "https://example.org" },
             { "⌫?", "no query here", "no query here" },
         }) {
        auto accessory = bar({ deleteKey });
        m_field->setText(before);
        accessory->keyTapped(key(*accessory, 0));
        EXPECT_EQ(m_field->text(), after) << deleteKey << " on " << before;
    }
    // The visible title is a symbol, so the key carries a spoken name. Comparing with the
    // localized string keeps the check independent of the language the tests run in.
    EXPECT_EQ(key(*bar({ "⌫/" }), 0).accessibilityLabel(), localizedString("RemovePath"));
    EXPECT_EQ(key(*bar({ "⌫?" }), 0).accessibilityLabel(), localizedString("RemoveQuery"));
}

TEST_F(TextEntry, KeysScrollWhenTheyDoNotFitAndGrowEvenlyWhenTheyDo)
{
    // Eight words are wider together than the bar, so the content outgrows the frame and the bar
    // has something to scroll.
    auto narrow = bar({ "alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta" });
    EXPECT_GT(narrow->contentSize().width, narrow->frame().size.width);

    auto wide = bar({ "a", "b" });
    // Measured before the bar is widened, because the new frame stretches the keys and the natural
    // width could no longer be read.
    auto naturalWidth = key(*wide, 0).frame().size.width;
    wide->setFrame({ {}, { 2000, 36 } });
    EXPECT_EQ(key(*wide, 0).frame().size.width, key(*wide, 1).frame().size.width);
    // Growth is capped at 40 above the natural width, so two keys in a bar of 2000 do not swell to
    // 1000 each.
    EXPECT_LE(key(*wide, 0).frame().size.width, naturalWidth + 40);
    // The view tagged 1000 is held to the same width as the keys. Its tag lies far above theirs,
    // which count up from 1.
    EXPECT_EQ(dynamic_cast<platform::View&>(*wide->viewWithTag(1000)).frame().size.width, key(*wide, 0).frame().size.width);
}

// A browser pane as the keyboard bar finds it from its field: it presents the scanner for its user.
class PaneOfTheBar final : public platform::ViewController, public QuietBrowserPane<> {
public:
    User* user() const override { return m_user; }
    std::vector<BrowserTabView*> tabs() const override { return {}; }
    int activeTabIndex() const override { return -1; }
    void performAction(ToolbarItemType) override { }
    bool isFullscreenMode() const override { return false; }
    CommandTab* activeCommandTab() const override { return nullptr; }
    // Null unless a case sets it, which gives the case of a pane that has no user to scan for.
    User* m_user { nullptr };
};

TEST_F(TextEntry, TheQRKeyOpensTheScannerOverTheUsersPaneAndWhatItReadsGoesIntoTheField)
{
    // Keeps the arguments of one call to the opener. The pointers are compared by identity and not
    // followed, and the two callbacks are kept so that the test can play the scanner's part.
    struct Opening {
        User* user;
        platform::ViewController* presenter;
        platform::View* anchor;
        bool canBecomeFirstResponder;
        bool hasImage;
        std::function<void(const WebURL&)> open;
        std::function<void(const std::string&)> insert;
    };
    std::vector<Opening> openings;
    // The opener is a replaceable function, so a recorder stands in here and no camera is needed.
    // It holds the local vector by reference.
    qrCodeScannerOpener() = [&](User& user, platform::ViewController& presenter, std::shared_ptr<platform::View> anchor,
                                bool focus, std::shared_ptr<platform::Image> image,
                                std::function<void(const WebURL&)> open, std::function<void(const std::string&)> insert) {
        openings.push_back({ &user, &presenter, anchor.get(), focus, image != nullptr, std::move(open), std::move(insert) });
    };
    auto owner = makeUser();
    struct Case {
        const char* name;
        bool inPane;
        User* user;
    };
    // Both conditions are needed for a scanner to open: the bar sits inside a pane, and that pane
    // has a user. The first two cases each lack one of them.
    const Case cases[] = { { "no pane", false, owner.get() }, { "a pane without a user", true, nullptr },
        { "the pane of a user", true, owner.get() } };
    for (const auto& test : cases) {
        openings.clear();
        auto pane = std::make_shared<PaneOfTheBar>();
        pane->m_user = test.user;
        auto accessory = bar({ "#qrcode#" });
        // The bar is given no pane directly. Being placed in the pane's view tree is all that lets
        // it find one.
        if (test.inPane)
            pane->view().addSubview(accessory);
        accessory->keyTapped(key(*accessory, 0));
        if (test.inPane && test.user) {
            ASSERT_EQ(openings.size(), 1u) << test.name;
            auto& opening = openings.front();
            EXPECT_EQ(opening.user, owner.get());
            EXPECT_EQ(opening.presenter, pane.get());
            EXPECT_EQ(opening.anchor, &key(*accessory, 0));
            EXPECT_TRUE(opening.canBecomeFirstResponder);
            EXPECT_FALSE(opening.hasImage) << "the scanner reads the camera";
            // Both callbacks are called below, and calling an empty std::function throws, so the
            // test stops here if either is missing.
            ASSERT_TRUE(opening.open && opening.insert);
            m_field->setText("before");
            // Puts the caret behind the six characters of "before", so the scanned text is
            // appended.
            m_field->setSelectedRange({ 6, 0 });
            opening.insert("words");
            EXPECT_EQ(m_field->text(), "beforewords") << "a text goes in at the caret";
            opening.open(*WebURL::create("https://example.org/scanned"));
            EXPECT_EQ(m_field->text(), "https://example.org/scanned") << "an address replaces the text";
        } else {
            EXPECT_TRUE(openings.empty()) << test.name;
        }
    }
    // The recorder refers to the vector of this test, so it is taken out before that vector goes.
    qrCodeScannerOpener() = {};
}

TEST_F(TextEntry, InstallersChooseTheKeysOfTheKind)
{
    // The field is in no window yet, so no phone is known and the bar starts with "||" instead of
    // a close key.
    installAccessoryBar(*m_field, 4);
    auto* bar = dynamic_cast<KeyboardAccessoryView*>(m_field->inputAccessoryView().get());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->keys().size(), 21u);
    EXPECT_EQ(bar->keys().front(), "||");

    auto window = std::make_shared<platform::Window>(platform::Rect { {}, { 390, 800 } });
    window->setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
    window->addSubview(m_field);
    // The keys are chosen while installing, so the bar has to be installed again once the field is
    // in a phone's window. It then has one key more, "#close#" in front: 21 becomes 22.
    installAccessoryBar(*m_field, 4);
    // Installing has put a new bar on the field, so the earlier pointer must not be used any more
    // and is fetched again.
    bar = dynamic_cast<KeyboardAccessoryView*>(m_field->inputAccessoryView().get());
    EXPECT_EQ(bar->keys().size(), 22u);
    EXPECT_EQ(bar->keys().front(), "#close#");
    installAccessoryBar(*m_field, 1);
    EXPECT_EQ(dynamic_cast<KeyboardAccessoryView*>(m_field->inputAccessoryView().get())->keys().front(), "#close#");

    // An unknown kind changes nothing, so the bar of kind 1 is still there. Kind 0 is different:
    // it takes the bar away.
    installAccessoryBar(*m_field, 9);
    EXPECT_TRUE(m_field->inputAccessoryView()) << "no kind leaves the field alone";
    installAccessoryBar(*m_field, 0);
    EXPECT_FALSE(m_field->inputAccessoryView());

    auto textView = std::make_shared<platform::TextView>();
    installAccessoryBar(*textView, 7);
    EXPECT_EQ(dynamic_cast<KeyboardAccessoryView*>(textView->inputAccessoryView().get())->keys(),
        (std::vector<std::string> { "*", "?", "." }));
    EXPECT_EQ(keyboardAttachmentKeys(5)->size(), 26u);
    // A kind may list the same key twice, so a key is identified by its position and not by its
    // text.
    EXPECT_EQ(std::ranges::count(*keyboardAttachmentKeys(5), "#"), 2);
    EXPECT_EQ(keyboardAttachmentKeys(3)->front(), "\\.");
}

TEST_F(TextEntry, TextFieldOffersTheKeysOfItsHandlers)
{
    auto field = std::make_shared<TextField>();
    EXPECT_TRUE(field->keyCommands().empty());
    int oks = 0, cancels = 0;
    // One handler yields two commands, since the return key can arrive as a line feed or as a
    // carriage return.
    field->setOKHandler([&] { ++oks; });
    auto commands = field->keyCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]->input(), "\n");
    EXPECT_EQ(commands[1]->input(), "\r");
    EXPECT_EQ(commands[0]->title(), localizedString("OK"));
    EXPECT_TRUE(commands[0]->wantsPriorityOverSystemBehavior());
    EXPECT_TRUE(field->canBecomeFirstResponder());

    // The handlers are set in another order than the commands come out. The field fixes the order
    // itself: down, up, escape, command-W, then the two returns.
    field->setCancelHandler([&] { ++cancels; });
    field->setDownHandler([] {});
    field->setUpHandler([] {});
    commands = field->keyCommands();
    std::vector<std::string> inputs;
    for (auto& command : commands)
        inputs.push_back(command->input() + (command->modifierFlags() ? "+cmd" : ""));
    EXPECT_EQ(inputs, (std::vector<std::string> { std::string(platform::kKeyInputDownArrow), std::string(platform::kKeyInputUpArrow),
                          "\x1b", "w+cmd", "\n", "\r" }));
    // Escape and command-W both lead to the cancel handler, hence two cancels. Index 5 is the
    // carriage return, which runs the OK handler once.
    commands[2]->handler()(*commands[2]);
    commands[3]->handler()(*commands[3]);
    commands[5]->handler()(*commands[5]);
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(oks, 1);

    // The field takes the "findSelected:" command out of the Edit menu and leaves the other one.
    // Comparing pointers afterwards shows that the very same copy command was kept.
    auto find = platform::KeyCommand::make("g", platform::kKeyModifierCommand, "Find Selection", "findSelected:", {});
    auto copy = platform::KeyCommand::make("c", platform::kKeyModifierCommand, "Copy", "copy:", {});
    auto edit = platform::Menu::make("Edit", { find, copy }, "edit");
    platform::MenuBuilder builder(platform::Menu::make("", { edit }, "root"));
    field->buildMenu(builder);
    // The edited menu is replaced by an inline one of the remaining commands.
    auto* edited = dynamic_cast<platform::Menu*>(builder.root()->children().at(0).get());
    ASSERT_NE(edited, nullptr);
    ASSERT_EQ(edited->children().size(), 1u);
    EXPECT_EQ(edited->children()[0], copy);
}

} // namespace
} // namespace vu::test
