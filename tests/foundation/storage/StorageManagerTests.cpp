/*
 * Checks the folder paths that StorageManager gives for a set of system folders, when those
 * folders appear on disk, what its temporary clean-up deletes and which URLs it counts as inside
 * the app. The tests work on the process-wide shared instance, which the fixture resets to paths
 * under its own temporary root. Two tests reset it a second time to try other layouts. Results are
 * compared both as returned paths and by looking at the file system.
 */
#include "foundation/storage/StorageManager.h"

#include "support/TemporaryFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vu::test {

namespace {

namespace fs = std::filesystem;

class StorageManagerTest : public ::testing::Test {
protected:
    // m_root is a member, so it is constructed before this body runs and its path can be used
    // here.
    StorageManagerTest()
    {
        StorageManager::resetShared({ .documents = m_root / "Documents", .library = m_root / "Library",
            .caches = m_root / "Library/Caches", .temporary = m_root / "tmp", .appGroupContainer = m_root / "Group" });
        // Only the temporary folder is made in advance, because a test writes files straight into
        // it. Documents stays absent, so a test can see whether a call created something below it.
        fs::create_directories(m_root / "tmp");
    }

    // Asks for the shared instance on every call instead of keeping a reference, so a test that
    // resets it midway reaches the new one.
    StorageManager& storage() { return StorageManager::shared(); }

    TemporaryFolder m_root;
};

TEST_F(StorageManagerTest, PrivateDownloadsNeedAUserAndAreCreated)
{
    // Must come before the call with a user, which creates ".Users" and would hide an unwanted
    // creation here.
    EXPECT_FALSE(storage().privateDownloadsFolder(std::nullopt));
    EXPECT_FALSE(fs::exists(m_root / "Documents/.Users"));

    auto folder = storage().privateDownloadsFolder("u1");
    EXPECT_EQ(folder, m_root / "Documents/.Users/u1/downloads");
    EXPECT_TRUE(fs::is_directory(*folder));
}

TEST_F(StorageManagerTest, WithADownloadsFolderEachUserHasAFolderThereBesideTheSharedOne)
{
    // Replaces the fixture's layout with one that names a downloads folder; the folders left out
    // here are unset.
    StorageManager::resetShared({ .documents = m_root / "Documents", .downloads = m_root / "Downloads/VuredUvaraz" });
    EXPECT_EQ(storage().privateDownloadsFolder("admin"), m_root / "Downloads/VuredUvaraz/admin");
    EXPECT_EQ(storage().sharedDownloadsFolder(), m_root / "Downloads/VuredUvaraz/Shared");
    EXPECT_TRUE(fs::is_directory(m_root / "Downloads/VuredUvaraz/admin"));
    EXPECT_TRUE(fs::is_directory(m_root / "Downloads/VuredUvaraz/Shared"));
    // The user's folder moved to the downloads folder, so the hidden tree in Documents must not
    // appear as well.
    EXPECT_FALSE(fs::exists(m_root / "Documents/.Users"));
}

TEST_F(StorageManagerTest, RememberedFoldersAreNotCreatedAgainButLanguagesAre)
{
    auto users = storage().usersFolder();
    ASSERT_TRUE(users && fs::is_directory(*users));
    // fs::remove deletes a folder only when it is empty, so this also relies on nothing having
    // been put into it.
    fs::remove(*users);
    EXPECT_EQ(storage().usersFolder(), users);
    EXPECT_FALSE(fs::exists(*users));

    auto languages = storage().languagesFolder();
    // The same removal as above with the opposite outcome: the next call has to put the folder
    // back.
    fs::remove(*languages);
    EXPECT_EQ(storage().languagesFolder(), m_root / "Documents/.Languages");
    EXPECT_TRUE(fs::is_directory(*languages));

    EXPECT_EQ(storage().appGroupDownloadsFolder(), m_root / "Group/File Provider Storage");
    EXPECT_TRUE(fs::is_directory(m_root / "Group/File Provider Storage"));
    // The fixture sets no downloads folder, and the shared downloads then fall back to Documents.
    EXPECT_EQ(storage().sharedDownloadsFolder(), storage().documentsFolder());
}

TEST_F(StorageManagerTest, MissingSystemFoldersGiveNothing)
{
    // With no system folder set, lookups give an empty optional rather than a relative path, and
    // no URL counts as inside.
    StorageManager::resetShared({});
    EXPECT_FALSE(storage().usersFolder());
    EXPECT_FALSE(storage().languagesFolder());
    EXPECT_FALSE(storage().appGroupDownloadsFolder());
    EXPECT_FALSE(storage().privateDownloadsFolder("u1"));
    EXPECT_FALSE(storage().temporaryLocalFolder());
    EXPECT_FALSE(storage().isInAppContainer(platform::URL::fileURLWithPath("/x")));
}

TEST_F(StorageManagerTest, RemovesOnlyTemporaryFilesOfTheApp)
{
    auto internal = *storage().temporaryLocalFolder();
    ASSERT_TRUE(writeFile(internal / "one", "1"));
    ASSERT_TRUE(writeFile(internal / "two", "2"));
    ASSERT_TRUE(writeFile(m_root / "tmp/BlobRegistryFiles-123", "b"));
    ASSERT_TRUE(writeFile(m_root / "tmp/PrintPreview.pdf", "p"));
    ASSERT_TRUE(writeFile(m_root / "tmp/other.txt", "o"));

    storage().removeTemporaryFiles();

    std::vector<std::string> left;
    // Directory iteration has no defined order, hence the sort before comparing.
    for (const auto& entry : fs::directory_iterator(m_root / "tmp"))
        left.push_back(entry.path().filename().string());
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string> { "internal", "other.txt" }));
    // The files in the internal folder go, but the folder itself stays, as the list above also
    // shows.
    EXPECT_TRUE(fs::is_empty(internal));
}

TEST_F(StorageManagerTest, TellsWhetherAURLIsInsideTheAppsFolders)
{
    struct Case {
        std::string url;
        bool inside;
    };
    // "Documents2" begins with the same letters as "Documents", so comparing plain text prefixes
    // would wrongly accept it. The name with a space checks that a path survives the trip through
    // URL text and back.
    const Case cases[] = {
        { platform::URL::fileURLWithPath((m_root / "Library/Caches/page.html").string()).absoluteString(), true },
        { platform::URL::fileURLWithPath((m_root / "Documents/a file.pdf").string()).absoluteString(), true },
        { platform::URL::fileURLWithPath((m_root / "Group/x").string()).absoluteString(), true },
        { platform::URL::fileURLWithPath((m_root / "Documents2/x").string()).absoluteString(), false },
        { platform::URL::fileURLWithPath("/etc/passwd").absoluteString(), false },
        { "https://example.com/", false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        auto url = platform::URL::create(testCase.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(storage().isInAppContainer(*url), testCase.inside);
    }
}

} // namespace

} // namespace vu::test
