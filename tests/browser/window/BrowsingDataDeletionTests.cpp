/*
 * Runs the browsing data deletions against a real user's histories and website data store and
 * checks what is left. The fixture fills each kind of data with known entries, and kept() gathers
 * the remainder into one comparable value. Store calls report through callbacks, so settle() has
 * to run between starting work and reading its result. The tests cover each command's reach, the
 * optional prompt, the delayed write of an emptied history and deletion while no store is
 * attached.
 */
#include "browser/window/BrowsingDataDeletion.h"

#include "app/AppWiringTest.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/SearchHistory.h"
#include "models/loading/CookieFilters.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/PropertyList.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/WebsiteDataType.h"
#include "support/ui/ScreenDriver.h"
#include "models/tabs/history/TabsHistory.h"
#include "users/Settings.h"

#include <algorithm>

namespace vu::test {
namespace {

// Names "*keep.example" as the domain whose cookies survive and blocks none. The fixture's cookie
// for ".keep.example" should therefore outlive a deletion, while the one for "site.example" should
// not.
class KeepingCookieFilters final : public CookieFilters {
public:
    int cookieRuleCount() const override { return 1; }
    std::optional<std::vector<std::string>> keptCookieDomains() const override
    {
        return std::vector<std::string> { "*keep.example" };
    }
    bool blocksCookiesForDomain(std::string_view) const override { return false; }
};

platform::HTTPCookie cookie(std::string name, std::string domain)
{
    // The expiry lies an hour ahead, so the cookie can't lapse during a test.
    return *platform::HTTPCookie::create({ { platform::kHTTPCookieName, name }, { platform::kHTTPCookieValue, "v" },
        { platform::kHTTPCookieDomain, domain }, { platform::kHTTPCookiePath, "/" },
        { platform::kHTTPCookieExpires, platform::Date::now().addingTimeInterval(3600) } });
}

// What the user keeps of each kind of browsing data.
struct Kept {
    std::size_t pages { 0 };
    std::size_t closedTabs { 0 };
    std::size_t searches { 0 };
    std::vector<std::string> cookies;
    std::vector<std::string> storageHosts;
    std::vector<std::string> cacheHosts;
    // Vectors compare element by element, so order counts; kept() sorts the cookie names for that
    // reason.
    bool operator==(const Kept&) const = default;
};

// GoogleTest prints both values through this operator when an EXPECT_EQ on Kept fails.
std::ostream& operator<<(std::ostream& out, const Kept& kept)
{
    out << "pages " << kept.pages << ", closed tabs " << kept.closedTabs << ", searches " << kept.searches
        << ", cookies";
    for (auto& name : kept.cookies)
        out << ' ' << name;
    out << ", storage";
    for (auto& host : kept.storageHosts)
        out << ' ' << host;
    out << ", caches";
    for (auto& host : kept.cacheHosts)
        out << ' ' << host;
    return out;
}

class BrowsingDataDeletionTest : public AppWiringTest {
protected:
    BrowsingDataDeletionTest()
        : m_user(addCustomUser())
    {
        // The provider captures this and hands out a pointer to m_filters, so it must not be
        // called once the fixture is gone.
        LoadingStores::shared().setCookieFilterProvider([this](User&) { return &m_filters; });
        m_user.settings().setValue(20, "tabHistorySize");
    }
    ~BrowsingDataDeletionTest() override
    {
        // Runs before m_filters is destroyed, because a destructor's body comes ahead of its
        // members' destruction.
        LoadingStores::shared().reset();
    }

