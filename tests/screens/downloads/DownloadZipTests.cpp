/*
 * Checks packing downloads into a zip archive and unpacking archives in the downloads browser, on
 * real files in the test's downloads folder. The jobs run on the shared worker pool and report
 * back to the screen, so a test starts one, calls finishJobs(), and only then looks at the disk,
 * the folder's list and the alert. Packed archives are read back with the system's unzip tool,
 * which makes the check independent of the program's own zip code.
 */
#include "DownloadsBrowserTest.h"

#include "platform/runloop/WorkerPool.h"
#include "platform/ui/AlertController.h"
#include "support/SourcePaths.h"

#include <cstdio>
#include <cstdlib>

using namespace vu;

namespace {

class DownloadZip : public test::DownloadsBrowserTest {
protected:
    // Waiting for the workers alone is not enough: a job's result reaches the screen when the
    // driver settles, and that may put more work into the pool. The rounds let a few such steps
    // follow one another.
    void finishJobs()
    {
        for (int round = 0; round < 3; ++round) {
            platform::WorkerPool::shared().waitUntilIdle();
            settle();
        }
    }
    std::vector<std::shared_ptr<Download>> entries(const std::vector<std::string>& names)
    {
        std::vector<std::shared_ptr<Download>> result;
        for (const auto& name : names)
            result.push_back(entryNamed(*root(), name));
        return result;
    }
    // Gives the archive's entry names, one on each line. An archive that unzip cannot read gives
    // an empty text, since its messages are thrown away, so a check that a name is absent means
    // something only beside one that another name is present.
    static std::string listing(const std::filesystem::path& archive)
    {
        std::string output;
        // The single quotes let the path contain spaces; the path itself must not contain a single
        // quote.
        auto command = "unzip -Z1 '" + archive.string() + "' 2>/dev/null";
        if (auto* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 256> buffer {};
            // The buffer is not terminated by a zero, so exactly the number of bytes read is
            // added.
            while (auto count = std::fread(buffer.data(), 1, buffer.size(), pipe))
                output.append(buffer.data(), count);
            ::pclose(pipe);
        }
        return output;
    }
    // unzip -t reads each entry and compares its checksum; exit status 0 means that it found no
    // error.
    static bool unzipAccepts(const std::filesystem::path& archive)
    {
        auto command = "unzip -t -q '" + archive.string() + "' > /dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

TEST_F(DownloadZip, PackingARealFolderLeavesOutHiddenFilesAndTheInbox)
{
    // The folder mixes what has to be packed, a file at the top and one in a subfolder, with what
    // must not be: a hidden file, an "Inbox" folder and an empty folder.
    writeFile(downloads() / "Photos" / "a.jpg", "a");
    writeFile(downloads() / "Photos" / "x" / "b.jpg", "b");
    writeFile(downloads() / "Photos" / ".hidden", "h");
    writeFile(downloads() / "Photos" / "Inbox" / "c.jpg", "c");
    std::filesystem::create_directories(downloads() / "Photos" / "empty");
    root()->scanDirectory();
    open();
    screen().askForArchiveName(entries({ "Photos" }));
    ASSERT_TRUE(m_driver->alert());
    EXPECT_EQ(m_driver->alert()->textFields().front()->text(), "Archive.zip");
    // The empty answer replaces the suggested name, yet the archive still comes out as
    // "Archive.zip", so an empty name falls back to the default.
    answerPrompt("");
    finishJobs();
    auto archive = downloads() / "Archive.zip";
    ASSERT_TRUE(std::filesystem::exists(archive));
    EXPECT_TRUE(unzipAccepts(archive));
    auto names = listing(archive);
    // The line end in the searched text makes the match stop where the entry's name stops.
    EXPECT_NE(names.find("Photos/a.jpg\n"), std::string::npos) << names;
    EXPECT_NE(names.find("Photos/x/b.jpg\n"), std::string::npos) << names;
    EXPECT_EQ(names.find(".hidden"), std::string::npos);
    EXPECT_EQ(names.find("Inbox"), std::string::npos);
    EXPECT_EQ(names.find("empty"), std::string::npos) << "an empty folder adds nothing";
    EXPECT_TRUE(entryNamed(*root(), "Archive.zip")) << "listed";
    EXPECT_FALSE(screen().isRunningZipJob()) << "the progress alert is gone";

    // An empty name again means "Archive.zip", which is now taken, so the number goes before the
    // extension: "Archive.2.zip".
    screen().zipEntries(true, "", entries({ "Photos" }));
    finishJobs();
    EXPECT_TRUE(std::filesystem::exists(downloads() / "Archive.2.zip"));
    screen().zipEntries(true, "Backup", entries({ "Photos" }));
    finishJobs();
    EXPECT_TRUE(unzipAccepts(downloads() / "Backup")) << "a typed name keeps no added extension";
}

// The link sits inside the packed folder but points to a file outside the downloads, whose text
// must not get into the archive.
TEST_F(DownloadZip, ALinkInAPackedFolderIsLeftOutAndACancelledNamePacksNothing)
{
    writeFile(m_root / "secret.txt", "outside the downloads");
    writeFile(downloads() / "Shared" / "a.txt", "a");
    std::filesystem::create_symlink(m_root / "secret.txt", downloads() / "Shared" / "link.txt");
    root()->scanDirectory();
    open();
    screen().askForArchiveName(entries({ "Shared" }));
    ASSERT_TRUE(m_driver->alert());
    m_driver->chooseAlertAction(localizedString("Cancel"));
    finishJobs();
    // Finding no file under the suggested name after the jobs have run shows that cancelling did
    // not fall back to that name.
    EXPECT_FALSE(std::filesystem::exists(downloads() / "Archive.zip")) << "cancelled";

    screen().askForArchiveName(entries({ "Shared" }));
    answerPrompt("Shared.zip");
    finishJobs();
    auto names = listing(downloads() / "Shared.zip");
    EXPECT_NE(names.find("Shared/a.txt\n"), std::string::npos) << names;
    EXPECT_EQ(names.find("link.txt"), std::string::npos) << names;
}

// An empty folder adds no entry, so there is nothing to put into the archive and the packing
// counts as failed. Neither a file on disk nor an entry in the list may remain.
TEST_F(DownloadZip, APackingThatFailsLeavesNoArchiveAndSaysSo)
{
    subfolder("Nothing");
    open();
    screen().zipEntries(true, "Empty.zip", entries({ "Nothing" }));
    finishJobs();
    EXPECT_FALSE(std::filesystem::exists(downloads() / "Empty.zip"));
    EXPECT_FALSE(entryNamed(*root(), "Empty.zip"));
    ASSERT_TRUE(m_driver->alert());
    EXPECT_NE(m_driver->alert()->message()->find("Empty.zip"), std::string::npos) << "the alert names the archive";
}

// Each archive is unpacked into a folder named after it without ".zip", and both names are taken
// in different ways: "Photos" by a stopped download, "my.archive" by a folder on disk.
TEST_F(DownloadZip, UnpackingMakesFreeFoldersAndReportsBadArchives)
{
    std::filesystem::copy_file(test::fixturesDirectory() / "zip" / "nested.zip", downloads() / "Photos.zip");
    std::filesystem::copy_file(test::fixturesDirectory() / "zip" / "nested.zip", downloads() / "my.archive.zip");
    std::filesystem::create_directories(downloads() / "my.archive");
    root()->scanDirectory();
    stoppedDownload("Photos");
    open();
    screen().unzipEntries(entries({ "Photos.zip", "my.archive.zip" }));
    finishJobs();
    // The fixture archive has a "Photos" folder of its own, which is why that name follows the new
    // folder "Photos.2" in the path.
    EXPECT_TRUE(std::filesystem::exists(downloads() / "Photos.2" / "Photos" / "x" / "b.txt"))
        << "a stopped download named Photos holds the name";
    // The number goes before the last extension, so "my.archive" becomes "my.2.archive" and not
    // "my.archive.2".
    EXPECT_TRUE(std::filesystem::exists(downloads() / "my.2.archive" / "Photos" / "a.txt"));
    EXPECT_TRUE(entryNamed(*root(), "Photos.2")) << "the new folders are listed";
    EXPECT_FALSE(m_driver->alert());

    // The three bad archives are unpacked in one call and one message has to name them all, so a
    // failure must not end the work on those after it.
    for (auto name : { "dotdot.zip", "bad-crc.zip", "not-a-zip.zip" })
        std::filesystem::copy_file(test::fixturesDirectory() / "zip" / name, downloads() / name);
    root()->scanDirectory();
    screen().unzipEntries(entries({ "dotdot.zip", "bad-crc.zip", "not-a-zip.zip" }));
    finishJobs();
    ASSERT_TRUE(m_driver->alert());
    auto message = m_driver->alert()->message().value_or("");
    for (auto name : { "dotdot.zip", "bad-crc.zip", "not-a-zip.zip" })
        EXPECT_NE(message.find(name), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(downloads().parent_path() / "x")) << "nothing outside the folder";
}

TEST_F(DownloadZip, TheProgressAlertShowsThePercentageAndAbortStopsTheJob)
{
    std::filesystem::copy_file(test::fixturesDirectory() / "zip" / "nested.zip", downloads() / "Photos.zip");
    root()->scanDirectory();
    open();
    screen().unzipEntries(entries({ "Photos.zip" }));
    ASSERT_TRUE(screen().progressController());
    // Kept in a variable because the screen gives up its progress alert when the job ends, while
    // the last message is read after that.
    auto alert = screen().progressController();
    finishJobs();
    EXPECT_EQ(alert->message(), "100.0 %") << "the archive's own totals";

    // Aborts before finishJobs() lets the job report back. The jobs still have to be run down
    // afterwards, since the screen must end up without a running job.
    screen().unzipEntries(entries({ "Photos.zip" }));
    ASSERT_TRUE(m_driver->alert());
    m_driver->chooseAlertAction(localizedString("Abort"));
    finishJobs();
    EXPECT_FALSE(screen().isRunningZipJob());
}

} // namespace
