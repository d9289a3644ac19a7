/*
 * Checks the mapping between absolute file URLs and short stored forms that stay valid when the
 * app container moves. Going in, currentFilePath cuts off the nearest known folder and
 * fileURLForCurrentContainer wraps the result in the original scheme. Coming back, fileURLForUser
 * puts the path under the user's present downloads folder or refuses it. The fixture points the
 * shared managers at a temporary folder, so the expected paths are built from its root.
 */
#include "users/ContainerFilePaths.h"

#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/runloop/ManualClock.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

class ContainerFilePathsTest : public ::testing::Test {
protected:
    // The container root and the storage folders are set before the user is made, and the user
    // manager is reset in between, so each test starts with its own folders and no users left from
    // an earlier one.
    ContainerFilePathsTest()
    {
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents",
            .caches = m_root / "Caches",
            .temporary = m_root / "tmp",
            .appGroupContainer = m_root / "Group" });
        UserManager::resetShared();
        m_user = std::make_unique<User>("u1", true, UserType::custom, "Ann");
    }
    // The user goes first, while the managers and the root are still in place. The temporary
    // folder is a member and is destroyed only after this body has run.
    ~ContainerFilePathsTest() override
    {
        m_user.reset();
        UserManager::resetShared();
        platform::AppContainer::setRoot({});
    }

    platform::URL file(const std::filesystem::path& path) { return platform::URL::fileURLWithPath(path.string()); }
    std::string root() const { return m_root.path().string(); }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::unique_ptr<User> m_user;
};

TEST_F(ContainerFilePathsTest, StoresPathsRelativeToTheFolderTheyLieIn)
{
    struct Case {
        std::string path;
        // nullopt means that the file has no stored form at all.
        std::optional<std::string> stored;
    };
    // The nearest folder wins: a download is stored as "/report.pdf" although it also lies in
    // Documents. Whole folder names are compared, so "downloads2" does not count as downloads and
    // is stored relative to Documents. Paths from an old container are recognised by their
    // Documents or Group part, but there the downloads folder is not cut off. Temporary files get
    // nothing and unrelated paths stay whole.
    const Case cases[] = {
        { root() + "/Documents/.Users/u1/downloads/report.pdf", "/report.pdf" },
        { root() + "/Documents/.Users/u1/downloads", "/" },
        { root() + "/Group/File Provider Storage/shared/a.zip", "/shared/a.zip" },
        { root() + "/Documents/notes.txt", "/notes.txt" },
        { root() + "/Documents/.Users/u1/downloads2/x", "/.Users/u1/downloads2/x" },
        { "/var/old-container/Documents/.Users/u1/downloads/a.pdf", "/.Users/u1/downloads/a.pdf" },
        { "/var/old-container/Group/File Provider Storage/b.pdf", "/b.pdf" },
        { root() + "/tmp/page.html", std::nullopt },
        { "/srv/elsewhere/c.pdf", "/srv/elsewhere/c.pdf" },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(currentFilePath(m_user.get(), file(entry.path)), entry.stored) << entry.path;

    EXPECT_FALSE(currentFilePath(m_user.get(), *platform::URL::create("https://example.com/a.pdf")));
    EXPECT_EQ(
        currentFilePath(nullptr, file(root() + "/Documents/.Users/u1/downloads/r.pdf")), "/.Users/u1/downloads/r.pdf")
        << "without a user the documents folder is the nearest";
}

TEST_F(ContainerFilePathsTest, StoredFormsKeepTheirScheme)
{
    auto stored = fileURLForCurrentContainer(file(root() + "/Documents/.Users/u1/downloads/a b.pdf"), m_user.get());
    // The path "/a b.pdf" is percent-encoded again on its way into the URL, and the third slash is
    // the start of the path after an empty host.
    EXPECT_EQ(stored.absoluteString(), "file:///a%20b.pdf");

    auto image
        = platform::URL::create("imagebrowser://" + root() + "/Documents/.Users/u1/downloads/pics/1.jpg?index=3");
    // The query is dropped when storing, so "?index=3" is missing from the result.
    EXPECT_EQ(fileURLForCurrentContainer(*image, m_user.get()).absoluteString(), "imagebrowser:///pics/1.jpg");

    auto temporary = file(root() + "/tmp/page.html");
    // Where there is no stored form the URL comes back unchanged, so callers always receive one.
    EXPECT_EQ(fileURLForCurrentContainer(temporary, m_user.get()), temporary);
    auto web = *platform::URL::create("https://example.com/");
    EXPECT_EQ(fileURLForCurrentContainer(web, m_user.get()), web);
}

TEST_F(ContainerFilePathsTest, MapsStoredFormsOntoTheUsersCurrentDownloadsFolder)
{
    auto downloads = root() + "/Documents/.Users/u1/downloads";
    EXPECT_EQ(fileURLForUser(*platform::URL::create("file:///a%20b.pdf"), m_user.get())->absoluteString(),
        file(downloads + "/a b.pdf").absoluteString());
    // A stored "/" stands for the downloads folder itself, the reverse of the "/" case above.
    EXPECT_EQ(fileURLForUser(*platform::URL::create("file:///"), m_user.get())->absoluteString(),
        platform::URL::fileURLWithPath(downloads, true).absoluteString());
    // In this direction the query survives, unlike when storing.
    EXPECT_EQ(
        fileURLForUser(*platform::URL::create("imagebrowser:///pics/1.jpg?index=3"), m_user.get())->absoluteString(),
        "imagebrowser://" + downloads + "/pics/1.jpg?index=3");

    // The folder is looked up at each call. Once this setting changes, the same kind of stored
    // form leads to the shared group folder without being rewritten.
    m_user->settings().setValue(platform::Value(std::int64_t { 2 }), "downloadsSharing");
    EXPECT_EQ(fileURLForUser(*platform::URL::create("file:///a.pdf"), m_user.get())->absoluteString(),
        file(root() + "/Group/File Provider Storage/a.pdf").absoluteString());

    auto web = *platform::URL::create("https://example.com/a.pdf");
    EXPECT_EQ(fileURLForUser(web, m_user.get()), web);
    auto stored = *platform::URL::create("file:///a.pdf");
    EXPECT_EQ(fileURLForUser(stored, nullptr), stored) << "without a user there is no downloads folder";
}

TEST_F(ContainerFilePathsTest, RefusesStoredPathsThatLeaveTheDownloadsFolder)
{
    // A path that climbs out gives no URL. "/pics/../../x" goes down one level and up two, so it
    // ends one above the folder. "%2E%2E" is refused too, which means the check has to see the
    // decoded path. In "a..b" the dots are only part of a name, so it passes.
    EXPECT_FALSE(fileURLForUser(*platform::URL::create("file:///../../../etc/passwd"), m_user.get()));
    EXPECT_FALSE(fileURLForUser(*platform::URL::create("file:///pics/../../x"), m_user.get()));
    EXPECT_FALSE(fileURLForUser(*platform::URL::create("imagebrowser:///%2E%2E/x.jpg"), m_user.get()));
    EXPECT_TRUE(fileURLForUser(*platform::URL::create("file:///a..b/c.pdf"), m_user.get()));
}

} // namespace

} // namespace vu::test
