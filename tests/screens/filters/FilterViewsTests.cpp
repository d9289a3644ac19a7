// The views through which the collection editor edits the filter groups, exception groups,
// cookie filter collections and the rules of a URL rewrite rule set.

#include "models/filters/CookieFilterManager.h"
#include "screens/filters/FilterCollections.h"
#include "models/filters/FilterTestSupport.h"
#include "models/filters/URLRewriteManager.h"
#include "screens/filters/CustomCookieFilters.h"
#include "screens/filters/CustomFilters.h"
#include "screens/filters/CustomGroup.h"
#include "screens/filters/CustomGroupCookieFilters.h"
#include "screens/filters/ExceptionFilter.h"
#include "screens/filters/ExceptionFilters.h"
#include "screens/filters/PageResources.h"
#include "screens/filters/URLRewritesRules.h"
#include "models/filters/ContentBlockerRules.h"

#include "browser/tab/BrowserTabView.h"
#include "platform/net/support/TestServers.h"
#include "platform/web/URLFilter.h"
#include "platform/web/WebEngine.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/BusyWorkers.h"
#include "support/RunUntil.h"
#include "support/ui/QuietBrowserPane.h"
#include "support/ui/ScreenDriver.h"

#include "ui/menus/PopupItem.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/editors/CollectionEditorDriver.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TypeIdentifier.h"
#include "ui/controls/ButtonCell.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

namespace vu::test {

namespace {

    // Drives the editor's list views against the filter, cookie and rewrite managers of one test
    // user. A test turns a key such as "#0#UserDefinedFilters" into a view, adds, replaces, moves
    // or switches rows through it, and compares the row's cell with the records the manager then
    // holds. Other tests open the app's panels with the editor driver and tap through them, so
    // panels, views and stored records are checked together. Collections are registered in the
    // constructor, before a test body resolves its first key, and the editor is closed in the
    // destructor.
    class FilterViews : public FilterManagerTest, protected CollectionEditorDriver {
    protected:
        FilterViews() { registerFilterCollections(); }
        // A destructor body runs before the base destructors, so the editor closes while the
        // fixture's bases still exist.
        ~FilterViews() override { close(); }

        // Expects the key to lead to exactly one storage. With none it records a failure and
        // returns null, which is why callers assert the result before using it; with several it
        // records a failure and still returns the first.
        std::shared_ptr<ItemsCollectionUIProtocol> resolved(std::string_view key)
        {
            auto collections = CollectionIdentifiers::resolve(m_user.get(), key);
            EXPECT_EQ(collections.storages.size(), 1u) << key;
            return collections.storages.empty() ? nullptr : collections.storages.front().collection;
        }
        // Tells three outcomes apart: -1 means the completion never ran, an empty optional means
        // it ran without a new row, and a number is the index of the added row. The completion
        // writes to a local by reference, so this helper fits only actions that finish before
        // performAddAction returns.
        std::optional<int> perform(ItemsCollectionUIProtocol& view, platform::Dictionary action, std::optional<int> row = {})
        {
            std::optional<int> added { -1 };
            view.performAddAction(row, action, [&](std::optional<int> index) { added = index; });
            return added;
        }
        // Label, detail and check mark of a row.
        static std::tuple<std::string, std::string, bool> shown(ItemsCollectionUIProtocol& view, int row)
        {
            // The row must exist, since the optional item is dereferenced unchecked. A cell of
            // another class fails the test and yields an empty tuple.
            auto cell = std::dynamic_pointer_cast<FilterCheckItemCell>(view.makeCell(*view.item(row), row));
            EXPECT_TRUE(cell);
            if (!cell)
                return {};
            // A label without text and a label with empty text compare alike here, both as "".
            return std::make_tuple(cell->label()->text().value_or(""), cell->detailLabel()->text().value_or(""), cell->checkButton()->isSelected());
        }
        CookieFilterManager& cookies() { return m_user->cookieFilters(); }
    };

    // The index is a Value, not an int, because the type matters to the views: the text "1" moves
    // a rule while the number 1 is refused.
    platform::Dictionary moveTo(platform::Value index) { return { { "key", "moveFilterToGroup" }, { "index", std::move(index) } }; }

    // Collects the stored patterns in order, not the form the rows show. The group must have a
    // "filters" array of dictionaries that each hold a "filter", as nothing is checked before it
    // is dereferenced.
    std::vector<std::string> filterTexts(const platform::Dictionary& group)
    {
        std::vector<std::string> texts;
        for (auto& record : *platform::find(group, "filters")->array())
            texts.emplace_back(platform::find(*record.dictionary(), "filter")->stringValue());
        return texts;
    }

} // namespace

TEST_F(FilterViews, GroupListShowsTitlesCountsAndSwitchesAndAddsGroups)
{
    auto groups = resolved("FilterGroups");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->addActions().size(), 2u);
    // The text that installs the factory entries is shared with the search engines, the address
    // rewrite rules and the modules: it names none of them.
    EXPECT_EQ(groups->addActions()[1].at("title").stringValue(), "Install Defaults");
    // Given a key, the view offers just the action of that key, one instead of the two above.
    EXPECT_EQ(groups->addActions(std::string_view("addFilterGroup"), std::nullopt).size(), 1u);
    EXPECT_EQ(perform(*groups, { { "key", "addFilterGroup" } }), 0);
    // Written through the manager, past the view, so that the stored title carries the prefix
    // "_FM_" and the view has something to strip: "_FM_Ads" is listed as "Ads".
    filters().replaceFilterGroup(0, { { "title", "_FM_Ads" }, { "enabled", true }, { "id", "g" },
        { "filters", platform::Array { platform::Dictionary { { "filter", "a" } } } } });
    EXPECT_EQ(groups->item(0)->at("title").stringValue(), "Ads");
    EXPECT_EQ(shown(*groups, 0), std::make_tuple(std::string("Ads"), std::string("(1)"), true));
    // The arguments are the row, whether the switch applies to the whole list, and the new state:
    // here row 0 alone goes off.
    groups->setEnabled(0, false, false);
    EXPECT_FALSE(std::get<2>(shown(*groups, 0)));
    // With one group, row 1 is one past the end and reads as no item instead of failing.
    EXPECT_EQ(groups->item(1), std::nullopt);
    EXPECT_TRUE(groups->allowsDeleting());
    EXPECT_TRUE(groups->showsEnabledSwitch());

