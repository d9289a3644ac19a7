// The download rules: which rules hold for a finished download, and the plan they make.

#include "DownloadEngineTest.h"

#include "commands/DropboxAuthorization.h"
#include "users/WebDAVAccount.h"
#include "foundation/storage/FileHelpers.h"

#include <chrono>

using namespace vu;

namespace {

// Seconds from 2001-01-01 to 2020-01-01, the stored files' modification time.
constexpr std::int64_t kFileTime = 599616000;

// Stores rules as the settings hold them, evaluates them for a finished download and compares the
// outcome. The small builders here make the dictionaries, and the fixture adds three downloads
// whose records differ in address, type and extension. Evaluation sets labels and backup flags
// itself and returns the remaining actions as a plan, so a label tells whether a rule matched. The
// plans are compared and not run; what running them does is left to other tests.
platform::Dictionary condition(std::string key, std::string ruleOperator, platform::Value value)
{
    return { { "key", std::move(key) }, { "operator", std::move(ruleOperator) }, { "value", std::move(value) } };
}

// Makes a rule whose effect is easy to see: if it holds, the download gets the label, 3 unless
// told otherwise.
platform::Dictionary labelRule(platform::Value conditions, bool matchOne, int label = 3)
{
    platform::Dictionary rule { { "matchOne", matchOne },
        { "actions", platform::Array { platform::Dictionary { { "key", "label" }, { "color", label } } } } };
    // Null leaves the key out altogether, which is how a rule without conditions is written. Other
    // values go in unchecked, so a test can pass something that is no list.
    if (!conditions.isNull())
        rule["rules"] = std::move(conditions);
    return rule;
}

// Says yes for any user, so that a Dropbox upload can be planned without signing in.
class SignedInDropbox final : public DropboxAuthorization {
public:
    bool isAuthorized(User&) const override { return true; }
};

class DownloadRuleTest : public vu::test::DownloadEngineTest {
protected:
    void SetUp() override
    {
        DownloadEngineTest::SetUp();
        // Evaluation gives a guest no plan, so a user has to be logged in before the rules are
        // tried.
        login(user());
        // The address ends in PDF and the name in pdf, which shows where the extension is taken
        // from. The length of 102400 is the number that the size conditions compare with.
        m_address = entry("q1.pdf",
            { { "url", "https://files.example/Reports/q1.PDF?x=1" }, { "mime", "application/pdf" },
                { "serverSuggestedFilename", "q1.pdf" } },
            std::string(102400, 'x'));
        // An empty record: no address, no MIME type and no server name.
        m_imported = entry("notes.txt", {}, "notes");
        // The address has no extension though the file name does, so the extension counts as
        // empty.
        m_withoutExtension = entry("get.bin", { { "url", "https://files.example/get" } }, "bin");
    }
    void TearDown() override
    {
        // The object set by a test is a local of that test and gone by now, so the pointer to it
        // must not stay behind.
        DropboxAuthorization::setCurrent(nullptr);
        DownloadEngineTest::TearDown();
    }

    // A finished entry of the root folder whose file holds the contents, stored in 2020.
    std::shared_ptr<Download> entry(const std::string& name, platform::Dictionary record, const std::string& contents)
    {
        auto file = downloads() / name;
        // Written before the time is set, since writing would replace the time with the present
        // one.
        writeFile(file, contents);
        // kFileTime counts from 2001 and the system clock from 1970; 978307200 is the number of
        // seconds between the two. The file clock may have yet another epoch, hence the conversion
        // in the next line.
        auto time = std::chrono::sys_seconds(std::chrono::seconds(kFileTime + 978307200));
        std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(time));
        // The record is a copy, so the name and the finished mark are added without touching the
        // caller's dictionary.
        record["name"] = name;
        record["finished"] = true;
        auto folder = root();
        auto made = Download::makeWithDictionary(*folder, record);
        // The order of these calls is the order of the list, which the last test compares.
        folder->addDownload(made, false);
        return made;
    }

    std::shared_ptr<Download> m_address;
    std::shared_ptr<Download> m_imported;
    std::shared_ptr<Download> m_withoutExtension;
};

