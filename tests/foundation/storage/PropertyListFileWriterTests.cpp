#include "foundation/storage/PropertyListFileWriter.h"

#include "platform/foundation/PropertyList.h"
#include "support/BusyWorkers.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    platform::Value countValue(int count) { return platform::Value(platform::Dictionary { { "count", count } }); }

    platform::Value onDisk(const std::filesystem::path& file)
    {
        auto value = platform::readPropertyListFile(file);
        return value ? *value : platform::Value();
    }

    // Adds to the count of the writer's copy.
    PropertyListFileWriter::Edit addToCount(int amount)
    {
        return [amount](platform::Value& value) {
            auto& count = (*value.dictionary())["count"];
            count = platform::Value(static_cast<long long>(count.integerValue() + amount));
        };
    }

} // namespace

// Values and edits asked for faster than the worker writes reach the file in their order: after
// the flush it holds the last value with every edit made after it, and the writes still to
// report change nothing when they do.
TEST(PropertyListFileWriter, WritesInOrderAndAFlushLeavesTheLastValueOnDisk)
{
    TemporaryFolder folder;
    auto file = folder / "counts.plist";
    PropertyListFileWriter writer(file);
    for (int count = 0; count < 40; ++count) {
        writer.write(countValue(count * 100));
        writer.edit(addToCount(1));
        writer.edit(addToCount(2));
    }
    writer.flush();
    EXPECT_FALSE(writer.isWriting());
    EXPECT_EQ(onDisk(file), countValue(3903));

    writer.edit(addToCount(10));
    settle();
    EXPECT_EQ(onDisk(file), countValue(3913));
}

// A value written at once makes what waits older: the waiting write is dropped, and edits that
// follow have no copy to change until a whole value comes again.
TEST(PropertyListFileWriter, AWriteNowDropsWhatWaitsAndTheEditsUntilTheNextValue)
{
    TemporaryFolder folder;
    auto file = folder / "counts.plist";
    PropertyListFileWriter writer(file);
    writer.write(countValue(1));
    writer.write(countValue(2));
    writer.writeNow(countValue(7));
    EXPECT_EQ(onDisk(file), countValue(7));

    writer.edit(addToCount(1));
    settle();
    EXPECT_EQ(onDisk(file), countValue(7));
    writer.write(countValue(20));
    writer.edit(addToCount(1));
    settle();
    EXPECT_EQ(onDisk(file), countValue(21));
}

// A write the caller makes itself (a value too large to copy) takes its turn among the values:
// it replaces what waits, a value after it replaces it, and an edit after it has nothing to change.
TEST(PropertyListFileWriter, WritesOfTheCallersOwnTakeTheirTurnAndKeepNoCopy)
{
    TemporaryFolder folder;
    auto file = folder / "counts.plist";
    PropertyListFileWriter writer(file);
    auto ownWrite = [](int count) {
        return [count](const std::filesystem::path& path) { return platform::writePropertyListFile(path, countValue(count)); };
    };
    writer.write(countValue(1));
    writer.write(ownWrite(50));
    writer.edit(addToCount(1));
    writer.flush();
    EXPECT_EQ(onDisk(file), countValue(50));

    writer.write(ownWrite(60));
    writer.write(countValue(70));
    writer.edit(addToCount(1));
    settle();
    EXPECT_EQ(onDisk(file), countValue(71));
    writer.write(countValue(80));
    writer.write(ownWrite(90));
    settle();
    EXPECT_EQ(onDisk(file), countValue(90));
}

// The writer of a store that goes away leaves its last value on disk.
TEST(PropertyListFileWriter, GoingAwayWritesWhatWaits)
{
    TemporaryFolder folder;
    auto file = folder / "counts.plist";
    {
        PropertyListFileWriter writer(file);
        writer.write(countValue(1));
        writer.write(countValue(2));
        writer.edit(addToCount(3));
    }
    EXPECT_EQ(onDisk(file), countValue(5));
    settle();
}

// A flush never waits for a worker to reach a write queued behind other work of the pool (a list
// read, a large file written): it writes it itself while every worker is still held. The write it
// took over never runs again, and the writes asked for after it take their turn as before.
TEST(PropertyListFileWriter, AFlushWritesAWriteQueuedBehindABusyPoolItself)
{
    TemporaryFolder folder;
    auto file = folder / "counts.plist";
    PropertyListFileWriter writer(file);
    std::vector<bool> reports;
    writer.setReport([&](const platform::Expected<void>& outcome) { reports.push_back(outcome.has_value()); });
    {
        BusyWorkers workers;
        writer.write(countValue(1));
        writer.edit(addToCount(1));
        writer.flush();
        EXPECT_EQ(onDisk(file), countValue(2)) << "written while every worker is held";
        EXPECT_FALSE(writer.isWriting());
        EXPECT_EQ(reports, (std::vector<bool> { true, true })) << "the value, then the edit that waited behind it";

        writer.write(countValue(10));
        writer.write(countValue(15));
        writer.writeNow(countValue(20));
        EXPECT_EQ(onDisk(file), countValue(20));
        EXPECT_EQ(reports.size(), 4u) << "the queued write is taken over, the one waiting behind it dropped";
    }
    settle();
    EXPECT_EQ(onDisk(file), countValue(20)) << "no write runs again once the workers are let go";
    writer.write(countValue(30));
    settle();
    EXPECT_EQ(onDisk(file), countValue(30));
    EXPECT_EQ(reports.size(), 5u);
}

// A write that fails is said on the console with the file and why, and reported, whether it ran
// on a worker or in a flush; the file keeps what it held.
TEST(PropertyListFileWriter, AFailedWriteIsLoggedWithItsFileAndReported)
{
    TemporaryFolder folder;
    auto file = folder / "missing-folder" / "counts.plist";
    PropertyListFileWriter writer(file);
    std::vector<std::string> failures;
    writer.setReport([&](const platform::Expected<void>& outcome) {
        if (!outcome)
            failures.push_back(outcome.error().message);
    });
    ::testing::internal::CaptureStderr();
    writer.write(countValue(1));
    settle();
    writer.write([](const std::filesystem::path&) -> platform::Expected<void> {
        return platform::unexpectedError("Test", 1, "the disk is full");
    });
    writer.flush();
    auto logged = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1], "the disk is full");
    EXPECT_NE(logged.find(file.string() + " could not be saved: "), std::string::npos) << logged;
    EXPECT_NE(logged.find("the disk is full"), std::string::npos) << logged;
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace vu::test
