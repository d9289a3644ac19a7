/*
 * Checks how CollectionIdentifiers::resolve turns a comma-separated key into a list of
 * collections, with an index and a title where the key has the nested form. The fixture registers
 * makers in a Scope, some lending a list that already exists and some building a new one, and the
 * tests resolve keys against a single user. Registrations last as long as the Scope that holds
 * them, which the last test relies on.
 */
#include "foundation/collections/ItemsCollectionUIProtocol.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "models/loading/ProxyExeptionDomainsItemsCollection.h"
#include "models/siterules/TextSizeManager.h"
#include "foundation/storage/StorageManager.h"
#include "platform/runloop/ManualClock.h"
#include "support/TemporaryFolder.h"
#include "users/TestTexts.h"
#include "users/User.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

// A nested list records the index it was made for.
class IndexedList final : public ItemsCollection {
public:
    IndexedList(User& user, int index)
        : ItemsCollection(&user, std::nullopt)
        , index(index)
    {
    }
    // Holds -1 for the fixture's one shared list and 5 for a list made through
    // "#5#UserDefinedFilters".
    int index;
};

class CollectionIdentifiersTest : public ::testing::Test {
protected:
    CollectionIdentifiersTest()
    {
        // The shared storage is pointed at the temporary folder before the user is created, so a
        // user that goes to it finds the test's folder.
        StorageManager::resetShared({ .documents = m_root / "Documents" });
        m_user.emplace("u1", true, UserType::custom, "Ann");
        m_searches = std::make_unique<IndexedList>(*m_user, -1);
        // The maker ignores the user it is given and lends the same object each time; m_searches
        // keeps the ownership.
        m_scope.add("Searches", [this](User&) { return CollectionIdentifiers::borrow(*m_searches); });
        // A user's own list, as the site rules register it, and one made for each screen, as the
        // loading services register theirs.
        m_scope.add("TextSize", [](User& user) { return CollectionIdentifiers::borrow(user.textSizes()); });
        m_scope.add("ProxyExceptions",
            [](User& user) { return std::make_shared<ProxyExeptionDomainsItemsCollection>(user.settings()); });
        m_scope.addNested("UserDefinedFilters",
            [](User& user, int index) { return std::make_shared<IndexedList>(user, index); });
    }

    // Members are destroyed in reverse order: the scope goes before the list its maker refers to,
    // the list before the user it was built with, and the folder last.
    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    BracketedTexts m_texts { m_root / "resources", { "UserDefinedFilters", "StandardFilters", "Searches" } };
    // Optional because it can only be built in the constructor's body, after the storage has been
    // reset.
    std::optional<User> m_user;
    std::unique_ptr<IndexedList> m_searches;
    CollectionIdentifiers::Scope m_scope;
};

TEST_F(CollectionIdentifiersTest, KeysResolveToTheirCollectionsInOrder)
{
    struct Case {
        std::string key;
        std::vector<std::string> identifiers;
        std::optional<int> index;
        std::optional<std::string> title;
    };
    // An unknown part is dropped and the rest still resolves, a repeated part counts twice, and a
    // space belongs to the name, so "Searches, Searches" finds one list. In
    // "#5#UserDefinedFilters" the number becomes the index and the name gives the title, while the
    // identifier keeps the whole text. "#5#StandardFilters" has an index and a title but no list,
    // as no nested maker has that name. Without a number the title alone remains, and "#5" lacks
    // the second mark and gives nothing.
    for (auto& [key, identifiers, index, title] : std::initializer_list<Case> {
             { "Searches", { "Searches" }, std::nullopt, std::nullopt },
             { "Searches,Unknown", { "Searches" }, std::nullopt, std::nullopt },
             { "Unknown", {}, std::nullopt, std::nullopt },
             { "Searches,Searches", { "Searches", "Searches" }, std::nullopt, std::nullopt },
             { "Searches, Searches", { "Searches" }, std::nullopt, std::nullopt },
             { "", {}, std::nullopt, std::nullopt },
             { "#5#UserDefinedFilters", { "#5#UserDefinedFilters" }, 5, "[UserDefinedFilters]" },
             { "#-2#UserDefinedFilters", { "#-2#UserDefinedFilters" }, -2, "[UserDefinedFilters]" },
             { "#x#UserDefinedFilters", {}, std::nullopt, "[UserDefinedFilters]" },
             { "##UserDefinedFilters", {}, std::nullopt, "[UserDefinedFilters]" },
             { "#5#StandardFilters", {}, 5, "[StandardFilters]" },
             { "#5", {}, std::nullopt, std::nullopt },
             { "TextSize,ProxyExceptions", { "TextSize", "ProxyExceptions" }, std::nullopt, std::nullopt },
         }) {
        SCOPED_TRACE(key);
        auto resolved = CollectionIdentifiers::resolve(&*m_user, key);
        std::vector<std::string> found;
        for (auto& storage : resolved.storages) {
            found.push_back(storage.identifier);
            // The section index stays -1 even for a nested key; its number is found in
            // resolved.index instead.
            EXPECT_EQ(storage.sectionIndex, -1);
        }
        EXPECT_EQ(found, identifiers);
        EXPECT_EQ(resolved.index, index);
        EXPECT_EQ(resolved.title, title);
    }
}

TEST_F(CollectionIdentifiersTest, UsersListsAreSharedAndScreenListsAreMadeAnew)
{
    auto twice = CollectionIdentifiers::resolve(&*m_user, "Searches,Searches,TextSize,ProxyExceptions,ProxyExceptions");
    // An assertion rather than an expectation, because the lines below index up to position 4.
    ASSERT_EQ(twice.storages.size(), 5u);
    EXPECT_EQ(twice.storages[0].collection.get(), m_searches.get());
    EXPECT_EQ(twice.storages[1].collection.get(), m_searches.get());
    EXPECT_EQ(twice.storages[2].collection.get(), &m_user->textSizes());
    EXPECT_TRUE(dynamic_cast<ProxyExeptionDomainsItemsCollection*>(twice.storages[3].collection.get()));
    // Both lists are alive in the result at the same time, so different pointers prove two objects
    // and not one address used twice.
    EXPECT_NE(twice.storages[3].collection, twice.storages[4].collection);

    auto nested = CollectionIdentifiers::resolve(&*m_user, "#5#UserDefinedFilters");
    ASSERT_EQ(nested.storages.size(), 1u);
    EXPECT_EQ(dynamic_cast<IndexedList&>(*nested.storages[0].collection).index, 5);
}

TEST_F(CollectionIdentifiersTest, NothingResolvesWithoutAUserOrOnceAMakerIsGone)
{
    EXPECT_TRUE(CollectionIdentifiers::resolve(nullptr, "Searches,TextSize").storages.empty());
    {
        // The inner scope ends with the block and takes "Later" with it, so the same key that gave
        // one list inside gives none afterwards.
        CollectionIdentifiers::Scope scope;
        scope.add("Later", [this](User&) { return CollectionIdentifiers::borrow(*m_searches); });
        EXPECT_EQ(CollectionIdentifiers::resolve(&*m_user, "Later").storages.size(), 1u);
    }
    EXPECT_TRUE(CollectionIdentifiers::resolve(&*m_user, "Later").storages.empty());
}

} // namespace

} // namespace vu::test
