/*
 * Checks how stored password credentials are turned into an array of dictionaries and read back
 * into a URLCredentialStorage. The export test fills a storage step by step and looks at the keys
 * and values that come out, while the import test feeds in a handwritten array and looks at what
 * the storage then holds. Both build a storage object of their own and compare it through small
 * helpers for a site space, a proxy space and one dictionary of a list. The order of the exported
 * list matters, as entries are picked by index.
 */
#include "models/loading/CredentialLists.h"

#include "LoadingTestSupport.h"
#include "platform/net/URLCredentialStorage.h"
#include "platform/security/Certificate.h"
#include "platform/net/support/TestCertificates.h"

namespace vu {
namespace {

using platform::URLCredential;
using platform::URLCredentialPersistence;
using platform::URLProtectionSpace;

// Passing std::nullopt gives a space without a realm, which is how the first test gets an entry
// whose "realm" key is missing.
URLProtectionSpace site(std::optional<std::string> realm = "Members")
{
    return URLProtectionSpace("a.example", 443, "https", std::move(realm), platform::kURLAuthenticationMethodHTTPBasic);
}

URLProtectionSpace proxySpace()
{
    return URLProtectionSpace::proxy("proxy.example", 3128, "http", "Proxy", platform::kURLAuthenticationMethodHTTPBasic);
}

// The index must be in range and the element must be a dictionary, as neither is checked here.
const platform::Dictionary& entry(const platform::Array& list, std::size_t index) { return *list[index].dictionary(); }

class CredentialListsTest : public test::LoadingTest { };

TEST_F(CredentialListsTest, ExportsOnlyPasswordEntriesWithTheirKeys)
{
    platform::URLCredentialStorage storage;
    // With nothing to export the result is an empty optional, not an empty array.
    EXPECT_FALSE(exportStoredCredentials(storage));

    test::TemporaryFolder folder;
    test::TestCertificates kit(folder.path());
    auto certificate = *platform::Certificate::fromPEM(kit.clientPEM);
    // This space puts something into the storage that has no password, so the next check shows
    // that the empty result depends on what can be exported and not on whether the storage is
    // empty.
    URLProtectionSpace clientSpace("c.example", 443, "https", std::nullopt, platform::kURLAuthenticationMethodClientCertificate);
    storage.setCredential(URLCredential(platform::Identity(certificate, platform::Data { 1 }), { certificate },
                              URLCredentialPersistence::ForSession),
        clientSpace);
    EXPECT_FALSE(exportStoredCredentials(storage)) << "a client-certificate space exports nothing";

    storage.setCredential(URLCredential("ann", "secret", URLCredentialPersistence::Permanent), site(std::nullopt));
    storage.setCredential(URLCredential("bob", "pw", URLCredentialPersistence::ForSession), proxySpace());
    auto list = exportStoredCredentials(storage);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    auto& first = entry(*list, 0);
    EXPECT_EQ(*platform::find(first, "host")->string(), "a.example");
    EXPECT_EQ(platform::find(first, "port")->integerValue(), 443);
    EXPECT_EQ(*platform::find(first, "protocol")->string(), "https");
    // A missing realm leaves its key out altogether, whereas isProxy is written even when it is
    // false.
    EXPECT_FALSE(platform::find(first, "realm"));
    EXPECT_FALSE(platform::find(first, "isProxy")->boolValue());
    auto& credentials = *platform::find(first, "credentials")->array();
    ASSERT_EQ(credentials.size(), 1u);
    EXPECT_EQ(*platform::find(entry(credentials, 0), "name")->string(), "ann");
    EXPECT_EQ(*platform::find(entry(credentials, 0), "password")->string(), "secret");
    // The persistence is stored as a number, and Permanent comes out as 2.
    EXPECT_EQ(platform::find(entry(credentials, 0), "persistence")->integerValue(), 2);
    auto& proxy = entry(*list, 1);
    EXPECT_TRUE(platform::find(proxy, "isProxy")->boolValue());
    EXPECT_EQ(*platform::find(proxy, "proxyType")->string(), "http");

    // With true, credentials kept just for the session are left out. Bob's is one of them, so the
    // proxy entry stays at index 1 but its credentials array is empty.
    auto persistent = exportStoredCredentials(storage, true);
    ASSERT_TRUE(persistent);
    EXPECT_TRUE(platform::find(entry(*persistent, 1), "credentials")->array()->empty());
}

TEST_F(CredentialListsTest, ImportReplacesThePasswordEntriesAndSkipsMalformedOnes)
{
    platform::URLCredentialStorage storage;
    // The old credential sits in a space with the realm "Members" while the imported site has
    // none, so finding one space without a realm afterwards proves that the old entry went.
    storage.setCredential(URLCredential("old", "x", URLCredentialPersistence::ForSession), site());
    // One well-formed credential, "dee", stands among broken ones: "ann" has persistence -1, "bob"
    // has it as text and "cid" has no password. Of the other elements, the proxy's credential
    // lacks a persistence, one dictionary lacks a host and the last is no dictionary.
    platform::Array list {
        platform::Dictionary { { "host", "a.example" }, { "port", 443 }, { "protocol", "https" },
            { "authenticationMethod", platform::kURLAuthenticationMethodHTTPBasic }, { "isProxy", false },
            { "credentials",
                platform::Array { platform::Dictionary { { "name", "ann" }, { "password", "1" }, { "persistence", -1 } },
                    platform::Dictionary { { "name", "bob" }, { "password", "2" }, { "persistence", "2" } },
                    platform::Dictionary { { "name", "cid" } },
                    platform::Dictionary { { "name", "dee" }, { "password", "4" }, { "persistence", 1 } } } } },
        platform::Dictionary { { "host", "proxy.example" }, { "port", 3128 }, { "isProxy", true },
            { "credentials", platform::Array { platform::Dictionary { { "name", "p" }, { "password", "q" } } } } },
        platform::Dictionary { { "port", 1 } },
        platform::Value("not a space"),
    };
    importStoredCredentials(platform::Value(list), storage);
    auto all = storage.allCredentials();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].first.realm());
    std::vector<std::string> names;
    for (auto& credential : all[0].second)
        names.push_back(*credential.user());
    // Persistence 0 is not kept by a storage; only "dee" asked for the session.
    EXPECT_EQ(names, std::vector<std::string> { "dee" });
    // An imported credential is stored without becoming the default of its space.
    EXPECT_FALSE(storage.defaultCredentialForProtectionSpace(all[0].first));

    // A value that is not an array still clears the password entries: "dee" is gone and there is
    // nothing left to export.
    importStoredCredentials(platform::Value("broken"), storage);
    EXPECT_FALSE(exportStoredCredentials(storage));
}

} // namespace
} // namespace vu
