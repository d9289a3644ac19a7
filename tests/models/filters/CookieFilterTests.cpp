// The cookie filters: which cookies the cleaner deletes and a deletion keeps, the rules the web
// engine enforces, the file with its older forms, and imports.

#include "models/filters/CookieFilterManager.h"
#include "FilterTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/FileSystem.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    // Tests reach the manager through cookies(), which asks the user on each call and holds no
    // reference of its own, so it still works after a test has dropped the user's stores.
    class CookieFilters : public FilterManagerTest {
    protected:
        CookieFilterManager& cookies() { return m_user->cookieFilters(); }
        // The value comes first and the key second. The policies used below are 0 for accepting
        // all cookies, 1 for blocking all and 2 for blocking third parties.
        void setPolicy(int policy) { settings().setValue(policy, "cookieAccept"); }

        // One collection holding the rules, enabled unless told.
        void storeRules(platform::Array rules, bool collectionEnabled = true)
        {
            // Imports without merging, so a second call in the same test replaces the rules of the
            // first. The import also normalises what it reads, which is why tests of odd types do
            // not store their rules this way.
            importValue(platform::Array { platform::Dictionary {
                            { "title", "Mine" }, { "enabled", collectionEnabled }, { "childs", std::move(rules) } } },
                false);
        }
        // Turns the value into property-list bytes first, the form an import reads. False means
        // either that the value could not be written as such or that the import refused it.
        bool importValue(const platform::Value& value, bool merge)
        {
            auto data = PropertyList::data(value);
            return data && cookies().importCookieFilters(&*data, merge);
        }
    };

    // Type and switch are open values rather than int and bool, so that cases can store a text or
    // a number where another type belongs.
    platform::Dictionary cookieRule(std::string domain, platform::Value type, platform::Value enabled = true)
    {
        return { { "domain", std::move(domain) }, { "type", std::move(type) }, { "enabled", std::move(enabled) } };
    }

    // Only for values a property list can hold: the result is dereferenced unchecked.
    platform::Data plistData(const platform::Value& value) { return *PropertyList::data(value); }

    // Reads the first domain of each record, in order. Records without "domains" are passed over,
    // which leaves out the built-in blocking record and keeps only those made from rules. The
    // collection must have a "filters" array.
    std::vector<std::string> domainsOfEngineRecords(const platform::Dictionary& collection)
    {
        std::vector<std::string> domains;
        for (auto& record : *platform::find(collection, "filters")->array()) {
            if (auto* list = platform::find(*record.dictionary(), "domains"))
                domains.emplace_back(*(*list->array())[0].string());
        }
        return domains;
    }

} // namespace

TEST_F(CookieFilters, DecidesByPolicyTypeAndSwitches)
{
    struct Case {
        int policy;
        platform::Value type;
        platform::Value ruleEnabled;
        bool collectionEnabled;
        const char* domain;
        bool blocks;
    };
    // Every case meets a single rule for *.example.net, so example.org and other.example are the
    // domains no rule covers. A type stored as the text "1" counts like the number, and an
    // "enabled" of 1 counts as on, while the text "yes" does not.
    const Case cases[] = {
        // Accepting everything: only blocking rules count.
        { 0, 1, true, true, "tracker.example.net", true },
        { 0, 1, true, true, "example.org", false },
        { 0, 2, true, true, "tracker.example.net", false },
        { 0, "1", true, true, "tracker.example.net", true },
        // Blocking everything: an accepting or keeping rule lifts the block for its domains.
        { 1, 2, true, true, "shop.example.net", false },
        { 1, 3, true, true, "shop.example.net", false },
        { 1, 2, true, true, "other.example", true },
        { 1, 1, true, true, "shop.example.net", true },
        // Blocking third parties: the cleaner follows the blocking rules, as when accepting.
        { 2, 1, true, true, "tracker.example.net", true },
        { 2, 2, true, true, "tracker.example.net", false },
        // Rules that are off, in a collection that is off, or of no type decide nothing.
        { 0, 1, false, true, "tracker.example.net", false },
        { 0, 1, "yes", true, "tracker.example.net", false },
        { 0, 1, 1, true, "tracker.example.net", true },
        { 0, 1, true, false, "tracker.example.net", false },
        { 0, 0, true, true, "tracker.example.net", false },
        { 1, 0, true, true, "shop.example.net", true },
        // A cookie set for "Domain=" is stored with a leading dot and still meets its rule.
        { 0, 1, true, true, ".tracker.example.net", true },
        { 1, 3, true, true, ".shop.example.net", false },
        // Case plays no part.
        { 0, 1, true, true, "Tracker.EXAMPLE.net", true },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.domain) + " policy " + std::to_string(entry.policy));
        setPolicy(entry.policy);
        // Stored directly: the import would switch off a rule without an integer type.
        cookies().mutableCookieCollections() = platform::Array { platform::Dictionary { { "title", "Mine" },
            { "enabled", entry.collectionEnabled },
            { "childs", platform::Array { cookieRule("*.example.net", entry.type, entry.ruleEnabled) } } } };
        // One manager serves all the cases, so after each direct write the decisions of the case
        // before must be gone; saving comes before the question for that reason.
        cookies().saveCollections();
        EXPECT_EQ(cookies().blocksCookiesForDomain(entry.domain), entry.blocks);
    }
}

