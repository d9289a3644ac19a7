/*
 * Runs the stores of a user against that user's own iCloudManager and a sync folder on disk, with
 * the app's services installed by the fixture. A typical test makes a user, switches a sync
 * setting on, changes a store and moves the test's time past a delay, then looks at the files or
 * at a second user standing in for another device. Other tests check that the managers, lists and
 * accounts are made once on request, and that releaseStores() drops them without losing data.
 * References taken from a user before releaseStores() are not used after it.
 */
#include "app/AppUserServices.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/ReadingList.h"
#include "models/addressbar/rules/UniversalLinksManager.h"
#include "users/icloud/iCloudTestSupport.h"

#include "users/WebDAVAccount.h"
#include "models/siterules/AutoClickManager.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "models/siterules/TextMarkerManager.h"
#include "models/siterules/TextSizeManager.h"
#include "models/addressbar/search/SearchEngines.h"

#include "platform/foundation/URL.h"
#include "models/startpage/Quickstarter.h"

namespace vu::test {

namespace {

    // Users with iCloud on, the app's user services and a sync folder, so that the user's
    // own iCloudManager does the work with the stores of every subsystem.
    class UserStoresTest : public iCloudTest {
    protected:
        // The services are installed before a test body makes its first user, because the stores
        // and managers the user hands out come from them.
        UserStoresTest() { AppUserServices::install(); }
        // The current services are global, so they are taken away again and do not carry over into
        // the next test.
        ~UserStoresTest() override { UserServices::setCurrent(nullptr); }

        // Lists the file names in the sync folder. A folder that can't be opened gives an empty
        // list, because the error code overload of the iterator then starts at its end.
        std::vector<std::string> documentNames() const
        {
            std::vector<std::string> names;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(m_documents, error))
                names.push_back(entry.path().filename().string());
            // Directory order is unspecified, so the names are sorted to let tests compare whole
            // lists.
            std::ranges::sort(names);
            return names;
        }
    };

    // hasICloudManager() only asks, while icloudManager() makes the manager on the first call and
    // returns the same one afterwards.
    TEST_F(UserStoresTest, TheICloudManagerIsMadeOnRequestAndDroppedWithTheStores)
    {
        auto& user = makeUser(User::makeIdentifier(), "Ann");
        EXPECT_FALSE(user.hasICloudManager());
        auto* first = user.icloudManager();
        ASSERT_NE(dynamic_cast<iCloudManager*>(first), nullptr);
        EXPECT_EQ(user.icloudManager(), first);
        EXPECT_EQ(&iCloudManager::forUser(user), first);

        // From here on the pointer in first must not be used. The new manager is compared with
        // null only, since it could lie at the old address.
        user.releaseStores({});
        EXPECT_FALSE(user.hasICloudManager());
        EXPECT_NE(user.icloudManager(), nullptr);
    }

    TEST_F(UserStoresTest, LoginStartsTheQueryAndASettingsExportReachesTheContainer)
    {
        auto& user = makeUser(User::makeIdentifier(), "Ann");
        // The sync choice is set before the login, so the login already finds it on and starts the
        // query.
        user.settings().setValue(platform::Value(std::int64_t(1)), "iCloudSyncSettings");
        user.loginExclusively("S1");
        settle();
        auto* manager = dynamic_cast<iCloudManager*>(user.icloudManager());
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(manager->isQueryRunning());

        // No fake writer: the settings' own export timer goes through the user's manager.
        user.settings().setValue(platform::Value("Ann's page"), "homepage");
        // Moves the time far enough for the settings' export timer to fire, which is what writes
        // the file.
        advance(30);
        auto names = documentNames();
        // The cloud file name carries the user's name: "Ann" gives "_$_Ann_MainSettings.plist".
        EXPECT_NE(std::ranges::find(names, "_$_Ann_MainSettings.plist"), names.end());

        user.logout();
        settle();
        EXPECT_FALSE(user.hasICloudManager());
    }

    TEST_F(UserStoresTest, ACollectionExportMakesTheManagerWhenTheUserHasNone)
    {
        auto& user = makeUser(User::makeIdentifier(), "Ann");
        user.settings().setValue(platform::Value(std::int64_t(1)), TextSizeManager::kSyncSettingKey);
        iCloudManager::forUser(user).startQuery();
        settle();
        // Drops the manager that was needed to start the query, so the export below has to ask for
        // a new one.
        user.releaseStores({});
        ASSERT_FALSE(user.hasICloudManager());

        auto url = platform::URL::create("https://example.com/page");
        ASSERT_TRUE(url);
        user.textSizes().setTextSize(150, *url);
        // One second past the export delay, so the timer started by the new text size has fired.
        // Nothing in the test itself asks for the manager after the release.
        advance(ItemsCollection::kExportDelay + 1);
        EXPECT_TRUE(user.hasICloudManager());
    }