    // A group read from list text keeps its rules apart from its record: the list counts them, its
    // rules show and switch, and a new title from the editor keeps them.
    std::optional<bool> imported;
    // Four lines but two rules: the header and the title comment are not counted, hence the "(2)"
    // below.
    std::string text = "[Adblock Plus 2.0]\n! Title: Listed\n||a.example^\n||b.example^\n";
    filters().importFilters(platform::Data(text.begin(), text.end()), "listed.txt", std::nullopt, std::nullopt, true,
        std::nullopt, FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
    // The import reports through its completion, so pending work has to run first. The flag starts
    // empty, which keeps an import that never finished distinct from one that reported false.
    settle();
    ASSERT_EQ(imported, true);
    EXPECT_EQ(std::get<1>(shown(*groups, 1)), "(2)");
    // Edits the way the editor does: copy the item the view hands out, change one key, write the
    // whole item back. The count must survive although the rules are not part of that record.
    auto renamed = *groups->item(1);
    renamed["title"] = "Renamed";
    groups->replaceItem(1, renamed, false, false);
    EXPECT_EQ(shown(*groups, 1), std::make_tuple(std::string("Renamed"), std::string("(2)"), true));
    // The number between the hash signs is the position of the group, so this view holds the rules
    // of the imported group at index 1, behind the one added by hand.
    auto rules = resolved("#1#UserDefinedFilters");
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->count(), 2);
    // The list line "||b.example^" has become an expression in which the dot is escaped, so the
    // text searched for is b\.example with a single backslash.
    EXPECT_NE(std::get<0>(shown(*rules, 1)).find("b\\.example"), std::string::npos) << std::get<0>(shown(*rules, 1));
    rules->setEnabled(1, false, false);
    EXPECT_FALSE(std::get<2>(shown(*rules, 1)));
    EXPECT_TRUE(std::get<2>(shown(*rules, 0)));
}

TEST_F(FilterViews, GroupRulesShowTheExpressionAndMoveOnlyToAnotherExistingGroup)
{
    filters().addFilterGroup("One");
    filters().addFilterGroup("Two");
    auto group = resolved("#0#UserDefinedFilters");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title(), localizedString("FilterRules"));
    EXPECT_EQ(perform(*group, { { "key", "addCustomFilter" } }), 0);
    auto record = *group->item(0);
    // A raw string, so the stored pattern really has two backslashes before each dot. The row
    // shows one: .*\\.a\\.example is displayed as .*\.a\.example.
    record["filter"] = R"(.*\\.a\\.example)";
    group->replaceItem(0, record, false, false);
    EXPECT_EQ(std::get<0>(shown(*group, 0)), R"(.*\.a\.example)");
    // The raw string holds two characters, the letter a and one backslash. There is no second
    // backslash to pair it with, so shortening pairs must not read past the end or drop it.
    record["filter"] = R"(a\)";
    group->replaceItem(0, record, false, false);
    EXPECT_EQ(std::get<0>(shown(*group, 0)), R"(a\)") << "a backslash at the end is shown as it is";
    // Puts the pattern with doubled backslashes back, because the move at the end compares the
    // stored text.
    record["filter"] = R"(.*\\.a\\.example)";
    group->replaceItem(0, record, false, false);

    // The menu lists both groups, the rule's own included, so a choice of the own group has to be
    // refused when it is performed. The index travels as text.
    auto moves = group->addActions(std::string_view("moveFilterToGroup"), std::nullopt);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].at("title").stringValue(), "Two");
    EXPECT_EQ(moves[1].at("index").stringValue(), "1");

    // To its own group, to a group that is gone, or with an index that is no number: nothing moves.
    for (auto target : { platform::Value("0"), platform::Value("2"), platform::Value("-1"), platform::Value("1x"), platform::Value(1) })
        EXPECT_EQ(perform(*group, moveTo(target), 0), std::nullopt);
    // The integer 1 does name an existing group, yet it is refused with the others because the
    // index has to be text. "1x" shows that a leading digit is not enough.
    EXPECT_EQ(group->count(), 1);
    // A sign is accepted, so "+1" means group 1. A move adds no row to this list and therefore
    // completes without an index, exactly like a refused one; only the counts tell the two apart.
    EXPECT_EQ(perform(*group, moveTo("+1"), 0), std::nullopt);
    EXPECT_EQ(group->count(), 0);
    // The stored form moves, with both backslashes, not the shortened form shown in the row.
    EXPECT_EQ(filterTexts(*filters().customCollections()[1].dictionary()), std::vector<std::string> { R"(.*\\.a\\.example)" });
}

