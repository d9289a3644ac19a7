/*
 * Drives the import and export of user data through the manager and the alerts, pickers and menus
 * it presents. A test gives a file, bytes or a named source, lets the loops settle, answers the
 * question on the screen, then reads the recorded outcomes and the user's stores. Round trips go
 * from one user to another, and several compare the second export with the first, so a difference
 * in the written bytes fails them. The doubles for the start page, Dropbox and notifications are
 * registered as current objects by address and have to be unregistered before they are destroyed.
 */
#include "models/accounts/ExportImportManager.h"

#include "app/AppWiringTest.h"
#include "commands/DropboxAuthorization.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "models/accounts/UserDataKinds.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/ReadingList.h"
#include "models/filters/CookieFilterManager.h"
#include "models/filters/FilterManager.h"
#include "models/filters/URLRewriteManager.h"
#include "models/siterules/DarkModeManager.h"
#include "models/startpage/Quickstarter.h"
#include "platform/foundation/FileSystem.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "support/BusyWorkers.h"
#include "support/RunUntil.h"
#include "support/Settle.h"
#include "support/SourcePaths.h"
#include "support/ui/ScreenDriver.h"
#include "ui/menus/PopupMenuController.h"
#include "users/Settings.h"

#include <gtest/gtest.h>

#include <map>

