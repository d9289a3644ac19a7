#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "support/KilledSaves.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using platform::Value;

// A store's value of some megabytes, different for each generation.
Value records(int generation)
{
    platform::Array list;
    for (int index = 0; index < 10000; ++index)
        list.push_back(Value { { "title", "record " + std::to_string(index) + " of generation " + std::to_string(generation) },
            { "generation", generation } });
    return Value(std::move(list));
}

std::vector<std::string> temporariesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// A child saves a large store over and over and is killed at a different moment each time: after
// a varying number of whole saves, then a varying stretch into the next one. The next load finds
// one whole generation, and no temporary file is left once it has loaded.
TEST(KilledSave, LeavesTheOldOrTheNewContentWholeAndNoTemporaryAfterTheNextLoad)
{
    constexpr int kKills = 18;
    std::vector<Value> generations;
    for (int generation = 0; generation < 3; ++generation)
        generations.push_back(records(generation));

    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        vu::test::TemporaryFolder root;
        platform::AppContainer::setRoot(root.path());
        ASSERT_TRUE(platform::AppContainer::prepare());
        auto suiteName = "kill.test." + std::to_string(kill);

        // Whole saves first (none, one or two), then part of the next.
        ASSERT_TRUE(vu::test::killWhileSaving(
            [&](int save) {
                platform::UserDefaults::suite(suiteName)->setObject("records", generations[save % generations.size()]);
            },
            kill % 3, static_cast<unsigned>(kill) * 400000u));

        // A temporary of an older version killed mid-save, by another name.
        auto folder = platform::AppContainer::preferencesFolder();
        ASSERT_TRUE(vu::test::writeFile(folder / ("." + suiteName + ".plist.tmp-Ab12Cd"), "half a save"));

        auto value = platform::UserDefaults::suite(suiteName)->objectForKey("records");
        // Nothing when the kill came before the first save was whole.
        if (!value.isNull()) {
            EXPECT_NE(std::find(generations.begin(), generations.end(), value), generations.end());
        }
        EXPECT_EQ(temporariesIn(folder), std::vector<std::string> {});
    }
    platform::AppContainer::setRoot({});
}

} // namespace
