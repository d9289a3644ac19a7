// The actions of the download rules on real files in real folders, with the alerts they ask in
// answered as a person would.

#include "DownloadEngineTest.h"

#include "foundation/locale/LocalizedString.h"
#include "users/WebDAVAccount.h"
#include "foundation/net/WebDAVChallengeHandler.h"
#include "foundation/net/support/WebDAVTestServer.h"
#include "screens/loading/AlertAuthenticationPrompts.h"
#include "models/loading/AuthenticationManager.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "support/SourcePaths.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/AlertServices.h"

using namespace vu;

namespace {

using Plan = RuleActionState;

// Runs plans of rule actions on copies of fixture files and checks what is left on disk, in the
// root folder's list and in the posted notifications. A test either stores rules in the user's
// settings and applies them, or builds a plan by hand and passes it to the manager. Questions
// appear as alerts in the window that showWindow puts up, so it has to be called before a plan
// that asks is run. The alerts are then answered one by one, and the event loop is settled around
// each press because the next step follows from the answer.
class DownloadRuleActionTest : public vu::test::DownloadEngineTest {
protected:
    void SetUp() override
    {
        // The base comes first, as the lines below need its root folder and user.
        DownloadEngineTest::SetUp();
        login(user());
        // The album is the Pictures folder that the desktop's user folders name.
        writeFile(
            m_root / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + (m_root / "Pictures").string() + "\"\n");
        // The user folders are looked up through this variable, so pictures land under m_root and
        // not among those of the person who runs the tests.
        m_environment.set("XDG_CONFIG_HOME", (m_root / "config").string());
        std::filesystem::create_directories(m_root / "Exports");
    }
    void TearDown() override
    {
        // The window goes before the base is torn down. Left to the destructor, it would outlive
        // what the base takes away in TearDown.
        m_screen.reset();
        DownloadEngineTest::TearDown();
    }

    // Optional on purpose: a test that skips this call runs its plan with nowhere to ask. Helpers
    // that read m_screen need it to have been called.
    void showWindow() { m_screen = std::make_unique<test::ScreenDriver>(std::make_shared<platform::ViewController>()); }
    std::filesystem::path album() { return m_root / "Pictures"; }
    std::filesystem::path exports() { return m_root / "Exports"; }

    // A finished download of the root folder, its file a copy of a fixture.
    std::shared_ptr<Download> download(const std::string& name, std::string_view fixture = "small.png")
    {
        // Overwriting lets a test reuse a name; without the option copy_file reports an error when
        // the target exists.
        std::filesystem::copy_file(test::fixturesDirectory() / "downloads" / fixture, downloads() / name,
            std::filesystem::copy_options::overwrite_existing);
        auto folder = root();
        auto entry = Download::makeWithURL(*folder, std::nullopt, name, std::nullopt, false);
        folder->addDownload(entry, false);
        return entry;
    }
    // Takes the plan by value, so a test can run the same plan again on another download. Settling
    // afterwards lets queued work finish before the checks.
    void run(Plan plan, const std::shared_ptr<Download>& entry)
    {
        manager().runRuleActions(std::make_shared<Plan>(std::move(plan)), entry);
        test::settle();
    }
    // Presses a button of the alert on screen, noting its title.
    void answer(const std::string& button)
    {
        // Settles before looking, so that a question still on its way is up, and again after the
        // press, so that the next question or the actions have had their turn when the caller goes
        // on.
        test::settle();
        auto* alert = m_screen->alert();
        // ASSERT leaves this helper only; the test itself continues, with nothing added to
        // m_asked.
        ASSERT_TRUE(alert) << "no alert to answer with " << button;
        // The title is read before the press, since the pointer is not to be relied on once the
        // alert is dismissed.
        m_asked.push_back(alert->title().value_or(""));
        m_screen->chooseAlertAction(button);
        test::settle();
    }
    std::vector<std::string> notificationBodies()
    {
        std::vector<std::string> bodies;
        // Keeps the order of posting, which lets tests read from it the order in which the actions
        // ran.
        for (const auto& request : m_notifications.added)
            bodies.push_back(request.body);
        return bodies;
    }
    // Looks at the entries of the root folder, not at the disk. A file and its entry can part
    // ways, so tests check both.
    bool isListed(std::string_view name)
    {
        return std::ranges::any_of(root()->files(), [&](const auto& entry) { return entry->name() == name; });
    }

