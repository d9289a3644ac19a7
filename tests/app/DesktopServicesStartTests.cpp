// The browser as a person starts it, on a desktop whose services hold back: a keyring that is
// locked and whose unlock prompt is never answered, one that never opens a session, one that
// refuses to store, and a fingerprint reader that never answers. Fakes of them run on the test's
// private bus, which the browser takes for its session and system buses. Whatever they do, the
// window shows its page while the service still holds the browser's call, on a fresh and on an
// existing data folder, and a termination signal ends the browser cleanly while the call is held
// (how long each takes is bench/startup's keyring case).

#ifdef VU_APP_EXECUTABLE

#include "platform/foundation/PropertyList.h"
#include "platform/net/support/TestServers.h"
#include "platform/security/Keychain.h"
#include "support/BrowserProcess.h"
#include "support/FakeFprintd.h"
#include "support/FakeSecretService.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>

namespace vu::test {

namespace {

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

        // Starts the browser on the page and ends it with the termination signal: whether it drew
        // the page, whether the held-back service held more of the browser's calls then than before
        // the start, and whether the signal ended the browser cleanly.
        struct Run {
            bool isPageShown { false };
            bool wasCallHeld { false };
            bool hasQuitCleanly { false };
            std::string ending;
        };
        Run run(const std::function<int()>& heldCalls)
        {
            Run result;
            m_drawn = false;
            int heldBefore = heldCalls();
            BrowserProcess browser({ VU_APP_EXECUTABLE, "--data-root", m_root.path().string(), m_server.url("/page") });
            if (!browser.isStarted())
                return result;
            result.isPageShown = runUntil([&] { return m_drawn.load() || browser.hasEnded(); }) && m_drawn;
            result.wasCallHeld = heldCalls() > heldBefore;
            browser.terminate();
            result.hasQuitCleanly = runUntil([&] { return browser.hasEnded(); }) && browser.hasExitedCleanly();
            result.ending = browser.ending();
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

TEST_P(DesktopServicesStartTest, TheWindowShowsItsPageWithoutWaitingAndTheSignalEndsTheBrowser)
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

    // What the service holds of the browser's calls without answering. A keyring that refuses to
    // store answers every call; the reader is asked once a user unlocks with a finger (on the
    // existing data folder).
    auto heldCalls = [&] {
        if (reader)
            return static_cast<int>(reader->calls().size());
        return keyring->heldCalls() + keyring->heldPrompts();
    };
    for (auto* folder : { "a fresh data folder", "an existing data folder" }) {
        SCOPED_TRACE(folder);
        bool isExisting = folder != std::string_view("a fresh data folder");
        if (isExisting)
            prepareExistingFolder(service);
        bool holdsCalls = reader ? isExisting : !service.keyring->opensSessions || service.keyring->isLocked;
        int unlocksBefore = keyring ? keyring->callCount("Unlock") : 0;
        auto browserRun = run(heldCalls);
        ASSERT_TRUE(browserRun.isPageShown) << "the page was never drawn";
        if (holdsCalls) {
            EXPECT_TRUE(browserRun.wasCallHeld) << "the page came while the service held the browser's call";
        }
        EXPECT_TRUE(browserRun.hasQuitCleanly) << "the browser did not end cleanly on the termination signal: " << browserRun.ending;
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
