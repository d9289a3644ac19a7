/*
 * Checks how one download entry is read, written, named, sized and finished, and how it changes
 * state. The first tests make entries straight in a folder and drive them by calling their
 * methods, with time moved by hand. The later ones start transfers against a loopback server and
 * follow them through stop, resume, move and failure. State is checked in three places that have
 * to agree: the entry itself, the folder's index file and the files on disk.
 */
#include "DownloadEngineTest.h"

#include "platform/net/URLSessionDownloadTask.h"
#include "support/FileSizeLimit.h"

using namespace vu;
using namespace std::chrono_literals;

namespace {

// Entries here belong to m_folder, opened anew for each test, and need no server. A test that
// wants an entry listed in the folder goes through entry(); one that only reads its values calls
// the factories directly.
class DownloadEntryTest : public vu::test::DownloadEngineTest {
protected:
    void SetUp() override
    {
        // The base runs first because the next line already needs its user and downloads folder.
        DownloadEngineTest::SetUp();
        m_folder = DownloadFolder::open(&user(), downloads(), false);
    }
    std::shared_ptr<Download> entry(std::optional<std::string> url, std::optional<std::string> name = std::nullopt)
    {
        auto made = Download::makeWithURL(
            *m_folder, url ? platform::URL::create(*url) : std::nullopt, name, std::nullopt, false);
        m_folder->addDownload(made, false);
        return made;
    }
    // Moves the fixture's clock, so rates and delayed notifications are tested without real
    // waiting.
    void advance(double seconds) { m_clock.advance(platform::RunLoop::Duration(seconds)); }

