/*
 * Checks which bookmarks reach the system search index, which user owns that index, and how
 * changes to a bookmark store carry over to it. The fixture builds users with a page tree and the
 * spotlightIndex option on or off, while a recording index takes the place of the system's and
 * keeps both the entries and the requests sent. The owner's id lives in the standard user defaults
 * under kOwnerKey and would outlast a test, so the fixture removes it before and after each one.
 */
#include "BookmarksTestSupport.h"

#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/SpotlightIndexManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace vu::test {

namespace {

    using platform::Value;

    class SpotlightIndexTest : public BookmarksTest {
    protected:
        SpotlightIndexTest()
        {
            platform::UserDefaults::standard().removeObjectForKey(SpotlightIndexManager::kOwnerKey);
        }
        ~SpotlightIndexTest() override
        {
            platform::UserDefaults::standard().removeObjectForKey(SpotlightIndexManager::kOwnerKey);
        }

        // Puts the pages under a single root folder with the id 0, replacing what the store held.
        // The option is set before the items, so that it already holds its value when the store
        // changes.
        User& userWithPages(std::string id, std::vector<platform::Dictionary> pages, bool optionOn = true)
        {
            auto& owner = makeUser(std::move(id));
            owner.settings().setValue(Value(optionOn), "spotlightIndex");
            owner.bookmarks().setItems({ Value(folder("0", "Bookmarks", std::move(pages))) });
            return owner;
        }
        // No value means that the index belongs to nobody.
        std::optional<std::string> owner()
        {
            return platform::UserDefaults::standard().stringForKey(SpotlightIndexManager::kOwnerKey);
        }

        RecordingSearchableIndex m_index;
    };

    TEST_F(SpotlightIndexTest, ThereIsNoIndexWithoutTheSystemsOne)
    {
        EXPECT_TRUE(SpotlightIndexManager::shared());
        // The manager exists only while there is a system index to write to. The recorder is put
        // back afterwards, because the shared pointer is static and not part of the fixture.
        platform::SearchableIndex::setShared(nullptr);
        EXPECT_FALSE(SpotlightIndexManager::shared());
        platform::SearchableIndex::setShared(&m_index);
    }

    TEST_F(SpotlightIndexTest, IndexesEachWebAddressOfTheTreeOnce)
    {
        // A folder with a "rules" entry, even an empty one, keeps its contents out of the index,
        // so hidden.example must not appear.
        auto smart = with(folder("S", "Smart", { bookmark("x", "Hidden", "https://hidden.example/") }), "rules",
            platform::Dictionary {});
        auto& ann = userWithPages("ann",
            { bookmark("a", "A", "https://a.example/"),
                folder("F", "F",
                    { folder("G", "G",
                        { bookmark("a2", "A again", "https://a.example/"),
                            bookmark("h", "Plain", "http://plain.example/") }) }),
                smart, separator("s"), bookmark("f", "File", "file:///tmp/x"),
                bookmark("j", "JS", "javascript:void(0)") });
        SpotlightIndexManager::shared()->indexUser(ann);
        // Six bookmarks leave two addresses: a.example counts once although it occurs at two
        // depths, and the file and javascript addresses are dropped along with the one in the
        // rules folder.
        EXPECT_EQ(m_index.addresses(), (std::vector<std::string> { "https://a.example/", "http://plain.example/" }));
        // For a repeated address the first entry in tree order gives the title, hence "A" and not
        // "A again".
        EXPECT_EQ(m_index.indexed.front().title, "A");
        EXPECT_EQ(m_index.indexed.front().domainIdentifier, platform::Bundle::bundleIdentifier());
        EXPECT_EQ(m_index.indexed.front().contentType, "public.internet-location");
        EXPECT_EQ(owner(), "ann");
    }

    TEST_F(SpotlightIndexTest, TheIndexBelongsToOneUserAtATime)
    {
        auto& ann = userWithPages("ann", { bookmark("a", "A", "https://a.example/") });
        auto& bob = userWithPages("bob", { bookmark("b", "B", "https://b.example/") });
        auto& spotlight = *SpotlightIndexManager::shared();
        spotlight.indexUser(ann);
        // Comparing the number of requests shows more than comparing entries would: sending the
        // same pages again would leave equal entries but a higher count.
        auto requests = m_index.requests.size();
        spotlight.indexUser(ann);
        EXPECT_EQ(m_index.requests.size(), requests) << "the same user again sends nothing";
        spotlight.indexUser(bob);
        EXPECT_EQ(m_index.addresses(), (std::vector<std::string> { "https://b.example/" }));
        EXPECT_EQ(owner(), "bob");
        spotlight.clearIndex(ann);
        EXPECT_EQ(m_index.addresses().size(), 1u) << "ann does not own it";
        spotlight.clearIndex(bob);
        EXPECT_TRUE(m_index.indexed.empty());
        EXPECT_FALSE(owner());

        auto& off = userWithPages("cid", { bookmark("c", "C", "https://c.example/") }, false);
        spotlight.indexUser(ann);
        // Indexing a user whose option is off still has an effect when someone else owns the
        // index: ann's entries and her ownership both go.
        spotlight.indexUser(off);
        EXPECT_TRUE(m_index.indexed.empty()) << "ann's pages are not left for another user";
        EXPECT_FALSE(owner()) << "the index belongs to nobody";
        requests = m_index.requests.size();
        spotlight.indexUser(off);
        EXPECT_EQ(m_index.requests.size(), requests) << "an index that belongs to nobody is left as it is";
    }

    TEST_F(SpotlightIndexTest, AddedAndRemovedBookmarksFollowAtOnce)
    {
        auto& ann = userWithPages("ann", { folder("F", "F", {}) });
        auto& store = ann.bookmarks();
        // Nothing here calls indexUser, so the entry can only come from the change to the store
        // itself.
        store.addItems(bookmark("n", "New", "https://new.example/"), "F", std::nullopt, true);
        EXPECT_EQ(m_index.addresses(), (std::vector<std::string> { "https://new.example/" }));
        store.removeItem(store.findItem("n")->node, "F");
        EXPECT_TRUE(m_index.indexed.empty());
        // The entry is deleted by its address, not by the bookmark's id "n".
        EXPECT_EQ(m_index.requests.back(), "delete https://new.example/");

        ann.settings().setValue(Value(false), "spotlightIndex");
        store.addItems(bookmark("m", "More", "https://more.example/"), "F", std::nullopt, true);
        EXPECT_TRUE(m_index.indexed.empty()) << "the option is off";
    }

} // namespace

} // namespace vu::test