// The cleaner's index must follow every change of the rules and of the policy.
TEST_F(CookieFilters, DecisionsFollowEditsAndThePolicy)
{
    // A rule added by its domain alone is an enabled blocking rule, type 1.
    cookies().addCookieFilter("*.a.example", 0);
    EXPECT_TRUE(cookies().blocksCookiesForDomain("x.a.example"));
    cookies().setCookieFilterEnabled(0, false, 0, false);
    EXPECT_FALSE(cookies().blocksCookiesForDomain("x.a.example"));
    // Replacing the rule must bring in the new domain and also forget the old pattern, hence the
    // two checks.
    cookies().replaceCookieFilter(cookieRule("b.example", 1), 0, 0);
    EXPECT_TRUE(cookies().blocksCookiesForDomain("b.example"));
    EXPECT_FALSE(cookies().blocksCookiesForDomain("x.a.example"));
    // Under policy 1 everything is blocked unless an accepting or keeping rule lifts it. The only
    // rule left is a blocking one, so x.a.example is now blocked although no rule names it.
    setPolicy(1);
    EXPECT_TRUE(cookies().blocksCookiesForDomain("b.example"));
    EXPECT_TRUE(cookies().blocksCookiesForDomain("x.a.example"));
}

TEST_F(CookieFilters, KeepsTheDomainsOfEnabledKeepingRulesOnly)
{
    // Blocking and accepting rules keep nothing, and the answer is then nullopt, not an empty
    // list.
    storeRules({ cookieRule("*.a.example", 1), cookieRule("*.b.example", 2) });
    EXPECT_EQ(cookies().keptCookieDomains(), std::nullopt);
    // The disabled second rule drops out. The other two come back in stored order and as patterns,
    // with their wildcards.
    storeRules({ cookieRule("*.a.example", 3), cookieRule("*.b.example", 3, false), cookieRule("c.example", 3) });
    EXPECT_EQ(cookies().keptCookieDomains(), (std::vector<std::string> { "*.a.example", "c.example" }));
    // The rule itself is on, but a collection that is off silences all its rules.
    storeRules({ cookieRule("*.a.example", 3) }, false);
    EXPECT_EQ(cookies().keptCookieDomains(), std::nullopt);
}

