/*
 * Exercises the list of search engines from loading to export. The fixture writes plain
 * dictionaries to the user's storage, creates SearchEngines over them and hands it the test
 * session; the tests then change the list and read back its records, its default marks and its
 * pending saves. Two rules run through the cases: a template has to be a web address whichever way
 * it enters the list, and the default engine is a mark inside its record rather than a separate
 * setting. Imports and the factory list match engines by template, not by title. Time passes
 * through the test clock, so delayed work can be checked without waiting.
 */
#include "models/addressbar/search/SearchEngines.h"

#include "models/addressbar/AddressBarTestSupport.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Bundle.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/ui/Image.h"
#include "support/SourcePaths.h"
#include "users/GuestUser.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// Optional fields that aren't given are left out of the record instead of being stored empty. The
// tests depend on the difference: a missing shortcut may be filled in while an empty one stays,
// and a missing default is not the same record as a stored false.
Dictionary engine(std::string_view title, std::string_view url, std::optional<std::string_view> shortcut = std::nullopt,
    std::optional<bool> isDefault = std::nullopt, std::optional<std::string_view> icon = std::nullopt)
{
    Dictionary record { { "title", Value(title) }, { "url", Value(url) } };
    if (shortcut)
        record["shortcut"] = Value(*shortcut);
    if (isDefault)
        record["default"] = Value(*isDefault);
    if (icon)
        record["icon"] = Value(*icon);
    return record;
}

platform::Data fixture(std::string_view name)
{
    auto text = readFile(fixturesDirectory() / "searchengines" / name);
    return platform::Data(text.begin(), text.end());
}

class SearchEnginesTest : public AddressBarTest {
protected:
    // A list of the user's own, so that no test depends on the factory list.
    std::unique_ptr<SearchEngines> make(const Array& records)
    {
        // The records have to be in storage before the engines are created, or the list would load
        // without them.
        writeRecords(SearchEngines::kStorageFileName, records);
        return made(ItemsCollection::create<SearchEngines>(m_user.get(), userFolder()));
    }
    // Gives the engines the test session. A test that gets its engines another way, as through
    // m_user->searchEngines(), has to set the session itself.
    std::unique_ptr<SearchEngines> made(std::unique_ptr<SearchEngines> engines)
    {
        engines->setURLSession(m_session);
        return engines;
    }
    // The tests rely on these positions: 0 is Google with keyword g, 1 is DuckDuckGo with keyword
    // d and the default mark, 2 is Bing with an http template and no keyword.
    std::unique_ptr<SearchEngines> makeStandard()
    {
        return make({ engine("Google", "https://www.google.com/search?q=%@", "g", std::nullopt, "SE_Google"),
            engine("DuckDuckGo", "https://duckduckgo.com/?q=%@", "d", true, "SE_DDG"),
            engine("Bing", "http://www.bing.com/search?q=%@", std::nullopt, std::nullopt, "SE_Bing") });
    }
    static std::vector<std::string> urls(const SearchEngines& engines)
    {
        std::vector<std::string> result;
        for (const auto& record : engines.items())
            result.emplace_back(record["url"].stringValue());
        return result;
    }
    // Returns the index of each record whose mark is exactly true, so a missing mark and a stored
    // false both count as unmarked. It returns a list and not one index so that a second mark left
    // behind by mistake shows up.
    static std::vector<int> marked(const SearchEngines& engines)
    {
        std::vector<int> result;
        for (int index = 0; index < engines.count(); ++index) {
            if ((*engines.item(index))["default"] == Value(true))
                result.push_back(index);
        }
        return result;
    }
};

TEST_F(SearchEnginesTest, KeepsOnlyWebTemplatesWhenTheListLoads)
{
    auto engines = make({ engine("ftp", "ftp://files.example/%@"), engine("bare", "https://"),
        engine("nine", "https://x"), engine("script", "javascript:alert(1)//http://"),
        Dictionary { { "title", Value("no template") } }, engine("upper", "HTTP://Example.com/?q="),
        Dictionary { { "title", Value("number") }, { "url", Value(5) } }, engine("httpx", "httpx://example.com/?q=") });
    EXPECT_EQ(urls(*engines), (std::vector<std::string> { "https://x", "HTTP://Example.com/?q=" }));
}

