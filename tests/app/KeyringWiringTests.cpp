// The app's users and their saved logins on a desktop whose keyring cannot give or take their
// secrets (locked with its one prompt cancelled, refusing to store), and with a fingerprint reader
// that never answers: fakes of both services on the process's private bus.

#include "app/AppWiringTest.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/net/Keychain.h"
#include "foundation/rules/SiteOrigin.h"
#include "models/accounts/DropboxAccountSecureStorage.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/CredentialLists.h"
#include "models/siterules/FormsManager.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/ModuleFile.h"
#include "models/siterules/ModulesManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URLCredentialStorage.h"
#include "platform/services/Biometrics.h"
#include "platform/services/UserNotificationCenter.h"
#include "support/Bytes.h"
#include "support/FakeFprintd.h"
#include "support/FakeSecretService.h"
#include "support/ui/ScreenDriver.h"
#include "users/AppPassword.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

namespace vu::test {

namespace {

    using PromptAnswer = FakeSecretService::PromptAnswer;

    class KeyringWiringTest : public AppWiringTest {
    protected:
        KeyringWiringTest()
        {
            platform::UserNotificationCenter::setCurrent(&m_notifications);
            // The data folder's first start had the desktop's keyring (empty then): its deletion of
            // every user's items, which a start without a keyring keeps for a later one, is done.
            FakeSecretService empty({});
            restart();
            platform::Keychain::standard().finishWrites();
            secret_service_disconnect();
        }
        ~KeyringWiringTest() override
        {
            platform::UserNotificationCenter::setCurrent(nullptr);
            // The next test meets a keyring of its own: the keychain leaves this one, and libsecret
            // forgets it.
            platform::Keychain::setStandardFolder(m_root / "Keychain");
            secret_service_disconnect();
        }

        static std::string dataFolder()
        {
            return std::filesystem::absolute(platform::AppContainer::libraryFolder()).lexically_normal().string();
        }

        // The user's dictionary as an earlier run of this data folder stored it in the keyring.
        static FakeSecretService::StoredItem storedUserData(const std::string& userID, platform::Dictionary dictionary)
        {
            dictionary.insert_or_assign("id", userID);
            auto data = *platform::serializePropertyList(platform::Value(std::move(dictionary)));
            return { { { "xdg:schema", "org.vureduvaraz.Keychain" }, { "dataFolder", dataFolder() }, { "class", "genp" },
                         { "service", "UserData" }, { "account", "keychain-" + userID }, { "label", "UserData" },
                         { "accessibility", "afterFirstUnlock" }, { "order", "0" } },
                std::string(data.begin(), data.end()) };
        }

        // A list the keychain keeps for a user: under a key of the user's dictionary, or, under
        // kSitePasswords, the whole of the user's item of site passwords.
        static constexpr const char* kSitePasswords = "";
        static FakeSecretService::StoredItem storedList(
            std::string_view key, const std::string& userID, platform::Value list)
        {
            if (!key.empty())
                return storedUserData(userID, { { std::string(key), std::move(list) } });
            auto data = *platform::serializePropertyList(list);
            return { { { "xdg:schema", "org.vureduvaraz.Keychain" }, { "dataFolder", dataFolder() },
                         { "class", "genp" }, { "service", platform::URLCredentialStorage::kKeychainService },
                         { "account", "keychain-" + userID }, { "label", "" }, { "accessibility", "" },
                         { "order", "0" } },
                std::string(data.begin(), data.end()) };
        }
        // The list as the keyring holds it, and as the browser's keychain reads it.
        static std::optional<platform::Value> keyringList(
            FakeSecretService& keyring, std::string_view key, const std::string& userID)
        {
            if (!key.empty()) {
                auto stored = keyringUserData(keyring, userID);
                auto* list = stored ? platform::find(*stored, key) : nullptr;
                return list ? std::optional(*list) : std::nullopt;
            }
            auto found = keyring.itemsWith("service", platform::URLCredentialStorage::kKeychainService);
            if (found.size() != 1)
                return std::nullopt;
            auto& secret = found.front().secret;
            auto list = platform::parsePropertyList(platform::Data(secret.begin(), secret.end()));
            return list ? std::optional(*list) : std::nullopt;
        }
        static std::optional<platform::Value> keychainList(std::string_view key, const std::string& userID)
        {
            if (!key.empty()) {
                auto stored = Keychain::shared().userData(userID);
                auto* list = stored ? platform::find(*stored, key) : nullptr;
                return list ? std::optional(*list) : std::nullopt;
            }
            auto item = platform::Keychain::standard().copyMatching(
                { .service = platform::URLCredentialStorage::kKeychainService, .account = "keychain-" + userID });
            if (!item)
                return std::nullopt;
            auto list = platform::parsePropertyList(item->data);
            return list ? std::optional(*list) : std::nullopt;
        }
        static bool isListUnreadable(std::string_view key, const std::string& userID)
        {
            if (!key.empty())
                return Keychain::shared().isUserDataUnreadable(userID);
            return platform::Keychain::standard().holdsUnreadItems(
                { .service = platform::URLCredentialStorage::kKeychainService, .account = "keychain-" + userID });
        }
        static std::size_t entries(const std::optional<platform::Value>& list)
        {
            return !list             ? 0
                : list->array()      ? list->array()->size()
                : list->dictionary() ? list->dictionary()->size()
                                     : 0;
        }

