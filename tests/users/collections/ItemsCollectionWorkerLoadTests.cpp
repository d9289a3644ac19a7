/*
 * Checks how a collection with a large file behaves while a worker thread reads it, and what
 * happens once the records are in. The fixture writes a list of 3000 records and its date file
 * before each test; BusyWorkers then holds the pool's threads, which keeps the collection in its
 * unloaded state until release, and settle lets the result arrive. In that gap the tests queue
 * callbacks, change records, start and cancel searches, or drop the collection. The events
 * recorded by the collection show the order in which things happened.
 */
#include "CollectionTestSupport.h"

#include "support/BusyWorkers.h"

#include <fmt/format.h>

namespace vu::test {

using namespace std::chrono_literals;

namespace {

// Records enough for a file a worker reads: each title is long, and the one of record i names it.
platform::Array longList(int count)
{
    platform::Array list;
    for (int index = 0; index < count; ++index) {
        list.emplace_back(platform::Dictionary { { "url", platform::Value(fmt::format("https://page{}.example/", index)) },
            { "title", platform::Value(fmt::format("title {} {}", index, std::string(100, 'x'))) } });
    }
    return list;
}

class ItemsCollectionWorkerLoad : public CollectionTest {
protected:
    // Together with the 100 filler characters in each title this gives at least 300,000
    // characters, and the file must reach kWorkerLoadSize or no test here meets the worker path.
    static constexpr int kCount = 3000;

    ItemsCollectionWorkerLoad()
    {
        writePlist(file("test.plist"), platform::Value(longList(kCount)));
        // The date file supplies lastModification after a load, so 1234.5 tells a time that was
        // read from one set by a change.
        writePlist(file("test.plist.date"), platform::Value(1234.5));
    }

