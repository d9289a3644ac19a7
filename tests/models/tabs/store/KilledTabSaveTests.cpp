#include "support/KilledSaves.h"
#include "support/TemporaryFolder.h"
#include "models/tabs/store/TabSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vu::test {

namespace {

    using platform::Array;
    using platform::Dictionary;

    Array tabRecords(int count, const std::string& label)
    {
        Array records;
        for (int index = 0; index < count; ++index) {
            auto id = label + "-" + std::to_string(index);
            records.emplace_back(Dictionary {
                { "id", id },
                { "url", "https://site" + std::to_string(index % 97) + ".example/" + id },
                { "title", "Tab " + id },
            });
        }
        return records;
    }

    // Two windows of two panes with thousands of tabs, different for each generation.
    Dictionary sessionsOf(int generation)
    {
        Dictionary windows;
        for (auto window : { "W1", "W2" }) {
            Dictionary panes;
            for (auto pane : { "1", "2" }) {
                auto label = "g" + std::to_string(generation) + window + pane;
                panes.emplace(pane, Dictionary { { "group", "" }, { "tabs", tabRecords(2500, label) } });
            }
            windows.emplace(window, std::move(panes));
        }
        return windows;
    }

    // Fifty named groups of a hundred tabs each.
    Array groupsOf(int generation)
    {
        Array groups;
        for (int index = 0; index < 50; ++index) {
            auto id = std::to_string(700000000 + index) + ".5";
            groups.emplace_back(Dictionary {
                { "id", id },
                { "title", "Group " + std::to_string(index) + " of generation " + std::to_string(generation) },
                { "tabs", tabRecords(100, "g" + std::to_string(generation) + "-" + id) },
            });
        }
        return groups;
    }

    template <typename T> bool isOneOf(const T& value, const std::vector<T>& generations)
    {
        return std::ranges::find(generations, value) != generations.end();
    }

} // namespace

// A child stores large window sessions and groups over and over and is killed at a different
// moment each time. The next start finds each file whole (one generation, or none yet), keeps
// nothing aside as unreadable, and leaves no temporary behind.
TEST(KilledTabSave, LeavesTheSessionsAndGroupsWholeAndNoTemporaryAfterTheNextStart)
{
    constexpr int kKills = 18;
    std::vector<Dictionary> sessions;
    std::vector<Array> groups;
    for (int generation = 0; generation < 3; ++generation) {
        sessions.push_back(sessionsOf(generation));
        groups.push_back(groupsOf(generation));
    }

    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        TemporaryFolder root;
        auto userFolder = root / "user";

        // Made by the child at its first save.
        std::unique_ptr<TabSession> store;
        ASSERT_TRUE(killWhileSaving(
            [&](int save) {
                if (!store)
                    store = std::make_unique<TabSession>(nullptr, userFolder);
                auto generation = static_cast<std::size_t>(save) % sessions.size();
                store->mutableTabGroups() = groups[generation];
                store->saveGroups();
                store->mutableSessions() = sessions[generation];
                // Forgetting a window that is not there only starts the save, which the flush writes.
                store->removeSession("none", std::nullopt);
                store->flushStore();
            },
            kill % 3, static_cast<unsigned>(kill) * 4000000u));

        auto folder = userFolder / TabSession::kFolderName;
        TabSession next(nullptr, userFolder);
        // Nothing yet when the kill came before the first save was whole.
        if (!next.sessions().empty()) {
            EXPECT_TRUE(isOneOf(next.sessions(), sessions));
        }
        if (!next.tabGroups().empty()) {
            EXPECT_TRUE(isOneOf(next.tabGroups(), groups));
        }
        std::vector<std::string> leftOver;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            auto name = entry.path().filename().string();
            if (name != TabSession::kSessionsFileName && name != TabSession::kGroupsFileName)
                leftOver.push_back(name);
        }
        // No temporary of the killed save, and nothing kept aside as unreadable.
        EXPECT_EQ(leftOver, std::vector<std::string> {});
    }
}

} // namespace vu::test