        // A protection space's record as the site passwords' item (users under "user") or a user's
        // "HTTPAuth" list (under "name") keeps it, with one password.
        static platform::Value spaceRecord(const char* host, const char* userKey, const char* password)
        {
            return platform::Dictionary { { "host", host }, { "port", 443 }, { "protocol", "https" },
                { "realm", "members" }, { "authenticationMethod", "basic" }, { "isProxy", false },
                { "credentials",
                    platform::Array { platform::Dictionary {
                        { userKey, "ann" }, { "password", password }, { "persistence", 2 } } } } };
        }
        static platform::URLProtectionSpace site(const char* host)
        {
            return platform::URLProtectionSpace(host, 443, "https", "members", "basic");
        }
        static platform::URLCredential password(const char* user, const char* secret)
        {
            return platform::URLCredential(user, secret, platform::URLCredentialPersistence::Permanent);
        }
        // Ann's password at each host, "none" where the storage has none.
        static std::vector<std::string> passwordsAt(
            const platform::URLCredentialStorage& storage, std::vector<const char*> hosts)
        {
            std::vector<std::string> shown;
            for (auto* host : hosts) {
                auto credentials = storage.credentialsForProtectionSpace(site(host));
                auto ann
                    = std::ranges::find_if(credentials, [](auto& credential) { return credential.user() == "ann"; });
                shown.push_back(ann == credentials.end() ? "none" : ann->password().value_or("-"));
            }
            return shown;
        }
        // Ann's passwords at the hosts of the user's "HTTPAuth" list, as a login takes them into the
        // storage the network sessions share.
        static std::vector<std::string> listedPasswordsAt(const User& user, std::vector<const char*> hosts)
        {
            platform::URLCredentialStorage storage;
            importStoredCredentials(keychainList(kHTTPAuthKey, user.id()).value_or(platform::Value()), storage);
            return passwordsAt(storage, std::move(hosts));
        }

        static std::optional<platform::Dictionary> keyringUserData(FakeSecretService& keyring, const std::string& userID)
        {
            auto found = keyring.itemsWith("account", "keychain-" + userID);
            if (found.size() != 1)
                return std::nullopt;
            auto& secret = found.front().secret;
            auto value = platform::parsePropertyList(platform::Data(secret.begin(), secret.end()));
            return value && value->isDictionary() ? std::optional(*value->dictionary()) : std::nullopt;
        }

        // The user's record as the user editor leaves it.
        static void writeRecord(User& user, AuthenticationMethod method)
        {
            platform::Dictionary record { { "name", user.name() }, { "authenticationMethod", static_cast<int>(method) },
                { "isPasswordProtected", method != AuthenticationMethod::none } };
            auto file = *user.folderURL(User::kRecordFileName);
            std::filesystem::create_directories(file.parent_path());
            ASSERT_TRUE(platform::writePropertyListFile(file, platform::Value(record)));
        }

        // The app quits and starts again on the same data folder: the stores save, the keychain
        // reads the keyring anew (and waits for its answer, unless the keyring never gives one) and
        // the users their records.
        void restart(bool waitsForKeyring = true)
        {
            manager().forEachUser([](User& user) { user.flushStores(); });
            platform::Keychain::setStandardFolder(
                platform::AppContainer::libraryFolder(), platform::KeychainStorage::DesktopWhereAvailable);
            if (waitsForKeyring)
                ASSERT_TRUE(runUntil([] { return !platform::Keychain::standard().isWaitingForKeyring(); }));
            UserManager::resetShared();
        }

        bool hasKeychainFile() const
        {
            return std::filesystem::exists(platform::AppContainer::libraryFolder() / platform::Keychain::kItemsFileName);
        }

