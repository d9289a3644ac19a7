/*
 * Exercises a GTKApplication through what reaches it from outside: requests handed over by a
 * second process, closes from the window system, and the desktop's session manager. A typical test
 * creates the primary instance in this process, runs the app's executable against the same data
 * root, and turns the run loop until a handler or the scene delegate has recorded the request. The
 * suite shares one private session bus. The tests that open windows or touch the idle timer also
 * share platform::Application::shared(), so they finish by resetting it. They skip themselves when
 * there is no display.
 */
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FilePickerViewController.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/Window.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "platform/ui/gtk/GTKWindowPresenter.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"
#include "support/SessionBusService.h"
#include "support/TemporaryFolder.h"
#include "X11TestDisplay.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. runApp passes it on so that the child sees this
// process's environment, which is where D-Bus and X11 clients look for their bus and display.
extern char** environ;

namespace {

using platform::GTKApplication;

// The desktop's session manager, which keeps the screen on while an application holds an
// inhibition of it and lets it go dark again once the application gives back its cookie.
class FakeSessionManager {
public:
    // One Inhibit call as it arrived, together with the cookie given in reply, so that a test can
    // match a later Uninhibit to it.
    struct Inhibition {
        std::string application;
        std::string reason;
        std::uint32_t flags;
        std::uint32_t cookie;
    };

    // The handler captures this, so the object must stay where it was constructed for as long as
    // the service may call it.
    FakeSessionManager()
        : m_service("org.gnome.SessionManager", "/org/gnome/SessionManager", kIntrospection,
              [this](std::string_view method, GVariant* parameters) { return answer(method, parameters); })
    {
    }

    // Copies the list inside the service's locked(), so a test examines a snapshot and not the
    // vector that answer() appends to. released() works the same way.
    std::vector<Inhibition> inhibitions()
    {
        return m_service.locked([this] { return m_inhibitions; });
    }
    std::vector<std::uint32_t> released()
    {
        return m_service.locked([this] { return m_released; });
    }

private:
    // The argument types here must agree with the GVariant formats in answer(): Inhibit takes
    // string, uint32, string, uint32 and returns a uint32, and Uninhibit takes a single uint32.
    static constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

    // Inhibit is matched by name and whatever else arrives is read as Uninhibit, so a further
    // method in the introspection data would need a branch of its own. Uninhibit has no out
    // argument, hence the null return.
    GVariant* answer(std::string_view method, GVariant* parameters)
    {
        if (method == "Inhibit") {
            const gchar *application, *reason;
            std::uint32_t window, flags;
            // The & in the format borrows the strings from parameters without copying. They must
            // not be freed, and they are copied into std::string below while the variant is still
            // alive.
            g_variant_get(parameters, "(&su&su)", &application, &window, &reason, &flags);
            // Entries are not erased on release, so the size keeps growing and each cookie is
            // unique: the first inhibition gets 70, the second 71.
            auto cookie = static_cast<std::uint32_t>(m_inhibitions.size() + 70);
            m_inhibitions.push_back({ application, reason, flags, cookie });
            return g_variant_new("(u)", cookie);
        }
        std::uint32_t cookie = 0;
        g_variant_get(parameters, "(u)", &cookie);
        m_released.push_back(cookie);
        return nullptr;
    }

    std::vector<Inhibition> m_inhibitions;
    std::vector<std::uint32_t> m_released;
    // Declared last so that it is constructed after the vectors its handler writes to and
    // destroyed before them.
    vu::test::SessionBusService m_service;
};

// A private session bus for the suite, so no instance of the machine's desktop answers.
class GTKApplicationTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, without a fixture object, which is why s_bus
    // is static.
    static void SetUpTestSuite() { s_bus = vu::test::startPrivateSessionBus(); }
    static void TearDownTestSuite() { vu::test::stopPrivateSessionBus(s_bus); }

    // The hand-over depends on both processes arriving at the same identifier. The child derives
    // its own from the --data-root it is given, so the tests start from that same folder.
    static std::string identifierFor(const vu::test::TemporaryFolder& root)
    {
        return GTKApplication::applicationIdentifier(platform::Bundle::bundleIdentifier(), root.path());
    }

