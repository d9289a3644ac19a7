/*
 * Runs the user manager against real files, a keychain and user defaults under a temporary root,
 * and checks both what it holds in memory and what it leaves on disk. A test prepares the list,
 * the records and the keychain first and only then calls manager(), because that call leads to the
 * loading. UserManager::resetShared() plays a restart of the app: the objects go, while files,
 * keychain and defaults stay for the next manager() call to find. References to users belong to
 * the manager, so they end with a restart, a removal or a replacement.
 */
#include "UserTestSupport.h"

#include "foundation/storage/PropertyList.h"
#include "users/AppPassword.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URLCredentialStorage.h"

namespace vu::test {

namespace {

    // The two identifiers differ only in their last four digits, so kAnn sorts before kBen just as
    // Ann sorts before Ben. The rebuild test relies on this order.
    constexpr std::string_view kAnn = "0A1B2C3D-0000-4000-8000-00000000AAAA";
    constexpr std::string_view kBen = "0A1B2C3D-0000-4000-8000-00000000BBBB";

    class UserManagerTest : public UsersTest {
    protected:
        // Reads the file again instead of asking the manager, so a comparison shows what the next
        // start would find. A missing file, an unreadable one or one that holds no array gives an
        // empty array, which fails the comparison instead of dereferencing nothing.
        platform::Array storedList() const
        {
            auto value = PropertyList::read(usersFolder() / UserManager::kListFileName);
            return value && value->isArray() ? *value->array() : platform::Array {};
        }
        // Has to run before the manager loads. The folder is created first because a test may
        // begin with the list, before any record has made it. A failed ASSERT_TRUE ends only this
        // helper, not the test that called it.
        void writeList(const platform::Value& list)
        {
            std::filesystem::create_directories(usersFolder());
            ASSERT_TRUE(platform::writePropertyListFile(usersFolder() / UserManager::kListFileName, list));
        }
    };

    TEST_F(UserManagerTest, FirstStartClearsTheKeychainAndWritesAListOfTheAdministrator)
    {
        // No list and no user folder exist at this point, which is what makes the next call a
        // first start. A keychain entry found then cannot belong to any user known here.
        Keychain::shared().setUserDataValue("left from an earlier install", "login_password", kAnn);
        EXPECT_TRUE(manager().users().empty());
        EXPECT_FALSE(Keychain::shared().userData(kAnn));
        EXPECT_EQ(storedList(), (platform::Array { "admin" }));

        // The next start reads the list and deletes nothing.
        Keychain::shared().setUserDataValue("kept", "login_password", kAnn);
        // The list written by the first start is still on disk, so this restart no longer counts
        // as a first start and the new entry survives.
        UserManager::resetShared();
        EXPECT_TRUE(manager().users().empty());
        EXPECT_TRUE(Keychain::shared().userData(kAnn));
    }

    TEST_F(UserManagerTest, LostListIsRebuiltFromTheUserFoldersAndKeepsTheKeychain)
    {
        // Ben is written before Ann, so the expected order Ann, Ben cannot come from the order of
        // creation.
        writeRecord(kBen, { { "name", "Ben" } });
        writeRecord(kAnn, { { "name", "Ann" } });
        // A folder whose name is not a UUID must not turn into a user when the folders are
        // scanned.
        std::filesystem::create_directories(userFolder("not-a-user"));
        Keychain::shared().setUserDataValue("secret", "login_password", kAnn);
        ASSERT_TRUE(writeFile(usersFolder() / "Users.plist", "damaged"));

        ASSERT_EQ(manager().users().size(), 2u);
        EXPECT_EQ(manager().users()[0]->name(), "Ann");
        EXPECT_EQ(manager().users()[1]->name(), "Ben");
        EXPECT_TRUE(Keychain::shared().userData(kAnn));
        // The rebuilt list is saved during loading, with the administrator in front, so another
        // start does not have to rebuild it.
        EXPECT_EQ(storedList(), (platform::Array { "admin", std::string(kAnn), std::string(kBen) }));
        // The damaged list stays for the person to look at.
        EXPECT_EQ(readFile(usersFolder() / "Users.plist.unreadable"), "damaged");
    }

