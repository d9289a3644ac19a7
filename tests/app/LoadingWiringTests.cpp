// The users and their settings with the page loading services the app installs at start:
// each user's website data store, its cookies in private mode, its browser identities and its
// certificates, all through the app's own objects.

#include "app/AppWiringTest.h"

#include "foundation/rules/CustomBrowserId.h"
#include "loading/BrowserIdManager.h"
#include "loading/CertificateManager.h"
#include "loading/LoadingStores.h"
#include "loading/WebStorage.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/net/HTTPCookie.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebsiteDataStore.h"
#include "users/Settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vu::test {

namespace {

    platform::HTTPCookie cookie(std::string name, std::string domain)
    {
        return *platform::HTTPCookie::create({ { platform::kHTTPCookieName, std::move(name) },
            { platform::kHTTPCookieValue, "v" }, { platform::kHTTPCookieDomain, std::move(domain) },
            { platform::kHTTPCookiePath, "/" },
            { platform::kHTTPCookieExpires, platform::Date::now().addingTimeInterval(3600) } });
    }

    class LoadingWiringTest : public AppWiringTest {
    protected:
        ~LoadingWiringTest() override { LoadingStores::shared().reset(); }

        static WebStorage& storage(User& user) { return LoadingStores::shared().webStorage(user); }
        static std::vector<std::string> cookieNames(User& user)
        {
            std::vector<std::string> names;
            storage(user).dataStore()->httpCookieStore().getAllCookies([&](auto all) {
                for (auto& entry : all)
                    names.push_back(entry.name());
            });
            settle();
            std::ranges::sort(names);
            return names;
        }
        static void setCookies(User& user, std::initializer_list<platform::HTTPCookie> cookies)
        {
            for (auto& entry : cookies)
                storage(user).dataStore()->httpCookieStore().setCookie(entry);
            settle();
        }
    };

    TEST_F(LoadingWiringTest, EachLoggedInUserBrowsesInAStoreOfItsOwnUntilLogout)
    {
        auto& ann = addCustomUser("Ann");
        auto& bob = addCustomUser("Bob");
        ann.loginExclusively("S1");
        bob.loginExclusively("S2");
        settle();
        ASSERT_TRUE(storage(ann).isAttached());
        ASSERT_TRUE(storage(bob).isAttached());
        EXPECT_EQ(storage(ann).dataStore()->identifier(), platform::asciiLowercased(storage(ann).uuid()));
        EXPECT_NE(storage(ann).uuid(), storage(bob).uuid());
        setCookies(ann, { cookie("session", "ann.example") });
        EXPECT_EQ(cookieNames(ann), std::vector<std::string> { "session" });
        EXPECT_TRUE(cookieNames(bob).empty());

        ann.logout(std::nullopt);
        settle();
        EXPECT_FALSE(storage(ann).isAttached());
        // Logging in again finds the cookies where they were.
        ann.loginExclusively("S1");
        settle();
        EXPECT_EQ(cookieNames(ann), std::vector<std::string> { "session" });

        // A deleted user's store goes with it, and nothing of its website data is written again.
        auto bobFolder = *bob.folder();
        auto bobStore = platform::asciiLowercased(storage(bob).uuid());
        ASSERT_TRUE(std::filesystem::exists(platform::WebsiteDataStore::storesFolder() / bobStore));
        manager().removeUser(1);
        settle();
        EXPECT_FALSE(std::filesystem::exists(bobFolder / "webstorage"));
        EXPECT_FALSE(std::filesystem::exists(platform::WebsiteDataStore::storesFolder() / bobStore));
    }

    TEST_F(LoadingWiringTest, PrivateModeKeepsTheCookiesAsideAndBringsThemBack)
    {
        auto& ann = addCustomUser();
        ann.loginExclusively("S1");
        settle();
        setCookies(ann, { cookie("a", "one.example"), cookie("b", "two.example") });
        ann.settings().setValue(true, "privateModeClearCookies");

        ann.settings().setPrivateMode(true);
        settle();
        auto snapshot = storage(ann).cookieFile(true);
        ASSERT_TRUE(std::filesystem::exists(snapshot));
        struct stat info { };
        ASSERT_EQ(::stat(snapshot.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "session tokens are for the owner's eyes only";
        EXPECT_TRUE(cookieNames(ann).empty());

        setCookies(ann, { cookie("private", "three.example") });
        ann.settings().setPrivateMode(false);
        settle();
        EXPECT_EQ(cookieNames(ann), (std::vector<std::string> { "a", "b" }));
        EXPECT_FALSE(std::filesystem::exists(snapshot));
    }

    TEST_F(LoadingWiringTest, SettingsCountAndClearTheUsersWebsiteData)
    {
        auto& ann = addCustomUser();
        auto& settings = ann.settings();
        ann.loginExclusively("S1");
        settle();
        setCookies(ann, { cookie("a", "one.example"), cookie("b", "two.example") });
        storage(ann).updateDataCounts();
        settle();
        EXPECT_EQ(settings.clearDataItems("Cookies"), "(2)");
        EXPECT_EQ(settings.clearDataItems("clearLocalStorages"), "(0)");

        bool cleared = false;
        settings.performAction("clearCookies", [&](bool done) { cleared = done; });
        settle();
        EXPECT_TRUE(cleared);
        EXPECT_TRUE(cookieNames(ann).empty());
        EXPECT_EQ(settings.clearDataItems("Cookies"), "(0)");
    }

    TEST_F(LoadingWiringTest, BrowserIdentityAndCertificateRowsReadTheUsersOwnLists)
    {
        auto& ann = addCustomUser();
        auto& settings = ann.settings();
        auto& identities = LoadingStores::shared().browserId(ann);
        EXPECT_EQ(settings.valueForKey("standardBrowserId"),
            platform::Value(identities.indexOfBrowserId(identities.defaultBrowserId())));

        settings.setValue(5, "standardBrowserId");
        EXPECT_EQ(identities.defaultBrowserId(), "5");
        EXPECT_EQ(settings.clearDataItems("BrowserId"), identities.userAgent("5").title);

        EXPECT_EQ(ann.collection(UserStore::customBrowserIds), &identities.custom());
        identities.custom().addBrowserId("OWN", "Mine", "Mozilla/5.0");
        EXPECT_EQ(settings.clearDataItems("CustomBrowserIds"), "(1)");
        settings.setValue(BrowserIdManager::kSeparatorPosition + 1, "standardBrowserId");
        EXPECT_EQ(identities.defaultBrowserId(), "OWN");
        EXPECT_EQ(settings.clearDataItems("BrowserId"), "Mine");

        EXPECT_EQ(ann.collection(UserStore::certificates), &LoadingStores::shared().certificates(ann));
        EXPECT_EQ(settings.clearDataItems("Certificates"), "(0)");
    }

    TEST_F(LoadingWiringTest, TheGuestsSavedDefaultsHoldItsBrowserIdentities)
    {
        auto& guest = manager().guestUser();
        // The guest's settings start it from its saved defaults, so they come first.
        auto& settings = guest.settings();
        auto& identities = LoadingStores::shared().browserId(guest);
        identities.custom().addBrowserId("OWN", "Mine", "Mozilla/5.0");
        settings.saveAsDefaults();

        identities.custom().removeAllItems();
        settings.restoreGuestDefaults();
        EXPECT_EQ(identities.custom().count(), 1);
        EXPECT_EQ(identities.indexOfBrowserId("OWN"), BrowserIdManager::kSeparatorPosition + 1);
    }

} // namespace

} // namespace vu::test