    // Exactly two entries in each history, a kept and a plain cookie, local storage and a cache.
    void fillBrowsingData()
    {
        // Emptying comes first because one test calls this repeatedly for the same user, and
        // leftovers would push the counts past two. The cast gives all three pointers one type,
        // which the braced list needs.
        for (auto* store : { m_user.collection(UserStore::history), m_user.collection(UserStore::searchHistory),
                 static_cast<ItemsCollection*>(&m_user.tabsHistory()) })
            store->setItems({});
        // With no store attached yet there is nothing to clear here. Counting from 1970 covers
        // data of whatever age.
        if (auto& attached = LoadingStores::shared().webStorage(m_user).dataStore())
            attached->removeDataOfTypes(
                platform::WebsiteDataStore::allWebsiteDataTypes(), platform::Date::fromTimeIntervalSince1970(0), {});
        for (auto address : { "https://a.example/", "https://b.example/" }) {
            m_user.history().addVisit(platform::URL::create(address), address);
            m_user.searchHistory().addTerm(address);
        }
        m_user.tabsHistory().addClosedTab(*platform::URL::create("https://a.example/"), "A", std::nullopt);
        m_user.tabsHistory().addClosedTab(*platform::URL::create("https://b.example/"), "B", std::nullopt);
        auto& storage = LoadingStores::shared().webStorage(m_user);
        // Called for its effect, not its result: it attaches the store that dataStore() is
        // dereferenced for below.
        storage.websiteDataStore();
        settle();
        auto& store = *storage.dataStore();
        store.httpCookieStore().setCookie(cookie("kept", ".keep.example"));
        store.httpCookieStore().setCookie(cookie("plain", "site.example"));
        store.recordWebsiteData("storage.example", platform::kWebsiteDataTypeLocalStorage);
        store.recordWebsiteData("cache.example", platform::kWebsiteDataTypeDiskCache);
        settle();
    }

    std::vector<std::string> hostsOf(const char* type)
    {
        std::vector<std::string> hosts;
        auto& store = *LoadingStores::shared().webStorage(m_user).dataStore();
        // The callback fills a local by reference. settle() lets it run before the return;
        // otherwise the list could come back empty and the callback could write to a dead
        // variable.
        store.fetchDataRecordsOfTypes({ type }, [&](std::vector<platform::WebsiteDataRecord> records) {
            for (auto& record : records)
                hosts.push_back(record.displayName);
        });
        settle();
        return hosts;
    }

    Kept kept()
    {
        Kept result;
        result.pages = m_user.collection(UserStore::history)->count();
        result.closedTabs = m_user.tabsHistory().count();
        result.searches = m_user.collection(UserStore::searchHistory)->count();
        // Needs an attached store, which fillBrowsingData provides.
        auto& store = *LoadingStores::shared().webStorage(m_user).dataStore();
        store.httpCookieStore().getAllCookies([&](std::vector<platform::HTTPCookie> cookies) {
            for (auto& entry : cookies)
                result.cookies.push_back(entry.name());
        });
        settle();
        std::ranges::sort(result.cookies);
        result.storageHosts = hostsOf(platform::kWebsiteDataTypeLocalStorage);
        result.cacheHosts = hostsOf(platform::kWebsiteDataTypeDiskCache);
        return result;
    }

