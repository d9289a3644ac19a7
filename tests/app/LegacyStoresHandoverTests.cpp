// The launch's hand-over of old dark-mode rules and trust decisions that a conversion of the
// settings kept for want of their stores: done once nothing is kept, so later launches read no
// user's settings for it, and done again whenever something brings kept rules back. A restart
// that finds nothing to hand over writes none of the stores.

#include "app/ShellWindowTest.h"

#include "app/LaunchSettings.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "models/siterules/DarkModeManager.h"
#include "users/Settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

namespace vu::test {

namespace {

    class LegacyStoresHandoverTest : public ShellWindowTest {
    protected:
        // The windows a launch opened keep its delegate: they close before it goes, not in the
        // shell's own tear-down after this fixture's members are gone.
        ~LegacyStoresHandoverTest() override { platform::Application::shared().reset(); }

        // An old list of dark-mode rules with one rule, as the older generation stored it.
        static platform::Dictionary oldRule(const std::string& host, int mode)
        {
            return { { "darkModeFilters",
                platform::Array { platform::Dictionary { { "filter", "*://" + host + "/*" }, { "type", mode } } } } };
        }
        static void writeSettingsFile(const std::filesystem::path& file, const platform::Dictionary& values)
        {
            std::filesystem::create_directories(file.parent_path());
            ASSERT_TRUE(platform::writePropertyListFile(file, values));
        }
        static int darkMode(User& user, const std::string& host)
        {
            return user.darkModes().modeForURL(*platform::URL::create("https://" + host + "/"));
        }
        bool readsAnySettings()
        {
            bool reads = false;
            manager().forEachUser([&](User& user) { reads = reads || user.hasSettings(); });
            return reads;
        }

        // Ends the app's run, either after its stores' save timers or before them (a quit at once
        // writes nothing that waits), and launches it again.
        void relaunch(bool quitsAtOnce)
        {
            endRun(quitsAtOnce);
            launch();
        }
        void endRun(bool quitsAtOnce)
        {
            if (!quitsAtOnce)
                runSaveTimers();
            platform::Application::shared().reset();
            UserManager::resetShared();
        }
        void runSaveTimers()
        {
            m_clock.advance(platform::RunLoop::Duration(10));
            settle();
        }
        // Users as they are on disk, and the delegate's launch step.
        void launch()
        {
            m_launch = std::make_unique<AppDelegate>(AppDelegate::Configuration { .paneFactory = paneFactory() });
            platform::Application::shared().setDelegate(m_launch.get());
            ASSERT_TRUE(m_launch->didFinishLaunching(platform::Application::shared()));
        }

        // The files under the data root. Each gets a write time long past, which any write
        // replaces (the file system's clock is too coarse to tell two writes of one run apart).
        std::vector<std::filesystem::path> backdateFiles(std::filesystem::file_time_type past)
        {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.path())) {
                if (entry.is_regular_file()) {
                    std::filesystem::last_write_time(entry.path(), past);
                    files.push_back(entry.path());
                }
            }
            return files;
        }

        std::unique_ptr<AppDelegate> m_launch;
    };

} // namespace

TEST_F(LegacyStoresHandoverTest, ALaunchHandsOverOnlyWhileSomethingIsKept)
{
    auto annID = addCustomUser("Ann").id();
    auto ann = [&]() -> User& { return *manager().user(annID); };
    auto guest = [&]() -> User& { return manager().guestUser(); };
    // A setting that only a reset of every setting takes away again.
    auto setScrollbarAndReset = [&] {
        ann().settings().setValue(platform::Value(std::int64_t(2)), "hasScrollbar");
        storeResetSwitches({ .resetAllSettings = true });
    };
    auto importOldRule = [&](const std::string& host, int mode) {
        auto values = oldRule(host, mode);
        auto data = platform::serializePropertyList(platform::Value(values));
        ASSERT_TRUE(data);
        ASSERT_TRUE(ann().settings().importSettings(&*data, "Settings.plist"));
    };

    struct Launch {
        const char* name;
        std::function<void()> runBefore; // what happens in the app's run before the launch
        bool quitsAtOnce;
        bool readsSettings;
        std::function<User&()> user;
        std::string host;
        int mode; // what that user's dark modes give the host after the launch
    };
    const Launch launches[] {
        { "first launch: the conversion hands over the older generation's rules",
            [&] {
                auto values = oldRule("one.example", 3);
                values.insert_or_assign("serverTrustExceptions", platform::Dictionary { { "one.example", false } });
                writeSettingsFile(*ann().folderURL(Settings::kFileName), values);
            },
            false, true, ann, "one.example", 3 },
        // The first launch's run ends before any save timer: the rules were written all the same.
        { "next launch: nothing is kept", [] {}, true, false, ann, "one.example", 3 },
        { "an import brought an old rule back", [&] { importOldRule("two.example", 4); }, false, true, ann,
            "two.example", 4 },
        { "after that hand-over", [] {}, true, false, ann, "two.example", 4 },
        { "a reset of every setting meets the rule handed over",
            [&] {
                importOldRule("three.example", 2);
                setScrollbarAndReset();
            },
            false, true, ann, "three.example", 2 },
        // The reset reads every user's settings itself.
        { "a reset with nothing kept", setScrollbarAndReset, false, true, ann, "three.example", 2 },
        { "after the resets", [] {}, false, false, ann, "three.example", 2 },
        { "the guest's saved defaults bring an old rule back",
            [&] {
                // As an older build left the guest: settings, and defaults that still keep a rule.
                auto file = *guest().folderURL(Settings::kFileName);
                writeSettingsFile(file, { { "hasScrollbar", std::int64_t(1) } });
                writeSettingsFile(
                    file.string() + "." + std::string(Settings::kDefaultsExtension), oldRule("four.example", 5));
                // The guest's next session starts from those defaults.
                guest().settings();
            },
            false, true, guest, "four.example", 5 },
    };
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.name);
        launch.runBefore();
        relaunch(launch.quitsAtOnce);

        EXPECT_EQ(readsAnySettings(), launch.readsSettings);
        EXPECT_EQ(darkMode(launch.user(), launch.host), launch.mode);
        EXPECT_TRUE(launch.user().settings().legacyValue("darkModeFilters").isNull());
        EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(kResetAllSettingsKey));
        EXPECT_NE(ann().settings().valueForKey("hasScrollbar"), platform::Value(std::int64_t(2))) << "not reset";
    }
    EXPECT_TRUE(ann().serverTrusts().storedTrust("one.example"));
    platform::Application::shared().setDelegate(&m_delegate);
}

TEST_F(LegacyStoresHandoverTest, ARestartThatChangesNothingWritesNoStore)
{
    addCustomUser("Ann");
    // The first run writes what its launch sets up and converts, and what its quit saves.
    relaunch(false);
    openWindow();
    endRun(false);
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    auto files = backdateFiles(past);
    ASSERT_FALSE(files.empty());

    launch();
    openWindow();
    runSaveTimers();

    // The login of the window's user records its time, which later launches read.
    const auto userRecord = *manager().adminUser().folderURL(User::kRecordFileName);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.path())) {
        if (entry.is_regular_file() && entry.path() != userRecord)
            EXPECT_TRUE(entry.last_write_time() == past) << entry.path() << " was written by the restart";
    }
    EXPECT_TRUE(std::filesystem::last_write_time(userRecord) != past) << "no login was recorded";
    platform::Application::shared().setDelegate(&m_delegate);
}

} // namespace vu::test
