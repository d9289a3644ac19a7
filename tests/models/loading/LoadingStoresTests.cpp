/*
 * Checks how long the per-user stores live in the shared LoadingStores object. Stores are made on
 * first request and handed out again for the same user object, and they go when that user is
 * destroyed or its stores are discarded. As the object is shared between tests, the fixture resets
 * it at the end of each one.
 */
#include "models/loading/LoadingStores.h"

#include "models/loading/BrowserIdManager.h"
#include "models/loading/CertificateManager.h"
#include "LoadingTestSupport.h"
#include "models/loading/CustomBrowserId.h"
#include "models/loading/WebStorage.h"
#include "platform/runloop/RunLoop.h"

#include <filesystem>
#include <memory>

namespace vu {
namespace {

class LoadingStoresTest : public test::LoadingTest {
protected:
    // Runs before the base class destroys the user, so the stores are dropped while their user
    // still exists.
    ~LoadingStoresTest() override { LoadingStores::shared().reset(); }
};

TEST_F(LoadingStoresTest, EachUserKeepsItsStoresWhileItLives)
{
    auto& stores = LoadingStores::shared();
    auto& certificates = stores.certificates(user());
    EXPECT_EQ(&stores.certificates(user()), &certificates);
    EXPECT_FALSE(stores.hasWebStorage(user()));
    auto& storage = stores.webStorage(user());
    EXPECT_TRUE(stores.hasWebStorage(user()));
    EXPECT_EQ(storage.storageFolder(), userFolder() / "webstorage");

    User other(User::makeIdentifier(), true, UserType::custom, "Bob");
    EXPECT_NE(&stores.browserId(other), &stores.browserId(user()));

    // Another object of the same user gets stores of its own, and so does one made after the
    // first is gone.
    {
        User again(user().id(), true, UserType::custom, "Ann");
        // The id is the same, so the pointer comparison shows that stores belong to the user
        // object and not to its id.
        EXPECT_EQ(stores.certificates(again).user(), &again);
    }
    EXPECT_EQ(stores.certificates(user()).user(), &user());
    auto later = std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Cid");
    auto laterId = later->id();
    stores.webStorage(*later);
    later.reset();
    // The id of the destroyed user is reused on purpose: its old web storage must not turn up
    // under the new object.
    User reborn(laterId, true, UserType::custom, "Cid");
    EXPECT_FALSE(stores.hasWebStorage(reborn));
    EXPECT_EQ(stores.serverTrusts(user()), nullptr);
    EXPECT_EQ(stores.cookieFilters(user()), nullptr);
}

TEST_F(LoadingStoresTest, ADeletedUsersStoresGoWithoutWritingAgain)
{
    auto& stores = LoadingStores::shared();
    // These two changes leave saves waiting, which discardStores has to drop along with the
    // stores.
    stores.browserId(user()).custom().addBrowserId("OWN", "Mine", "Mozilla/5.0");
    stores.certificates(user()).appendItem({ { "name", "pending" } });
    stores.webStorage(user());
    stores.discardStores(user());
    EXPECT_FALSE(stores.hasWebStorage(user()));
    // The user's folder goes with the user; no save that waited brings a file back.
    auto folder = userFolder();
    std::filesystem::remove_all(folder);
    // Ten seconds on the manual clock and an idle run loop give a leftover save its chance to
    // recreate the folder.
    m_clock.advance(platform::RunLoop::Duration(10));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Asking again builds a new store, whose list has 29 titles; this number has to follow changes
    // to the built-in identities.
    EXPECT_EQ(stores.browserId(user()).browserIdTitles().size(), 29u);
}

} // namespace
} // namespace vu
