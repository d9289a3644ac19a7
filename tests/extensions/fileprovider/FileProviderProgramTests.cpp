/*
 * Runs the file provider executable as a separate process, first with wrong arguments, then
 * mounted over FUSE to read a stored file through the mount point.
 */
#include "FileProviderTestSupport.h"

#include "platform/fileprovider/support/MountedFileProvider.h"

namespace vu::test {

namespace {

using FileProviderProgram = FileProviderTest;

TEST(FileProviderProgramArguments, TakeOneMountPointAndAnOptionalDataRoot)
{
    // Status 2 is expected for each; "--data-root /tmp" is complete as an option but leaves no
    // mount point.
    const std::vector<std::vector<std::string>> wrong {
        {},
        { "--data-root" },
        { "--data-root", "/tmp" },
        { "one", "two" },
        { "--unknown", "one" },
    };
    for (auto arguments : wrong) {
        arguments.insert(arguments.begin(), VU_FILEPROVIDER_EXECUTABLE);
        EXPECT_EQ(runCommand(arguments), 2) << arguments.size();
    }
}

TEST_F(FileProviderProgram, ServesTheStorageFolderAndLeavesNoTemporaryFolderBehind)
{
    ASSERT_TRUE(writeFile(storage() / "a.txt", "a"));

    auto started = MountedFileProvider::start(VU_FILEPROVIDER_EXECUTABLE, dataRoot(), dataRoot() / "mnt");
    // Only missing FUSE skips the test; any other failed start fails it below.
    if (!started && started.error().isFUSEUnavailable)
        GTEST_SKIP() << started.error().reason;
    ASSERT_TRUE(started) << started.error().reason;
    EXPECT_EQ(readFile(dataRoot() / "mnt" / "a.txt"), "a");
    EXPECT_EQ((*started)->stop(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dataRoot() / "tmp"));
}

} // namespace

} // namespace vu::test