        platform::UserNotificationRecorder m_notifications;
    };

} // namespace

TEST_F(KeyringWiringTest, ALockedKeyringWhoseUnlockIsCancelledOpensNoProtectedUserAndKeepsWhatItHolds)
{
    FakeSecretService keyring({ .isLocked = true, .promptAnswer = PromptAnswer::Dismiss });
    ASSERT_TRUE(keyring.isReady());
    auto oldLogin = platform::Dictionary { { "filter", "*://old.example/*" }, { "name", "ann" }, { "password", "kept" },
        { "title", "Old" } };
    auto password = AppPassword::makeRecord("admin's");
    keyring.addItem(storedUserData("admin", { { "login_password", password }, { "webforms", platform::Array { oldLogin } } }));
    writeRecord(manager().adminUser(), AuthenticationMethod::appPassword);
    restart();

    auto& admin = manager().adminUser();
    EXPECT_TRUE(admin.isPasswordProtected());
    EXPECT_EQ(keyring.callCount("Unlock"), 1);
    EXPECT_TRUE(Keychain::shared().isUserDataUnreadable("admin"));
    EXPECT_FALSE(admin.loginPasswordMatches("")) << "an empty password opens no protected user";
    ASSERT_EQ(m_notifications.added.size(), 1u) << "told once; without a window as a notification";
    EXPECT_EQ(m_notifications.added.front().body, localizedString("KeyringUnavailable"));

    // A login saved on a page meanwhile is written for its own key: the keyring keeps the others.
    ASSERT_TRUE(admin.forms().saveLogin(
        *platform::URL::create("https://new.example/login"), { { "name", "ann" }, { "password", "new" } }, "New"));
    admin.flushStores();
    EXPECT_EQ(keyringUserData(keyring, "admin")->at("webforms"), platform::Value(platform::Array { oldLogin }));
    EXPECT_EQ(keyring.callCount("Unlock"), 1) << "one unlock prompt a run";
    EXPECT_EQ(m_notifications.added.size(), 1u);

    // The next start finds the keyring unlocked: the login is merged into what it held.
    keyring.setLocked(false);
    restart();
    // The merged dictionary replaces the keyring's item: one version of it once that is done.
    std::optional<platform::Dictionary> stored;
    ASSERT_TRUE(runUntil([&] { return (stored = keyringUserData(keyring, "admin")).has_value(); }));
    EXPECT_EQ(stored->at("login_password"), platform::Value(password));
    auto& forms = manager().adminUser().forms();
    EXPECT_TRUE(forms.indexOfLogin("https://new.example/login")) << "the login saved while locked is filled";
    EXPECT_TRUE(forms.indexOfLogin("https://old.example/page")) << "the keyring's own logins stay";
    EXPECT_TRUE(manager().adminUser().loginPasswordMatches("admin's"));
    EXPECT_FALSE(manager().adminUser().loginPasswordMatches(""));
    platform::Keychain::standard().finishWrites();
    EXPECT_FALSE(hasKeychainFile());
}

// While the keyring is locked (its items keeping even their names to themselves) and its unlock
// cancelled, a user is deleted with the logins the keyring keeps for it, and the administrator signs
// in and out of an account: neither comes back at the next start that can unlock the keyring, and
// what else it holds stays.
TEST_F(KeyringWiringTest, AUserDeletedAndAnAccountSignedOutWhileTheKeyringIsLockedStayGoneAfterTheMerge)
{
    FakeSecretService keyring({ .isLocked = true, .hidesLockedAttributes = true, .promptAnswer = PromptAnswer::Dismiss });
    ASSERT_TRUE(keyring.isReady());
    auto annID = addCustomUser("Ann").id();
    auto annLogin = platform::Dictionary { { "filter", "*://ann.example/*" }, { "name", "ann" }, { "password", "ann's" },
        { "title", "Ann's" } };
    keyring.addItem(storedUserData(annID, { { "webforms", platform::Array { annLogin } } }));
    auto password = AppPassword::makeRecord("admin's");
    keyring.addItem(storedUserData("admin", { { "login_password", password },
        { "dropbox", platform::Dictionary { { "userId", "admin@dropbox" }, { "data", bytes("an earlier token") } } } }));
    restart();
    ASSERT_TRUE(Keychain::shared().isUserDataUnreadable(annID));

    auto& users = manager().users();
    auto ann = std::ranges::find_if(users, [&](auto& user) { return user->id() == annID; });
    ASSERT_NE(ann, users.end());
    manager().removeUser(static_cast<int>(ann - users.begin()));
    EXPECT_FALSE(Keychain::shared().isUserDataUnreadable(annID)) << "deleted, not waiting for the keyring";
    DropboxAccountSecureStorage dropbox(manager().adminUser());
    dropbox.setAccessTokenData("admin@dropbox", bytes("this run's token"));
    EXPECT_EQ(dropbox.userIds(), std::vector<std::string> { "admin@dropbox" });
    dropbox.deleteToken();
    EXPECT_TRUE(dropbox.userIds().empty());
    EXPECT_EQ(keyring.itemsWith("account", "keychain-" + annID).size(), 1u) << "the locked keyring took nothing";

    keyring.setLocked(false);
    restart();
    platform::Keychain::standard().finishWrites();
    EXPECT_TRUE(keyring.itemsWith("account", "keychain-" + annID).empty());
    auto admin = keyringUserData(keyring, "admin");
    ASSERT_TRUE(admin);
    EXPECT_FALSE(admin->contains("dropbox"));
    EXPECT_EQ(admin->at("login_password"), platform::Value(password));
    EXPECT_TRUE(manager().adminUser().loginPasswordMatches("admin's"));
    EXPECT_TRUE(DropboxAccountSecureStorage(manager().adminUser()).userIds().empty());
    EXPECT_FALSE(hasKeychainFile());
}

// A run whose keyring cannot be read, in each way it can fail, loses nothing of what the keyring
// holds: a user with three saved site passwords saves a fourth and changes the app password, and
// another user is deleted. At the next start on a working keyring the four passwords and the new app
// password are there, and nothing of the deleted user is.
TEST_F(KeyringWiringTest, ARunWhoseKeyringCannotBeReadLosesNothingOfWhatItHolds)
{
    struct Case {
        const char* name;
        FakeSecretService::Behaviour behaviour;
    };
    auto usersAt = [](User& user, const platform::URLProtectionSpace& space) {
        std::set<std::string> users;
        for (auto& credential : user.credentialStorage().credentialsForProtectionSpace(space))
            users.insert(credential.user().value_or(""));
        return users;
    };
    for (auto& test : { Case { "absent from the bus", { .isOnBus = false } },
             Case { "answering every call with an error", { .answersErrors = true } },
             Case { "locked, its unlock cancelled", { .isLocked = true, .promptAnswer = PromptAnswer::Dismiss } },
             Case { "never answering", { .opensSessions = false } } }) {
        SCOPED_TRACE(test.name);
        FakeSecretService keyring({});
        ASSERT_TRUE(keyring.isReady());
        restart();
        auto& ann = addCustomUser("Ann");
        auto& ben = addCustomUser("Ben");
        auto annID = ann.id();
        auto benID = ben.id();
        ann.setLoginPassword("ann's");
        ann.credentialStorage().setCredential(password("ann", "one"), site("one.example"));
        ann.credentialStorage().setCredential(password("ann", "two"), site("two.example"));
        ann.credentialStorage().setCredential(password("bo", "three"), site("two.example"));
        ben.setLoginPassword("ben's");
        ben.credentialStorage().setCredential(password("ben", "his"), site("one.example"));
        platform::Keychain::standard().finishWrites();
        ASSERT_EQ(keyring.itemsWith("account", "keychain-" + annID).size(), 2u) << "the dictionary and the site passwords";

        // The bad run.
        secret_service_disconnect();
        keyring.setBehaviour(test.behaviour);
        keyring.setOnBus(test.behaviour.isOnBus);
        restart(test.behaviour.opensSessions);
        if (!test.behaviour.opensSessions)
            ASSERT_TRUE(runUntil([&] { return keyring.heldCalls() > 0; }));
        auto* annInBadRun = manager().user(annID);
        ASSERT_TRUE(annInBadRun);
        annInBadRun->credentialStorage().setCredential(password("cy", "four"), site("two.example"));
        EXPECT_EQ(usersAt(*annInBadRun, site("two.example")), (std::set<std::string> { "cy" })) << "saved this run, listed";
        annInBadRun->setLoginPassword("ann's new");
        auto& users = manager().users();
        auto benAt = std::ranges::find_if(users, [&](auto& user) { return user->id() == benID; });
        ASSERT_NE(benAt, users.end());
        manager().removeUser(static_cast<int>(benAt - users.begin()));
        ASSERT_EQ(keyring.itemsWith("account", "keychain-" + benID).size(), 2u) << "the keyring took nothing";

        // A start on a working keyring.
        secret_service_disconnect();
        keyring.setBehaviour({});
        keyring.setOnBus(true);
        restart();
        platform::Keychain::standard().finishWrites();
        auto* annAgain = manager().user(annID);
        ASSERT_TRUE(annAgain);
        EXPECT_EQ(usersAt(*annAgain, site("one.example")), (std::set<std::string> { "ann" }));
        EXPECT_EQ(usersAt(*annAgain, site("two.example")), (std::set<std::string> { "ann", "bo", "cy" }));
        EXPECT_TRUE(annAgain->loginPasswordMatches("ann's new"));
        EXPECT_FALSE(annAgain->loginPasswordMatches("ann's"));
        EXPECT_FALSE(manager().user(benID));
        EXPECT_TRUE(keyring.itemsWith("account", "keychain-" + benID).empty());
        EXPECT_FALSE(hasKeychainFile());

        // The next case starts on a data folder of its own users.
        manager().removeUser(static_cast<int>(std::ranges::find_if(manager().users(), [&](auto& user) { return user->id() == annID; })
            - manager().users().begin()));
        platform::Keychain::standard().finishWrites();
        secret_service_disconnect();
    }
}

// Each list the keychain keeps is read while the keyring is locked, its unlock prompt still up: it
// holds only what the run gives it. The run changes an entry of a site the keyring knows, the person
// then unlocks the keyring, and the run adds another site: the list shows the keyring's entries from
// then on, the changed one once and as changed, and the next start's keyring holds all of them.
TEST_F(KeyringWiringTest, AListReadBeforeTheKeyringOpenedTakesItsEntriesInOnceItOpens)
{
    auto url = [](const char* address) { return *platform::URL::create(address); };
    auto origin = [](const char* text) { return *SiteOrigin::fromText(text); };
    auto passwordAt = [&](User& user, const char* address) -> std::string {
        auto index = user.forms().indexOfLogin(address);
        return index ? std::string((*user.forms().item(*index))["password"].stringValue("-")) : "none";
    };
    auto decisionText = [](PermissionDecision decision) { return std::to_string(static_cast<int>(decision)); };
    auto certificateNames = [](User& user) {
        std::vector<std::string> names;
        for (auto& record : LoadingStores::shared().certificates(user).items())
            names.emplace_back(record["name"].stringValue("-"));
        std::ranges::sort(names);
        return names;
    };
    auto pinModule = [](const char* id) { return *ModuleFile::parse(fmt::format(
        "//startconfig\n//id={}\n//version=1\n//type=tools\n//title={}\n//var=pin;type=password\n//endconfig\nrun();", id, id)); };
    auto setPin = [&](User& user, const char* id, const char* pin) {
        auto index = user.modules().installModule(pinModule(id));
        auto record = *user.modules().item(*index);
        record.at("settings").dictionary()->at("pin").dictionary()->insert_or_assign("value", pin);
        user.modules().replaceModule(*index, record);
    };
    auto pinOf = [](User& user, const char* id) -> std::string {
        auto index = user.modules().indexOfModule(id);
        return index ? std::string((*user.modules().item(*index))["settings"]["pin"]["value"].stringValue("none")) : "no module";
    };
    auto login = [](const char* filter, const char* password) {
        return platform::Value(platform::Dictionary { { "filter", filter }, { "name", "ann" }, { "password", password } });
    };
    auto permission = [](const char* domain, PermissionDecision decision, std::optional<MediaCaptureType> type = {}) {
        platform::Dictionary record { { "domain", domain }, { "permission", static_cast<std::int64_t>(decision) } };
        if (type)
            record.insert_or_assign("type", static_cast<std::int64_t>(*type));
        return platform::Value(std::move(record));
    };

    struct Case {
        const char* name;
        const char* key;
        platform::Value stored;
        std::function<void(User&)> whileLocked;
        std::function<void(User&)> afterUnlock;
        std::function<std::vector<std::string>(User&)> shown;
        std::vector<std::string> expected;
        // Of the keyring's entries under the key at the next start.
        std::size_t storedCount;
        // What an earlier run left in the user's files.
        std::function<void(User&)> earlier = [](User&) { };
        // A change whose save still waits when the keyring opens.
        std::function<void(User&)> unsavedAtUnlock = [](User&) { };
        // Of the entries at the next start, those the run adds after the unlock.
        std::size_t addedAfterUnlock = 1;
    };
    // The storage the network sessions share, as a login fills it and a logout saves it.
    platform::URLCredentialStorage sharedLogins;
    const Case cases[] = {
        { "saved logins", "webforms",
            platform::Array {
                login("https://old.example/login", "kept"), login("https://same.example/login", "earlier") },
            [&](User& user) {
                user.forms().saveLogin(url("https://same.example/login"), { { "password", "changed" } }, "Same");
                user.forms().saveLogin(url("https://gone.example/login"), { { "password", "deleted" } }, "Gone");
            },
            [&](User& user) {
                user.forms().saveLogin(url("https://new.example/login"), { { "password", "added" } }, "New");
            },
            [&](User& user) {
                return std::vector { passwordAt(user, "https://old.example/login"), passwordAt(user, "https://same.example/login"),
                    passwordAt(user, "https://new.example/login"), passwordAt(user, "https://gone.example/login") };
            },
            { "kept", "changed", "added", "none" }, 3, [](User&) {},
            [&](User& user) { user.forms().removeItem(*user.forms().indexOfLogin("https://gone.example/login")); } },
        { "motion permissions", "motion",
            platform::Array { permission("https://old.example", PermissionDecision::grant),
                permission("https://same.example", PermissionDecision::grant) },
            [&](User& user) {
                user.motionManager().setPermission(PermissionDecision::deny, origin("https://same.example"));
            },
            [&](User& user) {
                user.motionManager().setPermission(PermissionDecision::grant, origin("https://new.example"));
            },
            [&](User& user) {
                auto& motion = user.motionManager();
                return std::vector { decisionText(motion.permission(origin("https://old.example"))),
                    decisionText(motion.permission(origin("https://same.example"))),
                    decisionText(motion.permission(origin("https://new.example"))) };
            },
            { "1", "2", "1" }, 3 },
        { "camera and microphone permissions", "mediacapture",
            platform::Array { permission("https://same.example", PermissionDecision::grant, MediaCaptureType::camera),
                permission("https://same.example", PermissionDecision::grant, MediaCaptureType::microphone) },
            [&](User& user) {
                user.captureManager().setPermission(PermissionDecision::deny, MediaCaptureType::microphone, origin("https://same.example"));
            },
            [&](User& user) {
                user.captureManager().setPermission(PermissionDecision::grant, MediaCaptureType::camera, origin("https://new.example"));
            },
            [&](User& user) {
                auto& capture = user.captureManager();
                return std::vector { decisionText(capture.permission(origin("https://same.example"), MediaCaptureType::camera)),
                    decisionText(capture.permission(origin("https://same.example"), MediaCaptureType::microphone)),
                    decisionText(capture.permission(origin("https://new.example"), MediaCaptureType::camera)) };
            },
            { "1", "2", "1" }, 3 },
        { "client certificates", "certificates",
            platform::Array { platform::Dictionary {
                { "id", "kept-id" }, { "name", "kept" }, { "type", 0 }, { "data", bytes("kept") } } },
            [&](User& user) {
                LoadingStores::shared().certificates(user).importCertificate(bytes("work"), "work.p12");
            },
            [&](User& user) {
                LoadingStores::shared().certificates(user).importCertificate(bytes("root"), "root.pfx");
            },
            certificateNames, { "kept", "root", "work" }, 3 },
        { "module passwords", "modulePasswords",
            platform::Dictionary { { "t.kept", platform::Dictionary { { "pin", "kept" } } },
                { "t.same", platform::Dictionary { { "pin", "earlier" } } } },
            [&](User& user) { setPin(user, "t.same", "changed"); }, [&](User& user) { setPin(user, "t.new", "added"); },
            [&](User& user) {
                return std::vector { pinOf(user, "t.kept"), pinOf(user, "t.same"), pinOf(user, "t.new") };
            },
            { "kept", "changed", "added" }, 3,
            [&](User& user) {
                user.modules().installModule(pinModule("t.kept"));
                user.modules().installModule(pinModule("t.same"));
            } },
        { "site passwords", kSitePasswords,
            platform::Array {
                spaceRecord("old.example", "user", "kept"), spaceRecord("same.example", "user", "earlier") },
            [&](User& user) {
                user.credentialStorage().setCredential(password("ann", "changed"), site("same.example"));
            },
            [&](User& user) { user.credentialStorage().setCredential(password("ann", "added"), site("new.example")); },
            [&](User& user) {
                return passwordsAt(user.credentialStorage(), { "old.example", "same.example", "new.example" });
            },
            { "kept", "changed", "added" }, 3 },
        // Logged in while the keyring was locked, the storage holds this run's passwords alone: the
        // logout's list is merged into the keyring's.
        { "the sign-in list of the storage the sessions share", "HTTPAuth",
            platform::Array {
                spaceRecord("old.example", "name", "kept"), spaceRecord("same.example", "name", "earlier") },
            [&](User& user) {
                switchStoredCredentialsToUser(user, sharedLogins);
                sharedLogins.setCredential(password("ann", "changed"), site("same.example"));
                saveStoredCredentials(user, sharedLogins);
            },
            [](User&) {},
            [&](User& user) {
                return listedPasswordsAt(user, { "old.example", "same.example" });
            },
            { "kept", "changed" }, 2, [](User&) {}, [](User&) {}, 0 },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        FakeSecretService keyring({ .isLocked = true, .promptAnswer = PromptAnswer::Never });
        ASSERT_TRUE(keyring.isReady());
        keyring.addItem(storedList(test.key, "admin", test.stored));
        test.earlier(manager().adminUser());
        restart(false);
        ASSERT_TRUE(runUntil([&] { return keyring.heldPrompts() == 1; }));
        auto& admin = manager().adminUser();
        ASSERT_TRUE(isListUnreadable(test.key, "admin"));

        test.whileLocked(admin);
        admin.flushStores();
        test.unsavedAtUnlock(admin);
        keyring.unlockHeldPrompts();
        ASSERT_TRUE(runUntil([] { return !platform::Keychain::standard().isWaitingForKeyring(); }));
        ASSERT_TRUE(runUntil([&] { return !isListUnreadable(test.key, "admin"); }));
        settle();
        // Taken in at once: what the keyring held of a site the run changed goes from it with the save.
        m_clock.advance(platform::RunLoop::Duration(ItemsCollection::kSaveDelay));
        settle();
        EXPECT_EQ(entries(keychainList(test.key, "admin")), test.storedCount - test.addedAfterUnlock)
            << "after the unlock";
        test.afterUnlock(admin);
        EXPECT_EQ(test.shown(admin), test.expected) << "shown in the run that unlocked";

        restart();
        platform::Keychain::standard().finishWrites();
        EXPECT_EQ(test.shown(manager().adminUser()), test.expected) << "shown at the next start";
        EXPECT_EQ(entries(keyringList(keyring, test.key, "admin")), test.storedCount);

        // The next case meets a keyring of its own.
        Keychain::shared().deleteUserData("admin");
        platform::Keychain::standard().finishWrites();
        secret_service_disconnect();
    }
}

// A list the keyring holds under an older key is read while the keyring is locked, its unlock
// prompt still up; the person unlocks it and changes nothing. The list is taken in under its own key,
// the older key goes, and the next start shows it.
TEST_F(KeyringWiringTest, AListUnderAnOlderKeyTakenInAfterALateUnlockIsThereAtTheNextStart)
{
    auto certificateNames = [](User& user) {
        std::vector<std::string> names;
        for (auto& record : LoadingStores::shared().certificates(user).items())
            names.emplace_back(record["name"].stringValue("-"));
        return names;
    };
    auto loginNames = [](User& user) {
        std::vector<std::string> names;
        for (int index = 0; index < user.forms().count(); ++index)
            names.emplace_back((*user.forms().item(index))["name"].stringValue("-"));
        return names;
    };
    struct Case {
        const char* name;
        platform::Dictionary stored;
        const char* key;
        std::vector<const char*> olderKeys;
        std::function<std::vector<std::string>(User&)> shown;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "saved logins",
            { { "forms", platform::Array { platform::Dictionary { { "url", "https://old.example/*" }, { "title", "Old" },
                             { "data", "/p\xc2\xa7" "E\xc2\xa7" "text\xc2\xa7" "e\xc2\xa7" "login\xc2\xa7" "e\xc2\xa7" "ann" } } } } },
            "webforms", { "forms" }, loginNames, { "ann" } },
        { "client certificates",
            { { "p12Certificates", platform::Array { platform::Dictionary { { "file", "work" }, { "data", bytes("work") } } } },
                { "serverCertificates", platform::Array { platform::Dictionary { { "file", "root" }, { "data", bytes("root") } } } } },
            "certificates", { "p12Certificates", "serverCertificates" }, certificateNames, { "root", "work" } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        FakeSecretService keyring({ .isLocked = true, .promptAnswer = PromptAnswer::Never });
        ASSERT_TRUE(keyring.isReady());
        keyring.addItem(storedUserData("admin", test.stored));
        restart(false);
        ASSERT_TRUE(runUntil([&] { return keyring.heldPrompts() == 1; }));
        auto& admin = manager().adminUser();
        ASSERT_TRUE(Keychain::shared().isUserDataUnreadable("admin"));
        EXPECT_TRUE(test.shown(admin).empty()) << "nothing read while locked";

        keyring.unlockHeldPrompts();
        ASSERT_TRUE(runUntil([] { return !Keychain::shared().isUserDataUnreadable("admin"); }));
        settle();
        EXPECT_EQ(test.shown(admin), test.expected) << "taken in once unlocked";

        restart();
        platform::Keychain::standard().finishWrites();
        EXPECT_EQ(test.shown(manager().adminUser()), test.expected) << "shown at the next start";
        auto stored = keyringUserData(keyring, "admin");
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->contains(test.key));
        for (auto* older : test.olderKeys)
            EXPECT_FALSE(stored->contains(older)) << older;

        // The next case meets a keyring of its own.
        Keychain::shared().deleteUserData("admin");
        platform::Keychain::standard().finishWrites();
        secret_service_disconnect();
    }
}

