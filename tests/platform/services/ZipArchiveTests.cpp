/*
 * Checks unpacking and packing of ZIP archives. Unpacking runs on fixture archives, and the tests
 * compare the files, links and error messages that result, with a snapshot of the surrounding
 * folder to catch anything written outside the target. Packing goes through a writer that is
 * created for a new path, given files and then finished, after which the unzip tool checks the
 * result. A progress object is passed to both directions, reports the bytes done and can cancel
 * the work.
 */
#include "platform/foundation/Progress.h"
#include "platform/services/ZipArchive.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace vu::test;

namespace {

std::filesystem::path zipFixture(std::string_view name) { return fixturesDirectory() / "zip" / name; }

// Gives an empty string for a file that cannot be opened, so a comparison with real text also
// shows that the file exists.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Every path below the folder, links included, without following them.
std::set<std::string> treeOf(const std::filesystem::path& folder)
{
    std::set<std::string> paths;
    // With an error code the walk ends at a failure instead of throwing, and a missing folder
    // gives an empty set.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator walk(folder, error), end; !error && walk != end;
         walk.increment(error))
        paths.insert(walk->path().lexically_relative(folder).generic_string());
    return paths;
}

TEST(ZipEntryPaths, NamesThatLeaveTheFolderAreRefused)
{
    // What counts is where a path leads at each step, not whether it contains dots: "a/../b.txt"
    // stays inside and is shortened, while "a/../../x" climbs above the start. Backslashes count
    // as separators, so "..\x" is treated like "../x".
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases {
        { "a/b.txt", "a/b.txt" },
        { "./a//b.txt", "a/b.txt" },
        { "a/../b.txt", "b.txt" },
        { "a\\b.txt", "a/b.txt" },
        { "dir/", "dir" },
        { "../x", std::nullopt },
        { "/abs/x", std::nullopt },
        { "a/../../x", std::nullopt },
        { "..\\x", std::nullopt },
        { "C:\\x", std::nullopt },
        { "C:", std::nullopt },
        { "\\x", std::nullopt },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(platform::safeZipEntryPath(name), expected) << name;
}

class ZipExtraction : public ::testing::Test {
protected:
    platform::Expected<void> extract(std::string_view fixture)
    {
        platform::Progress progress;
        return platform::extractZipArchive(zipFixture(fixture), target(), progress);
    }
    // Lies two levels below the root, so a file that escapes by one or two steps lands where
    // treeOf() can see it. SetUp() makes just the parent and leaves the target to the extraction.
    std::filesystem::path target() const { return m_root.path() / "inside" / "target"; }
    void SetUp() override { std::filesystem::create_directories(m_root.path() / "inside"); }
    TemporaryFolder m_root;
};

TEST_F(ZipExtraction, NestedFoldersNamesAndMethodsComeOutAsStored)
{
    ASSERT_TRUE(extract("nested.zip"));
    EXPECT_EQ(fileText(target() / "Photos" / "x" / "b.txt").size(), 5000u);
    EXPECT_TRUE(std::filesystem::is_directory(target() / "Photos" / "empty")) << "an empty folder";
    // Clears the first result so that the second archive unpacks into a fresh folder.
    std::filesystem::remove_all(target());

    platform::Progress progress;
    ASSERT_TRUE(platform::extractZipArchive(zipFixture("names.zip"), target(), progress));
    EXPECT_EQ(fileText(target() / "Straße" / "Müller.txt"), "marked utf-8");
    EXPECT_EQ(fileText(target() / "café.txt"), "unmarked utf-8") << "valid UTF-8 without the flag";
    // In code page 437 this letter is the single byte 8E, which is not valid UTF-8 by itself, so
    // such a name can be told apart from the unmarked UTF-8 one above.
    EXPECT_EQ(fileText(target() / "Ä.txt"), "code page 437");
    EXPECT_EQ(fileText(target() / "stored" / "plain.txt"), "stored");
    EXPECT_TRUE(std::filesystem::is_directory(target() / "emptyfolder"));
    // The units are the unpacked bytes of the four files: 12 + 14 + 13 + 6 = 45. Folders add
    // nothing.
    EXPECT_EQ(progress.totalUnitCount(), 45);
    EXPECT_EQ(progress.completedUnitCount(), 45);
}

TEST_F(ZipExtraction, ALinkInsideTheFolderIsMade)
{
    ASSERT_TRUE(extract("inner-link.zip"));
    // is_symlink() looks at the link itself, while reading the text below follows it to its
    // target.
    EXPECT_TRUE(std::filesystem::is_symlink(target() / "docs" / "link"));
    EXPECT_EQ(fileText(target() / "docs" / "link"), "inside");
}

TEST_F(ZipExtraction, HostileAndDamagedArchivesWriteNothingOutsideAndSayWhy)
{
    struct Case {
        std::string fixture;
        std::string reason;
    };
    const std::vector<Case> cases {
        { "dotdot.zip", "outside the folder" },
        { "absolute.zip", "outside the folder" },
        { "nested-dotdot.zip", "outside the folder" },
        { "backslash.zip", "outside the folder" },
        { "link-out.zip", "points outside" },
        { "link-chain.zip", "points outside" },
        { "bad-crc.zip", "CRC" },
        { "truncated.zip", "" },
        { "not-a-zip.zip", "not a ZIP archive" },
        { "too-large.zip", "free" },
    };
    // Taken before the first archive and compared after each one, when the tree must again be just
    // the folder that SetUp() made.
    auto before = treeOf(m_root.path());
    for (const auto& row : cases) {
        auto result = extract(row.fixture);
        ASSERT_FALSE(result) << row.fixture;
        EXPECT_NE(result.error().message.find(row.reason), std::string::npos)
            << row.fixture << ": " << result.error().message;
        std::error_code ignored;
        // A failed extraction may leave files inside the target, so the target goes before the
        // trees are compared. This also gives the next archive a clean start.
        std::filesystem::remove_all(target(), ignored);
        EXPECT_EQ(treeOf(m_root.path()), before) << row.fixture << " left something behind";
    }
}

// The free-space check counts the sizes the archive declares: an entry that inflates to more
// stops at its size, the extraction fails, and the half-written file goes while the folder and
// the files before it stay. An entry declaring more than one read holds is caught only by the
// count of every byte written, not by a single read passing its size.
TEST_F(ZipExtraction, AnEntryHoldingMoreThanItDeclaresStopsThereAndItsFileGoes)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "understated.zip", "holds more than the 1000 bytes it declares" },
        { "understated-large.zip", "holds more than the 300000 bytes it declares" },
    };
    for (const auto& [fixture, reason] : cases) {
        auto result = extract(fixture);
        ASSERT_FALSE(result) << fixture;
        EXPECT_NE(result.error().message.find(reason), std::string::npos) << fixture << ": " << result.error().message;
        EXPECT_FALSE(std::filesystem::exists(target() / "big.bin")) << fixture;
        // The entry that came before the oversized one must survive the failure with its full
        // text.
        EXPECT_EQ(fileText(target() / "fine.txt"), "written first in the archive") << fixture;
        std::filesystem::remove_all(target());
    }
}

