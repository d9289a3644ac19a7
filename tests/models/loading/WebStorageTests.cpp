/*
 * Checks a user's website data: the store identity kept on disk, cookie backup and restore,
 * counting, deletion, and the repeating cookie cleaner. A WebStorage starts without a data store
 * and gets one through websiteDataStore(), so most tests begin with the attached() helper. Work
 * passes between the main run loop and the worker pool, and settle() has to run both before
 * results are read. Timers follow the manual clock of the base fixture, and a fake set of cookie
 * filters decides what is kept or blocked.
 */
#include "models/loading/WebStorage.h"

#include "models/loading/CookieFilters.h"
#include "LoadingTestSupport.h"
#include "foundation/text/WildcardMatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/web/HTTPCookieStore.h"
#include "platform/web/WebsiteDataStore.h"
#include "platform/web/WebsiteDataType.h"
#include "support/RunUntil.h"

#include <algorithm>
#include <sys/stat.h>

namespace vu {
namespace {

// Filters that a test can set directly. The number of rules and the blocked patterns are
// independent, so a test of the cleaner has to set both. An empty optional in kept means there is
// no list of domains to spare.
class FakeCookieFilters final : public CookieFilters {
public:
    int rules { 0 };
    std::optional<std::vector<std::string>> kept;
    std::vector<std::string> blocked;
    int cookieRuleCount() const override { return rules; }
    std::optional<std::vector<std::string>> keptCookieDomains() const override { return kept; }
    bool blocksCookiesForDomain(std::string_view domain) const override
    {
        return std::ranges::any_of(blocked, [&](auto& pattern) { return wildcardMatch(domain, pattern); });
    }
};

// Without a lifetime the cookie has no expiry date and is a session cookie. A negative lifetime
// makes one that has already expired: -60 puts the date a minute in the past.
platform::HTTPCookie cookie(std::string name, std::string domain, std::optional<double> expiresIn = 3600)
{
    platform::Dictionary properties { { platform::kHTTPCookieName, name }, { platform::kHTTPCookieValue, "v" },
        { platform::kHTTPCookieDomain, domain }, { platform::kHTTPCookiePath, "/" } };
    if (expiresIn)
        properties.emplace(platform::kHTTPCookieExpires, platform::Date::now().addingTimeInterval(*expiresIn));
    return *platform::HTTPCookie::create(properties);
}

class WebStorageTest : public test::LoadingTest {
protected:
    // The folder is set before any test makes a store, so the stores' files land in the temporary
    // root.
    WebStorageTest() { platform::WebsiteDataStore::setStoresFolder(m_root / "Stores"); }

    // The result has no data store yet. It holds a pointer to the fixture's filters, which outlive
    // the storage objects local to a test.
    std::unique_ptr<WebStorage> make() { return std::make_unique<WebStorage>(user(), userFolder(), &m_filters); }
    std::unique_ptr<WebStorage> attached()
    {
        auto storage = make();
        storage->websiteDataStore();
        settle();
        return storage;
    }
    // Runs the main loop and the workers until neither has anything left: a completion may
    // start work on the other side.
    void settle()
    {
        // Workers go first, so the completions they post run in the same round. A round in which
        // the main loop ran nothing ends the wait, and the limit of 100 keeps work that goes on
        // starting new work from hanging the test.
        for (int round = 0; round < 100; ++round) {
            platform::WorkerPool::shared().waitUntilIdle();
            if (platform::RunLoop::main().runUntilIdle() == 0)
                return;
        }
    }
    std::vector<platform::HTTPCookie> cookies(WebStorage& storage)
    {
        std::vector<platform::HTTPCookie> result;
        // The callback writes into the local result by reference, so settle() has to deliver it
        // before this method returns.
        storage.dataStore()->httpCookieStore().getAllCookies([&](auto all) { result = std::move(all); });
        settle();
        return result;
    }
    void setCookies(WebStorage& storage, std::initializer_list<platform::HTTPCookie> list)
    {
        for (auto& entry : list)
            storage.dataStore()->httpCookieStore().setCookie(entry);
        settle();
    }
    std::vector<std::string> names(const std::vector<platform::HTTPCookie>& list)
    {
        std::vector<std::string> result;
        for (auto& entry : list)
            result.push_back(entry.name());
        // Sorting makes the comparisons independent of the order in which the store lists its
        // cookies.
        std::ranges::sort(result);
        return result;
    }