    KeepingCookieFilters m_filters;
    User& m_user;
};

// Mirrors fillBrowsingData: two entries in each history, and the cookie names in sorted order.
const Kept kEverything { 2, 2, 2, { "kept", "plain" }, { "storage.example" }, { "cache.example" } };

TEST_F(BrowsingDataDeletionTest, EachCommandDeletesItsKindAndTheCookieFiltersKeepTheirCookies)
{
    struct Case {
        ToolbarItemType command;
        Kept left;
    };
    // Each row is what should remain. A single-kind command differs from kEverything in one field:
    // deleteCache, for instance, empties just the cache hosts. The combined command leaves nothing
    // but the "kept" cookie.
    const Case cases[] {
        { ToolbarItemType::deleteHistory, { 0, 2, 2, { "kept", "plain" }, { "storage.example" }, { "cache.example" } } },
        { ToolbarItemType::deleteTabsHistory, { 2, 0, 2, { "kept", "plain" }, { "storage.example" }, { "cache.example" } } },
        { ToolbarItemType::deleteSearchHistory, { 2, 2, 0, { "kept", "plain" }, { "storage.example" }, { "cache.example" } } },
        { ToolbarItemType::deleteCache, { 2, 2, 2, { "kept", "plain" }, { "storage.example" }, {} } },
        { ToolbarItemType::deleteCookies, { 2, 2, 2, { "kept" }, { "storage.example" }, { "cache.example" } } },
        { ToolbarItemType::deleteWebStorage, { 2, 2, 2, { "kept", "plain" }, {}, { "cache.example" } } },
        { ToolbarItemType::deleteCacheCookiesStorageHistory, { 0, 0, 0, { "kept" }, {}, {} } },
    };
    // Data is refilled for each row, so no case depends on what an earlier one deleted.
    for (auto& test : cases) {
        fillBrowsingData();
        ASSERT_EQ(kept(), kEverything);
        // The result can be empty, as it is for reload below, so it is checked before being
        // called.
        auto action = BrowsingDataDeletion::actionFor(test.command);
        ASSERT_TRUE(action) << test.command.rawValue();
        (*action)(false, m_user);
        // Settling before the check gives a deletion started despite the "No" time to show up.
        settle();
        EXPECT_EQ(kept(), kEverything) << "answered No: " << test.command.rawValue();

        (*action)(true, m_user);
        settle();
        EXPECT_EQ(kept(), test.left) << test.command.rawValue();
    }
    EXPECT_FALSE(BrowsingDataDeletion::actionFor(ToolbarItemType::reload));
}

TEST_F(BrowsingDataDeletionTest, AskingFirstIsTheUsersChoice)
{
    auto root = std::make_shared<platform::ViewController>();
    ScreenDriver screen(root);
    fillBrowsingData();

    // With the prompt on, the same command runs twice: Cancel leaves both closed tabs, then OK
    // brings the count from 2 to 0.
    m_user.settings().setValue(true, "requiresDeletePrompt");
    BrowsingDataDeletion::perform(ToolbarItemType::deleteTabsHistory, m_user, root.get());
    screen.settle();
    ASSERT_TRUE(screen.alert());
    screen.chooseAlertAction(localizedString("Cancel"));
    EXPECT_EQ(m_user.tabsHistory().count(), 2);
    BrowsingDataDeletion::perform(ToolbarItemType::deleteTabsHistory, m_user, root.get());
    screen.settle();
    screen.chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(m_user.tabsHistory().count(), 0);

    // With the prompt off, no alert appears and the searches are gone without an answer.
    m_user.settings().setValue(false, "requiresDeletePrompt");
    BrowsingDataDeletion::perform(ToolbarItemType::deleteSearchHistory, m_user, root.get());
    screen.settle();
    EXPECT_FALSE(screen.alert());
    EXPECT_EQ(m_user.collection(UserStore::searchHistory)->count(), 0);
}

TEST_F(BrowsingDataDeletionTest, AnEmptiedHistoryIsWrittenByItsSaveTimerAfterABackup)
{
    fillBrowsingData();
    auto& closedTabs = m_user.tabsHistory();
    // Flushing writes the two entries now, giving the file known contents to compare with later.
    closedTabs.flush();
    auto file = *closedTabs.storageFile();

    BrowsingDataDeletion::clearClosedTabsHistory(true, m_user);
    EXPECT_TRUE(closedTabs.hasPendingSave());
    // The list in memory is already cleared and its save pending, yet the file must still hold
    // both entries.
    auto before = platform::readPropertyListFile(file);
    ASSERT_TRUE(before && before->array());
    EXPECT_EQ(before->array()->size(), 2u) << "written at once";

    // Moves the test clock just past the save delay so that the timer fires without real waiting.
    m_clock.advance(platform::RunLoop::Duration(ItemsCollection::kSaveDelay + 0.1));
    auto after = platform::readPropertyListFile(file);
    ASSERT_TRUE(after && after->array());
    EXPECT_TRUE(after->array()->empty());
}

TEST_F(BrowsingDataDeletionTest, DeletingReachesAStoreThatNoTabHasAttached)
{
    fillBrowsingData();
    auto& storage = LoadingStores::shared().webStorage(m_user);
    // Undoes the attachment made while filling, so the deletion has to attach the store itself.
    storage.detach();
    ASSERT_FALSE(storage.isAttached());

    BrowsingDataDeletion::deleteLocalStorageData(true, m_user);
    settle();
    // Must hold before hostsOf runs, since that dereferences the attached store.
    ASSERT_TRUE(storage.isAttached());
    EXPECT_TRUE(hostsOf(platform::kWebsiteDataTypeLocalStorage).empty());
    // The surviving cache entry shows that the deletion was limited to local storage and that the
    // reattached store still holds the earlier data.
    EXPECT_EQ(hostsOf(platform::kWebsiteDataTypeDiskCache), std::vector<std::string> { "cache.example" });
}

} // namespace
} // namespace vu::test
