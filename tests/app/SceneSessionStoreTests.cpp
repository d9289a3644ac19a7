/*
 * Saves one session, puts a half-written temporary next to the store's file, and checks that the
 * next load returns the session and deletes the leftover.
 */
#include "app/SceneSessionStore.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vu {
namespace {

    TEST(SceneSessionStore, LoadingRemovesTheTemporaryOfAKilledSaveAndKeepsTheSessions)
    {
        test::TemporaryFolder folder;
        SceneSessionStore store(folder / SceneSessionStore::kFileName);
        ASSERT_TRUE(store.save({ std::make_shared<platform::SceneSession>("S1") }));
        // It lies in the folder of the saved file, which holds nothing else the test wrote.
        auto stray = folder / ".SceneSessions.plist.tmp-Ab12Cd";
        ASSERT_TRUE(test::writeFile(stray, "half a save"));

        auto sessions = store.load();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions.front()->persistentIdentifier(), "S1");
        EXPECT_FALSE(std::filesystem::exists(stray));
    }

} // namespace
} // namespace vu
