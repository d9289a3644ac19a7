/*
 * Runs the keychain's add, copy, update and delete calls against a temporary folder and then looks
 * at what they leave there: the items file, the key file, their bytes and their permissions. The
 * fixture gives a test its own folder and keychain, and a second Keychain on the same folder shows
 * what reached the disk rather than what one object remembers. The damage test spoils a stored
 * file or key first and expects the same error from reads and writes alike. The last test leaves
 * the fixture aside, because the standard keychain's folder is set through static calls.
 */
#include "platform/security/Keychain.h"

#include "support/Bytes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;
using vu::test::TemporaryFolder;

using vu::test::bytes;

// Label and accessibility are the same for every item built here, so tests can expect "UserData"
// and "afterFirstUnlock" back without naming them. The values are given by position, in the order
// class, service, account, label, accessibility, data.
KeychainItem passwordItem(std::string service, std::string account, std::string_view secret)
{
    return { KeychainItemClass::GenericPassword, std::move(service), std::move(account), "UserData",
        "afterFirstUnlock", bytes(secret) };
}

// The label stays nullopt, which leaves it out of the match; a test that wants the label compared
// writes its query out by hand.
KeychainQuery queryFor(std::string service, std::string account)
{
    return { KeychainItemClass::GenericPassword, std::move(service), std::move(account), std::nullopt };
}

class KeychainTest : public testing::Test {
protected:
    // A failed ASSERT returns from this helper only, so the calling test still runs on with the
    // items that were added. The items go in one by one in list order, and the tests of
    // copyAllMatching rely on that order.
    void addItems(std::initializer_list<KeychainItem> items)
    {
        for (auto& item : items)
            ASSERT_TRUE(keychain.add(item)) << item.account;
    }

    // Must stay declared before keychain: members are initialised in this order and the keychain's
    // initialiser reads folder.path(). Destruction runs the other way, so the keychain goes before
    // its folder.
    TemporaryFolder folder { "vu-keychain" };
    Keychain keychain { folder.path() };
};

TEST_F(KeychainTest, ReadsBackWhatWasAddedAlsoAfterReopening)
{
    auto alice = passwordItem("UserData", "keychain-alice", "alice's secret");
    auto bob = passwordItem("UserData", "keychain-bob", "bob's secret");
    addItems({ alice, bob });

    // Bob was added second, so a lookup that ignored the account and took the first item of the
    // service would return alice here.
    EXPECT_EQ(keychain.copyMatching(queryFor("UserData", "keychain-bob")), bob);
    Keychain reopened(folder.path());
    EXPECT_EQ(reopened.copyMatching(queryFor("UserData", "keychain-alice")), alice);
    // With the service alone as the condition both items match, and they come back in the order
    // they were added, even from the reopened file.
    EXPECT_EQ(reopened.copyAllMatching({ .service = "UserData" }), (std::vector { alice, bob }));
}

// A save killed in the middle leaves a copy of the items, secrets deleted since among them.
TEST_F(KeychainTest, OpeningRemovesTheTemporaryOfAKilledSave)
{
    addItems({ passwordItem("UserData", "keychain-alice", "alice's secret") });
    // The stray file is made only after the fixture's keychain has been opened and has saved, so
    // that keychain cannot have removed it.
    auto stray = folder / ".Keychain.db.tmp-Ab12Cd";
    ASSERT_TRUE(vu::test::writeFile(stray, "old secrets"));

    // No call is made on the reopened keychain before the check, so the constructor itself has to
    // do the removal. The read after it shows that the real items file was spared.
    Keychain reopened(folder.path());
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(reopened.copyMatching(queryFor("UserData", "keychain-alice")));
}

TEST_F(KeychainTest, RefusesASecondItemWithTheSameServiceAndAccount)
{
    auto original = passwordItem("UserData", "keychain-admin", "first");
    addItems({ original });

    // The secret differs from the stored one, so the refusal rests on the class, service and
    // account and not on equal data.
    EXPECT_EQ(statusOf(keychain.add(passwordItem("UserData", "keychain-admin", "second"))),
        KeychainStatus::DuplicateItem);
    // A refused add must not work as an update: the item still holds "first".
    EXPECT_EQ(keychain.copyMatching(queryFor("UserData", "keychain-admin")), original);
    // Another account of the service, or the same names in another class, are other items.
    EXPECT_TRUE(keychain.add(passwordItem("UserData", "keychain-guest", "x")));
    auto certificate = passwordItem("UserData", "keychain-admin", "der");
    certificate.itemClass = KeychainItemClass::Certificate;
    EXPECT_TRUE(keychain.add(certificate));
}

