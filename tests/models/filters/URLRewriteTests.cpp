// URL rewriting: which rule sets apply, what each action does to an address, and the rule-set
// files that are imported and recognised.

#include "FilterTestSupport.h"
#include "models/filters/URLRewriteManager.h"
#include "models/filters/URLRewriting.h"
#include "models/filters/FilterTestSupport.h"
#include "models/loading/DocumentPicking.h"

#include "platform/foundation/FileSystem.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    // Drives the rewrite manager of the fixture's own user. A test stores its sets with setItems
    // and then uses one of two helpers: applies() asks whether a set is chosen for an address,
    // rewritten() runs the rules. The two can differ, since a set without rules is chosen and yet
    // changes nothing.
    class URLRewrites : public FilterManagerTest {
    protected:
        URLRewriteManager& rewrites() { return m_user->urlRewrites(); }
        // The rewritten text, or nothing when the manager reports no change.
        std::optional<std::string> rewritten(std::string_view address, URLRewriteOccasion occasion = URLRewriteOccasion::pageLoad)
        {
            auto url = platform::URL::create(address);
            EXPECT_TRUE(url) << address;
            auto [result, changed] = rewrites().rewriteURL(*url, occasion);
            if (!changed) {
                // The changed flag decides, not the text: a rule that writes the value already
                // there still reports a change and hands back equal text. With the flag off, the
                // result must be the address that was given.
                EXPECT_EQ(result, *url);
                return std::nullopt;
            }
            return result.absoluteString();
        }
        // Tests the choice of sets alone, by filter, mode, enabled state and scheme, without
        // running a rule. The address must parse, because the result of create() is dereferenced
        // at once.
        bool applies(std::string_view address, URLRewriteOccasion occasion = URLRewriteOccasion::pageLoad)
        {
            return rewrites().hasRulesForURL(*platform::URL::create(address), occasion);
        }
    };

    platform::Dictionary rewriteRule(int action, std::string source, std::string destination = "")
    {
        return { { "action", action }, { "src", std::move(source) }, { "dest", std::move(destination) } };
    }

    // The mode is a Value and not an int so that a case can also store it as text, as one set with
    // mode "1" does. The defaults give a set that is on and that applies at both occasions.
    platform::Dictionary ruleSet(std::string filter, platform::Array rules, platform::Value mode = 0, bool enabled = true)
    {
        return { { "title", "Set" }, { "filter", std::move(filter) }, { "mode", std::move(mode) }, { "enabled", enabled },
            { "rules", std::move(rules) } };
    }

    // Import takes bytes, so the sets are serialised first, as the same top-level array that a
    // rule-set file holds.
    platform::Data ruleSetData(const platform::Array& sets) { return *PropertyList::data(platform::Value(sets)); }

} // namespace