// A run whose keyring's unlock is refused changes a record the keyring holds (a certificate, a
// site's permission, a site's login, a site's sign-in password): the file keeps the run's record, and
// the next start merges it into the keyring's list in the place of the keyring's record of the same
// identity. One record each, the newer, at that start and the one after; deleting it leaves none.
TEST_F(KeyringWiringTest, ARecordChangedWhileTheUnlockWasRefusedIsOneRecordAtTheNextStarts)
{
    auto origin = [](const char* text) { return *SiteOrigin::fromText(text); };
    auto permission = [](const char* domain, PermissionDecision decision, std::optional<MediaCaptureType> type = {}) {
        platform::Dictionary record { { "domain", domain }, { "permission", static_cast<std::int64_t>(decision) } };
        if (type)
            record.insert_or_assign("type", static_cast<std::int64_t>(*type));
        return platform::Value(std::move(record));
    };
    auto certificate = [](const char* name) {
        return platform::Dictionary { { "id", "cert-A" }, { "name", name }, { "type", 0 }, { "data", bytes(name) } };
    };
    auto fieldsOf = [](ItemsCollection& list, const char* field) {
        std::vector<std::string> shown;
        for (int index = 0; index < list.count(); ++index)
            shown.emplace_back((*list.item(index))[field].stringValue("-"));
        return shown;
    };
    auto decisionsOf = [](ItemsCollection& list) {
        std::vector<std::string> shown;
        for (int index = 0; index < list.count(); ++index)
            shown.push_back(std::to_string((*list.item(index))["permission"].integerValue()));
        return shown;
    };
    auto allPasswords = [](const platform::URLCredentialStorage& storage) {
        std::vector<std::string> shown;
        for (auto& [space, credentials] : storage.allCredentials()) {
            for (auto& credential : credentials)
                shown.push_back(credential.password().value_or("-"));
        }
        return shown;
    };
    auto certificates = [](User& user) -> ItemsCollection& { return LoadingStores::shared().certificates(user); };
    // The storage the network sessions share, as a login fills it and a logout saves it.
    platform::URLCredentialStorage sharedLogins;
    struct Case {
        const char* name;
        const char* key;
        platform::Value stored;
        std::function<void(User&)> change;
        std::function<std::vector<std::string>(User&)> shown;
        std::vector<std::string> expected;
        std::function<void(User&)> remove;
    };
    const Case cases[] = {
        { "client certificates", "certificates", platform::Array { certificate("CertA") },
            [&](User& user) { certificates(user).appendItem(certificate("CertA2")); },
            [&](User& user) { return fieldsOf(certificates(user), "name"); }, { "CertA2" },
            [&](User& user) { certificates(user).removeItem(0); } },
        { "motion permissions", "motion",
            platform::Array { permission("https://a.example", PermissionDecision::grant) },
            [&](User& user) {
                user.motionManager().setPermission(PermissionDecision::deny, origin("https://a.example"));
            },
            [&](User& user) { return decisionsOf(user.motionManager()); }, { "2" },
            [](User& user) { user.motionManager().removeItem(0); } },
        { "camera permissions", "mediacapture",
            platform::Array { permission("https://a.example", PermissionDecision::grant, MediaCaptureType::camera) },
            [&](User& user) {
                user.captureManager().setPermission(PermissionDecision::deny, MediaCaptureType::camera, origin("https://a.example"));
            },
            [&](User& user) { return decisionsOf(user.captureManager()); }, { "2" },
            [](User& user) { user.captureManager().removeItem(0); } },
        { "saved logins", "webforms",
            platform::Array { platform::Dictionary {
                { "filter", "https://a.example/login" }, { "name", "ann" }, { "password", "pw-A" } } },
            [&](User& user) {
                user.forms().saveLogin(*platform::URL::create("https://a.example/login"), { { "password", "pw-A2" } }, "A");
            },
            [&](User& user) { return fieldsOf(user.forms(), "password"); }, { "pw-A2" },
            [](User& user) { user.forms().removeItem(0); } },
        { "site passwords", kSitePasswords, platform::Array { spaceRecord("a.example", "user", "pw-A") },
            [&](User& user) { user.credentialStorage().setCredential(password("ann", "pw-A2"), site("a.example")); },
            [&](User& user) { return allPasswords(user.credentialStorage()); }, { "pw-A2" },
            [&](User& user) {
                user.credentialStorage().removeCredential(password("ann", "pw-A2"), site("a.example"));
            } },
        { "the sign-in list of the storage the sessions share", "HTTPAuth",
            platform::Array { spaceRecord("a.example", "name", "pw-A") },
            [&](User& user) {
                switchStoredCredentialsToUser(user, sharedLogins);
                sharedLogins.setCredential(password("ann", "pw-A2"), site("a.example"));
                saveStoredCredentials(user, sharedLogins);
            },
            [&](User& user) {
                platform::URLCredentialStorage storage;
                importStoredCredentials(keychainList(kHTTPAuthKey, user.id()).value_or(platform::Value()), storage);
                return allPasswords(storage);
            },
            { "pw-A2" },
            [&](User& user) {
                removeAllStoredCredentials(sharedLogins);
                saveStoredCredentials(user, sharedLogins);
            } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        FakeSecretService keyring({ .isLocked = true, .promptAnswer = PromptAnswer::Dismiss });
        ASSERT_TRUE(keyring.isReady());
        keyring.addItem(storedList(test.key, "admin", test.stored));
        restart();
        ASSERT_TRUE(isListUnreadable(test.key, "admin"));
        test.change(manager().adminUser());

        keyring.setLocked(false);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            restart();
            platform::Keychain::standard().finishWrites();
            EXPECT_EQ(test.shown(manager().adminUser()), test.expected);
            auto stored = keyringList(keyring, test.key, "admin");
            ASSERT_TRUE(stored && stored->array());
            EXPECT_EQ(stored->array()->size(), 1u) << "one record for the identity";
        }
        test.remove(manager().adminUser());
        restart();
        EXPECT_TRUE(test.shown(manager().adminUser()).empty()) << "the deleted record brings no older one back";

        // The next case meets a keyring of its own.
        Keychain::shared().deleteUserData("admin");
        platform::Keychain::standard().finishWrites();
        secret_service_disconnect();
    }
}

