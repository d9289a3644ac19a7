/*
 * Checks how the shared store registry hands out stores per user: the same object on repeated
 * calls, separate ones for different users, and new ones after a release. The single test walks
 * one user through creation, a pending change, release and renewed access, so its steps build on
 * each other.
 */
#include "loading/LoadingStores.h"

#include "loading/BrowserIdManager.h"
#include "loading/CertificateManager.h"
#include "loading/LoadingTestSupport.h"
#include "foundation/rules/CustomBrowserId.h"
#include "loading/WebStorage.h"

namespace vu {
namespace {

class LoadingStoresTest : public test::LoadingTest {
protected:
    // Runs before the base fixture is torn down, so the shared stores go while the test's user
    // still exists.
    ~LoadingStoresTest() override { LoadingStores::shared().reset(); }
};

TEST_F(LoadingStoresTest, EachUserKeepsItsStoresUntilTheyAreReleased)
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

    // A change still waiting for its save is written when the stores go.
    stores.browserId(user()).setDefaultBrowserId("5");
    stores.browserId(user()).custom().addBrowserId("OWN", "Mine", "Mozilla/5.0");
    stores.releaseStores(user());
    EXPECT_FALSE(stores.hasWebStorage(user()));
    EXPECT_EQ(stores.browserId(user()).browserIdTitles().size(), 31u);

    // Another object of the same user gets stores of its own.
    User again(user().id(), true, UserType::custom, "Ann");
    // Both objects carry the same id, yet each store points back to the very object it was asked
    // for, so the id alone does not select a store.
    EXPECT_EQ(stores.certificates(again).user(), &again);
    EXPECT_EQ(stores.certificates(user()).user(), &user());
    EXPECT_EQ(stores.serverTrusts(user()), nullptr);
    EXPECT_EQ(stores.cookieFilters(user()), nullptr);
}

} // namespace
} // namespace vu