// Runs each rule alone, in a set whose filter matches every address, so that the outcome depends
// on the rule and not on the choice of sets.
TEST_F(URLRewrites, RewritesByEachActionAndOnlyIntoWebAddresses)
{
    struct Case {
        platform::Dictionary rule;
        const char* before;
        // Nothing means that no change is reported. A text equal to the one before means that the
        // rule matched and wrote the same address, as with lang set to en where it is en already.
        std::optional<std::string> after;
    };
    // By these cases, action 0 works on the whole address, 1 on the host, 2 on the path, and 3
    // sets the value of a query item. Action 4 cuts the path to / when the source is found in it,
    // 5 drops the whole query when an item matches, 6 drops only the matching items, and 7 goes to
    // the address held in an item. With u* in action 7, u1 holds b.example, u2 no address and u3
    // c.example: the last usable one wins. Action 9 changes nothing.
    const Case cases[] = {
        { rewriteRule(0, "/amp/", "/"), "https://a.example/amp/news/1", "https://a.example/news/1" },
        { rewriteRule(0, "*", "https://b.example/start"), "https://a.example/anything", "https://b.example/start" },
        { rewriteRule(0, "?ref*"), "https://a.example/p?ref=abc", "https://a.example/p" },
        { rewriteRule(0, "*://a.", "https://www.a."), "https://a.example/x", "https://www.a.example/x" },
        { rewriteRule(0, "https:", "http:"), "https://a.example/x", "http://a.example/x" },
        { rewriteRule(1, "m.a.example", "a.example"), "https://m.a.example/news", "https://a.example/news" },
        { rewriteRule(1, "*.a.example", "b.example"), "https://en.a.example/x", "https://b.example/x" },
        { rewriteRule(1, "*", "b.example"), "https://c.example/x", "https://b.example/x" },
        { rewriteRule(2, "/vidazi/", "/"), "https://a.example/vidazi/page", "https://a.example/page" },
        { rewriteRule(3, "lang", "en"), "https://a.example/?lang=de&q=1", "https://a.example/?lang=en&q=1" },
        { rewriteRule(3, "lang", "en"), "https://a.example/?lang=en", "https://a.example/?lang=en" },
        { rewriteRule(4, "/print", "any"), "https://a.example/print/page?id=3", "https://a.example/?id=3" },
        { rewriteRule(4, "/print", "any"), "https://a.example/page?id=3", std::nullopt },
        { rewriteRule(4, "/"), "https://a.example/", "https://a.example/" },
        { rewriteRule(5, "utm_", "any"), "https://a.example/p?utm_source=x&id=3", "https://a.example/p" },
        { rewriteRule(6, "utm_*", "any"), "https://a.example/p?utm_source=x&id=3", "https://a.example/p?id=3" },
        { rewriteRule(6, "*"), "https://a.example/p?a=1&b=2", "https://a.example/p?" },
        { rewriteRule(7, "url"), "https://a.example/out?url=https%3A%2F%2Fb.example%2Fpage", "https://b.example/page" },
        { rewriteRule(7, "u*"), "https://a.example/out?u1=https%3A%2F%2Fb.example%2F&x&u2=nothing&u3=http%3A%2F%2Fc.example%2F",
            "http://c.example/" },
        // Values and names are decoded, worked on and encoded again.
        { rewriteRule(3, "q", "a b&c"), "https://a.example/s?q=x", "https://a.example/s?q=a%20b%26c" },
        { rewriteRule(6, "id"), "https://a.example/s?q=caf%C3%A9%26more&id=1", "https://a.example/s?q=caf%C3%A9%26more" },
        { rewriteRule(2, "/alt seite/", "/neu/"), "https://a.example/alt%20seite/x", "https://a.example/neu/x" },
        { rewriteRule(1, "bücher.example", "b.example"), "https://bücher.example/x", "https://b.example/x" },
        { rewriteRule(2, "/old/", "/new/"), "https://[::1]:8080/old/x", "https://[::1]:8080/new/x" },
        // A rule cannot turn a page into a script, a file or one of the app's own addresses.
        { rewriteRule(0, "*", "javascript:alert(1)"), "https://a.example/x", std::nullopt },
        { rewriteRule(0, "https://a.example/", "file:///etc/"), "https://a.example/passwd", std::nullopt },
        { rewriteRule(0, "https", "quickstarter"), "https://a.example/", std::nullopt },
        { rewriteRule(7, "url"), "https://a.example/out?url=data%3Atext%2Fhtml%2Cx", std::nullopt },
        { rewriteRule(7, "url"), "https://a.example/out?url=", std::nullopt },
        // Wildcard forms other than a leading or trailing star change nothing.
        { rewriteRule(0, "*amp*", ""), "https://a.example/amp/x", std::nullopt },
        { rewriteRule(0, "a?example", "b"), "https://a.example/", std::nullopt },
        { rewriteRule(2, "", "/x"), "https://a.example/p", std::nullopt },
        // No valid address left: nothing changes.
        { rewriteRule(2, "/", "x"), "https://a.example/p", std::nullopt },
        { rewriteRule(9, "a", "b"), "https://a.example/", std::nullopt },
    };
    for (auto& entry : cases) {
        // Several cases share an address, so the rule's source is added to tell them apart in a
        // failure message.
        SCOPED_TRACE(std::string(entry.before) + " " + std::string(platform::find(entry.rule, "src")->stringValue()));
        // setItems replaces the whole list, so the rule of the case before has no effect on this
        // one.
        rewrites().setItems({ ruleSet("*", { entry.rule }) });
        EXPECT_EQ(rewritten(entry.before), entry.after);
    }
}