TEST_F(KeychainTest, MissingItemsAreNotFoundWithAndWithoutAKeychainFile)
{
    // Runs one query through all four calls that take a query. Update and delete are included
    // because they would write on a match, and a miss has to be reported by them as well.
    auto expectNotFound = [&](const KeychainQuery& query, const char* when) {
        EXPECT_EQ(statusOf(keychain.copyMatching(query)), KeychainStatus::ItemNotFound) << when;
        EXPECT_EQ(statusOf(keychain.copyAllMatching(query)), KeychainStatus::ItemNotFound) << when;
        EXPECT_EQ(statusOf(keychain.update(query, { .data = bytes("new") })), KeychainStatus::ItemNotFound) << when;
        EXPECT_EQ(statusOf(keychain.deleteMatching(query)), KeychainStatus::ItemNotFound) << when;
    };
    expectNotFound(queryFor("UserData", "keychain-admin"), "no keychain yet");
    // Checked after a failed update and a failed delete too, so none of the four calls may create
    // the key when there is nothing to find.
    EXPECT_FALSE(fs::exists(keychain.keyFile())) << "reading makes no key";

    addItems({ passwordItem("UserData", "keychain-admin", "secret") });
    expectNotFound(queryFor("UserData", "keychain-guest"), "other account");
    // Service and account both fit the stored item and only the label differs, so a label that is
    // given has to take part in the match.
    expectNotFound({ .service = "UserData", .account = "keychain-admin", .label = "Other" }, "other label");
    expectNotFound({ .itemClass = KeychainItemClass::Certificate }, "other class");
}

TEST_F(KeychainTest, UpdateChangesOnlyTheGivenAttributesOfMatchingItems)
{
    addItems({ passwordItem("UserData", "keychain-admin", "old"), passwordItem("UserData", "keychain-guest", "guest") });

    // The query matches on the label as well, while the change carries data alone; the
    // accessibility and label read back below must therefore be the ones passwordItem gave.
    ASSERT_TRUE(keychain.update(
        { .service = "UserData", .account = "keychain-admin", .label = "UserData" }, { .data = bytes("new") }));
    auto admin = keychain.copyMatching(queryFor("UserData", "keychain-admin"));
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->data, bytes("new"));
    EXPECT_EQ(admin->accessibility, "afterFirstUnlock");
    EXPECT_EQ(admin->label, "UserData");

    // The second update gives no data, and the item must keep "new" from the first one instead of
    // losing it or going back to "old".
    ASSERT_TRUE(keychain.update(queryFor("UserData", "keychain-admin"), { .accessibility = "always" }));
    EXPECT_EQ(keychain.copyMatching(queryFor("UserData", "keychain-admin"))->data, bytes("new"));
    EXPECT_EQ(keychain.copyMatching(queryFor("UserData", "keychain-guest"))->data, bytes("guest"));
}

TEST_F(KeychainTest, AQueryWithoutAccountReachesEveryItemOfTheService)
{
    addItems({ passwordItem("UserData", "keychain-1", "1"), passwordItem("Other", "keychain-2", "2"),
        passwordItem("UserData", "keychain-3", "3"), passwordItem("UserData", "keychain-4", "4") });
    KeychainQuery userData { .service = "UserData" };

    // An error becomes an empty list of accounts, so a failed copy shows up as a mismatch with the
    // expected names rather than as a bad access.
    auto accountsOf = [](const KeychainResult<std::vector<KeychainItem>>& items) {
        std::vector<std::string> accounts;
        for (auto& item : items.value_or(std::vector<KeychainItem> {}))
            accounts.push_back(item.account);
        return accounts;
    };
    // The item keychain-2 lies between the matches but belongs to another service, so it is
    // skipped and the rest keep the order of adding. With a limit of 2 the list stops after
    // keychain-3, and a single copy gives the first match.
    EXPECT_EQ(accountsOf(keychain.copyAllMatching(userData)),
        (std::vector<std::string> { "keychain-1", "keychain-3", "keychain-4" }));
    EXPECT_EQ(accountsOf(keychain.copyAllMatching(userData, 2)), (std::vector<std::string> { "keychain-1", "keychain-3" }));
    EXPECT_EQ(keychain.copyMatching(userData)->account, "keychain-1");

    // One delete removes all three matches. The empty query on a newly opened keychain then lists
    // whatever is left on disk, which is keychain-2 alone.
    ASSERT_TRUE(keychain.deleteMatching(userData));
    EXPECT_EQ(accountsOf(Keychain(folder.path()).copyAllMatching({})), (std::vector<std::string> { "keychain-2" }));
}

