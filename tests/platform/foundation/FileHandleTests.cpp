/*
 * Tries opening beneath a folder, creating files with unique names, and moving a handle, on real
 * files in a temporary folder that each test makes for itself. Opening runs through a table of
 * relative paths, with links, a FIFO and a file outside set up beforehand. Ownership is checked by
 * descriptor number: the numbers are noted before a move, and afterwards the kernel is asked
 * whether the replaced one is still open.
 */
#include "platform/foundation/FileHandle.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

TEST(FileHandle, OpensOnlyRegularFilesThatStayBeneathTheFolder)
{
    vu::test::TemporaryFolder root;
    auto inside = root.path() / "inside";
    std::filesystem::create_directories(inside / "sub");
    std::ofstream(inside / "sub" / "file.txt") << "inside";
    std::ofstream(root.path() / "secret.txt") << "outside";
    std::filesystem::create_symlink(root.path() / "secret.txt", inside / "out-link");
    std::filesystem::create_symlink("sub/file.txt", inside / "in-link");
    ::mkfifo((inside / "fifo").c_str(), 0600);
    struct Case {
        std::string relative;
        bool opens;
    };
    // The last name is 17 bytes: 12 for "sub/file.txt", the null, and 4 for ".png". Given its
    // length, the string keeps the null, and a C call that stops there would see the name of the
    // real file.
    for (const auto& [relative, opens] : std::initializer_list<Case> {
             { "sub/file.txt", true },
             { "in-link", true },
             { "sub/../sub/file.txt", true },
             { "../secret.txt", false },
             { "sub/../../secret.txt", false },
             { (root.path() / "secret.txt").string(), false },
             { "out-link", false },
             { "sub", false },
             { "fifo", false },
             { "missing", false },
             { std::string("sub/file.txt\0.png", 17), false },
         }) {
        // For the FIFO this must come back although nobody has it open for writing, where a plain
        // blocking open for reading would wait.
        auto file = platform::openFileBeneath(inside, relative);
        EXPECT_EQ(file.has_value(), opens) << relative;
        if (file) {
            char text[16] {};
            EXPECT_EQ(::read(file->descriptor(), text, sizeof text), 6) << relative;
        }
    }
}

TEST(FileHandle, UniqueFilesNeverShareAName)
{
    vu::test::TemporaryFolder root;
    auto first = platform::createUniqueFile(root.path(), "upload-");
    auto second = platform::createUniqueFile(root.path(), "upload-");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->first, second->first);
    EXPECT_TRUE(first->first.filename().string().starts_with("upload-"));
    std::string bytes = "abc";
    ASSERT_TRUE(first->second.write({ reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() }));
    EXPECT_EQ(first->second.size().value_or(0), 3u);
    EXPECT_FALSE(platform::createUniqueFile(root.path() / "missing", "x"));
}

} // namespace

namespace {

TEST(FileHandle, AMovedHandleClosesWhatItHeldAndTakesTheOther)
{
    vu::test::TemporaryFolder root;
    auto first = platform::createUniqueFile(root.path(), "a-");
    auto second = platform::createUniqueFile(root.path(), "b-");
    ASSERT_TRUE(first && second);
    int held = first->second.descriptor();
    int taken = second->second.descriptor();
    first->second = std::move(second->second);
    EXPECT_EQ(first->second.descriptor(), taken);
    EXPECT_FALSE(second->second.isOpen());
    // F_GETFD gives -1 for a number that is not open. Opening another file between the move and
    // this call could reuse the number and make it look open.
    EXPECT_EQ(::fcntl(held, F_GETFD), -1) << "the old descriptor stays open";
}

} // namespace