    std::shared_ptr<DownloadFolder> m_folder;
};

// A value of the wrong type counts as missing and is not converted: the text "9" as totalSize
// gives 0, and the text "no" as finished gives true, the same as an empty record. An address that
// does not parse is dropped while the rest of the record is kept.
TEST_F(DownloadEntryTest, ReadsRecordsStrictlyWithTheDefaultsOfTheRecordTable)
{
    struct Case {
        const char* what;
        platform::Dictionary record;
        std::string name;
        bool finished;
        std::optional<std::int64_t> totalSize;
        bool hasURL;
    };
    // Names from a record are cleaned as well, since they become paths in the folder. Slashes are
    // dropped first and a leading dot then turns into an underscore: "../../x" becomes "....x" and
    // then "_...x". The dot rule also keeps an entry from taking the name of the index or of a
    // hidden file.
    std::vector<Case> cases {
        { "empty", {}, "Unnamed", true, 0, false },
        { "wrong types", { { "name", 3 }, { "finished", "no" }, { "totalSize", "9" }, { "url", 1 } }, "Unnamed", true,
            0, false },
        { "not a URL", { { "name", "a.zip" }, { "url", "http://[broken" } }, "a.zip", true, 0, false },
        { "stored",
            { { "name", "a.zip" }, { "finished", false }, { "totalSize", 10 }, { "url", "https://x.test/a.zip" } },
            "a.zip", false, 10, true },
        { "a name that leaves the folder", { { "name", "../../x" } }, "_...x", true, 0, false },
        { "a name of a path", { { "name", "/etc/passwd" } }, "etcpasswd", true, 0, false },
        { "the index's own name", { { "name", "._files_." } }, "__files_.", true, 0, false },
        { "a hidden name", { { "name", ".thumbnail" } }, "_thumbnail", true, 0, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto read = Download::makeWithDictionary(*m_folder, test.record);
        EXPECT_EQ(read->name(), test.name);
        EXPECT_EQ(read->isDownloadFinished(), test.finished);
        EXPECT_EQ(read->totalSize(), test.totalSize);
        EXPECT_EQ(read->url().has_value(), test.hasURL);
        // Progress is not taken from the record: even an entry read as finished reports that it
        // has not started.
        EXPECT_EQ(read->progress(), Download::kProgressNotStarted);
        EXPECT_FALSE(read->isRunning());
    }
}

// Optional members that are empty leave no key behind, and a record with all its keys comes back
// unchanged, so reading and writing the index again loses nothing.
TEST_F(DownloadEntryTest, WritesOnlyTheKeysItHas)
{
    auto plain = Download::makeWithURL(*m_folder, std::nullopt, std::string("a.txt"), std::nullopt, false);
    // Zero is still a value: label and currentSize are written as 0, while the unknown totalSize
    // has no key. The entry counts as finished because it has no address to load from.
    platform::Dictionary expected { { "name", "a.txt" }, { "userDefinedName", "a.txt" }, { "isFolder", false },
        { "label", 0 }, { "finished", true }, { "currentSize", 0 } };
    EXPECT_EQ(plain->dictionary(), expected);

    // The three names differ from each other, so a mix-up between name, userDefinedName and
    // serverSuggestedFilename would show in the comparison.
    platform::Dictionary full { { "url", "https://x.test/a.zip" }, { "name", "a.zip" }, { "userDefinedName", "b.zip" },
        { "resumeData", platform::Data { 1, 2 } }, { "isFolder", false }, { "error", "Lost" }, { "label", 3 },
        { "mime", "application/zip" }, { "serverSuggestedFilename", "c.zip" }, { "finished", false },
        { "identifier", 7 }, { "currentSize", 5 }, { "totalSize", 10 } };
    EXPECT_EQ(Download::makeWithDictionary(*m_folder, full)->dictionary(), full);
}

// A proposed name comes before the address, and the query is not part of the name. A proposal of
// which nothing is left after cleaning, such as "/", gives "index.html" and not the "a" of the
// address.
TEST_F(DownloadEntryTest, MakesOneSafeFileNameFromTheNameOrTheAddress)
{
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> proposed;
        std::string name;
    };
    std::vector<Case> cases {
        { "https://x.test/", std::nullopt, "index.html" },
        { std::nullopt, std::nullopt, "Unnamed" },
        { "https://x.test/dir/report.pdf?x=1", std::nullopt, "report.pdf" },
        { "https://x.test/a", std::string("a/b:c.txt"), "abc.txt" },
        { "https://x.test/a", std::string(".profile"), "_profile" },
        { "https://x.test/a", std::string("/"), "index.html" },
    };
    for (const auto& test : cases) {
        auto made = Download::makeWithURL(
            *m_folder, test.url ? platform::URL::create(*test.url) : std::nullopt, std::nullopt, std::nullopt, false);
        EXPECT_EQ(made->makeFileName(test.proposed), test.name)
            << test.url.value_or("-") << " " << test.proposed.value_or("-");
    }
    // The length limit counts bytes, not characters: 200 letters of two bytes are 400 bytes, cut
    // to 240, which is 120 whole letters. The last two bytes must still form one letter, or the
    // name would no longer be valid UTF-8.
    std::string longName;
    for (int index = 0; index < 200; ++index)
        longName += "\xC3\xA9"; // é, two bytes
    auto cut = Download::makeWithURL(*m_folder, std::nullopt, longName, std::nullopt, false)->name();
    EXPECT_EQ(cut.size(), 240u);
    EXPECT_EQ(cut.substr(238), "\xC3\xA9");
}

// An entry is finished from the start when there is nothing to load over HTTP: another scheme, a
// folder, or a file of that name already in the folder. The scheme is matched whatever its case.
TEST_F(DownloadEntryTest, IsFinishedAtOnceForFoldersOtherSchemesAndFilesThatAreThere)
{
    // The file has to exist before the entry for it is made and asked.
    vu::test::DownloadEngineTest::writeFile(downloads() / "there.zip");
    EXPECT_TRUE(entry("ftp://x.test/a.zip")->isDownloadFinished());
    EXPECT_FALSE(entry("HTTPS://x.test/a.zip")->isDownloadFinished());
    EXPECT_TRUE(entry("https://x.test/there.zip")->isDownloadFinished());
    EXPECT_TRUE(
        Download::makeWithURL(*m_folder, platform::URL::create("https://x.test/f"), std::nullopt, std::nullopt, true)
            ->isDownloadFinished());
    // Not finished, not running and without an error: that combination is what interrupted means.
    EXPECT_EQ(entry("https://x.test/a.zip")->state(), Download::State::interrupted);
}

TEST_F(DownloadEntryTest, EstimatesTheRemainingTimeOnlyWithARateAndATotal)
{
    auto download = entry("https://x.test/a.zip");
    // A total of -1 stands for an unknown length, so the progress is unknown and totalSize is
    // empty, not -1.
    download->updateProgress(100, -1);
    EXPECT_EQ(download->progress(), Download::kProgressUnknown);
    EXPECT_FALSE(download->totalSize());
    EXPECT_FALSE(download->remainingTime());

    download->updateProgress(100, 1000);
    EXPECT_FLOAT_EQ(download->progress(), 0.1f);
    // The only sample is from now: no time has passed.
    EXPECT_FALSE(download->remainingTime());

    advance(20);
    // Only the growth between samples counts. Taking all 300 bytes over the 20 s would give 15 a
    // second and about 47 s left instead of 70.
    download->updateProgress(300, 1000);
    ASSERT_TRUE(download->remainingTime());
    EXPECT_DOUBLE_EQ(*download->remainingTime(), 70.0); // 200 bytes in 20 s, 700 to go

    advance(20);
    // There are still samples to take a rate from, but without a total nothing says how much is
    // left, so the estimate goes away.
    download->updateProgress(300, -1);
    EXPECT_FALSE(download->remainingTime());
}

// Changes are gathered: the first one starts a delay of a second, later ones join it, and a single
// pair is posted at its end. Observers are thus not called for each piece of data that arrives.
TEST_F(DownloadEntryTest, PostsOnePairOfNotificationsASecondAfterTheFirstChange)
{
    auto download = entry("https://x.test/a.zip");
    std::vector<std::string> posted;
    std::vector<std::int64_t> progressCodes;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The two notifications have different senders: the change comes from the entry, the progress
    // from the user. The lists they fill are declared before the tokens and so outlive them.
    auto changed = center.addObserver(std::string(Download::kChangedNotification), download.get(),
        [&](const platform::Notification&) { posted.push_back("changed"); });
    auto progress = center.addObserver(
        std::string(Download::kProgressNotification), &user(), [&](const platform::Notification& note) {
            posted.push_back("progress");
            progressCodes.push_back(platform::find(note.userInfo, "progress")->integerValue());
        });
    // Ten reports take 0.5 s, so nothing may be posted yet. The 0.6 s after them reach 1.1 s from
    // the first report but only 0.65 s from the last, so a delay restarted by each report would
    // still be silent.
    for (int report = 1; report <= 10; ++report) {
        download->updateProgress(report * 10, 1000);
        advance(0.05);
    }
    EXPECT_TRUE(posted.empty());
    advance(0.6);
    EXPECT_EQ(posted, (std::vector<std::string> { "progress", "changed" }));
    // Nothing of the root folder runs.
    EXPECT_EQ(progressCodes, std::vector<std::int64_t> { 0 });
    // With no further change no second pair follows.
    advance(5);
    EXPECT_EQ(posted.size(), 2u);
}

// The type adds an extension only to a name that has none: "report" becomes "report.pdf", while
// "notes.v1" stays as it is. If the name is taken, a number starting at 2 goes before the
// extension, and the older file keeps its content.
TEST_F(DownloadEntryTest, FinishesUnderAFreeNameWithTheExtensionOfItsTypeAndNeverOverAnotherFile)
{
    writeFile(downloads() / "report.pdf", "older");
    auto incoming = m_root / "incoming";
    auto download = entry("https://x.test/get", std::string("report"));
    writeFile(incoming, "newer");
    download->finish(std::nullopt, std::nullopt, incoming, std::nullopt, std::string("application/pdf"));
    EXPECT_EQ(download->name(), "report.2.pdf");
    EXPECT_EQ(readText(downloads() / "report.2.pdf"), "newer");
    EXPECT_EQ(readText(downloads() / "report.pdf"), "older");
    EXPECT_EQ(download->state(), Download::State::finished);

    auto dotted = entry("https://x.test/get", std::string("notes.v1"));
    writeFile(incoming, "notes");
    dotted->finish(std::nullopt, std::nullopt, incoming, std::nullopt, std::string("application/pdf"));
    EXPECT_EQ(dotted->name(), "notes.v1");
}

TEST_F(DownloadEntryTest, AFinishedFileThatDoesNotFitOnTheDiskFailsTheDownloadAndLeavesNoPartOfIt)
{
    // The downloads lie on another disk than the session's temporaries, and that disk fills up.
    auto elsewhere = vu::test::temporaryFolderOnAnotherFileSystem();
    if (!elsewhere)
        GTEST_SKIP() << "no second file system to move from";
    // A rename cannot cross file systems, so this file has to be copied, and a copy can fail
    // halfway.
    auto incoming = *elsewhere / "incoming.dl";
    writeFile(incoming, std::string(1 << 20, 'x'));
    auto download = entry("https://x.test/get", std::string("report"));
    // Reported beforehand so that the failed row has a size to keep, which is checked below.
    download->updateProgress(1 << 20, 1 << 20);

    // The limit of 64 KiB is far below the 1 MiB of the file, so the copy breaks off partway. The
    // state is handed out as a plain number, and the remaining checks read what was written to
    // disk.
    int state = vu::test::runWithFileSizeLimit(64 * 1024, [&] {
        download->finish(std::nullopt, std::nullopt, incoming, std::nullopt, std::string("application/pdf"));
        return static_cast<int>(download->state());
    });

    EXPECT_EQ(state, static_cast<int>(Download::State::failed));
    // What the next start shows: a failed download that says why, which can be started again.
    auto index = platform::readPropertyListFile(downloads() / DownloadFolder::kIndexFileName);
    ASSERT_TRUE(index && index->array() && index->array()->size() == 1);
    auto row = Download::makeWithDictionary(*m_folder, *index->array()->front().dictionary());
    EXPECT_EQ(row->state(), Download::State::failed);
    EXPECT_EQ(row->error(), "The file could not be saved. (File too large)");
    EXPECT_EQ(row->currentSize(), 1 << 20);
    // The index must be the only file left; a partial "report.pdf" would look like a finished
    // download.
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(downloads()))
        files.push_back(item.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string> { std::string(DownloadFolder::kIndexFileName) });
    // The session's file is still whole: it, not the folder, decides what becomes of it.
    EXPECT_EQ(std::filesystem::file_size(incoming), 1u << 20);
}

