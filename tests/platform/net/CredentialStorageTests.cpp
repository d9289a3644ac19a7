#include "platform/net/URLCredentialStorage.h"
#include "platform/security/Keychain.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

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
    storage.setCredential(URLCredential("ann", "new", URLCredentialPersistence::ForSession), space("a.org"));
    storage.setCredential(URLCredential("nobody", "x", URLCredentialPersistence::None), space("a.org"));
    auto stored = storage.credentialsForProtectionSpace(space("a.org"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].password(), "new");
    EXPECT_FALSE(storage.defaultCredentialForProtectionSpace(space("a.org")));

    storage.setDefaultCredential(stored[1], space("a.org"));
    EXPECT_EQ(storage.defaultCredentialForProtectionSpace(space("a.org"))->user(), "bob");
    EXPECT_TRUE(storage.credentialsForProtectionSpace(space("a.org", "Other")).empty());
    EXPECT_TRUE(storage.credentialsForProtectionSpace(space("A.ORG")).size() == 2) << "hosts compare without case";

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
        URLCredentialStorage bob(keychain, "user-bob");
        bob.setCredential(URLCredential("bob", "other", URLCredentialPersistence::Permanent), space("a.org"));
    }
    URLCredentialStorage ann(keychain, "user-ann");
    EXPECT_FALSE(ann.loadError());
    ASSERT_EQ(ann.allCredentials().size(), 1u);
    auto credential = ann.defaultCredentialForProtectionSpace(space("a.org"));
    ASSERT_TRUE(credential);
    EXPECT_EQ(credential->password(), "s3cret-password");
    EXPECT_EQ(credential->persistence(), URLCredentialPersistence::Permanent);
    EXPECT_EQ(URLCredentialStorage(keychain, "user-bob").credentialsForProtectionSpace(space("a.org")).front().user(), "bob");

    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(vu::test::readFile(entry.path()).find("s3cret-password"), std::string::npos) << entry.path();
}
