/*
 * Exercises whole-file writes and reads, writes in pieces, the clearing of stale temporaries, the
 * setting aside of unreadable files, and moves between file systems. Each test works in a
 * temporary folder, and compares both the bytes of the file and the errors' domain, code or
 * message. After a write that fails, the tests look for the old contents and list the folder, so
 * that a leftover temporary shows up as an extra name. Files under /proc and /dev provide the
 * cases an ordinary file cannot: no reported size, a failing read, and endless data.
 */
#include "platform/foundation/FileSystem.h"

#include "support/FileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using platform::Data;
using vu::test::TemporaryFolder;

namespace {

// The order of a directory iterator is unspecified, so the names are sorted to be compared with a
// fixed list. Names that begin with a dot are included, which is what lets the tests see a
// leftover temporary.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileSystem, WritesAFileAndReplacesItWhole)
{
    TemporaryFolder folder;
    auto path = folder / "settings.plist";

    ASSERT_TRUE(platform::writeFileAtomically(path, "a much longer first version"));
    // The second text is shorter than the first, so writing over the old bytes without cutting the
    // file would leave a tail of the first version.
    ASSERT_TRUE(platform::writeFileAtomically(path, "second"));

    auto bytes = platform::readFile(path);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "second");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string> { "settings.plist" });
}

TEST(FileSystem, WritesEmptyAndLargeFilesByteForByte)
{
    TemporaryFolder folder;
    Data large(300 * 1024);
    // The pattern repeats every 251 bytes, a prime, so a block of 4096 bytes, say, that was lost,
    // doubled or put in the wrong place would not match what belongs there.
    for (std::size_t index = 0; index < large.size(); ++index)
        large[index] = static_cast<std::uint8_t>(index * 31 % 251);

    // The empty contents must come back as a successful read of no bytes, not as an error.
    for (auto& bytes : { Data {}, large }) {
        ASSERT_TRUE(platform::writeFileAtomically(folder / "file", bytes));
        auto read = platform::readFile(folder / "file");
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, bytes);
    }
}

// Contents made in pieces, put anywhere in the file in any order; a failure of the contents, or of
// a piece's write, leaves the old file and no temporary, and says which it was.
TEST(FileSystem, WritesAFileInPiecesAndAFailedPieceKeepsTheOldFile)
{
    TemporaryFolder folder;
    auto path = folder / "records.plist";
    std::string text = "the first half|and the second";
    // A piece is a view into text, not a copy, so text has to stay alive and unchanged while the
    // pieces are written.
    auto piece = [&text](std::size_t start, std::size_t length) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + start, length);
    };
    ASSERT_TRUE(platform::writeFileAtomicallyInPieces(path, [&](const platform::FilePieceWriter& write) -> platform::Expected<void> {
        // "the first half|" is 15 bytes, so the second half goes to offset 15 while nothing is at
        // the start yet. The next call fills bytes 0 to 14.
        EXPECT_TRUE(write(15, piece(15, text.size() - 15)));
        EXPECT_TRUE(write(0, piece(0, 15)));
        return {};
    }));
    EXPECT_EQ(vu::test::readFile(path), text);

    // Here the piece is written and the contents fail afterwards. The callback's own error has to
    // come out unchanged, which its domain "Test" shows, and the five bytes already written must
    // not reach the file.
    auto refused = platform::writeFileAtomicallyInPieces(path, [&](const platform::FilePieceWriter& write) -> platform::Expected<void> {
        EXPECT_TRUE(write(0, piece(0, 5)));
        return platform::unexpectedError("Test", 7, "no contents");
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, "Test");

    // A piece that ends beyond the largest offset a file has cannot be written.
    bool laterPieceWritten = true;
    // The piece starts 2 below the largest 64-bit offset and is 5 bytes long, so its end lies 3
    // beyond it. The callback ignores that failure and returns success. The whole write must still
    // fail, and a later piece that would fit by itself is refused too.
    auto failed = platform::writeFileAtomicallyInPieces(path, [&](const platform::FilePieceWriter& write) -> platform::Expected<void> {
        EXPECT_FALSE(write(std::numeric_limits<std::int64_t>::max() - 2, piece(0, 5)));
        laterPieceWritten = write(0, piece(0, 5));
        return {};
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain, platform::kFileErrorDomain);
    EXPECT_NE(failed.error().message.find("Cannot write"), std::string::npos) << failed.error().message;
    EXPECT_FALSE(laterPieceWritten);

    // The file still has the text of the first, successful write, after one failure of the
    // contents and one of a piece.
    EXPECT_EQ(vu::test::readFile(path), text);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string> { "records.plist" });
}

