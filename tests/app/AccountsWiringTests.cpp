/*
 * Drives mail, Dropbox, certificate, tab list and WebDAV features through the assembled
 * application and checks what comes out at the far end: the mail program's arguments, the HTTP
 * request, the file on the server or the imported items. Local servers and recorders stand at
 * those ends. Much of the work is finished from the run loop, so the tests turn it, or wait for a
 * condition, before they check. Shared state that the fixtures replace is put back in their
 * destructors.
 */
#include "models/accounts/DropboxAccount.h"
#include "models/accounts/ExportImportManager.h"
#include "models/accounts/ServiceSettings.h"
#include "app/AppWiringTest.h"
#include "browser/tab/BrowserTabView.h"
#include "ui/shell/TabServices.h"
#include "browser/window/BrowserViewController.h"
#include "screens/commands/menus/CommandPanels.h"
#include "commands/ToolbarItemType.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "screens/downloads/DownloadManagerViewController.h"
#include "screens/downloads/DownloadMenuEntry.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/url/AppSchemes.h"
#include "users/WebDAVAccount.h"
#include "foundation/net/WebDAVChallengeHandler.h"
#include "foundation/net/support/CannedHTTPServer.h"
#include "foundation/net/support/WebDAVTestServer.h"
#include "screens/loading/AlertAuthenticationPrompts.h"
#include "models/loading/AuthenticationManager.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/LoadingStores.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/MailComposer.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "models/siterules/DarkModeManager.h"
#include "support/LoopbackPort.h"
#include "support/RecordingMailProgram.h"
#include "support/RunUntil.h"
#include "support/SourcePaths.h"
#include "support/ui/ScreenDriver.h"
#include "users/Settings.h"

#include <gtest/gtest.h>