    // The rename has to match the whole name. "Anna" begins with "Ann", yet her file must stay
    // while "_$_Ann_TextSizes.plist" becomes "_$_Bea_TextSizes.plist".
    TEST_F(UserStoresTest, ANewNameRenamesTheUsersCloudFiles)
    {
        writeCloudFile("_$_Ann_TextSizes.plist", "sizes", 100);
        writeCloudFile("_$_Anna_TextSizes.plist", "other", 100);
        auto& user = makeUser(User::makeIdentifier(), "Ann");
        user.loginExclusively("S1");
        settle();
        // Lets the sync pass that follows the login run before the name changes.
        advance(iCloudManager::kSyncDelay + 0.5);

        // The files are renamed within this call: the folder is read next, with no settle() or
        // advance() between.
        user.setValue(std::string("Bea"), "name");

        EXPECT_EQ(documentNames(),
            (std::vector<std::string> { "_$_Anna_TextSizes.plist", "_$_Bea_TextSizes.plist" }));
    }

    TEST_F(UserStoresTest, SyncPassesTakeTheTextSizesSettingsBookmarksReadingListStartPageAndUniversalLinksOfTheUser)
    {
        auto& user = makeUser(User::makeIdentifier(), "Ann");
        auto& manager = iCloudManager::forUser(user);
        auto stores = manager.syncStores();
        // Stops the test on a wrong count, since the lines below index the list up to 5.
        ASSERT_EQ(stores.size(), 6u);
        // The cast gives the address of the protocol part of the store, which can differ from the
        // address of the store itself. The order is checked as well, with the text sizes first.
        EXPECT_EQ(stores[0], static_cast<iCloudSyncProtocol*>(&user.textSizes()));
        EXPECT_EQ(stores[1], static_cast<iCloudSyncProtocol*>(&user.settings()));
        EXPECT_EQ(stores[2], static_cast<iCloudSyncProtocol*>(&user.bookmarks()));
        EXPECT_EQ(stores[3], static_cast<iCloudSyncProtocol*>(&user.readingList()));
        EXPECT_EQ(stores[4], static_cast<iCloudSyncProtocol*>(&user.quickstarter()));
        EXPECT_EQ(stores[5], static_cast<iCloudSyncProtocol*>(&user.universalLinkManager()));
    }

    // Two devices of one user: the rules changed on one reach the other, and a new name of the
    // user takes the rules' cloud file along.
    TEST_F(UserStoresTest, UniversalLinkRulesReachTheUsersOtherDeviceAndMoveWithANewName)
    {
        // The two users have different identifiers and so stand for two devices, but the same
        // name, which makes them share the cloud file names.
        auto& deviceA = makeUser("device-a", "Ann");
        auto& deviceB = makeUser("device-b", "Ann");
        for (auto* device : { &deviceA, &deviceB })
            device->settings().setValue(platform::Value(std::int64_t(1)), "iCloudSyncSettingsUniversalLinks");
        // Both lists are older than the change on A by more than the allowed time difference.
        startQuery(iCloudManager::forUser(deviceA));
        // Called only to make B's list now. Made after the time moves on, it could count as newer
        // than A's change and not take it over.
        deviceB.universalLinkManager();
        advance(30);
        deviceA.universalLinkManager().appendItem(
            { { "filter", platform::Value("*.maps.example") }, { "value", platform::Value(false) } });
        advance(ItemsCollection::kExportDelay + 1);
        ASSERT_TRUE(cloudText("_$_Ann_UniversalLinks.plist")) << "device A exports its rules";

        // B starts its query only after A's file is in the folder, so the rule has to arrive
        // through the sync.
        startQuery(iCloudManager::forUser(deviceB));
        EXPECT_EQ(valuesOf(deviceB.universalLinkManager(), "filter"), std::vector<std::string> { "*.maps.example" });
        // The rules taken over are saved with a delay too, so the file is read only once that has
        // passed.
        advance(ItemsCollection::kSaveDelay + 1);
        auto saved = readPlist(*deviceB.universalLinkManager().storageFile());
        ASSERT_TRUE(saved && saved->array());
        EXPECT_EQ(saved->array()->size(), 1u) << "device B keeps them";

        // Only B logs in and is renamed, and it is the shared cloud file that moves: the Bea name
        // appears and the Ann name is gone.
        deviceB.loginExclusively("S1");
        settle();
        deviceB.setValue(std::string("Bea"), "name");
        auto names = documentNames();
        EXPECT_NE(std::ranges::find(names, "_$_Bea_UniversalLinks.plist"), names.end());
        EXPECT_EQ(std::ranges::find(names, "_$_Ann_UniversalLinks.plist"), names.end());
    }

