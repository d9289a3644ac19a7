/*
 * Checks the lookups that start at a view or controller and look for a text, the browser pane, its
 * user or the first responder. Small fakes derive from a real ViewController, so they can be
 * presented or added as children in a genuine hierarchy that a ScreenDriver shows. Each pane test
 * builds such a chain and asks from its far end, comparing the answer with the object put in. The
 * tests with a user also need the shared storage moved to a temporary folder before that user is
 * created.
 */
#include "ui/shell/BrowserPane.h"
#include "support/ui/QuietWindowRoot.h"
#include "support/ui/QuietBrowserPane.h"
#include "ui/shell/ResponderLookup.h"
#include "support/ui/ScreenDriver.h"

#include "foundation/storage/StorageManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"

#include <gtest/gtest.h>

namespace vu {

namespace {

using platform::ViewController;
using test::ScreenDriver;

// Is both a controller and a pane, so a walk along controllers can recognise it. Apart from the
// user it gives fixed, mostly empty answers.
class FakePane final : public ViewController, public test::QuietBrowserPane<> {
public:
    User* user() const override { return m_user; }
    std::vector<BrowserTabView*> tabs() const override { return {}; }
    int activeTabIndex() const override { return -1; }
    void performAction(ToolbarItemType) override { }
    bool isFullscreenMode() const override { return false; }
    CommandTab* activeCommandTab() const override { return nullptr; }
    std::optional<std::string> sessionId() const override { return std::nullopt; }
    std::string browserId() const override { return "1"; }
    std::vector<SessionTab*> sessionTabs() const override { return {}; }
    // The window-root test relies on this answer when it makes a pane the first responder.
    bool canBecomeFirstResponder() const override { return true; }
    // Not owned: the fixture holds the User and outlives the pane, which is local to the test. It
    // stays null in the tests that only look for panes.
    User* m_user { nullptr };
};

class FakeRoot final : public ViewController, public test::QuietWindowRoot { };

// A declarative screen's host among a window root's children; its class name says so.
class TranslationHostingScreen final : public ViewController { };

// Has no user on purpose, so a test can tell "a user screen answered null" from "no user screen
// was found".
class ScreenWithUser final : public ViewController, public UserScreen {
public:
    User* user() const override { return nullptr; }
};

class ResponderLookupWithUser : public ::testing::Test {
protected:
    ResponderLookupWithUser()
    {
        // Must run before the user is created; m_user is an optional so that its construction can
        // wait until this line is done.
        StorageManager::resetShared({ .documents = m_root / "Documents" });
        m_user.emplace("u1", true, UserType::custom, "Ann");
    }