namespace vu::test {
namespace {

std::filesystem::path fixture(std::string_view path)
{
    return fixturesDirectory() / path;
}

TEST(UserDataKinds, NameEachKindsFileAndQuestion)
{
    using enum ImportQuestion;
    struct Case {
        const char* kind;
        const char* name;
        std::optional<std::string_view> fileName;
        ImportQuestion question;
    };
    // Kinds are looked up regardless of case, and some have a second name: "localreadinglist"
    // leads to readinglist and "filter" to filters. Certificates have no file name, so code that
    // dereferences fileName must not be given that kind.
    const Case cases[] = {
        { "settings", "settings", "Settings.plist", confirm },
        { "Bookmarks", "bookmarks", "Bookmarks.html", replaceOrMerge },
        { "HISTORY", "history", "History.html", replaceOrMerge },
        { "localreadinglist", "readinglist", "ReadingList.plist", replaceOrMerge },
        { "ReadingList", "readinglist", "ReadingList.plist", replaceOrMerge },
        { "filter", "filters", "filters.plist", replaceOrMerge },
        { "urlrewrites", "urlrewrites", "URLMappings.plist", replaceOrMerge },
        { "searchengines", "searchengines", "SearchEngines.plist", replaceOrMerge },
        { "quickstarter", "quickstarter", "Quickstarter.plist", replaceOrMerge },
        { "darkmodes", "darkmodes", "DarkModes.plist", replaceOrMerge },
        { "textsizes", "textsizes", "TextSizes.plist", replaceOrMerge },
        { "universallinks", "universallinks", "UniversalLinks.plist", replaceOrMerge },
        { "customscripts", "customscripts", "CustomScripts.plist", replaceOrMerge },
        { "tabs", "tabs", "Tabs.plist", replaceOrMerge },
        { "cookiefilters", "cookiefilters", "CookieFilters.plist", replaceOrMerge },
        { "Certificates", "certificates", std::nullopt, confirmAddition },
    };
    for (auto& test : cases) {
        auto kind = userDataKind(test.kind);
        ASSERT_TRUE(kind) << test.kind;
        EXPECT_EQ(kind->name, test.name) << test.kind;
        EXPECT_EQ(kind->fileName, test.fileName) << test.kind;
        EXPECT_EQ(kind->question, test.question) << test.kind;
    }
    // An unknown or empty kind yields nothing instead of a default kind.
    EXPECT_FALSE(userDataKind("passwords"));
    EXPECT_FALSE(userDataKind(""));
    // The title key has a capital first letter and lower case after it, so "BOOKMARKS" becomes
    // "Bookmarks" and "readinglist" becomes "Readinglist", not "ReadingList".
    EXPECT_EQ(kindTitleKey("readinglist"), "Readinglist");
    EXPECT_EQ(kindTitleKey("BOOKMARKS"), "Bookmarks");
}

// Sets up what the tests share: storage below the test's own root, a recorder for notifications
// and a driver that answers what the screen presents. The helpers come in two strengths,
// importFile() for the whole way from a file and confirm() for bytes already at hand.
class ExportImportTest : public AppWiringTest {
protected:
    ExportImportTest()
    {
        // Moves documents, caches and temporary files below the test's root, so imports and
        // exports write there.
        StorageManager::resetShared(
            { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
        platform::UserNotificationCenter::setCurrent(&m_notifications);
        m_driver = std::make_unique<ScreenDriver>(m_screen);
    }
    ~ExportImportTest() override
    {
        // The driver goes first, then the recorder is unregistered; the recorder is a member, so a
        // pointer left in the notification center would outlive it.
        m_driver.reset();
        platform::UserNotificationCenter::setCurrent(nullptr);
    }

    User& user() { return manager().adminUser(); }
    ExportImportManager& exporter(User& owner) { return owner.exportImportManager(); }

    // Starts an import of the file and records how it ends.
    void importFile(User& owner, std::string_view kind, const std::filesystem::path& file,
        std::optional<std::string> name = std::nullopt)
    {
        // Clearing first means a later comparison sees the outcome of this import alone, even when
        // a test imports several times.
        m_outcomes.clear();
        exporter(owner).importData(kind, file, std::move(name), m_screen.get(), nullptr, record());
        settleAll();
    }
    // A file the person gives is read on a worker: its question comes once the loop has run after.
    void settleAll()
    {
        // The order matters: the worker has to deliver the bytes before the screen is settled,
        // because the question is presented as a result of that delivery.
        settle();
        m_driver->settle();
    }
    // Enters the flow after the source has been read, handing the bytes straight to the question.
    // With no file to read, settling the screen is enough. The name is passed on because it can
    // decide whether the bytes are accepted, as it does for settings.
    void confirm(User& owner, std::string_view kind, std::optional<platform::Data> data, std::optional<std::string> name)
    {
        m_outcomes.clear();
        exporter(owner).confirmImport(std::move(data), std::nullopt, kind, std::move(name), m_screen.get(), record());
        m_driver->settle();
    }
    ExportImportManager::ImportCompletion record()
    {
        // Outcomes are appended, not overwritten: a completion called twice leaves two entries and
        // fails the tests' comparison with a one-element vector. The callback captures the
        // fixture, so it must not run after the test has ended.
        return [this](ImportOutcome outcome) { m_outcomes.push_back(outcome); };
    }

    // Flattens the alert into one line so a test can compare title, message and buttons, in their
    // order, at once: title "Export", message "Server full" and one button give "Export / Server
    // full / [OK]". A missing title or message becomes empty text, and the absence of an alert has
    // a text of its own, so a failed comparison still prints something useful.
    std::string alertText()
    {
        auto* alert = m_driver->alert();
        if (!alert)
            return "<no alert>";
        std::string text = alert->title().value_or("") + " / " + alert->message().value_or("") + " /";
        for (auto& action : alert->actions())
            text += " [" + action->title().value_or("") + "]";
        return text;
    }
    // A long import (the history's) is read on a worker: what it reports comes once the loop has run.
    void tap(std::string_view key)
    {
        // The argument is a localization key, not the button's text. A user's name such as "Cy"
        // goes the same way and has to come back from the lookup unchanged for the button to be
        // found.
        m_driver->chooseAlertAction(localizedString(key));
        settle();
    }

    // The file must exist and be readable, as the result is dereferenced without a test.
    static platform::Data bytesOf(const std::filesystem::path& file) { return *platform::readFile(file); }

    std::shared_ptr<platform::ViewController> m_screen = std::make_shared<platform::ViewController>();
    std::unique_ptr<ScreenDriver> m_driver;
    platform::UserNotificationRecorder m_notifications;
    std::vector<ImportOutcome> m_outcomes;
};

TEST_F(ExportImportTest, ABookmarkFileIsAskedAboutAndReplacesOrMergesTheBookmarks)
{
    auto file = fixture("bookmarks/firefox-export.html");
    importFile(user(), "Bookmarks", file);
    EXPECT_EQ(alertText(),
        "Import (Bookmarks) / Replace the current data with the imported data, or merge both? / [Replace] [Merge] [Cancel]");
    tap("Replace");
    // The vector must hold exactly this one entry, so the comparison also shows that the
    // completion ran once.
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
    ASSERT_FALSE(user().bookmarks().items().empty());

    // The export goes back in to equal records, replacing and merging alike.
    auto exported = exporter(user()).exportedData("bookmarks", m_screen.get());
    ASSERT_TRUE(exported);
    // A second user receives the export, so the result cannot come from records the first user
    // already had.
    auto& other = addCustomUser("Bo");
    confirm(other, "bookmarks", exported, "Bookmarks.html");
    tap("Replace");
    // Replacing must leave nothing of the target's own behind, or its export would differ from the
    // one just read in.
    EXPECT_EQ(exporter(other).exportedData("bookmarks", m_screen.get()), exported);
    confirm(other, "bookmarks", exported, "Bookmarks.html");
    tap("Merge");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
    // For the merge, success and a store that is not empty are enough; no number of merged records
    // is fixed here.
    EXPECT_GT(other.bookmarks().items().size(), 0u);
}

TEST_F(ExportImportTest, AFileOfEachKindImportsAndItsExportComesBackEqual)
{
    struct Case {
        const char* kind;
        const char* file;
        const char* choice;
    };
    // The last column is the button to tap. Settings have no replace or merge, so their row says
    // OK. That row also has to stay last, because the check after the loop finds its user by
    // position.
    const Case cases[] = {
        { "darkmodes", "export/DarkModes.plist", "Replace" },
        { "textsizes", "export/TextSizes.plist", "Merge" },
        { "universallinks", "export/UniversalLinks.plist", "Replace" },
        { "customscripts", "export/CustomScripts.plist", "Replace" },
        { "history", "export/History.html", "Replace" },
        { "bookmarks", "bookmarks/chrome-export.html", "Merge" },
        { "settings", "export/Settings.plist", "OK" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.file);
        // New users for each row keep the records of one kind from leaking into the checks of the
        // next.
        auto& owner = addCustomUser(std::string("From ") + test.kind);
        importFile(owner, test.kind, fixture(test.file));
        tap(test.choice);
        ASSERT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
        auto exported = exporter(owner).exportedData(test.kind, m_screen.get());
        ASSERT_TRUE(exported);

        // Into another user, replacing and then merging the same file again.
        auto& target = addCustomUser(std::string("To ") + test.kind);
        // The export is given back under the kind's own file name, which matters for settings,
        // since they are refused under another name. None of the rows is a kind without a file
        // name.
        auto fileName = std::string(*userDataKind(test.kind)->fileName);
        confirm(target, test.kind, exported, fileName);
        // The string_view makes this a comparison of text; two plain char pointers would be
        // compared by address.
        tap(test.kind == std::string_view("settings") ? "OK" : "Replace");
        EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
        // Compares the bytes of two exports, so the import must keep whatever the export writes,
        // order included.
        EXPECT_EQ(exporter(target).exportedData(test.kind, m_screen.get()), exported);
        // Settings are only confirmed, never merged, so the second round is skipped for them.
        if (test.kind != std::string_view("settings")) {
            confirm(target, test.kind, exported, fileName);
            tap("Merge");
            EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
        }
    }
    // Each row adds a "From" user and then a "To" user, and settings come last. With n users the
    // "To" user is at n - 1 and the wanted "From" user at n - 2.
    auto& settingsOwner = *manager().users().at(manager().users().size() - 2);
    EXPECT_EQ(settingsOwner.settings().stringForKey("sharingTextMail"), "Have a look: %u%");
}

TEST_F(ExportImportTest, EachCollectionKindRoundTripsToEqualRecords)
{
    struct Case {
        const char* kind;
        // Gives access to the collection itself, so the check can compare records and not just
        // exported bytes.
        std::function<ItemsCollection&(User&)> store;
        std::function<void(User&)> seed;
    };
    // The lambdas spell out their reference return type. Without it the type would be deduced as a
    // value, and the check would work on a copy of the collection.
    const Case cases[] = {
        { "darkmodes", [](User& u) -> ItemsCollection& { return u.darkModes(); },
            [](User& u) {
                u.darkModes().setItems({ platform::Dictionary { { "filter", "*://dark.example/*" }, { "mode", 2 } } });
            } },
        { "readinglist", [](User& u) -> ItemsCollection& { return u.readingList(); },
            [](User& u) {
                u.readingList().addPage({ .url = "https://read.example/", .title = "Read" });
                // A second page in the read folder makes the round trip prove that the folder
                // travels too, not just the address and title.
                u.readingList().addPage({ .url = "https://done.example/", .title = "Done", .folder = ReadingList::Folder::read });
            } },
        { "history", [](User& u) -> ItemsCollection& { return u.history(); },
            [](User& u) {
                // The date is a fixed number, so the compared records do not depend on when the
                // test runs.
                u.history().setItems({ platform::Dictionary {
                    { "url", "https://seen.example/" }, { "title", "Seen" }, { "date", 800000000.0 } } });
            } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.kind);
        auto& owner = addCustomUser(std::string("From ") + test.kind);
        auto& target = addCustomUser(std::string("To ") + test.kind);
        test.seed(owner);
        auto exported = exporter(owner).exportedData(test.kind, m_screen.get());
        ASSERT_TRUE(exported);
        confirm(target, test.kind, exported, std::string(*userDataKind(test.kind)->fileName));
        tap("Replace");
        EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
        // Records are compared here, so a field dropped by both the export and the import is
        // noticed, which comparing two exports could miss.
        EXPECT_EQ(test.store(target).items(), test.store(owner).items());
    }
}

// The rewrites, the start page and the cookie filters answer the manager with their own stores.
TEST_F(ExportImportTest, TheRewritesTheStartPageAndTheCookieFiltersTravelBetweenUsers)
{
    struct Case {
        const char* kind;
        // A text only the seeded records hold.
        std::string_view marker;
        // Puts one record containing the marker into the user's store; the seeds differ because
        // the stores take their records in different ways.
        std::function<void(User&)> seed;
    };
    const Case cases[] = {
        { "urlrewrites", "trackme_*",
            [](User& u) {
                // The marker sits in a nested rule and not in the outer record, so finding it
                // shows that inner lists are exported as well.
                u.urlRewrites().setItems({ platform::Dictionary { { "title", "Share" }, { "filter", "*://*/*" },
                    { "mode", 2 }, { "enabled", true },
                    { "rules", platform::Array { platform::Dictionary {
                                   { "action", 6 }, { "src", "trackme_*" }, { "dest", "" } } } } } });
            } },
        { "quickstarter", "https://news.example/",
            [](User& u) {
                u.quickstarter().setItems({ platform::Dictionary { { "gid", "g0" }, { "title", "News" },
                    { "childs", platform::Array { platform::Dictionary {
                                    { "id", "t0" }, { "url", "https://news.example/" }, { "title", "News" } } } } } });
            } },
        { "cookiefilters", "keep.example",
            [](User& u) {
                // The cookie filters are seeded through their own import, from a property list
                // built on the spot.
                auto data = PropertyList::data(platform::Array { platform::Dictionary { { "title", "Mine" },
                    { "enabled", true },
                    { "childs", platform::Array { platform::Dictionary {
                                    { "domain", "keep.example" }, { "type", 1 }, { "enabled", true } } } } } });
                // A failed assertion in a lambda leaves only the lambda. The test still stops,
                // because the owner then lacks the marker when that is asserted below.
                ASSERT_TRUE(data && u.cookieFilters().importCookieFilters(&*data, false));
            } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.kind);
        auto& owner = addCustomUser(std::string("From ") + test.kind);
        auto& target = addCustomUser(std::string("To ") + test.kind);
        test.seed(owner);
        // Searches the raw bytes of a fresh export, so no knowledge of the record layout is
        // needed. It relies on the marker appearing in the export as plain, unbroken text.
        auto holdsMarker = [&](User& holder) {
            auto data = exporter(holder).exportedData(test.kind, m_screen.get());
            return data && std::string_view(reinterpret_cast<const char*>(data->data()), data->size()).find(test.marker)
                != std::string_view::npos;
        };
        auto exported = exporter(owner).exportedData(test.kind, m_screen.get());
        // Both conditions are needed for the last check to mean something: the owner has the
        // marker and the target does not, so a marker found there later can only have come with
        // the import.
        ASSERT_TRUE(exported && holdsMarker(owner));
        ASSERT_FALSE(holdsMarker(target));
        confirm(target, test.kind, exported, std::string(*userDataKind(test.kind)->fileName));
        tap("Replace");
        EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
        EXPECT_TRUE(holdsMarker(target));
    }
}

TEST_F(ExportImportTest, BadInputShowsOneAlertAndLeavesTheStoreAsItWas)
{
    user().darkModes().setItems({ platform::Dictionary { { "filter", "*://kept.example/*" }, { "mode", 1 } } });
    // A copy taken by value, so it stays the same whatever the imports below do to the store.
    auto kept = user().darkModes().items();
    auto garbage = m_root / "garbage.plist";
    ASSERT_TRUE(writeFile(garbage, "<html>not a list</html>"));

    struct Case {
        const char* kind;
        std::filesystem::path file;
        const char* choice;
    };
    // The rows cover a file of another format, a list cut short, plain text and a wrong file name,
    // with both Replace and Merge among the answers.
    const Case cases[] = {
        { "darkmodes", fixture("bookmarks/firefox-export.html"), "Replace" },
        { "darkmodes", fixture("plist/truncated.bplist"), "Merge" },
        { "darkmodes", garbage, "Replace" },
        // A settings file under another name is no settings file.
        { "settings", fixture("plist/record.bplist"), "OK" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.file.filename().string());
        importFile(user(), test.kind, test.file);
        // The question appears even for unusable bytes; they are judged after the answer.
        tap(test.choice);
        EXPECT_EQ(alertText(), "Import / The file could not be installed. / [OK]");
        // The completion is held back until the failure alert is closed, so a caller can continue
        // without covering the alert.
        EXPECT_TRUE(m_outcomes.empty()) << "the failure is reported after OK";
        tap("OK");
        EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::failed });
        EXPECT_EQ(m_driver->alert(), nullptr);
        // Dark modes are compared in the settings row as well, which shows that a failed import of
        // one kind leaves another kind's store alone.
        EXPECT_EQ(user().darkModes().items(), kept);
    }
}

// A store whose import empties it before it finds out that the bytes are bad.
class EmptyingCollection final : public ItemsCollection {
public:
    EmptyingCollection()
        : ItemsCollection(nullptr, std::nullopt)
    {
    }
    // Reports failure whatever it is given, and on a replace has already emptied itself by then.
    // The old records can thus come back only if the caller kept them.
    bool importItems(const platform::Data*, std::string_view, bool merge) override
    {
        if (!merge)
            setItems({});
        return false;
    }
};

// Hands out the emptying collection for the start page and leaves other stores to the normal
// services, so the rest of the app wiring keeps working.
class StartPageServices final : public AppUserServices {
public:
    ItemsCollection* collection(User& user, UserStore store) override
    {
        return store == UserStore::quickstarter ? &quickstarter : AppUserServices::collection(user, store);
    }
    EmptyingCollection quickstarter;
};

TEST_F(ExportImportTest, AFailedReplacePutsTheRecordsBack)
{
    StartPageServices services;
    // The services object is local to the test, so it is unregistered at the end. The checks in
    // between are EXPECTs, which do not return early; an ASSERT here could skip that last line.
    UserServices::setCurrent(&services);
    platform::Array tiles { platform::Dictionary { { "url", "https://tile.example/" } } };
    services.quickstarter.setItems(tiles);

    // The content of the data does not matter, because the collection refuses whatever it gets.
    confirm(user(), "quickstarter", platform::Data { 'x' }, "Quickstarter.plist");
    tap("Replace");
    // Closes the failure alert, without which no outcome would be recorded.
    tap("OK");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::failed });
    EXPECT_EQ(services.quickstarter.items(), tiles);
    UserServices::setCurrent(nullptr);
}

