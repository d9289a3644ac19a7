/*
 * Checks what a collection holds, and what lies in its folder or keychain entry, right after it is
 * made. A test puts the starting state in place first, because loading is done by the time
 * makeCollection returns, then compares items, files and the recorded events. Collections made
 * within one test share the folder, the clock and the keychain user "u1", so a second
 * makeCollection acts like the next start of the program. Together the tests fix the order of
 * sources: stored or legacy records win over the factory defaults, and a source that cannot be
 * read leads to the defaults without being lost.
 */
#include "CollectionTestSupport.h"

namespace vu::test {

using ItemsCollectionLoading = CollectionTest;

TEST_F(ItemsCollectionLoading, NewUserTakesFactoryDefaultsAndWritesThemAtOnce)
{
    auto collection = makeCollection({ .defaultsResourceName = "TestDefaults" });

    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "Factory" });
    // Compared with the whole items and not just the titles, so whatever loading adds to the
    // factory records must be in the file too.
    EXPECT_EQ(readPlist(file("test.plist")), platform::Value(collection->items().toArray()));
    // The clock stands still between the load and this check, so the date can be compared for
    // equality.
    EXPECT_EQ(readPlist(file("test.plist.date")), platform::Value(now()));
    EXPECT_DOUBLE_EQ(collection->lastModification(), now());
    EXPECT_EQ(collection->events, (std::vector<std::string> { "didLoad" }));
}

TEST_F(ItemsCollectionLoading, ReadsStoredRecordsAndTheirDate)
{
    writePlist(file("test.plist"), platform::Value(records({ record("title", "a"), record("title", "b") })));
    writePlist(file("test.plist.date"), platform::Value(1234.5));

    auto collection = makeCollection({ .defaultsResourceName = "TestDefaults" });

    EXPECT_EQ(valuesOf(*collection, "title"), (std::vector<std::string> { "a", "b" }));
    EXPECT_DOUBLE_EQ(collection->lastModification(), 1234.5);
    // Records read from the file need no write back; a save here would risk giving unchanged
    // records a newer date.
    EXPECT_FALSE(collection->hasPendingSave());
}

TEST_F(ItemsCollectionLoading, MissingOrBrokenDateFileMakesTheLocalCopyOldest)
{
    writePlist(file("test.plist"), platform::Value(records({ record("title", "a") })));
    // The collection is a temporary that ends with this statement, so the next one loads afresh. A
    // time of 0 is below any real one, so the local copy loses a comparison by date.
    EXPECT_DOUBLE_EQ(makeCollection()->lastModification(), 0);

    writePlist(file("test.plist.date"), platform::Value("not a number"));
    EXPECT_DOUBLE_EQ(makeCollection()->lastModification(), 0);
}

// A file that exists but does not read as records is the user's only copy: it is kept
// beside the new file instead of being overwritten by the defaults.
TEST_F(ItemsCollectionLoading, UnreadableStorageFileIsKeptAsideBeforeDefaultsLoad)
{
    struct Case {
        const char* name;
        platform::Value stored; // null: write broken bytes
    };
    const Case cases[] = {
        { "broken bytes", platform::Value() },
        { "a dictionary instead of an array", platform::Value(platform::Dictionary { { "title", "x" } }) },
        { "an array of texts", platform::Value(platform::Array { "x" }) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case needs an empty folder: a test.plist.unreadable left by the case before would
        // send this one to the name test.plist.unreadable.2, and the check below would compare the
        // wrong bytes.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        if (testCase.stored.isNull())
            ASSERT_TRUE(writeFile(file("test.plist"), "bplist00 truncated"));
        else
            writePlist(file("test.plist"), testCase.stored);
        // Read back as raw bytes because the kept file must be the same byte for byte, not merely
        // equal once parsed.
        auto original = readFile(file("test.plist"));

        auto collection = makeCollection({ .defaultsResourceName = "TestDefaults" });

        EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "Factory" });
        EXPECT_EQ(readFile(file("test.plist.unreadable")), original);
        EXPECT_EQ(readPlist(file("test.plist")), platform::Value(collection->items().toArray()));
    }
}

TEST_F(ItemsCollectionLoading, SecondUnreadableFileDoesNotReplaceTheFirstKeptOne)
{
    ASSERT_TRUE(writeFile(file("test.plist.unreadable"), "first"));
    ASSERT_TRUE(writeFile(file("test.plist"), "second"));

    // The result is dropped on purpose: loading alone moves the file aside.
    makeCollection();

    EXPECT_EQ(readFile(file("test.plist.unreadable")), "first");
    // With test.plist.unreadable taken, the next name gets the number 2, so both of the user's
    // files survive.
    EXPECT_EQ(readFile(file("test.plist.unreadable.2")), "second");
}

TEST_F(ItemsCollectionLoading, LegacyFileWithChildsIsMigratedAndDeleted)
{
    // The old format is a dictionary with its records under "childs". Defaults are offered as
    // well, so getting r1 and r2 shows that legacy records come first.
    writePlist(file("old.plist"),
        platform::Value(platform::Dictionary {
            { "childs", platform::Value(records({ record("title", "r1"), record("title", "r2") })) } }));

    auto collection = makeCollection({ .legacyStorageName = "old.plist", .defaultsResourceName = "TestDefaults" });

    EXPECT_EQ(valuesOf(*collection, "title"), (std::vector<std::string> { "r1", "r2" }));
    // Deleted because its records now lie in test.plist; a legacy file that gives no records
    // stays, as the next test shows.
    EXPECT_FALSE(std::filesystem::exists(file("old.plist")));
    EXPECT_EQ(readPlist(file("test.plist")), platform::Value(collection->items().toArray()));
}