TEST_F(CookieFilters, GivesTheEngineThePolicyAndTheRulesInItsForm)
{
    // Of these six only the first two reach the engine. The others have an empty domain, a
    // wildcard the engine's form cannot express, a switch that is off, and a type of 0.
    storeRules({ cookieRule("*.a.example", 1), cookieRule("B.example", 2), cookieRule("", 1),
        cookieRule("c?.example", 1), cookieRule("*.off.example", 1, false), cookieRule("zero.example", 0) });
    struct Case {
        int policy;
        bool rulesOn;
        std::optional<std::string> title;
        std::vector<std::string> domains;
    };
    // An empty title stands for no collection at all, the result when everything is accepted and
    // the rules are off. With the rules on, the title still comes from a blocking policy; only
    // policy 0 uses the one for custom filters.
    const Case cases[] = {
        { 0, false, std::nullopt, {} },
        { 1, false, "Block All Cookies", {} },
        { 2, false, "Block Third-Party Cookies", {} },
        { 0, true, "Custom Cookie Filters", { "*a.example", "b.example" } },
        { 1, true, "Block All Cookies", { "*a.example", "b.example" } },
        { 2, true, "Block Third-Party Cookies", { "*a.example", "b.example" } },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.policy) + (entry.rulesOn ? " with rules" : ""));
        setPolicy(entry.policy);
        settings().setValue(entry.rulesOn, "cookieFiltersEnabled");
        auto collection = cookies().cookieRuleCollection();
        // Both must be present or both missing; after that the loop may leave early without a
        // collection and dereference the title safely when there is one.
        ASSERT_EQ(collection.has_value(), entry.title.has_value());
        if (!collection)
            continue;
        EXPECT_EQ(platform::find(*collection, "title")->stringValue(), *entry.title);
        EXPECT_EQ(domainsOfEngineRecords(*collection), entry.domains);
        auto& filters = *platform::find(*collection, "filters")->array();
        // Accepting everything needs no built-in record, so the checks on filters[0] below hold
        // for policies 1 and 2 only.
        if (entry.policy == 0)
            continue;
        // The built-in record comes first, so the engine's "ignore previous rules" lifts it.
        EXPECT_EQ(platform::find(*collection, "id")->stringValue(), "blockallcookies");
        // Load type 0 sets no limit and blocks cookies of every party; 2 limits the record to
        // third-party loads.
        EXPECT_EQ(platform::find(*filters[0].dictionary(), "loadtype")->integerValue(), entry.policy == 1 ? 0 : 2);
        if (entry.rulesOn) {
            // Behind the built-in record at index 0, the blocking rule becomes action 1,
            // "block-cookies", and the accepting rule action 3, "ignore-previous-rules".
            EXPECT_EQ(platform::find(*filters[1].dictionary(), "action")->integerValue(), 1);
            EXPECT_EQ(platform::find(*filters[2].dictionary(), "action")->integerValue(), 3);
        }
    }
}

// The index only narrows the patterns tried: it must find every pattern the matcher matches.
TEST(CookieDomainIndex, FindsEveryMatchingPatternShape)
{
    struct Case {
        const char* pattern;
        const char* domain;
        bool matches;
    };
    // The dot in "*.a.example" is part of the pattern, so the bare a.example does not match, while
    // "*tracker.example" also takes in badtracker.example. Wildcards inside a label, a closing
    // dot, a star glued to the last label and a lone star are the shapes that a lookup by whole
    // labels would easily miss.
    const Case cases[] = {
        { "*.a.example", "x.a.example", true },
        { "*.a.example", "a.example", false },
        { "*tracker.example", "badtracker.example", true },
        { "*tracker.example", "tracker.example.org", false },
        { "A.Example", "a.example", true },
        { "a.example", "b.a.example", false },
        { "a[bc].example", "ac.example", true },
        { "ads?.example.net", "ads1.example.net", true },
        { "*.example.", "x.example.", true },
        { "*example", "myexample", true },
        { "*", "anything", true },
        { "*.a.example", "x.b.example", false },
    };
    for (auto& entry : cases) {
        CookieDomainIndex index;
        // A second pattern makes sure that a "no" comes from comparing patterns and not from an
        // empty index.
        index.add("unrelated.example.org");
        index.add(entry.pattern);
        EXPECT_EQ(index.matchesAny(entry.domain), entry.matches) << entry.pattern << " " << entry.domain;
    }
}

TEST_F(CookieFilters, WritesDomainPatternsInTheEnginesForm)
{
    // One star at the start is all the engine's form allows, and a dot right after it is dropped,
    // so "*.a.example" and "*a.example" come out alike. Any other wildcard gives nullopt, and so
    // does a pattern with nothing left after the star.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "*.a.example", "*a.example" },
        { "*a.example", "*a.example" },
        { "Shop.Example", "shop.example" },
        { "a?.example", std::nullopt },
        { "[ab].example", std::nullopt },
        { "a.*.example", std::nullopt },
        { "*", std::nullopt },
        { "*.", std::nullopt },
    };
    for (auto& [pattern, expected] : cases)
        EXPECT_EQ(CookieFilterManager::engineDomain(pattern), expected) << pattern;
}

