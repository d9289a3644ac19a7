// The settings window: its columns, where link rows open their screens, the keyboard focus when
// the window collapses and expands, its close buttons and its one finished handler, and the
// website-data timer it keeps running while it is shown.

#include "SettingsTestSupport.h"

#include "models/loading/WebStorage.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Window.h"
#include "screens/settings/SettingsRootViewController.h"

namespace vu::test {

namespace {

// Fixture for the window tests: its constructor writes a small tree of panels, present() shows the
// window over m_presenter, and the static helpers look into its columns. The root list links to
// First and Second, and First links on to Deeper, which gives one path that swaps the detail
// column and one that pushes onto it.
class SettingsWindow : public SettingsPanelTest {
protected:
    SettingsWindow()
    {
        // The order of the links matters, because the tests tap by index: { 0, 0 } is First and {
        // 0, 1 } is Second. In the panel First, { 0, 0 } is the link to Deeper.
        writePanel("UserSettings", platform::Array { section(platform::Array { subPanelLink("First"), subPanelLink("Second") }) });
        writePanel("First", platform::Array { section(platform::Array { subPanelLink("Deeper"), settingSwitch("first") }) });
        writePanel("Second", platform::Array { section(platform::Array { settingSwitch("second") }) });
        writePanel("Deeper", platform::Array { section(platform::Array { settingSwitch("deep") }) });
    }

    // A null user is replaced by m_user, so this cannot show a window without a user; a test that
    // needs one calls SettingsRootViewController::present itself. The local pointer ends with the
    // method, so the returned reference holds only while the presenter keeps the window.
    SettingsRootViewController& present(platform::Size size = { 1024, 768 }, User* user = nullptr)
    {
        m_driver.reset();
        m_driver.emplace(m_presenter, size);
        auto root = SettingsRootViewController::present(*m_presenter, user ? user : &m_user, false, std::string("scene"),
            [this] { ++m_closings; });
        m_driver->settle();
        return *root;
    }
    // Gives null when the column is empty, is not a navigation stack, or has some other kind of
    // screen on top; callers that may meet these cases assert before they dereference.
    static SettingsViewController* topOf(platform::ViewController* column)
    {
        auto* navigation = dynamic_cast<platform::NavigationController*>(column);
        return navigation ? dynamic_cast<SettingsViewController*>(navigation->topViewController()) : nullptr;
    }
    // Recognises the button by its action name, so its title, image and place among the left items
    // do not matter.
    static bool hasCloseButton(platform::ViewController& screen)
    {
        auto& items = screen.navigationItem().leftBarButtonItems();
        return std::ranges::any_of(items, [](auto& item) { return item->actionName() == "doneAction:"; });
    }
    void resize(platform::Size size)
    {
        // Settling after the new frame lets the collapse or expansion finish before a test reads
        // the columns.
        m_driver->window().setFrame({ {}, size });
        m_driver->settle();
    }

    // The root list tells this fixture of its closing when it goes: it goes while the fixture is whole.
    void TearDown() override
    {
        // The base destructor also resets the driver, but C++ destroys the members of this class
        // before that destructor runs. A root list released there would call the handler and
        // increment an m_closings that no longer exists.
        m_driver.reset();
        m_presenter.reset();
        SettingsPanelTest::TearDown();
    }

