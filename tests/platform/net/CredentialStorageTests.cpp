/*
 * Checks which credentials a store hands back, which of them outlive it, and how stored lists are
 * repaired or merged. The first test works in memory alone. The later ones write through one store
 * and read through a new one over the same keychain folder and account, so what the second sees
 * must have come from storage. The last test puts a fake locked keyring on a private bus, and
 * there the order of load, save, unlock and next change decides the result.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/net/URLCredentialStorage.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "support/FakeSecretService.h"
#include "support/PrivateSessionBus.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <set>

using namespace platform;

namespace {

// Port, scheme and method are fixed, so two spaces made here differ just by the host or realm
// passed in.
URLProtectionSpace space(std::string host, std::optional<std::string> realm = "Files")
{
    return URLProtectionSpace(std::move(host), 443, "https", std::move(realm), kURLAuthenticationMethodHTTPBasic);
}

} // namespace

TEST(URLCredentialStorage, KeepsOneCredentialPerUserAndADefault)
{
    URLCredentialStorage storage;
    storage.setCredential(URLCredential("ann", "one", URLCredentialPersistence::ForSession), space("a.org"));
    storage.setCredential(URLCredential("bob", "two", URLCredentialPersistence::ForSession), space("a.org"));
    // Same user and space as the first call: the password is replaced in place, so the count below
    // stays 2 and ann is still at index 0.
    storage.setCredential(URLCredential("ann", "new", URLCredentialPersistence::ForSession), space("a.org"));
    // A credential with persistence None is not kept, so "nobody" is missing from the two counted
    // below.
    storage.setCredential(URLCredential("nobody", "x", URLCredentialPersistence::None), space("a.org"));
    auto stored = storage.credentialsForProtectionSpace(space("a.org"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].password(), "new");
    // Storing credentials does not choose a default; that takes the separate call below.
    EXPECT_FALSE(storage.defaultCredentialForProtectionSpace(space("a.org")));

    storage.setDefaultCredential(stored[1], space("a.org"));
    EXPECT_EQ(storage.defaultCredentialForProtectionSpace(space("a.org"))->user(), "bob");
    // The realm is part of what identifies a space: the same host under "Other" has nothing.
    EXPECT_TRUE(storage.credentialsForProtectionSpace(space("a.org", "Other")).empty());
    EXPECT_TRUE(storage.credentialsForProtectionSpace(space("A.ORG")).size() == 2) << "hosts compare without case";

    // bob is the default at this point, so removing him must clear the default as well and not
    // leave it pointing at a removed credential.
    storage.removeCredential(stored[1], space("a.org"));
    EXPECT_FALSE(storage.defaultCredentialForProtectionSpace(space("a.org")));
    EXPECT_EQ(storage.allCredentials().size(), 1u);
}

TEST(URLCredentialStorage, EachUserKeepsPermanentCredentialsInTheKeychainOnly)
{
    vu::test::TemporaryFolder folder;
    Keychain keychain(folder.path());
    {
        URLCredentialStorage ann(keychain, "user-ann");
        ann.setDefaultCredential(URLCredential("ann", "s3cret-password", URLCredentialPersistence::Permanent), space("a.org"));
        ann.setCredential(URLCredential("ann", "session-only", URLCredentialPersistence::ForSession), space("b.org"));
        // Both stores share one keychain and the same space, so the account string alone keeps
        // ann's and bob's lists apart.
        URLCredentialStorage bob(keychain, "user-bob");
        bob.setCredential(URLCredential("bob", "other", URLCredentialPersistence::Permanent), space("a.org"));
    }
    // The stores that saved are gone by now, so this one starts from what the keychain holds. The
    // session credential for b.org went with its store, which leaves one entry.
    URLCredentialStorage ann(keychain, "user-ann");
    EXPECT_FALSE(ann.loadError());
    ASSERT_EQ(ann.allCredentials().size(), 1u);
    auto credential = ann.defaultCredentialForProtectionSpace(space("a.org"));
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->password(), "s3cret-password");
    EXPECT_EQ(credential->persistence(), URLCredentialPersistence::Permanent);
    EXPECT_EQ(URLCredentialStorage(keychain, "user-bob").credentialsForProtectionSpace(space("a.org")).front().user(), "bob");

    // Reads the files as raw bytes: finding the password text in one would mean it was written
    // unencrypted.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(vu::test::readFile(entry.path()).find("s3cret-password"), std::string::npos) << entry.path();
}

// A list that holds a site twice (as an older merge of a run's list into the keyring's left it, the
// older record first): the later record's password is the one used, the earlier's other user stays,
// and the list is written back with one record of the site.
TEST(URLCredentialStorage, AListThatHoldsASpaceTwiceLoadsAndIsWrittenBackAsItsLaterRecord)
{
    vu::test::TemporaryFolder folder;
    Keychain keychain(folder.path());
    // Port, protocol, realm and method repeat those of space(), otherwise the lookups below would
    // not match these hand-made records.
    auto record = [](const char* host, Array credentials) {
        return Value(Dictionary { { "host", host }, { "port", 443 }, { "protocol", "https" }, { "realm", "Files" },
            { "authenticationMethod", kURLAuthenticationMethodHTTPBasic }, { "isProxy", false },
            { "credentials", credentials } });
    };
    auto password = [](const char* user, const char* secret) {
        return Value(Dictionary { { "user", user }, { "password", secret }, { "persistence", 2 } });
    };
    // a.org comes at index 0 and 2 with b.org between. ann is in both a.org records with different
    // passwords, bo just in the first.
    auto list = Array { record("a.org", { password("ann", "pw-A"), password("bo", "bo's") }),
        record("b.org", { password("ann", "pw-B") }), record("a.org", { password("ann", "pw-A2") }) };
    // Put straight into the keychain under the service and account the store loads from, before
    // the store is made.
    ASSERT_TRUE(keychain.add({ .service = URLCredentialStorage::kKeychainService,
        .account = "user-ann",
        .data = *serializePropertyList(Value(list)) }));

    URLCredentialStorage ann(keychain, "user-ann");
    // Gives "user:password" in the order the store returns them, so the comparison covers order
    // too. Both parts must be present, as they are dereferenced unchecked.
    auto passwords = [&](const URLProtectionSpace& at) {
        std::vector<std::string> shown;
        for (auto& credential : ann.credentialsForProtectionSpace(at))
            shown.push_back(*credential.user() + ":" + *credential.password());
        return shown;
    };
    EXPECT_EQ(passwords(space("a.org")), (std::vector<std::string> { "ann:pw-A2", "bo:bo's" }));
    // The change concerns another site, yet it makes the store write its list, the merged a.org
    // record included.
    ann.setCredential(URLCredential("cy", "pw-C", URLCredentialPersistence::Permanent), space("c.org"));
    // Reads the item itself instead of asking a new store, which would merge a repeated site while
    // loading and so hide it.
    auto stored = parsePropertyList(
        keychain.copyMatching({ .service = URLCredentialStorage::kKeychainService, .account = "user-ann" })->data);
    ASSERT_TRUE(stored && stored->array());
    std::vector<std::string> hosts;
    for (auto& entry : *stored->array())
        hosts.emplace_back(entry["host"].stringValue());
    EXPECT_EQ(hosts, (std::vector<std::string> { "a.org", "b.org", "c.org" }));
}

// A user's site passwords loaded while the desktop's keyring could not give them (locked, its prompt
// still open): what is saved meanwhile is kept, and once the keyring opens later in the run the store
// takes the keyring's passwords in before its next change, so that none of them is written over.
TEST(URLCredentialStorageOverAKeyring, AStoreLoadedBeforeTheKeyringOpenedTakesItsPasswordsInBeforeItsNextChange)
{
    auto* bus = vu::test::startPrivateSessionBus();
    ManualClock clock;
    vu::test::TemporaryFolder folder;
    vu::test::FakeSecretService keyring({ .isLocked = true });
    ASSERT_TRUE(keyring.isReady());
    {
        // What an earlier run stored: ann's password for a.org.
        vu::test::TemporaryFolder earlier;
        // A store over a scratch keychain produces the list's bytes, so the test need not encode
        // the format itself.
        Keychain scratch(earlier.path());
        URLCredentialStorage(scratch, "user-ann")
            .setDefaultCredential(URLCredential("ann", "one", URLCredentialPersistence::Permanent), space("a.org"));
        auto list = scratch.copyMatching({ .service = URLCredentialStorage::kKeychainService, .account = "user-ann" });
        ASSERT_TRUE(list);
        // The attributes name `folder`, not the scratch folder, because the keychain opened below
        // over `folder` has to find this item.
        keyring.addItem({ { { "xdg:schema", "org.vureduvaraz.Keychain" },
                              { "dataFolder", std::filesystem::absolute(folder.path()).lexically_normal().string() },
                              { "class", "genp" }, { "service", URLCredentialStorage::kKeychainService },
                              { "account", "user-ann" }, { "label", "" }, { "accessibility", "" }, { "order", "0" } },
            std::string(list->data.begin(), list->data.end()) });
    }
    auto usersAt = [](const URLCredentialStorage& storage, const URLProtectionSpace& at) {
        std::set<std::string> users;
        for (auto& credential : storage.credentialsForProtectionSpace(at))
            users.insert(credential.user().value_or(""));
        return users;
    };
    {
        Keychain keychain(folder.path(), KeychainStorage::DesktopWhereAvailable);
        // Once the prompt is held, the unlock has been asked for and not granted, so the store
        // below surely loads while the keyring is locked.
        ASSERT_TRUE(vu::test::runUntil([&] { return keyring.heldPrompts() == 1; }));
        URLCredentialStorage ann(keychain, "user-ann");
        // A keyring that is still locked does not count as a failed load.
        EXPECT_FALSE(ann.loadError());
        ann.setDefaultCredential(URLCredential("bo", "two", URLCredentialPersistence::Permanent), space("a.org"));
        EXPECT_EQ(usersAt(ann, space("a.org")), (std::set<std::string> { "bo" }));

        // The keychain must have stopped waiting before the next change, since it is that change
        // which takes in the keyring's list.
        keyring.unlockHeldPrompts();
        ASSERT_TRUE(vu::test::runUntil([&] { return !keychain.isWaitingForKeyring(); }));
        ann.setCredential(URLCredential("cy", "three", URLCredentialPersistence::Permanent), space("b.org"));
        // The change was to b.org, yet ann now appears at a.org: the whole list was taken in,
        // beside bo who was saved meanwhile.
        EXPECT_EQ(usersAt(ann, space("a.org")), (std::set<std::string> { "ann", "bo" }));
        keychain.finishWrites();
        EXPECT_TRUE(keychain.isInSecretService());
    }
    // Drops libsecret's shared service proxy, so the next keychain connects afresh.
    secret_service_disconnect();
    Keychain next(folder.path(), KeychainStorage::DesktopWhereAvailable);
    ASSERT_TRUE(vu::test::runUntil([&] { return !next.isWaitingForKeyring(); }));
    URLCredentialStorage ann(next, "user-ann");
    EXPECT_EQ(usersAt(ann, space("a.org")), (std::set<std::string> { "ann", "bo" }));
    EXPECT_EQ(usersAt(ann, space("b.org")), (std::set<std::string> { "cy" }));
    // Both sides had a default for a.org: ann in the keyring's list, bo in the one saved while it
    // was locked.
    auto chosen = ann.defaultCredentialForProtectionSpace(space("a.org"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->user(), "bo") << "the default chosen while the keyring was locked stays the default";
    secret_service_disconnect();
    vu::test::stopPrivateSessionBus(bus);
}
