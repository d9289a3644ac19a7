#include "CollectionTestSupport.h"
#include "support/KilledSaves.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vu::test {

namespace {

    // Twenty thousand bookmark-like records, different for each generation.
    platform::Array killedCollectionRecords(int generation)
    {
        platform::Array array;
        for (int index = 0; index < 20000; ++index) {
            auto id = std::to_string(generation) + "-" + std::to_string(index);
            array.emplace_back(platform::Dictionary {
                { "title", "Bookmark " + id },
                { "url", "https://site" + std::to_string(index % 97) + ".example/" + id },
            });
        }
        return array;
    }

} // namespace

class KilledCollectionSave : public CollectionTest { };

// With backups on, a child saves large record lists over and over and is killed at a different
// moment each time. The next start always finds the person's records (one whole generation),
// never the factory defaults that a missing file would bring.
TEST_F(KilledCollectionSave, WithBackupsTheNextStartFindsTheRecordsNotTheDefaults)
{
    constexpr int kKills = 16;
    std::vector<platform::Array> generations;
    for (int generation = 0; generation < 3; ++generation)
        generations.push_back(killedCollectionRecords(generation));
    TestCollection::Hooks hooks { .defaultsResourceName = "TestDefaults", .keepsUserBackups = true };

    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        std::filesystem::remove_all(m_folder);
        writePlist(file("test.plist"), platform::Value(generations[0]));
        auto collection = makeCollection(hooks);
        ASSERT_EQ(collection->items(), generations[0]);

        ASSERT_TRUE(killWhileSaving(
            [&](int save) {
                collection->setItems(generations[static_cast<std::size_t>(save + 1) % generations.size()]);
                collection->setNeedsSave(true, true);
            },
            kill % 2, static_cast<unsigned>(kill) * 3000000u));

        collection.reset();
        auto next = makeCollection(hooks);
        EXPECT_TRUE(std::ranges::find(generations, next->items().toArray()) != generations.end())
            << "loaded " << next->items().size() << " records";
    }
}

} // namespace vu::test
