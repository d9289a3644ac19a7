#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "support/MountedFileProvider.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vu::test {

namespace {

// The file provider's own program on a real FUSE mount in a temporary folder, over the storage
// folder of a data root of its own.
class FileProviderMount : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::AppContainer::setRoot(m_root.path());
        std::filesystem::create_directories(storage());
        ASSERT_TRUE(writeFile(storage() / "Docs" / "Report 31.pdf", "twelve bytes"));
        ASSERT_TRUE(writeFile(storage() / "Docs" / "._files_.", "index"));
        ASSERT_TRUE(writeFile(storage() / "100%25 sure.txt", "sure"));
        ASSERT_TRUE(writeFile(storage() / "._files_.", "index"));
        ASSERT_TRUE(writeFile(storage() / ".--100%25 sure.txt", "thumbnail"));
        auto started = MountedFileProvider::start(VU_FILEPROVIDER_EXECUTABLE, dataRoot(), mountPoint());
        if (!started && started.error().isFUSEUnavailable)
            GTEST_SKIP() << started.error().reason;
        ASSERT_TRUE(started) << started.error().reason;
        m_provider = std::move(*started);
    }

    void TearDown() override
    {
        m_provider.reset();
        platform::AppContainer::setRoot({});
    }

    static std::filesystem::path storage()
    {
        return *platform::AppContainer::appGroupContainer(platform::Bundle::appGroupIdentifier())
            / "File Provider Storage";
    }
    const std::filesystem::path& dataRoot() const { return m_root.path(); }

    std::filesystem::path mountPoint() const { return dataRoot() / "mnt"; }
    std::filesystem::path mounted(std::string_view path) const { return mountPoint() / path; }
    MountedFileProvider& provider() { return *m_provider; }

    static std::vector<std::string> names(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }

    static std::string mimeType(const std::filesystem::path& path)
    {
        char value[128] {};
        auto size = ::getxattr(path.c_str(), "user.mime_type", value, sizeof value);
        return size < 0 ? std::string("errno ") + std::to_string(errno) : std::string(value, size);
    }

    // The errno of a call that should fail; 0 when it did not.
    template<typename Call> static int failure(const Call& call)
    {
        errno = 0;
        return call() < 0 ? errno : 0;
    }

private:
    TemporaryFolder m_root { "vu-fileprovider-mount" };
    std::unique_ptr<MountedFileProvider> m_provider;
};