TEST_F(SearchEnginesTest, StartsFromTheFactoryListWithOneDefault)
{
    // Nothing was written to storage here, so the list comes from the factory resource.
    auto engines = made(ItemsCollection::create<SearchEngines>(m_user.get(), userFolder()));
    ASSERT_GE(engines->count(), 3);
    EXPECT_EQ(marked(*engines).size(), 1u);
    for (const auto& record : engines->items()) {
        EXPECT_TRUE(record["url"].stringValue().starts_with("https://")) << record["url"].stringValue();
        EXPECT_FALSE(record["shortcut"].stringValue().empty());
        EXPECT_TRUE(engines->iconImage(record["icon"].stringValue()))
            << "a built-in image for " << record["title"].stringValue();
    }
    EXPECT_TRUE(engines->defaultEngineTitle());
}

TEST_F(SearchEnginesTest, MakesSearchAddresses)
{
    auto engines = makeStandard();
    // These two become indexes 3 and 4 and cover odd templates. Without a placeholder the term is
    // appended to the address. With two placeholders the first takes the term, and the percent
    // sign of the second is escaped, which leaves "%25@".
    engines->appendItem(engine("Plain", "https://plain.example/search/", "p"));
    engines->appendItem(engine("Twice", "https://twice.example/?a=%@&b=%@", "t"));

    // One call of searchURL and its result. The index goes before the hint: "cats" with hint
    // "bing.com" and index 0 searches Google. A hint that fits no engine is passed over, so "g
    // cats" with "nowhere" still goes by its keyword.
    struct Case {
        const char* term;
        bool useKeywords;
        std::optional<std::string_view> hint;
        std::optional<int> index;
        const char* address; // nullptr: no search
        const char* searchTerm;
    };
    // A keyword counts when it is followed by a space and starts the text: "g cats" searches
    // Google for "cats" and "g " searches it for an empty term, but "g" and " g cats" go whole to
    // the default engine. In the term & = # % + are escaped, since they would change the query,
    // while / and ? stay. Other letters are escaped as UTF-8, so ü becomes %C3%BC. An index
    // outside the list gives no address; it doesn't fall back to the default engine.
    const Case cases[] = {
        { "g cats", true, {}, {}, "https://www.google.com/search?q=cats", "cats" },
        { "G cats", true, {}, {}, "https://duckduckgo.com/?q=G%20cats", "G cats" }, // keywords match exactly
        { "g", true, {}, {}, "https://duckduckgo.com/?q=g", "g" },
        { "g ", true, {}, {}, "https://www.google.com/search?q=", "" },
        { " g cats", true, {}, {}, "https://duckduckgo.com/?q=%20g%20cats", " g cats" },
        { "g cats", false, {}, {}, "https://duckduckgo.com/?q=g%20cats", "g cats" },
        { "cats", true, "bing.com", {}, "http://www.bing.com/search?q=cats", "cats" },
        { "g cats", true, "nowhere", {}, "https://www.google.com/search?q=cats", "cats" },
        { "cats", true, "bing.com", 0, "https://www.google.com/search?q=cats", "cats" },
        { "a&b=c#d%e+f/g?h", true, {}, {}, "https://duckduckgo.com/?q=a%26b%3Dc%23d%25e%2Bf/g?h", "a&b=c#d%e+f/g?h" },
        { "süß", true, {}, {}, "https://duckduckgo.com/?q=s%C3%BC%C3%9F", "süß" },
        { "p x", true, {}, {}, "https://plain.example/search/x", "x" },
        { "t x", true, {}, {}, "https://twice.example/?a=x&b=%25@", "x" },
        { "cats", true, {}, 9, nullptr, nullptr },
        { "cats", true, {}, -1, nullptr, nullptr },
    };
    for (const auto& entry : cases) {
        auto url = engines->searchURL(entry.term, entry.useKeywords, entry.hint, entry.index);
        if (!entry.address) {
            EXPECT_FALSE(url) << entry.term;
            continue;
        }
        ASSERT_TRUE(url) << entry.term;
        EXPECT_EQ(url->absoluteString(), entry.address) << entry.term;
        // The URL carries the term as it was typed, without the keyword and before escaping, so it
        // can be shown to the user again.
        EXPECT_EQ(url->searchTerm(), entry.searchTerm) << entry.term;
        EXPECT_EQ(url->destination(), URLDestionation::standard);
    }

    engines->setDefaultEngineIndex(std::nullopt);
    EXPECT_FALSE(engines->searchURL("cats", true)) << "no default engine";
    EXPECT_TRUE(engines->searchURL("g cats", true)) << "a keyword still finds its engine";
}