// Resume data decides the outcome before the error does: with both, the entry is stopped and keeps
// its identifier 4; with the error alone it has failed and drops it. Both keep 5 of 10 bytes. An
// end with neither, and with no file, is finished with sizes of 0.
TEST_F(DownloadEntryTest, KeepsItsSizesWhenItFailedOrCanResumeAndItsIdentifierOnlyWithResumeData)
{
    struct Case {
        const char* name;
        std::optional<std::string> error;
        std::optional<platform::Data> resumeData;
        Download::State state;
        std::int64_t currentSize;
        std::int64_t totalSize;
        std::optional<std::int64_t> identifier;
    };
    const Case cases[] {
        // The row of a failed download shows what came of it.
        { "failed", "Lost", std::nullopt, Download::State::failed, 5, 10, std::nullopt },
        { "stopped", "Lost", platform::Data { 1 }, Download::State::stopped, 5, 10, 4 },
        { "ended", std::nullopt, std::nullopt, Download::State::finished, 0, 0, std::nullopt },
    };
    platform::Dictionary record { { "name", "a.zip" }, { "finished", false }, { "identifier", 4 }, { "currentSize", 5 },
        { "totalSize", 10 }, { "url", "https://x.test/a.zip" } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Read anew for each case, because finish() changes the entry.
        auto download = Download::makeWithDictionary(*m_folder, record);
        download->finish(test.error, test.resumeData, std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(download->state(), test.state);
        EXPECT_EQ(download->currentSize(), test.currentSize);
        EXPECT_EQ(download->totalSize(), test.totalSize);
        EXPECT_EQ(download->identifier(), test.identifier);
        EXPECT_EQ(download->error(), test.error);
    }
}

// The completion runs from the run loop and not inside stop(), so a caller may rely on stop()
// returning first, whether or not a transfer exists. The identifier 4 belongs to no running
// transfer and is dropped.
TEST_F(DownloadEntryTest, StoppingWithoutATransferCompletesLaterAndForgetsTheIdentifier)
{
    auto download
        = Download::makeWithDictionary(*m_folder, { { "name", "a.zip" }, { "finished", false }, { "identifier", 4 } });
    bool completed = false;
    download->stop([&] { completed = true; });
    EXPECT_FALSE(completed);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(download->identifier());
}

// The symbol depends on the extension alone, whatever its case, and an unknown extension gets the
// plain document.
TEST_F(DownloadEntryTest, ShowsTheSymbolOfItsKindAndCountsTheRecordsOfASubfolder)
{
    std::vector<std::pair<std::string, std::string>> cases { { "a.mp3", "music.quarternote.3" }, { "a.mp4", "film" },
        { "a.html", "doc.append" }, { "a.webarchive", "doc.append" }, { "a.pdf", "doc.richtext" }, { "a.xml", "doc" },
        { "a.PNG", "photo" }, { "a.txt", "doc.text" }, { "a.pkpass", "wallet.pass" }, { "a.zip", "doc.zipper" },
        { "a.p12", "lock.doc" }, { "a.rar", "shippingbox" }, { "a.unknown", "doc" } };
    for (const auto& [name, icon] : cases)
        EXPECT_EQ(Download::makeWithURL(*m_folder, std::nullopt, name, std::nullopt, false)->iconName(), icon) << name;

    auto folder = Download::makeWithURL(*m_folder, std::nullopt, std::string("sub"), std::nullopt, true);
    m_folder->addDownload(folder, true);
    EXPECT_EQ(folder->iconName(), "folder");
    std::filesystem::create_directories(downloads() / "sub");
    EXPECT_EQ(folder->folderItemCount(), 0);
    // The count is the number of records in the subfolder's index: no index gives 0, and two
    // records give 2 even though they are empty. A plain file counts as 1.
    platform::writePropertyListFile(downloads() / "sub" / DownloadFolder::kIndexFileName,
        platform::Value(
            platform::Array { platform::Value(platform::Dictionary {}), platform::Value(platform::Dictionary {}) }));
    EXPECT_EQ(folder->folderItemCount(), 2);
    EXPECT_EQ(entry(std::nullopt, std::string("f.txt"))->folderItemCount(), 1);
}

// MARK: - The states on the loopback server

class DownloadStatesTest : public DownloadEntryTest {
protected:
    void SetUp() override
    {
        DownloadEntryTest::SetUp();
        login(user());
    }
    // Starts through the manager, so the entry lands in root() and not in m_folder. It returns the
    // last file of the list, which relies on a new entry being appended before the call returns.
    std::shared_ptr<Download> startDownload(const std::string& path, std::vector<platform::HTTPCookie> cookies = {})
    {
        manager().startURLDownload(platform::URL::create(m_server.url(path)), std::nullopt, std::nullopt, cookies);
        return root()->files().back();
    }
    vu::test::DownloadTestServer m_server;
};

// The server holds the body after 2 MiB of 4, so the stop always falls at the same byte and the
// resumed request must ask for "bytes=2097152-". If-Range carries the entity tag, so that a file
// changed meanwhile is sent whole and not joined to the old half.
TEST_F(DownloadStatesTest, RunsStopsResumesWithRangeAndFinishesWholeFile)
{
    constexpr std::uint64_t kSize = 4 << 20;
    auto download = startDownload(fmt::format("/bytes/{}/body.bin?hold={}", kSize, kSize / 2));
    EXPECT_EQ(download->state(), Download::State::running);
    ASSERT_TRUE(vu::test::runUntil([&] { return download->currentSize() >= static_cast<std::int64_t>(kSize / 2); }));
    EXPECT_EQ(download->totalSize(), static_cast<std::int64_t>(kSize));

    download->stop();
    ASSERT_TRUE(vu::test::runUntil([&] { return download->state() == Download::State::stopped; }));
    EXPECT_TRUE(download->identifier());
    // The stop is in the index at once.
    auto records = indexRecords(downloads());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(platform::find(records[0], "resumeData"));

    // The address still carries the hold, so the server is released before the second request goes
    // out.
    m_server.release();
    download->resume({});
    EXPECT_EQ(download->state(), Download::State::running);
    ASSERT_TRUE(waitUntilIdle(*download));
    EXPECT_EQ(download->state(), Download::State::finished);
    EXPECT_EQ(download->name(), "body.bin");
    // The hash covers the whole body, so a gap or an overlap where the two parts meet would show.
    EXPECT_EQ(fileSHA256(downloads() / "body.bin"), vu::test::DownloadTestServer::bodySHA256(kSize));
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, fmt::format("bytes={}-", kSize / 2));
    EXPECT_EQ(requests[1].ifRange, vu::test::DownloadTestServer::entityTag(kSize));
    EXPECT_FALSE(m_notifications.added.empty());
}