TEST_F(ExportImportTest, CancelAndTheSingleChoiceKindsNeverChangeWhatIsThere)
{
    user().darkModes().setItems({ platform::Dictionary { { "filter", "*://kept.example/*" } } });
    auto kept = user().darkModes().items();
    confirm(user(), "DarkModes", bytesOf(fixture("plist/record.bplist")), std::nullopt);
    // The first 20 characters are exactly "Import (Dark Modes) ", so this checks the readable
    // title of the kind and leaves the question's wording to other tests.
    EXPECT_EQ(alertText().substr(0, 20), "Import (Dark Modes) ");
    tap("Cancel");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::cancelled });
    EXPECT_EQ(user().darkModes().items(), kept);

    // One byte is enough to bring up the question, which shows that the content is not examined
    // before the person agrees.
    confirm(user(), "settings", platform::Data { 'x' }, "Settings.plist");
    EXPECT_EQ(alertText(), "Import (Settings) / The imported settings replace the current ones. / [OK] [Cancel]");
    tap("Cancel");
    confirm(user(), "certificates", platform::Data { 'x' }, "x.p12");
    EXPECT_EQ(alertText(), "Import (Certificates) / The imported data is added to the current data. / [OK] [Cancel]");
    tap("Cancel");
    // confirm() clears the outcomes, so the one entry belongs to the certificates question and not
    // to the settings question before it.
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::cancelled });
}

