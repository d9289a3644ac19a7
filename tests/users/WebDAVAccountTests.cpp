/*
 * Tests uploads, login and alerts of a WebDAV account from its public entries down to the requests
 * on the wire. The fixture redirects storage and keychain into a temporary folder and installs two
 * fakes, one answering authentication challenges and one recording alerts, before it creates the
 * user and the account. Some tests talk to a real server process and inspect the files it stored,
 * while others use a canned server that records requests or no server at all. Completions are
 * captured in an UploadResult, and the main run loop is driven until it is marked done.
 */
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/Keychain.h"
#include "users/WebDAVAccount.h"
#include "foundation/net/WebDAVAlerts.h"
#include "foundation/net/WebDAVChallengeHandler.h"
#include "foundation/net/support/CannedHTTPServer.h"
#include "foundation/net/support/WebDAVTestServer.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"
#include "platform/ui/ViewController.h"
#include "support/Bytes.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    // Plays the authentication manager: offers the stored credentials first, then what the
    // "user" types, if anything; otherwise gives up.
    class FakeChallengeHandler final : public WebDAVChallengeHandler {
    public:
        // Each path calls the completion exactly once and returns. The provider is asked on every
        // challenge, so the prompt is recorded even when the stored credentials are not used.
        void handleChallenge(User&, const platform::URLAuthenticationChallenge& challenge, CredentialProvider provider,
            CredentialSaver saver, platform::AuthChallengeCompletion completion) override
        {
            ++challenges;
            auto stored = provider();
            if (stored)
                prompt = stored->prompt;
            // A failure count above zero means the server has already refused an answer, so the
            // stored pair is offered once and not repeated. It also needs both a name and a
            // password.
            if (challenge.previousFailureCount() == 0 && stored && stored->name && stored->password) {
                completion(platform::AuthChallengeDisposition::UseCredential,
                    platform::URLCredential(
                        *stored->name, *stored->password, platform::URLCredentialPersistence::None));
                return;
            }
            if (typed) {
                // Saving comes before the completion, so the account already holds the new pair
                // when the request goes on.
                saver(typed->first, typed->second);
                completion(platform::AuthChallengeDisposition::UseCredential,
                    platform::URLCredential(typed->first, typed->second, platform::URLCredentialPersistence::None));
                return;
            }
            // Cancelling ends the request, which the waiting upload reports as a failure.
            completion(platform::AuthChallengeDisposition::CancelAuthenticationChallenge, std::nullopt);
        }

        int challenges { 0 };
        std::string prompt;
        std::optional<std::pair<std::string, std::string>> typed;
    };

    // Flattens each alert into one line of text with bars between the parts, so a test can compare
    // kind, texts and order at once. A missing error text becomes "-", and the presenter is
    // reduced to whether there was one.
    class RecordingAlerts final : public WebDAVAlerts {
    public:
        void notify(const std::string& title, const std::string& successText,
            const std::optional<std::string>& errorText, platform::ViewController* presenter) override
        {
            shown.push_back("notify|" + title + "|" + successText + "|" + errorText.value_or("-") + "|"
                + (presenter ? "presenter" : "none"));
        }
        void showMessage(
            const std::string& title, const std::string& message, platform::ViewController* presenter) override
        {
            shown.push_back("message|" + title + "|" + message + "|" + (presenter ? "presenter" : "none"));
        }
        std::vector<std::string> shown;
    };

    // The done flag tells a completion that reported failure from one that has not run, since
    // success is false in both cases.
    struct UploadResult {
        bool done { false };
        bool success { false };
        std::optional<std::string> errorText;
    };

    // Points the stores at the test's folder and installs the fakes; made before the user, so
    // that nothing the user loads comes from the real data root.
    class TestEnvironment {
    public:
        // The fakes are installed by address, not copied, so they have to outlive this object.
        TestEnvironment(const TemporaryFolder& root, WebDAVChallengeHandler& challenges, WebDAVAlerts& alerts)
        {
            platform::AppContainer::setRoot(root.path());
            StorageManager::resetShared({ .documents = root / "Documents", .temporary = root / "tmp" });
            platform::Keychain::setStandardFolder(root / "Keychain");
            WebDAVChallengeHandler::setCurrent(&challenges);
            WebDAVAlerts::setCurrent(&alerts);
        }
        // Withdraws the shared pointers while the fakes still exist. The fixture declares the
        // fakes before the environment, so they are destroyed after it.
        ~TestEnvironment()
        {
            WebDAVAlerts::setCurrent(nullptr);
            WebDAVChallengeHandler::setCurrent(nullptr);
            platform::AppContainer::setRoot({});
        }
        // A copy would run the teardown a second time and clear the fakes while the first object
        // still counts on them.
        TestEnvironment(const TestEnvironment&) = delete;
        TestEnvironment& operator=(const TestEnvironment&) = delete;
    };

    class WebDAVAccountTest : public ::testing::Test {
    protected:
        // A running server with this test's account pointed at it ("/dav", which exists).
        bool startServer()
        {
            // The account's address points below the document root, so the "dav" folder is created
            // before any request can name it.
            m_server = std::make_unique<WebDAVTestServer>(m_root / "server");
            std::filesystem::create_directories(m_server->documentRoot() / "dav");
            if (auto failure = m_server->start()) {
                ADD_FAILURE() << *failure;
                return false;
            }
            configure(m_server->url("/dav"), WebDAVTestServer::kUserName, WebDAVTestServer::kPassword);
            return true;
        }

        // The address goes into the user's settings, the name and password into the account's own
        // settings. Passing no server leaves the stored address as it is, which lets a test change
        // the credentials alone.
        void configure(std::optional<std::string> server, std::string_view name, std::string_view password)
        {
            if (server)
                m_user.settings().setValue(platform::Value(*server), WebDAVAccount::kServerKey);
            m_account->setSettings(
                platform::Dictionary { { "name", std::string(name) }, { "password", std::string(password) } });
        }

        void setFolder(std::string_view path)
        {
            m_user.settings().setValue(platform::Value(std::string(path)), WebDAVAccount::kSandboxPathKey);
        }

        // The lambda holds a reference, so the result has to live as long as the completion can
        // still be called. Tests declare it as a local and wait before it leaves scope.
        WebDAVAccount::UploadCompletion recorder(UploadResult& result)
        {
            return [&result](bool success, std::optional<std::string> errorText) {
                result = { true, success, std::move(errorText) };
            };
        }

        // Drives the run loop until the completion has run. If that does not happen, the
        // expectation fails and the result comes back with its defaults, so later checks fail as
        // well instead of hanging.
        UploadResult waitFor(UploadResult& result)
        {
            EXPECT_TRUE(runUntil([&] { return result.done; }));
            return result;
        }

        std::string remoteFile(std::string_view path) const
        {
            return readFile(m_server->documentRoot() / "dav" / path);
        }

        // The order of declaration is the order of setup: folder, fakes, environment, user,
        // account, server. The user must come after the environment, or it would load from the
        // real root. Destruction runs backwards, so the server goes first, then the account, and
        // the folder last.
        TemporaryFolder m_root;
        FakeChallengeHandler m_challenges;
        RecordingAlerts m_alerts;
        TestEnvironment m_environment { m_root, m_challenges, m_alerts };
        User m_user { "webdav-test-user", true, UserType::custom, "Ann" };
        std::unique_ptr<WebDAVAccount> m_account { std::make_unique<WebDAVAccount>(m_user) };
        std::unique_ptr<WebDAVTestServer> m_server;
    };

    // Against a real WebDAV server, skipped only where none is installed.
    class WebDAVServerTest : public WebDAVAccountTest {
    protected:
        // Both a skip and a fatal failure here keep the test body from running, so the bodies may
        // rely on a started server.
        void SetUp() override
        {
            if (!WebDAVTestServer::binary()) {
                GTEST_SKIP() << "lighttpd is not installed; install the packages lighttpd and lighttpd-mod-webdav "
                                "to run the WebDAV server tests";
            }
            ASSERT_TRUE(startServer());
        }
    };

} // namespace

