/*
 * Gives the rule store tests a user whose files, keychain and built-in modules lie under one
 * temporary folder. The constructor points the shared storage, keychain and module folder there
 * before it creates the user, and the destructor takes the user down first. Saves wait on a manual
 * clock, so a test changes a store, calls saveNow() and then reads the file through userFile().
 */
#pragma once

#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"
#include "models/siterules/ModulesManager.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"
#include "users/Settings.h"
#include "users/User.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace vu::test {

// A text that does not parse marks the test as failed but does not stop it; about:blank takes its
// place.
inline platform::URL siteURL(std::string_view text)
{
    auto parsed = platform::URL::create(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*platform::URL::create("about:blank"));
}

inline std::filesystem::path moduleFixture(std::string_view name) { return fixturesDirectory() / "modules" / name; }

// A temporary data root with a custom user "u1", a private keychain, a manual clock and a folder
// of built-in modules of the test's own (empty until the test writes some).
class SiteRulesTest : public ::testing::Test {
protected:
    SiteRulesTest()
    {
        StorageManager::resetShared({ .documents = m_root / "Documents", .library = m_root / "Library",
            .caches = m_root / "Library/Caches", .temporary = m_root / "tmp", .appGroupContainer = {} });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        std::filesystem::create_directories(m_builtIns);
        ModulesManager::setBuiltInFolder(m_builtIns);
        m_user = std::make_unique<User>("u1", true, UserType::custom, "Ann");
    }
    // The user goes first, then the run loop is drained while the folder and the clock still exist
    // for work that is left over.
    ~SiteRulesTest() override
    {
        m_user.reset();
        ModulesManager::setBuiltInFolder(std::nullopt);
        platform::RunLoop::main().runUntilIdle();
    }

    User& user() { return *m_user; }
    Settings& settings() { return m_user->settings(); }
    std::filesystem::path userFile(std::string_view name) { return *m_user->folder() / name; }
    // Runs the pending save timers.
    void saveNow() { m_clock.advance(std::chrono::seconds(6)); }
    void writeBuiltIn(std::string_view name, std::string_view text)
    {
        ASSERT_TRUE(platform::writeFileAtomically(m_builtIns / name, text));
    }
    void removeBuiltIn(std::string_view name) { std::filesystem::remove(m_builtIns / name); }

    // Declared first because m_builtIns is built from it, and so destroyed last.
    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::filesystem::path m_builtIns { m_root / "BuiltInModules" };
    std::unique_ptr<User> m_user;
};

} // namespace vu::test