TEST_F(ExportImportTest, AnAnswerAfterTheUserWentAwayImportsNothing)
{
    auto& leaving = addCustomUser("Lee");
    confirm(leaving, "darkmodes", bytesOf(fixture("export/DarkModes.plist")), "DarkModes.plist");
    ASSERT_TRUE(m_driver->alert());
    // The user added last is at size - 1. The reference to that user must not be used after this
    // line.
    manager().removeUser(static_cast<int>(manager().users().size()) - 1);
    // The alert outlives the user and can still be answered; the answer then counts as cancelled,
    // not as failed, and no failure alert follows.
    tap("Replace");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::cancelled });
}

TEST_F(ExportImportTest, SourcesThatCannotDeliverEndWithoutAQuestion)
{
    struct Case {
        const char* kind;
        // A source is a path or the name of a service, and may be absent altogether; the rows use
        // all three forms.
        std::optional<ImportSource> source;
    };
    const Case cases[] = {
        { "bookmarks", ImportSource(m_root / "missing.html") },
        { "bookmarks", ImportSource(std::string("ftp")) },
        { "bookmarks", std::nullopt },
        // Certificates come only from local files; tabs only inside a window.
        { "certificates", ImportSource(std::string("dropbox")) },
        { "tabs", ImportSource(std::string("webdav")) },
    };
    for (auto& test : cases) {
        // importData() is called directly here, without the helper that clears the outcomes, so
        // the loop does it.
        m_outcomes.clear();
        exporter(user()).importData(test.kind, test.source, std::nullopt, m_screen.get(), nullptr, record());
        settleAll();
        // A source that delivers nothing fails at once and silently, unlike bytes that turn out
        // bad after the question, which bring up an alert first.
        EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::failed }) << test.kind;
        EXPECT_EQ(m_driver->alert(), nullptr) << test.kind;
    }
    // An unknown kind is asked about and then changes nothing.
    confirm(user(), "passwords", platform::Data { 'x' }, std::nullopt);
    // The unknown kind gets the question with Replace and Merge, but has no store to put the data
    // in, so agreeing ends as cancelled.
    tap("Replace");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::cancelled });
}