TEST_F(SearchEnginesTest, SettingTheDefaultLeavesOneMarkAndExportsNothing)
{
    // The list starts with two marks, at 0 and 2. The first one decides which engine is the
    // default until a new choice clears up the rest.
    auto engines = make({ engine("A", "https://a.example/?q=", std::nullopt, true),
        engine("B", "https://b.example/?q=", std::nullopt, false),
        engine("C", "https://c.example/?q=", std::nullopt, true) });
    EXPECT_EQ(engines->defaultEngineIndex(), 0);
    // Moves the clock on first, so that short timers left from loading are over and the pending
    // save below comes from the new choice.
    m_clock.advance(std::chrono::seconds(10));

    engines->setDefaultEngineIndex(2);
    EXPECT_EQ(marked(*engines), std::vector<int> { 2 });
    EXPECT_FALSE(engines->item(0)->contains("default")) << "the mark is removed, not set false";
    EXPECT_EQ((*engines->item(1))["default"], Value(false)) << "a stored false is no mark and stays";
    EXPECT_TRUE(engines->hasPendingSave());
    EXPECT_FALSE(engines->hasPendingExport()) << "choosing the default starts no iCloud export";
    EXPECT_FALSE(engines->iCloudExportLock());

    engines->setDefaultEngineIndex(7);
    EXPECT_TRUE(marked(*engines).empty()) << "an index outside the list removes every mark";
    EXPECT_FALSE(engines->defaultEngineTitle());
    EXPECT_FALSE(engines->defaultEngineIcon());
}

TEST_F(SearchEnginesTest, TheUsersEnginesAreMadeOnceAndWriteTheirChangesWhenReleased)
{
    writeRecords(SearchEngines::kStorageFileName,
        { engine("Google", "https://www.google.com/search?q=%@", "g", true, "SE_Google"),
            engine("Bing", "https://www.bing.com/search?q=%@", "b", std::nullopt, "SE_Bing") });
    // Both calls have to return the same object. A second one over the same storage would not know
    // of the unsaved change made below.
    auto& engines = m_user->searchEngines();
    EXPECT_EQ(&engines, &m_user->searchEngines());
    engines.setURLSession(m_session);
    engines.setDefaultEngineIndex(1);

    // The save still waits for its timer; releasing the user's stores writes it.
    m_user->releaseStores({});
    // A fresh object reads what is in storage. The file began with the mark on index 0, so finding
    // 1 proves that the release wrote the change.
    auto reloaded = made(ItemsCollection::create<SearchEngines>(m_user.get(), userFolder()));
    EXPECT_EQ(reloaded->defaultEngineIndex(), 1);
}

TEST_F(SearchEnginesTest, EditorChecksAreOneChoiceStoredAsFalse)
{
    // The arguments are the row, whether the call is meant for all rows, and the new check. The
    // calls play an editor that sends one call per row after the user picked row 0. DuckDuckGo at
    // 1 loses its mark by getting a stored false, where setDefaultEngineIndex would remove the
    // key.
    auto engines = makeStandard();
    engines->setEnabled(0, false, true);
    engines->setEnabled(1, false, false);
    engines->setEnabled(2, false, false);
    EXPECT_EQ(marked(*engines), std::vector<int> { 0 });
    EXPECT_EQ((*engines->item(1))["default"], Value(false));
    // Row 0 holds the mark, so if the form for all rows were obeyed, this call would clear it.
    engines->setEnabled(0, true, false);
    engines->setEnabled(5, false, false);
    EXPECT_EQ(marked(*engines), std::vector<int> { 0 }) << "the form for all rows and unknown rows do nothing";
    EXPECT_FALSE(engines->hasPendingExport());
    EXPECT_TRUE(engines->isSingleChoice());
}