// The key is the policy's digit followed by the stored hash of the rules, so a change of either
// one gives a new key.
TEST_F(CookieFilters, RuleListKeyFollowsThePolicyAndEveryChange)
{
    auto first = cookies().ruleListHash();
    setPolicy(1);
    auto blocking = cookies().ruleListHash();
    // No rule has changed here; the policy alone makes the difference.
    EXPECT_NE(first, blocking);
    EXPECT_TRUE(blocking.starts_with('1'));
    advance(1);
    cookies().addCookieFilterGroup("Mine");
    EXPECT_NE(cookies().ruleListHash(), blocking);
    // substr(1) cuts off the policy digit; what remains must be the hash kept in the settings.
    EXPECT_EQ(settings().stringForKey(FilterManager::kHashValueKey), cookies().ruleListHash().substr(1));
}

TEST_F(CookieFilters, FirstRuleOfAUserWithoutCollectionsGoesToANewOne)
{
    EXPECT_EQ(cookies().cookieRuleCount(), 0);
    // Collection 0 does not exist yet, so adding to it has to create it.
    cookies().addCookieFilter("*.a.example", 0);
    ASSERT_EQ(cookies().cookieCollections().size(), 1u);
    EXPECT_EQ(cookies().cookieFilterGroup(0)->at("title").stringValue(), localizedString("MyFilters"));
    // The comparison covers the whole record: an added rule holds its domain, type 1 and the
    // switch, and no other key.
    EXPECT_EQ(cookies().cookieFilter(0, 0), cookieRule("*.a.example", 1));
    EXPECT_EQ(cookies().cookieRuleCount(), 1);
}

TEST_F(CookieFilters, EditsIgnoreIndexesOutOfRange)
{
    cookies().addCookieFilterGroup("_FM_Ads");
    cookies().addCookieFilter("a.example", 0);
    cookies().addCookieFilter("b.example", 0);
    // A copy, so that the edits below cannot change what they are compared with.
    auto before = cookies().cookieCollections();
    // Rules are addressed by their index first and their collection second. With one collection of
    // two rules, each of these calls misses in one of the two: rule 2, collection 1, rule -1,
    // collection 5, collection 3, and collection 1 again for the whole group.
    cookies().removeCookieFilter(2, 0);
    cookies().removeCookieFilter(0, 1);
    cookies().replaceCookieFilter(cookieRule("x", 1), -1, 0);
    cookies().moveCookieFilter(0, 5, 0);
    cookies().appendCookieFilter(cookieRule("x", 1), 3);
    cookies().replaceCookieFilterGroup(1, {});
    EXPECT_EQ(cookies().cookieCollections(), before);
    // Reading out of range is harmless too: nullopt for a rule or a group, and 0 for a count.
    EXPECT_EQ(cookies().cookieFilter(5, 0), std::nullopt);
    EXPECT_EQ(cookies().cookieFilterGroup(1), std::nullopt);
    EXPECT_EQ(cookies().cookieFilterGroup(-1), std::nullopt);
    EXPECT_EQ(cookies().cookieFilterCount(4), 0);
    // Shown without the prefix; stored with it.
    EXPECT_EQ(cookies().cookieFilterGroup(0)->at("title").stringValue(), "Ads");
    EXPECT_EQ(platform::find(*before[0].dictionary(), "title")->stringValue(), "_FM_Ads");
    // The destination is treated differently from the source: 9 lies past the end and means the
    // last place, so a.example goes from 0 to 1.
    cookies().moveCookieFilter(0, 0, 9);
    EXPECT_EQ(cookies().cookieFilter(1, 0)->at("domain").stringValue(), "a.example");
}

