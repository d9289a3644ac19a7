// The downloads' file helpers on a real folder tree: backup flags as extended attributes, file
// times and the walk that skips hidden entries, "Inbox" folders and symbolic links.
#include "foundation/storage/FileHelpers.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/ExtendedAttributes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace vu::test {

namespace {

    // Each test gets a fresh folder. The backup flags live in extended attributes, so where the
    // file system keeps none, every test of this fixture is skipped, those for times and the walk
    // included.
    class FileHelpersTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // A folder that cannot be written is a failure; only the missing attributes lead to a
            // skip.
            ASSERT_TRUE(writeFile(m_folder / "probe", "x"));
            if (!platform::setExtendedAttribute(m_folder / "probe", "user.probe", "1"))
                GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
        }

        std::filesystem::path file(std::string_view relative)
        {
            auto path = m_folder / relative;
            // The tests pass paths such as "tree/sub/deep.bin" before their folders exist, so they
            // rely on writeFile() to make them. ASSERT_TRUE cannot be used in a function that
            // returns a value.
            EXPECT_TRUE(writeFile(path, "data"));
            return path;
        }

        static std::vector<std::string> names(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& base)
        {
            std::vector<std::string> relative;
            for (const auto& path : paths)
                relative.push_back(path.lexically_relative(base).string());
            // Directory order is unspecified, so the names are sorted before they are compared.
            std::sort(relative.begin(), relative.end());
            return relative;
        }

        TemporaryFolder m_folder;
    };

} // namespace

TEST_F(FileHelpersTest, AFileWhoseFlagWasNeverSetIsNotIncludedInBackups)
{
    auto path = file("a.txt");
    EXPECT_FALSE(isIncludedInBackup(path));
    EXPECT_FALSE(isIncludedInBackup(m_folder / "missing"));
    // The argument true goes with "included" in these expectations: it stores the text "true".
    // Passing false stores "false" and does not remove the attribute.
    setExcludedFromBackup(path, true);
    EXPECT_TRUE(isIncludedInBackup(path));
    EXPECT_EQ(platform::extendedAttribute(path, platform::kBackupAttribute), "true");
    setExcludedFromBackup(path, false);
    EXPECT_FALSE(isIncludedInBackup(path));
    EXPECT_EQ(platform::extendedAttribute(path, platform::kBackupAttribute), "false");
}

TEST_F(FileHelpersTest, IncludingAFolderIncludesEverythingBelowButHiddenEntriesAndInboxes)
{
    auto tree = m_folder / "tree";
    auto deep = file("tree/sub/deep.bin");
    auto top = file("tree/top.txt");
    auto hidden = file("tree/.hidden");
    auto inboxFile = file("tree/Inbox/received.pdf");
    // The name of this file is not hidden, only its folder's is, so it shows that the walk does
    // not enter hidden folders.
    auto belowHidden = file("tree/.cache/kept.dat");

    setExcludedFromBackup(tree, true);

    EXPECT_TRUE(isIncludedInBackup(tree));
    EXPECT_TRUE(isIncludedInBackup(tree / "sub"));
    EXPECT_TRUE(isIncludedInBackup(deep));
    EXPECT_TRUE(isIncludedInBackup(top));
    // The raw attribute is read because isIncludedInBackup() would also answer false for a stored
    // "false"; here nothing may have been written at all.
    for (const auto& kept : { hidden, inboxFile, tree / "Inbox", belowHidden })
        EXPECT_FALSE(platform::extendedAttribute(kept, platform::kBackupAttribute)) << kept;
}

TEST_F(FileHelpersTest, AFileWithoutATimeIsOlderThanEveryRealFile)
{
    auto path = file("dated.txt");
    // The file clock may count from another epoch than the system clock, so the moment is
    // converted and not built from the bare number.
    auto moment = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1700000000)));
    std::filesystem::last_write_time(path, moment);
    // The result is a point in time and not a span: the modification time counted from the
    // reference date, so a newer file gives a larger number.
    EXPECT_DOUBLE_EQ(fileAge(path), platform::Date::fromTimeIntervalSince1970(1700000000).timeIntervalSinceReferenceDate());
    EXPECT_EQ(fileAge(m_folder / "missing"), 0);
}

TEST_F(FileHelpersTest, TheWalkListsFilesOfSubfoldersAndSkipsHiddenInboxesAndLinks)
{
    auto tree = m_folder / "walk";
    file("walk/a.txt");
    file("walk/sub/b.txt");
    file("walk/sub/deeper/c.txt");
    file("walk/.hidden/d.txt");
    file("walk/.e");
    file("walk/Inbox/f.txt");
    // Folders are not listed themselves, so an empty one must leave no trace in the result.
    std::filesystem::create_directories(tree / "empty");
    // Reachable from the tree only through the link; a walk that followed it would list
    // "linked/secret.txt".
    file("outside/secret.txt");
    std::filesystem::create_directory_symlink(m_folder / "outside", tree / "linked");

    auto listed = names(allFilesInFolder(tree), tree);
    // A link is listed as an entry of its own, never walked into.
    EXPECT_EQ(listed, (std::vector<std::string> { "a.txt", "linked", "sub/b.txt", "sub/deeper/c.txt" }));
}

TEST_F(FileHelpersTest, OnlyHiddenFilesGiveNothingAndAPlainFileGivesItself)
{
    file("hidden-only/.a");
    file("hidden-only/.b/c");
    EXPECT_TRUE(allFilesInFolder(m_folder / "hidden-only").empty());
    auto plain = file("plain.txt");
    EXPECT_EQ(allFilesInFolder(plain), std::vector<std::filesystem::path> { plain });
    // A path that does not exist is returned just like a plain file, so an entry in the result is
    // no proof that the file is there.
    EXPECT_EQ(allFilesInFolder(m_folder / "nothing"), std::vector<std::filesystem::path> { m_folder / "nothing" });
}

} // namespace vu::test