TEST_F(URLRewrites, AppliesOnlyEnabledSetsOfTheOccasionToWebAddresses)
{
    struct Case {
        platform::Dictionary set;
        const char* address;
        URLRewriteOccasion occasion;
        bool applies;
    };
    // This rule would change the host of the web addresses below, so when one stays unchanged, the
    // reason is that its set was not chosen and not that the rule failed to match.
    auto rules = platform::Array { rewriteRule(1, "a.example", "b.example") };
    const Case cases[] = {
        { ruleSet("*", rules), "https://a.example/", URLRewriteOccasion::pageLoad, true },
        { ruleSet("*", rules), "http://a.example/", URLRewriteOccasion::handOn, true },
        { ruleSet("*", rules, 0, false), "https://a.example/", URLRewriteOccasion::pageLoad, false },
        { ruleSet("*", rules, 1), "https://a.example/", URLRewriteOccasion::handOn, false },
        { ruleSet("*", rules, 2), "https://a.example/", URLRewriteOccasion::pageLoad, false },
        { ruleSet("*", rules, 2), "https://a.example/", URLRewriteOccasion::handOn, true },
        { ruleSet("*", rules, 3), "https://a.example/", URLRewriteOccasion::pageLoad, false },
        { ruleSet("*", rules, "1"), "https://a.example/", URLRewriteOccasion::pageLoad, true },
        { ruleSet("*://A.EXAMPLE/*", rules), "https://a.example/x", URLRewriteOccasion::pageLoad, true },
        { ruleSet("a.example/*", rules), "https://a.example/x", URLRewriteOccasion::pageLoad, false },
        { ruleSet("*", rules), "file:///a.example", URLRewriteOccasion::pageLoad, false },
        { ruleSet("*", rules), "about:blank", URLRewriteOccasion::pageLoad, false },
        { ruleSet("*", rules), "quickstarter://a.example/", URLRewriteOccasion::pageLoad, false },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.address);
        rewrites().setItems({ entry.set });
        EXPECT_EQ(applies(entry.address, entry.occasion), entry.applies);
        // For web addresses that are refused, rewriteURL must agree with hasRulesForURL, since the
        // two are separate calls.
        if (!entry.applies && std::string_view(entry.address).starts_with("http"))
            EXPECT_EQ(rewritten(entry.address, entry.occasion), std::nullopt);
    }
}

TEST_F(URLRewrites, ChoosesEverySetByTheAddressAsGiven)
{
    rewrites().setItems({ ruleSet("*://a.example/*", { rewriteRule(1, "a.example", "b.example") }),
        ruleSet("*://a.example/*", { rewriteRule(2, "/x", "/y") }), ruleSet("*://b.example/*", { rewriteRule(2, "/y", "/z") }),
        ruleSet("*", {}) });
    EXPECT_EQ(rewritten("https://a.example/x"), "https://b.example/y");
    // A set without rules still counts as applying, but reports no change.
    rewrites().setItems({ ruleSet("*", {}) });
    EXPECT_TRUE(applies("https://a.example/x"));
    EXPECT_EQ(rewritten("https://a.example/x"), std::nullopt);
}