TEST_F(WebDAVAccountTest, ConfigurationComesFromTheKeychainAndTheUsersSettings)
{
    EXPECT_EQ(m_account->identifier(), "webdav");
    EXPECT_FALSE(m_account->isConfigured());

    // An empty password counts as none, so the account stays unconfigured in spite of its address
    // and name.
    configure("https://dav.example.com/files", "joe", "");
    EXPECT_FALSE(m_account->isConfigured());
    // The address from the previous call is still stored. Being configured is not yet being logged
    // in, because the setting that turns WebDAV on is still missing.
    configure(std::nullopt, "joe", "pw");
    EXPECT_TRUE(m_account->isConfigured());
    EXPECT_FALSE(m_account->isLoggedIn());

    // A user other than the administrator needs the right as well.
    m_user.settings().setBool(true, "webDavEnabled");
    m_user.settings().setBool(false, "userHasWebDAVOption");
    EXPECT_FALSE(m_account->isLoggedIn());
    m_user.settings().setBool(true, "userHasWebDAVOption");
    EXPECT_TRUE(m_account->isLoggedIn());

    // At most one slash is taken off each end and the rest is kept: "/exports/" becomes "exports",
    // while "//a/b//" loses one on either side and becomes "/a/b/".
    const std::pair<std::string, std::string> folders[] = {
        { "", "" },
        { "/", "" },
        { "/exports/", "exports" },
        { "a/b", "a/b" },
        { "//a/b//", "/a/b/" },
    };
    for (const auto& [stored, path] : folders) {
        setFolder(stored);
        EXPECT_EQ(m_account->remoteFolderPath(), path) << stored;
    }
}