    // Declared before m_user, so the folder object is destroyed after the user.
    test::TemporaryFolder m_root;
    std::optional<User> m_user;
};

TEST(ResponderLookup, ContainsTextSearchesNestedTextsButNeverButtons)
{
    platform::View root;
    auto middle = std::make_shared<platform::View>();
    auto label = std::make_shared<platform::Label>(std::string("Deep Inside"));
    middle->addSubview(label);
    root.addSubview(middle);
    auto button = std::make_shared<platform::Button>();
    button->setTitle("Pressed");
    auto buttonLabel = std::make_shared<platform::Label>(std::string("hidden label"));
    // The button holds text both as its title and in a child label; neither may be found, so the
    // search must skip the button and what is below it.
    button->addSubview(buttonLabel);
    root.addSubview(button);
    auto field = std::make_shared<platform::TextField>();
    field->setText("Typed Text");
    root.addSubview(field);

    // The label lies two levels down, and its "Deep Inside" is compared as "deep inside".
    EXPECT_TRUE(containsText(root, "inside"));
    EXPECT_TRUE(containsText(root, "typed"));
    EXPECT_FALSE(containsText(root, "Inside")) << "texts are lower-cased, the term is not";
    EXPECT_FALSE(containsText(root, "pressed"));
    EXPECT_FALSE(containsText(root, "hidden"));
    EXPECT_FALSE(containsText(*label, "deep")) << "the view's own text is not looked at";
}

TEST(ResponderLookup, ContainsTextLowersNonASCIITexts)
{
    // Lowering ASCII letters alone would leave the "Ü" as it is, and "über" would not be found.
    platform::View root;
    root.addSubview(std::make_shared<platform::Label>(std::string("ÜBER Straße")));
    EXPECT_TRUE(containsText(root, "über"));
    EXPECT_TRUE(containsText(root, "straße"));
}

TEST_F(ResponderLookupWithUser, FindsThePaneThroughThePresenter)
{
    auto pane = std::make_shared<FakePane>();
    pane->m_user = &*m_user;
    ScreenDriver driver(pane);
    auto settings = std::make_shared<ViewController>();
    pane->present(settings, false);
    auto cellView = std::make_shared<platform::View>();
    settings->view().addSubview(cellView);

    // The cell's view belongs to the presented controller, which is no child of the pane, so the
    // walk has to pass from a controller to its presenter.
    EXPECT_EQ(browserViewController(*cellView), pane.get());
    EXPECT_EQ(user(*cellView), &*m_user);
    platform::View detached;
    EXPECT_EQ(browserViewController(detached), nullptr);
}

TEST_F(ResponderLookupWithUser, AUserScreenAnswersItsOwnUserEvenWithoutOne)
{
    auto pane = std::make_shared<FakePane>();
    pane->m_user = &*m_user;
    ScreenDriver driver(pane);
    auto screen = std::make_shared<ScreenWithUser>();
    pane->present(screen, false);
    // The presenting pane does have a user. A lookup that took null for "not found" and walked on
    // would answer that one instead.
    EXPECT_EQ(user(screen->view()), nullptr);
}

TEST(ResponderLookup, AtAWindowRootTheFirstResponderPaneWinsElseTheLastPane)
{
    auto root = std::make_shared<FakeRoot>();
    auto first = std::make_shared<FakePane>();
    auto second = std::make_shared<FakePane>();
    root->addChild(first);
    root->addChild(second);
    // Added last and not a pane, so simply taking the root's last child would give the wrong
    // answer.
    root->addChild(std::make_shared<TranslationHostingScreen>());
    ScreenDriver driver(root);
    root->view().addSubview(first->view().sharedView());
    root->view().addSubview(second->view().sharedView());

    // Without a first responder the later of the two panes answers; afterwards the earlier one
    // wins in spite of its place.
    EXPECT_EQ(browserViewController(*root), second.get());
    ASSERT_TRUE(first->becomeFirstResponder());
    EXPECT_EQ(browserViewController(*root), first.get());
}

TEST(ResponderLookup, ARootWithoutPanesEndsTheWalk)
{
    auto root = std::make_shared<FakeRoot>();
    root->addChild(std::make_shared<ViewController>());
    root->addChild(std::make_shared<TranslationHostingScreen>());
    ScreenDriver driver(root);
    EXPECT_EQ(browserViewController(*root), nullptr);
    auto presented = std::make_shared<ViewController>();
    root->present(presented, false);
    // Here the walk starts one step further out, reaches the root through the presenter and must
    // end there with null.
    EXPECT_EQ(browserViewController(*presented), nullptr);
}

TEST(ResponderLookup, FirstResponderFinderFindsTheEditedField)
{
    auto screen = std::make_shared<ViewController>();
    ScreenDriver driver(screen);
    FirstResponderFinder none;
    none.checkForFirstResponder();
    EXPECT_EQ(none.firstResponder.lock(), nullptr);

    auto field = std::make_shared<platform::TextField>();
    screen->view().addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // A new finder, so the result cannot be left over from the search above. It holds the
    // responder weakly, and the local field keeps it alive for the comparison.
    FirstResponderFinder finder;
    finder.checkForFirstResponder();
    EXPECT_EQ(finder.firstResponder.lock(), field);
}

} // namespace
} // namespace vu