TEST_F(KeyringWiringTest, AnAppPasswordSetWhileTheKeyringRefusesToStoreProtectsTheUserAtTheNextStart)
{
    FakeSecretService keyring({ .storesAllowed = 0 });
    ASSERT_TRUE(keyring.isReady());
    restart();
    auto& ann = addCustomUser("Ann");
    auto id = ann.id();
    ann.setLoginPassword("ann's");
    ann.setValue(1, "protected");
    EXPECT_EQ(ann.authenticationMethod(), AuthenticationMethod::appPassword);
    ASSERT_TRUE(runUntil([&] { return !m_notifications.added.empty(); })) << "the keyring's refusal is told";
    EXPECT_TRUE(hasKeychainFile());

    // The keyring still refuses at the next start: the password from the browser's own store opens the user.
    restart();
    auto* again = manager().user(id);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isPasswordProtected());
    EXPECT_TRUE(again->loginPasswordMatches("ann's"));
    EXPECT_FALSE(again->loginPasswordMatches(""));

    // A start whose keyring takes it moves it there.
    keyring.setStoresAllowed(100);
    restart();
    platform::Keychain::standard().finishWrites();
    EXPECT_EQ(keyring.itemsWith("account", "keychain-" + id).size(), 1u);
    EXPECT_FALSE(hasKeychainFile());
    EXPECT_TRUE(manager().user(id)->loginPasswordMatches("ann's"));

    // A later change of it goes to the keyring as well.
    manager().user(id)->setLoginPassword("ann's new");
    restart();
    EXPECT_TRUE(manager().user(id)->loginPasswordMatches("ann's new"));
    EXPECT_FALSE(hasKeychainFile());
}