TEST_F(URLRewrites, ImportsRuleSetsOnceAndReplacesWithoutMerge)
{
    auto first = ruleSet("*://a.example/*", { rewriteRule(1, "a", "b"), rewriteRule(6, "utm_*") });
    // Has the filter and the first rule of the set above but not its second rule, so it must count
    // as a set of its own.
    auto sharingFirstRule = ruleSet("*://a.example/*", { rewriteRule(1, "a", "b") });
    auto empty = ruleSet("*://c.example/*", {});
    rewrites().setItems({});
    ASSERT_TRUE(rewrites().importRuleSets(ruleSetData({ first, empty }), true));
    // Merging skips sets that are stored already: first and empty are known, so only the third is
    // added and the count goes from 2 to 3.
    ASSERT_TRUE(rewrites().importRuleSets(ruleSetData({ first, empty, sharingFirstRule }), true));
    EXPECT_EQ(rewrites().count(), 3);
    // Mode and enabled state play no part in the comparison: the stored set has mode 0 and is on,
    // the one asked about has mode 2 and is off.
    EXPECT_TRUE(rewrites().containsRuleSet(ruleSet("*://c.example/*", {}, 2, false)));

    auto replacement = ruleSet("*://d.example/*", { rewriteRule(2, "/a", "/b") });
    // Without merging, the three stored sets are dropped. Two equal sets in the same data still
    // end up as one.
    ASSERT_TRUE(rewrites().importRuleSets(ruleSetData({ replacement, replacement }), false));
    ASSERT_EQ(rewrites().count(), 1);
    EXPECT_EQ(rewrites().item(0), replacement);
}

TEST_F(URLRewrites, RefusesDataOfAnotherShapeAndKeepsWhatIsStored)
{
    auto stored = ruleSet("*", { rewriteRule(1, "a", "b") });
    rewrites().setItems({ stored });
    // In order: no set at all, a set without rules, a filter that is no text, a rule that is no
    // dictionary, and a single set that is not wrapped in an array.
    const platform::Value shapes[] = {
        platform::Array {},
        platform::Array { platform::Dictionary { { "filter", "*" } } },
        platform::Array { platform::Dictionary { { "filter", 1 }, { "rules", platform::Array {} } } },
        platform::Array { platform::Dictionary { { "filter", "*" }, { "rules", platform::Array { "text" } } } },
        platform::Dictionary { { "filter", "*" }, { "rules", platform::Array {} } },
    };
    // Merging is off, so data accepted by mistake would replace the stored set, and the comparison
    // of the items further down would show it.
    for (auto& shape : shapes)
        EXPECT_FALSE(rewrites().importRuleSets(*PropertyList::data(shape), false));
    EXPECT_FALSE(rewrites().importRuleSets(platform::Data { 'x' }, false));
    EXPECT_EQ(rewrites().items(), platform::Array { stored });
    // Null in place of data is refused with false as well.
    EXPECT_FALSE(rewrites().importItems(nullptr, "", false));
}

TEST_F(URLRewrites, RecognisesRuleSetFiles)
{
    std::filesystem::create_directories(userFolder());
    auto file = userFolder() / "sets.plist";
    ASSERT_TRUE(platform::writePropertyListFile(file, platform::Array { ruleSet("*", {}) }));
    EXPECT_TRUE(URLRewriteManager::readRuleSetsFile(file));
    // Overwrites the same path, so the name and extension stay as they were and only the content
    // can cause the refusal.
    ASSERT_TRUE(writeFile(file, "not a property list"));
    EXPECT_FALSE(URLRewriteManager::readRuleSetsFile(file));
    EXPECT_FALSE(URLRewriteManager::readRuleSetsFile(userFolder() / "missing.plist"));
    EXPECT_FALSE(URLRewriteManager::readRuleSetsFile(std::nullopt));
}