TEST(FileSystem, GivesTheFileTheRequestedPermissions)
{
    TemporaryFolder folder;
    auto path = folder / "secret";
    ASSERT_TRUE(platform::writeFileAtomically(path, Data { 1, 2, 3 }, fs::perms::owner_read | fs::perms::owner_write));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // The file in place has mode 0600 from the call before. Getting 0440 shows that the
    // permissions come from this call and are not kept from the file being replaced.
    ASSERT_TRUE(platform::writeFileAtomically(path, Data { 1 }, fs::perms::owner_read | fs::perms::group_read));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::group_read);

    // The app's data is private unless a caller asks otherwise.
    ASSERT_TRUE(platform::writeFileAtomically(path, "plain"));
    // The file now in place is not writable even by its owner. Replacing it still works, since a
    // rename over a file needs write permission on the folder, not on the file.
    EXPECT_EQ(fs::status(path).permissions(), platform::kPrivateFilePermissions);
}

TEST(FileSystem, RemovesOnlyTheTemporariesOfKilledWrites)
{
    TemporaryFolder folder;
    // Each name falls short of a temporary's in some way: no ".tmp-" part, five characters after
    // it instead of six, or no dot at the front. The two names written further down have all three
    // and must go.
    std::vector<std::string> kept = { ".hidden", ".store.plist.tmp-abc12", "a.tmp-abc123", "store.plist",
        "store.plist.tmp-abc123" };
    for (auto& name : kept)
        ASSERT_TRUE(vu::test::writeFile(folder / name, "x"));
    for (auto* name : { ".store.plist.tmp-abc123", ".Cookies.plist.tmp-Zz09Aq" })
        ASSERT_TRUE(vu::test::writeFile(folder / name, "left by a killed save"));
    // The name fits a temporary's, with six characters at the end, but it belongs to a folder and
    // must stay. The list is sorted again after this addition because namesIn returns its names
    // sorted.
    fs::create_directory(folder / ".folder.tmp-abcdef");
    kept.push_back(".folder.tmp-abcdef");
    std::sort(kept.begin(), kept.end());

    platform::removeStaleTemporaryFiles(folder.path());
    EXPECT_EQ(namesIn(folder.path()), kept);

    // A folder that does not exist is accepted: the call has no result to check, so the test only
    // needs it to return without throwing.
    platform::removeStaleTemporaryFiles(folder / "missing");
}

