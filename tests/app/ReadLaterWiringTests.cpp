// The read-later accounts as the app makes them: a user's "pocket" and "instapaper" are the real
// accounts, and choosing a service for the reading list reaches that service's server.
#include "models/accounts/InstapaperAccount.h"
#include "models/accounts/PocketAccount.h"
#include "models/accounts/ServiceSettings.h"
#include "app/AppWiringTest.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/net/support/TestServers.h"
#include "platform/ui/NavigationController.h"
#include "screens/settings/SettingsViewController.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"
#include "users/Settings.h"

#include <httplib.h>

#include <mutex>

namespace vu::test {

namespace {

    // Points both services' hosts at one local server and records the path of each POST it
    // receives, so a test can tell from the path which service's account made a request.
    class ReadLaterWiring : public AppWiringTest {
    protected:
        ReadLaterWiring()
        {
            // The handler may run on a thread of the server while the test reads the paths, so
            // both sides take m_lock.
            auto record = [this](const httplib::Request& request, httplib::Response& response) {
                std::lock_guard lock(m_lock);
                m_paths.push_back(request.path);
                // Paths under "/v3/" get an object with an empty list and the rest get an empty
                // array, so the accounts have JSON to parse but no items to work through.
                response.set_content(request.path.starts_with("/v3/") ? "{\"list\":{}}" : "[]", "application/json");
            };
            m_server.server().Post(".*", record);
            m_server.start();
            // The address is asked for once the server has started, and both services share it;
            // the accounts then differ only in the paths they request.
            for (auto setting : { ServiceSettings::kPocketAPIHost, ServiceSettings::kInstapaperAPIHost })
                ServiceSettings::setValue(setting, m_server.url(""));
            ServiceSettings::setValue(ServiceSettings::kPocketConsumerKeyPad, "12345-pad");
        }
        ~ReadLaterWiring() override
        {
            // These settings are set through static calls and not through the fixture, so they are
            // cleared here; a later test in the same process would otherwise be sent to a server
            // that has gone.
            for (auto setting : { ServiceSettings::kPocketAPIHost, ServiceSettings::kInstapaperAPIHost,
                     ServiceSettings::kPocketConsumerKeyPad })
                ServiceSettings::setValue(setting, std::nullopt);
        }
        bool waitForPath(std::string_view path)
        {
            // The lock is held only for one look at the list, which lets the handler add paths
            // between looks. The whole path must match, and earlier requests count too, since the
            // list is never emptied.
            return runUntil([&] {
                std::lock_guard lock(m_lock);
                return std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end();
            });
        }

        // The server's handler records into these: they outlive it, since the app's follow-up
        // requests (the archive after the unread list) may still arrive while the test ends.
        std::mutex m_lock;
        std::vector<std::string> m_paths;
        TestHTTPServer m_server;
    };

} // namespace

TEST_F(ReadLaterWiring, ChoosingTheServiceSyncsTheUsersRealAccount)
{
    // One service: the number stored as the reading list choice, the credentials that connect its
    // account, and the path its first list request is expected to use.
    struct Case {
        const char* name;
        std::int64_t choice;
        platform::Dictionary credentials;
        const char* listPath;
    };
    // Instapaper is given a name and a token, Pocket just a token. Choice 1 must lead to
    // "/api/1/bookmarks/list" and choice 2 to "/v3/get".
    const Case cases[] = {
        { "instapaper", 1, { { "name", platform::Value("ann") }, { "token", platform::Value("t") } },
            "/api/1/bookmarks/list" },
        { "pocket", 2, { { "token", platform::Value("t") } }, "/v3/get" },
    };
    auto& user = manager().adminUser();
    EXPECT_NE(dynamic_cast<InstapaperAccount*>(user.account("instapaper")), nullptr);
    EXPECT_NE(dynamic_cast<PocketAccount*>(user.account("pocket")), nullptr);
    for (const auto& test : cases) {
        auto* account = user.account(test.name);
        // Checked before the credentials are set as well, so that the later true is known to come
        // from setSettings.
        EXPECT_FALSE(UserServices::current().isAccountConnected(user, test.name)) << test.name;
        account->setSettings(test.credentials);
        EXPECT_TRUE(UserServices::current().isAccountConnected(user, test.name)) << test.name;

        // The choice comes after the credentials, so the account is already connected when the
        // service is chosen and its list request can be awaited.
        user.settings().setValue(platform::Value(test.choice), "readingListService");
        EXPECT_TRUE(waitForPath(test.listPath)) << test.name;
    }
}

TEST_F(ReadLaterWiring, ThePanelSaysWhyNobodySignsInWithoutAKey)
{
    // Builds a new panel at each call and looks for the text as a part of any visible row, so a
    // longer row that contains the message counts as well.
    auto panelShows = [&](std::string panel, const std::string& text) {
        auto screen = std::make_shared<SettingsViewController>(
            &manager().adminUser(), std::string("scene"), std::move(panel), std::nullopt, false, nullptr);
        ScreenDriver driver(std::make_shared<platform::NavigationController>(screen));
        return std::ranges::any_of(
            driver.visibleRowTexts(), [&](const auto& row) { return row.find(text) != std::string::npos; });
    };
    // Pocket has the key of this kind of device (set above), Instapaper none.
    EXPECT_FALSE(panelShows("PocketSettings", localizedString("PocketKeyMissing")));
    EXPECT_TRUE(panelShows("InstapaperSettings", localizedString("InstapaperKeyMissing")));
}

} // namespace vu::test