TEST_F(ExportImportTest, TheFileChooserImportsTheFirstPickedFile)
{
    auto first = fixture("bookmarks/firefox-export.html");
    exporter(user()).importData("bookmarks", ImportSource(std::string("cloud")), std::nullopt, m_screen.get(), nullptr,
        record());
    m_driver->settle();
    // The cast gives null both when nothing is presented and when it is some other screen, so the
    // assertion below covers both.
    auto* picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
    ASSERT_TRUE(picker);
    // The picker offers only the format the kind is stored in: HTML for bookmarks, a property list
    // for the reading list further down.
    EXPECT_EQ(picker->contentTypes(), std::vector<std::string> { "public.html" });
    // Two files are picked, yet a single question and a single outcome are expected.
    ASSERT_TRUE(picker->userPick({ first, fixture("bookmarks/empty.html") }));
    settleAll();
    tap("Replace");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
    EXPECT_FALSE(user().bookmarks().items().empty());

    m_outcomes.clear();
    exporter(user()).importData("readinglist", ImportSource(std::string("cloud")), std::nullopt, m_screen.get(),
        nullptr, record());
    m_driver->settle();
    picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->contentTypes(), std::vector<std::string> { "com.apple.property-list" });
    picker->userCancel();
    m_driver->settle();
    // Closing the picker reports cancelled without asking or showing anything.
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::cancelled });
    EXPECT_EQ(m_driver->alert(), nullptr);
}

