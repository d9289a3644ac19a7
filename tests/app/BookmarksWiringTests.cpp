// The bookmarks, reading list and histories as the app wires them at start: every seam that asks
// for them reaches the user's own stores.

#include "AppWiringTest.h"
#include "ShellFakes.h"

#include "models/addressbar/entry/AddressEntryServices.h"
#include "app/PageStores.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/ReadingList.h"
#include "models/bookmarks/ReadingListServiceAccount.h"
#include "models/bookmarks/SearchHistory.h"
#include "models/bookmarks/SpotlightIndexManager.h"
#include "ui/shell/TabServices.h"
#include "commands/ToolbarItemType.h"
#include "screens/commands/toolbar/FavoritesBar.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/SearchableIndex.h"
#include "platform/ui/CollectionView.h"
#include "users/Settings.h"

#include <chrono>

namespace vu::test {

namespace {

    // Stands in for the system's search index for as long as it lives: the constructor makes it
    // the shared one and the destructor clears that again, so a test declares it before the code
    // that should find it.
    class WiringSearchableIndex final : public platform::SearchableIndex {
    public:
        WiringSearchableIndex() { platform::SearchableIndex::setShared(this); }
        ~WiringSearchableIndex() override { platform::SearchableIndex::setShared(nullptr); }
        bool isIndexingAvailable() const override { return true; }
        void indexItems(std::vector<platform::SearchableItem> items) override
        {
            for (auto& item : items)
                addresses.push_back(item.uniqueIdentifier);
        }
        // Single deletions leave the list as it is, so in these tests an empty list after indexing
        // can only come from deleteAllItems().
        void deleteItems(std::vector<std::string>) override { }
        void deleteAllItems() override { addresses.clear(); }
        std::vector<std::string> addresses;
    };

    // An account that is always logged in and writes additions and syncs to calls in their order;
    // read marks and deletions leave no entry there.
    class WiringServiceAccount final : public ReadingListServiceAccount {
    public:
        bool isLoggedIn() const override { return true; }
        void setItemRead(std::string_view, bool) override { }
        void deleteItem(std::string_view) override { }
        void addItem(std::string_view url, std::string_view) override { calls.push_back("add " + std::string(url)); }
        void sync(bool) override { calls.push_back("sync"); }
        std::vector<std::string> calls;
    };

    class BookmarksWiringTest : public AppWiringTest {
    protected:
        BookmarksWiringTest()
        {
            // The standard defaults are shared by the whole process, so an owner left by an
            // earlier test is removed before the test and again after it.
            platform::UserDefaults::standard().removeObjectForKey(SpotlightIndexManager::kOwnerKey);
        }
        ~BookmarksWiringTest() override
        {
            // The lookup is global and would otherwise outlast the test, along with its reference
            // to the test's local account.
            ReadingListServiceAccount::setLookup(nullptr);
            platform::UserDefaults::standard().removeObjectForKey(SpotlightIndexManager::kOwnerKey);
        }

        void advance(double seconds)
        {
            m_clock.advance(std::chrono::duration<double>(seconds));
            settle();
        }
        std::vector<std::string> suggestions(ItemsCollection& collection, std::string term)
        {
            std::vector<std::string> titles;
            // Each answer replaces the one before, so titles ends up with the last one if the
            // collection answers more than once. The handler writes to a local, which is why
            // settle() comes before the return.
            collection.startSuggestions(term, 5, true, true, [&](ItemsCollection::Suggestions found) {
                titles.clear();
                for (const auto& record : found)
                    titles.emplace_back(record.at("title").stringValue());
            });
            settle();
            return titles;
        }
    };

} // namespace

TEST_F(BookmarksWiringTest, EachSeamReachesTheUsersOwnStores)
{
    auto& ann = addCustomUser();
    auto& users = UserServices::current();
    // Addresses are compared, not contents: the seam has to hand out the user's own store, not an
    // equal copy.
    EXPECT_EQ(users.collection(ann, UserStore::bookmarks), &ann.bookmarks());
    EXPECT_EQ(users.collection(ann, UserStore::history), &ann.history());
    EXPECT_EQ(users.collection(ann, UserStore::searchHistory), &ann.searchHistory());
    auto* entry = AddressEntryServices::current();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->bookmarks(ann), &ann.bookmarks());
    EXPECT_EQ(entry->history(ann), &ann.history());
    EXPECT_EQ(entry->searchHistory(ann), &ann.searchHistory());

    // The tab's visits and searches land in the histories; the entry forgets an address.
    auto& tabs = TabServices::current();
    tabs.addVisit(ann, *platform::URL::create("https://visited.example/"), "Visited");
    tabs.addSearchTerm(ann, "cats");
    entry->addSearchTerm(ann, "dogs");
    // "cats" went in through the tab services and "dogs" through the address entry; reading "dogs"
    // back through the tabs shows that both write to one history.
    EXPECT_EQ(tabs.latestSearchTerm(ann), "dogs");
    EXPECT_EQ(ann.history().count(), 1) << "the factory settings record history";
    entry->removeHistoryURL(ann, "https://visited.example/");
    EXPECT_EQ(ann.history().count(), 0);