    // A damaged record on one start and a damaged list on the next must neither drop the user nor
    // let it in without its password; nor may a run stopped after it kept the record aside.
    TEST_F(UserManagerTest, AUserWhoseRecordAndListWereDamagedStaysListedAndProtected)
    {
        // The first round lets a start meet the damaged record while the list is still good. The
        // second round leaves only the renamed record, as if the run had ended between setting it
        // aside and writing a new one.
        for (bool stoppedAfterKeepingAside : { false, true }) {
            SCOPED_TRACE(stoppedAfterKeepingAside ? "only the kept-aside record" : "a damaged record");
            // The second round reuses the same identifier, so everything the first one left in the
            // folders has to go.
            std::filesystem::remove_all(usersFolder());
            writeList(platform::Array { "admin", std::string(kAnn) });
            writeRecord(kAnn, { { "name", "Ann" }, { "authenticationMethod", 1 }, { "isPasswordProtected", true } });
            // Once the record is unreadable, this entry is the remaining sign that the user has a
            // password, and the protection expected below rests on it.
            Keychain::shared().setUserDataValue(AppPassword::makeRecord("secret"), "login_password", kAnn);
            auto record = userFolder(kAnn) / User::kRecordFileName;
            ASSERT_TRUE(writeFile(record, "damaged"));
            if (stoppedAfterKeepingAside)
                std::filesystem::rename(record, record.string() + ".unreadable");
            else {
                UserManager::resetShared();
                ASSERT_EQ(manager().users().size(), 1u);
                EXPECT_TRUE(manager().users()[0]->isPasswordProtected());
            }

            // With the list damaged too, the user can be found only through its folder, although
            // that folder may hold no readable record.
            ASSERT_TRUE(writeFile(usersFolder() / "Users.plist", "damaged"));
            UserManager::resetShared();
            ASSERT_EQ(manager().users().size(), 1u);
            EXPECT_EQ(manager().users()[0]->id(), kAnn);
            EXPECT_TRUE(manager().users()[0]->isPasswordProtected());
            EXPECT_EQ(storedList(), (platform::Array { "admin", std::string(kAnn) }));
        }
    }

    TEST_F(UserManagerTest, LoadingRemovesTheTemporariesOfKilledSavesOfTheListAndTheRecords)
    {
        writeList(platform::Array { "admin", std::string(kAnn) });
        writeRecord(kAnn, { { "name", "Ann" } });
        // Each name is a dot, the target's file name, then ".tmp-" and a suffix. One lies beside
        // the list and two in the user's folder, so both places must be swept. Braces with auto
        // make an initializer_list whose elements live as long as strays, so both loops can use
        // it.
        auto strays = { usersFolder() / ".Users.plist.tmp-Ab12Cd", userFolder(kAnn) / ".user.plist.tmp-Ab12Cd",
            userFolder(kAnn) / ".settings.plist.tmp-Ab12Cd" };
        for (auto& stray : strays)
            ASSERT_TRUE(writeFile(stray, "half a save"));

        ASSERT_EQ(manager().users().size(), 1u);
        for (auto& stray : strays)
            EXPECT_FALSE(std::filesystem::exists(stray)) << stray;
    }

    TEST_F(UserManagerTest, ListAcceptsOnlyUUIDsAsCustomUsers)
    {
        // Of the six entries only kAnn becomes a custom user. "../../escape" would lead from
        // Documents/.Users up to the root, which is why the last check looks for m_root /
        // "escape". An empty name would mean the users folder itself, and "guest" and "kiosk" name
        // built-in users.
        writeList(platform::Array { "admin", std::string(kAnn), "../../escape", "guest", "", "kiosk" });
        ASSERT_EQ(manager().users().size(), 1u);
        EXPECT_EQ(manager().users()[0]->id(), kAnn);
        EXPECT_FALSE(std::filesystem::exists(m_root / "escape"));
    }