// A file picked for an import, or handed over, is read on a worker (a history of a million links
// is some hundred MB): the main loop turns meanwhile, and the question comes once it is read. One
// that does not read ends in the failure alert when picked, and without a word when handed over.
TEST_F(ExportImportTest, AGivenFileIsReadWhileTheMainLoopTurnsAndAskedAboutOnceRead)
{
    auto file = fixture("bookmarks/firefox-export.html");
    struct Case {
        const char* name;
        // Starts the import in one of the two ways; the checks after it are the same for both.
        std::function<void()> give;
    };
    const Case cases[] = {
        { "picked",
            [&] {
                exporter(user()).importData(
                    "bookmarks", ImportSource(std::string("cloud")), std::nullopt, m_screen.get(), nullptr, record());
                m_driver->settle();
                auto* picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
                ASSERT_TRUE(picker);
                ASSERT_TRUE(picker->userPick({ file }));
            } },
        { "handed over",
            [&] { exporter(user()).importData("bookmarks", file, std::nullopt, m_screen.get(), nullptr, record()); } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        m_outcomes.clear();
        {
            // Keeps the workers occupied for the length of this block, so the file cannot have
            // been read yet. If the read were done on the main loop instead, the question would
            // already be there at the checks below.
            BusyWorkers busy;
            test.give();
            bool turned = false;
            // Posted after the import has started: it can run only if the main loop is not waiting
            // for the file.
            platform::RunLoop::main().post([&] { turned = true; });
            m_driver->settle();
            EXPECT_TRUE(turned);
            EXPECT_EQ(m_driver->alert(), nullptr) << "no question before the file is read";
        }
        // The workers are free again once the block is left, so now the read finishes and the
        // question appears.
        settleAll();
        EXPECT_EQ(alertText(),
            "Import (Bookmarks) / Replace the current data with the imported data, or merge both? / [Replace] [Merge] "
            "[Cancel]");
        tap("Cancel");
        EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::cancelled });
    }

    // A file whose user went away while it was read: nothing is asked.
    auto& leaving = addCustomUser("Lee");
    m_outcomes.clear();
    {
        BusyWorkers busy;
        exporter(leaving).importData("bookmarks", file, std::nullopt, m_screen.get(), nullptr, record());
        // The user is removed while the workers are still held, which places the removal between
        // the start of the read and its delivery.
        manager().removeUser(static_cast<int>(manager().users().size()) - 1);
    }
    settleAll();
    EXPECT_EQ(m_driver->alert(), nullptr);
    // No completion runs at all in this case. That differs from a user who leaves while the
    // question is open, where the answer is reported as cancelled.
    EXPECT_TRUE(m_outcomes.empty());

    // A picked file gone before it was read.
    auto gone = m_root / "gone.html";
    // Works on a copy, because the file is deleted below and the fixture must stay.
    std::filesystem::copy_file(file, gone);
    m_outcomes.clear();
    exporter(user()).importData(
        "bookmarks", ImportSource(std::string("cloud")), std::nullopt, m_screen.get(), nullptr, record());
    m_driver->settle();
    auto* picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
    ASSERT_TRUE(picker);
    {
        BusyWorkers busy;
        ASSERT_TRUE(picker->userPick({ gone }));
        m_driver->settle();
        // Deleted after the pick has been handled but before a worker is free, so the failure
        // arises in the read and not in the pick.
        std::filesystem::remove(gone);
    }
    settleAll();
    EXPECT_EQ(alertText(), "Import / The file could not be installed. / [OK]");
    tap("OK");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::failed });
}

TEST_F(ExportImportTest, AnExportToTheFileChooserLeavesNoFileBehind)
{
    // An empty list is still exported as a file, so the picker has something to offer.
    user().readingList().setItems({});
    exporter(user()).exportData("readinglist", "Cloud", m_screen.get(), nullptr);
    m_driver->settle();
    auto* picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->exportedFiles().size(), 1u);
    auto file = picker->exportedFiles()[0];
    EXPECT_EQ(file.filename(), "ReadingList.plist");
    // The file waits in a folder named after the user's id, which keeps exports of different users
    // with the same file name apart.
    EXPECT_TRUE(file.string().find(user().id()) != std::string::npos) << "the user's own folder: " << file;
    auto folder = m_root / "chosen";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(picker->userPick({ folder }));
    m_driver->settle();
    EXPECT_TRUE(std::filesystem::exists(folder / "ReadingList.plist"));
    // Once the copy is in the chosen folder, the temporary file has to be gone, or the person's
    // data would stay behind in it.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ExportImportTest, AnExportFileThatCannotBeWrittenEndsInTheExportAlert)
{
    // Something that is no file stands where the export file would go; no older file is offered.
    auto folder = *StorageManager::shared().temporaryLocalFolder() / "Users" / user().id();
    // A folder now has the export file's name. The folder inside it keeps it from being empty, so
    // a plain remove cannot clear it out of the way either.
    std::filesystem::create_directories(folder / "ReadingList.plist" / "inside");
    exporter(user()).exportData("readinglist", "cloud", m_screen.get(), nullptr);
    m_driver->settle();
    // The first nine characters are the title and its separator; the error's own text is left
    // open.
    EXPECT_EQ(alertText().substr(0, 9), "Export / ");
    EXPECT_EQ(dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented()), nullptr);
}