TEST_F(FilterViews, ExceptionViewsAddGroupsAndThePlaceholderPattern)
{
    auto groups = resolved("ExceptionFilters");
    ASSERT_TRUE(groups);
    // This list has a single add action whatever key is asked for, and the action carries no key.
    // That is why an empty dictionary is enough to add a group below.
    auto adds = groups->addActions(std::string_view("anything"), std::nullopt);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_FALSE(adds[0].contains("key"));
    EXPECT_EQ(perform(*groups, {}), 0);
    EXPECT_EQ(groups->item(0)->at("title").stringValue(), localizedString("ExceptionGroup"));

    auto entries = resolved("#0#ExceptionFilters");
    ASSERT_TRUE(entries);
    EXPECT_EQ(perform(*entries, { { "key", "addCustomFilter" } }), 0);
    // A new entry starts with a placeholder pattern, which the person is expected to replace.
    EXPECT_EQ(entries->item(0)->at("filter").stringValue(), ExceptionFilter::kNewFilterPattern);
    auto record = *entries->item(0);
    record["filter"] = R"(a\\.example)";
    record["action"] = 0;
    entries->replaceItem(0, record, false, false);
    // Exception rows show the pattern as stored, with both backslashes, unlike the rows of the
    // filter groups. The detail names the action: 0 blocks the page, 1 ignores the app's filters.
    EXPECT_EQ(shown(*entries, 0), std::make_tuple(std::string(R"(a\\.example)"), localizedString("BlockPage"), true));
    record["action"] = 1;
    entries->replaceItem(0, record, false, false);
    EXPECT_EQ(std::get<1>(shown(*entries, 0)), localizedString("IgnoreAppFilters"));
    // An entry whose expression reached the time bound says so in its row, its switch as it was.
    record["filter"] = "(a+)+$";
    entries->replaceItem(0, record, false, false);
    // Asked only for its side effect, the result is dropped. The forty letters can be split
    // between the nested repetitions in a number of ways that doubles with each letter, and the
    // final "!" makes every split fail, so the match runs into its time bound.
    filters().exceptionDecisionForURL("https://a.example/?q=" + std::string(40, 'a') + "!");
    EXPECT_EQ(shown(*entries, 0),
        std::make_tuple(std::string("(a+)+$"), localizedString("IgnoreAppFilters") + " · " + localizedString("PatternTooSlow"), true));
    // Replacing the entry clears the mark, since the mark belongs to the expression that was too
    // slow and not to the row.
    record["filter"] = R"(a\\.example)";
    entries->replaceItem(0, record, false, false);
    EXPECT_EQ(std::get<1>(shown(*entries, 0)), localizedString("IgnoreAppFilters")) << "edited, the mark goes";
    // Only one exception group exists at this point, so index 3 leads nowhere and the entry stays.
    EXPECT_EQ(perform(*entries, moveTo("3"), 0), std::nullopt);
    EXPECT_EQ(entries->count(), 1);

    // The move menu names each exception group once, and a choice moves the entry there.
    filters().addExceptionGroup("Work");
    auto moves = entries->addActions(std::string_view("moveFilterToGroup"), std::nullopt);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].at("title").stringValue(), localizedString("ExceptionGroup"));
    EXPECT_EQ(moves[1].at("title").stringValue(), "Work");
    // The menu's own action is handed back unchanged; it already carries the key and the index of
    // the target group.
    EXPECT_EQ(perform(*entries, moves[1], 0), std::nullopt);
    EXPECT_EQ(entries->count(), 0);
    // The first argument is the group and the second the row: the entry is now the first one of
    // "Work".
    EXPECT_EQ(filters().exceptionFilter(1, 0)->at("filter").stringValue(), R"(a\\.example)");
}

TEST_F(FilterViews, CookieCollectionsAreAddedInstalledOnceAndShownWithoutPrefix)
{
    // Installing the defaults reads this resource, so it has to be in place before the action is
    // performed.
    addResource("CookieFilters.plist", readFile(sourceDirectory() / "resources" / "CookieFilters.plist"));
    auto collections = resolved("CookieFilters");
    ASSERT_TRUE(collections);
    EXPECT_EQ(perform(*collections, { { "key", "addFilterGroup" } }), 0);
    EXPECT_EQ(shown(*collections, 0), std::make_tuple(localizedString("FilterGroup"), std::string("(0)"), true));
    // Completes without an index, because it installs a set of collections and not one row to
    // open.
    EXPECT_EQ(perform(*collections, { { "key", "installDefaults" } }), std::nullopt);
    // One collection was added by hand before, so two are expected after the installation.
    auto installed = cookies().cookieCollections();
    EXPECT_EQ(installed.size(), 2u);
    // A second installation must not add duplicates; the stored collections are compared as a
    // whole with those of the first.
    perform(*collections, { { "key", "installDefaults" } });
    EXPECT_EQ(cookies().cookieCollections(), installed);

    cookies().replaceCookieFilterGroup(0, { { "title", "_FM_Ads" }, { "enabled", true }, { "childs", platform::Array {} } });
    auto item = *collections->item(0);
    EXPECT_EQ(item.at("title").stringValue(), "Ads");
    // The view hands out the title without its prefix, so writing the item back stores "Ads" and
    // the prefix is gone from the record for good.
    collections->replaceItem(0, item, false, false);
    EXPECT_EQ(platform::find(*cookies().cookieCollections()[0].dictionary(), "title")->stringValue(), "Ads");

    // A target past the end is brought back to the last position: with two collections, moving row
    // 0 to 5 puts it at row 1.
    collections->moveItem(0, 5);
    EXPECT_EQ(collections->item(1)->at("title").stringValue(), "Ads");
    collections->removeItem(1);
    // One collection is left after the removal above, so row 4 does not exist and the call changes
    // nothing.
    collections->removeItem(4);
    EXPECT_EQ(collections->count(), 1);
    collections->removeItem(0);
    EXPECT_EQ(collections->count(), 0) << "the first collection can be removed too";
    // A collection without a key in its action does nothing, not even the completion.
    EXPECT_EQ(perform(*collections, {}), -1);
}