TEST_F(DownloadRuleTest, ConditionsHoldByTheirKeyOperatorAndValue)
{
    // Tells the table which of the fixture's three downloads to test.
    enum class Subject { address, imported, withoutExtension };
    struct Case {
        const char* what;
        Subject subject;
        // A plain value and not an array, so that a case can also leave the conditions out or give
        // something malformed.
        platform::Value conditions;
        bool matchOne;
        bool matches;
    };
    using A = platform::Array;
    // Some rows are less obvious. A list with a stray 5 counts as no conditions at all, so the
    // rule holds although the name is not x. A number with a point reads as 0: 102400 < 0 fails
    // and 102400 > 0 holds, and in the same way any later time is since 0 and none is before it.
    // An equal time counts as since but not as before. Unknown keys and operators make a condition
    // fail without making the rule invalid, so with matchOne another condition can still carry it.
    std::vector<Case> cases {
        { "no conditions", Subject::address, platform::Value(), false, true },
        { "no conditions, one is enough", Subject::address, platform::Value(), true, true },
        { "conditions that are no list", Subject::address, platform::Value("url"), false, true },
        { "a list with a stray entry", Subject::address, A { condition("name", "=", "x"), 5 }, false, true },
        { "an unknown key never holds", Subject::address, A { condition("colour", "=", "") }, false, false },
        { "one holding condition is enough", Subject::address,
            A { condition("colour", "=", ""), condition("name", "=", "q1.pdf") }, true, true },
        { "every condition must hold", Subject::address,
            A { condition("name", "=", "q1.pdf"), condition("mime", "=", "text/plain") }, false, false },
        { "contains nothing never holds", Subject::address, A { condition("url", "contains", "") }, false, false },
        { "an empty prefix always holds", Subject::address, A { condition("name", "prefix", "") }, false, true },
        { "an empty suffix always holds", Subject::address, A { condition("name", "suffix", "") }, false, true },
        { "= empty holds for an empty extension", Subject::withoutExtension, A { condition("extension", "=", "") },
            false, true },
        { "= empty does not hold for an extension", Subject::address, A { condition("extension", "=", "") }, false,
            false },
        { "the extension is the address's", Subject::address, A { condition("extension", "=", "PDF") }, false, true },
        { "* matches the empty subject", Subject::withoutExtension, A { condition("extension", "match", "*") }, false,
            true },
        { "match ignores case", Subject::address, A { condition("name", "match", "Q?.PDF") }, false, true },
        { "!match", Subject::address, A { condition("name", "!match", "*.zip") }, false, true },
        { "contains ignores case", Subject::address, A { condition("url", "contains", "REPORTS") }, false, true },
        { "!contains", Subject::address, A { condition("url", "!contains", "reports") }, false, false },
        { "= is exact", Subject::address, A { condition("name", "=", "Q1.pdf") }, false, false },
        { "!= ", Subject::address, A { condition("name", "!=", "Q1.pdf") }, false, true },
        { "!prefix", Subject::address, A { condition("url", "!prefix", "https:") }, false, false },
        { "!suffix", Subject::address, A { condition("url", "!suffix", "x=2") }, false, true },
        { "an unknown operator never holds", Subject::address, A { condition("name", "~", "q1.pdf") }, false, false },
        { "size in bytes", Subject::address, A { condition("size", "=", "102400") }, false, true },
        { "size as a number", Subject::address, A { condition("size", "=", 102400) }, false, true },
        { "size with a sign", Subject::address, A { condition("size", "<", "+102401") }, false, true },
        { "< is strict", Subject::address, A { condition("size", "<", "102400") }, false, false },
        { "> is strict", Subject::address, A { condition("size", ">", "102400") }, false, false },
        { "a size with a point counts as 0", Subject::address, A { condition("size", "<", "100.5") }, false, false },
        { "... so larger than it", Subject::address, A { condition("size", ">", "100.5") }, false, true },
        { "since the file's time", Subject::address, A { condition("date", "sinceDate", std::to_string(kFileTime)) },
            false, true },
        { "the last days are a point in time too", Subject::address,
            A { condition("date", "lastXDays", std::to_string(kFileTime + 1)) }, false, false },
        { "before a later time", Subject::address, A { condition("date", "beforeDate", std::to_string(kFileTime + 1)) },
            false, true },
        { "not before its own time", Subject::address, A { condition("date", "beforeDate", std::to_string(kFileTime)) },
            false, false },
        { "a date with a point: since holds", Subject::address, A { condition("date", "sinceDate", "5.5") }, false,
            true },
        { "a date with a point: before never", Subject::address, A { condition("date", "beforeDate", "5.5") }, false,
            false },
        { ">= is no operator", Subject::address, A { condition("size", ">=", "0") }, false, false },
        { "no MIME type reads -", Subject::imported, A { condition("mime", "=", "-") }, false, true },
        { "an imported file is tested by its file URL", Subject::imported, A { condition("url", "prefix", "file://") },
            false, true },
        { "... and its extension", Subject::imported, A { condition("extension", "=", "txt") }, false, true },
        { "a server name", Subject::address, A { condition("serverFileName", "=", "") }, false, true },
        { "no server name", Subject::address, A { condition("serverFileName", "!=", "") }, false, false },
        { "no server name on an import", Subject::imported, A { condition("serverFileName", "!=", "") }, false, true },
    };
    for (const auto& testCase : cases) {
        auto& entry = *(testCase.subject == Subject::address ? m_address
                : testCase.subject == Subject::imported      ? m_imported
                                                             : m_withoutExtension);
        // The downloads are shared by the cases, so a label 3 left by an earlier match would
        // otherwise pass for a match here.
        entry.setLabel(0);
        setRules({ labelRule(testCase.conditions, testCase.matchOne) });
        auto plan = manager().evaluateDownloadRules(entry);
        // A plan comes back even if no rule matches; whether one did is seen from the label alone.
        ASSERT_TRUE(plan) << testCase.what;
        // labelRule was called without a label, so 3 is its default.
        EXPECT_EQ(entry.label() == 3, testCase.matches) << testCase.what;
    }
}