TEST(FileSystem, MovesUnreadableFilesAsideUnderNumberedNames)
{
    TemporaryFolder folder;
    auto path = folder / "Cookies.plist";
    // Each round puts a new file under the same name, which the move before has freed. The first
    // goes to ".unreadable" without a number, the next finds that taken and gets ".2", then ".3",
    // so no earlier file is overwritten.
    for (auto* contents : { "first", "second", "third" }) {
        ASSERT_TRUE(vu::test::writeFile(path, contents));
        ASSERT_TRUE(platform::moveUnreadableFileAside(path));
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(vu::test::readFile(folder / "Cookies.plist.unreadable"), "first");
    EXPECT_EQ(vu::test::readFile(folder / "Cookies.plist.unreadable.2"), "second");
    EXPECT_EQ(vu::test::readFile(folder / "Cookies.plist.unreadable.3"), "third");

    auto missing = platform::moveUnreadableFileAside(folder / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(FileSystem, FailedWriteLeavesWhatWasThereAndNoTemporaryFile)
{
    TemporaryFolder folder;
    // A folder in the way: the rename fails after the temporary file was written.
    auto blocked = folder / "store";
    fs::create_directory(blocked);
    ASSERT_TRUE(vu::test::writeFile(blocked / "inside", "kept"));

    auto result = platform::writeFileAtomically(blocked, "new");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, platform::kFileErrorDomain);
    // The message has to name the file concerned, so that a log line is of use without the caller
    // adding the path.
    EXPECT_NE(result.error().message.find("store"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_EQ(vu::test::readFile(blocked / "inside"), "kept");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string> { "store" });

    // A missing folder fails before anything is written.
    auto missing = platform::writeFileAtomically(folder / "absent" / "file", "new");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(FileSystem, ReadErrorsCarryTheReason)
{
    TemporaryFolder folder;
    auto missing = platform::readFile(folder / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, platform::kFileErrorDomain);
    EXPECT_EQ(missing.error().code, ENOENT);

    // On Linux a folder can be opened for reading, so a successful open alone does not tell that
    // there is a file to read.
    auto directory = platform::readFile(folder.path());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().code, EISDIR);

    // A regular file whose read fails (the process's memory has nothing mapped at address 0)
    // ends the read with the error instead of trying again for ever.
    auto failing = platform::readFile("/proc/self/mem");
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error().code, EIO);
}

// A store's file swapped for a FIFO or a device must neither block the start nor fill the memory.
TEST(FileSystem, ReadsRegularFilesOnlyAndNamesTheFileItRefuses)
{
    TemporaryFolder folder;
    auto pipe = folder / "Cookies.plist";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Without the check the three would behave differently: /dev/null would read as an empty file,
    // opening the pipe would wait for a writer, and /dev/zero would never end. All must give the
    // same EINVAL.
    for (const fs::path& path : { fs::path("/dev/null"), pipe, fs::path("/dev/zero") }) {
        auto read = platform::readFile(path);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error().code, EINVAL) << path;
        EXPECT_NE(read.error().message.find(path.string() + "\": it is not a regular file"), std::string::npos)
            << read.error().message;
    }
}

TEST(FileSystem, RefusesAFileBeyondTheSizeItIsGiven)
{
    TemporaryFolder folder;
    auto path = folder / "large";
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string(2048, 'x')));
    // The bound is inclusive: a file of 2048 bytes is read with a bound of 2048 and refused with
    // 2047.
    EXPECT_TRUE(platform::readFile(path, 2048));
    auto refused = platform::readFile(path, 2047);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EFBIG);
    EXPECT_NE(refused.error().message.find(path.string() + "\": it is larger than 2047 bytes"), std::string::npos)
        << refused.error().message;
    // A file that reports no size is held to the bound as it is read.
    auto status = platform::readFile("/proc/self/status", 16);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, EFBIG);
}

// A reader of headers takes the start of a file, and holds to regular files as readFile does.
TEST(FileSystem, ReadsTheStartOfARegularFileOnly)
{
    TemporaryFolder folder;
    auto path = folder / "picture.jpg";
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string("0123456789")));
    struct Case {
        std::size_t length;
        std::string_view expected;
    };
    // Asking for 0 bytes is a success with nothing in it, and asking for 64 of a file of 10 gives
    // those 10 without an error.
    for (auto [length, expected] : { Case { 0, "" }, Case { 4, "0123" }, Case { 10, "0123456789" }, Case { 64, "0123456789" } }) {
        auto start = platform::readFileStart(path, length);
        ASSERT_TRUE(start) << length;
        EXPECT_EQ(std::string(start->begin(), start->end()), expected) << length;
    }
    // Files under /proc report no size: their start is read all the same.
    auto status = platform::readFileStart("/proc/self/status", 4);
    ASSERT_TRUE(status);
    EXPECT_EQ(std::string(status->begin(), status->end()), "Name");

    auto pipe = folder / "snapshot.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const fs::path& refused : { pipe, fs::path("/dev/zero") }) {
        auto read = platform::readFileStart(refused, 16);
        ASSERT_FALSE(read) << refused;
        EXPECT_EQ(read.error().code, EINVAL) << refused;
    }
}