    // Search engines added on another device come in with the user's sync passes.
    TEST_F(UserStoresTest, ASyncPassBringsInTheSearchEnginesOfAnotherDevice)
    {
        // Looks for an engine by its exact title. Records that aren't dictionaries, or have no
        // text as title, count as no match.
        auto hasEngine = [](const SearchEngines& engines, std::string_view title) {
            return std::ranges::any_of(engines.items(), [&](const platform::Value& record) {
                auto* dictionary = record.dictionary();
                auto* text = dictionary ? platform::find(*dictionary, "title") : nullptr;
                return text && text->string() && *text->string() == title;
            });
        };
        auto& otherDevice = makeUser("other-device", "Ann");
        otherDevice.searchEngines().addEngine("https://find.example/?q=%@", "Find", nullptr);
        auto exported = otherDevice.searchEngines().exportData();
        ASSERT_TRUE(exported);
        // The file is the other device's real export, dated 100 seconds ahead so that it is newer
        // than the list the user makes below.
        writeCloudFile("_$_Ann_SearchEngines.plist", std::string(exported->begin(), exported->end()), now() + 100);

        auto& user = makeUser(User::makeIdentifier(), "Ann");
        user.settings().setValue(platform::Value(std::int64_t(1)), "iCloudSyncSearchEngines");
        auto& engines = user.searchEngines();
        // Proves that the engine isn't among those a new user starts with, without which the check
        // after the sync would mean nothing.
        ASSERT_FALSE(hasEngine(engines, "Find"));
        startQuery(iCloudManager::forUser(user));
        EXPECT_TRUE(hasEngine(engines, "Find"));
    }

    // An account is looked up by its identifier and kept, so a second request returns the same
    // object. An unknown identifier gives null.
    TEST_F(UserStoresTest, TheWebDAVAccountIsMadeOnceForTheUser)
    {
        auto& user = makeUser(User::makeIdentifier(), "Ann");
        auto* account = user.account("webdav");
        ASSERT_NE(dynamic_cast<WebDAVAccount*>(account), nullptr);
        EXPECT_EQ(user.account("webdav"), account);
        EXPECT_EQ(account->identifier(), "webdav");
        EXPECT_EQ(user.account("nosuch"), nullptr);
    }

    // Equal addresses show that each list is made once and kept. After a release, the list made
    // anew has to read its content from the user's folder.
    TEST_F(UserStoresTest, RuleListsAreKeptAndReadTheUsersFolderAgainAfterRelease)
    {
        auto& user = makeUser(User::makeIdentifier(), "Ann");
        EXPECT_EQ(&user.motionManager(), &user.motionManager());
        EXPECT_EQ(&user.captureManager(), &user.captureManager());
        EXPECT_EQ(&user.textMarkers(), &user.textMarkers());
        EXPECT_EQ(&user.autoClick(), &user.autoClick());
        EXPECT_EQ(user.textSizes().user(), &user);

        auto url = platform::URL::create("https://example.com/page");
        ASSERT_TRUE(url);
        auto* sizes = &user.textSizes();
        sizes->setTextSize(150, *url);
        // Passes the save delay, so the file is on disk before the release and the size read at
        // the end doesn't depend on a last write during it.
        advance(ItemsCollection::kSaveDelay + 1);
        ASSERT_TRUE(user.folder());
        EXPECT_TRUE(std::filesystem::exists(*user.folder() / TextSizeManager::kFileName));

        user.releaseStores({});
        EXPECT_EQ(user.textSizes().textSize(*url), 150);
    }

    TEST_F(UserStoresTest, ReleasingTheStoresWritesARuleListChangeWhoseSaveIsStillWaiting)
    {
        auto& user = makeUser(User::makeIdentifier(), "Ann");
        auto url = platform::URL::create("https://example.com/page");
        ASSERT_TRUE(url);
        user.textSizes().setTextSize(150, *url);

        // No time has passed since the change, so the delayed save has not run. The release has to
        // write it, or the new list would not find 150.
        user.releaseStores({});
        EXPECT_EQ(user.textSizes().textSize(*url), 150);
    }

} // namespace

} // namespace vu::test
