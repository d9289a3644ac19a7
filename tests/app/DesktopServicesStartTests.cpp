// The browser as a person starts it, on a desktop whose services hold back: a keyring that is
// locked and whose unlock prompt is never answered, one that never opens a session, one that
// refuses to store, and a fingerprint reader that never answers. Fakes of them run on the test's
// private bus, which the browser takes for its session and system buses. Whatever they do, the
// window shows its page, on a fresh and on an existing data folder, and a termination signal ends
// the browser at once.

#ifdef VU_APP_EXECUTABLE

#include "platform/foundation/PropertyList.h"
#include "platform/net/support/TestServers.h"
#include "platform/security/Keychain.h"
#include "support/BrowserProcess.h"
#include "support/FakeFprintd.h"
#include "support/FakeSecretService.h"
#include "support/PrivateSessionBus.h"
#include "support/TimeScale.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace vu::test {

namespace {

    using Clock = std::chrono::steady_clock;

    // Far under what the start waited before on such a service: the keyring's calls ran into
    // D-Bus's 25 s time-out, the fingerprint reader's into its 10 s one.
    constexpr double kPageShownWithin = 8;
    constexpr double kQuitWithin = 1;

    struct HeldBackService {
        const char* name;
        std::optional<FakeSecretService::Behaviour> keyring;
        bool hasMuteFingerprintReader { false };
    };

    class DesktopServicesStartTest : public ::testing::TestWithParam<HeldBackService> {
    protected:
        static void SetUpTestSuite() { privateDesktopBus(); }

        void SetUp() override
        {
            if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
                GTEST_SKIP() << "the browser needs a display (run under xvfb-run)";
            ASSERT_TRUE(prepareReturningUsersFolder(m_root.path()));
            m_server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(kDrawnPage, "text/html; charset=utf-8");
            });
            m_server.server().Get("/drawn", [this](const httplib::Request&, httplib::Response& response) {
                m_drawn = true;
                response.set_content("", "text/plain");
            });
            m_server.start();
        }

        // The keychain's folder as the keyring's items name it.
        std::string keychainFolder() const
        {
            return std::filesystem::absolute(m_root / "Library").lexically_normal().string();
        }

        // Starts the browser on the page; how long it took to draw it (nothing when it never did),
        // and how long the termination signal then took to end it.
        struct Run {
            std::optional<double> pageShown;
            std::optional<double> quit;
        };
        Run run()
        {
            Run result;
            m_drawn = false;
            auto started = Clock::now();
            BrowserProcess browser({ VU_APP_EXECUTABLE, "--data-root", m_root.path().string(), m_server.url("/page") });
            if (!browser.isStarted())
                return result;
            if (runUntil([&] { return m_drawn.load() || browser.hasEnded(); }, 4 * kPageShownWithin) && m_drawn)
                result.pageShown = std::chrono::duration<double>(Clock::now() - started).count();
            auto signalled = Clock::now();
            browser.terminate();
            if (runUntil([&] { return browser.hasEnded(); }, 10))
                result.quit = std::chrono::duration<double>(Clock::now() - signalled).count();
            return result;
        }

        // What the first run left, and what a person may have set since: a keychain file (of an
        // earlier version, or of a run whose keyring took nothing), which a start moves into the
        // keyring; with the fingerprint reader, the administrator unlocking with a finger or the app
        // password (the window's login of the last run comes back, so the page shows).
        void prepareExistingFolder(const HeldBackService& service)
        {
            if (!std::filesystem::exists(m_root / "Library" / platform::Keychain::kItemsFileName)) {
                platform::Keychain file(m_root / "Library");
                ASSERT_TRUE(file.add({ platform::KeychainItemClass::GenericPassword, "UserData", "keychain-earlier",
                    "UserData", "afterFirstUnlock", platform::Data { 'x' } }));
            }
            if (!service.hasMuteFingerprintReader)
                return;
            auto recordFile = m_root / "Documents/.Users/admin/user.plist";
            auto record = platform::readPropertyListFile(recordFile);
            ASSERT_TRUE(record && record->isDictionary());
            auto changed = *record->dictionary();
            changed.insert_or_assign("authenticationMethod", 3);
            changed.insert_or_assign("isPasswordProtected", true);
            ASSERT_TRUE(platform::writePropertyListFile(recordFile, platform::Value(changed)));
        }

        TemporaryFolder m_root;
        TestHTTPServer m_server;
        std::atomic<bool> m_drawn { false };
    };

} // namespace

TEST_P(DesktopServicesStartTest, TheWindowShowsItsPageAndTheBrowserQuitsAtOnce)
{
    auto& service = GetParam();
    std::unique_ptr<FakeSecretService> keyring;
    if (service.keyring) {
        keyring = std::make_unique<FakeSecretService>(*service.keyring);
        ASSERT_TRUE(keyring->isReady());
        // What an earlier installation on this data folder left in the keyring.
        keyring->addItem({ { { "xdg:schema", "org.vureduvaraz.Keychain" }, { "dataFolder", keychainFolder() },
                               { "class", "genp" }, { "service", "UserData" }, { "account", "keychain-admin" },
                               { "label", "UserData" }, { "accessibility", "afterFirstUnlock" }, { "order", "0" } },
            "old" });
    }
    std::unique_ptr<FakeFprintd> reader;
    if (service.hasMuteFingerprintReader)
        reader = std::make_unique<FakeFprintd>(FakeFprintd::Script { .isMute = true });

    for (auto* folder : { "a fresh data folder", "an existing data folder" }) {
        SCOPED_TRACE(folder);
        if (folder != std::string_view("a fresh data folder"))
            prepareExistingFolder(service);
        int unlocksBefore = keyring ? keyring->callCount("Unlock") : 0;
        auto times = run();
        ASSERT_TRUE(times.pageShown) << "the page was never drawn";
        EXPECT_LT(*times.pageShown, kPageShownWithin * timeScale());
        ASSERT_TRUE(times.quit) << "the browser did not end on the termination signal";
        EXPECT_LT(*times.quit, kQuitWithin * timeScale());
        // The locked keyring is asked once a run to unlock the item an earlier installation left.
        if (keyring) {
            EXPECT_EQ(keyring->callCount("Unlock") - unlocksBefore, service.keyring->isLocked ? 1 : 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HeldBack, DesktopServicesStartTest,
    ::testing::Values(
        HeldBackService { "ALockedKeyringWhosePromptNeverCompletes",
            FakeSecretService::Behaviour { .isLocked = true, .promptAnswer = FakeSecretService::PromptAnswer::Never } },
        HeldBackService { "AKeyringThatNeverOpensASession", FakeSecretService::Behaviour { .opensSessions = false } },
        HeldBackService { "AKeyringThatRefusesToStore", FakeSecretService::Behaviour { .storesAllowed = 0 } },
        HeldBackService { "AMuteFingerprintReader", std::nullopt, true }),
    [](const ::testing::TestParamInfo<HeldBackService>& info) { return std::string(info.param.name); });

} // namespace vu::test

#endif
