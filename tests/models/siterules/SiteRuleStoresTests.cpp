// The per-site rule stores: server trust, user scripts and styles, dark modes, hidden elements and
// the download decisions by extension, with their first matches and what they store.
#include "SiteRulesTestSupport.h"

#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/DarkModeManager.h"
#include "models/downloads/DownloadFileExtensionItemsCollection.h"
#include "models/siterules/HideElementsManager.h"
#include "models/siterules/ModulesManager.h"
#include "ui/tables/SearchEngineCell.h"
#include "platform/ui/Button.h"
#include "models/siterules/ServerTrustManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Label.h"
#include "models/siterules/FormsManager.h"

#include <functional>

namespace vu::test {

namespace {

// The texts a row shows, in the order of its views.
void collectRowTexts(platform::View& view, std::vector<std::string>& texts)
{
    // Labels with no text or an empty one are left out, so a row made without content gives an
    // empty list rather than a list of empty strings.
    if (auto* label = dynamic_cast<platform::Label*>(&view); label && label->text() && !label->text()->empty())
        texts.push_back(*label->text());
    // The walk is depth first: a view's own text comes before those of its subviews, which follow
    // in the order they are held. The expected texts in the tests rely on that order.
    for (auto& subview : view.subviews())
        collectRowTexts(*subview, texts);
}

// A null cell gives the same empty list as a row without texts, so a test that expects no texts
// accepts either.
std::vector<std::string> rowTexts(const std::shared_ptr<CollectionCell>& row)
{
    std::vector<std::string> texts;
    if (row)
        collectRowTexts(*row, texts);
    return texts;
}

// Builds the form in which the stores take and return their items: an array of values, each
// wrapping one dictionary. The same helper therefore serves as input to setItems and as the
// expected result.
platform::Array ruleList(std::initializer_list<platform::Dictionary> rules)
{
    platform::Array list;
    for (auto& rule : rules)
        list.emplace_back(rule);
    return list;
}

} // namespace

using SiteRuleStores = SiteRulesTest;

// The steps build on one list. Its rules end up as self.example at 0, pinned.example at 1,
// odd.example at 2 and the rule from the add action at 3.
TEST_F(SiteRuleStores, ServerTrustFollowsTheHostsRuleElseTheSetting)
{
    auto& trusts = user().serverTrusts();
    settings().setValue(platform::Value(1), "untrustedCertificateAction");
    // No rule exists yet, so the answer is the setting itself and changes with it from 1 to 2.
    EXPECT_EQ(trusts.trustForDomain("self.example"), 1);
    settings().setValue(platform::Value(2), "untrustedCertificateAction");
    EXPECT_EQ(trusts.trustForDomain("self.example"), 2);

    trusts.setTrust(1, "self.example");
    // The second call for the same host overwrites the first, which is why the count is 2 after
    // three calls and self.example answers 2.
    trusts.setTrust(2, "self.example");
    trusts.setTrust(TrustDecision::allow, "pinned.example", "AB:CD");
    EXPECT_EQ(trusts.count(), 2) << "one rule per host";
    EXPECT_EQ(trusts.trustForDomain("self.example"), 2);
    EXPECT_EQ(trusts.trustForDomain("www.self.example"), 2) << "another host follows the setting";
    // The rule for self.example and the setting both say 2 up to here. Moving the setting to 0
    // tells them apart: the www host now answers 0, so it was never covered by the rule of the
    // bare host.
    settings().setValue(platform::Value(0), "untrustedCertificateAction");
    EXPECT_EQ(trusts.trustForDomain("www.self.example"), 0);
    EXPECT_EQ(trusts.storedTrust("pinned.example")->certificateFingerprint, "AB:CD");
    // The fingerprint is passed again on purpose: setTrust has to drop it for a block, and the one
    // stored by the earlier allow must not survive in the replaced rule.
    trusts.setTrust(TrustDecision::block, "pinned.example", "AB:CD");
    EXPECT_EQ(trusts.storedTrust("pinned.example")->certificateFingerprint, std::nullopt) << "only an allow keeps it";

    // A stored record can hold a number outside 0 to 2. Here 7 reads as 0, which is also the
    // current setting.
    trusts.appendItem({ { "domain", "odd.example" }, { "trust", 7 } });
    EXPECT_EQ(trusts.trustForDomain("odd.example"), 0);
    // The callback hands over the index of the new item. An optional keeps "not called" apart from
    // index 0, and the check right after the call needs the callback to run before
    // performAddAction returns.
    std::optional<int> added;
    trusts.performAddAction(std::nullopt, trusts.addActions()[0], [&](std::optional<int> index) { added = index; });
    ASSERT_EQ(added, 3);
    EXPECT_EQ(trusts.items()[3]["trust"], platform::Value(0)) << "a rule typed in the editor asks until chosen";
}

TEST_F(SiteRuleStores, ScriptsAndStylesOfEveryMatchingSwitchedOnRuleInListOrder)
{
    auto& scripts = user().scripts();
    // Seven rules against news.example, of which the first, second and last yield an entry. The
    // second shows that the text "t" counts as switched on and that type 1 takes its text from
    // css. The third is off, the fourth lacks the enabled key and so counts as off, the fifth has
    // a number for a filter, and the sixth is a style without css.
    scripts.setItems(ruleList({
        { { "filter", "*://*" }, { "enabled", true }, { "script", "all();" } },
        { { "filter", "*://news.example/*" }, { "enabled", "t" }, { "type", 1 }, { "css", "a::after { content: \"\\\\\"; }\nb {}\r" } },
        { { "filter", "*://news.example/*" }, { "enabled", false }, { "script", "off();" } },
        { { "filter", "*://news.example/*" }, { "script", "missing();" } },
        { { "filter", 5 }, { "enabled", true }, { "script", "no filter();" } },
        { { "filter", "*://NEWS.example/*" }, { "enabled", true }, { "type", 1 } },
        { { "filter", "*://news.example/*" }, { "enabled", true }, { "script", "" } },
    }));
    auto found = scripts.scriptsForURL(siteURL("https://news.example/today"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 3u);
    EXPECT_EQ((*found)[0], "all();");
    // A style is delivered as a script that adds a style element. The css becomes a double-quoted
    // JavaScript string: each quote gets a backslash, the two backslashes of the rule become four,
    // and the line feed and carriage return turn into the two-character escapes \n and \r. Left
    // raw, any of these could end or break the string.
    EXPECT_EQ((*found)[1], "var style = document.createElement('style'); style.innerText = "
                           "\"a::after { content: \\\"\\\\\\\\\\\"; }\\nb {}\\r\"; document.head.appendChild(style); true;");
    // An empty script still takes its place in the result, unlike the style rule that has no css
    // key at all.
    EXPECT_EQ((*found)[2], "");
    // Only the rule for every site matches this host, so one entry is left of the three.
    EXPECT_EQ(scripts.scriptsForURL(siteURL("https://other.example/"))->size(), 1u);
    scripts.setItems({});
    // With nothing to run the result is nullopt, not an empty list, so callers have to test it
    // before they read it.
    EXPECT_EQ(scripts.scriptsForURL(siteURL("https://news.example/")), std::nullopt);

    std::optional<int> added;
    // The action is told by its key alone. The list was emptied above, so the new rule lands at
    // index 0.
    scripts.performAddAction(std::nullopt, { { "key", "addCustomCSS" } }, [&](std::optional<int> index) { added = index; });
    ASSERT_EQ(added, 0);
    // A new style rule starts switched on and covers every site, but its css is empty until
    // someone fills it in.
    EXPECT_EQ(*scripts.item(0), (platform::Dictionary { { "filter", "*://*" }, { "title", "StyleSheet" }, { "css", "" },
                                    { "enabled", true }, { "type", 1 } }));
    // The probe names only the filter and the css. The stored rule also has a title, a type and
    // its switch, so containsItem does not ask for equal records.
    EXPECT_TRUE(scripts.containsItem({ { "filter", "*://*" }, { "css", "" } }));
    EXPECT_FALSE(scripts.containsItem({ { "filter", "*://*" }, { "script", "x" } }));

    auto first = m_root / "first.js";
    auto second = m_root / "second.js";
    ASSERT_TRUE(platform::writeFileAtomically(first, "one();"));
    ASSERT_TRUE(platform::writeFileAtomically(second, "two();"));
    // The files are read in turn into the item at index 0, each replacing the text of the one
    // before: "one();" is set, the missing file is passed over, and "two();" stays.
    scripts.importFiles(0, true, { first, m_root / "missing.js", second });
    EXPECT_EQ(scripts.items()[0]["script"], platform::Value("two();")) << "the last readable file wins";
    // The list has one item, so index 5 names none. The import must then neither add a rule nor
    // fail.
    scripts.importFiles(5, true, { first });
    EXPECT_EQ(scripts.count(), 1);
}

TEST_F(SiteRuleStores, ScriptAndModuleRowsSwitchOnAndOff)
{
    platform::Dictionary script { { "filter", "*://*" }, { "title", "All" }, { "enabled", true }, { "script", "x();" } };
    platform::Dictionary module { { "id", "t.a" }, { "title", "A" }, { "enabled", true } };
    // The loop variable shares ownership of the cell, which keeps the row reference valid for the
    // whole round. The cast to a reference throws if a store makes another kind of cell, so a
    // change of cell type fails the test at once.
    for (auto made : { user().scripts().makeCell(script, 0), user().modules().makeCell(module, 0) }) {
        auto& row = dynamic_cast<SearchEngineCell&>(*made);
        std::vector<bool> reported;
        row.setCheckHandler([&](bool on) { reported.push_back(on); });
        // Both records start with enabled true, so the first tap reports false and the second
        // true. The handler receives the new state, not the old one.
        row.checkButton()->tap();
        row.checkButton()->tap();
        EXPECT_EQ(reported, (std::vector<bool> { false, true }));
    }
}

TEST_F(SiteRuleStores, DarkModesChooseTheFirstSpecificRuleThenACatchAll)
{
    auto& darkModes = user().darkModes();
    auto page = siteURL("https://dark.example/a");
    EXPECT_EQ(darkModes.modeForURL(page), 1) << "no rules: the standard look";
    // The catch-all stands first on purpose. If plain list order decided, it would answer 4 for
    // every page and the rule for dark.example would never be reached.
    darkModes.setItems(ruleList({ { { "filter", "*://*" }, { "mode", 4 } }, { { "filter", "*://DARK.example/*" }, { "mode", 0 } },
        { { "filter", "*://odd.example/*" }, { "mode", 9 } } }));
    struct Case {
        const char* address;
        int mode;
    };
    // dark.example gets 0 from its own rule, matched without regard to case. light.example has
    // none and falls to the catch-all's 4. odd.example shows that an unknown mode 9 reads as the
    // standard 1: its rule is still the one chosen, so the catch-all's 4 is not used.
    for (auto [address, mode] : { Case { "https://dark.example/a", 0 }, Case { "http://light.example/", 4 },
             Case { "https://odd.example/", 1 } })
        EXPECT_EQ(darkModes.modeForURL(siteURL(address)), mode) << address;

    // The general switch has to be on for a site's mode to produce a style. This page has mode 0,
    // so it gets the script that takes the style away.
    settings().setValue(platform::Value(true), "darkMode");
    EXPECT_EQ(darkModes.darkModeScript(page), DarkModeManager::kRemovalScript) << "off for the site";
    // light.example falls to the catch-all with mode 4, whose sheet is the sepia filter checked
    // below.
    auto sepia = darkModes.darkModeScript(siteURL("https://light.example/"));
    EXPECT_TRUE(sepia.starts_with("var style = document.getElementById('viduv_darkmode'); "));
    EXPECT_NE(sepia.find("style.innerText = 'html { filter: sepia(80%) brightness(70%) !important; }'; "), std::string::npos);
    darkModes.setItems({});
    auto standard = darkModes.darkModeScript(page);
    EXPECT_TRUE(standard.starts_with("Array.prototype.forEach.call")) << "the standard sheet marks pictures first";
    EXPECT_NE(standard.find("#4466ee"), std::string::npos);
    // With the general switch off, a page gets the removal script even though its mode is the
    // standard 1.
    settings().setValue(platform::Value(false), "darkMode");
    EXPECT_EQ(darkModes.darkModeScript(page), DarkModeManager::kRemovalScript);
    // Modes 0 to 6 are the whole range, and only 0 has no sheet. The script puts the sheet between
    // single quotes, so a single quote inside it would end the string early, and a remaining "%@"
    // would be a format placeholder nobody filled in.
    for (int mode = 0; mode < 7; ++mode) {
        auto sheet = DarkModeManager::styleSheet(mode);
        EXPECT_EQ(sheet.has_value(), mode != 0);
        EXPECT_FALSE(sheet && (sheet->find('\'') != std::string::npos || sheet->find("%@") != std::string::npos)) << mode;
    }
}

TEST_F(SiteRuleStores, ChoosingAModeForAPageAddsAHostRuleBeforeTheBroaderOne)
{
    auto& darkModes = user().darkModes();
    darkModes.setItems(ruleList({ { { "filter", "*.example/*" }, { "mode", 2 } }, { { "filter", "*://*" }, { "mode", 4 } } }));
    darkModes.setModeForURL(5, siteURL("https://news.example/story"));
    EXPECT_EQ(darkModes.items(),
        ruleList({ { { "filter", "*://news.example/*" }, { "mode", 5 } }, { { "filter", "*.example/*" }, { "mode", 2 } },
            { { "filter", "*://*" }, { "mode", 4 } } }));
    EXPECT_EQ(darkModes.modeForURL(siteURL("https://shop.example/")), 2) << "the broader rule keeps its other pages";

    darkModes.setModeForURL(3, siteURL("http://news.example/other"));
    EXPECT_EQ(darkModes.count(), 3) << "the host's own rule is replaced";
    EXPECT_EQ(darkModes.modeForURL(siteURL("https://news.example/")), 3);
    darkModes.setModeForURL(6, siteURL("https://www.example.org:8443/"));
    EXPECT_EQ(darkModes.items()[3], platform::Value(platform::Dictionary { { "filter", "*://www.example.org/*" }, { "mode", 6 } }));
    EXPECT_EQ(darkModes.modeForURL(siteURL("https://www.example.org:8443/x")), 6) << "on the page it was chosen on";
    // A page without a host cannot form a host filter, so the rule gets the bare "*" and goes to
    // the end of the list.
    darkModes.setModeForURL(1, siteURL("about:blank"));
    EXPECT_EQ(darkModes.items()[4]["filter"], platform::Value("*"));
}

TEST_F(SiteRuleStores, OlderDarkModeRecordsReadAsModes)
{
    // The file has to be in place before the test first asks for the dark modes, since the
    // conversion happens as the stored list is read.
    ASSERT_TRUE(platform::writePropertyListFile(userFile("darkmodes.plist"),
        ruleList({ { { "filter", "*://a.example/*" }, { "delta", 4 } }, { { "filter", "*://b.example/*" }, { "delta", "x" } } })));
    auto& darkModes = user().darkModes();
    EXPECT_EQ(darkModes.items()[0], platform::Value(platform::Dictionary { { "filter", "*://a.example/*" }, { "mode", 4 } }));
    // Only a numeric delta becomes a mode. Any other value stays under its old key, and the record
    // is kept rather than dropped.
    EXPECT_EQ(darkModes.items()[1]["delta"], platform::Value("x"));
    // The filter alone is enough for a match here; the mode need not be given.
    EXPECT_TRUE(darkModes.containsItem({ { "filter", "*://a.example/*" } }));
}

TEST_F(SiteRuleStores, HiddenElementsOfAPageAndItsSite)
{
    auto& hidden = user().hideElements();
    auto page = siteURL("https://news.example/story/");
    // Five calls leave one path. The second repeats the first without the trailing slash, the
    // third holds the ";" that separates paths, and the last two lack a page or a path and are
    // ignored.
    hidden.addHiddenElement(page, "b > i", HideElementType::page);
    hidden.addHiddenElement(siteURL("https://news.example/story"), "b > i", HideElementType::page);
    hidden.addHiddenElement(page, "a;b", HideElementType::page);
    hidden.addHiddenElement(std::nullopt, "x", HideElementType::page);
    hidden.addHiddenElement(page, std::nullopt, HideElementType::page);
    EXPECT_EQ(hidden.items(), ruleList({ { { "filter", "*://news.example/story" }, { "value", platform::Array { "b > i" } } } }))
        << "once, under one pattern with or without the trailing \"/\"; a path with the separator is refused";

    // This typed rule has no value key, names only https and writes the host in capitals. The site
    // call below still has to find it instead of adding a rule of its own, and has to create its
    // list of paths.
    hidden.appendItem({ { "filter", "https://NEWS.example/*" } });
    hidden.addHiddenElement(page, "a > b", HideElementType::site);
    EXPECT_EQ(hidden.count(), 2) << "a typed site rule that matches takes the site's paths";
    hidden.addHiddenElement(page, "a > b", HideElementType::site);
    // The page rule stands first in the list, yet the site's path comes first here, so the result
    // does not follow the order of the rules. Adding "a > b" twice leaves it there once.
    EXPECT_EQ(hidden.hiddenElementPaths(page), (std::vector<std::string> { "a > b", "b > i" }));
    EXPECT_EQ(hidden.hiddenElementPaths(siteURL("https://news.example/other")), (std::vector<std::string> { "a > b" }))
        << "no page rule of another page";
    EXPECT_EQ(hidden.hiddenElementPaths(siteURL("https://other.example/")), std::nullopt);
    EXPECT_EQ(hidden.hiddenElementPaths(std::nullopt), std::nullopt);

    // Each call removes one rule, not all that match: first the page's, then on the second call
    // the site's. After that no rule is left and the result is nullopt.
    hidden.removeHiddenElements(page);
    EXPECT_EQ(hidden.hiddenElementPaths(page), (std::vector<std::string> { "a > b" })) << "the page rule goes first";
    hidden.removeHiddenElements(page);
    EXPECT_EQ(hidden.hiddenElementPaths(page), std::nullopt);
    // The root keeps its slash, although "/story/" loses its last one. Otherwise the pattern would
    // have no path at all.
    EXPECT_EQ(HideElementsManager::hidingPattern(siteURL("https://a.example/"), HideElementType::page), "*://a.example/");
}

TEST_F(SiteRuleStores, DownloadDecisionsAreTheSettingsList)
{
    // This collection works on the settings it is given, so its changes are looked up there under
    // a key instead of in a file.
    DownloadFileExtensionItemsCollection decisions(settings());
    auto builtIn = settings().downloadFileExtensions();
    ASSERT_FALSE(builtIn.empty());
    EXPECT_EQ(decisions.count(), static_cast<int>(builtIn.size()));
    // The built-in list is only a starting point: the first change has to write the whole
    // remaining list to the settings.
    decisions.removeItem(0);
    auto stored = settings().valueForKey("downloadFileExtensions");
    ASSERT_TRUE(stored.array());
    EXPECT_EQ(stored.array()->size(), builtIn.size() - 1);

    std::optional<int> added;
    decisions.performAddAction(std::nullopt, decisions.addActions()[0], [&](std::optional<int> index) { added = index; });
    EXPECT_EQ(added, decisions.count() - 1);
    EXPECT_EQ(*decisions.item(*added), (platform::Dictionary { { "state", 0 }, { "value", "bin" } }));
    // The built-in entry 0 was removed above, so builtIn[1] is now at the front and is the one
    // that moves. The target 99 lies beyond the end and is brought down to the last place.
    decisions.moveItem(0, 99);
    EXPECT_EQ(*decisions.item(decisions.count() - 1), builtIn[1]) << "a target beyond the end appends";
}

// What the editors show of each rule, and an empty row for a record that lacks what the row
// shows (a file from elsewhere may hold anything).
TEST_F(SiteRuleStores, EachRuleShowsItsSiteAndWhatItDecides)
{
    // The store is held by reference because each case must use the user's own store through its
    // base class; the rule and the texts are the case's own.
    struct Case {
        const char* what;
        ItemsCollection& store;
        platform::Dictionary rule;
        std::vector<std::string> texts;
    };
    auto& trusts = user().serverTrusts();
    auto& darkModes = user().darkModes();
    auto& scripts = user().scripts();
    auto& forms = user().forms();
    auto& hidden = user().hideElements();
    // An unknown value is treated in two ways: a trust of 7 still shows its host with "Ask", while
    // a dark mode of 7, one past the last known mode, shows nothing. The hidden elements case
    // shows the filter split into host and path, without the scheme.
    const Case cases[] {
        { "a blocked host", trusts, { { "domain", "bad.example" }, { "trust", 1 } }, { "bad.example", localizedString("Block") } },
        { "an allowed host", trusts, { { "domain", "ok.example" }, { "trust", 2 } }, { "ok.example", localizedString("Allow") } },
        { "a host asked about", trusts, { { "domain", "q.example" }, { "trust", 7 } }, { "q.example", localizedString("Ask") } },
        { "a trust rule without host", trusts, { { "trust", 2 } }, {} },
        { "a dark mode", darkModes, { { "filter", "*://dark.example/*" }, { "mode", 4 } },
            { "*://dark.example/*", DarkModeManager::modeTitle(4) } },
        { "a dark mode of no known kind", darkModes, { { "filter", "*://dark.example/*" }, { "mode", 7 } }, {} },
        { "a dark mode without site", darkModes, { { "mode", 4 } }, {} },
        { "a script", scripts, { { "filter", "*://news.example/*" }, { "title", "Tidy" }, { "script", "x();" } },
            { "Tidy", "*://news.example/*" } },
        { "a script without title", scripts, { { "filter", "*://news.example/*" }, { "script", "x();" } }, {} },
        { "a script without site", scripts, { { "title", "Tidy" }, { "script", "x();" } }, {} },
        { "a saved login", forms, { { "filter", "https://shop.example/login*" }, { "title", "Shop" }, { "name", "ann" } },
            { "Shop", "https://shop.example/login*" } },
        { "a saved login without title", forms, { { "filter", "https://shop.example/login*" }, { "name", "ann" } }, {} },
        { "a saved login without site", forms, { { "title", "Shop" }, { "name", "ann" } }, {} },
        { "hidden elements", hidden, { { "filter", "*://news.example/story" } }, { "news.example", "/story" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // The rules are never added to their stores. The row has to be built from the record
        // passed in, and index 0 does not refer to a stored item.
        EXPECT_EQ(rowTexts(testCase.store.makeCell(testCase.rule, 0)), testCase.texts);
    }
}

// What each rule list lets the person do in its editor: saved logins and hidden elements come
// only from pages, hidden elements cannot be edited, and scripts and modules have switches.
TEST_F(SiteRuleStores, EachEditorOffersWhatItsRulesAllow)
{
    struct Case {
        const char* what;
        ItemsCollection& store;
        bool adds, edits, deletes, switches;
    };
    const Case cases[] {
        { "saved logins", user().forms(), false, true, true, false },
        { "server trust", user().serverTrusts(), true, true, true, false },
        { "scripts", user().scripts(), true, true, true, true },
        { "dark modes", user().darkModes(), true, true, true, false },
        { "hidden elements", user().hideElements(), false, false, true, false },
        { "modules", user().modules(), true, true, true, true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(testCase.store.allowsAdding(), testCase.adds);
        EXPECT_EQ(testCase.store.allowsEditing(), testCase.edits);
        EXPECT_EQ(testCase.store.allowsDeleting(), testCase.deletes);
        // Reordering has no column in the table because all six lists allow it.
        EXPECT_TRUE(testCase.store.allowsReordering());
        EXPECT_EQ(testCase.store.showsEnabledSwitch(), testCase.switches);
    }
}

// Scripts, dark modes and modules go to iCloud Drive each by its own setting, and only while
// iCloud is on.
TEST_F(SiteRuleStores, EachSyncedListSyncsByItsOwnSetting)
{
    struct Case {
        const char* setting;
        ItemsCollection& store;
        const char* file;
    };
    const Case cases[] {
        { "iCloudSyncSettingsScripts", user().scripts(), "CustomScripts.plist" },
        { "iCloudSyncSettingsDarkMode", user().darkModes(), "DarkModes.plist" },
        { "iCloudSyncModules", user().modules(), "Modules.plist" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.setting);
        // Each round ends with iCloud switched on, so it has to be switched off again before the
        // next list is checked.
        settings().setValue(platform::Value(false), "iCloudEnabled");
        testCase.store.setICloudSyncMode(iCloudSyncModeType::merge);
        // The choice is stored even while iCloud is off. Only reading the mode is held back, so
        // the same choice takes effect later without being set again.
        EXPECT_EQ(settings().valueForKey(testCase.setting), platform::Value(static_cast<int>(iCloudSyncModeType::merge)));
        EXPECT_EQ(testCase.store.iCloudSyncMode(), iCloudSyncModeType::off) << "iCloud is off";
        settings().setValue(platform::Value(true), "iCloudEnabled");
        EXPECT_EQ(testCase.store.iCloudSyncMode(), iCloudSyncModeType::merge);
        EXPECT_EQ(testCase.store.iCloudFileName(), testCase.file);
    }
    // iCloud is still on from the last round, so the result "off" comes from the trust store
    // itself and not from the general switch.
    EXPECT_EQ(user().serverTrusts().iCloudSyncMode(), iCloudSyncModeType::off) << "trust rules stay on the device";
}

// The app flushes every store when it quits: a rule added a moment before, whose save still
// waits for its timer, is in the file all the same.
TEST_F(SiteRuleStores, ARuleAddedJustBeforeQuitIsInTheFile)
{
    auto page = siteURL("https://last-moment.example/");
    struct Case {
        const char* name;
        ItemsCollection& store;
        std::function<void()> change;
    };
    // The changes are stored as functions so that each runs only in its own round, right before
    // its pending save is checked.
    const Case cases[] {
        { "server trust", user().serverTrusts(), [&] { user().serverTrusts().setTrust(1, "last-moment.example"); } },
        { "scripts", user().scripts(),
            [&] {
                user().scripts().appendItem({ { "filter", "*://last-moment.example/*" }, { "script", "late();" } });
            } },
        { "dark modes", user().darkModes(), [&] { user().darkModes().setModeForURL(3, page); } },
        { "hidden elements", user().hideElements(),
            [&] { user().hideElements().addHiddenElement(page, "b > i", HideElementType::page); } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.change();
        ASSERT_TRUE(testCase.store.hasPendingSave()) << "the change waits for its save timer";
        auto file = testCase.store.storageFile();
        ASSERT_TRUE(file);
        // Shows that the change is not in the file yet. Without this the comparison after the
        // flush would also pass if the store had saved at once.
        ASSERT_NE(PropertyList::read(*file), platform::Value(testCase.store.items().toArray()));

        // The clock is never advanced in this test, so the save timers cannot fire and only the
        // flush can write the files. It also has to clear the pending save, which is checked last.
        user().flushStores();

        EXPECT_EQ(PropertyList::read(*file), platform::Value(testCase.store.items().toArray()));
        EXPECT_FALSE(testCase.store.hasPendingSave());
    }
}

} // namespace vu::test
