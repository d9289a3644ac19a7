// Taking in lists and property lists, subscribing and updating lists from their addresses, the
// progress alert of a download, the iCloud copy and the script lists.

#include "models/filters/FilterListFile.h"
#include "FilterTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/net/support/TestServers.h"
#include "platform/ui/AlertController.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace vu::test {

namespace {

    // In seconds, the unit of the reference-date intervals it is subtracted from: "8 days old"
    // stands for now minus 691200.
    constexpr double kImportDay = 86400;
    // 8388608 bytes, 32 times the 256 KiB bound the oversized-download case sets, so the client
    // has to give up long before the list ends. It also ends the sending should a client read on
    // to the end.
    constexpr std::size_t kHugeListSize = 8 << 20;

    platform::Data importBytes(std::string_view text) { return platform::Data(text.begin(), text.end()); }

    // The serializer's result is dereferenced unchecked, so a value passed here must be one a
    // property list can hold. Binary is the default; the cases that need the XML form ask for it.
    platform::Data importPropertyList(
        const platform::Value& value, platform::PropertyListFormat format = platform::PropertyListFormat::Binary)
    {
        return *platform::serializePropertyList(value, format);
    }

    // The id doubles as the title. The `enabled` argument goes into each rule while the group
    // itself is marked enabled in either case, which is what lets a case import an enabled group
    // whose rules are all off.
    platform::Dictionary importGroup(const char* id, std::initializer_list<const char*> filters, bool enabled = true)
    {
        platform::Array records;
        for (auto* filter : filters)
            records.emplace_back(platform::Dictionary { { "enabled", enabled }, { "filter", filter } });
        return { { "id", id }, { "title", id }, { "filters", records }, { "enabled", true } };
    }

    // Keeps the stored order, so comparing the result checks order and count as well as names.
    // Each entry has to be a dictionary with an "id", since neither is checked before use.
    std::vector<std::string> importIds(const platform::Array& collections)
    {
        std::vector<std::string> result;
        for (auto& collection : collections)
            result.emplace_back(platform::find(*collection.dictionary(), "id")->stringValue());
        return result;
    }

    // Serves the lists a subscription may meet, counting the requests of each path.
    class ListServer {
    public:
        ListServer()
        {
            serve("/easylist.txt", 200, readFixture("filters/easylist-sample.txt"), "text/plain");
            serve("/hosts.txt", 200, "# hosts\n0.0.0.0 ads.example\n0.0.0.0 tracker.example\n", "text/plain");
            serve("/missing.txt", 404, "<html><body><h1>Not Found</h1></body></html>", "text/html");
            serve("/route.txt", 200, "<html><body><p>Listen on 0.0.0.0 and port 80</p></body></html>", "text/html");
            auto exported = importPropertyList(
                platform::Dictionary { { "filters", platform::Array { importGroup("Exported", { "x" }) } },
                    { "exceptions", platform::Array {} }, { "lists", platform::Array {} } });
            serve("/export.txt", 200, std::string(exported.begin(), exported.end()), "application/octet-stream");
            // The length is given explicitly because the fourth byte is zero: built from the
            // literal alone, the string would end after three bytes.
            serve("/garbage.txt", 200, std::string("\x01\xff\xfe\x00\x9c]garbage", 12), "application/octet-stream");
            // A list that is a list in every line, only far too long: sent in pieces, with no length
            // announced, until the client stops reading.
            m_server.server().Get("/huge.txt", [](const httplib::Request&, httplib::Response& response) {
                // httplib calls this again and again with the number of bytes sent so far. A
                // failed write, as when the client hangs up, returns false and ends the sending.
                // The route is registered directly instead of through serve(), so requests() does
                // not count it.
                response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= kHugeListSize)
                        return sink.done(), true;
                    // Only the first piece carries the header; repeated in later pieces it would
                    // land in the middle of the rules.
                    std::string lines = offset == 0 ? "[Adblock Plus 2.0]\n! Title: Huge\n" : "";
                    for (int line = 0; line < 1000; ++line)
                        lines += fmt::format("||ad{}.example^\n", offset + static_cast<std::size_t>(line));
                    return sink.write(lines.data(), lines.size());
                });
            });
            m_server.start();
        }

        platform::URL url(const std::string& path) const { return *platform::URL::create(m_server.url(path)); }
        // Takes the lock because the handlers count on the server's threads while the test reads
        // on its own. A path nobody asked for is entered with zero, so it reads as 0 instead of
        // failing.
        int requests(const std::string& path)
        {
            std::lock_guard lock(m_mutex);
            return m_requests[path];
        }

    private:
        // The handler runs long after this call has returned, so it holds copies of the path, body
        // and type; `this` is all it borrows. The lock covers the count alone, and the count goes
        // up before the answer is filled in, so a client that has its answer is already counted.
        void serve(const std::string& path, int status, std::string body, std::string type)
        {
            m_server.server().Get(
                path, [this, path, status, body, type](const httplib::Request&, httplib::Response& response) {
                    {
                        std::lock_guard lock(m_mutex);
                        ++m_requests[path];
                    }
                    response.status = status;
                    response.set_content(body, type);
                });
        }

        std::mutex m_mutex;
        std::map<std::string, int> m_requests;
        // Last, so it stops before what its handler writes goes.
        TestHTTPServer m_server;
    };

    // Adds to the manager fixture a local list server, started anew for each test, and helpers
    // that wait until an import has reported before they return.
    class FilterImport : public FilterManagerTest {
    protected:
        // A user of its own for each case, so that cases start from nothing.
        FilterManager& freshEngine()
        {
            m_user.reset();
            settle();
            m_user = std::make_unique<User>(fmt::format("case{}", ++m_cases), true, UserType::custom, "Ann");
            return m_user->filters();
        }

        // Every file of the user's folder with its bytes: what a failed import must leave as it was.
        std::map<std::string, std::string> folderContents() const
        {
            std::map<std::string, std::string> contents;
            for (auto& entry : std::filesystem::recursive_directory_iterator(m_root / "Documents"))
                if (entry.is_regular_file())
                    contents[entry.path().string()] = readFile(entry.path());
            return contents;
        }

        // Turns the asynchronous download into a plain result. The callback writes to a local, so
        // it has to run before this returns; if it never does, the expectation fails and the
        // result reads as false. Settling afterwards lets work that the completion leaves behind
        // finish before the caller looks at files or records.
        bool download(const platform::URL& url)
        {
            std::optional<bool> imported;
            filters().downloadFilterList(url, std::nullopt, 0, true, [&](bool result) { imported = result; });
            EXPECT_TRUE(runUntil([&] { return imported.has_value(); }));
            settle();
            return imported.value_or(false);
        }

        // Number of the user made last. A case that restarts its user builds the same name from it
        // again instead of calling freshEngine().
        int m_cases { 0 };
        ListServer m_lists;
    };

} // namespace