    auto* pages = PageStores::current();
    ASSERT_TRUE(pages);
    pages->addReadingListPage(ann, "https://later.example/", "Later");
    EXPECT_EQ(ann.readingList().itemCount(ReadingList::Folder::unread), 1);
    EXPECT_EQ(pages->findBookmark(ann, std::nullopt)->at("id").stringValue(), "0");
    EXPECT_EQ(pages->favoritesFolder(ann), ann.bookmarks().favoritesFolder());
    EXPECT_EQ(pages->colorLabelHex(ann, { { "label", "0" } }), std::nullopt);

    auto& makers = commandScreenMakers();
    ASSERT_TRUE(makers.favoritesFolderId && makers.addToReadingList);
    EXPECT_EQ(makers.favoritesFolderId(ann), ann.bookmarks().favoritesFolderId());
    makers.addToReadingList(ann, "https://read.example/", "Read", std::string("summary"));
    // One page came through the page stores and one through the command maker, so 2 unread items
    // mean that both reach the same list.
    EXPECT_EQ(ann.readingList().itemCount(ReadingList::Folder::unread), 2);
    EXPECT_TRUE(ann.readingList().hasPendingChangeNotice());
}

TEST_F(BookmarksWiringTest, ABookmarkAddedByAnOutsideLinkReachesTheFavouritesBarAndTheSuggestions)
{
    auto& ann = addCustomUser();
    auto favoritesId = *ann.bookmarks().favoritesFolderId();
    // addBookmark() below names no folder, so the default is pointed at the favourites first;
    // otherwise the new item need not land in the folder the bar shows.
    ann.settings().setValue(platform::Value(favoritesId), "defaultBookmarksFolder");
    auto pane = std::make_shared<ShellFakePane>(&ann);
    auto bar = std::make_shared<ToolbarButton>(ToolbarItemType::favorites);
    bar->setWidth(600);
    pane->view().addSubview(bar);
    bar->setFrame({ { 0, 0 }, { 600, 40 } });
    bar->layoutIfNeeded();
    // Casting to a reference throws if the control is of another type, so the test stops here
    // instead of going on with a null pointer.
    auto& shown = dynamic_cast<platform::CollectionView&>(*bar->mainControl());
    auto before = shown.numberOfItems(0);

    PageStores::current()->addBookmark(ann, { { "url", "https://outside.example/" }, { "title", "Outside link" } });
    advance(0.5);
    EXPECT_EQ(shown.numberOfItems(0), before + 1) << "the favourites bar reloads on the folder's notice";
    // Items count from 0, so the old count is the index of the added one: with 3 items before, the
    // new one is at 3.
    auto last = bar->favoritesBar()->favoriteItem(before);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->at("title").stringValue(), "Outside link");

    auto* entry = AddressEntryServices::current();
    EXPECT_EQ(suggestions(*entry->bookmarks(ann), "outside"), std::vector<std::string> { "Outside link" });
    pane->view().removeFromSuperview();
}

TEST_F(BookmarksWiringTest, SpotlightFollowsTheLoginAndTheSetting)
{
    WiringSearchableIndex index;
    auto& ann = addCustomUser();
    // The bookmark is saved before the setting is switched on, so switching it on has to index
    // what is already there, not just later additions.
    ann.bookmarks().addItems(
        { { "url", "https://ann.example/" }, { "title", "Ann" } }, std::nullopt, std::nullopt, true);
    ann.settings().setValue(true, "spotlightIndex");
    EXPECT_NE(std::ranges::find(index.addresses, "https://ann.example/"), index.addresses.end());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(SpotlightIndexManager::kOwnerKey), ann.id());
    ann.settings().setValue(false, "spotlightIndex");
    EXPECT_TRUE(index.addresses.empty());
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(SpotlightIndexManager::kOwnerKey));
}

TEST_F(BookmarksWiringTest, ChoosingAReadingListServiceStartsItsSync)
{
    WiringServiceAccount account;
    // Gives the same account whatever the user and service, so its log holds all that the choice
    // of a service starts.
    ReadingListServiceAccount::setLookup([&](User&, ReadingListServiceAccount::Service) { return &account; });
    auto& ann = addCustomUser();
    ann.settings().setValue(2, "readingListService");
    EXPECT_EQ(account.calls, std::vector<std::string> { "sync" });
}

TEST_F(BookmarksWiringTest, SavedBookmarksRefreshTheWidgets)
{
    auto& ann = addCustomUser();
    for (auto key : { "userHasWidgetsOption", "favoritesInWidget" })
        ann.settings().setValue(true, key);
    auto favoritesId = ann.bookmarks().favoritesFolderId();
    // Position 0 puts the bookmark in front, which is why the first entry of the written array is
    // checked below.
    ann.bookmarks().addItems({ { "url", "https://w.example/" }, { "title", "Widget" } }, favoritesId, 0, true);
    // The clock moves in two steps with a settle after each, so a wait that only begins during the
    // first step can still run out in the second.
    advance(2.1);
    advance(1.1);
    auto written
        = platform::UserDefaults::suite(platform::Bundle::appGroupIdentifier())->objectForKey("widget_favorites");
    ASSERT_TRUE(written.array());
    EXPECT_EQ((*written.array())[0]["title"].stringValue(), "Widget");
}

} // namespace vu::test
