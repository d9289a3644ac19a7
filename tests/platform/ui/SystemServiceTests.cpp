/*
 * Drives the platform's scene lifecycle, images, pasteboard and item providers through their
 * public calls and checks what callers can observe. The scene tests work on the process-wide
 * application: their fixture installs a recording delegate, whose scene delegates append callbacks
 * to one shared log, and resets the application after each test. The missing-symbol list and the
 * general pasteboard are also shared between tests, so those tests restore the list or compare
 * against a starting count. Tests that need real files write them into a temporary folder.
 */
#include "support/TemporaryFolder.h"

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SymbolTable.h"
#include "platform/ui/TypeIdentifier.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Holds a reference to the application delegate's log, so that delegate must outlive the scene
// delegates it makes. Callbacks of several scenes land in one vector, in the order they happen.
struct RecordingScene : SceneDelegate {
    std::vector<std::string>& log;
    explicit RecordingScene(std::vector<std::string>& log)
        : log(log)
    {
    }
    void sceneWillConnect(WindowScene&, SceneSession&, const SceneConnectionOptions& options) override
    {
        // The number of activities is logged so a test can tell a plain connection ("connect 0")
        // from one asked for with an activity ("connect 1").
        log.push_back("connect " + std::to_string(options.userActivities.size()));
    }
    void sceneWillEnterForeground(WindowScene&) override { log.push_back("foreground"); }
    void sceneDidBecomeActive(WindowScene&) override { log.push_back("active"); }
    void sceneWillResignActive(WindowScene&) override { log.push_back("inactive"); }
    void sceneDidEnterBackground(WindowScene&) override { log.push_back("background"); }
    void sceneDidDisconnect(WindowScene&) override { log.push_back("disconnect"); }
    std::optional<UserActivity> stateRestorationActivity(WindowScene&) override
    {
        // The type serves as a marker: the test looks for it in the session once the scene is
        // gone.
        return UserActivity { .activityType = "windowscene" };
    }
};

struct RecordingApp : ApplicationDelegate {
    std::vector<std::string> log;
    std::vector<std::string> discarded;
    std::unique_ptr<SceneDelegate> makeSceneDelegate(Application&, SceneSession&, const SceneConnectionOptions&) override
    {
        return std::make_unique<RecordingScene>(log);
    }
    void didDiscardSceneSessions(Application&, const std::vector<std::shared_ptr<SceneSession>>& sessions) override
    {
        // Identifiers are recorded rather than sessions, so the check needs no discarded session
        // to stay alive.
        for (auto& session : sessions)
            discarded.push_back(session->persistentIdentifier());
    }
};

struct Scenes : ::testing::Test {
    RecordingApp app;
    void SetUp() override { Application::shared().setDelegate(&app); }
    // GoogleTest runs this before it destroys the fixture, so the delegate still exists while the
    // application resets.
    void TearDown() override { Application::shared().reset(); }
};

TEST_F(Scenes, AWindowConnectsComesForwardAndKeepsItsSessionAcrossDisconnection)
{
    auto& scene = Application::shared().connectScene();
    EXPECT_EQ(app.log, (std::vector<std::string> { "connect 0", "foreground", "active" }));
    // Taken before the disconnection because the session is what survives it: it carries the
    // restoration activity and is handed back to reconnect under the same identifier.
    auto session = scene.sharedSession();
    auto& window = scene.makeWindow();
    window.makeKeyAndVisible();
    EXPECT_EQ(Application::shared().keyWindow(), &window);

    // Drops the connection entries so the next comparison covers the disconnection alone.
    app.log.clear();
    Application::shared().disconnectScene(scene);
    EXPECT_EQ(app.log, (std::vector<std::string> { "inactive", "background", "disconnect" }));
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
    ASSERT_TRUE(session->stateRestorationActivity());
    EXPECT_EQ(session->stateRestorationActivity()->activityType, "windowscene");

    auto& again = Application::shared().connectScene({}, session);
    EXPECT_EQ(again.session().persistentIdentifier(), session->persistentIdentifier());
    EXPECT_TRUE(app.discarded.empty());
}

