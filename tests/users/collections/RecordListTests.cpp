/*
 * Checks a record list that is stored in chunks and shares them between copies until one side
 * changes. One test applies the same steps to the list and to a plain array and compares the two
 * after every step. Others count copied records to show which chunks a change duplicates, drop a
 * copy on a second thread to test the ordering between threads, and follow a chunk by its id while
 * records before and inside it are removed.
 */
#include "users/collections/RecordList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vu::test {

namespace {

    constexpr std::size_t kChunk = RecordList::kChunkSize;

    // Texts, which a move would leave empty.
    platform::Array numbered(std::size_t first, std::size_t count)
    {
        platform::Array records;
        for (auto number = first; number < first + count; ++number)
            records.emplace_back("record " + std::to_string(number));
        return records;
    }

    // Every way of reading the list gives the model's records in order.
    void expectHolds(const RecordList& list, const platform::Array& model, const std::string& what)
    {
        // A failed ASSERT leaves only this helper, which keeps the indexing below within both
        // lists; the calling test goes on.
        ASSERT_EQ(list.size(), model.size()) << what;
        EXPECT_TRUE(list == model) << what;
        // Indexing is sampled at 0, 97, 194 and so on, while the comparisons around it cover every
        // record.
        for (std::size_t position = 0; position < model.size(); position += 97)
            EXPECT_EQ(list[position], model[position]) << what << " at " << position;
        std::vector<platform::Value> backwards;
        // Steps back from end by decrement, so crossing a chunk's start backwards is tested apart
        // from the reverse iterators.
        for (auto record = list.end(); record != list.begin();)
            backwards.push_back(*--record);
        EXPECT_TRUE(std::ranges::equal(backwards, std::vector(model.rbegin(), model.rend()))) << what;
        EXPECT_TRUE(std::ranges::equal(list.rbegin(), list.rend(), model.rbegin(), model.rend())) << what;
        // back needs at least one record.
        if (!model.empty())
            EXPECT_EQ(list.back(), model.back()) << what;
        EXPECT_EQ(list.toArray(), model) << what;
    }

    TEST(RecordList, ChangesAsAVectorDoesAcrossItsChunks)
    {
        // Holds one change in two forms, for the list and for the array that serves as its model;
        // both must describe the same edit.
        struct Step {
            std::string what;
            std::function<void(RecordList&)> change;
            std::function<void(platform::Array&)> model;
        };
        // The bounds are captured by value, because the two functions run long after this call has
        // returned.
        auto eraseRange = [](std::size_t first, std::size_t last) {
            return Step { "erase " + std::to_string(first) + "-" + std::to_string(last),
                [=](RecordList& list) { list.erase(list.begin() + first, list.begin() + last); },
                [=](platform::Array& records) { records.erase(records.begin() + first, records.begin() + last); } };
        };
        std::vector<Step> steps {
            { "appended past three chunks",
                [](RecordList& list) {
                    // Fills three chunks and puts ten records into a fourth.
                    for (auto& record : numbered(0, 3 * kChunk + 10))
                        list.push_back(record);
                },
                [](platform::Array& records) { records = numbered(0, 3 * kChunk + 10); } },
            { "the oldest removed", [](RecordList& list) { list.erase(list.begin()); },
                [](platform::Array& records) { records.erase(records.begin()); } },
            { "inserted at a chunk's start",
                [](RecordList& list) { list.insert(list.begin() + (kChunk - 1), platform::Value("in")); },
                [](platform::Array& records) { records.insert(records.begin() + (kChunk - 1), platform::Value("in")); } },
            { "inserted at the end", [](RecordList& list) { list.insert(list.end(), platform::Value("last")); },
                [](platform::Array& records) { records.push_back(platform::Value("last")); } },
            { "changed in place", [](RecordList& list) { list[kChunk + 3] = platform::Value("changed"); },
                [](platform::Array& records) { records[kChunk + 3] = platform::Value("changed"); } },
            eraseRange(5, kChunk + 20),
            eraseRange(0, kChunk),
            { "every other one removed, newest first",
                [](RecordList& list) {
                    // Going from the back leaves the positions still to be visited unmoved. With 5
                    // records it erases positions 4 and 2 and keeps 0, 1 and 3; stopping at 1 also
                    // keeps the unsigned position from wrapping below zero.
                    for (auto position = list.size(); position > 1; position -= 2)
                        list.erase(list.begin() + (position - 1));
                },
                [](platform::Array& records) {
                    for (auto position = records.size(); position > 1; position -= 2)
                        records.erase(records.begin() + (position - 1));
                } },
            { "cleared and filled again",
                [](RecordList& list) {
                    list.clear();
                    list.emplace_back(7);
                },
                [](platform::Array& records) { records = { platform::Value(7) }; } },
        };
        RecordList list;
        platform::Array model;
        // Each step starts from what the one before left, so their order matters: position kChunk
        // - 1 is a chunk boundary only because the oldest record was just removed.
        for (const auto& step : steps) {
            step.change(list);
            step.model(model);
            expectHolds(list, model, step.what);
        }
        // One record more than three full chunks leaves a last chunk of a single record.
        expectHolds(RecordList(numbered(0, 3 * kChunk + 1)), numbered(0, 3 * kChunk + 1), "made from an array");
    }