TEST_F(WebDAVServerTest, UploadsFromMemoryAndFromDiskIntoNestedFoldersAndReadsThemBack)
{
    // None of these three levels exists on the server yet, so the first upload has to create them
    // all.
    setFolder("/backups/2024/may/");

    UploadResult page;
    m_account->uploadPageFile(bytes("<html>saved</html>"), "page one.html", nullptr, recorder(page));
    EXPECT_TRUE(waitFor(page).success) << page.errorText.value_or("");
    EXPECT_EQ(remoteFile("backups/2024/may/page one.html"), "<html>saved</html>");

    // A file larger than any buffer, streamed from disk into folders that exist by now.
    std::string large(3 * 1024 * 1024 + 17, 'x');
    // Marks the start of every 4096-byte block with a letter that moves on with the block: block 0
    // gets 'a', block 1 'b', and block 26 'a' again. A lost or swapped block therefore shows up in
    // the comparison. The 17 extra bytes keep the size off a block boundary.
    for (std::size_t index = 0; index < large.size(); index += 4096)
        large[index] = static_cast<char>('a' + index / 4096 % 26);
    auto local = m_root / "local" / "export.bin";
    ASSERT_TRUE(writeFile(local, large));
    UploadResult file;
    m_account->uploadFiles(platform::URL::fileURLWithPath(local.string()), recorder(file));
    EXPECT_TRUE(waitFor(file).success) << file.errorText.value_or("");
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of three megabytes.
    EXPECT_TRUE(remoteFile("backups/2024/may/export.bin") == large);
    // How often the server asks is left open; what matters is that the credentials went through
    // the handler.
    EXPECT_GE(m_challenges.challenges, 1);
    EXPECT_EQ(m_challenges.prompt, localizedString("EnterWebDavPassword"));

    struct Read {
        bool done { false };
        std::optional<platform::Data> data;
        std::optional<std::string> errorText;
    };
    // Fetches one path and waits for it. Both lambdas write to the local result by reference,
    // which holds because the run loop is driven until the answer is in before the function
    // returns.
    auto read = [&](std::string_view path) {
        Read result;
        m_account->checkServer(*platform::URL::create(m_server->url(path)),
            [&](std::optional<platform::Data> data, std::optional<platform::Error> error) {
                WebDAVAccount::completeWithError(std::move(data), error,
                    [&](std::optional<platform::Data> bytes, std::optional<std::string> errorText) {
                        result = { true, std::move(bytes), std::move(errorText) };
                    });
            });
        EXPECT_TRUE(runUntil([&] { return result.done; }));
        return result;
    };
    // The address needs the space written as %20, whereas the upload was given the plain file
    // name.
    auto back = read("/dav/backups/2024/may/page%20one.html");
    EXPECT_EQ(back.data, bytes("<html>saved</html>"));
    EXPECT_EQ(back.errorText, std::nullopt);
    // A 404 brings no bytes, and no network error either.
    auto missing = read("/dav/backups/none.txt");
    EXPECT_EQ(missing.data, std::nullopt);
    EXPECT_EQ(missing.errorText, std::nullopt);
}