// Each shape is checked twice: by what importFilters returns at once and by what its completion
// says later. The two can differ, because text is accepted before it has been read.
TEST_F(FilterImport, TakesEveryShapeOfFilterData)
{
    auto exportData
        = importPropertyList(platform::Dictionary { { "filters", platform::Array { importGroup("G", { "x" }) } },
            { "exceptions",
                platform::Array { platform::Dictionary {
                    { "id", "E" }, { "exception", true }, { "filters", platform::Array {} } } } },
            { "lists", platform::Array { platform::Dictionary { { "url", "file:///l.txt" }, { "id", "L" } } } } });
    auto groupsOnly
        = importPropertyList(platform::Dictionary { { "filters", platform::Array { importGroup("G", { "x" }) } } });
    auto urlLists = importPropertyList(
        platform::Array { platform::Dictionary { { "configuration", "Work" },
            { "urls",
                platform::Array { platform::Dictionary { { "url", "*" },
                    { "embeddedUrls", platform::Array { platform::Dictionary { { "url", "ads.example" } } } } } } } } },
        platform::PropertyListFormat::XML);
    // `result` is the immediate return value; the three counts are what a fresh engine holds once
    // the import has settled. The completion's expected value is not a column, as it follows from
    // the counts.
    struct Case {
        const char* name;
        platform::Data data;
        bool result;
        std::size_t groups;
        std::size_t lists;
        std::size_t exceptions;
    };
    const Case cases[] = {
        { "list text", importBytes("[Adblock Plus 2.0]\n! Title: Mine\n||ads.example^\n"), true, 1, 0, 0 },
        { "a hosts file", importBytes("0.0.0.0 ads.example\n"), true, 1, 0, 0 },
        { "an export", exportData, true, 1, 1, 1 },
        { "an export of groups alone", groupsOnly, true, 1, 0, 0 },
        { "filters.plist in XML",
            importPropertyList(platform::Array { importGroup("G", { "x" }) }, platform::PropertyListFormat::XML), true,
            1, 0, 0 },
        { "exception groups",
            importPropertyList(platform::Array { platform::Dictionary {
                { "id", "E" }, { "title", "E" }, { "filters", platform::Array {} }, { "exception", true } } }),
            true, 0, 0, 1 },
        { "grouped address lists", urlLists, true, 1, 0, 0 },
        { "an empty array", importPropertyList(platform::Array {}), false, 0, 0, 0 },
        { "another dictionary", importPropertyList(platform::Dictionary { { "x", 1 } }), false, 0, 0, 0 },
        { "a broken property list", importBytes("bplist00 no"), false, 0, 0, 0 },
        // Text is read on a worker: only the completion says it was no list.
        { "a web page", importBytes("<html><p>Hello</p></html>"), true, 0, 0, 0 },
    };
    // A fresh engine for each entry, or the counts would add up from case to case.
    for (auto& entry : cases) {
        auto& engine = freshEngine();
        std::optional<bool> completed;
        EXPECT_EQ(engine.importFilters(entry.data, "import.txt", std::nullopt, std::nullopt, true, std::nullopt, 257,
                      [&](bool changed) { completed = changed; }),
            entry.result)
            << entry.name;
        settle();
        EXPECT_TRUE(completed.has_value()) << entry.name;
        // An import reports a change exactly when something was stored: the export gives 1 + 1 + 1
        // = 3 and expects true, the web page gives 0 and expects false although it was accepted. A
        // completion that never came reads as true, which the empty cases reject too.
        EXPECT_EQ(completed.value_or(true), entry.groups + entry.lists + entry.exceptions > 0) << entry.name;
        EXPECT_EQ(engine.customCollections().size(), entry.groups) << entry.name;
        EXPECT_EQ(engine.listCollections().size(), entry.lists) << entry.name;
        EXPECT_EQ(engine.exceptionCollections().size(), entry.exceptions) << entry.name;
    }
}

// A merge import of exception groups replaces the group of the same identifier, adds the new one
// and keeps every other group as it was.
TEST_F(FilterImport, AMergeImportOfExceptionGroupsReplacesOnlyTheGroupOfItsIdentifier)
{
    // The "exception" mark is what sets these records apart from ordinary groups. Id and rule vary
    // separately, so the check can tell a replaced group from one that was kept.
    auto exceptionGroup = [](const char* id, const char* filter) {
        return platform::Dictionary { { "id", id }, { "title", id }, { "exception", true }, { "enabled", true },
            { "filters", platform::Array { platform::Dictionary { { "enabled", true }, { "filter", filter } } } } };
    };
    auto& engine = filters();
    // Starts from exactly A and B, so that whatever differs later comes from the import under
    // test.
    engine.importExceptionGroups(platform::Array { exceptionGroup("A", "a.example"), exceptionGroup("B", "b.example") },
        false, {});
    std::optional<bool> changed;
    engine.importFilters(importPropertyList(platform::Dictionary {
                             { "exceptions",
                                 platform::Array { exceptionGroup("B", "new-b.example"), exceptionGroup("C", "c.example") } } }),
        "export.plist", std::nullopt, std::nullopt, true, std::nullopt, FilterManager::kEnabledFlag,
        [&](bool result) { changed = result; });
    settle();
    EXPECT_EQ(changed, true);
    std::vector<std::string> groups;
    // Joins each group's id with its first rule, so one comparison covers which groups exist,
    // their order and whose contents were replaced.
    for (auto& group : engine.exceptionCollections()) {
        auto* filters = platform::find(*group.dictionary(), "filters")->array();
        groups.push_back(fmt::format("{} {}", platform::find(*group.dictionary(), "id")->stringValue(),
            platform::find(*filters->front().dictionary(), "filter")->stringValue()));
    }
    // B has the new rule but keeps its second place, and C is appended behind it. A is missing
    // from the import and is still there.
    EXPECT_EQ(groups, (std::vector<std::string> { "A a.example", "B new-b.example", "C c.example" }));
}