TEST_F(ItemsCollectionLoading, LegacyFileThatDoesNotConvertStaysAndDefaultsAreUsed)
{
    // The key is there but holds a text, so having "childs" is not enough: its value must be a
    // list of records.
    writePlist(file("old.plist"), platform::Value(platform::Dictionary { { "childs", "nothing" } }));

    auto collection = makeCollection({ .legacyStorageName = "old.plist", .defaultsResourceName = "TestDefaults" });

    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "Factory" });
    EXPECT_TRUE(std::filesystem::exists(file("old.plist")));
}

TEST_F(ItemsCollectionLoading, EmptyLoadCallsDidLoadEmptyAfterDidLoad)
{
    // didLoad comes first even when nothing was found, so code reacting to didLoadEmpty can rely
    // on didLoad having run. A load that finds records reports didLoad alone.
    auto missing = makeCollection({ .defaultsResourceName = "NoSuchResource" });
    EXPECT_EQ(missing->events, (std::vector<std::string> { "didLoad", "didLoadEmpty" }));

    // A resource that exists but cannot be parsed counts as no defaults and leaves an empty
    // collection.
    auto notAList = makeCollection({ .defaultsResourceName = "NotAPropertyList" });
    EXPECT_EQ(notAList->count(), 0);
}

TEST_F(ItemsCollectionLoading, CollectionWithoutStorageLoadsDefaultsAndWritesNothing)
{
    auto collection = makeCollection({ .storageFileName = std::nullopt, .defaultsResourceName = "TestDefaults" });

    EXPECT_EQ(collection->count(), 1);
    // The defaults file takes its name from the storage file or the keychain key; with neither
    // there is no name to build.
    EXPECT_FALSE(collection->defaultsFile());
    EXPECT_FALSE(collection->hasPendingSave());
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
}

TEST_F(ItemsCollectionLoading, KeychainCollectionReadsItsKeyAndMigratesTheLegacyKey)
{
    auto& keychain = Keychain::shared();
    // The keychain holds one dictionary for each user, with an entry for each collection. For a
    // keychain collection the legacy name is therefore a key in that dictionary, not a file.
    keychain.setUserDataValue(platform::Value(records({ record("host", "a") })), "oldforms", "u1");

    auto collection = makeCollection({ .storageFileName = std::nullopt, .keychainKey = "webforms",
        .legacyStorageName = "oldforms" });

    EXPECT_EQ(valuesOf(*collection, "host"), std::vector<std::string> { "a" });
    auto stored = keychain.userData("u1");
    ASSERT_TRUE(stored);
    // Migration moves the records within the user's dictionary: the old key goes and the new one
    // holds them.
    EXPECT_FALSE(platform::find(*stored, "oldforms"));
    EXPECT_EQ((*stored)["webforms"], platform::Value(collection->items().toArray()));
    EXPECT_DOUBLE_EQ(collection->lastModification(), 1.0);

    auto reloaded = makeCollection({ .storageFileName = std::nullopt, .keychainKey = "webforms" });
    EXPECT_EQ(reloaded->items(), collection->items());
    // Records live in the keychain, yet the user's defaults still go to a file in the folder,
    // named after the key.
    EXPECT_EQ(*reloaded->defaultsFile(), file("webforms.defaults"));
}

TEST_F(ItemsCollectionLoading, KeychainCollectionStartsEmptyAndWritesItsKey)
{
    auto collection = makeCollection({ .storageFileName = std::nullopt, .keychainKey = "motion" });

    EXPECT_EQ(collection->count(), 0);
    auto stored = Keychain::shared().userData("u1");
    ASSERT_TRUE(stored);
    // An empty list is written under the key at once, as a new user's file would be.
    EXPECT_EQ((*stored)["motion"], platform::Value(platform::Array {}));
}

TEST_F(ItemsCollectionLoading, ResetTakesTheUsersDefaultsFileThenTheFactoryList)
{
    auto collection = makeCollection({ .defaultsResourceName = "TestDefaults" });
    // setItems arms no save by itself, so the edited record stays in memory and the reset replaces
    // it there.
    collection->setItems(records({ record("title", "edited") }));
    writePlist(file("test.plist.defaults"), platform::Value(records({ record("title", "r1") })));
    m_clock.advance(std::chrono::seconds(10));

    // The user's own test.plist.defaults wins over the factory resource, which is why r1 and not
    // Factory comes back.
    collection->resetToDefaults();
    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "r1" });
    EXPECT_FALSE(collection->hasPendingSave());

    // Without the user's file the same call falls through to the resource.
    std::filesystem::remove(file("test.plist.defaults"));
    collection->resetToDefaults();
    EXPECT_EQ(valuesOf(*collection, "title"), std::vector<std::string> { "Factory" });
    EXPECT_EQ(collection->events.back(), "didLoad");
}

TEST(ItemsCollectionConversion, TakesRecordsOrTheChildsOfAFolder)
{
    // Needs neither a user nor storage: the conversion depends on the value passed in alone.
    vu::ItemsCollection collection(nullptr, std::nullopt);
    auto list = platform::Value(records({ record("title", "a") }));
    EXPECT_EQ(collection.convertStoredValue(list), *list.array());
    // A folder gives the list under "childs" and its own title is dropped. A dictionary without
    // that key, or a null value, gives nothing, which is different from an empty list.
    EXPECT_EQ(collection.convertStoredValue(platform::Value(platform::Dictionary { { "childs", list } })), *list.array());
    EXPECT_FALSE(collection.convertStoredValue(platform::Value(platform::Dictionary { { "title", "a" } })));
    EXPECT_FALSE(collection.convertStoredValue(platform::Value()));
}

} // namespace vu::test