// A fingerprint reader that is on the bus but never answers: a save returns at once and keeps the
// biometric method while the device's answer is unknown, and the unlock falls back to the app
// password once the answer's time is up.
TEST_F(KeyringWiringTest, AMuteFingerprintReaderNeitherHoldsASaveNorTheUnlock)
{
    FakeFprintd reader({ .isMute = true });
    writeRecord(manager().adminUser(), AuthenticationMethod::biometricOrAppPassword);
    restart();
    auto& admin = manager().adminUser();
    admin.setLoginPassword("admin's");

    admin.save();
    // Returned while the reader holds the browser's question unanswered: its answer is not known yet.
    ASSERT_TRUE(runUntil([&] { return !reader.calls().empty(); }));
    EXPECT_FALSE(platform::Biometrics::availability()) << "the save waited for the reader";
    auto record = platform::readPropertyListFile(*admin.folderURL(User::kRecordFileName));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["authenticationMethod"], platform::Value(std::int64_t(3))) << "kept while the answer is unknown";

    auto screenRoot = std::make_shared<platform::ViewController>();
    ScreenDriver screen(screenRoot);
    std::vector<AuthenticationResult> results;
    admin.authenticate(screenRoot.get(), "", [&](AuthenticationResult result) { results.push_back(result); });
    screen.settle();
    EXPECT_FALSE(screen.alert()) << "the check waits for the reader's answer";
    m_clock.advance(platform::RunLoop::Duration(platform::Biometrics::kAvailabilityAnswerTime));
    screen.settle();
    ASSERT_TRUE(screen.alert()) << "the app password is asked instead";
    screen.typeText(*screen.alert()->textFields().front(), "admin's");
    screen.chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(results, std::vector { AuthenticationResult::authenticated });
}

} // namespace vu::test