TEST_F(FilterViews, CookieRulesMoveBetweenCollectionsKeepingTheirState)
{
    cookies().addCookieFilterGroup("One");
    cookies().addCookieFilterGroup("Two");
    auto rules = resolved("#0#CookieFilters");
    ASSERT_TRUE(rules);
    EXPECT_EQ(perform(*rules, { { "key", "addCustomFilter" } }), 0);
    EXPECT_EQ(shown(*rules, 0), std::make_tuple(std::string(CustomGroupCookieFilters::kNewRuleDomain), localizedString("BlockCookies"), true));
    auto rule = *rules->item(0);
    rule["type"] = 3;
    // The number 1, not the Boolean true. The two are treated differently by the decisions and by
    // the check mark.
    rule["enabled"] = 1;
    rules->replaceItem(0, rule, false, false);
    // Counts for the decisions, shown unchecked: only the Boolean true checks a row.
    EXPECT_EQ(shown(*rules, 0), std::make_tuple(std::string(CustomGroupCookieFilters::kNewRuleDomain), localizedString("AcceptKeepCookies"), false));
    // The rule takes part in decisions although its row is unchecked: type 3 keeps the cookies of
    // its domain, and the domain is listed as kept.
    EXPECT_EQ(cookies().keptCookieDomains(), std::vector<std::string> { std::string(CustomGroupCookieFilters::kNewRuleDomain) });

    // "0" is the rule's own collection and "7" does not exist; both leave the rule where it is.
    EXPECT_EQ(perform(*rules, moveTo("0"), 0), std::nullopt);
    EXPECT_EQ(perform(*rules, moveTo("7"), 0), std::nullopt);
    EXPECT_EQ(rules->count(), 1);
    perform(*rules, moveTo("1"), 0);
    EXPECT_EQ(rules->count(), 0);
    // Here the row comes first and the collection second, the reverse of exceptionFilter. The
    // whole record is compared, so type 3 and the numeric enabled value both survived the move.
    EXPECT_EQ(cookies().cookieFilter(0, 1), rule);
}

