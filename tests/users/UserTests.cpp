/*
 * Checks how a user's folder and settings behave on disk, using a temporary data root and a clock
 * that moves when a test advances it. The fixture redirects the shared storage first, and each
 * test then creates its users, so their folders land below the temporary root. Settings are judged
 * by their effects: when the file appears, what a second Settings object reads back from it, and
 * what happens to a file that cannot be read.
 */
#include "users/Settings.h"
#include "users/User.h"

#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "platform/runloop/ManualClock.h"
#include "support/HostilePropertyLists.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace vu::test {

namespace {

    using namespace std::chrono_literals;

    class UserTest : public ::testing::Test {
    protected:
        UserTest() { StorageManager::resetShared({ .documents = m_root / "Documents" }); }

        TemporaryFolder m_root;
        platform::ManualClock m_clock;
    };

    TEST_F(UserTest, EmptyIdentifierBecomesTheUnknownUser)
    {
        User user("", true, UserType::custom, "Ann");
        EXPECT_EQ(user.id(), "_unknown_user_");
    }

    TEST_F(UserTest, FolderLiesInTheUsersFolderAndIsCreated)
    {
        User user("u1", true, UserType::custom, "Ann");
        EXPECT_EQ(user.folderURL("user.plist"), m_root / "Documents/.Users/u1/user.plist");
        EXPECT_EQ(user.folder(), m_root / "Documents/.Users/u1");
        EXPECT_TRUE(std::filesystem::is_directory(m_root / "Documents/.Users/u1"));
        // Comparing addresses proves that both calls return one object, so changes made through
        // either reference meet in the same pending save.
        EXPECT_EQ(&user.settings(), &user.settings());
    }

    TEST_F(UserTest, SettingsSaveOnceForABurstAndReloadWithTheirDate)
    {
        User user("u1", true, UserType::custom, "Ann");
        auto& settings = user.settings();
        EXPECT_FALSE(settings.hasSettingsFile());
        settings.setValue("https://start.example/", "webDavServer");
        settings.setValue(true, "iCloudEnabled");
        // Both changes are made at time zero. At 1.9 s nothing may be on disk yet, and at 2.0 s
        // the delayed save has run.
        m_clock.advance(1.9s);
        EXPECT_FALSE(std::filesystem::exists(*settings.fileURL()));
        m_clock.advance(0.1s);

        // A second object over the same user has to take its values from the file, not from the
        // first object's memory.
        Settings reloaded(user);
        EXPECT_TRUE(reloaded.hasSettingsFile());
        EXPECT_EQ(reloaded.stringForKey("webDavServer"), "https://start.example/");
        EXPECT_DOUBLE_EQ(reloaded.lastModification(), settings.lastModification());
        // The stored value is a boolean, and asking for it as text gives nothing rather than a
        // converted string.
        EXPECT_FALSE(reloaded.stringForKey("iCloudEnabled"));
    }

    TEST_F(UserTest, ICloudNeedsTheSettingAndForOthersThanTheAdministratorTheRight)
    {
        User admin("admin", true, UserType::admin, "Admin");
        User custom("u1", true, UserType::custom, "Ann");
        EXPECT_FALSE(admin.settings().iCloudEnabled());
        // The right is set to false explicitly, so the outcome does not hang on its default.
        custom.settings().setValue(false, "userHasICloudOption");
        admin.settings().setValue(true, "iCloudEnabled");
        custom.settings().setValue(true, "iCloudEnabled");
        EXPECT_TRUE(admin.settings().iCloudEnabled());
        EXPECT_FALSE(custom.settings().iCloudEnabled());
        custom.settings().setValue(true, "userHasICloudOption");
        EXPECT_TRUE(custom.settings().iCloudEnabled());
    }

    // A settings file that does not read, hostile or merely broken, is kept aside under numbered
    // names before the settings start empty, so the next save cannot replace the user's only copy.
    TEST_F(UserTest, AnUnreadableSettingsFileIsKeptAsideAndTheSettingsStartEmpty)
    {
        User user("u1", true, UserType::custom, "Ann");
        auto file = *user.folderURL("settings.plist");
        // The second entry is a well-formed list, so it fails on its top-level type and not on its
        // syntax.
        std::vector<HostilePropertyList> files { { "garbage", "garbage" },
            { "a list instead of a dictionary", "<plist><array><string>x</string></array></plist>" } };
        std::ranges::copy(hostilePropertyLists(), std::back_inserter(files));
        int number = 1;
        for (const auto& broken : files) {
            SCOPED_TRACE(broken.name);
            ASSERT_TRUE(writeFile(file, broken.bytes));

            Settings settings(user);

            EXPECT_FALSE(settings.hasSettingsFile());
            EXPECT_TRUE(settings.valueForKey("anything").isNull());
            EXPECT_DOUBLE_EQ(settings.lastModification(), 0);
            EXPECT_FALSE(std::filesystem::exists(file));
            // The first copy has no number: ".unreadable", then ".unreadable.2", ".unreadable.3"
            // and so on. The count works because earlier copies stay in the folder.
            auto aside = file.string() + ".unreadable" + (number == 1 ? "" : "." + std::to_string(number));
            EXPECT_EQ(readFile(aside), broken.bytes);
            ++number;
        }
    }

} // namespace

} // namespace vu::test