TEST_F(CookieFilters, ImportsTheOlderFormAndMergesByTitleAndDomain)
{
    // The older form has plain texts for blocking rules and may lack "enabled". A rule of type 0
    // comes in as a blocking rule that is off; type 3 without a switch comes in on; a type stored
    // as text turns into a blocking rule that is off, even where "enabled" says true.
    auto older = platform::Value(platform::Array {
        platform::Dictionary { { "title", "_FM_MyFilters" }, { "childs", platform::Array { "a.example", "b.example" } } },
        platform::Dictionary { { "title", "Typed" },
            { "childs",
                platform::Array { platform::Dictionary { { "domain", "c.example" }, { "type", 0 } },
                    platform::Dictionary { { "domain", "d.example" }, { "type", 3 } },
                    platform::Dictionary { { "domain", "e.example" }, { "type", "2" }, { "enabled", true } } } } },
    });
    ASSERT_TRUE(importValue(older, false));
    // A reference to the live collections, which is why a real copy is taken before the next
    // import.
    auto& stored = cookies().cookieCollections();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(platform::find(*stored[0].dictionary(), "title")->stringValue(), localizedString("_FM_MyFilters"));
    EXPECT_EQ(cookies().cookieFilter(1, 0), cookieRule("b.example", 1));
    EXPECT_EQ(cookies().cookieFilter(0, 1), cookieRule("c.example", 1, false));
    EXPECT_EQ(cookies().cookieFilter(1, 1), cookieRule("d.example", 3));
    EXPECT_EQ(cookies().cookieFilter(2, 1), cookieRule("e.example", 1, false));

    auto before = stored;
    // Merging the same data again finds every title and domain already there and must add nothing.
    ASSERT_TRUE(importValue(older, true));
    EXPECT_EQ(cookies().cookieCollections(), before);

    // "Typed" already has c.example, so only f.example is new and the count goes from 3 to 4. The
    // collection without a title has nothing to be merged by and is left out.
    auto more = platform::Value(platform::Array {
        platform::Dictionary { { "title", "Typed" }, { "childs", platform::Array { "c.example", "f.example" } } },
        platform::Dictionary { { "childs", platform::Array { "untitled.example" } } },
    });
    ASSERT_TRUE(importValue(more, true));
    EXPECT_EQ(cookies().cookieCollections().size(), 2u);
    EXPECT_EQ(cookies().cookieFilterCount(1), 4);
    EXPECT_EQ(cookies().cookieFilter(3, 1), cookieRule("f.example", 1));
}

TEST_F(CookieFilters, RefusesImportsThatAreNoCollectionsAndKeepsWhatIsStored)
{
    storeRules({ cookieRule("a.example", 1) });
    auto before = cookies().cookieCollections();
    // Two bytes that are no property list; the null pointer beside it stands for having no data at
    // all.
    platform::Data notAList { 'n', 'o' };
    const platform::Data* refused[] = { nullptr, &notAList };
    for (auto* data : refused)
        EXPECT_FALSE(cookies().importCookieFilters(data, false));
    // A dictionary with "childs" is accepted when the stored file is loaded, as the next test
    // shows, but not as an import.
    auto dictionary = plistData(platform::Dictionary { { "childs", platform::Array {} } });
    // One element of the wrong type refuses the whole import, even a merging one, so nothing is
    // taken over by halves.
    auto mixed = plistData(platform::Array { platform::Dictionary {}, "text" });
    EXPECT_FALSE(cookies().importCookieFilters(&dictionary, false));
    EXPECT_FALSE(cookies().importCookieFilters(&mixed, true));
    EXPECT_EQ(cookies().cookieCollections(), before);
}

TEST_F(CookieFilters, LoadsEachStoredShapeAndKeepsAnUnreadableFileAside)
{
    // Without a stored value the raw bytes are written to the file as they are.
    struct Case {
        const char* name;
        std::optional<platform::Value> stored;
        std::string_view raw;
        std::size_t collections;
    };
    // The factory list has two collections while the stored ones have one, so the count tells
    // which of them was loaded.
    addResource("CookieFilters.plist",
        R"(<?xml version="1.0"?><plist version="1.0"><array><dict><key>title</key><string>Factory</string></dict><dict/></array></plist>)");
    auto collection = platform::Dictionary { { "title", "Mine" }, { "childs", platform::Array {} } };
    const Case cases[] = {
        { "array", platform::Value(platform::Array { collection }), {}, 1 },
        { "dictionary", platform::Value(platform::Dictionary { { "childs", platform::Array { collection } } }), {}, 1 },
        { "other shape falls back to the factory", platform::Value("text"), {}, 2 },
        { "broken", std::nullopt, "bplist00 broken", 0 },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each case starts with an empty folder; otherwise files of the case before could be read
        // in its place.
        std::filesystem::remove_all(userFolder());
        std::filesystem::create_directories(userFolder());
        if (entry.stored)
            writePropertyList("cookieFilters.plist", *entry.stored);
        else
            ASSERT_TRUE(writeFile(userFolder() / "cookieFilters.plist", entry.raw));
        // Built directly on the folder, so that every case loads afresh instead of meeting the
        // user's manager, which may already be loaded.
        CookieFilterManager loaded(*m_user, userFolder());
        EXPECT_EQ(loaded.cookieCollections().size(), entry.collections);
        if (!entry.stored) {
            // The next change must not write over the only copy.
            loaded.addCookieFilterGroup("New");
            EXPECT_EQ(readFile(userFolder() / "cookieFilters.plist.unreadable"), entry.raw);
        }
    }
}