TEST_F(ExportImportTest, AppsGetTheExportThroughTheShareSheet)
{
    // The test holds the view for its whole length, as the exporter is given a bare pointer to it.
    auto sender = std::make_shared<platform::View>(platform::Rect { 10, 10, 40, 40 });
    m_screen->view().addSubview(sender);
    exporter(user()).exportData("history", "apps", m_screen.get(), sender.get());
    m_driver->settle();
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    // An item without a title would add an empty text, so it cannot slip past the comparison,
    // which also fixes the order.
    for (auto& item : menu->items())
        titles.push_back(item.title.value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string> { localizedString("Copy"), localizedString("SaveInDownloads") }));
}

TEST_F(ExportImportTest, AnotherUsersDataComesOnlyWithHisPassword)
{
    auto& other = addCustomUser("Cy");
    // The password and the protected flag are set together, so that reading this user's data has
    // to ask first.
    other.setValue(platform::Value("secret"), "password");
    other.setValue(platform::Value(1), "protected");
    other.darkModes().setItems({ platform::Dictionary { { "filter", "*://cy.example/*" } } });
    // The importing user starts with an empty list, so equal lists at the end can only be the work
    // of the import.
    user().darkModes().setItems({});

    exporter(user()).importData("darkmodes", ImportSource(std::string("user")), std::nullopt, m_screen.get(), nullptr,
        record());
    m_driver->settle();
    // Lists the other user only; the one who is importing is not offered as a source.
    EXPECT_EQ(alertText(), "Import / Whose data should be imported? / [Cy] [Cancel]");
    tap("Cy");
    ASSERT_TRUE(m_driver->alert()) << "the password prompt";
    // Giving up at the password ends the import before the replace or merge question is reached,
    // and the list stays empty.
    tap("Cancel");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::cancelled });
    EXPECT_TRUE(user().darkModes().items().empty());
    EXPECT_EQ(m_driver->alert(), nullptr);

    m_outcomes.clear();
    exporter(user()).importData("darkmodes", ImportSource(std::string("user")), std::nullopt, m_screen.get(), nullptr,
        record());
    m_driver->settle();
    tap("Cy");
    // The right password does not import by itself: the usual question follows and is answered
    // below.
    m_driver->alert()->textFields().at(0)->setText("secret");
    tap("OK");
    tap("Replace");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
    EXPECT_EQ(user().darkModes().items(), other.darkModes().items());
}

TEST_F(ExportImportTest, TheExportResultIsAnAlertOrAShortNotification)
{
    // With a text the result is an alert that has to be closed; without one it is a notification
    // and nothing on the screen has to be answered.
    ExportImportManager::showExportResult("Server full", m_screen.get());
    EXPECT_EQ(alertText(), "Export / Server full / [OK]");
    tap("OK");
    ExportImportManager::showExportResult(std::nullopt, m_screen.get());
    ASSERT_EQ(m_notifications.added.size(), 1u);
    EXPECT_EQ(m_notifications.added[0].title, "Export");
    EXPECT_EQ(m_notifications.added[0].body, localizedString("ExportSuccessful"));
    // Moves the test's clock instead of waiting; after five seconds the notification must have
    // been taken away again, found by its own identifier.
    m_clock.advance(std::chrono::seconds(5));
    m_driver->settle();
    EXPECT_EQ(m_notifications.removedDelivered, std::vector { m_notifications.added[0].identifier });
}

// The Dropbox account as the export sees it: it keeps what is uploaded and hands it back.
class RecordingDropbox final : public DropboxAuthorization {
public:
    bool isAuthorized(User&) const override { return true; }
    // Keeps the file and then reports according to failure: unset gives true and no text, "Quota
    // exceeded" gives false and that text. The completion runs before this method returns.
    void exportData(User&, platform::Data data, const std::string& fileName, UploadCompletion completion) override
    {
        files[fileName] = std::move(data);
        completion(!failure, failure);
    }
    void importData(User&, const std::string& fileName, ImportCompletion completion) override
    {
        if (failure)
            return completion(std::nullopt, failure);
        // A file that was never uploaded gives neither data nor an error text, a third case that
        // the manager has to tell apart from success.
        auto found = files.find(fileName);
        completion(found == files.end() ? std::nullopt : std::optional(found->second), std::nullopt);
    }
    std::map<std::string, platform::Data> files;
    std::optional<std::string> failure;
};