TEST_F(SearchEnginesTest, NamesIconsByTheBuiltInTable)
{
    auto engines = makeStandard();
    // A record without an icon of its own and the name expected for it. "YouTube" and "You" give
    // different names, so a title that is the beginning of another isn't confused with it. When
    // the title is unknown the template is looked at, as for "Kids videos".
    struct Case {
        const char* title;
        const char* url;
        std::optional<std::string> icon;
    };
    const Case cases[] = {
        { "YouTube", "https://www.youtube.com/results?q=%@", "SE_YouTube.png" },
        { "You", "https://you.example/?q=%@", "SE_You" },
        { "Kids videos", "https://www.youtube.com/results?q=%@", "SE_YouTube.png" }, // by the template
        { "Ecosia", "https://www.ecosia.org/search?q=%@", "Ecosia" },
        { "My Wiki", "https://Wikipedia.example/?q=%@", std::nullopt }, // the template is not lower-cased
        { "Example", "https://search.example/?q=%@", std::nullopt },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(engines->iconName(engine(entry.title, entry.url), false), entry.icon) << entry.title;
    // A name already stored in the record is kept and not looked up again.
    EXPECT_EQ(
        engines->iconName(engine("Mine", "https://x.example/", {}, {}, "se_x.example.png"), false), "se_x.example.png");
    // Without a title there is no name, even though the address is one of a known engine.
    EXPECT_FALSE(engines->iconName(Dictionary { { "url", Value("https://www.google.com/") } }, false));

    // "Ecosia" names no resource: only a file of the icon folder would show it.
    EXPECT_FALSE(engines->iconImage("Ecosia"));
    EXPECT_TRUE(engines->iconImage("SE_YouTube.png"));
    EXPECT_TRUE(engines->iconImage("SE_YouTube"));
    // The image for a menu or list is never missing: a name without an image gives the fallback
    // symbol.
    EXPECT_EQ(engines->itemIcon(engine("Ecosia", "https://www.ecosia.org/", {}, {}, "Ecosia"))->name(),
        SearchEngines::kFallbackIconName);
    // A built-in name is returned unchanged, while the name of a cached icon becomes a full path
    // in the user's icon folder. Callers have to be ready for both forms, and for no value when
    // the record has no icon.
    EXPECT_EQ(engines->iconPath(engine("G", "https://g.example/", {}, {}, "SE_Google")), "SE_Google");
    EXPECT_EQ(engines->iconPath(engine("E", "https://e.example/", {}, {}, "se_e.example.png")),
        (*engines->cacheFolder() / "se_e.example.png").string());
    EXPECT_FALSE(engines->iconPath(engine("E", "https://e.example/")));
}

TEST_F(SearchEnginesTest, IconNamesNeverLeaveTheUsersIconFolder)
{
    auto engines = makeStandard();
    EXPECT_EQ(*engines->cacheFolder(), m_root / "Caches" / "SearchIcons" / "u1");
    // The file lies one level above the folder of user u1, just where "../victim.png" would lead.
    auto outside = m_root / "Caches" / "SearchIcons" / "victim.png";
    ASSERT_TRUE(writeFile(outside, "png"));

    // The names try a step up, the parent folder itself, a subfolder, and a step up behind the
    // prefix of the built-in icons. The prefix doesn't exempt a name from the check. Completing
    // such a record has to put something else in place of the name, so that it isn't stored again.
    for (const char* name : { "../victim.png", "..", "a/b.png", "SE_../../x" }) {
        auto record = engine("Evil", "https://evil.example/?q=%@", {}, {}, name);
        EXPECT_FALSE(engines->iconPath(record)) << name;
        EXPECT_FALSE(engines->iconImage(name)) << name;
        EXPECT_NE(engines->completeItem(record)["icon"], Value(name)) << "replaced, not kept: " << name;
    }
    // Takes the record through adding and removal, because removing an engine must not delete a
    // file outside the folder either.
    engines->appendItem(engine("Evil", "https://evil.example/?q=%@", {}, {}, "../victim.png"));
    engines->removeItem(engines->count() - 1);
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(SearchEnginesTest, RefusesTemplatesThatAreNoWebAddresses)
{
    auto engines = makeStandard();
    auto before = engines->items();
    // Appending, adding by address and replacing are separate ways into the list, and each has to
    // refuse the template. The final comparison covers the whole records, so a refused replacement
    // must leave title, keyword and mark of item 0 alone as well.
    engines->appendItem(engine("Script", "javascript:alert(1)//%@"));
    engines->addEngine("javascript:alert(1)//%@", "Script", nullptr);
    engines->replaceItem(0, engine("Script", "javascript:alert(1)//%@"), false, false);
    engines->replaceItem(0, engine("File", "file:///etc/passwd?%@"), false, false);
    EXPECT_EQ(engines->items(), before);
}

TEST_F(SearchEnginesTest, InstallsTheFactoryEnginesItLacks)
{
    // Both engines are meant to be recognised as factory engines: the first in spite of its http
    // scheme and its own title, the second in spite of its empty keyword.
    auto engines = make({ engine("My DuckDuckGo", "http://duckduckgo.com/?q=%@", std::nullopt, true),
        engine("Google", "https://www.google.com/search?q=%@", "") });
    engines->installDefaults();
    auto factory = PropertyList::load(SearchEngines::kDefaultsResourceName, "plist");
    ASSERT_TRUE(factory);
    // The count equals the factory list's own size, so the two engines already present were
    // matched and not added a second time. Reading the size from the resource keeps the test valid
    // when the factory list grows.
    EXPECT_EQ(engines->count(), static_cast<int>(factory->size()));
    EXPECT_EQ((*engines->item(0))["title"], Value("My DuckDuckGo")) << "existing engines keep their place and title";
    EXPECT_EQ((*engines->item(0))["url"], Value("http://duckduckgo.com/?q=%@"));
    EXPECT_EQ((*engines->item(0))["shortcut"], Value("d")) << "a missing keyword is added";
    EXPECT_EQ((*engines->item(1))["shortcut"], Value("")) << "an empty keyword is the user's";
    EXPECT_EQ(engines->defaultEngineIndex(), 0);
}

TEST_F(SearchEnginesTest, MergesImportedEnginesByTemplate)
{
    auto engines = makeStandard();
    auto data = fixture("merge.binary.plist");
    // The last argument chooses merging over replacing. Bing at index 2 changes from http to https
    // in place, the unknown engine goes to the end as index 3, and the default stays at 1 because
    // positions don't move.
    ASSERT_TRUE(engines->importItems(&data, "SearchEngines.plist", true));
    EXPECT_EQ(urls(*engines),
        (std::vector<std::string> { "https://www.google.com/search?q=%@", "https://duckduckgo.com/?q=%@",
            "https://www.bing.com/search?q=%@", "https://search.example/?q=%@" }));
    EXPECT_EQ((*engines->item(2))["shortcut"], Value("bb")) << "the upgraded engine takes the missing keyword";
    EXPECT_EQ((*engines->item(3))["icon"], Value("SE_Google"));
    EXPECT_EQ(engines->defaultEngineIndex(), 1);

    // The opposite direction: the stored template is already https and the imported one is http.
    // They count as the same engine, so nothing is added, and the better scheme is kept.
    auto plain = make({ engine("Bing", "https://www.bing.com/search?q=%@", "b", true) });
    auto before = plain->items();
    auto http = fixture("http.xml.plist");
    EXPECT_TRUE(plain->importItems(&http, "searchengines.plist", true));
    EXPECT_EQ(plain->items(), before) << "an http engine upgrades nothing";
}

TEST_F(SearchEnginesTest, ReplacingTheListKeepsTheDefaultByItsTemplate)
{
    // The default is stored with an http template and an icon in the cache. The imported list has
    // the same address over https, so the mark can be carried over only if the scheme is left out
    // of the comparison.
    auto engines = make({ engine("Qwant", "http://www.qwant.com/?q=%@", std::nullopt, true, "se_www.qwant.com.png"),
        engine("DuckDuckGo", "https://duckduckgo.com/?q=%@") });
    auto icon = *engines->cacheFolder() / "se_www.qwant.com.png";
    ASSERT_TRUE(writeFile(icon, "png"));
    auto data = fixture("replace.xml.plist");
    // The file name passes with spaces, a word in front and a suffix in capitals.
    // RefusesWrongNamesAndShapesAndChangesNothing shows the names that don't.
    ASSERT_TRUE(engines->importItems(&data, "My Search Engines.PLIST", false));
    EXPECT_EQ(
        urls(*engines), (std::vector<std::string> { "https://www.qwant.com/?q=%@", "http://duckduckgo.com/?q=%@" }))
        << "the script template is refused";
    EXPECT_EQ(marked(*engines), std::vector<int> { 0 }) << "the old default's template, over either scheme";
    EXPECT_FALSE(std::filesystem::exists(icon)) << "the replaced list's cached icons go";

    // The old default is not among the new engines: their own marks stay.
    auto other = make({ engine("Startpage", "https://www.startpage.com/?q=%@", std::nullopt, true) });
    ASSERT_TRUE(other->importItems(&data, "searchengines.plist", false));
    EXPECT_EQ(marked(*other), std::vector<int> { 0 });
}

TEST_F(SearchEnginesTest, RefusesWrongNamesAndShapesAndChangesNothing)
{
    auto engines = makeStandard();
    auto before = engines->items();
    auto good = fixture("merge.binary.plist");
    struct Case {
        platform::Data data;
        std::string name;
    };
    // The first two have good data under a wrong name or suffix, the others a right name over bad
    // data. In the last one a single text among the records is enough to refuse the whole file,
    // including the valid engine before it.
    const Case cases[] = {
        { good, "engines.plist" },
        { good, "SearchEngines.xml" },
        { fixture("dictionary.binary.plist"), "SearchEngines.plist" },
        { fixture("truncated.binary.plist"), "SearchEngines.plist" },
        { platform::Data { 'n', 'o', 'p', 'e' }, "SearchEngines.plist" },
        { *platform::serializePropertyList(Value(Array { Value(engine("A", "https://a.example/")), Value("text") })),
            "SearchEngines.plist" },
    };
    // Each case runs as a replacement and as a merge. The list is compared once at the end, so a
    // failed import that had already emptied or changed it would be noticed.
    for (const auto& entry : cases) {
        EXPECT_FALSE(engines->importItems(&entry.data, entry.name, false)) << entry.name;
        EXPECT_FALSE(engines->importItems(&entry.data, entry.name, true)) << entry.name;
    }
    EXPECT_FALSE(engines->importItems(nullptr, "SearchEngines.plist", true));
    EXPECT_EQ(engines->items(), before);
}

TEST_F(SearchEnginesTest, AddMenuInstallsDefaultsOrAddsAnEngineToEdit)
{
    auto engines = make({ engine("A", "https://a.example/?q=%@", std::nullopt, true) });
    // Setting the default needs an engine to act on, so without an index the menu is empty.
    EXPECT_TRUE(engines->addActions(SearchEngines::kSetAsDefaultAction, std::nullopt).empty());
    auto actions = engines->addActions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]["key"], Value(SearchEngines::kAddDefaultAction));
    EXPECT_EQ(actions[0]["title"], Value(localizedString("InstallDefaults")));
    EXPECT_EQ(actions[1]["key"], Value(SearchEngines::kAddSearchEngineAction));

    // Starts at -1, a value neither action reports, so that a callback that was not called can't
    // pass for a result.
    std::optional<int> added = -1;
    engines->performAddAction(std::nullopt, actions[1], [&](std::optional<int> index) { added = index; });
    EXPECT_EQ(added, 1);
    // The new engine holds just the scheme, for the user to complete. The load filter drops such a
    // template, so an engine left like this is gone when the list is next loaded.
    EXPECT_EQ((*engines->item(1))["url"], Value("https://"));
    EXPECT_EQ((*engines->item(1))["title"], Value(localizedString("SearchEngine")));

    // Installing may add several engines, so the callback gets no index and there is no single
    // engine to open for editing.
    engines->performAddAction(std::nullopt, actions[0], [&](std::optional<int> index) { added = index; });
    EXPECT_EQ(added, std::nullopt);
    EXPECT_GT(engines->count(), 2);

    platform::UserNotificationRecorder notifications;
    // The recorder is a local object and the center keeps pointing to it, so it has to be taken
    // out again before the test ends.
    platform::UserNotificationCenter::setCurrent(&notifications);
    bool called = false;
    // This action changes an existing engine instead of adding one. It answers with a notice and
    // leaves the callback alone.
    engines->performAddAction(
        2, { { "key", Value(SearchEngines::kSetAsDefaultAction) } }, [&](auto) { called = true; });
    EXPECT_EQ(marked(*engines), std::vector<int> { 2 });
    EXPECT_FALSE(called);
    ASSERT_EQ(notifications.added.size(), 1u);
    EXPECT_EQ(notifications.added[0].body, localizedString("DefaultSearchEngineWasChanged"));
    EXPECT_TRUE(notifications.added[0].identifier.starts_with(
        platform::Bundle::reverseDomainPrefix() + ".vureduvaraz.searchengine."));
    m_clock.advance(std::chrono::seconds(4));
    EXPECT_EQ(notifications.removedDelivered, std::vector<std::string> { notifications.added[0].identifier })
        << "the notice goes after 4 s";
    platform::UserNotificationCenter::setCurrent(nullptr);
}