// An import whose groups would take "filters.plist" past what a property-list file may hold is
// refused before it changes anything, whatever form it comes in, and says how large the file would
// be, never "imported"; one that fits is taken. The groups saved so far stand here as a file a few
// bytes short of the bound.
TEST_F(FilterImport, AnImportThatWouldPassTheFilesBoundIsRefusedBeforeAnythingChanges)
{
    // Five rules of nine characters each: with their records they need more than the 64 bytes that
    // are left free below.
    auto group = importGroup("Big", { "a.example", "b.example", "c.example", "d.example", "e.example" });
    struct Case {
        const char* name;
        platform::Data data;
    };
    const Case cases[] = {
        { "list text read from a file",
            importBytes("[Adblock Plus 2.0]\n! Title: Big\n||a.example^\n||b.example^\n||c.example^\n||d.example^\n") },
        { "an export", importPropertyList(platform::Dictionary { { "filters", platform::Array { group } },
                           { "exceptions", platform::Array {} }, { "lists", platform::Array {} } }) },
        { "groups of filters.plist", importPropertyList(platform::Array { group }) },
    };
    // The user's groups file. The engine goes on working from the groups it has in memory, so
    // below only the size of this file is changed, never its meaning to the running engine.
    auto file = userFolder() / "filters.plist";
    auto& engine = filters();
    settle();
    // A group has to be saved first, or there would be no file to enlarge. Advancing by the save
    // delay makes the engine write it.
    engine.addFilterGroup("Mine");
    advance(FilterManager::kSaveDelay);
    // Growing the file pads it with zeros, which stands in for a huge collection without building
    // one. With 64 bytes left, each of the three imports has to go past the bound.
    std::filesystem::resize_file(file, platform::kMaximumPropertyListFileSize - 64);
    auto before = importIds(engine.customCollections());
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::optional<bool> imported;
        engine.importFilters(entry.data, "big.txt", std::nullopt, std::nullopt, true, std::nullopt,
            FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
        settle();
        EXPECT_EQ(imported, false);
        // An assertion and not an expectation, because the next line dereferences the failure.
        ASSERT_TRUE(engine.importFailure());
        EXPECT_EQ(*engine.importFailure(), localizedFormat("FilterImportTooLarge#", "256 MB"));
        EXPECT_EQ(importIds(engine.customCollections()), before);
        // A save that the refused import had scheduled by mistake would run within this delay and
        // rewrite the padded file at its true, tiny size. The unchanged size is therefore proof
        // that none was pending.
        advance(FilterManager::kSaveDelay);
        EXPECT_EQ(std::filesystem::file_size(file), platform::kMaximumPropertyListFileSize - 64) << "nothing saved";
        // Rule files are named with this prefix, so none may turn up: the refusal has to come
        // before the list's rules are written, not only before the groups are.
        for (auto& entry : std::filesystem::directory_iterator(userFolder()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(ListRuleCache::kFilePrefix)) << entry.path();
    }

    // Now 1 MiB is free, and the very text refused above fits. This shows that the size was the
    // reason for the refusal, and that the failure kept from earlier is cleared by a successful
    // import.
    std::filesystem::resize_file(file, platform::kMaximumPropertyListFileSize - (1 << 20));
    std::optional<bool> imported;
    engine.importFilters(cases[0].data, "big.txt", std::nullopt, std::nullopt, true, std::nullopt,
        FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
    settle();
    EXPECT_EQ(imported, true);
    EXPECT_FALSE(engine.importFailure());
    EXPECT_EQ(engine.customCollections().size(), before.size() + 1);
}

// The cases build on one another: each import meets what the ones before it stored, so their order
// matters.
TEST_F(FilterImport, MergesListsByAddressAndUpdateTime)
{
    auto& engine = filters();
    auto rules = [](const char* filter) {
        return FilterRules { FilterRule::fromRecord({ { "enabled", true }, { "filter", filter } }) };
    };
    // A list is matched by its address and its "lastUpdate" decides whether the incoming rules are
    // newer, so these are the values the cases below vary.
    auto listRecord = [](const char* url, const char* id, double lastUpdate) {
        return platform::Dictionary { { "url", url }, { "id", id }, { "enabled", true }, { "lastUpdate", lastUpdate } };
    };
    engine.importFilterLists({ { listRecord("https://a.example/l", "L", 10), rules("first") } }, true, {});
    settle();
    auto firstStamp = engine.hashValue();

    // Not newer than what is stored: nothing happens.
    engine.importFilterLists({ { listRecord("https://a.example/l", "L", 10), rules("same") } }, true, {});
    settle();
    // The stored time is 10 and the incoming one is 10 as well; equal is not newer, so the rule
    // "same" was dropped.
    EXPECT_EQ(engine.listFilters("L", false)->at(0).filter, "first");
    // Newer: the rules are replaced and compiled.
    advance(1);
    engine.importFilterLists({ { listRecord("https://a.example/l", "L", 20), rules("second") } }, true, {});
    settle();
    EXPECT_EQ(engine.listFilters("L", false)->at(0).filter, "second");
    // The stamp has to change together with the rules, as it is how a change of the rules can be
    // noticed.
    EXPECT_NE(engine.hashValue(), firstStamp);

    // Without merge, a list the import does not carry goes with its rule file and compiled list.
    engine.importFilterLists({ { listRecord("https://b.example/l", "M", 5), rules("other") } }, true, {});
    settle();
    // L was not in the last import but keeps its file, since that one was a merge. It also makes
    // sure the file exists before its removal is checked below.
    EXPECT_TRUE(hasFile("list_filters-L.plist"));
    std::optional<bool> changed;
    // M comes with the time it already has, so it is kept and not updated. The second entry has a
    // number for its address and no rules: it must be skipped without holding back the completion.
    engine.importFilterLists(
        { { listRecord("https://b.example/l", "M", 5), rules("other") }, { { { "url", 3 } }, std::nullopt } }, false,
        [&](bool result) { changed = result; });
    settle();
    EXPECT_EQ(changed, true) << "an entry without an address still reports";
    EXPECT_EQ(importIds(engine.listCollections()), std::vector<std::string> { "M" });
    EXPECT_FALSE(hasFile("list_filters-L.plist"));
    EXPECT_FALSE(std::filesystem::exists(userFolder() / "ContentRuleLists" / "ContentRuleList-L"));
}

// The parts a large list was cut into share its address: each takes its own part's update.
TEST_F(FilterImport, UpdatesEachPartOfASubscriptionInItsOwnRecord)
{
    auto& engine = filters();
    // The address is fixed and only the id varies, so an update that looked up its record by
    // address alone would put both parts' rules into the same one.
    auto part = [](const char* id, double lastUpdate, const char* filter) {
        return ImportedList { { { "url", "https://a.example/big.txt" }, { "id", id }, { "enabled", true },
                                  { "lastUpdate", lastUpdate } },
            FilterRules { FilterRule::fromRecord({ { "enabled", true }, { "filter", filter } }) } };
    };
    engine.importFilterLists(
        { part("_abp_Big (Resources)_url_", 1, "r1"), part("_abp_Big (CSS)_css_", 1, "c1") }, true, {});
    // Follows with no settling in between, so the update from time 1 to 2 has to work while the
    // first import may still have work outstanding.
    engine.importFilterLists(
        { part("_abp_Big (Resources)_url_", 2, "r2"), part("_abp_Big (CSS)_css_", 2, "c2") }, true, {});
    settle();
    // Still two records in their first order: the update neither added the parts again nor merged
    // them into one.
    EXPECT_EQ(importIds(engine.listCollections()),
        (std::vector<std::string> { "_abp_Big (Resources)_url_", "_abp_Big (CSS)_css_" }));
    EXPECT_EQ(engine.listFilters("_abp_Big (Resources)_url_", false)->at(0).filter, "r2");
    EXPECT_EQ(engine.listFilters("_abp_Big (CSS)_css_", false)->at(0).filter, "c2");
}

// Two lists of one title from different addresses once shared a rule file and a rule list.
TEST_F(FilterImport, GivesAListOfATakenIdentifierADigestOfItsAddress)
{
    auto& engine = filters();
    for (auto* host : { "one", "two" }) {
        auto url = m_lists.url("/hosts.txt").absoluteString();
        url.replace(url.find("127.0.0.1"), 9, fmt::format("{}.localhost", host));
        engine.importFilters(importBytes("0.0.0.0 ads.example\n"), "hosts.txt", platform::URL::create(url),
            std::nullopt, true, std::nullopt, 257);
    }
    settle();
    auto listIds = importIds(engine.listCollections());
    ASSERT_EQ(listIds.size(), 2u);
    // The first list keeps the plain id made from its title. Only the second, finding it taken,
    // gets the same id with a dash and a suffix, so an id stored earlier stays valid.
    EXPECT_EQ(listIds[0], "_abp_hosts_url_");
    EXPECT_TRUE(listIds[1].starts_with("_abp_hosts_url_-"));
    EXPECT_TRUE(hasFile(ListRuleCache::fileName(listIds[0])));
    EXPECT_TRUE(hasFile(ListRuleCache::fileName(listIds[1])));
}

// Both groups arrive marked enabled; only the rule inside "Off" is disabled. A group with no
// active rule gives nothing to compile, so it is stored switched off.
TEST_F(FilterImport, StoresAGroupWhoseRulesMakeNoListDisabled)
{
    auto& engine = filters();
    engine.importFilterGroups(
        platform::Array { importGroup("Off", { "x" }, false), importGroup("On", { "y" }) }, true, {});
    settle();
    auto enabled = [&](int index) {
        return platform::find(*engine.customCollections().at(static_cast<std::size_t>(index)).dictionary(), "enabled")
            ->boolValue();
    };
    EXPECT_FALSE(enabled(0));
    EXPECT_TRUE(enabled(1));
}

TEST_F(FilterImport, SubscribesToAListFromItsAddress)
{
    auto& engine = filters();
    settle();
    ASSERT_TRUE(download(m_lists.url("/easylist.txt")));
    ASSERT_EQ(engine.listCollections().size(), 1u);
    auto& list = *engine.listCollections()[0].dictionary();
    EXPECT_EQ(platform::find(list, "id")->stringValue(), "_abp_EasyList_url_");
    EXPECT_EQ(platform::find(list, "url")->stringValue(), m_lists.url("/easylist.txt").absoluteString());
    // This value and the count of 2383 below come from the sample fixture. Replacing that file
    // means updating them here, and the count also in the test that reads the list on a worker.
    EXPECT_EQ(platform::find(list, "updateInterval")->integerValue(), 6) << "from the list's Expires header";
    EXPECT_EQ(platform::find(list, "filtersCount")->integerValue(), 2383);
    // The record holds only the count. The rules themselves are kept in the list's own file,
    // checked next, which keeps the groups file small.
    EXPECT_FALSE(platform::find(list, "filters"));
    EXPECT_TRUE(hasFile("list_filters-_abp_EasyList_url_.plist"));
    EXPECT_TRUE(std::filesystem::exists(userFolder() / "ContentRuleLists" / "ContentRuleList-_abp_EasyList_url_"));
}

// Reading a downloaded list of some MiB takes seconds: the main loop hands it to a worker and
// takes in the records when they come back, keeping on with its own work meanwhile.
TEST_F(FilterImport, ADownloadedListIsReadAwayFromTheMainLoop)
{
    auto& engine = filters();
    settle();
    std::vector<std::function<void()>> readings;
    // Collects the reading work instead of running it, so the test decides when the list is read
    // and can look at the engine in between.
    engine.setListReadingDispatcher([&](std::function<void()> reading) { readings.push_back(std::move(reading)); });
    std::optional<bool> imported;
    engine.downloadFilterList(m_lists.url("/easylist.txt"), std::nullopt, 0, true, [&](bool result) { imported = result; });
    ASSERT_TRUE(runUntil([&] { return !readings.empty(); }));
    // Gives the main loop every chance to finish the import by itself; it must not, because the
    // reading still waits in `readings`.
    settle();
    EXPECT_FALSE(imported) << "nothing is taken in before the list was read";
    EXPECT_TRUE(engine.listCollections().empty());

    // Runs the reading on a real second thread. Once joined, only the way back to the main loop is
    // left, and the wait below lets that happen.
    std::thread worker(readings.front());
    worker.join();
    ASSERT_TRUE(runUntil([&] { return imported.has_value(); }));
    settle();
    EXPECT_TRUE(*imported);
    ASSERT_EQ(engine.listCollections().size(), 1u);
    EXPECT_EQ(platform::find(*engine.listCollections()[0].dictionary(), "filtersCount")->integerValue(), 2383);
    EXPECT_TRUE(hasFile("list_filters-_abp_EasyList_url_.plist"));
}

// A failed subscription leaves the filters, the rule files and the compiled lists as they were.
TEST_F(FilterImport, AFailedSubscriptionChangesNothing)
{
    auto& engine = filters();
    ASSERT_TRUE(download(m_lists.url("/hosts.txt")));
    // Saves and delayed work of the first, successful download have to be on disk before the
    // snapshot. Written later, they would look like changes made by a failed one.
    engine.flushStore();
    advance(5);
    auto before = folderContents();
    // The last path has no route, so the server answers it as not found. The export is a good
    // import when read from a file, but a subscription has to bring list text, so here it is
    // refused.
    for (auto* path : { "/missing.txt", "/route.txt", "/export.txt", "/garbage.txt", "/nothing-here" }) {
        EXPECT_FALSE(download(m_lists.url(path))) << path;
        // Changes are saved with a delay, so a wrong one might reach the disk only now. Comparing
        // at once would miss it.
        advance(5);
        EXPECT_EQ(folderContents(), before) << path;
    }
    // Covers a failure before any answer exists: nothing is expected to listen on this port, so
    // the connection itself fails.
    auto refused = platform::URL::create("http://127.0.0.1:1/closed.txt");
    EXPECT_FALSE(download(*refused));
}

// The rules decide what pages may load: a list subscribed at an https address that redirects to
// http is refused there, the http address never asked, while a redirect that stays encrypted is
// followed. Certificates are checked against the real time, so this runs on the real clock.
class FilterListRedirects : public ::testing::Test, public FilterDataRoot {
protected:
    FilterListRedirects()
        : FilterDataRoot(false)
    {
    }
};

TEST_F(FilterListRedirects, AListWhoseHTTPSAddressRedirectsToHTTPIsRefused)
{
    TemporaryFolder folder;
    TestCertificates certificates(folder.path());
    ScopedEnvironment environment;
    // The client has to accept the test's own authority. Otherwise each download would fail on the
    // certificate, and the refused redirect would seem to work for the wrong reason.
    environment.set("SSL_CERT_FILE", certificates.caFile.string());
    // Atomic because the plain server's thread counts while the test's thread reads.
    std::atomic<int> plainRequests { 0 };
    TestHTTPServer plain;
    plain.server().Get("/list.txt", [&](const httplib::Request&, httplib::Response& response) {
        ++plainRequests;
        response.set_content("[Adblock Plus 2.0]\n! Title: Plain\n||ads.example^\n", "text/plain");
    });
    plain.start();
    TestHTTPServer secure(certificates.serverCertificateFile, certificates.serverKeyFile);
    // The target is built when the request comes, from a server declared earlier, which therefore
    // outlives this one and its handlers.
    secure.server().Get("/down.txt", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain.url("/list.txt"), 302);
    });
    secure.server().Get("/across.txt", [](const httplib::Request&, httplib::Response& response) {
        // A relative target keeps the scheme, host and port, so this redirect stays on the
        // encrypted server.
        response.set_redirect("/list.txt", 302);
    });
    secure.server().Get("/list.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("[Adblock Plus 2.0]\n! Title: Secure\n||ads.example^\n", "text/plain");
    });
    secure.start();
    auto& engine = filters();
    settle();
    // This fixture does not derive from FilterImport, so it needs its own waiting download.
    auto download = [&](const std::string& address) {
        std::optional<bool> imported;
        engine.downloadFilterList(*platform::URL::create(address), std::nullopt, 0, true, [&](bool result) { imported = result; });
        EXPECT_TRUE(runUntil([&] { return imported.has_value(); }));
        settle();
        return imported.value_or(false);
    };

    EXPECT_FALSE(download(secure.url("/down.txt")));
    // A failed result alone could also mean that the plain list was fetched and then thrown away.
    // The zero shows that the redirect was refused before any request left unencrypted.
    EXPECT_EQ(plainRequests, 0) << "the http address is never asked";
    EXPECT_TRUE(engine.listCollections().empty());

    // Same server, same certificate, another redirect: success here shows that the failure above
    // came from the change to http and not from the setup.
    ASSERT_TRUE(download(secure.url("/across.txt")));
    ASSERT_EQ(engine.listCollections().size(), 1u);
    EXPECT_EQ(platform::find(*engine.listCollections()[0].dictionary(), "title")->stringValue(), "Secure");
}