TEST_F(FilterViews, RewriteRulesAreEditedInTheirSetAndExportedUnderASafeName)
{
    auto& manager = m_user->urlRewrites();
    // The title has a slash and a colon on purpose, for the export name checked further down.
    manager.setItems({ platform::Dictionary { { "title", "a/b: c" }, { "filter", "*" }, { "rules", platform::Array {} } } });
    auto rules = resolved("#0#URLRewrites");
    ASSERT_TRUE(rules);
    EXPECT_EQ(perform(*rules, { { "key", "addReplacementRule" } }), 0);
    EXPECT_EQ(perform(*rules, { { "key", "addReplacementRule" } }), 1);
    rules->replaceItem(1, { { "action", 6 }, { "src", "utm_*" }, { "dest", "x" } }, false, false);
    // Index 9 is brought back to the last row. Row 1 is already last, so the first move changes
    // nothing; the second sends row 0 to the end and leaves "utm_*" first.
    rules->moveItem(1, 9);
    rules->moveItem(0, 9);
    EXPECT_EQ(rules->item(0)->at("src").stringValue(), "utm_*");
    EXPECT_EQ(manager.item(0)->at("rules").size(), 2u);

    // A rule with the label and the detail text its row must show.
    struct Case {
        platform::Dictionary rule;
        std::string label;
        std::string detail;
    };
    // Removing a parameter shows only the source, even with a "dest" present. The other actions
    // join source and destination with a word, or show the source alone when there is no
    // destination. An action stored as the text "1" reads like the number, and the unknown 9 falls
    // back to the address replacement label.
    const Case cases[] = {
        { { { "action", 6 }, { "src", "utm_*" }, { "dest", "x" } }, localizedString("RemoveQueryParam"), "utm_*" },
        { { { "action", 2 }, { "src", "/a/" }, { "dest", "/" } }, localizedString("ReplacePath"), "/a/ " + localizedString("By") + " /" },
        { { { "action", 2 }, { "src", "/a/" } }, localizedString("ReplacePath"), "/a/" },
        { { { "action", "1" }, { "src", "x" }, { "dest", "y" } }, localizedString("ReplaceURL"), "x " + localizedString("By") + " y" },
        { { { "action", 9 }, { "src", "x" } }, localizedString("ReplaceURL"), "x" },
    };
    for (auto& entry : cases) {
        // The cell is built from the rule passed in, so the cases need not be stored in the set
        // first.
        auto cell = std::dynamic_pointer_cast<LabelDetailCell>(rules->makeCell(entry.rule, 0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->label()->text(), entry.label);
        EXPECT_EQ(cell->detail()->text(), entry.detail);
    }

    // The slash and the colon are dropped and the space stays: "a/b: c" becomes "ab c".
    EXPECT_EQ(URLRewritesRules::exportFileName(*manager.item(0)), "ab c.plist");
    // Nothing is left of "//", so a fixed name takes its place and the file is never called just
    // ".plist".
    EXPECT_EQ(URLRewritesRules::exportFileName({ { "title", "//" } }), "URLMapping.plist");
    // Two rules exist, so row 5 is ignored.
    rules->removeItem(5);
    EXPECT_EQ(rules->count(), 2);
    // The first rule is deleted like any other: the one after it is left, in the stored set too.
    auto second = rules->item(1)->at("src").stringValue();
    rules->removeItem(0);
    ASSERT_EQ(rules->count(), 1);
    EXPECT_EQ(rules->item(0)->at("src").stringValue(), second);
    EXPECT_EQ(manager.item(0)->at("rules").size(), 1u);

    // A set removed meanwhile reads as no rules and takes no writes.
    auto stale = resolved("#3#URLRewrites");
    // A view is handed out even though there is no set at index 3. It stays usable as an empty
    // list, and the add action below must not create a set.
    EXPECT_EQ(stale->count(), 0);
    perform(*stale, { { "key", "addReplacementRule" } });
    EXPECT_EQ(manager.count(), 1);
}

TEST_F(FilterViews, PageResourcesOfferOtherSitesInTheMenu)
{
    auto page = *platform::URL::create("https://www.a.example/index.html");
    auto addresses = PageResources::otherSiteAddresses(page,
        { "https://cdn.a.example/lib.js", "https://cdn.b.example/lib.js", "not an address", "https://cdn.b.example/lib.js",
            "https://c.example" });
    EXPECT_EQ(addresses, (std::vector<std::string> { "https://cdn.b.example/lib.js", "https://cdn.b.example/lib.js", "https://c.example" }));
    // The host stands on the first line and the address without its scheme on the second. An
    // address that is only a host needs no second line, and a text that is no address is shown as
    // it is.
    EXPECT_EQ(PageResources::menuTitle("https://cdn.a.example/lib.js"), "cdn.a.example\ncdn.a.example/lib.js");
    EXPECT_EQ(PageResources::menuTitle("https://c.example"), "c.example");
    EXPECT_EQ(PageResources::menuTitle("plain"), "plain");

    std::string chosen;
    auto items = PageResources::menuItems(addresses, [&](const std::string& address) { chosen = address; });
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].detailLineCount, 3);
    // The handler passes on the full address with its scheme, not the shortened title of the row.
    items[2].handler();
    EXPECT_EQ(chosen, "https://c.example");
    // An empty list still gives one row, disabled and explaining why, so the menu is never blank.
    // No callback is needed for it.
    auto none = PageResources::menuItems({}, nullptr);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].disabled);
    EXPECT_EQ(none[0].title, localizedString("No3rdPartyResources"));
}

// Right after a start, the list of the groups needs their titles, switches and counts, never
// their records: it shows while a large group's records still wait for a worker, and no record
// passes on the main loop for it. The exception groups and the lists beside it need none either.
TEST_F(FilterViews, TheGroupListRightAfterAStartReadsNoRecord)
{
    for (auto* panel : { "FiltersSettings.plist", "FilterGroupSettings.plist", "ExceptionGroupSettings.plist",
             "StandardFilterEditSettings.plist" })
        addResource(panel, readFile(sourceDirectory() / "resources" / panel));
    // Large enough that reading the records on the main loop would show up in the pass limit
    // checked below.
    platform::Array records;
    for (int index = 0; index < 20000; ++index)
        records.emplace_back(platform::Dictionary { { "enabled", true }, { "filter", fmt::format("ad{}", index) } });
    // The first group carries its records and the second only a count and an address, so the list
    // has to cope with both forms. The files are in place before the editor opens, as they are at
    // a start.
    writePropertyList("filters.plist",
        platform::Array { platform::Dictionary { { "id", "L" }, { "title", "Large" }, { "enabled", true }, { "filters", records } },
            platform::Dictionary { { "id", "S" }, { "title", "Subscribed" }, { "enabled", true }, { "filtersCount", 5 },
                { "url", "https://lists.example/subscribed.txt" } } });
    writePropertyList("exception_filters.plist",
        platform::Array { platform::Dictionary { { "id", "E" }, { "title", "Trusted" }, { "exception", true }, { "enabled", true },
            { "filters", platform::Array {} } } });
    // Has to exist before the editor opens: it occupies the workers, so the records stay unread
    // until release is called.
    BusyWorkers workers;
    open(*m_user, "FilterGroups,StandardFilters,ExceptionFilters", "FiltersSettings", std::nullopt);
    auto rows = m_driver->visibleRowTexts();
    for (auto* title : { "Large", "Subscribed", "Trusted" })
        EXPECT_NE(std::ranges::find(rows, title), rows.end()) << title;
    auto groups = resolved("FilterGroups");
    ASSERT_TRUE(groups);
    // The count is right while the records are still unread, as the check of isLoaded right after
    // it shows.
    EXPECT_EQ(shown(*groups, 0), std::make_tuple(std::string("Large"), std::string("(20000)"), true));
    EXPECT_FALSE(filters().isLoaded()) << "the records still wait for a worker";
    // The group has 20000 records, so a limit of 1000 proves that they did not pass through the
    // main loop in one go.
    EXPECT_LT(filters().mostRecordsInOneMainLoopPass(), 1000u);

    // Only now can the records be read. Settling must follow the release, or there would be
    // nothing to wait for but blocked work.
    workers.release();
    settle();
    EXPECT_TRUE(filters().isLoaded());
    EXPECT_EQ(shown(*groups, 0), std::make_tuple(std::string("Large"), std::string("(20000)"), true));
    // A title changed in the list before the records came keeps them.
    auto renamed = *groups->item(0);
    renamed["title"] = "Renamed";
    groups->replaceItem(0, renamed, false, false);
    EXPECT_EQ(shown(*groups, 0), std::make_tuple(std::string("Renamed"), std::string("(20000)"), true));
}