TEST_F(Scenes, SeveralWindowsAtOnceAndClosingOneForGoodDiscardsItsSession)
{
    auto& first = Application::shared().connectScene();
    auto& second = Application::shared().requestSceneSessionActivation(nullptr, UserActivity { .activityType = "browsing" });
    EXPECT_EQ(Application::shared().connectedScenes().size(), 2u);
    // The first scene logged entries 0 to 2 (connect, foreground, active), so entry 3 is the
    // second scene's connection, with its one activity.
    EXPECT_EQ(app.log[3], "connect 1");
    // Copied now, because the second scene must not be used once its session is destroyed.
    auto identifier = second.session().persistentIdentifier();
    EXPECT_NE(identifier, first.session().persistentIdentifier());

    Application::shared().requestSceneSessionDestruction(second.session());
    EXPECT_EQ(Application::shared().connectedScenes(), (std::vector<WindowScene*> { &first }));
    EXPECT_EQ(app.discarded, (std::vector<std::string> { identifier }));
    EXPECT_EQ(Application::shared().openSessions().size(), 1u);
}

// A quit by signal leaves the scenes connected for the next start: the application's own end
// closes their windows, and the key window is let go once. Let go a second time, the window's
// record goes while something still refers to it (here a watcher of the window), which the
// sanitizers' build reports as a use after free: the process then ends with another status.
TEST_F(Scenes, TheApplicationsEndClosesItsConnectedWindowsAndLetsTheKeyWindowGoOnce)
{
    // The destructor runs in a child process, so the parent keeps a working application for the
    // tests that follow.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto& scene = Application::shared().connectScene();
        auto& window = scene.makeWindow();
        window.makeKeyAndVisible();
        bool wasKey = Application::shared().keyWindow() == &window;
        // A weak pointer sees whether the window was released without keeping it alive itself.
        std::weak_ptr<Window> watcher = scene.windows().front();
        // Ends the shared object's lifetime by hand, so nothing after this may use the
        // application; whether the window was key is read beforehand for that reason.
        Application::shared().~Application();
        bool closed = watcher.expired();
        watcher.reset();
        // Leaves without running static destructors, which could destroy the application a second
        // time, and without returning into the test runner.
        _exit(wasKey && closed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails here too, since it has not exited normally.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(Images, FileImagesKnowTheirSizeAndOtherFilesAreRefused)
{
    vu::test::TemporaryFolder folder;
    // Signature, header chunk start, then big-endian width and height: 0x012c is 300 and 0x64 is
    // 100. The explicit lengths keep the zero bytes, at which a plain literal would end. No pixel
    // data follows, so the size has to come from the header.
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) + std::string("\0\0\x01\x2c\0\0\0\x64", 8);
    ASSERT_TRUE(vu::test::writeFile(folder / "icon.png", png));
    // Carries the same extension as the real picture, so only its content can get it refused.
    ASSERT_TRUE(vu::test::writeFile(folder / "notes.png", "plain text"));

    auto image = Image::fromFile(folder / "icon.png");
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)->size(), (Size { 300, 100 }));
    EXPECT_EQ((*image)->name(), "icon.png");
    EXPECT_FALSE(Image::fromFile(folder / "notes.png"));
    EXPECT_FALSE(Image::fromFile(folder / "missing.png"));
}

TEST(Images, SymbolsCanBeMissingSoCallersFallBack)
{
    EXPECT_TRUE(Image::systemImage("chevron.up.chevron.down"));
    Image::setMissingSystemSymbols({ "checklist" });
    EXPECT_FALSE(Image::systemImage("checklist"));
    // Each call replaces the list for the whole process; left in place, it would hide the symbol
    // from later tests.
    Image::setMissingSystemSymbols({});
    EXPECT_TRUE(Image::systemImage("checklist"));
    EXPECT_FALSE(Image::systemImage("Not A Symbol"));
}

// A symbol configured with a point size is drawn at that size (the private tab's lock asks for
// 180 points); a point size of 0 keeps the size it had, and a picture is no symbol to configure.
TEST(Images, ASymbolsPointSizeIsTheSizeItIsDrawnAt)
{
    auto lock = Image::systemImage("lock");
    ASSERT_TRUE(lock);
    auto large = lock->withSymbolConfiguration(180, 0, Image::SymbolScale::Default);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), (Size { 180, 180 }));
    EXPECT_EQ(large->symbolPointSize(), 180);
    EXPECT_EQ(lock->size(), (Size { 20, 20 })) << "the original keeps its size";
    // Size 0 keeps 20 by 20 even with the large scale, while the weight is still taken over.
    auto weighted = lock->withSymbolConfiguration(0, 7, Image::SymbolScale::Large);
    ASSERT_TRUE(weighted);
    EXPECT_EQ(weighted->size(), lock->size());
    EXPECT_EQ(weighted->symbolWeight(), 7);
    EXPECT_FALSE(Image::drawn({ 10, 10 })->withSymbolConfiguration(30, 0, Image::SymbolScale::Default));
}