TEST_F(WebDAVServerTest, AWrongPasswordFailsUnlessTheUserEntersTheRightOne)
{
    // Keeps the server address from the setup and replaces the credentials only. Nothing is typed
    // yet, so after the stored pair is refused the handler cancels.
    configure(std::nullopt, WebDAVTestServer::kUserName, "wrong");

    UploadResult refused;
    m_account->uploadExport(bytes("data"), "settings.plist", nullptr, recorder(refused));
    EXPECT_FALSE(waitFor(refused).success);
    EXPECT_TRUE(refused.errorText && !refused.errorText->empty());
    EXPECT_FALSE(std::filesystem::exists(m_server->documentRoot() / "dav" / "settings.plist"));

    // What the user types replaces the whole stored dictionary.
    m_account->setValue(platform::Value(true), "other");
    // The handler still offers the stored wrong password first. The typed pair is used on the next
    // challenge and saved on the way.
    m_challenges.typed = { std::string(WebDAVTestServer::kUserName), std::string(WebDAVTestServer::kPassword) };
    UploadResult entered;
    m_account->uploadExport(bytes("data"), "settings.plist", nullptr, recorder(entered));
    EXPECT_TRUE(waitFor(entered).success) << entered.errorText.value_or("");
    EXPECT_EQ(remoteFile("settings.plist"), "data");
    // The whole dictionary is compared, so the extra "other" key set above must be gone.
    EXPECT_EQ(m_account->settings(),
        (platform::Dictionary { { "name", std::string(WebDAVTestServer::kUserName) },
            { "password", std::string(WebDAVTestServer::kPassword) } }));
}

TEST_F(WebDAVServerTest, AServerThatRefusesFailsTheUploadWithItsStatus)
{
    // The folder is made directly on disk, since the server will not allow changes in it. The
    // account is then moved from "/dav" to the server's root.
    std::filesystem::create_directories(m_server->documentRoot() / "dav" / WebDAVTestServer::kReadOnlyFolder);
    m_user.settings().setValue(platform::Value(m_server->url("/")), WebDAVAccount::kServerKey);
    // The missing "new" level makes the account write inside the read-only folder.
    setFolder(std::string(WebDAVTestServer::kReadOnlyFolder) + "/new");

    UploadResult result;
    m_account->uploadDownload(platform::URL::fileURLWithPath((m_root / "server" / "users").string()), recorder(result));
    EXPECT_FALSE(waitFor(result).success);
    // The status 403 reaches the caller inside the error text. The apostrophe is the typographic
    // one, so a plain one would not match.
    EXPECT_EQ(result.errorText, "The operation couldn’t be completed. (NSNetworkErrorDomain error 403.)");
    EXPECT_FALSE(std::filesystem::exists(m_server->documentRoot() / WebDAVTestServer::kReadOnlyFolder / "new"));
}