    FakeCookieFilters m_filters;
};

TEST_F(WebStorageTest, KeepsItsUUIDInStoragePlist)
{
    auto first = make();
    auto file = userFolder() / "webstorage" / "storage.plist";
    ASSERT_TRUE(std::filesystem::exists(file));
    // This is the kind of temporary file an interrupted save leaves beside its target. Making the
    // next WebStorage on the folder removes it.
    auto stray = userFolder() / "webstorage" / ".cookies.plist.tmp-Ab12Cd";
    ASSERT_TRUE(test::writeFile(stray, "half a save"));
    EXPECT_EQ(make()->uuid(), first->uuid());
    EXPECT_FALSE(std::filesystem::exists(stray));
    // A UUID in text form has 32 hex digits and 4 hyphens.
    EXPECT_EQ(first->uuid().size(), 36u);

    // An id that is no UUID is not used, but the file is left as it is. Each object made from it
    // then has a new UUID of its own, so the two made here differ from each other.
    ASSERT_TRUE(platform::writePropertyListFile(file, platform::Dictionary { { "id", "not a uuid" } }));
    auto fresh = make();
    EXPECT_NE(fresh->uuid(), first->uuid());
    EXPECT_NE(make()->uuid(), fresh->uuid());
    EXPECT_EQ(*platform::find(*platform::readPropertyListFile(file)->dictionary(), "id")->string(), "not a uuid");

    // Without a folder there is nothing to restore, and the completion runs during the call, which
    // is why no settle() follows.
    WebStorage withoutFolder(user(), std::nullopt);
    EXPECT_FALSE(withoutFolder.storageFolder());
    bool ran = false;
    withoutFolder.restoreCookies(false, [&](auto) { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(WebStorageTest, EachUserGetsTheStoreOfItsUUIDAndTheLastSharedCookiesOnce)
{
    auto storage = make();
    platform::Array saved { platform::Value(cookie("a", "a.example").properties()) };
    // The cookies are saved before the store is attached, since attaching is what restores them.
    ASSERT_TRUE(platform::writePropertyListFile(storage->cookieFile(false), platform::Value(saved)));
    auto& defaults = platform::UserDefaults::standard();
    // Both keys name this user as the last one of the shared store. Attaching removes them, so the
    // restore they ask for happens once.
    defaults.setObject(WebStorage::kCookieUserKey, platform::Value(user().id()));
    defaults.setObject(WebStorage::kWebStorageUserKey, platform::Value(user().id()));

    bool ready = false;
    storage->websiteDataStore([&] { ready = true; });
    settle();
    EXPECT_TRUE(ready);
    ASSERT_TRUE(storage->dataStore());
    std::string lowerUUID = storage->uuid();
    // The store's identifier is the lower-case form of the UUID. Taking the character as unsigned
    // char matters because std::tolower is undefined for negative values other than EOF.
    std::ranges::transform(lowerUUID, lowerUUID.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(storage->dataStore()->identifier(), lowerUUID);
    EXPECT_FALSE(defaults.stringForKey(WebStorage::kCookieUserKey));
    EXPECT_FALSE(defaults.stringForKey(WebStorage::kWebStorageUserKey));
    EXPECT_EQ(names(cookies(*storage)), std::vector<std::string> { "a" });
    // The file goes once its cookies are in the store, so a later start does not put them back.
    EXPECT_FALSE(std::filesystem::exists(storage->cookieFile(false)));

    // Attached: the completion runs at once and nothing else moves.
    bool again = false;
    // No settle() stands between the call and the check, which shows that the completion runs
    // during the call.
    storage->websiteDataStore([&] { again = true; });
    EXPECT_TRUE(again);
    storage->detach();
    EXPECT_FALSE(storage->isAttached());
}

TEST_F(WebStorageTest, CookieBackupsRoundTripForTheOwnerOnly)
{
    auto storage = attached();
    // One cookie has an expiry date and one lasts for the session; the backup has to bring back
    // both.
    setCookies(*storage, { cookie("kept", "a.example"), cookie("session", "a.example", std::nullopt) });
    bool done = false;
    storage->backupCookies(true, [&] { done = true; });
    settle();
    ASSERT_TRUE(done);
    auto file = storage->cookieFile(true);
    EXPECT_EQ(file.filename(), "cookies.plist.backup");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask leaves the permission bits without the file type; 0600 lets the owner read and
    // write and gives others nothing.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    storage->deleteAllData();
    settle();
    EXPECT_TRUE(cookies(*storage).empty());
    // The outer optional tells whether the completion ran, the inner one whether it reported an
    // error.
    std::optional<std::optional<platform::Error>> restored;
    storage->restoreCookies(true, [&](auto error) { restored = error; });
    settle();
    ASSERT_TRUE(restored);
    EXPECT_FALSE(*restored);
    EXPECT_EQ(names(cookies(*storage)), (std::vector<std::string> { "kept", "session" }));
    EXPECT_EQ(storage->numberCookies(), 2);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(WebStorageTest, RestoringSkipsExpiredCookiesAndRefusesAFileThatDoesNotRead)
{
    auto storage = attached();
    // Of the three cookies "old" expired a minute ago, so two are restored and counted.
    platform::Array saved { platform::Value(cookie("one", "a.example").properties()),
        platform::Value(cookie("old", "a.example", -60).properties()),
        platform::Value(cookie("two", "b.example").properties()) };
    ASSERT_TRUE(platform::writePropertyListFile(storage->cookieFile(false), platform::Value(saved)));
    storage->restoreCookies(false);
    settle();
    EXPECT_EQ(storage->numberCookies(), 2);
    EXPECT_EQ(names(cookies(*storage)), (std::vector<std::string> { "one", "two" }));
    EXPECT_FALSE(std::filesystem::exists(storage->cookieFile(false)));

    // An empty list counts as a success. The completion runs during the call and the file is
    // removed, as after a restore with cookies.
    ASSERT_TRUE(platform::writePropertyListFile(storage->cookieFile(false), platform::Value(platform::Array {})));
    bool ranEmpty = false;
    storage->restoreCookies(false, [&](auto error) { ranEmpty = !error; });
    EXPECT_TRUE(ranEmpty);
    EXPECT_FALSE(std::filesystem::exists(storage->cookieFile(false)));

    // The first content has the header of a binary property list but no valid data, and the second
    // holds a text where a list is needed. Both report an error at once and leave the file in
    // place, so nothing saved is lost.
    for (std::string broken : { std::string("bplist00 broken"), std::string("<plist><string>x</string></plist>") }) {
        ASSERT_TRUE(test::writeFile(storage->cookieFile(false), broken));
        std::optional<platform::Error> error;
        storage->restoreCookies(false, [&](auto reported) { error = reported; });
        EXPECT_TRUE(error) << broken;
        EXPECT_TRUE(std::filesystem::exists(storage->cookieFile(false)));
    }
}

TEST_F(WebStorageTest, CountsCookiesRecordsAndTheCacheSize)
{
    auto storage = make();
    bool ran = false;
    storage->updateDataCounts([&] { ran = true; });
    EXPECT_TRUE(ran) << "without a store the completion runs at once";

    storage->websiteDataStore();
    settle();
    auto& store = *storage->dataStore();
    setCookies(*storage, { cookie("a", "a.example"), cookie("b", "b.example") });
    // Three hosts have a disk cache and both.example has a memory cache, which makes four cache
    // records. The last host counts a second time under local storage.
    for (auto host : { "c1.example", "c2.example", "c3.example" })
        store.recordWebsiteData(host, platform::kWebsiteDataTypeDiskCache);
    store.recordWebsiteData("both.example", platform::kWebsiteDataTypeLocalStorage);
    store.recordWebsiteData("both.example", platform::kWebsiteDataTypeMemoryCache);
    storage->updateDataCounts();
    settle();
    EXPECT_EQ(storage->numberCookies(), 2);
    EXPECT_EQ(storage->numberCaches(), 4);
    EXPECT_EQ(storage->numberLocalStorages(), 1);
    // With hardly anything on disk, each of the four records counts with the least size.
    EXPECT_EQ(storage->cacheSize(), 4 * WebStorage::kLeastCacheRecordSize);

    // Files on disk count once they outweigh the records' estimate.
    ASSERT_TRUE(test::writeFile(*store.folder() / "cache" / "big", std::string(1000000, 'x')));
    storage->updateDataCounts();
    settle();
    // The million bytes outweigh the estimate for four records. The check has no upper bound,
    // since the size may take in more than this one file.
    EXPECT_GE(storage->cacheSize(), 1000000);

    // The numbers are refreshed by the deletion itself, without a call to updateDataCounts. The
    // local storage of both.example stays although its cache record goes.
    storage->deleteCaches();
    settle();
    EXPECT_EQ(storage->numberCaches(), 0);
    EXPECT_EQ(storage->cacheSize(), 0);
    EXPECT_EQ(storage->numberLocalStorages(), 1);
}

TEST_F(WebStorageTest, TheDataTimerRefreshesEveryThirtySeconds)
{
    auto storage = attached();
    storage->startDataUpdateTimer();
    // Whatever starting the timer sets going is finished before the cookie is added, so the count
    // stays at 0 until the tick after 30 seconds.
    settle();
    setCookies(*storage, { cookie("a", "a.example") });
    EXPECT_EQ(storage->numberCookies(), 0);
    m_clock.advance(platform::RunLoop::Duration(30));
    settle();
    EXPECT_EQ(storage->numberCookies(), 1);
    // Detaching also stops the timer, which would otherwise go on asking for counts of a store
    // that is no longer attached.
    storage->detach();
    EXPECT_FALSE(storage->hasDataUpdateTimer());
}

TEST_F(WebStorageTest, DeletingCookiesSparesTheKeptDomainsUnlessAskedNotTo)
{
    auto storage = attached();
    setCookies(*storage, { cookie("a", ".keep.example"), cookie("b", "b.example"), cookie("c", "c.example") });
    // The pattern has no dot after the star, so it also fits the cookie's domain with its leading
    // dot, ".keep.example".
    m_filters.kept = std::vector<std::string> { "*keep.example" };
    bool done = false;
    storage->deleteCookiesExceptKept([&] { done = true; });
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(names(cookies(*storage)), std::vector<std::string> { "a" });
    EXPECT_EQ(storage->numberCookies(), 1);

    std::optional<WebStorage::DataRecords> listed;
    storage->fetchDataRecords(WebStorage::kCookiesKind, [&](auto records) { listed = std::move(records); });
    settle();
    ASSERT_TRUE(listed);
    // The same list of records is removed twice. With false the kept domain is spared and its
    // cookie survives; with true the kept list is ignored.
    storage->removeDataRecords(*listed, false, WebStorage::kCookiesKind);
    settle();
    EXPECT_EQ(cookies(*storage).size(), 1u);
    storage->removeDataRecords(*listed, true, WebStorage::kCookiesKind);
    settle();
    EXPECT_TRUE(cookies(*storage).empty());

    // When no list of kept domains exists, deleting all but the kept ones deletes everything.
    m_filters.kept.reset();
    setCookies(*storage, { cookie("d", "d.example") });
    storage->deleteCookiesExceptKept();
    settle();
    EXPECT_TRUE(cookies(*storage).empty());
}

TEST_F(WebStorageTest, DeletingEverythingNeedsAStore)
{
    auto storage = make();
    bool ran = false;
    // Without a store the completion of deleteAllData does not run, not even after settling, so a
    // caller that waits for it needs an attached storage. The completion of deleteLocalStorage
    // runs at once in the same state.
    storage->deleteAllData([&] { ran = true; });
    settle();
    EXPECT_FALSE(ran);
    storage->deleteLocalStorage([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(WebStorageTest, TheCookieCleanerBacksOffAndANudgeBringsItBack)
{
    // The rules are set before the store is attached, because attaching starts the cleaner when
    // there are rules to apply.
    m_filters.rules = 1;
    m_filters.blocked = { "*tracker.example" };
    auto storage = attached();
    EXPECT_TRUE(storage->isCookieCleanerRunning());
    setCookies(*storage, { cookie("t", ".tracker.example"), cookie("k", "site.example") });

    m_clock.advance(platform::RunLoop::Duration(1));
    settle();
    EXPECT_EQ(names(cookies(*storage)), std::vector<std::string> { "k" });
    std::vector<double> deltas { storage->cookieCleanerDelta() };
    // Each step goes one second past the current delay, so the next run is due every time. The
    // delay doubles from 2 to 128 seconds; the next doubling would give 256 and is held at 180.
    for (int run = 0; run < 9; ++run) {
        m_clock.advance(platform::RunLoop::Duration(deltas.back() + 1));
        settle();
        deltas.push_back(storage->cookieCleanerDelta());
    }
    EXPECT_EQ(deltas, (std::vector<double> { 2, 4, 8, 16, 32, 64, 128, 180, 180, 180 }));

    // A nudge runs the cleaner at once when the last run ended a quarter second ago or more...
    setCookies(*storage, { cookie("t2", "x.tracker.example") });
    storage->nudgeCookieCleaner();
    settle();
    EXPECT_EQ(names(cookies(*storage)), std::vector<std::string> { "k" });
    EXPECT_EQ(storage->cookieCleanerDelta(), 0.5);
    // ...else it waits for a later tick, and the back-off starts again from half a second.
    setCookies(*storage, { cookie("t3", "y.tracker.example") });
    // A tenth of a second after the last run is too soon for another, so the blocked cookie is
    // still there beside "k" and the count is 2. One more second brings the later tick that
    // removes it.
    m_clock.advance(platform::RunLoop::Duration(0.1));
    storage->nudgeCookieCleaner();
    settle();
    EXPECT_EQ(cookies(*storage).size(), 2u);
    m_clock.advance(platform::RunLoop::Duration(1));
    settle();
    EXPECT_EQ(names(cookies(*storage)), std::vector<std::string> { "k" });
    EXPECT_EQ(storage->cookieCleanerDelta(), 0.5);

    // Starting the cleaner without any rules stops the one that is running.
    m_filters.rules = 0;
    storage->startCookieCleaner();
    EXPECT_FALSE(storage->isCookieCleanerRunning());
}

} // namespace
} // namespace vu
