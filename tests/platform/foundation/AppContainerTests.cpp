/*
 * Checks how AppContainer chooses its root folder, which folders it names inside it, and what
 * prepare() does to them on disk. The tests steer it through environment variables and through
 * setRoot(), then compare the paths it returns or the modes found with stat(). The chosen root is
 * static state that outlasts a test, so the fixture clears it at the end of each one.
 */
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "support/TemporaryFolder.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using platform::AppContainer;

class AppContainerTest : public testing::Test {
protected:
    // This body runs before the members are destroyed, so the chosen root is cleared while the
    // folder and the environment helper still exist.
    ~AppContainerTest() override { AppContainer::setRoot({}); }

    vu::test::TemporaryFolder folder;
    vu::test::ScopedEnvironment environment;
};

TEST_F(AppContainerTest, DefaultRootFollowsTheEnvironment)
{
    // A variable given as std::nullopt and one given as an empty string are separate cases; the
    // last two rows want the same home fallback from both.
    struct Case {
        const char* name;
        std::optional<std::string> dataRoot;
        std::optional<std::string> xdgDataHome;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        { "data root variable", "/srv/profile", "/data", "/srv/profile" },
        { "XDG data home", std::nullopt, "/data", "/data/vureduvaraz" },
        { "relative XDG data home is ignored", std::nullopt, "data", "/home/someone/.local/share/vureduvaraz" },
        { "home", std::nullopt, std::nullopt, "/home/someone/.local/share/vureduvaraz" },
        { "empty variables", "", "", "/home/someone/.local/share/vureduvaraz" },
    };
    environment.set("HOME", "/home/someone");
    // Both variables are set anew for each row, so no row sees a value from the one before. The
    // first row also shows that the data root is used as it stands, while the XDG and home folders
    // get the application's name appended.
    for (const auto& testCase : cases) {
        environment.set("VUREDUVARAZ_DATA_ROOT", testCase.dataRoot);
        environment.set("XDG_DATA_HOME", testCase.xdgDataHome);
        EXPECT_EQ(AppContainer::root(), testCase.expected) << testCase.name;
    }
}

TEST_F(AppContainerTest, SetRootWinsOverTheEnvironmentAndNamesTheFoldersInside)
{
    // The variable names a different root, so the checks below can pass only if setRoot() wins.
    // Clearing the chosen root at the end must bring this value back.
    environment.set("VUREDUVARAZ_DATA_ROOT", "/srv/profile");
    environment.set("VUREDUVARAZ_BUNDLE_PREFIX", std::nullopt);
    AppContainer::setRoot(folder.path());

    EXPECT_EQ(AppContainer::root(), folder.path());
    EXPECT_EQ(AppContainer::documentsFolder(), folder / "Documents");
    EXPECT_EQ(AppContainer::libraryFolder(), folder / "Library");
    EXPECT_EQ(AppContainer::cachesFolder(), folder / "Library/Caches");
    EXPECT_EQ(AppContainer::preferencesFolder(), folder / "Library/Preferences");
    EXPECT_EQ(AppContainer::temporaryFolder(), folder / "tmp");
    EXPECT_EQ(AppContainer::appGroupContainer("group.org.vureduvaraz.VuredUvaraz"),
        folder / "AppGroup/group.org.vureduvaraz.VuredUvaraz");
    // A group identifier of another application gets no folder, not one made up from its name.
    EXPECT_EQ(AppContainer::appGroupContainer("group.com.other.App"), std::nullopt);

    AppContainer::setRoot({});
    EXPECT_EQ(AppContainer::root(), "/srv/profile");
}