TEST_F(SearchEnginesTest, EditingRightsFollowTheUser)
{
    auto engines = makeStandard();
    EXPECT_TRUE(engines->allowsAdding());
    auto guest = std::make_unique<GuestUser>("Guest");
    auto guestEngines = made(ItemsCollection::create<SearchEngines>(guest.get(), std::nullopt));
    EXPECT_TRUE(guestEngines->allowsEditing()) << "a guest without login sessions";
    // The engines were created before this login, so the rights have to be worked out at each
    // question and not kept from creation.
    guest->loginExclusively("s1");
    EXPECT_FALSE(guestEngines->allowsEditing());
    EXPECT_FALSE(guestEngines->allowsDeleting());
}

TEST_F(SearchEnginesTest, DescribesEnginesForTheStartPageAndMenus)
{
    // The middle record has a number as its template and is dropped on loading, so B moves up to
    // index 1 in the descriptions.
    auto engines = make({ engine("A", "https://a.example/?q=%@", std::nullopt, true, "SE_Google"),
        Dictionary { { "title", Value("no template") }, { "url", Value(1) } },
        engine("B", "https://b.example/?q=%@") });
    auto infos = engines->engineInfos();
    ASSERT_EQ(infos.size(), 2u) << "the load filter dropped the record without a template";
    // The mark is described as the text "1", not as a boolean, and an engine without a mark or an
    // icon has no such key at all, as the second description shows.
    EXPECT_EQ(infos[0],
        (Dictionary { { "title", Value("A") }, { "url", Value("https://a.example/?q=%@") },
            { "icon", Value("SE_Google") }, { "defaultIcon", Value("magnifyingglass.circle") },
            { "default", Value("1") } }));
    EXPECT_FALSE(infos[1].contains("default"));
    EXPECT_FALSE(infos[1].contains("icon"));
    EXPECT_FALSE(engines->engineInfo(5));
}

} // namespace

} // namespace vu::test