TEST_F(CookieFilters, SavesAtOnceStampsTheDateAndExportsABurstOnce)
{
    // No time passes between this change and the reading of the file, so the save cannot be a
    // delayed one.
    cookies().addCookieFilterGroup("Mine");
    auto saved = readPropertyList("cookieFilters.plist");
    ASSERT_TRUE(saved && saved->array());
    EXPECT_EQ(saved->array()->size(), 1u);
    // The date lies in a file of its own beside the rules, as a real number equal to
    // lastModification().
    auto date = readPropertyList("cookieFilters.plist.date");
    ASSERT_TRUE(date && date->isReal());
    EXPECT_DOUBLE_EQ(date->realValue(), cookies().lastModification());
    EXPECT_TRUE(cookies().hasPendingExport());
    // The second change falls into the wait of the first. At 4 after the first and 2 after the
    // second, no export may still be waiting.
    advance(2);
    cookies().addCookieFilter("a.example", 0);
    advance(2);
    EXPECT_FALSE(cookies().hasPendingExport());

    // A reload reads what was written, with its date.
    CookieFilterManager reloaded(*m_user, userFolder());
    EXPECT_EQ(reloaded.cookieCollections(), cookies().cookieCollections());
    EXPECT_DOUBLE_EQ(reloaded.lastModification(), cookies().lastModification());
}

// The website data outlives the user's stores, which a logout drops.
TEST_F(CookieFilters, TheWebsiteDataLetsGoOfDroppedFiltersAndTakesTheNextOnes)
{
    CookieFilterManager::install();
    auto& storage = LoadingStores::shared().webStorage(*m_user);
    storage.websiteDataStore();
    settle();
    // Adding a rule is enough to start the cleaner; nothing here starts it by hand.
    cookies().addCookieFilter("a.example", 0);
    EXPECT_TRUE(storage.isCookieCleanerRunning());
    // Drops the user's stores and with them the filter manager, while the storage lives on.
    m_user->releaseStores({});
    settle();
    // With no filters to ask, a start must leave the cleaner off.
    storage.startCookieCleaner();
    EXPECT_FALSE(storage.isCookieCleanerRunning());
    // More than a check: this call makes the user create a new manager, which reads the saved rule
    // back from the file. Only then can the next start succeed.
    EXPECT_EQ(cookies().cookieRuleCount(), 1);
    storage.startCookieCleaner();
    EXPECT_TRUE(storage.isCookieCleanerRunning());
    // The loading stores are shared by the whole process, so they are emptied for the tests that
    // follow. It comes last because storage belongs to them.
    LoadingStores::shared().reset();
}

TEST_F(CookieFilters, DefaultsCopyRestoresWithoutWriting)
{
    storeRules({ cookieRule("a.example", 1) });
    cookies().saveDefaults();
    auto saved = cookies().cookieCollections();
    // This change is saved at once, so the file now holds two collections while the defaults copy
    // holds one.
    cookies().addCookieFilterGroup("Later");
    cookies().restoreDefaults();
    EXPECT_EQ(cookies().cookieCollections(), saved);
    // Restoring changes only the collections in memory: the file still has both, "Later" included.
    EXPECT_EQ(readPropertyList("cookieFilters.plist")->array()->size(), 2u);
}

} // namespace vu::test