TEST_F(DownloadRuleTest, MatchingRulesPlanTheirActionsAndSetLabelsAndBackupFlagsAtOnce)
{
    auto exportFolder = m_root / "Exports";
    // The folder has to exist, as an export whose folder cannot be found is not planned; the
    // second set of rules tries that with a missing one.
    std::filesystem::create_directories(exportFolder);
    // Export targets are stored as bookmark data. A plain path such as /tmp is not accepted in its
    // place.
    auto bookmark = [](const std::filesystem::path& folder) { return platform::Value(platform::bookmarkData(folder)); };
    using D = platform::Dictionary;
    // Values may be loosely typed: the text "true" and the number 1 count as true, and "2" as a
    // label number. The unknown sparkle action leaves no trace in the plan. The last rule has no
    // conditions and so holds as well, which is why its label 5 replaces the 2 set before it.
    setRules({
        D { { "rules", platform::Array { condition("name", "=", "q1.pdf") } },
            { "actions",
                platform::Array {
                    D { { "key", "move" }, { "destination", "Docs" }, { "confirmation", true } },
                    D { { "key", "move" }, { "destination", "" } },
                    D { { "key", "album" }, { "deleteWhenFinished", "true" } },
                    D { { "key", "export" }, { "destinationData", bookmark(exportFolder) }, { "confirmation", 1 } },
                    D { { "key", "filename" } },
                    D { { "key", "backup" }, { "value", true } },
                    D { { "key", "label" }, { "color", "2" } },
                    D { { "key", "sparkle" } },
                } } },
        // Does not match: contributes nothing.
        D { { "rules", platform::Array { condition("name", "=", "other") } },
            { "actions", platform::Array { D { { "key", "move" }, { "destination", "Never" } } } } },
        D { { "actions", platform::Array { D { { "key", "label" }, { "color", "5" } } } } },
    });
    auto plan = manager().evaluateDownloadRules(*m_address);
    ASSERT_TRUE(plan);
    RuleActionState expected;
    // The first value is the confirmation, false where the action does not give one. The moves
    // keep the order of the rule.
    expected.moves = { { true, "Docs" }, { false, "" } };
    expected.exports = { { true, exportFolder } };
    expected.services = { { false, "album" } };
    expected.rename = true;
    expected.deleteWhenFinished = true;
    // Compares the whole plan, so an action that slipped in from the rule that does not match
    // would show up too.
    EXPECT_EQ(*plan, expected) << "an empty destination is planned and keeps nothing";
    EXPECT_EQ(m_address->label(), 5) << "the last label applied wins";
    // The flag is already on the file although no action has been run.
    EXPECT_TRUE(isIncludedInBackup(downloads() / "q1.pdf"));

    // Actions that cannot be planned keep the file, so that no other action deletes it.
    setRules({ D { { "actions",
        platform::Array {
            D { { "key", "move" }, { "destination", 4 } },
            D { { "key", "dropbox" }, { "deleteWhenFinished", true } },
            D { { "key", "webdav" }, { "deleteWhenFinished", true } },
            D { { "key", "export" }, { "destinationData", bookmark(m_root / "gone") }, { "deleteWhenFinished", true } },
            D { { "key", "export" }, { "destinationData", "/tmp" } },
            D { { "key", "album" }, { "deleteWhenFinished", true } },
        } } } });
    // Neither account is set up yet, so the Dropbox and WebDAV uploads cannot be planned here.
    plan = manager().evaluateDownloadRules(*m_address);
    ASSERT_TRUE(plan);
    // Both marks are set side by side: the wish to delete is still recorded, and keepFile
    // overrules it when the plan is run.
    EXPECT_TRUE(plan->keepFile);
    EXPECT_TRUE(plan->deleteWhenFinished);
    // The album needs no account, so it is the one service left.
    EXPECT_EQ(plan->services, (std::vector<RuleActionState::Service> { { false, "album" } }));
    EXPECT_TRUE(plan->moves.empty() && plan->exports.empty());

    // With the accounts ready the uploads are planned.
    SignedInDropbox dropbox;
    // Takes a pointer to the local above, which has to live until the evaluation below is done.
    DropboxAuthorization::setCurrent(&dropbox);
    // The WebDAV upload needs an account, here an address in the settings and a name with a
    // password.
    user().settings().setValue(platform::Value("https://dav.example"), WebDAVAccount::kServerKey);
    user().webdavAccount().setSettings(D { { "name", "joe" }, { "password", "pw" } });
    setRules({ D { { "actions", platform::Array { D { { "key", "dropbox" } }, D { { "key", "webdav" } } } } } });
    plan = manager().evaluateDownloadRules(*m_address);
    ASSERT_TRUE(plan);
    // Each evaluation starts a new plan, so the mark from the previous rules is not carried over.
    EXPECT_FALSE(plan->keepFile);
    // The services stand in the order of the rule's actions.
    EXPECT_EQ(plan->services, (std::vector<RuleActionState::Service> { { false, "dropbox" }, { false, "webdav" } }));
}