// A read that may be given up (a quit) is asked again after each part of a large file: given up
// after the first part, it fails there; never given up, it reads the file as a whole read does.
TEST(FileSystem, AReadGivenUpEndsWithinAPartOfALargeFile)
{
    TemporaryFolder folder;
    auto path = folder / "rules.plist";
    std::string text(3 * 1024 * 1024 + 17, 'r');
    ASSERT_TRUE(platform::writeFileAtomically(path, text));
    struct Case {
        int givenUpAtAsk;
        bool isRead;
    };
    for (auto [givenUpAtAsk, isRead] : { Case { 2, false }, Case { 0, true } }) {
        int asks = 0;
        // The count goes up before it is compared. With 2, the first ask gives false and the
        // second true, which ends the read; with 0, the count is already 1 at the first ask and
        // never matches.
        auto read = platform::readFile(path, platform::kMaximumReadFileSize, [&] { return ++asks == givenUpAtAsk; });
        ASSERT_EQ(read.has_value(), isRead) << givenUpAtAsk;
        if (isRead) {
            EXPECT_EQ(std::string(read->begin(), read->end()), text);
            // With one ask a part, four asks over 3 MiB and 17 bytes would fit parts of 1 MiB:
            // three full ones and the last 17 bytes.
            EXPECT_GE(asks, 4) << "asked once a part";
        } else {
            EXPECT_EQ(read.error().code, ECANCELED);
            // Exactly two asks: once told to give up, the read must not ask again or go on to
            // another part.
            EXPECT_EQ(asks, 2);
        }
    }
}

TEST(FileSystem, ReadsFilesThatReportNoSize)
{
    // Files under /proc have a size of 0 until read.
    auto status = platform::readFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(std::string(status->begin(), status->end()).find("Pid:"), std::string::npos);
}

TEST(FileSystem, AMoveToAnotherFileSystemHappensWholeOrNotAtAll)
{
    auto elsewhere = vu::test::temporaryFolderOnAnotherFileSystem();
    if (!elsewhere)
        GTEST_SKIP() << "no second file system to move from";
    TemporaryFolder folder;
    Data bytes(600 * 1024);
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(index % 251);

    struct Case {
        const char* what;
        std::uint64_t diskRoom;
        bool targetTaken;
        int error;
    };
    // The source is 614400 bytes. A limit of 1048576 lets the copy finish, while 307200 stops it
    // halfway with EFBIG, after part of the target has been written. EEXIST has to come although
    // there is room enough.
    const Case cases[] {
        { "room enough", 1 << 20, false, 0 },
        { "the disk fills during the copy", 300 * 1024, false, EFBIG },
        { "the name is taken", 1 << 20, true, EEXIST },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto source = *elsewhere / "download.bin";
        auto target = folder / "download.bin";
        ASSERT_TRUE(platform::writeFileAtomically(source, bytes));
        // The first case leaves its target behind and uses up its source, so each round writes the
        // source again and clears the target. Removing a file that is not there is no error.
        fs::remove(target);
        if (test.targetTaken)
            ASSERT_TRUE(platform::writeFileAtomically(target, "theirs"));
        // Taken before the move, since a successful one removes the source. A copy made now would
        // otherwise carry the time of copying.
        auto sourceTime = fs::last_write_time(source);

        // The outcome crosses back as a plain int, the error's code or 0 for a completed move, and
        // is compared with the table once the limited run is over.
        int error = vu::test::runWithFileSizeLimit(test.diskRoom, [&] {
            auto moved = platform::moveItemWithoutReplacing(source, target);
            return moved ? 0 : moved.error().code;
        });

        ASSERT_EQ(error, test.error);
        if (!error) {
            EXPECT_EQ(platform::readFile(target), bytes);
            EXPECT_EQ(fs::last_write_time(target), sourceTime);
            EXPECT_FALSE(fs::exists(source));
            continue;
        }
        // Nothing of a copy stays, and the file is still where it was, whole.
        EXPECT_EQ(platform::readFile(source), bytes);
        // A taken name must still hold the other file's text. Otherwise the folder has to be
        // empty, which rules out both a partial target and a temporary under another name.
        if (test.targetTaken)
            EXPECT_EQ(platform::readFile(target), Data({ 't', 'h', 'e', 'i', 'r', 's' }));
        else
            EXPECT_EQ(namesIn(folder.path()), std::vector<std::string> {});
    }
}

} // namespace