TEST_F(ZipExtraction, ACancelledProgressStopsTheExtraction)
{
    platform::Progress progress;
    // Cancelled before the start, so the extraction must notice the state it is handed and not
    // just a later change.
    progress.cancel();
    auto result = platform::extractZipArchive(zipFixture("nested.zip"), target(), progress);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("aborted"), std::string::npos);
}

TEST(ZipPacking, AnotherToolReadsOurArchivesAndAFailedOneLeavesNoFile)
{
    TemporaryFolder root;
    auto source = root.path() / "source.txt";
    // The temporary stream closes at the end of this statement, so all the bytes are on disk
    // before the file is added.
    std::ofstream(source) << std::string(100'000, 'z');
    auto archive = root.path() / "out.zip";
    auto writer = platform::ZipArchiveWriter::create(archive);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->addFile("Folder/source.txt", source));
    platform::Progress progress;
    std::vector<std::int64_t> reports;
    // Collects the count at each change, to show that finish() reports progress along the way.
    progress.setObserver([&](const platform::Progress& changed) { reports.push_back(changed.completedUnitCount()); });
    ASSERT_TRUE((*writer)->finish(progress));
    EXPECT_FALSE(reports.empty());
    // Counts the bytes read from the source, not the size of the packed file.
    EXPECT_EQ(progress.completedUnitCount(), 100'000);
    // The -t option unpacks in memory and checks the CRC of the entries. The test needs unzip on
    // the machine, since a missing tool also gives a nonzero status.
    auto command = "unzip -t -q '" + archive.string() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "unzip -t accepts the archive";
    EXPECT_FALSE(platform::ZipArchiveWriter::create(archive)) << "never over an existing file";

    auto aborted = root.path() / "aborted.zip";
    auto second = platform::ZipArchiveWriter::create(aborted);
    ASSERT_TRUE(second);
    ASSERT_TRUE((*second)->addFile("source.txt", source));
    platform::Progress cancelled;
    // Adding the file has already succeeded, so the failure comes from finish(), which must also
    // remove the archive it began.
    cancelled.cancel();
    auto result = (*second)->finish(cancelled);
    ASSERT_FALSE(result);
    EXPECT_FALSE(std::filesystem::exists(aborted)) << "no partial archive";
    EXPECT_FALSE((*writer)->addFile("missing", root.path() / "missing.txt"));
}

} // namespace
