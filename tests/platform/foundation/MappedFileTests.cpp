#include "platform/foundation/MappedFile.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using vu::test::TemporaryFolder;

namespace {

std::string textOf(const platform::MappedFile& file) { return std::string(file.bytes().begin(), file.bytes().end()); }

TEST(MappedFile, GivesTheFileAsItWasWhenMappedEvenOnceItIsReplaced)
{
    TemporaryFolder folder;
    auto path = folder / "filters.plist";
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string("first text")));
    auto mapped = platform::MappedFile::map(path);
    ASSERT_TRUE(mapped) << mapped.error().message;
    EXPECT_EQ(textOf(*mapped), "first text");

    // A save writes aside and renames over the file: the mapping keeps the earlier bytes.
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string("second, longer text")));
    EXPECT_EQ(textOf(*mapped), "first text");

    // Moved, the mapping goes with the new owner, and the old owner holds nothing.
    platform::MappedFile taken = std::move(*mapped);
    EXPECT_TRUE(mapped->empty());
    EXPECT_EQ(textOf(taken), "first text");
    taken = platform::MappedFile();
    EXPECT_TRUE(taken.empty());

    ASSERT_TRUE(platform::writeFileAtomically(folder / "empty", std::string()));
    auto empty = platform::MappedFile::map(folder / "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// The refusals of readFile(): a store's file swapped for a FIFO or a device neither blocks nor
// fills the memory, and the error says what and where.
TEST(MappedFile, RefusesWhatReadFileRefuses)
{
    TemporaryFolder folder;
    auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto large = folder / "large";
    ASSERT_TRUE(platform::writeFileAtomically(large, std::string(2048, 'x')));
    struct Case {
        fs::path path;
        std::uint64_t maximumSize;
        int code;
        std::string message;
    };
    for (auto& [path, maximumSize, code, message] : {
             Case { folder / "missing", 4096, ENOENT, "" },
             Case { folder.path(), 4096, EISDIR, "" },
             Case { pipe, 4096, EINVAL, "\": it is not a regular file" },
             Case { "/dev/zero", 4096, EINVAL, "\": it is not a regular file" },
             Case { large, 2047, EFBIG, "\": it is larger than 2047 bytes" },
         }) {
        auto mapped = platform::MappedFile::map(path, maximumSize);
        ASSERT_FALSE(mapped) << path;
        EXPECT_EQ(mapped.error().domain, platform::kFileErrorDomain) << path;
        EXPECT_EQ(mapped.error().code, code) << path;
        EXPECT_NE(mapped.error().message.find(path.string() + message), std::string::npos) << mapped.error().message;
    }
    auto atTheBound = platform::MappedFile::map(large, 2048);
    ASSERT_TRUE(atTheBound);
    EXPECT_EQ(atTheBound->bytes().size(), 2048u);
}

} // namespace