    // Initialised after the base constructor, so the user is added to the freshly reset
    // UserManager, which owns it.
    User& m_user = addCustomUser();
    // Held by the fixture as well as by the driver, so a test can still ask it what is presented
    // once the window has closed.
    std::shared_ptr<platform::ViewController> m_presenter = std::make_shared<platform::ViewController>();
    int m_closings { 0 };
};

using Column = platform::SplitViewController::Column;

TEST_F(SettingsWindow, AWideWindowListsTheRootBesideItsFirstSubPanel)
{
    auto& window = present();
    EXPECT_EQ(m_presenter->presentedViewController(), &window);
    EXPECT_EQ(window.modalPresentationStyle(), platform::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(window.preferredContentSize(), (platform::Size { 750, 850 }));
    EXPECT_EQ(window.preferredPrimaryColumnWidth(), 315);
    auto* root = topOf(window.viewController(Column::Primary));
    auto* detail = topOf(window.viewController(Column::Secondary));
    // Ends the test here if either column is not as expected, since the lines below dereference
    // both pointers.
    ASSERT_TRUE(root && detail);
    EXPECT_TRUE(root->hasFinishedHandler());
    EXPECT_FALSE(detail->hasFinishedHandler());
    EXPECT_EQ(detail->title(), "First");
    EXPECT_TRUE(root->isFirstResponder()) << "the keyboard reaches the root list";
    EXPECT_TRUE(hasCloseButton(*root));
    EXPECT_FALSE(hasCloseButton(*detail)) << "the detail column of a wide window has no close button";
    EXPECT_NE(root->tableView().tableFooterView(), nullptr) << "the about notice";
}

TEST_F(SettingsWindow, LinksReplaceTheDetailColumnFromTheRootAndPushBelowIt)
{
    auto& window = present();
    auto* root = topOf(window.viewController(Column::Primary));
    root->tableView().userTapRow({ 0, 1 });
    m_driver->settle();
    auto* detailStack = dynamic_cast<platform::NavigationController*>(window.viewController(Column::Secondary));
    ASSERT_TRUE(detailStack);
    // One screen on the stack shows that Second took the place of First; a push would have left
    // two.
    EXPECT_EQ(detailStack->viewControllers().size(), 1u);
    EXPECT_EQ(topOf(detailStack)->panelId(), "Second");

    // Back to the first sub-panel: its own link goes deeper on the detail column's stack.
    root->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    // Read again rather than reused, because a tap in the root list may put another navigation
    // controller into the column and leave the old pointer stale.
    detailStack = dynamic_cast<platform::NavigationController*>(window.viewController(Column::Secondary));
    topOf(detailStack)->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    EXPECT_EQ(detailStack->viewControllers().size(), 2u);
    EXPECT_EQ(topOf(detailStack)->panelId(), "Deeper");
    EXPECT_FALSE(hasCloseButton(*topOf(detailStack)));
}

// At 390 points wide the window is collapsed, so the tap that replaced the detail column of a wide
// window here makes a stack of two: the root list and Second.
TEST_F(SettingsWindow, ANarrowWindowPushesOnOneStackAndMovesTheFocus)
{
    auto& window = present({ 390, 844 });
    ASSERT_TRUE(window.isCollapsed());
    auto* compact = dynamic_cast<platform::NavigationController*>(window.viewController(Column::Compact));
    ASSERT_TRUE(compact);
    auto* root = topOf(compact);
    EXPECT_TRUE(root->isFirstResponder());
    root->tableView().userTapRow({ 0, 1 });
    m_driver->settle();
    ASSERT_EQ(compact->viewControllers().size(), 2u);
    EXPECT_TRUE(hasCloseButton(*topOf(compact))) << "a sub-panel of a collapsed window can close it";

    resize({ 1024, 768 });
    EXPECT_FALSE(window.isCollapsed());
    EXPECT_TRUE(topOf(window.viewController(Column::Primary))->isFirstResponder());
    resize({ 390, 844 });
    // The compact pointer from before both resizes is used again, so the test also relies on the
    // window keeping that same stack while it is expanded.
    EXPECT_TRUE(topOf(compact)->isFirstResponder()) << "the top of the compact stack";
    EXPECT_EQ(m_closings, 0) << "collapsing and expanding close nothing";
}

TEST_F(SettingsWindow, ClosingRunsTheHandlerOnceAndStopsTheDataTimer)
{
    auto& window = present();
    // Taken from the shared stores and not from the window, so it can still be asked about its
    // timer after the window has gone.
    auto& storage = LoadingStores::shared().webStorage(m_user);
    EXPECT_TRUE(storage.hasDataUpdateTimer());
    EXPECT_EQ(storage.cookieCleanerDelta(), WebStorage::kCookieCleanerNudgeDelta);
    auto* root = topOf(window.viewController(Column::Primary));
    for (auto& item : root->navigationItem().leftBarButtonItems())
        item->tap();
    m_driver->settle();
    EXPECT_EQ(m_presenter->presentedViewController(), nullptr);
    EXPECT_EQ(m_closings, 1);
    EXPECT_FALSE(storage.hasDataUpdateTimer());
    // Releases the screens that are still held, which is the moment when a second call of the
    // handler would show as a count of 2.
    m_driver.reset();
    EXPECT_EQ(m_closings, 1) << "the other root list, released later, finds the box empty";
}

TEST_F(SettingsWindow, AWindowWithoutAUserLeavesTheTimersAlone)
{
    auto& storage = LoadingStores::shared().webStorage(m_user);
    // Started by hand so that there is something to lose: if closing the window stopped timers
    // regardless of the user, the last expectation would fail.
    storage.startDataUpdateTimer();
    m_driver.emplace(m_presenter);
    auto window = SettingsRootViewController::present(*m_presenter, nullptr, false, std::nullopt);
    m_driver->settle();
    EXPECT_TRUE(topOf(window->viewController(Column::Primary))->sections().empty());
    window->dismiss(false);
    m_driver->settle();
    EXPECT_TRUE(storage.hasDataUpdateTimer());
}

// The window is asked to appear over m_presenter, which already presents a sheet, and has to end
// up presented by that sheet instead.
TEST_F(SettingsWindow, ItShowsOnTopOfWhatIsPresentedAlready)
{
    m_driver.emplace(m_presenter);
    auto sheet = std::make_shared<platform::ViewController>();
    m_presenter->present(sheet, false);
    auto window = SettingsRootViewController::present(*m_presenter, &m_user, false, std::nullopt);
    m_driver->settle();
    EXPECT_EQ(sheet->presentedViewController(), window.get());
}

TEST_F(SettingsWindow, ThePanelRunsItsDismissActionWheneverItLeavesTheDisplay)
{
    // The dismiss action belongs to the section, beside its rows, and this panel is opened by
    // open() in a plain stack without the settings window.
    writePanel("Actions", platform::Array { section(platform::Array { subPanelLink("Second") }, { { "dismissAction", "clearCookies" } }) });
    open("Actions", m_user);
    EXPECT_TRUE(m_services.deletions.empty());
    m_driver->tapRow("Second");
    // Comparing the whole list checks two things: clearCookies arrives as cookiesExceptKept, and
    // one push runs it exactly once.
    EXPECT_EQ(m_services.deletions, (std::vector { WebsiteDataDeletion::cookiesExceptKept })) << "covered by a pushed panel";
}

} // namespace

} // namespace vu::test
