// The WebDAV account with the objects the app installs at start: its challenges go to the
// authentication manager, which asks through the shared alerts, and its reports are the shared
// alerts. Only the server is the test's own: a real WebDAV server.

#include "app/AppServices.h"

#include "foundation/locale/LocalizedString.h"
#include "users/WebDAVAccount.h"
#include "foundation/net/WebDAVChallengeHandler.h"
#include "foundation/net/support/WebDAVTestServer.h"
#include "foundation/storage/StorageManager.h"
#include "screens/loading/AlertAuthenticationPrompts.h"
#include "models/loading/AuthenticationManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/security/Keychain.h"
#include "platform/ui/AlertController.h"
#include "support/Bytes.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"
#include "users/Settings.h"
#include "users/User.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    // Keeps "finished" apart from "succeeded", so a failed upload can be told from one that is
    // still running.
    struct UploadResult {
        bool done { false };
        bool success { false };
    };

    // Runs a user's WebDAV account against the installed app services, with all folders below a
    // temporary one. configure() has to come before an upload, recorder() catches its outcome and
    // alert() shows what the person would see.
    class WebDAVWiringTest : public ::testing::Test {
    protected:
        WebDAVWiringTest()
        {
            // Member initialisers run before this body, so the user and the screen already exist
            // when the folders are set. The services are installed last, when root, storage and
            // keychain point into the test's folder.
            platform::AppContainer::setRoot(m_root.path());
            StorageManager::resetShared({ .documents = m_root / "Documents", .temporary = m_root / "tmp" });
            platform::Keychain::setStandardFolder(m_root / "Keychain");
            installAppServices();
        }
        ~WebDAVWiringTest() override
        {
            // The user goes while the services are still installed, and the authentication manager
            // is reset so that nothing it learned reaches the next test.
            m_user.reset();
            AuthenticationManager::shared().reset();
            uninstallAppServices();
            platform::AppContainer::setRoot({});
        }

        WebDAVAccount& account() { return m_user->webdavAccount(); }

        // The two halves live in different places: the server's address in the user's settings,
        // the name and password in the account.
        void configure(const std::string& server, std::string_view password)
        {
            m_user->settings().setValue(platform::Value(server), WebDAVAccount::kServerKey);
            account().setSettings(platform::Dictionary {
                { "name", std::string(WebDAVTestServer::kUserName) }, { "password", std::string(password) } });
        }

        // The completion writes through the reference, so the result has to outlive the upload.
        // The error text is dropped; the alerts are checked for that.
        WebDAVAccount::UploadCompletion recorder(UploadResult& result)
        {
            return [&result](bool success, std::optional<std::string>) { result = { true, success }; };
        }

        // Settles first, so that an alert just asked for is on screen. Returns null when nothing
        // is presented, or something other than an alert.
        platform::AlertController* alert()
        {
            m_screen.settle();
            return dynamic_cast<platform::AlertController*>(m_screen.presented());
        }

        // Declared first and so destroyed last, after the objects whose files lie in it.
        TemporaryFolder m_root;
        std::unique_ptr<User> m_user { std::make_unique<User>("webdav-user", true, UserType::custom, "Ann") };
        std::shared_ptr<platform::ViewController> m_screenRoot { std::make_shared<platform::ViewController>() };
        ScreenDriver m_screen { m_screenRoot };
    };

    TEST_F(WebDAVWiringTest, TheServersChallengeAsksThroughTheLoginAlertAndTheAccountKeepsWhatWasTyped)
    {
        if (!WebDAVTestServer::binary())
            GTEST_SKIP() << "lighttpd is not installed";
        WebDAVTestServer server(m_root / "server");
        std::filesystem::create_directories(server.documentRoot() / "dav");
        ASSERT_EQ(server.start(), std::nullopt);
        // The wrong password is what brings up the alert: the stored credentials can't get the
        // upload through, so the person has to be asked.
        configure(server.url("/dav"), "wrong");

        UploadResult result;
        account().uploadExport(bytes("data"), "settings.plist", m_screenRoot.get(), recorder(result));
        // Also stops when the upload ends without asking, so the next line fails at once instead
        // of after a full wait.
        ASSERT_TRUE(runUntil([&] { return alert() != nullptr || result.done; }));
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), localizedString("EnterWebDavPassword"));
        ASSERT_EQ(alert()->textFields().size(), 2u);
        EXPECT_EQ(alert()->textFields()[0]->text(), WebDAVTestServer::kUserName);
        // The stored password is selected and typed over, as a person would.
        auto& password = *alert()->textFields()[1];
        EXPECT_EQ(password.text(), "wrong");
        // Selects all five characters of "wrong"; without that the typed password would be added
        // to the old one instead of replacing it.
        password.setSelectedRange({ 0, password.text().size() });
        m_screen.typeText(password, WebDAVTestServer::kPassword);
        m_screen.chooseAlertAction(localizedString("OK"));

        ASSERT_TRUE(runUntil([&] { return result.done; }));
        EXPECT_TRUE(result.success);
        EXPECT_EQ(readFile(server.documentRoot() / "dav" / "settings.plist"), "data");
        // The typed password has taken the place of "wrong" in the account, so the next upload can
        // start with it.
        EXPECT_EQ(account().settings(),
            (platform::Dictionary { { "name", std::string(WebDAVTestServer::kUserName) },
                { "password", std::string(WebDAVTestServer::kPassword) } }));
    }

    TEST_F(WebDAVWiringTest, AnUnusableServerAddressIsReportedByTheSharedAlertsAndFailsTheUpload)
    {
        configure("", "secret");
        struct Case {
            std::function<void(UploadResult&)> upload;
            std::string title;
        };
        // The two uploads differ in what they pass and how they report: the export has a view
        // controller and its own title, the page file passes null and gets the general title.
        std::vector<Case> cases {
            { [&](UploadResult& result) {
                 account().uploadExport(bytes("data"), "a.plist", m_screenRoot.get(), recorder(result));
             },
                localizedString("Export") },
            { [&](UploadResult& result) { account().uploadPageFile(bytes("data"), "a.html", nullptr, recorder(result)); },
                "WebDAV" },
        };
        for (auto& [upload, title] : cases) {
            UploadResult result;
            upload(result);
            ASSERT_TRUE(alert()) << title;
            EXPECT_EQ(alert()->title(), title);
            EXPECT_EQ(alert()->message(), "error");
            // Checked while the alert is still open: the failure is reported without waiting for
            // the person to confirm it.
            EXPECT_TRUE(result.done && !result.success) << title;
            m_screen.chooseAlertAction(localizedString("OK"));
            // The first alert has to be gone before the next case, or it would be taken for the
            // second one's.
            EXPECT_FALSE(alert());
        }
    }

} // namespace

} // namespace vu::test