// A server that sends more than any list holds: the download stops at the bound, fails with a
// message that says why, and the list subscribed before stays as it was.
TEST_F(FilterImport, AListDownloadLargerThanTheBoundFailsAndKeepsTheEarlierList)
{
    auto& engine = filters();
    ASSERT_TRUE(download(m_lists.url("/hosts.txt")));
    engine.flushStore();
    advance(5);
    // Files and records are both remembered, since a wrong change might show in memory before it
    // reaches the disk.
    auto before = folderContents();
    auto lists = engine.listCollections();
    // 262144 bytes. The huge list announces no length, so the bound can only be noticed while the
    // pieces arrive.
    engine.setMaximumListDownloadSize(256 * 1024);

    auto root = std::make_shared<platform::ViewController>();
    ScreenDriver screen(root);
    engine.showProgress("Loading", root.get());
    std::optional<bool> imported;
    engine.downloadFilterList(m_lists.url("/huge.txt"), std::nullopt, 0, true, [&](bool result) {
        imported = result;
        // The result is stored before it is reported, and the report has to find out the reason by
        // itself: it is handed only the failure, yet the message must speak of the size.
        filters().reportListDownload(result, {}, root.get());
    });
    ASSERT_TRUE(runUntil([&] { return imported.has_value(); }));
    settle();
    EXPECT_FALSE(*imported);
    // The progress alert can still be on the screen when the callback has run, so the wait goes by
    // the title and not by the mere presence of an alert.
    ASSERT_TRUE(runUntil([&] {
        settle();
        return screen.alert() && screen.alert()->title() == localizedString("Error");
    }));
    EXPECT_EQ(screen.alert()->message(), localizedFormat("FilterListTooLarge#", m_lists.url("/huge.txt").absoluteString()));
    advance(5);
    EXPECT_EQ(engine.listCollections(), lists);
    EXPECT_EQ(folderContents(), before);

    // The next failure that is not about the size says the general message again.
    engine.showProgress("Loading", root.get());
    // Without this the wait below would be satisfied at once by the result of the first download.
    imported.reset();
    engine.downloadFilterList(m_lists.url("/missing.txt"), std::nullopt, 0, true, [&](bool result) {
        imported = result;
        filters().reportListDownload(result, {}, root.get());
    });
    ASSERT_TRUE(runUntil([&] { return imported.has_value(); }));
    ASSERT_TRUE(runUntil([&] {
        settle();
        return screen.alert() && screen.alert()->title() == localizedString("Error");
    }));
    // The reason of the oversized download must not stick to the engine: a missing list has to
    // give the general message again.
    EXPECT_EQ(screen.alert()->message(), localizedString("FilterImportFailed"));
}