TEST_F(WebDAVAccountTest, EveryEntryAlertsAndFailsWhenTheServerAddressIsUnusable)
{
    auto file = platform::URL::fileURLWithPath((m_root / "x.txt").string());
    platform::ViewController windowController;
    auto* window = &windowController;
    using Entry = std::function<void(WebDAVAccount&, WebDAVAccount::UploadCompletion)>;
    // These three entries take no presenter, hence "none" at the end of the expected line.
    auto exported = "notify|" + localizedString("Export") + "|" + localizedString("ExportSuccessful") + "|error|none";
    // Pairs each upload entry with the single alert it must raise. The export entry differs from
    // the others: it uses showMessage and passes the error as the message, with no success text.
    const std::pair<Entry, std::string> entries[] = {
        { [&](auto& account, auto done) { account.uploadSelectedDownloads(file, done); }, exported },
        { [&](auto& account, auto done) { account.uploadDownload(file, done); }, exported },
        { [&](auto& account, auto done) { account.uploadFiles(file, done); }, exported },
        // The window's title is no text key.
        { [&](auto& account, auto done) { account.uploadPageFile(bytes("p"), "p.html", window, done); },
            "notify|WebDAV|" + localizedString("ExportSuccessful") + "|error|presenter" },
        { [&](auto& account, auto done) { account.uploadExport(bytes("e"), "e.plist", window, done); },
            "message|" + localizedString("Export") + "|error|presenter" },
    };
    // Three ways to be unusable: empty, text with spaces, and a path without scheme or host.
    for (std::string server : { "", "no address at all", "/only/a/path" }) {
        m_user.settings().setValue(platform::Value(server), WebDAVAccount::kServerKey);
        for (const auto& [entry, alert] : entries) {
            // Cleared for each entry, so the comparison below also proves that exactly one alert
            // was shown.
            m_alerts.shown.clear();
            UploadResult result;
            entry(*m_account, recorder(result));
            // The run loop is not driven here, so the completion must have run before the entry
            // returned.
            EXPECT_TRUE(result.done) << alert;
            EXPECT_FALSE(result.success) << alert;
            EXPECT_EQ(m_alerts.shown, std::vector<std::string> { alert }) << server;
        }
    }
}

TEST_F(WebDAVAccountTest, AnUploadMakesItsFoldersLevelByLevelAndNamesItsContentType)
{
    // Every request gets 201, so no challenge arises and the requests are just those the account
    // decides to send.
    CannedHTTPServer server(
        [](const ReceivedRequest&) -> std::optional<std::string> { return CannedHTTPServer::response(201, ""); });
    configure(server.url("/"), "joe", "pw");
    setFolder("a/b");

    UploadResult result;
    m_account->uploadPageFile(bytes("<p>"), "p.html", nullptr, recorder(result));
    EXPECT_TRUE(waitFor(result).success) << result.errorText.value_or("");

    auto requests = server.requests();
    std::vector<std::string> lines;
    for (auto& request : requests)
        lines.push_back(request.method + " " + request.target);
    // Parents come before children: folder "a/b" needs "/a/" first, then "/a/b/", and only then
    // can the file be put there.
    EXPECT_EQ(lines, (std::vector<std::string> { "MKCOL /a/", "MKCOL /a/b/", "PUT /a/b/p.html" }));
    // Fatal on purpose, because the next lines index the third request.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].header("Content-Type"), "text/html");
    EXPECT_EQ(requests[2].body, "<p>");
}

TEST_F(WebDAVAccountTest, AnAccountReleasedDuringAnUploadEndsItSilently)
{
    // The server never answers the first MKCOL.
    CannedHTTPServer server([](const ReceivedRequest&) -> std::optional<std::string> { return std::nullopt; });
    configure(server.url("/"), "joe", "pw");
    setFolder("a/b");

    UploadResult result;
    m_account->uploadPageFile(bytes("p"), "p.html", nullptr, recorder(result));
    // Waiting until the request has arrived makes sure the account is released in the middle of
    // the upload, not before it began.
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
    m_account.reset();
    // Runs whatever the release left queued, so a late completion or a further request would have
    // shown itself before the checks.
    while (platform::RunLoop::main().runUntilIdle() > 0) { }

    EXPECT_FALSE(result.done);
    // An upload that went on would have sent a second MKCOL and a PUT. The count is fatal because
    // the next line reads the first entry.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "MKCOL");
}

} // namespace vu::test
