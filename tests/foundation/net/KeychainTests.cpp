/*
 * Checks how user data is stored as keychain items, one dictionary per user. The store under test
 * writes through a platform keychain in a temporary folder, and the tests look at the result from
 * two sides: through the store for what a caller gets, and through the platform keychain or its
 * file for what was really written. Both sides share m_platform, so an item placed there directly
 * is seen by the store as well.
 */
#include "foundation/net/Keychain.h"

#include "foundation/storage/PropertyList.h"
#include "platform/security/Keychain.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

// The platform keychain, counting the writes that reach it.
class KeychainStoreTest : public ::testing::Test {
protected:
    KeychainStoreTest()
        : m_platform(m_root.path())
        , m_keychain(m_platform)
    {
    }

    // Asks the platform keychain directly, past the store under test. A failed lookup of whatever
    // kind reads as no item.
    std::optional<platform::KeychainItem> item(std::string_view account) const
    {
        platform::KeychainQuery query;
        query.service = "UserData";
        query.account = std::string(account);
        auto found = m_platform.copyMatching(query);
        if (!found)
            return std::nullopt;
        return *found;
    }

    // The keychain file changes on every write; its bytes tell whether one happened.
    std::string fileBytes() const { return readFile(m_platform.itemsFile()); }

    // Members are built in this order, and each needs the one before it: the folder, the platform
    // keychain inside it, then the store on top. Changing the order would use a member before it
    // is built.
    TemporaryFolder m_root;
    platform::Keychain m_platform;
    Keychain m_keychain;
};

TEST_F(KeychainStoreTest, FirstValueCreatesTheItemWithItsAttributesAndID)
{
    m_keychain.setUserDataValue(platform::Value("secret"), "login_password", "u1");

    auto stored = item("keychain-u1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->label, "UserData");
    EXPECT_EQ(stored->accessibility, "afterFirstUnlock");
    // Only the password was passed in. The id entry is added by the store with the first value,
    // and deleteAllUserData later depends on it.
    EXPECT_EQ(m_keychain.userData("u1"),
        (platform::Dictionary { { "login_password", "secret" }, { "id", "u1" } }));
    EXPECT_EQ(m_keychain.loginPassword("u1"), "secret");
    EXPECT_FALSE(m_keychain.userData("u2"));
}

TEST_F(KeychainStoreTest, WritesOnlyWhenTheValueChangedByItsRule)
{
    platform::Value texts(platform::Dictionary { { "user", "ann" }, { "password", "p" } });
    platform::Value list(platform::Array { "a" });
    m_keychain.setUserDataValue(platform::Value("secret"), "login_password", "u1");
    m_keychain.setUserDataValue(texts, "webdav", "u1");
    m_keychain.setUserDataValue(list, "certificates", "u1");

    struct Case {
        const char* name;
        platform::Value value;
        const char* key;
        bool writes;
    };
    // Text and a dictionary of text are compared with the stored value and skipped when equal,
    // while an array is written again even when nothing changed. The rows share one user and run
    // in order, so the new password has to come after the row that expects the old one.
    const Case cases[] = {
        { "same text", platform::Value("secret"), "login_password", false },
        { "same text dictionary", texts, "webdav", false },
        { "removing an absent key", platform::Value(), "absent", false },
        { "same array", list, "certificates", true },
        { "other text", platform::Value("new"), "login_password", true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto before = fileBytes();
        m_keychain.setUserDataValue(testCase.value, testCase.key, "u1");
        EXPECT_EQ(fileBytes() != before, testCase.writes);
    }
}

TEST_F(KeychainStoreTest, RemovingTheLastKeyLeavesOnlyTheID)
{
    m_keychain.setUserDataValue(platform::Value("secret"), "login_password", "u1");
    // An empty value removes the key. The item itself stays, with its id.
    m_keychain.setUserDataValue(platform::Value(), "login_password", "u1");
    EXPECT_EQ(m_keychain.userData("u1"), (platform::Dictionary { { "id", "u1" } }));
}

TEST_F(KeychainStoreTest, LoginPasswordMustBeText)
{
    // A number under the password key is not converted to text; it reads as no password.
    m_keychain.setUserDataValue(platform::Value(1234), "login_password", "u1");
    EXPECT_FALSE(m_keychain.loginPassword("u1"));
}

TEST_F(KeychainStoreTest, UnreadableDictionaryIsKeptBeforeANewOneIsWritten)
{
    // These three bytes give no readable dictionary, so userData finds nothing although the item
    // exists.
    platform::KeychainItem broken { platform::KeychainItemClass::GenericPassword, "UserData", "keychain-u1", "UserData",
        "afterFirstUnlock", platform::Data { 'n', 'o', 't' } };
    ASSERT_TRUE(m_platform.add(broken));
    EXPECT_FALSE(m_keychain.userData("u1"));

    m_keychain.setUserDataValue(platform::Value("secret"), "login_password", "u1");

    EXPECT_EQ(m_keychain.loginPassword("u1"), "secret");
    // The old bytes move unchanged to a second account with the suffix .unreadable, so the new
    // dictionary can take over the usual account without losing them.
    auto kept = item("keychain-u1.unreadable");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data, broken.data);
}

TEST_F(KeychainStoreTest, DeletesUsersThatCarryAnID)
{
    m_keychain.setUserDataValue(platform::Value("a"), "login_password", "u1");
    m_keychain.setUserDataValue(platform::Value("b"), "login_password", "u2");
    // storeUserData writes the dictionary as given and adds no id, unlike setUserDataValue.
    // Deletion goes by that entry, so this user is passed over.
    m_keychain.storeUserData({ { "login_password", "c" } }, "noid");

    m_keychain.deleteAllUserData();
    EXPECT_FALSE(m_keychain.userData("u1"));
    EXPECT_FALSE(m_keychain.userData("u2"));
    EXPECT_TRUE(m_keychain.userData("noid"));

    testing::internal::CaptureStderr();
    // u1 is already gone, so this delete fails. The failure shows up as text on standard error,
    // which is why the capture starts just before it.
    m_keychain.deleteUserData("u1");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("KeyChain Error Delete"), std::string::npos);
}

TEST_F(KeychainStoreTest, DeleteAllUserDataTakesAtMost250InOnePass)
{
    // Each dictionary needs an id, or the pass would skip that user and the count below would no
    // longer measure the limit.
    for (int user = 0; user < 300; ++user)
        m_keychain.storeUserData({ { "id", platform::Value(std::to_string(user)) } }, std::to_string(user));

    m_keychain.deleteAllUserData();

    platform::KeychainQuery query;
    query.service = "UserData";
    auto left = m_platform.copyAllMatching(query);
    ASSERT_TRUE(left);
    // 300 users less the 250 of one pass leaves 50, which would take a further call to remove.
    EXPECT_EQ(left->size(), 50u);
}

} // namespace

} // namespace vu::test