// The app's panels lead from the lists to the rules of one group, as a person taps through them.
TEST_F(FilterViews, TheEditorOpensTheRulesOfAGroupFromTheAppsPanels)
{
    // Tapping from a list to a group and on to a rule crosses several panels, and each one is read
    // from the resources by name.
    for (auto* panel : { "FiltersSettings.plist", "FilterGroupSettings.plist", "FilterGroupEditSettings.plist",
             "ExceptionGroupSettings.plist", "ExceptionFilterEditSettings.plist", "StandardFilterEditSettings.plist",
             "CookieFiltersSettings.plist", "CookieFilterCollectionSettings.plist", "CookieFilterGroupEditSettings.plist" })
        addResource(panel, readFile(sourceDirectory() / "resources" / panel));
    filters().addFilterGroup("Ads");
    filters().addCustomFilter(std::string(R"(a\\.example)"), 0);
    open(*m_user, "FilterGroups,StandardFilters,ExceptionFilters", "FiltersSettings", std::nullopt);
    m_driver->tapRow("Ads");
    EXPECT_EQ(m_driver->title(), localizedString("FilterGroup")) << "the group's screen is titled by a text, not a key";
    auto rows = m_driver->visibleRowTexts();
    // The rule was added with two backslashes and its row shows one, the same shortening as in the
    // view.
    EXPECT_NE(std::ranges::find(rows, R"(a\.example)"), rows.end());
    // The editor is closed before it is opened again on another root, here the cookie filters.
    close();

    cookies().addCookieFilterGroup("Trackers");
    cookies().addCookieFilter("*.t.example", 0);
    open(*m_user, "CookieFilters", "CookieFiltersSettings", std::nullopt);
    m_driver->tapRow("Trackers");
    rows = m_driver->visibleRowTexts();
    EXPECT_NE(std::ranges::find(rows, "*.t.example"), rows.end());
}

// A rule that hides page elements hides those its selector names: the rule's editor lets a
// person write that selector.
TEST_F(FilterViews, TheRuleEditorSetsTheSelectorOfARuleThatHidesElements)
{
    for (auto* panel : { "FiltersSettings.plist", "FilterGroupSettings.plist", "FilterGroupEditSettings.plist" })
        addResource(panel, readFile(sourceDirectory() / "resources" / panel));
    filters().addFilterGroup("Ads");
    filters().addCustomFilter(std::string(".*"), 0);
    auto record = *filters().customFilter(0, 0);
    // Action 2 is the one that hides elements, the case in which the editor has a row for the
    // selector.
    record["action"] = 2;
    filters().replaceCustomFilter(record, 0, 0);
    open(*m_user, "FilterGroups,StandardFilters,ExceptionFilters", "FiltersSettings", std::nullopt);
    m_driver->tapRow("Ads");
    m_driver->tapRow(".*");
    // The rule's editor must be open before its sections are read, since the result is
    // dereferenced next.
    ASSERT_TRUE(detail());

    std::optional<int> selectorRow;
    auto& cells = detail()->sections()[0].cells;
    for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
        // Both the kind of cell and its label must fit, so a row that merely shows the same text
        // without a field to type in does not count.
        if (dynamic_cast<LabelTextFieldCell*>(cells[row].get()) && ScreenDriver::firstText(*cells[row]) == localizedString("CSSSelector"))
            selectorRow = row;
    }
    ASSERT_TRUE(selectorRow) << "no row for the selector";
    typeInto(*selectorRow, ".banner-ad");
    // Goes back first, as a person would, and then reads the selector from the stored record
    // instead of from the text field.
    m_driver->goBack();

    EXPECT_EQ(filters().customFilter(0, 0)->at("cssselector").stringValue(), ".banner-ad");
}