namespace vu::test {
namespace {

class AccountsWiringTest : public AppWiringTest {
protected:
    // Storage goes below the test's own root folder, and mail is declared available so that the
    // result does not depend on the machine's setup.
    AccountsWiringTest()
    {
        StorageManager::resetShared(
            { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
        platform::MailComposer::setCanSendMailForTesting(true);
    }
    // The override is static and would outlive the test; nullopt removes it.
    ~AccountsWiringTest() override { platform::MailComposer::setCanSendMailForTesting(std::nullopt); }

    // Records one argument list per call, which the tests compare as a whole or search.
    RecordingMailProgram m_mailProgram;
};

TEST_F(AccountsWiringTest, TheWindowsMailReachesTheDesktopsMailProgram)
{
    auto& user = manager().adminUser();
    // With nothing but %u% in the template, the mail body expected below is the bare address.
    user.settings().setValue(platform::Value("%u%"), "sharingTextMail");
    auto pane = BrowserViewController::make({ "pane-1", "session-1", &user, false, 1 });
    pane->view().setFrame({ 0, 0, 1000, 700 });
    // Lets work queued by building and sizing the pane finish before the page is shared.
    platform::RunLoop::main().runUntilIdle();

    pane->sharePageByMail(*platform::URL::create("https://shared.example/page"), nullptr);
    ASSERT_EQ(m_mailProgram.calls(),
        (std::vector<std::vector<std::string>> { { "--utf8", "--body", "https://shared.example/page" } }));

    // A page's mail link goes the same way.
    EXPECT_TRUE(TabServices::current().composeMailTo(*platform::URL::create("mailto:ann@example.org?subject=Hi"), nullptr));
    // The first mail is still in the record, so the newest call is the one to look at. The subject
    // from the query becomes an option, and the recipient comes last.
    EXPECT_EQ(m_mailProgram.calls().back(), (std::vector<std::string> { "--utf8", "--subject", "Hi", "ann@example.org" }));
    pane->tearDown();
}

// "Send by mail" in the downloads browser hands the file to the desktop's mail program.
TEST_F(AccountsWiringTest, ADownloadSentByMailReachesTheDesktopsMailProgramAsAnAttachment)
{
    auto& user = manager().adminUser();
    auto folder = user.downloadManager().rootFolder();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(platform::writeFileAtomically(folder->folderURL() / "report.txt", platform::Data { 'h', 'i' }));
    // The file was written directly to disk, so the folder has to scan before files() can list it.
    folder->scanDirectory();
    std::shared_ptr<Download> entry;
    for (const auto& file : folder->files()) {
        if (file->name() == "report.txt")
            entry = file;
    }
    ASSERT_TRUE(entry);
    auto screen = ToolbarItemType(ToolbarItemType::downloads).panelController({ .user = user });
    // A borrowed view of the panel; screen owns it and has to stay alive while downloads is used.
    auto* downloads = dynamic_cast<DownloadManagerViewController*>(screen.get());
    ASSERT_TRUE(downloads);
    auto entries = downloads->itemMenuEntries(*entry);
    auto mail = std::ranges::find(entries, std::string("mail"), &DownloadMenuEntry::id);
    ASSERT_NE(mail, entries.end()) << "offered";
    // The action is chosen by its position, so the found entry is turned into an index into the
    // very list that is passed along.
    downloads->performItemAction(entries, static_cast<int>(mail - entries.begin()), std::nullopt, entry, nullptr);
    auto calls = m_mailProgram.calls();
    ASSERT_EQ(calls.size(), 1u);
    auto attach = std::ranges::find(calls[0], std::string("--attach"));
    ASSERT_NE(attach, calls[0].end());
    // The path is the argument after "--attach"; this makes sure there is one before it is
    // dereferenced below.
    ASSERT_NE(attach + 1, calls[0].end());
    // Name and bytes are compared, not the full path, so the test holds whether the original or a
    // copy is attached.
    EXPECT_EQ(std::filesystem::path(*(attach + 1)).filename(), "report.txt");
    EXPECT_EQ(platform::readFile(*(attach + 1)), (platform::Data { 'h', 'i' }));
}

TEST_F(AccountsWiringTest, ASignedInUsersSavePageToDropboxIsOfferedAndUploadsThroughTheWindow)
{
    // Answers the upload with success and any other target with a 409 that reports a folder
    // conflict.
    CannedHTTPServer service([](const ReceivedRequest& request) -> std::optional<std::string> {
        if (request.target == "/2/files/upload")
            return CannedHTTPServer::response(200, R"({"name":"Page.html","id":"id:1"})");
        return CannedHTTPServer::response(409, R"({"error_summary":"path/conflict/folder/"})");
    });
    ServiceSettings::setValue(ServiceSettings::kDropboxAppKey, "k3ykey0123abcde");
    // Both hosts lead to the same local server, so all requests end up in one record whichever
    // host they are meant for.
    ServiceSettings::setValue(ServiceSettings::kDropboxAPIHost, service.url(""));
    ServiceSettings::setValue(ServiceSettings::kDropboxContentHost, service.url(""));
    auto& user = manager().adminUser();
    // Enabling the service is not enough: the item stays unavailable until a token is stored.
    user.settings().setValue(true, "dropboxEnabled");
    ToolbarItemType save = ToolbarItemType::savePageDropbox;
    EXPECT_FALSE(save.isAvailable(user, nullptr)) << "signed out";
    EXPECT_FALSE(UserServices::current().isAccountConnected(user, "dropbox"));

    DropboxAccessToken token { "sl.token", "dbid:AA", std::nullopt, std::nullopt };
    // The stored token is the one change between the two pairs of checks, so it alone accounts for
    // the item becoming available and the account connected.
    DropboxAccountSecureStorage(user).setAccessTokenData(token.accountId, token.encoded());
    EXPECT_TRUE(save.isAvailable(user, nullptr));
    EXPECT_TRUE(UserServices::current().isAccountConnected(user, "dropbox"));

    auto pane = BrowserViewController::make({ "pane-1", "session-1", &user, false, 1 });
    pane->view().setFrame({ 0, 0, 1000, 700 });
    platform::RunLoop::main().runUntilIdle();
    // Hands over the same toolbar item whose availability was checked above, with the page's
    // bytes, title and extension.
    pane->saveFile(std::nullopt, platform::Data { '<', 'p', '>' }, std::string("Page"), "html", save, nullptr);
    // The upload runs on after saveFile returns. Other requests may come before it, so the wait
    // looks at the latest one, and the local copy keeps the empty test and back() on the same
    // list.
    ASSERT_TRUE(runUntil([&] {
        auto requests = service.requests();
        return !requests.empty() && requests.back().target == "/2/files/upload";
    }));
    auto upload = service.requests().back();
    EXPECT_EQ(upload.body, "<p>");
    EXPECT_EQ(upload.header("Authorization"), "Bearer sl.token");
    // Checks just the start of the path, leaving the rest of the file name open. A missing header
    // becomes an empty text and fails here too.
    EXPECT_NE(upload.header("Dropbox-API-Arg").value_or("").find(R"("path":"/Page)"), std::string::npos);
    pane->tearDown();
}

TEST_F(AccountsWiringTest, HandedOverCertificatesAndTabListsImportThroughTheManager)
{
    auto& user = manager().adminUser();
    auto pane = BrowserViewController::make({ "pane-1", "session-1", &user, false, 1 });
    // The questions are asked in the window the pane shows in, once a worker has read the file.
    ScreenDriver screen { pane };
    // Waits for an alert on the pane and taps the button with the given title. The ASSERT inside
    // leaves just this lambda, so after a failure the test itself goes on to its next check.
    auto answer = [&](const std::string& button) {
        platform::AlertController* alert = nullptr;
        ASSERT_TRUE(runUntil([&] { return (alert = dynamic_cast<platform::AlertController*>(pane->presentedViewController())); }))
            << "no question";
        for (auto& action : alert->actions()) {
            if (action->title() == button) {
                alert->tapAction(*action);
                // Lets the work the tap set off finish, since the callers check its result right
                // after answer returns.
                platform::RunLoop::main().runUntilIdle();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button;
    };

    TestCertificates kit { m_root / "certificates" };
    auto p12 = m_root / "Work.p12";
    ASSERT_TRUE(writeFile(p12, kit.clientPKCS12));
    bool done = false;
    ViewController::FileImporter::current()->importData(user, "certificates", p12, "Work.p12", *pane, [&] { done = true; });
    platform::RunLoop::main().runUntilIdle();
    // The run loop has been turned once already, so a false here shows that the import did not
    // finish without an answer.
    EXPECT_FALSE(done) << "the import waits for the question";
    answer(localizedString("OK"));
    EXPECT_TRUE(done);
    auto& certificates = LoadingStores::shared().certificates(user);
    // Has to stop the test on a mismatch, because the next line reads the first item.
    ASSERT_EQ(certificates.count(), 1);
    // 0 is the raw value of CertificateType::client, which fits the client certificate file
    // imported above.
    EXPECT_EQ(certificates.items()[0].dictionary()->at("type"), platform::Value(0));

    // The tab list goes into the window the question was asked in.
    std::optional<ImportOutcome> outcome;
    user.exportImportManager().importData("tabs", ImportSource(fixturesDirectory() / "export/Tabs.plist"),
        std::nullopt, pane.get(), nullptr, [&](ImportOutcome result) { outcome = result; });
    platform::RunLoop::main().runUntilIdle();
    answer(localizedString("Replace"));
    // The outcome stays empty if the completion has not run, and then differs from imported.
    EXPECT_EQ(outcome, ImportOutcome::imported);
    // The tabs load at once; a load of these addresses may already have failed, its tab showing
    // the error page of the same address.
    std::vector<std::string> addresses;
    // A tab without an address adds "-", so it shows up as a mismatch in the list instead of a
    // null dereference.
    for (auto* tab : pane->tabs())
        addresses.push_back(tab->url() ? unwrapAppSchemeURL(*tab->url()).absoluteString() : "-");
    EXPECT_EQ(addresses, (std::vector<std::string> { "https://one.example/", "https://two.example/a?b=c" }));
    // Exports from the same pane, so the tabs just imported are the source; the check asks for
    // some data, not for particular contents.
    auto exported = user.exportImportManager().exportedData("tabs", pane.get());
    ASSERT_TRUE(exported);
    EXPECT_FALSE(exported->empty());
    pane->tearDown();
}

// Sets up exports and imports over WebDAV for a user, with a bare screen to show the alerts, a
// recorder for notifications and a list of import outcomes. A test calls useServer first, then
// importFromServer, and answers the alert that returns.
class WebDAVExportTest : public AppWiringTest {
protected:
    WebDAVExportTest()
    {
        StorageManager::resetShared(
            { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
        // The recorder is a member and so already exists when the constructor body runs.
        platform::UserNotificationCenter::setCurrent(&m_notifications);
    }
    ~WebDAVExportTest() override
    {
        // The screen goes first, while the rest of the fixture still exists. The notification
        // center is then detached before the recorder it points to is destroyed, and the shared
        // authentication manager is reset so its state does not reach the next test.
        m_screen.reset();
        platform::UserNotificationCenter::setCurrent(nullptr);
        AuthenticationManager::shared().reset();
    }

    User& user() { return manager().adminUser(); }
    // Stores the address as a plain setting and the name and password through the account. An
    // empty address is accepted here and serves as the unusable server below.
    void useServer(const std::string& address)
    {
        user().settings().setValue(platform::Value(address), WebDAVAccount::kServerKey);
        user().webdavAccount().setSettings(platform::Dictionary { { "name", std::string(WebDAVTestServer::kUserName) },
            { "password", std::string(WebDAVTestServer::kPassword) } });
    }
    platform::AlertController* alert()
    {
        // Settles the screen before looking, so a presentation still under way is not missed.
        m_screen->settle();
        return m_screen->alert();
    }
    // Imports the kind from the server; the first alert it shows.
    platform::AlertController* importFromServer(std::string_view kind = "darkmodes")
    {
        // Drops the outcomes of earlier imports, so the list a test compares belongs to this
        // import alone.
        m_outcomes.clear();
        user().exportImportManager().importData(kind, ImportSource(std::string("webdav")), std::nullopt,
            m_screenRoot.get(), nullptr, [this](ImportOutcome outcome) { m_outcomes.push_back(outcome); });
        // The result of the wait is not used: after a timeout alert() gives null, which the
        // callers assert on.
        runUntil([&] { return alert() != nullptr; });
        return alert();
    }

    // Declared before m_screen, whose initializer uses it; members are initialized in the order of
    // declaration.
    std::shared_ptr<platform::ViewController> m_screenRoot { std::make_shared<platform::ViewController>() };
    std::unique_ptr<ScreenDriver> m_screen { std::make_unique<ScreenDriver>(m_screenRoot) };
    platform::UserNotificationRecorder m_notifications;
    // A list instead of a single value, so that a completion called twice would fail the
    // comparison with one outcome.
    std::vector<ImportOutcome> m_outcomes;
};

TEST_F(WebDAVExportTest, AKindGoesToTheServerAndComesBack)
{
    if (!WebDAVTestServer::binary())
        GTEST_SKIP() << "lighttpd is not installed";
    WebDAVTestServer server(m_root / "server");
    // The folder the address points to is created before the server starts, as the export is
    // expected to put its file there.
    std::filesystem::create_directories(server.documentRoot() / "dav");
    ASSERT_EQ(server.start(), std::nullopt);
    useServer(server.url("/dav"));
    // Kept in a variable because the items are compared with it after the import.
    platform::Array modes { platform::Dictionary { { "filter", "*://dark.example/*" }, { "mode", 2 } } };
    user().darkModes().setItems(modes);

    user().exportImportManager().exportData("darkmodes", "WebDAV", m_screenRoot.get(), nullptr);
    // The server's challenge asks once, with the account's name and password filled in.
    ASSERT_TRUE(runUntil([&] { return !m_notifications.added.empty() || alert(); }));
    // Answers the password question alone. Any other alert falls through to the next assertion,
    // which prints its message.
    if (alert() && alert()->title() == localizedString("EnterWebDavPassword")) {
        m_screen->chooseAlertAction(localizedString("OK"));
        ASSERT_TRUE(runUntil([&] { return !m_notifications.added.empty() || alert(); }));
    }
    ASSERT_EQ(m_notifications.added.size(), 1u) << (alert() ? alert()->message().value_or("") : "");
    EXPECT_EQ(m_notifications.added[0].body, localizedString("ExportSuccessful"));
    // Looks at the server's own folder, so success is not judged by the notification alone.
    EXPECT_TRUE(std::filesystem::exists(server.documentRoot() / "dav" / "DarkModes.plist"));

    // Emptied so that the equality below can come from the import and not from the items set at
    // the start.
    user().darkModes().setItems({});
    ASSERT_TRUE(importFromServer());
    m_screen->chooseAlertAction(localizedString("Replace"));
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
    EXPECT_EQ(user().darkModes().items(), modes);

    // A file the server does not have (404) is a failed import.
    auto* failure = importFromServer("textsizes");
    // No text sizes were exported, so the server has no file for this kind.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), localizedString("ImportFailed"));
    m_screen->chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::failed });
    // The failed import of another kind leaves the dark modes as the earlier import set them.
    EXPECT_EQ(user().darkModes().items(), modes);
}

TEST_F(WebDAVExportTest, AnUnusableOrUnreachableServerIsTheImportsAlert)
{
    useServer("");
    auto* unusable = importFromServer();
    ASSERT_TRUE(unusable);
    EXPECT_EQ(unusable->title(), localizedString("Import"));
    // An empty address ends in the literal text "error", not in a localized message.
    EXPECT_EQ(unusable->message(), "error");
    // The alert has to be dismissed before the next import, or importFromServer would find this
    // one and return it.
    m_screen->chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::failed });

    // Nothing is expected to listen on an unused loopback port, so the address is well formed but
    // the connection fails.
    useServer("http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/dav");
    auto* unreachable = importFromServer();
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(unreachable->title(), localizedString("Import"));
    EXPECT_NE(unreachable->message(), localizedString("ImportFailed")) << "the system's description of the error";
    EXPECT_FALSE(unreachable->message().value_or("").empty());
    m_screen->chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::failed });
}

} // namespace
} // namespace vu::test