TEST_F(AppContainerTest, DownloadsGoToTheDesktopsDownloadFolderUnlessARootWasChosen)
{
    environment.set("HOME", folder.path().string());
    environment.set("XDG_CONFIG_HOME", (folder / "config").string());
    environment.set("VUREDUVARAZ_DATA_ROOT", std::nullopt);
    // No user-dirs.dirs exists yet, so the answer falls back to Downloads under HOME.
    EXPECT_EQ(AppContainer::downloadsFolder(), folder / "Downloads/VuredUvaraz");
    std::filesystem::create_directories(folder / "config");
    // The temporary stream is closed at the end of this statement, so the line is on disk before
    // the next call. That call must find it without any reset, and must replace $HOME with the
    // test folder.
    std::ofstream(folder / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Herunterladen\"\n";
    EXPECT_EQ(AppContainer::downloadsFolder(), folder / "Herunterladen/VuredUvaraz");

    // A root chosen by variable or by setRoot() keeps downloads inside itself, with no application
    // folder below Downloads.
    environment.set("VUREDUVARAZ_DATA_ROOT", (folder / "profile").string());
    EXPECT_EQ(AppContainer::downloadsFolder(), folder / "profile/Downloads");
    environment.set("VUREDUVARAZ_DATA_ROOT", std::nullopt);
    AppContainer::setRoot(folder / "chosen");
    EXPECT_EQ(AppContainer::downloadsFolder(), folder / "chosen/Downloads");
}

TEST_F(AppContainerTest, RelativeRootIsMadeAbsolute)
{
    // Paths compare element by element, so the result must have its ".." folded away as well as
    // the current folder put in front.
    AppContainer::setRoot("profiles/../profile");
    EXPECT_EQ(AppContainer::root(), std::filesystem::current_path() / "profile");
}

TEST_F(AppContainerTest, PrepareCreatesTheFoldersWithAPrivateRoot)
{
    auto root = folder / "new/profile";
    AppContainer::setRoot(root);

    // An earlier version made its folders with the default mode (the root's own mode is the
    // user's choice: see below).
    std::filesystem::create_directories(root / "Library/Preferences");
    ::chmod(root.c_str(), 0700);
    ::chmod((root / "Library").c_str(), 0755);
    ::chmod((root / "Library/Preferences").c_str(), 0755);

    // Library and Preferences stand at 0755 now, so the 0700 expected below shows that prepare()
    // tightens folders it finds, not just those it creates.
    ASSERT_TRUE(AppContainer::prepare());

    // EXPECT is used because a fatal ASSERT returns without a value, which a lambda returning a
    // mode cannot do.
    auto modeOf = [](const std::filesystem::path& path) {
        struct stat status { };
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 0777;
    };
    EXPECT_EQ(modeOf(root), 0700u);
    for (const auto& created : { AppContainer::documentsFolder(), AppContainer::libraryFolder(),
             AppContainer::cachesFolder(), AppContainer::preferencesFolder(), AppContainer::temporaryFolder(),
             *AppContainer::appGroupContainer(platform::Bundle::appGroupIdentifier()) })
        EXPECT_EQ(modeOf(created), 0700u) << created;
    // What the process (or an engine process it starts) creates afterwards is private too.
    std::filesystem::create_directory(root / "engine");
    ASSERT_TRUE(vu::test::writeFile(root / "engine/cookies.db", "x"));
    // A new folder is normally asked for with 0777 and a file with 0666; a umask of 077 cuts these
    // to the 0700 and 0600 expected here.
    EXPECT_EQ(modeOf(root / "engine"), 0700u);
    EXPECT_EQ(modeOf(root / "engine/cookies.db"), 0600u);
    // A second run finds everything in place.
    EXPECT_TRUE(AppContainer::prepare());
}

TEST_F(AppContainerTest, PrepareLeavesTheModeOfAnExistingRootAlone)
{
    ::chmod(folder.path().c_str(), 0755);
    AppContainer::setRoot(folder.path());

    // The folder is at 0755 before this call, so a root that was tightened would show up as 0700.
    ASSERT_TRUE(AppContainer::prepare());

    struct stat status;
    ASSERT_EQ(::stat(folder.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
}

TEST_F(AppContainerTest, PrepareFailsWhenTheRootIsAFile)
{
    ASSERT_TRUE(vu::test::writeFile(folder / "file", "x"));
    AppContainer::setRoot(folder / "file");

    // The failure must come back as an error, and the file standing in the root's place must keep
    // its content.
    auto prepared = AppContainer::prepare();

    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().domain, "AppContainer");
    EXPECT_EQ(vu::test::readFile(folder / "file"), "x");
}

} // namespace