    TEST_F(UserManagerTest, LooksUpAddsAndReplacesUsers)
    {
        auto& ann = addCustomUser("Ann");
        addCustomUser("Ben");
        EXPECT_EQ(manager().user("kiosk"), &manager().kioskUser());
        EXPECT_EQ(manager().user(ann.id()), &ann);
        EXPECT_EQ(manager().user("nobody"), nullptr);

        // Copied while ann is still valid: adding a user with the same identifier puts the new
        // object in her place, and ann is not used after that.
        auto id = ann.id();
        // The initial name differs from the stored one, so the check below can tell which of them
        // won.
        auto replacement = std::make_unique<User>(id, true, UserType::custom, "User");
        auto* replacementPointer = replacement.get();
        manager().addUser(std::move(replacement));
        ASSERT_EQ(manager().users().size(), 2u);
        EXPECT_EQ(manager().users()[0].get(), replacementPointer);
        EXPECT_EQ(replacementPointer->name(), "Ann"); // read from the record
        // The administrator, Ann and Ben make three; a replacement must not add a second entry for
        // the same identifier.
        EXPECT_EQ(storedList().size(), 3u);

        // A new user's name survives a restart although nothing else was stored for it yet.
        auto benID = manager().users()[1]->id();
        UserManager::resetShared();
        EXPECT_EQ(manager().user(benID)->name(), "Ben");

        // The visit reaches further than users(), which holds two entries: it makes five calls,
        // with kiosk and guest at indexes 1 and 2.
        std::vector<std::string> order;
        manager().forEachUser([&](User& user) { order.push_back(user.id()); });
        EXPECT_EQ(order.size(), 5u);
        EXPECT_EQ(order[1], "kiosk");
        EXPECT_EQ(order[2], "guest");
    }

    TEST_F(UserManagerTest, RemovingAUserDeletesItsDataAndNothingOfAnother)
    {
        auto& ann = addCustomUser("Ann");
        auto& ben = addCustomUser("Ben");
        auto annID = ann.id();
        // Both users get the same kinds of data, so whatever is checked as gone for Ann can be
        // checked as kept for Ben.
        for (User* user : { &ann, &ben }) {
            user->setValue(std::string("pw-") + user->name(), "password");
            user->loginExclusively("S-" + user->name());
            user->settings().setValue(true, "privateMode");
            // Settings are flushed so that settings.plist is on disk before the removal, both as
            // something to delete and as something to keep.
            user->settings().flush();
            std::filesystem::create_directories(m_root / "Caches" / user->id());
            user->credentialStorage().setCredential(
                platform::URLCredential("joe", "secret", platform::URLCredentialPersistence::Permanent),
                platform::URLProtectionSpace("example.com", 443, "https", "realm", "basic"));
        }
        // Has to exist before the removal, since it collects only what is posted while it
        // observes.
        NotificationRecorder deleted(std::string(UserManager::kUserDeletedNotification));

        // Index 5 is past the two users and must change nothing; index 0 is Ann.
        manager().removeUser(5);
        EXPECT_EQ(manager().users().size(), 2u);
        manager().removeUser(0);

        ASSERT_EQ(manager().users().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(userFolder(annID)));
        EXPECT_FALSE(std::filesystem::exists(m_root / "Caches" / annID));
        EXPECT_FALSE(Keychain::shared().userData(annID));
        // A new storage on Ann's account looks into the keychain itself, because her own storage
        // object went with her.
        EXPECT_TRUE(platform::URLCredentialStorage(platform::Keychain::standard(), Keychain::account(annID))
                        .allCredentials()
                        .empty());
        ASSERT_EQ(deleted.posted.size(), 1u);
        EXPECT_EQ(*deleted.posted[0].object.identifier(), annID);

        EXPECT_TRUE(std::filesystem::exists(userFolder(ben.id()) / "settings.plist"));
        EXPECT_TRUE(std::filesystem::exists(m_root / "Caches" / ben.id()));
        EXPECT_TRUE(ben.loginPasswordMatches("pw-Ben"));
        EXPECT_EQ(ben.credentialStorage().allCredentials().size(), 1u);
        EXPECT_EQ(storedList(), (platform::Array { "admin", ben.id() }));
        // Late steps of the removed user's logout wrote nothing back.
        m_clock.advance(std::chrono::seconds(5));
        // A delayed save that ran when the clock moved would have created the folder again.
        EXPECT_FALSE(std::filesystem::exists(userFolder(annID)));
    }