TEST_F(FileProviderMount, ShowsTheStorageFolderWithoutItsHiddenFiles)
{
    EXPECT_EQ(names(mountPoint()), (std::vector<std::string> { "100%25 sure.txt", "Docs" }));
    EXPECT_EQ(names(mounted("Docs")), std::vector<std::string> { "Report 31.pdf" });

    struct stat status { };
    ASSERT_EQ(::stat(mounted("Docs/Report 31.pdf").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 12);
    EXPECT_EQ(status.st_mode & 0222, 0u);
    ASSERT_EQ(::stat(mounted("Docs").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(readFile(mounted("Docs/Report 31.pdf")), "twelve bytes");
    EXPECT_EQ(readFile(mounted("100%25 sure.txt")), "sure");
    // Two readers at once, and a file moved while it is read.
    int reader = ::open(mounted("100%25 sure.txt").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(readFile(mounted("100%25 sure.txt")), "sure");
    ASSERT_EQ(::rename(mounted("100%25 sure.txt").c_str(), mounted("Docs/sure.txt").c_str()), 0);
    ASSERT_EQ(::rename(mounted("Docs/sure.txt").c_str(), mounted("100%25 sure.txt").c_str()), 0);
    char read[4] {};
    EXPECT_EQ(::read(reader, read, sizeof read), 4);
    ::close(reader);

    EXPECT_EQ(mimeType(mounted("Docs/Report 31.pdf")), "application/pdf");
    EXPECT_EQ(mimeType(mounted("100%25 sure.txt")), "text/plain");
    EXPECT_EQ(mimeType(mounted("Docs")), "inode/directory");
    EXPECT_EQ(mimeType(mountPoint()), "inode/directory");

    // The app's bookkeeping cannot be reached by name either.
    EXPECT_EQ(failure([&] { return ::stat(mounted("._files_.").c_str(), &status); }), ENOENT);
    EXPECT_EQ(failure([&] { return ::open(mounted("Docs/._files_.").c_str(), O_RDONLY); }), ENOENT);

    // What the app changes shows at the next look.
    ASSERT_TRUE(writeFile(storage() / "Docs" / "later.zip", "zip"));
    EXPECT_EQ(names(mounted("Docs")), (std::vector<std::string> { "Report 31.pdf", "later.zip" }));
    EXPECT_EQ(mimeType(mounted("Docs/later.zip")), "application/zip");
    std::filesystem::remove(storage() / "Docs" / "later.zip");
    EXPECT_EQ(failure([&] { return ::stat(mounted("Docs/later.zip").c_str(), &status); }), ENOENT);
}

TEST_F(FileProviderMount, ReadsALargeFileWholeAndAtAnyOffset)
{
    // About a mebibyte in which every stretch differs from the others, so a read served from the wrong place
    // cannot pass for the right one.
    std::string pattern(1024 * 1024 + 77, '\0');
    for (size_t index = 0; index < pattern.size(); ++index)
        pattern[index] = static_cast<char>((index * 7 + index / 4099) % 251);
    ASSERT_TRUE(writeFile(storage() / "Docs" / "large.bin", pattern));

    // A player seeks: reads at offsets out of order, the last stretch first.
    int descriptor = ::open(mounted("Docs/large.bin").c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    for (off_t offset : { static_cast<off_t>(pattern.size() - 10), off_t { 600001 }, off_t { 5 } }) {
        std::string read(10, '\0');
        EXPECT_EQ(::pread(descriptor, read.data(), read.size(), offset), 10) << offset;
        EXPECT_EQ(read, pattern.substr(offset, 10)) << offset;
    }
    ::close(descriptor);

    EXPECT_EQ(readFile(mounted("Docs/large.bin")), pattern);
}

TEST_F(FileProviderMount, TakesNewFilesFoldersMovesAndRemovals)
{
    // cp into the mount: the file arrives whole in the storage folder once it is closed.
    ASSERT_TRUE(writeFile(mounted("Docs/new 50%25.txt"), "written through the mount"));
    EXPECT_EQ(readFile(storage() / "Docs" / "new 50%25.txt"), "written through the mount");

    ASSERT_EQ(::mkdir(mounted("New Folder").c_str(), 0755), 0);
    EXPECT_TRUE(std::filesystem::is_directory(storage() / "New Folder"));

    ASSERT_EQ(::rename(mounted("Docs/new 50%25.txt").c_str(), mounted("Docs/renamed.txt").c_str()), 0);
    ASSERT_EQ(::rename(mounted("Docs/renamed.txt").c_str(), mounted("New Folder/renamed.txt").c_str()), 0);
    EXPECT_EQ(readFile(storage() / "New Folder" / "renamed.txt"), "written through the mount");
    EXPECT_FALSE(std::filesystem::exists(storage() / "Docs" / "renamed.txt"));

    // Nothing is replaced: renaming onto an existing name fails and keeps both.
    EXPECT_EQ(failure([&] {
        return ::rename(mounted("New Folder/renamed.txt").c_str(), mounted("100%25 sure.txt").c_str());
    }),
        EEXIST);
    EXPECT_EQ(readFile(storage() / "100%25 sure.txt"), "sure");
    EXPECT_EQ(failure([&] { return ::mkdir(mounted("Docs").c_str(), 0755); }), EEXIST);

    // A folder goes only once the person sees nothing in it; its bookkeeping goes with it.
    EXPECT_EQ(failure([&] { return ::rmdir(mounted("Docs").c_str()); }), ENOTEMPTY);
    ASSERT_EQ(::unlink(mounted("Docs/Report 31.pdf").c_str()), 0);
    ASSERT_EQ(::rmdir(mounted("Docs").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(storage() / "Docs"));
    EXPECT_EQ(failure([&] { return ::unlink(mounted("New Folder").c_str()); }), EISDIR);
    std::filesystem::remove_all(mounted("New Folder"));
    EXPECT_FALSE(std::filesystem::exists(storage() / "New Folder"));

    // The files written through the mount were all taken in: nothing is left in the staging folder.
    provider().stop();
    EXPECT_TRUE(std::filesystem::is_empty(dataRoot() / "tmp"));
}

TEST_F(FileProviderMount, TakesFilesFromTheDesktopsOwnTools)
{
    auto outside = dataRoot() / "outside";
    ASSERT_TRUE(writeFile(outside / "kept time.txt", "old"));
    std::filesystem::last_write_time(outside / "kept time.txt", std::filesystem::file_time_type {});
    ASSERT_TRUE(writeFile(outside / "moved.txt", "moved"));
    ASSERT_TRUE(writeFile(outside / "Folder" / "inner.txt", "inner"));

    // cp -p and mv from another file system set the times and mode of the new file; touch closes
    // a duplicate of its handle before it sets the times.
    EXPECT_EQ(runCommand({ "cp", "-p", (outside / "kept time.txt").string(), mounted("Docs").string() }), 0);
    EXPECT_EQ(runCommand({ "mv", (outside / "moved.txt").string(), mountPoint().string() }), 0);
    EXPECT_EQ(runCommand({ "cp", "-r", (outside / "Folder").string(), mountPoint().string() }), 0);
    EXPECT_EQ(runCommand({ "touch", mounted("touched").string() }), 0);

    EXPECT_EQ(readFile(storage() / "Docs" / "kept time.txt"), "old");
    EXPECT_EQ(std::filesystem::last_write_time(storage() / "Docs" / "kept time.txt"),
        std::filesystem::file_time_type {});
    EXPECT_EQ(readFile(storage() / "moved.txt"), "moved");
    EXPECT_FALSE(std::filesystem::exists(outside / "moved.txt"));
    EXPECT_EQ(readFile(storage() / "Folder" / "inner.txt"), "inner");
    EXPECT_TRUE(std::filesystem::exists(storage() / "touched"));
    // An existing file is not written, not even its times.
    EXPECT_NE(runCommand({ "touch", mounted("100%25 sure.txt").string() }), 0);
}

TEST_F(FileProviderMount, FailsTheCloseOfANewFileWhoseNameTheAppTookMeanwhileAndKeepsIt)
{
    int descriptor = ::open(mounted("race.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, "the person's", 12), 12);
    ASSERT_TRUE(writeFile(storage() / "race.txt", "the app's"));
    EXPECT_EQ(failure([&] { return ::close(descriptor); }), EEXIST);

    EXPECT_EQ(readFile(storage() / "race.txt"), "the app's");
    provider().stop();
    std::vector<std::string> kept;
    for (auto& entry : std::filesystem::recursive_directory_iterator(dataRoot() / "tmp")) {
        if (entry.is_regular_file())
            kept.push_back(readFile(entry.path()));
    }
    EXPECT_EQ(kept, std::vector<std::string> { "the person's" });
}

TEST_F(FileProviderMount, RefusesWritingExistingFilesAndMakingHiddenNames)
{
    EXPECT_EQ(failure([&] { return ::open(mounted("100%25 sure.txt").c_str(), O_WRONLY); }), EACCES);
    EXPECT_EQ(failure([&] { return ::open(mounted("100%25 sure.txt").c_str(), O_RDONLY | O_TRUNC); }), EACCES);
    EXPECT_EQ(readFile(storage() / "100%25 sure.txt"), "sure");

    // A desktop's trash folder among them: it then offers to delete for good.
    EXPECT_EQ(failure([&] { return ::mkdir(mounted(".Trash-1000").c_str(), 0700); }), EPERM);
    EXPECT_EQ(failure([&] { return ::open(mounted("._files_.").c_str(), O_WRONLY | O_CREAT, 0600); }), EPERM);
    EXPECT_EQ(failure([&] { return ::rename(mounted("Docs").c_str(), mounted(".hidden").c_str()); }), EPERM);
    EXPECT_EQ(readFile(storage() / "._files_."), "index");
    EXPECT_TRUE(std::filesystem::exists(storage() / "Docs"));
}

TEST_F(FileProviderMount, UnmountsAndExitsCleanlyOnSIGTERM)
{
    EXPECT_TRUE(provider().isMounted());
    EXPECT_EQ(provider().stop(), 0);
    EXPECT_FALSE(provider().isMounted());
}

} // namespace

} // namespace vu::test