TEST_F(KeychainTest, NothingOfAnItemIsStoredInTheClear)
{
    addItems({ passwordItem("SecretService", "secret-account", "correct horse battery staple") });
    ASSERT_TRUE(keychain.update(queryFor("SecretService", "secret-account"), { .data = bytes("another secret") }));

    auto file = vu::test::readFile(keychain.itemsFile());
    // An empty file would pass every search below without proving anything.
    ASSERT_FALSE(file.empty());
    // The names and the accessibility are searched for as well as the secrets. "correct horse" was
    // replaced by the update, so it must not linger from the first save either.
    for (auto* clearText : { "correct horse", "another secret", "SecretService", "secret-account", "afterFirstUnlock" })
        EXPECT_EQ(file.find(clearText), std::string::npos) << clearText;
}

TEST_F(KeychainTest, EveryWriteUsesAFreshNonce)
{
    addItems({ passwordItem("UserData", "keychain-admin", "same") });
    auto first = vu::test::readFile(keychain.itemsFile());
    // Writes the same data again, so the content is equal and a difference between the two files
    // comes from the encryption alone.
    ASSERT_TRUE(keychain.update(queryFor("UserData", "keychain-admin"), { .data = bytes("same") }));
    auto second = vu::test::readFile(keychain.itemsFile());

    ASSERT_EQ(first.size(), second.size());
    // The header (magic and version, 12 bytes) stays; the 12-byte nonce after it must not.
    EXPECT_EQ(first.substr(0, 12), second.substr(0, 12));
    EXPECT_NE(first.substr(12, 12), second.substr(12, 12));
}

TEST_F(KeychainTest, ItemsAndKeyFilesAreReadableByTheOwnerOnly)
{
    addItems({ passwordItem("UserData", "keychain-admin", "secret") });
    // Deleting the only item makes a second save, and the items file is expected to remain with
    // the same permissions as after the first.
    ASSERT_TRUE(keychain.deleteMatching(queryFor("UserData", "keychain-admin")));

    for (auto& file : { keychain.itemsFile(), keychain.keyFile() }) {
        // The mask keeps the set-id and sticky bits along with the read, write and execute ones. A
        // missing file reports perms::unknown, which does not equal owner read and write after
        // masking, so it fails too.
        auto permissions = fs::status(file).permissions() & fs::perms::mask;
        EXPECT_EQ(permissions, fs::perms::owner_read | fs::perms::owner_write) << file;
    }
    EXPECT_EQ(fs::file_size(keychain.keyFile()), 32u);
}

// Every way the stored file or its key can go bad: an error, never an empty keychain, and
// the file stays byte for byte as it was so that nothing stored is lost.
struct DamageCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; they reach
    // the files through the keychain's paths.
    void (*damage)(const Keychain&);
    // The one status that all five calls have to give for this damage.
    KeychainStatus expected;
};

// Takes the whole file through change and writes the result back in place, past the keychain, so
// the keychain object learns nothing of it.
void rewriteItemsFile(const Keychain& keychain, std::string (*change)(std::string))
{
    ASSERT_TRUE(vu::test::writeFile(keychain.itemsFile(), change(vu::test::readFile(keychain.itemsFile()))));
}

// Flipping the lowest bit always gives a different byte, such as 0x41 to 0x40, and keeps the
// length. An index beyond the end makes at() throw.
std::string flipByte(std::string file, std::size_t index)
{
    file.at(index) ^= 0x01;
    return file;
}