// Moving a running entry stops it, lists it in the other folder later, and lets it continue there
// from the byte it had reached, here 262144.
TEST_F(DownloadStatesTest, ARunningEntryMovedToASubfolderStopsAndEndsThere)
{
    constexpr std::uint64_t kSize = 1 << 20;
    auto download = startDownload(fmt::format("/bytes/{}/moved.bin?hold={}", kSize, kSize / 4));
    ASSERT_TRUE(vu::test::runUntil([&] { return download->currentSize() >= static_cast<std::int64_t>(kSize / 4); }));
    std::filesystem::create_directories(downloads() / "sub");
    auto sub = DownloadFolder::open(&user(), downloads() / "sub", false);
    root()->moveDownload(0, *sub);
    // The server is still holding the body at this point, so the download cannot finish in the old
    // folder before the move is done.
    ASSERT_TRUE(vu::test::runUntil([&] { return !sub->files().empty(); }));
    EXPECT_TRUE(root()->files().empty());
    m_server.release();
    // It goes on where it lies now: the session finds it in the subfolder.
    ASSERT_TRUE(vu::test::runUntil([&] { return download->state() == Download::State::finished; }));
    EXPECT_EQ(download->parentFolder(), sub);
    EXPECT_EQ(fileSHA256(downloads() / "sub" / "moved.bin"), vu::test::DownloadTestServer::bodySHA256(kSize));
    EXPECT_FALSE(std::filesystem::exists(downloads() / "moved.bin"));
    EXPECT_EQ(m_server.requests().back().range, fmt::format("bytes={}-", kSize / 4));
}