// The rule-set panel names the export key: a person opens a rule set, presses its export row and
// the set reaches the share menu as a rule-set file of that one set.
TEST_F(FilterViews, TheRuleSetPanelExportsTheSetThroughTheShareMenu)
{
    for (auto* panel : { "URLRewritesSettings.plist", "URLRewritesEditSettings.plist" })
        addResource(panel, readFile(sourceDirectory() / "resources" / panel));
    auto& manager = m_user->urlRewrites();
    // A second set stands in front of the exported one, so exporting the first set or the whole
    // list would fail the comparison at the end.
    platform::Dictionary other { { "title", "Other" }, { "filter", "*" }, { "rules", platform::Array {} } };
    platform::Dictionary set { { "title", "Trackers" }, { "filter", "*.example" }, { "enabled", true },
        { "rules", platform::Array { platform::Dictionary { { "action", 6 }, { "src", "utm_*" } } } } };
    manager.setItems({ other, set });
    open(*m_user, "URLRewrites", "URLRewritesSettings", std::nullopt);
    m_driver->tapRow("Trackers");

    auto* table = m_driver->table();
    ASSERT_TRUE(table);
    ButtonCell* exportRow = nullptr;
    // The row is found by its button's title and not by position, so the panel can be reordered
    // without breaking this test. Only visible rows are searched.
    for (auto indexPath : table->indexPathsForVisibleRows()) {
        auto* cell = dynamic_cast<ButtonCell*>(table->cellForRow(indexPath));
        if (cell && cell->button() && cell->button()->currentTitle() == localizedString("ExportURLRewrites"))
            exportRow = cell;
    }
    ASSERT_TRUE(exportRow) << "no export row on the rule-set panel";
    m_driver->tap(*exportRow->button());

    auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
    ASSERT_TRUE(menu) << "no share menu";
    ASSERT_FALSE(menu->items().empty());
    EXPECT_EQ(menu->items().front().title, localizedString("Copy"));
    // Section 0, row 0 is the Copy item checked just above. Settling afterwards lets the copy
    // reach the pasteboard before it is read.
    menu->tableView().userTapRow({ 0, 0 });
    m_driver->settle();

    auto& board = platform::Pasteboard::general().items();
    ASSERT_EQ(board.size(), 1u);
    auto data = board.front().find(platform::kTypeData);
    ASSERT_NE(data, board.front().end());
    // The pasteboard holds characters and the parser wants bytes, so the same memory is viewed as
    // bytes without a copy.
    auto exported = platform::parsePropertyList(std::span(reinterpret_cast<const std::uint8_t*>(data->second.data()), data->second.size()));
    ASSERT_TRUE(exported);
    // The export is an array even for a single set. Comparing it whole also shows that the rules
    // and the switch came along unchanged.
    EXPECT_EQ(*exported, platform::Value(platform::Array { set }));
}

// Every list of the editor switches one row, or all of them, and shows it in its check marks.
TEST_F(FilterViews, EachListSwitchesOneRowOrAll)
{
    // Each kind of list gets two groups, and the first group gets two rules, so all six keys below
    // lead to a view with exactly two rows.
    filters().addFilterGroup("One");
    filters().addFilterGroup("Two");
    filters().addCustomFilter(std::string("a"), 0);
    filters().addCustomFilter(std::string("b"), 0);
    filters().addExceptionGroup("One");
    filters().addExceptionGroup("Two");
    filters().addExceptionFilter(std::string("a"), 0);
    filters().addExceptionFilter(std::string("b"), 0);
    cookies().addCookieFilterGroup("One");
    cookies().addCookieFilterGroup("Two");
    cookies().addCookieFilter("a.example", 0);
    cookies().addCookieFilter("b.example", 0);
    settle();
    for (auto* key : { "FilterGroups", "#0#UserDefinedFilters", "ExceptionFilters", "#0#ExceptionFilters", "CookieFilters",
             "#0#CookieFilters" }) {
        // Names the key in a failure message, as the six passes share the same lines.
        SCOPED_TRACE(key);
        auto view = resolved(key);
        ASSERT_TRUE(view);
        ASSERT_EQ(view->count(), 2);
        // Builds both cells anew at each call, so the marks come from the current records and not
        // from an earlier cell.
        auto checks = [&] { return std::make_pair(std::get<2>(shown(*view, 0)), std::get<2>(shown(*view, 1))); };
        EXPECT_EQ(checks(), std::make_pair(true, true));
        // Row 1 alone goes off. The next call gives row 0 but asks for the whole list, so row 1 is
        // off as well; the last one turns both on again through row 1.
        view->setEnabled(1, false, false);
        EXPECT_EQ(checks(), std::make_pair(true, false));
        view->setEnabled(0, true, false);
        EXPECT_EQ(checks(), std::make_pair(false, false));
        view->setEnabled(1, true, true);
        EXPECT_EQ(checks(), std::make_pair(true, true));
    }
    // What the cookie rules' switches decide.
    resolved("#0#CookieFilters")->setEnabled(0, false, false);
    // The loop left both rules on. With the first switched off its domain is no longer blocked,
    // while its neighbour in the same collection still is.
    EXPECT_FALSE(cookies().blocksCookiesForDomain("a.example"));
    EXPECT_TRUE(cookies().blocksCookiesForDomain("b.example"));
}

namespace {

    // A window pane showing one tab, as the browser window is for the screens over it.
    class ResourcesPane final : public platform::ViewController, public QuietBrowserPane<> {
    public:
        // Keeps a reference to the user and a plain pointer to the tab without owning either, so
        // both must outlive the pane.
        ResourcesPane(User& owner, BrowserTabView* tab)
            : m_owner(owner)
            , m_tab(tab)
        {
        }

        User* user() const override { return &m_owner; }
        // The one tab is also the active one, at index 0 and as the command tab, so the different
        // ways to ask for the current page agree.
        std::vector<BrowserTabView*> tabs() const override { return { m_tab }; }
        int activeTabIndex() const override { return 0; }
        void performAction(ToolbarItemType) override { }
        bool isFullscreenMode() const override { return false; }
        CommandTab* activeCommandTab() const override { return m_tab; }

    private:
        User& m_owner;
        BrowserTabView* m_tab;
    };

} // namespace