TEST_F(KeychainTest, ADamagedFileOrWrongKeyIsAnErrorAndTheFileIsKept)
{
    // The offsets follow the layout of a 12-byte header, a 12-byte nonce and then the ciphertext
    // with its tag at the end. Bytes 0 and 11 lie in the header and give DecodeFailed, as does a
    // file too short to hold one. Byte 14 lies in the nonce and byte 30 in the ciphertext, where
    // only decryption notices the change, hence AuthFailed. A wrong, short or lost key gives
    // AuthFailed as well.
    const DamageCase cases[] = {
        { "empty file", [](auto& k) { rewriteItemsFile(k, [](std::string) { return std::string(); }); },
            KeychainStatus::DecodeFailed },
        { "cut inside the header",
            [](auto& k) { rewriteItemsFile(k, [](std::string f) { return f.substr(0, 6); }); },
            KeychainStatus::DecodeFailed },
        { "last byte cut off",
            [](auto& k) { rewriteItemsFile(k, [](std::string f) { return f.substr(0, f.size() - 1); }); },
            KeychainStatus::AuthFailed },
        { "magic changed", [](auto& k) { rewriteItemsFile(k, [](std::string f) { return flipByte(f, 0); }); },
            KeychainStatus::DecodeFailed },
        { "unknown version", [](auto& k) { rewriteItemsFile(k, [](std::string f) { return flipByte(f, 11); }); },
            KeychainStatus::DecodeFailed },
        { "nonce changed", [](auto& k) { rewriteItemsFile(k, [](std::string f) { return flipByte(f, 14); }); },
            KeychainStatus::AuthFailed },
        { "ciphertext changed", [](auto& k) { rewriteItemsFile(k, [](std::string f) { return flipByte(f, 30); }); },
            KeychainStatus::AuthFailed },
        { "tag changed",
            [](auto& k) { rewriteItemsFile(k, [](std::string f) { return flipByte(f, f.size() - 1); }); },
            KeychainStatus::AuthFailed },
        { "another key", [](auto& k) { ASSERT_TRUE(vu::test::writeFile(k.keyFile(), std::string(32, 'k'))); },
            KeychainStatus::AuthFailed },
        { "key file cut short",
            [](auto& k) { ASSERT_TRUE(vu::test::writeFile(k.keyFile(), vu::test::readFile(k.keyFile()).substr(1))); },
            KeychainStatus::AuthFailed },
        { "key file lost", [](auto& k) { fs::remove(k.keyFile()); }, KeychainStatus::AuthFailed },
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A folder for each case, so one damage cannot carry over into the next.
        TemporaryFolder caseFolder { "vu-keychain" };
        Keychain damaged(caseFolder.path());
        ASSERT_TRUE(damaged.add(passwordItem("UserData", "keychain-admin", "secret")));
        testCase.damage(damaged);
        // Taken after the damage and before the calls: the damaged bytes are what must survive.
        // hadKey is false only for the lost key.
        auto stored = vu::test::readFile(damaged.itemsFile());
        bool hadKey = fs::exists(damaged.keyFile());

        EXPECT_EQ(statusOf(damaged.copyMatching(queryFor("UserData", "keychain-admin"))), testCase.expected);
        EXPECT_EQ(statusOf(damaged.copyAllMatching({})), testCase.expected);
        // The account is new, so without the damage this add would succeed and replace the file.
        EXPECT_EQ(statusOf(damaged.add(passwordItem("UserData", "keychain-guest", "x"))), testCase.expected);
        EXPECT_EQ(statusOf(damaged.update(queryFor("UserData", "keychain-admin"), { .data = bytes("x") })),
            testCase.expected);
        EXPECT_EQ(statusOf(damaged.deleteMatching({})), testCase.expected);

        EXPECT_EQ(vu::test::readFile(damaged.itemsFile()), stored);
        // A key made here could not decrypt the file that was stored under the lost one.
        EXPECT_EQ(fs::exists(damaged.keyFile()), hadKey) << "no new key over a lost one";
    }
}

TEST(KeychainStandard, LivesInTheFolderLastSet)
{
    TemporaryFolder first { "vu-keychain" };
    TemporaryFolder second { "vu-keychain" };

    // The folder is static state of Keychain, so standard() is called again after each change of
    // it and must follow the newest value.
    Keychain::setStandardFolder(first.path());
    ASSERT_TRUE(Keychain::standard().add(passwordItem("UserData", "keychain-admin", "secret")));
    EXPECT_TRUE(fs::exists(first / Keychain::kItemsFileName));

    Keychain::setStandardFolder(second.path());
    // The item was saved in the first folder, so finding it here would mean that the old folder is
    // still in use.
    EXPECT_EQ(statusOf(Keychain::standard().copyMatching(queryFor("UserData", "keychain-admin"))),
        KeychainStatus::ItemNotFound);
    EXPECT_EQ(Keychain::standard().itemsFile(), second / Keychain::kItemsFileName);
}

} // namespace
} // namespace platform