TEST_F(ExportImportTest, DropboxTakesTheExportAndGivesItBack)
{
    RecordingDropbox dropbox;
    DropboxAuthorization::setCurrent(&dropbox);
    platform::Array modes { platform::Dictionary { { "filter", "*://dark.example/*" } } };
    user().darkModes().setItems(modes);

    // The kind is written in capitals, yet the upload must carry the kind's proper file name,
    // DarkModes.plist.
    exporter(user()).exportData("DARKMODES", "dropbox", m_screen.get(), nullptr);
    m_driver->settle();
    ASSERT_TRUE(dropbox.files.contains("DarkModes.plist"));
    ASSERT_EQ(m_notifications.added.size(), 1u);
    EXPECT_EQ(m_notifications.added[0].body, localizedString("ExportSuccessful"));

    // Emptied first, so the records found afterwards must have come back from the upload.
    user().darkModes().setItems({});
    exporter(user()).importData("darkmodes", ImportSource(std::string("Dropbox")), std::nullopt, m_screen.get(),
        nullptr, record());
    m_driver->settle();
    tap("Replace");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
    EXPECT_EQ(user().darkModes().items(), modes);

    // Its errors are the alerts' texts; nothing missing ever reads as success.
    dropbox.failure = "Quota exceeded";
    exporter(user()).exportData("darkmodes", "dropbox", m_screen.get(), nullptr);
    m_driver->settle();
    EXPECT_EQ(alertText(), "Export / Quota exceeded / [OK]");
    tap("OK");
    m_outcomes.clear();
    exporter(user()).importData("darkmodes", ImportSource(std::string("dropbox")), std::nullopt, m_screen.get(),
        nullptr, record());
    m_driver->settle();
    EXPECT_EQ(alertText(), "Import / Quota exceeded / [OK]");
    tap("OK");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::failed });
    // With no failure text and no files, the import receives nothing at all and has to fall back
    // to its general failure message.
    dropbox.failure.reset();
    dropbox.files.clear();
    m_outcomes.clear();
    exporter(user()).importData("darkmodes", ImportSource(std::string("dropbox")), std::nullopt, m_screen.get(),
        nullptr, record());
    m_driver->settle();
    EXPECT_EQ(alertText(), "Import / The file could not be installed. / [OK]");
    tap("OK");
    // Still the one notification from the first export: the export that failed must not have
    // announced a success.
    EXPECT_EQ(m_notifications.added.size(), 1u);
    DropboxAuthorization::setCurrent(nullptr);
}

TEST_F(ExportImportTest, TabsTravelOnlyWithABrowserWindow)
{
    exporter(user()).exportData("tabs", "cloud", m_screen.get(), nullptr);
    m_driver->settle();
    // Without a browser window there are no tabs to export, so no picker is shown, and no alert
    // either.
    EXPECT_EQ(m_driver->presented(), nullptr);
    EXPECT_FALSE(exporter(user()).exportedData("certificates", m_screen.get()));

    auto file = m_root / "Tabs.plist";
    // The content is not what ends this import: with no window to open tabs in, agreeing is
    // reported as cancelled and no failure alert is shown.
    ASSERT_TRUE(writeFile(file, "x"));
    importFile(user(), "tabs", file);
    tap("Replace");
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::cancelled });
    EXPECT_EQ(m_driver->alert(), nullptr);
}

TEST_F(ExportImportTest, TheFilterEngineRoundTripsThroughItsOwnExport)
{
    auto& owner = addCustomUser("Fi");
    // A user's filter engine takes in the lists of the app on a worker when it is made.
    owner.filters();
    settle();
    auto exported = exporter(owner).exportedData("filter", m_screen.get());
    ASSERT_TRUE(exported);
    auto& target = addCustomUser("Ta");
    // The target's engine is made and settled before the import too, so its own first loading
    // cannot mix with the imported data.
    target.filters();
    settle();
    confirm(target, "Filters", exported, "filters.plist");
    EXPECT_EQ(alertText().substr(0, 17), "Import (Filters) ");
    tap("Replace");
    // The filter import may finish later than the settling in tap(), so the test waits for the
    // outcome itself before reading it.
    ASSERT_TRUE(runUntil([&] { return !m_outcomes.empty(); }));
    EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
    // Exported as "filter", imported as "Filters" and read back as "filters": the three spellings
    // must reach the same data.
    EXPECT_EQ(exporter(target).exportedData("filters", m_screen.get()), exported);
}

// A rule list a person imports from a file is meant to block: it goes in switched on, replacing the
// groups or merged, where it takes the place of the same list's group switched off before.
TEST_F(ExportImportTest, ARuleListImportedFromAFileGoesInSwitchedOn)
{
    auto& owner = addCustomUser("Fi");
    owner.filters();
    settle();
    // The file's name without its extension becomes the title of the group, which is how the check
    // below recognizes it.
    auto list = m_root / "Small Block2.txt";
    ASSERT_TRUE(writeFile(list, "[Adblock Plus 2.0]\n||ads.example^$script\n"));
    // Reads the groups anew on each call and reduces them to title and switch, so a duplicate
    // group or one left off shows up in the comparison.
    auto groups = [&] {
        std::vector<std::pair<std::string, bool>> shown;
        for (auto& group : owner.filters().customCollections())
            shown.emplace_back(group["title"].stringValue(), group["enabled"].boolValue());
        return shown;
    };
    // Replace has to run first: it creates the group that the Merge pass then meets in its
    // switched-off state.
    for (auto* choice : { "Replace", "Merge" }) {
        SCOPED_TRACE(choice);
        importFile(owner, "filter", list);
        tap(choice);
        ASSERT_TRUE(runUntil([&] { return !m_outcomes.empty(); }));
        EXPECT_EQ(m_outcomes, std::vector { ImportOutcome::imported });
        // Exactly one group, switched on. After the merge, two entries would mean that the list
        // was added beside its old group instead of taking its place.
        EXPECT_EQ(groups(), (std::vector { std::pair { std::string("Small Block2"), true } }));
        // Switches the group off for the next pass; left on, the merge could pass without having
        // switched anything.
        owner.filters().setCollectionEnabled(0, false, false, FilterCollectionKind::groups);
    }
}

} // namespace
} // namespace vu::test