// A resource of another site that the page loaded becomes a rule that blocks that very address.
TEST_F(FilterViews, AResourceOfAnotherSiteOfThePageBecomesARuleForItAlone)
{
    TestHTTPServer server;
    server.server().Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Page</title></head></html>", "text/html");
    });
    server.start();
    auto page = *platform::URL::create(server.url("/page.html"));
    // The dots and the question mark have a meaning in expressions, so this address shows whether
    // the rule escapes them.
    const std::string resource = "https://cdn.other.example/lib.js?v=2";
    bool scriptFails = false;
    auto engine = std::make_shared<platform::HeadlessWebEngine>();
    // Stands in for the page's script: only the resource script gets an answer, other scripts get
    // an empty value. The flag is captured by reference, so the test can make the same script fail
    // later.
    engine->setScriptResponder([&](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request) {
        if (request.source != PageResources::kResourceScript)
            return platform::Expected<platform::Value>(platform::Value());
        if (scriptFails)
            return platform::Expected<platform::Value>(std::unexpected(platform::Error {}));
        // One address on the page's own server and one elsewhere; only the second may reach the
        // menu.
        return platform::Expected<platform::Value>(platform::Value(platform::Array { server.url("/own.js"), resource }));
    });
    platform::WebEngine::setDefaultEngine(engine);
    // Resets the default engine on each way out, a failed ASSERT included, so later tests do not
    // inherit it. It is declared before the tab and the pane and is therefore destroyed after
    // them.
    struct EngineReset {
        ~EngineReset() { platform::WebEngine::setDefaultEngine(nullptr); }
    } engineReset;
    auto tab = BrowserTabView::create(m_user.get(), {}, {});
    tab->loadURL(page);
    ASSERT_TRUE(runUntil([&] { return tab->url() == page; }));

    filters().addFilterGroup("Mine");
    auto pane = std::make_shared<ResourcesPane>(*m_user, tab.get());
    ScreenDriver driver(pane);
    auto group = resolved("#0#UserDefinedFilters");
    ASSERT_TRUE(group);
    auto actions = group->addActions(std::string_view("3rdPartyResources"), std::nullopt);
    ASSERT_EQ(actions.size(), 1u);
    // The outer optional tells whether the completion ran at all, the inner one whether it brought
    // an index.
    std::optional<std::optional<int>> added;
    group->performAddAction(std::nullopt, actions[0], {}, pane.get(), [&](std::optional<int> index) { added = index; });
    // The page's script has to answer before the menu can appear, so the driver is settled
    // repeatedly until it is presented.
    ASSERT_TRUE(runUntil([&] {
        driver.settle();
        return dynamic_cast<PopupMenuController*>(driver.presented()) != nullptr;
    }));
    auto* menu = dynamic_cast<PopupMenuController*>(driver.presented());
    ASSERT_EQ(menu->items().size(), 1u) << "the page's own script is no other site's";
    ASSERT_FALSE(menu->items()[0].disabled);
    EXPECT_EQ(menu->items()[0].title, "cdn.other.example\ncdn.other.example/lib.js?v=2");
    menu->items()[0].handler();
    driver.settle();
    ASSERT_EQ(added, std::optional<std::optional<int>>(std::optional<int>(0)));

    // The rule matches the resource's address, and only it.
    auto rules = contentBlockerJSON(std::vector { FilterRule::fromRecord(*filters().customFilter(0, 0)) });
    // Parses without exceptions: broken text gives a value that is no array and is caught by the
    // next check, which prints the text.
    auto json = nlohmann::json::parse(rules.json, nullptr, false);
    ASSERT_TRUE(json.is_array() && json.size() == 1u) << rules.json;
    auto filter = platform::URLFilter::create(json[0]["trigger"]["url-filter"].get<std::string>(), false);
    ASSERT_TRUE(filter) << rules.json;
    EXPECT_TRUE(filter->matches(resource));
    // An unescaped dot would match the X as well, so this fails if the address was copied into the
    // rule as it stands.
    EXPECT_FALSE(filter->matches("https://cdnXother.example/lib.js?v=2"));
    driver.settle();

    // A page whose script fails offers nothing; without a screen to show the menu on, nothing happens.
    scriptFails = true;
    // The same view and action are used again; only the script's answer has changed. A failure
    // ends in the same single disabled row as a page without foreign resources.
    group->performAddAction(std::nullopt, actions[0], {}, pane.get(), [&](std::optional<int> index) { added = index; });
    ASSERT_TRUE(runUntil([&] {
        driver.settle();
        return dynamic_cast<PopupMenuController*>(driver.presented()) != nullptr;
    }));
    menu = dynamic_cast<PopupMenuController*>(driver.presented());
    ASSERT_EQ(menu->items().size(), 1u);
    EXPECT_TRUE(menu->items()[0].disabled);
    EXPECT_EQ(menu->items()[0].title, localizedString("No3rdPartyResources"));
    // Empties the outer optional, so that a later call of the completion, even one without an
    // index, would be noticed.
    added.reset();
    // This overload passes no screen. The action then ends without a menu and without calling the
    // completion, and the group keeps the one rule added before.
    group->performAddAction(std::nullopt, actions[0], [&](std::optional<int> index) { added = index; });
    settle();
    EXPECT_FALSE(added);
    EXPECT_EQ(filters().groupFilterCount(0), 1);
}

} // namespace vu::test