    // Lives as long as the fixture, so the variable set in SetUp still holds during TearDown.
    test::ScopedEnvironment m_environment;
    // Null until showWindow is called.
    std::unique_ptr<test::ScreenDriver> m_screen;
    // Titles in the order answered. Alerts closed through the driver directly are not noted here.
    std::vector<std::string> m_asked;
};

TEST_F(DownloadRuleActionTest, ThreeRulesThatMoveLeaveCopiesAndTheFileInTheLastFolder)
{
    for (const auto* folder : { "A", "B", "C" })
        root()->createSubfolder(folder);
    // Makes a rule without conditions, which holds for any download, and without a confirmation,
    // so this test needs no window.
    auto move = [](std::string folder) {
        return platform::Dictionary { { "actions",
            platform::Array { platform::Dictionary { { "key", "move" }, { "destination", folder } } } } };
    };
    // A folder that was deleted or renamed since is passed over without a word.
    user().settings().setValue(platform::Value(platform::Array { move("A"), move("B"), move("Gone"), move("C") }),
        "downloadsSmartFolderRules");
    auto entry = download("report.png");
    // Goes the whole way from the stored rules to the actions, whereas runRuleActions starts from
    // a finished plan. Of the targets A, B, Gone and C, the first two get copies and C, the last
    // that exists, gets the file itself.
    manager().applyDownloadRules(*entry);
    test::settle();
    for (const auto* folder : { "A", "B", "C" })
        EXPECT_TRUE(std::filesystem::exists(downloads() / folder / "report.png")) << folder;
    EXPECT_FALSE(std::filesystem::exists(downloads() / "report.png"));
    EXPECT_FALSE(isListed("report.png"));
    EXPECT_EQ(notificationBodies(),
        (std::vector<std::string> {
            localizedFormat("CopiedTo#", "A"), localizedFormat("CopiedTo#", "B"), localizedFormat("MovedTo#", "C") }));
}

TEST_F(DownloadRuleActionTest, EveryQuestionComesFirstThenTheNameUploadsExportsAndMoves)
{
    showWindow();
    root()->createSubfolder("A");
    // Occupies the name that is typed in below, so the rename has to find a free one: taken.png
    // becomes taken.2.png.
    writeFile(downloads() / "taken.png", "another file");
    auto entry = download("q.png");
    Plan plan;
    // The first value of each pair says whether to ask first, the second names the target.
    plan.moves = { { true, "A" } };
    plan.exports = { { true, exports() } };
    plan.services = { { true, "album" } };
    plan.rename = true;
    plan.deleteWhenFinished = true;
    // Called without the run helper, as the first question is expected to be up as soon as the
    // call returns.
    manager().runRuleActions(std::make_shared<Plan>(plan), entry);

    EXPECT_EQ(m_screen->alert()->message(), localizedFormat("DownloadMoveTo#", "A"));
    answer(localizedString("OK"));
    EXPECT_EQ(m_screen->alert()->message(), localizedFormat("DownloadExportTo#", "App"));
    answer(localizedString("OK"));
    EXPECT_EQ(m_screen->alert()->message(), localizedFormat("DownloadExportTo#", localizedString("album")));
    answer(localizedString("OK"));
    ASSERT_TRUE(m_screen->alert());
    // Guards the index below. The field comes filled with the current name.
    ASSERT_EQ(m_screen->alert()->textFields().size(), 1u);
    EXPECT_EQ(m_screen->alert()->textFields()[0]->text(), "q.png");
    m_screen->alert()->textFields()[0]->setText("taken.png");
    answer(localizedString("OK"));
    // The questions come as move, export, album, name. The work is done in the reverse order,
    // which the file names and notifications below show.
    EXPECT_EQ(m_asked,
        (std::vector<std::string> {
            localizedString("move"), localizedString("Export"), localizedString("album"), localizedString("Rename") }));

    // The name is made free; the upload, the export and the move follow, and the move keeps the file.
    EXPECT_EQ(readText(album() / "taken.2.png"), readText(test::fixturesDirectory() / "downloads" / "small.png"));
    EXPECT_TRUE(std::filesystem::exists(exports() / "taken.2.png"));
    EXPECT_TRUE(std::filesystem::exists(downloads() / "A" / "taken.2.png"));
    // The file that held the name first is untouched.
    EXPECT_EQ(readText(downloads() / "taken.png"), "another file");
    EXPECT_EQ(notificationBodies(),
        (std::vector<std::string> { localizedString("SavedSuccessfulInAlbum"), localizedFormat("ExportedTo#", "App"),
            localizedFormat("MovedTo#", "A") }));
}

// A declined upload or export keeps the file, while a declined move or name does not stop the
// deletion.
TEST_F(DownloadRuleActionTest, EachWayToDeclineDropsItsActionAndDecidesTheDeletion)
{
    showWindow();
    struct Case {
        const char* what;
        Plan plan;
        std::vector<std::string> answers;
        bool fileStays;
        bool inAlbum;
    };
    // Every plan made here asks for deletion, so a file that stays was kept because of an answer.
    auto plan = [](std::vector<Plan::Move> moves, std::vector<Plan::Export> exports,
                    std::vector<Plan::Service> services, bool rename) {
        Plan made;
        made.moves = std::move(moves);
        made.exports = std::move(exports);
        made.services = std::move(services);
        made.rename = rename;
        made.deleteWhenFinished = true;
        return made;
    };
    auto cancel = localizedString("Cancel");
    auto ok = localizedString("OK");
    // In the second case, for example, the export is declined but the album needs no answer: the
    // picture is saved and the file still stays. In the fourth the name is cancelled, so the
    // upload uses the old name and the file is then deleted.
    std::vector<Case> cases {
        { "a declined upload keeps the file", plan({}, {}, { { true, "album" } }, false), { cancel }, true, false },
        { "a declined export keeps the file", plan({}, { { true, exports() } }, { { false, "album" } }, false),
            { cancel }, true, true },
        { "a declined move leaves the deletion be", plan({ { true, "A" } }, {}, { { false, "album" } }, false),
            { cancel }, false, true },
        { "a cancelled name goes on with the uploads", plan({}, {}, { { false, "album" } }, true), { cancel }, false,
            true },
        { "confirmed, the upload runs and the file goes", plan({}, {}, { { true, "album" } }, false), { ok }, false,
            true },
    };
    // The target has to exist, or a file missing from it would say nothing about the declined
    // move.
    root()->createSubfolder("A");
    int number = 0;
    for (const auto& testCase : cases) {
        // A name of its own, case1.png to case5.png, keeps copies left in the album by one case
        // from being taken for the result of the next.
        auto name = "case" + std::to_string(++number) + ".png";
        auto entry = download(name);
        manager().runRuleActions(std::make_shared<Plan>(testCase.plan), entry);
        for (const auto& button : testCase.answers)
            answer(button);
        test::settle();
        // No further question may be waiting, or it would be answered by the next case.
        EXPECT_FALSE(m_screen->alert()) << testCase.what;
        EXPECT_EQ(std::filesystem::exists(downloads() / name), testCase.fileStays) << testCase.what;
        EXPECT_EQ(isListed(name), testCase.fileStays) << testCase.what;
        EXPECT_EQ(std::filesystem::exists(album() / name), testCase.inAlbum) << testCase.what;
        EXPECT_FALSE(std::filesystem::exists(downloads() / "A" / name)) << testCase.what;
    }
}

// There is deliberately no showWindow here. The upload and the name need an answer and are
// dropped, the export needs none and runs, and the unanswered upload holds back the deletion.
TEST_F(DownloadRuleActionTest, WithoutAWindowToAskNothingThatWaitsForAnAnswerRuns)
{
    auto entry = download("q.png");
    Plan plan;
    plan.services = { { true, "album" } };
    plan.exports = { { false, exports() } };
    plan.rename = true;
    plan.deleteWhenFinished = true;
    run(plan, entry);
    EXPECT_FALSE(std::filesystem::exists(album() / "q.png")) << "no upload unasked";
    EXPECT_TRUE(std::filesystem::exists(exports() / "q.png")) << "what needs no answer runs";
    EXPECT_TRUE(std::filesystem::exists(downloads() / "q.png")) << "no deletion unasked";
    EXPECT_EQ(entry->name(), "q.png");
}

TEST_F(DownloadRuleActionTest, AFailedExportOrARefusedPictureKeepsTheFile)
{
    showWindow();
    // A file of the same name makes the export fail; it is neither replaced nor avoided with a
    // numbered name.
    writeFile(exports() / "q.png", "already there");
    auto entry = download("q.png");
    Plan plan;
    plan.exports = { { false, exports() } };
    plan.services = { { false, "album" } };
    plan.deleteWhenFinished = true;
    run(plan, entry);
    EXPECT_EQ(readText(exports() / "q.png"), "already there");
    // The failed export does not stop the upload, yet the file stays although the upload
    // succeeded.
    EXPECT_TRUE(std::filesystem::exists(album() / "q.png"));
    EXPECT_TRUE(std::filesystem::exists(downloads() / "q.png"));
    // The failed export posts no notification.
    EXPECT_EQ(notificationBodies(), (std::vector<std::string> { localizedString("SavedSuccessfulInAlbum") }));

    // The album takes pictures only: a PDF is refused with the reason, and stays.
    auto document = download("page.pdf", "odd-page.pdf");
    // This local hides the fixture's album() method, hence this->album() below.
    Plan album;
    album.services = { { false, "album" } };
    album.deleteWhenFinished = true;
    run(album, document);
    // The refusal is shown although the plan asks for no confirmation.
    ASSERT_TRUE(m_screen->alert());
    EXPECT_EQ(m_screen->alert()->title(), localizedString("Album"));
    EXPECT_EQ(m_screen->alert()->message(), localizedString("AlbumRefusesFile"));
    EXPECT_FALSE(std::filesystem::exists(this->album() / "page.pdf"));
    EXPECT_TRUE(std::filesystem::exists(downloads() / "page.pdf"));

    // A picture it takes is deleted once the album has it.
    m_screen->chooseAlertAction(localizedString("OK"));
    auto picture = download("photo.jpg", "tall.jpg");
    run(album, picture);
    EXPECT_TRUE(std::filesystem::exists(this->album() / "photo.jpg"));
    EXPECT_FALSE(std::filesystem::exists(downloads() / "photo.jpg"));
    EXPECT_FALSE(isListed("photo.jpg"));
}

TEST_F(DownloadRuleActionTest, AnUploadArrivesAtTheWebDAVServerBeforeTheFileGoes)
{
    if (!vu::test::WebDAVTestServer::binary())
        GTEST_SKIP() << "lighttpd is not installed";
    showWindow();
    vu::test::WebDAVTestServer server(m_root / "webdav");
    // Only the dav folder is made in advance. The rules folder below it is left for the upload to
    // create.
    std::filesystem::create_directories(server.documentRoot() / "dav");
    ASSERT_EQ(server.start(), std::nullopt);
    // As the app wires them at start: the server's challenge is answered through the login alert.
    AlertServices::shared().install();
    AlertAuthenticationPrompts::install();
    // These handlers are shared by the whole process, so they are taken down again before the
    // checks at the end.
    WebDAVChallengeHandler::setCurrent(&AuthenticationManager::shared());
    auto& settings = user().settings();
    settings.setValue(platform::Value("no address"), WebDAVAccount::kServerKey);
    user().webdavAccount().setSettings(
        platform::Dictionary { { "name", std::string(vu::test::WebDAVTestServer::kUserName) },
            { "password", std::string(vu::test::WebDAVTestServer::kPassword) } });
    Plan plan;
    // No confirmation, so an alert with text fields in the second upload is the login.
    plan.services = { { false, "webdav" } };
    plan.deleteWhenFinished = true;

    // An address that names no server: the account says so, and the file stays.
    auto kept = download("kept.png");
    run(plan, kept);
    EXPECT_TRUE(std::filesystem::exists(downloads() / "kept.png"));
    // An alert is allowed but not required; it is closed so that it cannot cover the login of the
    // next upload.
    if (m_screen->alert())
        m_screen->chooseAlertAction(localizedString("OK"));

    settings.setValue(platform::Value(server.url("/dav")), WebDAVAccount::kServerKey);
    // The sandbox path is added to the server address, so sent.png arrives under /dav/rules.
    settings.setValue(platform::Value("rules"), WebDAVAccount::kSandboxPathKey);
    auto entry = download("sent.png");
    manager().runRuleActions(std::make_shared<Plan>(plan), entry);
    auto uploaded = server.documentRoot() / "dav" / "rules" / "sent.png";
    // The upload depends on replies from another process, so settling once is not enough. The loop
    // confirms a login with its fields as they stand and ends when the local file is gone.
    bool gone = test::runUntil([&] {
        if (auto* alert = m_screen->alert(); alert && !alert->textFields().empty())
            m_screen->chooseAlertAction(localizedString("OK"));
        return !std::filesystem::exists(downloads() / "sent.png");
    });
    // No ASSERT stands between the wiring and this point, so a failed check cannot skip the
    // cleanup and leave the handlers to later tests.
    AuthenticationManager::shared().reset();
    WebDAVChallengeHandler::setCurrent(nullptr);
    AuthenticationPrompts::setShared(nullptr);
    AlertServices::shared().uninstall();
    EXPECT_TRUE(gone);
    // Comparing contents shows that the whole file had arrived, not just that a file of that name
    // was made.
    EXPECT_EQ(readText(uploaded), readText(test::fixturesDirectory() / "downloads" / "small.png"));
    EXPECT_EQ(notificationBodies().back(), localizedString("ExportSuccessful"));
}

} // namespace