// The tab counter's and the tab groups' squares, which no icon theme has, are drawn with a label.
TEST(Images, ShortLabelledSquaresAreSymbolsWithoutAThemeIcon)
{
    struct Case {
        std::string_view name;
        // An empty label differs from none: "square" is a symbol with nothing written in it,
        // "100.square" is no symbol.
        std::optional<std::string> label;
    };
    // The characters '/', ':', '`' and '{' stand directly before and after '0' to '9' and 'a' to
    // 'z' in ASCII, so they catch a range check that is off by one.
    for (auto& [name, label] : std::vector<Case> { { "square", "" }, { "1.square", "1" }, { "09.square", "09" },
             { "50.square", "50" }, { "a.square", "a" }, { "z.square", "z" }, { "dot.square", "•" }, { "100.square", {} },
             { "1a.square", {} }, { "/.square", {} }, { ":.square", {} }, { "`.square", {} }, { "{.square", {} },
             { "A.square", {} }, { "ab.square", {} }, { ".square", {} }, { "square.2", {} }, { "2.squares", {} } }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(squareSymbolLabel(name), label);
        auto symbol = Image::systemImage(name);
        EXPECT_EQ(bool(symbol), label.has_value());
        if (symbol)
            EXPECT_EQ(symbol->iconName(), "") << "drawn, not the theme's";
    }
    // A square the theme draws keeps its icon.
    auto bell = Image::systemImage("bell.square");
    // Ends in ".square" as well, but "bell" is no short label, so the lookup has to reach the
    // theme's icon.
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->iconName(), "preferences-system-notifications-symbolic");
}

TEST(PasteboardContents, ACopiedURLAlsoReadsAsTextAndEveryChangeCounts)
{
    auto& pasteboard = Pasteboard::general();
    // The pasteboard is shared, so its count may start anywhere; setting the URL, setting the text
    // and clearing add one each, hence the 3 below.
    int before = pasteboard.changeCount();
    pasteboard.setURL("https://example.com/");
    EXPECT_EQ(pasteboard.url(), "https://example.com/");
    EXPECT_EQ(pasteboard.string(), "https://example.com/");
    pasteboard.setString("words");
    // Setting text replaces the contents, so the earlier URL is gone.
    EXPECT_FALSE(pasteboard.hasURLs());
    pasteboard.clear();
    EXPECT_FALSE(pasteboard.hasStrings());
    EXPECT_EQ(pasteboard.changeCount(), before + 3);
}

TEST(ItemProviders, LoadByConformingTypeAndFailForOthers)
{
    auto provider = ItemProvider::withURL("file:///tmp/a.txt");
    EXPECT_TRUE(provider->hasItemConformingTo(kTypeURL));
    EXPECT_TRUE(provider->hasItemConformingTo(kTypeData));
    EXPECT_FALSE(provider->hasItemConformingTo(kTypePlainText));
    std::optional<std::string> loaded;
    // The handler writes to locals that are read right after the call, so it has to run before the
    // call returns. A failed assertion leaves just the handler, and the comparison below then
    // fails on the unset value.
    provider->loadDataRepresentation(kTypeURL, [&](Expected<Data> data) {
        ASSERT_TRUE(data);
        loaded = std::string(data->begin(), data->end());
    });
    EXPECT_EQ(loaded, "file:///tmp/a.txt");
    bool failed = false;
    // The handler must be called for a type that cannot be loaded too: if it were not, the flag
    // would stay false and the test would fail.
    provider->loadDataRepresentation(kTypeImage, [&](Expected<Data> data) { failed = !data; });
    EXPECT_TRUE(failed);

    vu::test::TemporaryFolder folder;
    ASSERT_TRUE(vu::test::writeFile(folder / "notes.txt", "hello"));
    auto file = ItemProvider::withContentsOf(folder / "notes.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->suggestedName(), "notes.txt");
    EXPECT_EQ(file->registeredTypeIdentifiers(), (std::vector<std::string> { std::string(kTypePlainText) }));
    EXPECT_FALSE(ItemProvider::withContentsOf(folder / "missing.txt"));
}

} // namespace