TEST_F(URLRewrites, NewSetIsOffWithoutRulesAndFactorySetsInstallOnce)
{
    // Registers the app's own resource file from the source tree, so the factory sets checked here
    // are the real ones.
    addResource("URLRewrites.plist", readFile(sourceDirectory() / "resources" / "URLRewrites.plist"));
    rewrites().setItems({});
    std::optional<int> added;
    rewrites().performAddAction(std::nullopt, { { "key", "addRewriteRules" } }, [&](std::optional<int> index) { added = index; });
    // The callback reports the index of the new set, which is 0 because the list was emptied
    // before.
    ASSERT_EQ(added, 0);
    auto created = *rewrites().item(0);
    // The key is absent rather than false, so code that reads a set has to take a missing value as
    // off.
    EXPECT_FALSE(platform::find(created, "enabled"));
    // The person switches it on in the list, and can delete it there.
    EXPECT_TRUE(rewrites().showsEnabledSwitch());
    EXPECT_TRUE(rewrites().allowsDeleting());
    EXPECT_EQ(platform::find(created, "rules")->array()->size(), 0u);

    for (int pass = 0; pass < 2; ++pass)
        rewrites().performAddAction(std::nullopt, { { "key", "addDefaultRules" } }, nullptr);
    // Leaves out the empty set created above, which is still in the list.
    int factory = rewrites().count() - 1;
    EXPECT_GE(factory, 3);
    // The factory sets are all off, so nothing is rewritten until the user switches one on.
    EXPECT_FALSE(applies("https://a.example/amp/x?utm_source=y"));
}

// Rule-set files the person picks are each taken in, when they hold rule sets.
TEST_F(URLRewrites, ImportingTakesEveryPickedFileOfRuleSets)
{
    // Stands in for the system's picker and answers within the call, so the outcome can be checked
    // as soon as performAddAction returns.
    struct Picker final : DocumentPicking {
        void pickDocuments(std::vector<std::string> types, bool multiple, ResultHandler handler) override
        {
            asked = { std::move(types), multiple };
            handler(files);
        }
        // Nothing stands for a picker that was cancelled.
        std::optional<std::vector<std::filesystem::path>> files;
        std::pair<std::vector<std::string>, bool> asked;
    } picker;
    DocumentPicking::setShared(&picker);
    // The picker lives on this function's stack, so the shared pointer has to be cleared even when
    // an ASSERT leaves the test early. Being declared after the picker, this guard is destroyed
    // before it.
    struct PickerReset {
        ~PickerReset() { DocumentPicking::setShared(nullptr); }
    } pickerReset;
    std::filesystem::create_directories(userFolder());
    auto first = userFolder() / "first.plist";
    auto second = userFolder() / "second.plist";
    auto other = userFolder() / "other.plist";
    ASSERT_TRUE(platform::writePropertyListFile(first, platform::Array { ruleSet("*://a.example/*", { rewriteRule(1, "a", "b") }) }));
    ASSERT_TRUE(platform::writePropertyListFile(second, platform::Array { ruleSet("*://b.example/*", { rewriteRule(6, "utm_*") }) }));
    ASSERT_TRUE(writeFile(other, "not a property list"));
    rewrites().setItems({});
    // The unreadable file sits in the middle to show that it is skipped and does not keep the next
    // one from being imported.
    picker.files = { { first, other, second } };
    // The outer optional tells whether the callback ran at all, the inner one is the index it was
    // given.
    std::optional<std::optional<int>> finished;
    rewrites().performAddAction(2, { { "key", "importRewriteRules" } }, [&](std::optional<int> index) { finished = index; });
    ASSERT_TRUE(finished);
    EXPECT_EQ(*finished, 2);
    // The picker is asked for property lists only and must allow several files at once.
    EXPECT_EQ(picker.asked, std::make_pair(std::vector<std::string> { "com.apple.property-list" }, true));
    ASSERT_EQ(rewrites().count(), 2);
    EXPECT_EQ(rewrites().item(0)->at("filter").stringValue(), "*://a.example/*");
    EXPECT_EQ(rewrites().item(1)->at("filter").stringValue(), "*://b.example/*");

    // A cancelled picker changes nothing and ends nothing.
    picker.files.reset();
    // Clears the result of the first import, or the check that the callback stays silent would see
    // the old value.
    finished.reset();
    rewrites().performAddAction(std::nullopt, { { "key", "importRewriteRules" } }, [&](std::optional<int> index) { finished = index; });
    EXPECT_FALSE(finished);
    EXPECT_EQ(rewrites().count(), 2);
}

} // namespace vu::test