    // Runs the app's executable for the data root as a person would, and waits for it to end.
    static int runApp(const std::filesystem::path& root, std::vector<std::string> arguments)
    {
        std::vector<std::string> all { VU_APP_EXECUTABLE, "--data-root", root.string() };
        all.insert(all.end(), arguments.begin(), arguments.end());
        // Holds pointers into the strings of all, so that vector must not change between here and
        // the spawn. The list ends with the null pointer that posix_spawn requires.
        std::vector<char*> argv;
        for (auto& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn returns an error number directly, with 0 for success. The -1 returned here
        // cannot be mistaken for an exit status, which lies between 0 and 255.
        if (posix_spawn(&pid, VU_APP_EXECUTABLE, nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        // This process answers the other's questions while it registers.
        int status = 0;
        // WNOHANG makes waitpid return 0 at once while the child is running, so the run loop keeps
        // turning between checks. A blocking wait would leave the child waiting for an answer from
        // a process that is itself waiting for the child.
        vu::test::runUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (WIFSIGNALED(status))
            ADD_FAILURE() << "the app ended by signal " << WTERMSIG(status);
        // An end by signal gives -1 here in addition to the failure recorded above, so a caller
        // expecting 0 fails as well.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static inline GTestDBus* s_bus { nullptr };
};

// Keeps one primary instance alive and runs the executable against it several times. A run with
// URLs must end up in the open handler, a run without them in the activate handler, and the child
// must exit with 0 each time.
TEST_F(GTKApplicationTest, ASecondProcessHandsItsURLToTheFirstAndEnds)
{
    vu::test::TemporaryFolder root;
    auto first = GTKApplication::create(identifierFor(root));
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ((*first)->role(), GTKApplication::Role::Primary);
    std::vector<std::string> opened;
    int activations = 0;
    (*first)->setOpenHandler([&](const std::vector<std::string>& urls) { opened.insert(opened.end(), urls.begin(), urls.end()); });
    (*first)->setActivateHandler([&] { ++activations; });

    EXPECT_EQ(runApp(root.path(), { "https://example.org/handed?x=1" }), 0);
    // The child's exit does not prove that its request has been handled here, so the test waits
    // for the handler's effect before comparing.
    ASSERT_TRUE(vu::test::runUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string> { "https://example.org/handed?x=1" });
    EXPECT_EQ(runApp(root.path(), {}), 0);
    ASSERT_TRUE(vu::test::runUntil([&] { return activations == 1; }));
    // The folder named with a trailing slash, as shell completion types it, is the same profile.
    EXPECT_EQ(runApp(root.path().string() + "/", { "https://example.org/slash" }), 0);
    ASSERT_TRUE(vu::test::runUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.back(), "https://example.org/slash");
    // Several URLs go over as one set, in the order given.
    EXPECT_EQ(runApp(root.path(), { "https://example.org/one", "example.org/two" }), 0);
    ASSERT_TRUE(vu::test::runUntil([&] { return opened.size() == 4; }));
    EXPECT_EQ(std::vector(opened.begin() + 2, opened.end()),
        (std::vector<std::string> { "https://example.org/one", "https://example.org/two" }));

    // Another data root is another profile, with an instance of its own.
    vu::test::TemporaryFolder otherRoot;
    EXPECT_NE(identifierFor(otherRoot), identifierFor(root));
    // Created while the first instance is still alive. Both can be primary because their
    // identifiers differ.
    auto other = GTKApplication::create(identifierFor(otherRoot));
    ASSERT_TRUE(other);
    EXPECT_EQ((*other)->role(), GTKApplication::Role::Primary);
}

// Compares identifiers without registering an instance. The identifier has to follow the directory
// and not the spelling of its path, otherwise two processes could each be primary over the same
// data.
TEST_F(GTKApplicationTest, EveryPathThatNamesTheDataRootNamesOneInstance)
{
    vu::test::TemporaryFolder folder;
    auto root = folder / "profile";
    // The directory is really created, so that the symlink and the ".." spelling below have
    // something on disk to resolve to.
    std::filesystem::create_directory(root);
    std::filesystem::create_directory_symlink(root, folder / "link");
    auto identifier = [](const std::filesystem::path& path) {
        return GTKApplication::applicationIdentifier(platform::Bundle::bundleIdentifier(), path);
    };
    for (const auto& path : { std::filesystem::path(root.string() + "/"), root / ".", folder / "link",
             folder / "link" / "", root / ".." / "profile" })
        EXPECT_EQ(identifier(path), identifier(root)) << path;
    // This directory is not created, so the line also covers a data root that does not exist yet:
    // it still gets an identifier, and a different one.
    EXPECT_NE(identifier(folder / "other"), identifier(root));
}

struct GTKApplicationScene : platform::SceneDelegate {
    // Refers to the log of the GTKApplicationDelegate that made the scene, so that delegate must
    // outlive its scenes. Sharing one vector also keeps the order of events across scenes.
    std::vector<std::string>& log;
    explicit GTKApplicationScene(std::vector<std::string>& log)
        : log(log)
    {
    }
    void sceneWillConnect(platform::WindowScene& scene, platform::SceneSession&, const platform::SceneConnectionOptions& options) override
    {
        // The tests reach the native window through windows().front(), so a scene must have a
        // window as soon as it is connected.
        scene.makeWindow().makeKeyAndVisible();
        // The number is the count of URLs the scene was opened with: a scene started by a plain
        // activation logs "connect 0".
        log.push_back("connect " + std::to_string(options.urlContexts.size()));
    }
    void openURLContexts(platform::WindowScene&, const std::vector<platform::OpenURLContext>& contexts) override
    {
        for (auto& context : contexts)
            log.push_back("open " + context.url);
    }
    void performActionForShortcutItem(platform::WindowScene&, const platform::ShortcutItem& item, std::function<void(bool)> completion) override
    {
        log.push_back("quick action " + item.type);
        // Reports the action as handled.
        completion(true);
    }
};

struct GTKApplicationDelegate : platform::ApplicationDelegate {
    std::vector<std::string> log;
    std::vector<std::string> discarded;
    std::unique_ptr<platform::SceneDelegate> makeSceneDelegate(
        platform::Application&, platform::SceneSession&, const platform::SceneConnectionOptions&) override
    {
        return std::make_unique<GTKApplicationScene>(log);
    }
    // Keeps identifiers instead of sessions, so the record does not prolong the life of a
    // discarded session.
    void didDiscardSceneSessions(platform::Application&, const std::vector<std::shared_ptr<platform::SceneSession>>& sessions) override
    {
        for (auto& session : sessions)
            discarded.push_back(session->persistentIdentifier());
    }
};

// The first half sends three requests from other processes and reads them back from the delegate's
// log. The second half opens another window and closes both, one after the other, to compare what
// becomes of their sessions.
TEST_F(GTKApplicationTest, HandedOverURLsReachTheKeyWindowAndClosingWindowsDiscardsAllButTheLast)
{
    if (!gtk_init_check())
        GTEST_SKIP() << "GTK needs a display (run under xvfb-run)";
    vu::test::TemporaryFolder root;
    auto instance = GTKApplication::create(identifierFor(root));
    ASSERT_TRUE(instance);
    GTKApplicationDelegate delegate;
    auto& application = platform::Application::shared();
    application.setDelegate(&delegate);
    (*instance)->routeToScenes(application);
    bool lastClosed = false;
    (*instance)->setLastWindowClosedHandler([&] { lastClosed = true; });

    // Asked for a window while none is open, the app opens one.
    EXPECT_EQ(runApp(root.path(), {}), 0);
    ASSERT_TRUE(vu::test::runUntil([&] { return application.connectedScenes().size() == 1; }));
    EXPECT_EQ(runApp(root.path(), { "https://example.org/a" }), 0);
    EXPECT_EQ(runApp(root.path(), { "--quick-action", "NewTab" }), 0);
    // The three entries are the connection from the first run, the URL from the second and the
    // quick action from the third. The later runs must reach the open window, because a new scene
    // would log another "connect".
    ASSERT_TRUE(vu::test::runUntil([&] { return delegate.log.size() == 3; }));
    EXPECT_EQ(delegate.log, (std::vector<std::string> { "connect 0", "open https://example.org/a", "quick action NewTab" }));

    // Closing one of two windows discards its session; closing the last keeps it.
    application.connectScene();
    (*instance)->presentScenes(application);
    auto scenes = application.connectedScenes();
    ASSERT_EQ(scenes.size(), 2u);
    // Takes the route of GTK's own close request and then lets the loop run until idle, so that
    // the scene and session counts are settled when the caller reads them. A failed ASSERT_TRUE
    // leaves just this lambda, not the test.
    auto closeWindowOf = [&](platform::WindowScene& scene) {
        auto* presenter = (*instance)->presenterFor(*scene.windows().front());
        ASSERT_TRUE(presenter);
        gtk_window_close(presenter->nativeWindow());
        platform::RunLoop::main().runUntilIdle();
    };
    closeWindowOf(*scenes[0]);
    EXPECT_EQ(application.connectedScenes().size(), 1u);
    EXPECT_EQ(delegate.discarded.size(), 1u);
    // Asks for the list again, since the first close changed it and scenes still holds the two
    // from before.
    closeWindowOf(*application.connectedScenes()[0]);
    EXPECT_TRUE(application.connectedScenes().empty());
    EXPECT_EQ(delegate.discarded.size(), 1u) << "the last window's session stays";
    EXPECT_TRUE(lastClosed);
    // The shared application outlives this test, whereas the delegate it was given is a local
    // variable here.
    application.reset();
}

// GTK lets a modal window alone take input, a window manager's close of the window under it
// among it. While a question waits (with its Cancel, without one, or the file chooser), that
// close still closes the browser's window, and that of the last one ends the app.
TEST_F(GTKApplicationTest, TheWindowManagersCloseOfTheLastWindowEndsTheAppWhileAQuestionWaits)
{
    if (!gtk_init_check())
        GTEST_SKIP() << "GTK needs a display (run under xvfb-run)";
    vu::test::TemporaryFolder root;
    auto instance = GTKApplication::create(identifierFor(root));
    ASSERT_TRUE(instance);
    GTKApplicationDelegate delegate;
    auto& application = platform::Application::shared();
    application.setDelegate(&delegate);
    (*instance)->routeToScenes(application);
    // A counter and not a flag, because one handler serves the three cases in turn and each must
    // add its own call.
    int lastClosed = 0;
    (*instance)->setLastWindowClosedHandler([&] { ++lastClosed; });

    // The callbacks are empty because the test leaves the chooser unanswered; what matters is that
    // its window is up when the close arrives.
    struct Picker : platform::FilePickerViewController {
        Picker()
            : FilePickerViewController(Mode::Open, { std::string(platform::kTypeHTML) })
        {
        }
        void didPick(const std::vector<std::filesystem::path>&) override { }
        void didCancel() override { }
    };
    // Both variants carry two actions and differ in the style of the second. With false it is a
    // Default action named "Later", so the question has no action that stands for dismissing it.
    auto alert = [](bool withCancel) {
        auto made = platform::AlertController::make("Log out", "Sure?", platform::AlertController::Style::Alert);
        made->addAction(platform::AlertAction::make("OK", platform::AlertAction::Style::Default));
        made->addAction(withCancel ? platform::AlertAction::make("Cancel", platform::AlertAction::Style::Cancel)
                                   : platform::AlertAction::make("Later", platform::AlertAction::Style::Default));
        return made;
    };
    struct Case {
        const char* name;
        std::shared_ptr<platform::ViewController> question;
    };
    // The program's visible windows besides the one.
    auto otherShownWindow = [](GtkWindow* besides) -> GtkWindow* {
        // GTK keeps ownership of this list, so it is not released here, unlike the items taken
        // from it.
        auto* windows = gtk_window_get_toplevels();
        GtkWindow* found = nullptr;
        for (guint index = 0; index < g_list_model_get_n_items(windows) && !found; ++index) {
            // Each item comes with a reference of its own, dropped at the end of the turn. The
            // pointer returned is therefore borrowed and valid only while GTK keeps the window.
            auto* window = GTK_WINDOW(g_list_model_get_item(windows, index));
            // With besides null nothing is excluded and any visible window counts, which is how
            // the last check of each case uses it.
            if (window != besides && gtk_widget_get_visible(GTK_WIDGET(window)))
                found = window;
            g_object_unref(window);
        }
        return found;
    };
    int index = 0;
    for (const auto& test : { Case { "a question with its Cancel", alert(true) }, Case { "a question without a Cancel", alert(false) },
             Case { "the file chooser", std::make_shared<Picker>() } }) {
        SCOPED_TRACE(test.name);
        // The case before closed its window, so this scene is the only one again and its close is
        // once more that of the last window.
        application.connectScene();
        ASSERT_EQ(application.connectedScenes().size(), 1u);
        auto& window = *application.connectedScenes().front()->windows().front();
        // An empty controller to ask the question from. It becomes the window's root before
        // presentScenes puts the window on the screen.
        auto asking = std::make_shared<platform::ViewController>();
        window.setRootViewController(asking);
        (*instance)->presentScenes(application);
        auto* presenter = (*instance)->presenterFor(window);
        ASSERT_TRUE(presenter);
        auto* native = presenter->nativeWindow();
        ASSERT_TRUE(asking->present(test.question));
        GtkWindow* question = nullptr;
        // Waits until the question is modal and realized, that is, has its native surface. A close
        // sent earlier could arrive before the question holds the input, and the case would prove
        // nothing.
        ASSERT_TRUE(vu::test::runUntil([&] {
            question = otherShownWindow(native);
            return question && gtk_window_get_modal(question) && gtk_widget_get_realized(GTK_WIDGET(question));
        }));
        // gtk_window_close would emit the close request directly and bypass the input that a modal
        // window holds back, so the close is sent from the window system's side.
        ASSERT_TRUE(vu::test::x11CloseAsAWindowManager(native));
        // One more call than the cases already finished: 1 after the first, 2 after the second, 3
        // after the file chooser.
        ASSERT_TRUE(vu::test::runUntil([&] { return lastClosed == index + 1; })) << "the window closed";
        EXPECT_TRUE(application.connectedScenes().empty());
        EXPECT_TRUE(vu::test::runUntil([&] { return !otherShownWindow(nullptr); })) << "the question went with it";
        ++index;
    }
    application.reset();
}

// Under a window manager that puts a frame around the window, the window comes back where the
// person left it, start after start: its frame stands where it stood, whether the manager tells
// how far its frames reach or leaves that to be found out.
TEST_F(GTKApplicationTest, TheWindowComesBackWhereItsFrameStoodUnderAReparentingWindowManager)
{
    if (!gtk_init_check())
        GTEST_SKIP() << "GTK needs a display (run under xvfb-run)";
    vu::test::TemporaryFolder root;
    auto instance = GTKApplication::create(identifierFor(root));
    ASSERT_TRUE(instance);
    GTKApplicationDelegate delegate;
    auto& application = platform::Application::shared();
    (*instance)->routeToScenes(application);
    bool lastClosed = false;
    (*instance)->setLastWindowClosedHandler([&] { lastClosed = true; });
    for (bool tellsExtents : { true, false }) {
        SCOPED_TRACE(tellsExtents ? "a manager that tells its frame's extents" : "a manager that tells nothing");
        // Set again in each round, since the round before ended with application.reset().
        application.setDelegate(&delegate);
        // A title bar 24 pixels high and thin borders, as a manager draws them.
        vu::test::X11ReparentingManager manager({ .left = 3, .right = 3, .top = 24, .bottom = 3 }, tellsExtents);
        // X lets one client at a time manage a screen's windows, so this fails where another
        // window manager is already running.
        ASSERT_TRUE(manager.isManaging()) << "the tests' display runs no window manager";

        // A start: the window shows in its frame, where the frame stood when it closed last.
        auto start = [&]() -> GtkWindow* {
            // The first start finds no open session and passes null for a new one. Later starts
            // pass the session kept from the last close, which carries the window's placement.
            auto sessions = application.openSessions();
            application.connectScene({}, sessions.empty() ? nullptr : sessions.front());
            (*instance)->presentScenes(application);
            auto scenes = application.connectedScenes();
            // A lambda that returns a value cannot use ASSERT, so a missing scene or presenter
            // becomes null and the caller asserts on it.
            auto* presenter = scenes.empty() ? nullptr : (*instance)->presenterFor(*scenes.front()->windows().front());
            return presenter ? presenter->nativeWindow() : nullptr;
        };
        auto framePlaceSettles = [&](GtkWindow* native, std::pair<int, int> place) {
            return vu::test::runUntil([&] {
                // The manager lives in this process and gets its turn through answer(), so the
                // waits that depend on it call it on each pass.
                manager.answer();
                // framePlace is empty while the window has no frame, and an empty optional is
                // unequal to any pair, so the wait simply goes on.
                return manager.framePlace(native) == place;
            });
        };
        auto closeAsAPerson = [&](GtkWindow* native) {
            // Cleared before the close, or the true left by the previous start would end the wait
            // below at once.
            lastClosed = false;
            ASSERT_TRUE(vu::test::x11CloseAsAWindowManager(native));
            ASSERT_TRUE(vu::test::runUntil([&] {
                manager.answer();
                return lastClosed;
            }));
        };

        auto* native = start();
        ASSERT_TRUE(native);
        // The frame has to exist before it can be moved.
        ASSERT_TRUE(vu::test::runUntil([&] {
            manager.answer();
            return manager.framePlace(native).has_value();
        })) << "the manager framed the window";
        ASSERT_TRUE(manager.moveFrame(native, 200, 150));
        closeAsAPerson(native);
        // Closing the last window keeps its session, and the placement is read from there.
        ASSERT_EQ(application.openSessions().size(), 1u);
        auto placement = application.openSessions().front()->windowPlacement();
        ASSERT_TRUE(placement && placement->origin);
        // With a left border of 3 and a title bar of 24 the window inside the frame stands at 203,
        // 174. If that were stored and the frame put there, the window would wander by 3 and 24 at
        // each start.
        EXPECT_EQ(*placement->origin, (platform::Point { 200, 150 })) << "the frame's corner is kept";

        // Two further starts, because an offset may show only once a restored place has been saved
        // and restored again. The trace says 2 and 3, as the start above was the first.
        for (int next = 0; next < 2; ++next) {
            SCOPED_TRACE("start " + std::to_string(next + 2));
            native = start();
            ASSERT_TRUE(native);
            EXPECT_TRUE(framePlaceSettles(native, { 200, 150 }))
                << "the frame stands at " << manager.framePlace(native).value_or(std::pair { -1, -1 }).first << ", "
                << manager.framePlace(native).value_or(std::pair { -1, -1 }).second;
            // Saves the place again, so the next start works from a restored position and not from
            // the one set by moveFrame.
            closeAsAPerson(native);
        }
        application.reset();
    }
}

// Follows two inhibitions through the fake session manager: one given back by enabling the timer,
// the other by destroying the application.
TEST_F(GTKApplicationTest, TheIdleTimerIsHeldOffThroughTheSessionManagerUntilTheCookieGoesBack)
{
    if (!gtk_init_check())
        GTEST_SKIP() << "GTK needs a display (run under xvfb-run)";
    // The session manager runs before the application starts, as on a desktop.
    FakeSessionManager manager;
    vu::test::TemporaryFolder root;
    auto instance = GTKApplication::create(identifierFor(root));
    ASSERT_TRUE(instance);
    auto& application = platform::Application::shared();
    (*instance)->routeToScenes(application);

    application.setIdleTimerDisabled(true);
    application.setIdleTimerDisabled(true);
    // Read without waiting, so the Inhibit call must be complete when setIdleTimerDisabled
    // returns. The releases further down are waited for.
    auto inhibitions = manager.inhibitions();
    ASSERT_EQ(inhibitions.size(), 1u) << "one inhibition while the timer stays disabled";
    EXPECT_EQ(inhibitions[0].application, identifierFor(root));
    // Equality, not a bit test: the application may hold off idling but must not block logout,
    // user switching or suspend along with it.
    EXPECT_EQ(inhibitions[0].flags, static_cast<std::uint32_t>(GTK_APPLICATION_INHIBIT_IDLE));
    EXPECT_FALSE(inhibitions[0].reason.empty());

    application.setIdleTimerDisabled(false);
    ASSERT_TRUE(vu::test::runUntil([&] { return !manager.released().empty(); }));
    // The cookie must be the one from the reply, here 70, as a session manager knows an inhibition
    // by nothing else.
    EXPECT_EQ(manager.released(), std::vector<std::uint32_t> { inhibitions[0].cookie });

    // Disabled again, and the application ends while it is: the inhibition ends with it.
    application.setIdleTimerDisabled(true);
    // Two, although the first is already released, because the fake keeps its whole history. The
    // new entry has cookie 71.
    ASSERT_EQ(manager.inhibitions().size(), 2u);
    // This reset() belongs to the smart pointer inside the result and destroys the GTKApplication.
    // The application.reset() below is a method of platform::Application.
    instance->reset();
    ASSERT_TRUE(vu::test::runUntil([&] { return manager.released().size() == 2; }));
    EXPECT_EQ(manager.released()[1], manager.inhibitions()[1].cookie);
    application.reset();
}

} // namespace