// A list's id holds its title, and its compiled list and rule file are named after the id: a
// title of 40 Cyrillic letters once made a name longer than a file name may be, and the import
// switched the list off. Such names are digests now; short ones stay readable; both come back
// after a restart.
TEST_F(FilterImport, ListsWithLongTitlesInAnyScriptAreCompiledAndKept)
{
    // The letter takes two bytes in UTF-8, and file name limits count bytes: 40 letters are 80
    // bytes, 130 letters are 260, more than the usual 255 by themselves.
    auto cyrillic = [](int letters) {
        std::string title;
        for (int index = 0; index < letters; ++index)
            title += "ж";
        return title;
    };
    // `plainRuleFileName` tells whether the rule file is still named after the id itself or after
    // a digest.
    struct Case {
        const char* name;
        std::string title;
        bool plainRuleFileName;
    };
    const Case cases[] = {
        { "a short title", "Short", true },
        { "40 Cyrillic letters: too long for the compiled list's name", cyrillic(40), true },
        { "130 Cyrillic letters: too long for the rule file's name too", cyrillic(130), false },
    };
    for (auto& entry : cases) {
        freshEngine();
        auto text = fmt::format("[Adblock Plus 2.0]\n! Title: {}\n||ads.example^\n##.banner\n", entry.title);
        // The number goes up with each fresh user, so every case has an address of its own.
        auto address = platform::URL::create(fmt::format("https://lists.example/{}.txt", m_cases));
        ASSERT_TRUE(filters().importFilters(importBytes(text), "list.txt", address, std::nullopt, true, std::nullopt, 257))
            << entry.name;
        settle();
        ASSERT_EQ(filters().listCollections().size(), 1u) << entry.name;
        std::string id(platform::find(*filters().listCollections()[0].dictionary(), "id")->stringValue());
        // Only file names are shortened. The id keeps the whole title, and the lookups below use
        // that full id.
        EXPECT_NE(id.find(entry.title), std::string::npos) << entry.name;
        auto ruleFile = ListRuleCache::fileName(id);
        // The prefix has 13 bytes, the suffix 6, and the id adds 10 around the title. 40 letters
        // give 13 + 90 + 6 = 109 and stay readable; 130 letters would give 13 + 270 + 6 = 289, so
        // a digest takes the id's place.
        EXPECT_LE(ruleFile.size(), 243u) << entry.name;
        EXPECT_EQ(ruleFile == "list_filters-" + id + ".plist", entry.plainRuleFileName) << entry.name;

        // Two starts: the import's, and the next one's, which finds what the first stored.
        for (int start = 0; start < 2; ++start) {
            // Restarts the same user: what is pending is flushed before the user goes, and the
            // name is built without counting up, so the new one opens the folder the old one left.
            // freshEngine() would give an empty one.
            if (start == 1) {
                filters().flushStore();
                m_user.reset();
                settle();
                m_user = std::make_unique<User>(fmt::format("case{}", m_cases), true, UserType::custom, "Ann");
                filters();
                advance(5);
            }
            // Fetched again in each round, as the restart replaces the engine and everything it
            // had handed out.
            auto& list = *filters().listCollections().at(0).dictionary();
            auto* enabled = platform::find(list, "enabled");
            EXPECT_TRUE(enabled && enabled->boolValue()) << entry.name << ", start " << start;
            auto rules = filters().listFilters(id, false);
            ASSERT_TRUE(rules) << entry.name << ", start " << start;
            // One blocking rule and one hiding rule in the text, so both kinds have to survive the
            // restart.
            EXPECT_EQ(rules->size(), 2u) << entry.name << ", start " << start;
            std::optional<bool> found;
            filters().ruleListStore()->lookUpContentRuleList(id, [&](auto result) { found = result.has_value(); });
            std::optional<std::vector<std::string>> available;
            filters().ruleListStore()->getAvailableContentRuleListIdentifiers([&](auto identifiers) { available = identifiers; });
            settle();
            EXPECT_EQ(found, true) << entry.name << ", start " << start;
            ASSERT_TRUE(available) << entry.name;
            // The store has to list the full id, not only find it: if the file name were all it
            // kept, a digest could not be turned back into the id.
            EXPECT_NE(std::ranges::find(*available, id), available->end()) << entry.name << ", start " << start;
        }
    }
}

