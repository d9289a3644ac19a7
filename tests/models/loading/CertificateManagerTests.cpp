/*
 * Exercises CertificateManager, a per-user collection whose items are dictionaries with a name, a
 * type, an id and optionally a domain. The tests import certificate files, look them up by host or
 * passphrase, convert older keychain lists and run the add action through a fake picker. State
 * outlives a manager in the shared keychain, so a second make() after flush() shows what was
 * really stored.
 */
#include "models/loading/CertificateManager.h"

#include "foundation/net/Keychain.h"
#include "models/loading/DocumentPicking.h"
#include "LoadingTestSupport.h"
#include "platform/net/support/TestCertificates.h"
#include "support/Bytes.h"

namespace vu {
namespace {

class CertificateManagerTest : public test::LoadingTest {
protected:
    // Each call builds a new collection for the same user and folder, so it starts from what an
    // earlier one has stored.
    std::unique_ptr<CertificateManager> make() { return ItemsCollection::create<CertificateManager>(&user(), userFolder()); }
    std::string text(const platform::Dictionary& item, std::string_view key) { return *platform::find(item, key)->string(); }
    std::int64_t type(const platform::Dictionary& item) { return platform::find(item, "type")->integerValue(); }

    // The folder is declared before the kit because members are initialized in declaration order
    // and the kit is created with the folder's path.
    test::TemporaryFolder m_kitFolder;
    test::TestCertificates m_kit { m_kitFolder.path() };
};

TEST_F(CertificateManagerTest, ImportsFilesByTheirExtension)
{
    auto manager = make();
    auto archive = test::bytes(m_kit.clientPKCS12);
    auto der = test::bytes(test::derFromPEM(m_kit.caPEM));
    EXPECT_TRUE(manager->importCertificate(archive, "Work.P12"));
    EXPECT_TRUE(manager->importCertificate(der, "root.cer"));
    EXPECT_TRUE(manager->importCertificate(test::bytes(m_kit.caPEM), "ca.pem"));
    EXPECT_TRUE(manager->importCertificate(archive, "my.cert.pfx"));
    // Without an extension the kind of file cannot be told, so even a sound archive is refused.
    // Refused imports add no item, which is why the count below is 4 after seven calls.
    EXPECT_FALSE(manager->importCertificate(archive, "certificate"));
    EXPECT_FALSE(manager->importCertificate(std::nullopt, "a.cer"));
    EXPECT_FALSE(manager->importCertificate(test::bytes("not a certificate"), "fake.der")) << "refused: no certificate";
    ASSERT_EQ(manager->count(), 4);
    struct Expected {
        const char* name;
        int type;
    };
    // Type 0 is a client archive (.p12, .pfx) and type 1 a server certificate (.cer, .pem). The
    // name loses only its last extension, so my.cert.pfx becomes my.cert, and the upper-case P12
    // is recognized as well.
    const Expected expected[] = { { "Work", 0 }, { "root", 1 }, { "ca", 1 }, { "my.cert", 0 } };
    for (int index = 0; index < 4; ++index) {
        auto item = *manager->item(index);
        EXPECT_EQ(text(item, "name"), expected[index].name);
        EXPECT_EQ(type(item), expected[index].type);
        EXPECT_EQ(text(item, "id").size(), 36u);
        EXPECT_FALSE(platform::find(item, "domain"));
    }
    EXPECT_TRUE(CertificateManager::isCertificateFile("a/B.PFX"));
    // This check is narrower than the import: ca.pem was imported above, yet a .pem path does not
    // count here. In a/cer the letters are the file name, not an extension.
    EXPECT_FALSE(CertificateManager::isCertificateFile("a/b.pem"));
    EXPECT_FALSE(CertificateManager::isCertificateFile("a/cer"));

    // Kept in the user's keychain dictionary, never in a plain file.
    manager->flush();
    EXPECT_EQ(make()->count(), 4);
    auto stored = Keychain::shared().userData(user().id());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(platform::find(*stored, "certificates"));
}

TEST_F(CertificateManagerTest, FindsTheServerCertificateOfAHostExactly)
{
    auto manager = make();
    ASSERT_TRUE(manager->importCertificate(test::bytes(test::derFromPEM(m_kit.caPEM)), "root.cer"));
    // This is a copy of the item, so the domain reaches the collection only through replaceItem().
    auto item = *manager->item(0);
    item.insert_or_assign("domain", "intranet.example");
    manager->replaceItem(0, item, false, false);
    EXPECT_TRUE(manager->certificateForDomain("intranet.example"));
    EXPECT_FALSE(manager->certificateForDomain("www.intranet.example"));
    EXPECT_FALSE(manager->certificateForDomain("Intranet.example"));
}

TEST_F(CertificateManagerTest, OffersTheClientCertificatesThePassphraseOpens)
{
    auto manager = make();
    auto other = test::makeTestCertificate({});
    ASSERT_TRUE(manager->importCertificate(test::bytes(m_kit.clientPKCS12), "Work.p12"));
    ASSERT_TRUE(manager->importCertificate(test::bytes(test::derFromPEM(m_kit.caPEM)), "root.cer"));
    // When no archive opens, the result is an empty optional and not an empty list.
    EXPECT_FALSE(manager->clientCertificates("wrong"));
    EXPECT_FALSE(manager->clientCertificates(""));
    auto opened = manager->clientCertificates(test::TestCertificates::kClientPassphrase);
    ASSERT_TRUE(opened);
    // The server certificate is in the collection too but is left out of the client list.
    ASSERT_EQ(opened->size(), 1u);
    EXPECT_EQ(text(opened->front(), "name"), "Work");
    // A damaged archive opens with nothing.
    auto damaged = test::bytes(m_kit.clientPKCS12);
    // Half an archive can still be imported, unlike the fake .der above, so a bad .p12 shows only
    // when it is opened. It must not keep the intact archive from being offered.
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(manager->importCertificate(damaged, "Broken.p12"));
    EXPECT_EQ(manager->clientCertificates(test::TestCertificates::kClientPassphrase)->size(), 1u);
}

TEST_F(CertificateManagerTest, MigratesTheTwoOldKeychainLists)
{
    auto& keychain = Keychain::shared();
    auto archive = test::bytes(m_kit.clientPKCS12);
    // An entry without data is dropped, so three old entries become two items. The single byte x
    // is no certificate and is carried over all the same: migration does not check the content.
    keychain.setUserDataValue(platform::Array { platform::Dictionary { { "file", "root.cer" }, { "data", test::bytes("x") } },
                                  platform::Dictionary { { "file", "no-data" } } },
        CertificateManager::kLegacyServerKey, user().id());
    keychain.setUserDataValue(platform::Array { platform::Dictionary { { "file", "Work.p12" }, { "data", archive } } },
        CertificateManager::kLegacyClientKey, user().id());
    // Creating the collection runs the migration, so both old lists have to be in the keychain by
    // now.
    auto manager = make();
    ASSERT_EQ(manager->count(), 2);
    // Migrated items take the file name as their id, where imported ones get a 36-character id.
    // Server certificates come before client ones.
    EXPECT_EQ(text(*manager->item(0), "id"), "root.cer");
    EXPECT_EQ(type(*manager->item(0)), 1);
    EXPECT_EQ(type(*manager->item(1)), 0);
    EXPECT_TRUE(manager->clientCertificates(test::TestCertificates::kClientPassphrase));
    // The new list is in the keychain without a call to flush(), and with both old keys gone there
    // is nothing left to migrate a second time.
    auto stored = *keychain.userData(user().id());
    EXPECT_FALSE(platform::find(stored, CertificateManager::kLegacyServerKey));
    EXPECT_FALSE(platform::find(stored, CertificateManager::kLegacyClientKey));
    EXPECT_EQ(platform::find(stored, "certificates")->array()->size(), 2u);
}

// Keeps the handler instead of calling it, so a test decides when the user's choice arrives and
// can destroy the collection before that.
class FakePicker final : public DocumentPicking {
public:
    std::vector<std::string> types;
    ResultHandler handler;
    void pickDocuments(std::vector<std::string> typeIdentifiers, bool, ResultHandler result) override
    {
        types = std::move(typeIdentifiers);
        handler = std::move(result);
    }
};

TEST_F(CertificateManagerTest, TheAddActionImportsThePickedCertificateFiles)
{
    FakePicker picker;
    DocumentPicking::setShared(&picker);
    auto manager = make();
    std::optional<int> added;
    manager->performAddAction(std::nullopt, {}, [&](std::optional<int> index) { added = index; });
    ASSERT_TRUE(picker.handler);
    EXPECT_EQ(picker.types.size(), 2u);
    ASSERT_TRUE(test::writeFile(m_kitFolder / "Work.p12", m_kit.clientPKCS12));
    ASSERT_TRUE(test::writeFile(m_kitFolder / "notes.txt", "x"));
    // Of the three picks only Work.p12 counts: notes.txt has no certificate extension and
    // missing.cer does not exist. The completion receives the index of the imported item.
    picker.handler(std::vector<std::filesystem::path> { m_kitFolder / "Work.p12", m_kitFolder / "notes.txt",
        m_kitFolder / "missing.cer" });
    EXPECT_EQ(manager->count(), 1);
    EXPECT_EQ(added, 0);

    // A collection that went away meanwhile imports nothing.
    added.reset();
    manager->performAddAction(std::nullopt, {}, [&](std::optional<int> index) { added = index; });
    // Stores the first import before the manager goes away; the count at the end reads it back.
    manager->flush();
    manager.reset();
    picker.handler(std::vector<std::filesystem::path> { m_kitFolder / "Work.p12" });
    // added was cleared above, so this 0 comes from the second completion, which still runs
    // although nothing was imported.
    EXPECT_EQ(added, 0);
    EXPECT_EQ(make()->count(), 1);
    // The shared picker is a plain pointer to a local object and must be cleared before that
    // object is destroyed.
    DocumentPicking::setShared(nullptr);
}

} // namespace
} // namespace vu
