#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            auto& store = *platform::UserDefaults::suite(suiteName);
            for (int save = 0;; ++save) {
                store.setObject("records", generations[save % generations.size()]);
                char done = 1;
                if (::write(pipe[1], &done, 1) != 1)
                    std::_Exit(1);
            }
        }
        ::close(pipe[1]);
        // Whole saves first (none, one or two), then part of the next.
        for (int save = 0; save < kill % 3; ++save) {
            char done = 0;
            ASSERT_EQ(::read(pipe[0], &done, 1), 1);
        }
        volatile unsigned spin = 0;
        for (unsigned step = 0; step < static_cast<unsigned>(kill) * 400000u; ++step)
            spin = spin + step;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipe[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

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
