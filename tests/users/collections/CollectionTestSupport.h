/*
 * Gives the collection tests a configurable collection, small builders for property lists, and a
 * fixture with a private data root. A test fills in the Hooks it cares about, gets a collection
 * from the fixture's makeCollection, and then looks at its items, its recorded hook calls or the
 * files in the user's folder. The manual clock decides when delayed work runs. Storage, keychain
 * and resource bundle are shared settings, so the fixture has to set them before it creates the
 * user.
 */
#pragma once

#include "users/collections/ItemsCollection.h"
#include "foundation/net/Keychain.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "support/Settle.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"
#include "users/User.h"

#include <gtest/gtest.h>

namespace vu::test {

// A collection whose hooks a test sets, counting the hooks that run.
class TestCollection : public ItemsCollection {
public:
    // The defaults describe a plain collection kept in "test.plist": no keychain, no iCloud, no
    // backups and no worker. A test names just the fields it changes.
    struct Hooks {
        std::optional<std::string> storageFileName { "test.plist" };
        std::optional<std::string> keychainKey;
        std::optional<std::string> legacyStorageName;
        std::optional<std::string> defaultsResourceName;
        std::optional<std::string> iCloudFileName;
        iCloudSyncModeType syncMode { iCloudSyncModeType::off };
        bool keepsUserBackups { false };
        bool filtersAreDuplicates { false };
        bool savesOnAWorker { false };
        bool loadsOnAWorker { false };
    };

    // The base constructor runs before m_hooks exists, and virtual calls made there do not reach
    // the overrides below. Work that depends on the hooks has to wait until construction is over.
    TestCollection(User* user, std::optional<std::filesystem::path> folder, Hooks hooks)
        : ItemsCollection(user, std::move(folder))
        , m_hooks(std::move(hooks))
    {
    }

    std::optional<std::string> storageFileName() const override { return m_hooks.storageFileName; }
    std::optional<std::string> keychainKey() const override { return m_hooks.keychainKey; }
    std::optional<std::string> legacyStorageName() const override { return m_hooks.legacyStorageName; }
    std::optional<std::string> defaultsResourceName() const override { return m_hooks.defaultsResourceName; }
    std::optional<std::string> iCloudFileName() const override { return m_hooks.iCloudFileName; }
    iCloudSyncModeType iCloudSyncMode() const override { return m_hooks.syncMode; }
    bool keepsUserBackups() const override { return m_hooks.keepsUserBackups; }
    bool savesOnAWorker() const override { return m_hooks.savesOnAWorker; }
    bool loadsOnAWorker() const override { return m_hooks.loadsOnAWorker; }
    // A record is a duplicate only if the hook is switched on and its "filter" is text that a
    // stored record already has. A match at position 0 counts too.
    bool containsItem(const platform::Dictionary& record) const override
    {
        auto* filter = platform::find(record, "filter");
        return m_hooks.filtersAreDuplicates && filter && filter->string() && indexOfFilter(*filter->string());
    }
    // Recorded in order, so a test can tell a load that found data from one that found none.
    void didLoad() override { events.push_back("didLoad"); }
    void didLoadEmpty() override { events.push_back("didLoadEmpty"); }
    void didSave() override { ++saveCount; }
    // Keeps a copy, so the record can still be compared after the collection has dropped it.
    void willRemoveItem(const platform::Dictionary& record) override { removed.push_back(record); }

    std::vector<std::string> events;
    std::vector<platform::Dictionary> removed;
    int saveCount { 0 };

private:
    Hooks m_hooks;
};

inline platform::Dictionary record(std::string_view key, platform::Value value)
{
    return platform::Dictionary { { std::string(key), std::move(value) } };
}

inline platform::Array records(std::initializer_list<platform::Dictionary> list)
{
    platform::Array array;
    for (const auto& entry : list)
        array.emplace_back(entry);
    return array;
}

// A record without text under the key yields "-", so the result keeps one entry per record and the
// positions still agree.
inline std::vector<std::string> valuesOf(const ItemsCollection& collection, std::string_view key)
{
    std::vector<std::string> values;
    for (const auto& element : collection.items())
        values.emplace_back(element[key].stringValue("-"));
    return values;
}

// ASSERT_TRUE needs a function returning void, and it leaves only this helper: the test is marked
// as failed but its body goes on.
inline void writePlist(const std::filesystem::path& path, const platform::Value& value)
{
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(path, value));
}

inline std::optional<platform::Value> readPlist(const std::filesystem::path& path)
{
    return PropertyList::read(path);
}

// A temporary data root with a user "u1", the test bundle of factory defaults, a private
// keychain and a manual clock.
class CollectionTest : public ::testing::Test {
protected:
    // The user comes after the storage and keychain are redirected, because its folder is taken
    // from the shared storage. The bundle is registered by address and stays owned by the fixture.
    CollectionTest()
        : m_bundle(vu::test::fixturesDirectory() / "collections")
    {
        StorageManager::resetShared({ .documents = m_root / "Documents", .library = m_root / "Library",
            .caches = m_root / "Library/Caches", .temporary = m_root / "tmp", .appGroupContainer = {} });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        PropertyList::setResourceBundle(&m_bundle);
        m_user = std::make_unique<User>("u1", true, UserType::custom, "Ann");
        m_folder = *m_user->folder();
    }

    // The destructor body runs before the members are destroyed, so the shared pointer is cleared
    // while the bundle still exists.
    ~CollectionTest() override { PropertyList::setResourceBundle(nullptr); }

    // The collection gets a bare pointer to the user and must be gone before the fixture's m_user.
    // A member of a derived fixture is, since derived members are destroyed first.
    std::unique_ptr<TestCollection> makeCollection(TestCollection::Hooks hooks = {})
    {
        return ItemsCollection::create<TestCollection>(m_user.get(), m_folder, std::move(hooks));
    }

    std::filesystem::path file(std::string_view name) const { return m_folder / name; }
    double now() const { return m_clock.now().timeIntervalSinceReferenceDate(); }

    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    platform::Bundle m_bundle;
    std::unique_ptr<User> m_user;
    std::filesystem::path m_folder;
};

} // namespace vu::test