// Tells two results apart: a user with an empty list gets a plan with nothing in it, a guest gets
// no plan.
TEST_F(DownloadRuleTest, AGuestHasNoRulesAndAnEmptyListChangesNothing)
{
    setRules({});
    auto plan = manager().evaluateDownloadRules(*m_address);
    ASSERT_TRUE(plan);
    // Equal to a newly made state: no actions, no rename and no deletion.
    EXPECT_EQ(*plan, RuleActionState());
    manager().applyDownloadRules(*m_address);
    // Applying the empty plan leaves the three downloads in the order SetUp added them.
    EXPECT_EQ(names(*root()), (std::vector<std::string> { "q1.pdf", "notes.txt", "get.bin" }));

    auto& guest = UserManager::shared().guestUser();
    // The same rule would label any download of a logged in user, so a missing label below is due
    // to the guest and not to the conditions.
    guest.settings().setValue(platform::Value(platform::Array { labelRule({}, false) }), "downloadsSmartFolderRules");
    auto guestRoot = guest.downloadManager().rootFolder();
    // Stops here if there is no root folder, as the lines below use it.
    ASSERT_TRUE(guestRoot);
    writeFile(guestRoot->folderURL() / "a.txt");
    auto entry = Download::makeWithURL(*guestRoot, std::nullopt, "a.txt", std::nullopt, false);
    guestRoot->addDownload(entry, false);
    // No plan at all, which is not the same as an empty one.
    EXPECT_FALSE(guest.downloadManager().evaluateDownloadRules(*entry));
    guest.downloadManager().applyDownloadRules(*entry);
    // Neither evaluating nor applying set the label, so the rule was not even tried for its
    // immediate effects.
    EXPECT_EQ(entry->label(), 0);
}

} // namespace