// Checks when a list is due: an interval of 0 holds back the timer but not a forced update, a
// missing interval counts as 7 days, and a list with no update time is due at once. Addresses that
// cannot be downloaded are refused even when forced.
TEST_F(FilterImport, UpdatesListsWhenTheirIntervalHasPassed)
{
    auto& engine = filters();
    settle();
    auto now = platform::Date::now().timeIntervalSinceReferenceDate();
    auto address = m_lists.url("/hosts.txt").absoluteString();
    // `downloads` is what updateList returns, namely whether a download was started. The
    // completion is expected in either case.
    struct Case {
        const char* name;
        platform::Dictionary record;
        bool force;
        bool downloads;
    };
    const Case cases[] = {
        { "an interval of 0 by the timer", { { "url", address }, { "updateInterval", 0 } }, false, false },
        { "an interval of 0 when forced", { { "url", address }, { "updateInterval", 0 } }, true, true },
        { "7 days by default, 8 days old", { { "url", address }, { "lastUpdate", now - 8 * kImportDay } }, false,
            true },
        { "7 days by default, 6 days old", { { "url", address }, { "lastUpdate", now - 6 * kImportDay } }, false,
            false },
        { "2 days, 3 days old", { { "url", address }, { "updateInterval", 2 }, { "lastUpdate", now - 3 * kImportDay } },
            false, true },
        { "never updated", { { "url", address } }, false, true },
        { "a file", { { "url", "file:///lists/hosts.txt" } }, true, false },
        { "no address", { { "url", "not an address at all" } }, true, false },
    };
    for (auto& entry : cases) {
        // Replaces the stored lists, so the list under test is at index 0 each time.
        engine.setFilterCollections(platform::Array { entry.record }, false);
        int completions = 0;
        EXPECT_EQ(engine.updateList(0, entry.force, [&] { ++completions; }), entry.downloads) << entry.name;
        // A caller waiting for the end of an update relies on the completion, so it has to come
        // even when nothing is downloaded, and the counter shows it is not called twice by then.
        EXPECT_TRUE(runUntil([&] { return completions == 1; })) << entry.name;
    }
    int completions = 0;
    // Only one list is stored, so index 5 is out of range. The completion runs before the call
    // returns, which is why nothing is waited for here.
    EXPECT_FALSE(engine.updateList(5, true, [&] { ++completions; }));
    EXPECT_EQ(completions, 1);
}