    TEST_F(UserManagerTest, CurrentUserFollowsTheScenes)
    {
        auto& admin = manager().adminUser();
        auto& ann = addCustomUser();
        // The administrator starts out logged in for every scene, so it has to log out first;
        // otherwise it would count as present in S2 as well.
        admin.logout();
        admin.loginExclusively("S1");
        ann.loginExclusively("S2");
        platform::UserDefaults::standard().setObject(UserManager::kCurrentUserIDKey, "admin");

        manager().refreshCurrentUserID("S1");
        EXPECT_EQ(currentUserID(), "admin");
        manager().refreshCurrentUserID("S2");
        EXPECT_EQ(currentUserID(), ann.id());
        // A current user still logged in there stays current, though another comes first.
        auto& ben = addCustomUser("Ben");
        ben.loginExclusively("S2");
        ann.loginExclusively("S1");
        EXPECT_EQ(currentUserID(), ann.id());
        platform::UserDefaults::standard().setObject(UserManager::kCurrentUserIDKey, ben.id());
        manager().refreshCurrentUserID("S2");
        EXPECT_EQ(currentUserID(), ben.id());
        // Nobody is logged in to S3, so the current user is stored as an empty string. An absent
        // key would read as nullopt and fail this comparison.
        manager().refreshCurrentUserID("S3");
        EXPECT_EQ(currentUserID(), "");

        manager().logoutAllUsers();
        EXPECT_TRUE(manager().loggedInUsers().empty());
        EXPECT_EQ(currentUserID(), "");
    }

    TEST_F(UserManagerTest, CopyTargetsAreTheAdministratorAndOtherCustomUsers)
    {
        auto& ann = addCustomUser();
        auto& ben = addCustomUser();
        // A user is not offered itself as a target, and neither the guest nor the kiosk user
        // appears.
        EXPECT_EQ(manager().copyTargetUsers(manager().adminUser()), (std::vector<User*> { &ann, &ben }));
        EXPECT_EQ(manager().copyTargetUsers(ann), (std::vector<User*> { &manager().adminUser(), &ben }));
    }

    TEST_F(UserManagerTest, ResetsReachEveryUserOrTheLoggedInOnes)
    {
        auto& ann = addCustomUser();
        ann.settings().setValue(true, "privateMode");
        // Ann was added but never logged in, while the administrator is logged in from the start.
        // The "current" resets must therefore pass her by, and the "all" resets must reach her.
        manager().resetCurrentSettings();
        EXPECT_TRUE(ann.settings().boolForKey("privateMode"));
        manager().resetAllSettings();
        EXPECT_FALSE(ann.settings().boolForKey("privateMode"));

        manager().resetCurrentSessions();
        EXPECT_TRUE(m_services.called("admin closeAllTabs"));
        EXPECT_FALSE(m_services.called(ann.id() + " closeAllTabs"));
        manager().resetAllSessions();
        EXPECT_TRUE(m_services.called(ann.id() + " closeAllTabs"));
    }

} // namespace

} // namespace vu::test