    std::unique_ptr<TestCollection> makeLoading()
    {
        return makeCollection({ .defaultsResourceName = "TestDefaults", .loadsOnAWorker = true });
    }
};

} // namespace

TEST_F(ItemsCollectionWorkerLoad, ALargeFileIsReadOnAWorkerAndWhatWaitsForItRunsInOrderOnceItIsIn)
{
    // If the threshold grew past this file, the load would finish inside create and the checks
    // below would fail for a misleading reason.
    ASSERT_GE(std::filesystem::file_size(file("test.plist")), ItemsCollection::kWorkerLoadSize);
    // The threads must be held before the collection exists, or a free one could start the read at
    // once.
    BusyWorkers workers;
    auto collection = makeLoading();
    EXPECT_FALSE(collection->isLoaded());
    EXPECT_TRUE(collection->events.empty()) << "no record is in yet";
    for (auto name : { "first", "second" })
        collection->whenLoaded([&events = collection->events, name] { events.emplace_back(name); });
    // Turning the main loop shows that the callbacks wait for the records and not merely for the
    // next turn.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(collection->events.empty());

    workers.release();
    settle();
    EXPECT_TRUE(collection->isLoaded());
    EXPECT_EQ(collection->events, (std::vector<std::string> { "didLoad", "first", "second" }));
    ASSERT_EQ(collection->count(), kCount);
    EXPECT_EQ(collection->item(7)->at("url").stringValue(), "https://page7.example/");
    EXPECT_DOUBLE_EQ(collection->lastModification(), 1234.5);
    // Taking in records from the file is not a change, so it schedules no save.
    EXPECT_FALSE(collection->hasPendingSave());
    // After loading, whenLoaded runs its callback before it returns; no loop turn lies between
    // this call and the check.
    collection->whenLoaded([&events = collection->events] { events.emplace_back("at once"); });
    EXPECT_EQ(collection->events.back(), "at once");

    // A small file, or a collection that reads on the main loop, is read before create returns.
    auto onTheMainLoop = makeCollection({ .defaultsResourceName = "TestDefaults" });
    EXPECT_TRUE(onTheMainLoop->isLoaded());
    EXPECT_EQ(onTheMainLoop->count(), kCount);
    writePlist(file("test.plist"), platform::Value(records({ record("title", "small") })));
    auto small = makeLoading();
    EXPECT_TRUE(small->isLoaded());
    EXPECT_EQ(valuesOf(*small, "title"), std::vector<std::string> { "small" });
}

// The pool's threads are all held: what needs the records now reads the file on the main loop,
// once; a change made then lands on the records read, and its time stays the collection's.
TEST_F(ItemsCollectionWorkerLoad, AChangeBeforeTheRecordsAreInTakesThemInFirstWithoutWaitingForTheWorkers)
{
    // Held until after the save below, so the records can't have come from a worker when the
    // append needs them.
    BusyWorkers workers;
    auto collection = makeLoading();
    collection->whenLoaded([&events = collection->events] { events.emplace_back("waiter"); });
    // The append loads the file first, which fires didLoad and the waiter inside this call, and
    // then adds its record to the 3000 read.
    collection->appendItem(record("title", "added"));
    EXPECT_EQ(collection->events, (std::vector<std::string> { "didLoad", "waiter" }));
    ASSERT_EQ(collection->count(), kCount + 1);
    EXPECT_EQ(collection->items().back()["title"].stringValue(), "added");
    // The clock is not advanced between the append and this reading, so the time is that of the
    // change and not the 1234.5 of the date file.
    auto changed = now();
    EXPECT_DOUBLE_EQ(collection->lastModification(), changed);

    // Two seconds are enough for the postponed save to reach the file.
    m_clock.advance(2s);
    auto stored = readPlist(file("test.plist"));
    ASSERT_TRUE(stored && stored->array());
    EXPECT_EQ(stored->array()->size(), static_cast<std::size_t>(kCount + 1)) << "saved with the records read";
    // Whatever the workers still deliver now comes too late: it must not replace the changed
    // records, restore the old time or fire the events again.
    workers.release();
    settle();
    EXPECT_EQ(collection->events, (std::vector<std::string> { "didLoad", "waiter" })) << "read once";
    EXPECT_EQ(collection->count(), kCount + 1);
    EXPECT_DOUBLE_EQ(collection->lastModification(), changed);
}

TEST_F(ItemsCollectionWorkerLoad, SuggestionsAskedForBeforeTheRecordsAreInAreDeliveredOnceTheyAre)
{
    BusyWorkers workers;
    auto collection = makeLoading();
    std::vector<ItemsCollection::Suggestions> delivered;
    bool cancelledDelivered = false;
    // Starting the second search replaces this one, so its callback must stay silent even after
    // the records arrive.
    collection->startSuggestions("title 1", 5, false, true, [&](auto) { cancelledDelivered = true; });
    collection->startSuggestions("title 7", 5, false, true, [&](auto found) { delivered.push_back(std::move(found)); });
    EXPECT_TRUE(collection->hasRunningSuggestions());
    workers.release();
    settle();
    EXPECT_FALSE(cancelledDelivered) << "the search it replaced never ran";
    ASSERT_FALSE(delivered.empty());
    // The callback may run more than once, so the last delivery is the one examined.
    ASSERT_FALSE(delivered.back().empty());
    EXPECT_EQ(delivered.back().front().at("url").stringValue(), "https://page7.example/");
    EXPECT_FALSE(collection->hasRunningSuggestions());

    // Cancelled before the records are in: nothing is delivered.
    BusyWorkers again;
    auto cancelled = makeLoading();
    bool anyDelivered = false;
    cancelled->startSuggestions("title", 5, false, true, [&](auto) { anyDelivered = true; });
    cancelled->cancelSuggestions();
    again.release();
    settle();
    EXPECT_FALSE(anyDelivered);
}

TEST_F(ItemsCollectionWorkerLoad, AnUnreadableLargeFileIsKeptAsideAndTheDefaultsTakeItsPlace)
{
    // The text starts with the signature of a binary property list but nothing valid follows, and
    // its filler alone has the threshold's length, so it goes to a worker and fails there.
    std::string broken = "bplist00" + std::string(ItemsCollection::kWorkerLoadSize, 'x');
    ASSERT_TRUE(writeFile(file("test.plist"), broken));
    auto collection = makeLoading();
    // No worker is held here, yet the collection is still unloaded, because the outcome is taken
    // in only when settle runs.
    EXPECT_FALSE(collection->isLoaded());
    settle();
    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "Factory" });
    EXPECT_EQ(readFile(file("test.plist.unreadable")), broken);
    // The defaults are also written back under the original name, while the broken bytes stay
    // unchanged in the file beside it.
    EXPECT_EQ(readPlist(file("test.plist")), platform::Value(collection->items().toArray()));
    EXPECT_EQ(collection->events, (std::vector<std::string> { "didLoad" }));
}

TEST_F(ItemsCollectionWorkerLoad, ACollectionReleasedWhileItsFileIsReadHearsNothing)
{
    // With the pool held, the collection goes before its read can start; with it free, the read
    // may be under way or finished.
    for (bool held : { true, false }) {
        SCOPED_TRACE(held);
        std::optional<BusyWorkers> workers;
        if (held)
            workers.emplace();
        // The flag lives outside the collection, since the collection's own events are gone when
        // the check is made.
        bool ran = false;
        auto collection = makeLoading();
        collection->whenLoaded([&ran] { ran = true; });
        collection.reset();
        workers.reset();
        settle();
        EXPECT_FALSE(ran);
    }
}

} // namespace vu::test