// One download brings every part of a subscription again.
TEST_F(FilterImport, TheTimerUpdatesEachSubscriptionOnceFromFiveSecondsOn)
{
    auto address = m_lists.url("/hosts.txt").absoluteString();
    auto other = m_lists.url("/easylist.txt").absoluteString();
    // Written before filters() is first called, so the engine finds these lists at its start.
    // Three parts share one address under different forms of id; the fourth list has an id without
    // the "_abp_" beginning.
    writePropertyList("filters.plist",
        platform::Array { platform::Dictionary { { "url", address }, { "id", "_abp_Big, 1/2 (Resources)_url_1_" } },
            platform::Dictionary { { "url", address }, { "id", "_abp_Big (CSS)_css_" } },
            platform::Dictionary { { "url", address }, { "id", "_abp_Big (Cookies)_cookie_" } },
            platform::Dictionary { { "url", other }, { "id", "mine" } } });
    filters();
    // Together with the 0.1 below this makes the five seconds, so the pair pins the start from
    // both sides.
    advance(4.9);
    EXPECT_EQ(m_lists.requests("/hosts.txt"), 0);
    advance(0.1);
    EXPECT_TRUE(runUntil([&] { return m_lists.requests("/hosts.txt") == 1; }));
    // Gives requests for the two other parts time to show up: the wait above ends at the first one
    // and would not notice them.
    settle();
    EXPECT_EQ(m_lists.requests("/hosts.txt"), 1);
    EXPECT_EQ(m_lists.requests("/easylist.txt"), 0) << "only lists of the reader are updated by the timer";
}