    TEST(RecordList, ACopyKeepsItsRecordsAndAChangeCopiesOnlyTheChunkItTouches)
    {
        RecordList list(numbered(0, 4 * kChunk));
        auto copy = list;
        // The four chunks are full, so this record opens a new one and nothing shared has to be
        // copied.
        list.push_back(platform::Value("newest"));
        // The first chunk is shared with the copy, so it is duplicated before it loses a record:
        // kChunk records copied.
        list.erase(list.begin());
        // After that removal this position holds the original record 2 * kChunk + 1, in the third
        // chunk, which is duplicated too and brings the count to 2 * kChunk.
        list[2 * kChunk] = platform::Value("changed");
        EXPECT_EQ(list.copiedRecordCount(), 2 * kChunk)
            << "the oldest chunk and the changed one; the newest record went into a chunk of its own";
        // The first chunk has kChunk - 1 records left, so this range removes all of it.
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kChunk - 1));
        // Now this position is the original record 3 * kChunk - 1, the last of the third chunk,
        // which the list has already made its own.
        list[2 * kChunk - 1] = platform::Value("changed again");
        EXPECT_EQ(list.copiedRecordCount(), 2 * kChunk)
            << "a whole chunk goes without a copy, and a chunk copied once is the list's own";
        expectHolds(copy, numbered(0, 4 * kChunk), "the copy");
        EXPECT_EQ(list.front(), numbered(kChunk, 1).front());
        EXPECT_EQ(list.back(), platform::Value("newest"));
        EXPECT_EQ(list[2 * kChunk - 1], platform::Value("changed again"));

        // Lent out as one array and taken back, from chunks a copy shares and chunks it does not.
        auto before = list.toArray();
        // The loan gathers the records into one array value, and the list must hold them again
        // when lend returns.
        list.lend([&](const platform::Value& lent) { EXPECT_EQ(*lent.array(), before); });
        expectHolds(list, before, "after the loan");
        expectHolds(copy, numbered(0, 4 * kChunk), "the copy after the loan");
        // Moving out may empty only chunks that belong to the list alone; a shared text that was
        // moved would show up as an empty record in the copy.
        EXPECT_EQ(std::move(list).toArray(), before);
        expectHolds(copy, numbered(0, 4 * kChunk), "the copy after the records were moved out");
    }

    // A copy read on another thread and dropped there: once the list finds that no copy shares a chunk,
    // all the copy read happened before the list changes that chunk in place. The copy's only sign of
    // being done is the count the list reads (the flag below orders nothing), so the ThreadSanitizer
    // build reports a race wherever a change in place does not acquire what the copy's release left.
    TEST(RecordList, AChangeInPlaceComesAfterTheReadsOfACopyDroppedOnAnotherThread)
    {
        struct Case {
            const char* what;
            std::function<void(RecordList&)> change;
        };
        for (auto& test : std::initializer_list<Case> {
                 { "a record written", [](RecordList& list) { list[1] = platform::Value("changed"); } },
                 { "the records moved out", [](RecordList& list) { EXPECT_EQ(std::move(list).toArray().size(), 2u); } },
                 { "the records lent", [](RecordList& list) { list.lend([](const platform::Value&) {}); } },
             }) {
            // Two records fit in one chunk, so the list and the reader's copy share all there is.
            RecordList list(numbered(0, 2));
            std::atomic<bool> isDropped { false };
            std::atomic<std::size_t> lengthRead { 0 };
            // The capture copies the list on this thread, before the reader starts, so the chunk
            // is shared from the outset.
            std::thread reader([copy = list, &isDropped, &lengthRead]() mutable {
                std::size_t length = 0;
                // as_const selects the const iterators, so the pass only reads the shared chunk.
                for (const auto& record : std::as_const(copy))
                    length += record.stringValue().size();
                // Gives up the shared chunk while the thread is still running; otherwise the copy
                // would live on in the thread's function.
                copy = RecordList();
                lengthRead.store(length, std::memory_order_relaxed);
                isDropped.store(true, std::memory_order_relaxed);
            });
            // Waits until the copy is gone, but with relaxed loads, so the wait itself creates no
            // ordering between the reads and the change.
            while (!isDropped.load(std::memory_order_relaxed))
                std::this_thread::yield();
            test.change(list);
            // The flag's store follows the copy's release, and x86 shows a thread's stores in order.
            EXPECT_EQ(list.copiedRecordCount(), 0u) << test.what << ": changed in place, the copy was gone";
            // Joined only after the change, because a join before it would order the two threads
            // and hide a missing acquire in the list.
            reader.join();
            // "record 0" and "record 1" have 8 characters each, so a complete pass reads 16.
            EXPECT_EQ(lengthRead, 2 * std::string("record 0").size()) << test.what;
        }
    }

    TEST(RecordList, AChunkIsFoundByItsIdUntilItIsGone)
    {
        RecordList list(numbered(0, 3 * kChunk));
        auto second = list.chunkIdAt(kChunk + 5);
        // Positions come as a half-open range: the second chunk runs from kChunk up to, but not
        // including, 2 * kChunk.
        EXPECT_EQ(list.chunkPositions(second), (std::pair { kChunk, 2 * kChunk }));
        list.erase(list.begin(), list.begin() + 10);
        // Ten records went from the first chunk, so the second now starts at kChunk - 10 and this
        // erases its eleventh record. Its end moves from 2 * kChunk to 2 * kChunk - 11, ten for
        // the shift and one for the loss.
        list.erase(list.begin() + kChunk);
        EXPECT_EQ(list.chunkIdAt(kChunk - 10), second) << "its records moved within it";
        EXPECT_EQ(list.chunkPositions(second), (std::pair { kChunk - 10, 2 * kChunk - 11 }));
        // Exactly the range the second chunk now covers, so the chunk goes and its id finds
        // nothing afterwards.
        list.erase(list.begin() + (kChunk - 10), list.begin() + (2 * kChunk - 11));
        EXPECT_FALSE(list.chunkPositions(second));
        // The first and third chunks remain, and their ids still rise in list order.
        EXPECT_LT(list.chunkIdAt(0), list.chunkIdAt(list.size() - 1));
    }

} // namespace

} // namespace vu::test