// The server cuts the connection after 5000 of 100000 bytes. The entry fails instead of stopping,
// so the second request carries no range and asks for the whole file.
TEST_F(DownloadStatesTest, AConnectionDroppedMidBodyFailsAndStartsAgainFromTheBeginning)
{
    auto download = startDownload("/bytes/100000/cut.bin?drop=5000");
    ASSERT_TRUE(waitUntilIdle(*download));
    EXPECT_EQ(download->state(), Download::State::failed);
    EXPECT_TRUE(download->error());
    // Its row shows what came before the failure.
    EXPECT_EQ(download->currentSize(), 5000);
    EXPECT_EQ(download->totalSize(), 100000);

    download->resume({});
    ASSERT_TRUE(waitUntilIdle(*download));
    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, std::nullopt);
}

TEST_F(DownloadStatesTest, AnErrorPageOfTheServerIsAFailureNotTheFile)
{
    for (auto path : { "/status/404", "/status/500" }) {
        auto download = startDownload(path);
        ASSERT_TRUE(waitUntilIdle(*download));
        EXPECT_EQ(download->state(), Download::State::failed) << path;
    }
    std::vector<std::string> files;
    // Names with a leading dot are skipped because the folder's own index is one of them.
    for (const auto& item : std::filesystem::directory_iterator(downloads()))
        if (!item.path().filename().string().starts_with("."))
            files.push_back(item.path().filename().string());
    EXPECT_TRUE(files.empty());
}

// The name the server suggests is cleaned like any other, and an empty suggestion falls back to
// the last part of the address. All the cases share one folder, so their names must differ or a
// number would be added.
TEST_F(DownloadStatesTest, TheServersNameIsMadeSafe)
{
    struct Case {
        const char* sample;
        std::string name;
    };
    std::vector<Case> cases { { "quoted", "report one.pdf" }, { "utf8", "\xE2\x82\xAC rates.pdf" },
        { "dotdot", ".._.._x" }, { "passwd", "_etc_passwd" }, { "backslash", "a_b" }, { "empty", "data.bin" } };
    for (const auto& test : cases) {
        auto download = startDownload(std::string("/bytes/64/data.bin?disposition=") + test.sample);
        ASSERT_TRUE(waitUntilIdle(*download)) << test.sample;
        // The table holds the names before the rule for leading dots: ".._.._x" is expected on
        // disk as "_._.._x".
        auto expected = test.name.starts_with('.') ? "_" + test.name.substr(1) : test.name;
        EXPECT_EQ(download->name(), expected) << test.sample;
        EXPECT_TRUE(std::filesystem::exists(downloads() / expected)) << test.sample;
    }
}

} // namespace