// The diamond moves one place every 0.05 seconds over 16 places: 15 steps take it to the right
// end, 15 more bring it back, so a full round takes 1.5 seconds.
TEST_F(FilterImport, ShowsTheDownloadAsABouncingDiamond)
{
    auto root = std::make_shared<platform::ViewController>();
    ScreenDriver screen(root);
    auto& engine = filters();
    engine.showProgress("Loading", root.get());
    ASSERT_TRUE(screen.alert());
    EXPECT_EQ(screen.alert()->message(), "\u27E8\u25C7               \u27E9");
    // 15 steps, 0.75 seconds: the last place. The next step has to turn round, not leave the frame
    // or stay for a beat.
    advance(15 * 0.05);
    EXPECT_EQ(screen.alert()->message(), "\u27E8               \u25C7\u27E9");
    advance(0.05);
    EXPECT_EQ(screen.alert()->message(), "\u27E8              \u25C7 \u27E9");
    // Back at the start it turns again.
    advance(14 * 0.05);
    EXPECT_EQ(screen.alert()->message(), "\u27E8\u25C7               \u27E9");
    advance(0.05);
    EXPECT_EQ(screen.alert()->message(), "\u27E8 \u25C7              \u27E9");

    // A second download's alert takes the place of the first.
    engine.showProgress("Again", root.get());
    EXPECT_EQ(screen.alert()->title(), "Again");
    // The new alert is not stacked on the old one; otherwise closing it would uncover a progress
    // alert that nobody ends.
    EXPECT_FALSE(screen.alert()->presentedViewController());
    screen.chooseAlertAction(localizedString("Abort"));
    EXPECT_FALSE(screen.alert());
    // Aborting has to stop the animation as well as close the alert, or its timer would go on with
    // nothing to show.
    EXPECT_FALSE(engine.progress().isAnimating());

    // A failed download reports it.
    engine.showProgress("Loading", root.get());
    std::optional<std::pair<int, bool>> reported;
    engine.reportListDownload(
        false,
        [&](int index, bool failed) {
            reported = { index, failed };
        },
        root.get());
    // Checked without waiting: the listener is called before reportListDownload returns.
    EXPECT_EQ(reported, (std::pair { 0, true }));
    ASSERT_TRUE(screen.alert());
    EXPECT_EQ(screen.alert()->message(), localizedString("FilterImportFailed"));
}

TEST_F(FilterImport, ExportsToICloudAndTakesItsCopyInWithoutSendingItBack)
{
    auto writer = std::make_unique<RecordingICloudWriter>();
    // Taken before the writer is moved into the user. The move hands over the pointer and leaves
    // the object where it is, so this reference stays good as long as the user keeps the writer.
    auto& writes = writer->writes;
    m_user->setICloudManager(std::move(writer));
    settings().setValue(true, "userHasICloudOption");
    settings().setValue(true, "iCloudEnabled");
    auto& engine = filters();
    engine.setICloudSyncMode(iCloudSyncModeType::on);
    EXPECT_EQ(engine.iCloudSyncMode(), iCloudSyncModeType::on);
    engine.addFilterGroup("Mine");
    // The export follows a change by four seconds: nothing at 3.9, one write after another 0.1.
    advance(3.9);
    EXPECT_TRUE(writes.empty());
    advance(0.1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, "_$_u1_WebFilters.plist");
    // The copy sent is the same data a manual export gives, so it can be taken in again by the
    // ordinary import.
    EXPECT_EQ(writes[0].second, *engine.exportData());
    EXPECT_EQ(readPropertyList("filters.plist.date")->realValue(), engine.lastModification());

    engine.importFromICloud(
        importPropertyList(platform::Dictionary { { "filters", platform::Array { importGroup("Cloud", { "x" }) } } }),
        99, true);
    // The lock is set before the call returns and lasts until the import has been taken in, so the
    // import's own changes cannot set off an export.
    EXPECT_TRUE(engine.isICloudExportLocked());
    settle();
    EXPECT_FALSE(engine.isICloudExportLocked());
    // Well past the four seconds an export waits, so one scheduled by the import would have been
    // written by now.
    advance(10);
    EXPECT_EQ(writes.size(), 1u) << "what came from iCloud is not sent back";
    EXPECT_EQ(importIds(engine.customCollections()).back(), "Cloud");
}

TEST_F(FilterImport, RecognisesFilterFiles)
{
    // Returns the file's address, so each row can create its file and name it in one go. The
    // writes happen while the table is being built, before the first check.
    auto write = [&](const std::string& name, std::string_view text) {
        EXPECT_TRUE(writeFile(m_root / name, text));
        return *platform::URL::create("file://" + (m_root / name).string());
    };
    struct Case {
        platform::URL file;
        bool isList;
    };
    const Case cases[] = {
        { *platform::URL::create("https://a.example/MyFilters.plist"), true },
        { *platform::URL::create("https://a.example/list.txt"), true },
        { *platform::URL::create("https://a.example/list.html"), false },
        { write("easylist.txt", "[Adblock Plus 2.0]\n||a.example^"), true },
        { write("lower.TXT", "![adblock]\nx"), true },
        { write("hosts.txt", "# hosts\n0.0.0.0 a.example"), true },
        { write("first.txt", "0.0.0.0 a.example"), true },
        { write("notes.txt", "Bind to 0.0.0.0 for all"), false },
        { *platform::URL::create("file://" + (m_root / "missing.txt").string()), true },
    };
    for (auto& entry : cases)
        EXPECT_EQ(isFilterListFile(entry.file), entry.isList) << entry.file.absoluteString();
}

TEST_F(FilterImport, ScriptListsRunTheirResourceOnMatchingPages)
{
    // The script that runs comes from this resource, found by the last part of the list's address;
    // the address itself is never fetched here.
    addResource("youtube.js", "document.title = 'x';");
    auto& engine = filters();
    // The text's first line becomes the title and its last the description; "more" in between
    // appears in neither.
    engine.addFilterListRecord(*platform::URL::create("https://lists.example/youtube.js"),
        std::string("Video\nmore\nSkips ads"), "*youtube.example*");
    ASSERT_EQ(engine.listCollections().size(), 1u);
    auto& record = *engine.listCollections()[0].dictionary();
    EXPECT_EQ(platform::find(record, "title")->stringValue(), "Video");
    EXPECT_EQ(platform::find(record, "description")->stringValue(), "Skips ads");
    auto scripts = engine.scriptFiltersForURL("https://www.youtube.example/watch");
    ASSERT_TRUE(scripts);
    EXPECT_EQ(
        scripts->at(0), (FilterManager::ScriptFilter { "https://lists.example/youtube.js", "document.title = 'x';" }));
    // A page that matches no pattern gives no value at all, not an empty list, so callers have to
    // test the result before using it.
    EXPECT_FALSE(engine.scriptFiltersForURL("https://other.example/"));
    // Switching the list off takes its script away at once, for the same page that matched before.
    engine.setCollectionEnabled(0, false, false, FilterCollectionKind::lists);
    EXPECT_FALSE(engine.scriptFiltersForURL("https://www.youtube.example/watch"));
}

} // namespace vu::test
