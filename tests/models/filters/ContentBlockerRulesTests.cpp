// The content-blocker JSON of filter records: the exact text the engine compiles, and the
// records left out because the engine would refuse them (and with them the whole list).

#include "models/filters/ContentBlockerRules.h"

#include "models/filters/ABPListReader.h"
#include "FilterTestSupport.h"
#include "platform/web/ContentRuleList.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vu::test {

namespace {

    // Takes the record by value, since it is completed here before FilterRule reads it.
    FilterRule blockerRule(platform::Dictionary record)
    {
        // try_emplace only fills a gap: a record that brings its own "enabled" keeps that value.
        record.try_emplace("enabled", true);
        return FilterRule::fromRecord(record);
    }

    // Gives the text alone; a test that needs ruleCount or skippedCount calls contentBlockerJSON
    // itself.
    std::string blockerJSON(std::vector<FilterRule> rules) { return contentBlockerJSON(rules).json; }
    // Wraps the one record in a rule list and hands it to the overload above, so single records
    // and lists take the same way.
    std::string blockerJSON(platform::Dictionary record) { return blockerJSON({ blockerRule(std::move(record)) }); }

    // Builds the stored form of "domains", an array of text values; a plain text or an array with
    // a number in it is written out by hand in the cases that need one.
    platform::Array blockerTexts(std::initializer_list<const char*> values)
    {
        platform::Array array;
        for (auto* value : values)
            array.emplace_back(value);
        return array;
    }

} // namespace

// The texts are compared character by character, not as parsed JSON, so key order and spacing
// count too: a writer that puts out equal JSON with other spaces fails here.
TEST(ContentBlockerRules, WritesEachRuleExactlyInTheEnginesForm)
{
    struct Case {
        const char* name;
        platform::Dictionary record;
        const char* json;
    };
    // Patterns are stored already escaped for JSON and go out as they are: four backslashes in the
    // C++ literal are two in the record and two in the raw string, and the engine decodes them to
    // one. Domains and selectors are stored plain and escaped on writing. Without a "domaintype"
    // domains become "if-domain"; 1 gives "unless-domain", 2 "if-top-url" and 7 "unless-top-url".
    // A domain list that holds nothing usable leaves out the key, so the rule then applies on
    // every page.
    const Case cases[] = {
        { "the example of a third-party image rule",
            { { "filter", "https?://(.+\\\\.)?ads\\\\.a\\\\.example[/-?].*" }, { "action", 0 }, { "image", true },
                { "loadtype", 2 }, { "domains", blockerTexts({ "A.example" }) }, { "domaintype", 1 } },
            R"([{"trigger":{"url-filter": "https?://(.+\\.)?ads\\.a\\.example[/-?].*", "resource-type": ["image"], "load-type": ["third-party"], "unless-domain":["a.example"]},"action":{"type": "block"}}])" },
        { "quotes and apostrophes become full stops", { { "filter", "a\"b'c" } },
            R"([{"trigger":{"url-filter": "a.b.c"},"action":{"type": "block"}}])" },
        { "case-sensitive", { { "filter", "x" }, { "casesensitive", true } },
            R"([{"trigger":{"url-filter": "x", "url-filter-is-case-sensitive": true},"action":{"type": "block"}}])" },
        { "not case-sensitive", { { "filter", "x" }, { "casesensitive", false } },
            R"([{"trigger":{"url-filter": "x"},"action":{"type": "block"}}])" },
        { "load type 5 is third-party, load context 1 the top frame",
            { { "filter", "x" }, { "loadtype", 5 }, { "loadcontext", 1 } },
            R"([{"trigger":{"url-filter": "x", "load-type": ["third-party"], "load-context": ["top-frame"]},"action":{"type": "block"}}])" },
        { "first-party loads in child frames", { { "filter", "x" }, { "loadtype", 1 }, { "loadcontext", 3 } },
            R"([{"trigger":{"url-filter": "x", "load-type": ["first-party"], "load-context": ["child-frame"]},"action":{"type": "block"}}])" },
        { "domain type 2 writes page addresses, skipping empty domains",
            { { "filter", "x" }, { "domaintype", 2 }, { "domains", blockerTexts({ "Shop.A.Example", "" }) } },
            R"([{"trigger":{"url-filter": "x", "if-top-url":["https?://(.+\\.)*shop.a.example/.*"]},"action":{"type": "block"}}])" },
        { "domain type 7 is unless-top-url",
            { { "filter", "x" }, { "domaintype", 7 }, { "domains", blockerTexts({ "a.example" }) } },
            R"([{"trigger":{"url-filter": "x", "unless-top-url":["https?://(.+\\.)*a.example/.*"]},"action":{"type": "block"}}])" },
        { "domain type 2 without domains is unrestricted",
            { { "filter", "x" }, { "domaintype", 2 }, { "domains", platform::Array {} } },
            R"([{"trigger":{"url-filter": "x"},"action":{"type": "block"}}])" },
        { "only empty domains are none", { { "filter", "x" }, { "domains", blockerTexts({ "", "" }) } },
            R"([{"trigger":{"url-filter": "x"},"action":{"type": "block"}}])" },
        { "domains stored as a text, not a list, are none", { { "filter", "x" }, { "domains", "a.example" } },
            R"([{"trigger":{"url-filter": "x"},"action":{"type": "block"}}])" },
        { "domains holding a number are none",
            { { "filter", "x" }, { "domains", platform::Array { platform::Value("a.example"), platform::Value(3) } } },
            R"([{"trigger":{"url-filter": "x"},"action":{"type": "block"}}])" },
        { "international domains in their xn-- form",
            { { "filter", "x" }, { "domains", blockerTexts({ "Bücher.example" }) } },
            R"([{"trigger":{"url-filter": "x", "if-domain":["xn--bcher-kva.example"]},"action":{"type": "block"}}])" },
        { "a domain with a quote is escaped", { { "filter", "x" }, { "domains", blockerTexts({ "a\"b" }) } },
            R"([{"trigger":{"url-filter": "x", "if-domain":["a\"b"]},"action":{"type": "block"}}])" },
        { "hiding with an escaped selector",
            { { "filter", ".*" }, { "action", 2 }, { "cssselector", R"(a[href="x\y"])" } },
            R"([{"trigger":{"url-filter": ".*"},"action":{"type": "css-display-none", "selector": "a[href=\"x\\y\"]"}}])" },
        { "a control character in a selector is escaped",
            { { "filter", ".*" }, { "action", 2 }, { "cssselector", "a\tb" } },
            R"([{"trigger":{"url-filter": ".*"},"action":{"type": "css-display-none", "selector": "a\u0009b"}}])" },
        { "cookies, exceptions and https", { { "filter", "x" }, { "action", 1 } },
            R"([{"trigger":{"url-filter": "x"},"action":{"type": "block-cookies"}}])" },
        { "without an action a record blocks", { { "filter", "x" } },
            R"([{"trigger":{"url-filter": "x"},"action":{"type": "block"}}])" },
        { "ignore previous rules", { { "filter", "x" }, { "action", 3 } },
            R"([{"trigger":{"url-filter": "x"},"action":{"type": "ignore-previous-rules"}}])" },
        { "make https", { { "filter", "x" }, { "action", 4 } },
            R"([{"trigger":{"url-filter": "x"},"action":{"type": "make-https"}}])" },
    };
    for (auto& entry : cases)
        EXPECT_EQ(blockerJSON(entry.record), entry.json) << entry.name;

    // The record that FilterRule gives back must produce the same kind of rule as one written by
    // hand, so this one makes the trip through fromRecord, record() and fromRecord again.
    EXPECT_EQ(blockerJSON(platform::Dictionary(FilterRule::fromRecord(
                  { { "enabled", true }, { "filter", ".*" }, { "image", true },
                      { "action", 0 } }).record())),
        R"([{"trigger":{"url-filter": ".*", "resource-type": ["image"]},"action":{"type": "block"}}])");
}

TEST(ContentBlockerRules, NamesResourceTypesOnlyWhenOneToEightAreOn)
{
    // Turns on the first eight keys of kFilterParamKeys, the largest number that is still written
    // as a list.
    platform::Dictionary eight { { "filter", "x" } };
    for (std::size_t position = 0; position < 8; ++position)
        eight.emplace(std::string(kFilterParamKeys[position]), true);
    EXPECT_EQ(blockerJSON(eight),
        R"([{"trigger":{"url-filter": "x", "resource-type": ["document","style-sheet","script","image","svg-document","font","popup","media"]},"action":{"type": "block"}}])");
    // With a ninth type on, the "resource-type" key disappears and the rule covers every type. A
    // type stored as false counts as not set: with "image" false alone there is no key either,
    // rather than an empty list.
    auto nine = eight;
    nine.emplace("raw", true);
    EXPECT_EQ(blockerJSON(nine), R"([{"trigger":{"url-filter": "x"},"action":{"type": "block"}}])");
    EXPECT_EQ(blockerJSON(platform::Dictionary { { "filter", "x" }, { "image", false } }),
        R"([{"trigger":{"url-filter": "x"},"action":{"type": "block"}}])");
}

// Records left out here are no errors: they appear neither in the JSON nor in skippedCount, unlike
// the refused ones in the next test.
TEST(ContentBlockerRules, LeavesOutDisabledAndProceduralRecordsWithoutATrace)
{
    EXPECT_EQ(contentBlockerJSON({}).json, "[]");
    auto disabled = FilterRule::fromRecord({ { "enabled", false }, { "filter", "x" } });
    // The switch must be a real boolean; the text "true" leaves the rule off.
    auto textEnabled = FilterRule::fromRecord({ { "enabled", "true" }, { "filter", "x" } });
    // blockerRule turns this record on, so it is the :has() selector that keeps it out and not the
    // switch.
    auto procedural = blockerRule({ { "filter", ".*" }, { "action", 2 }, { "cssselector", "div:has(> .ad)" } });
    EXPECT_EQ(blockerJSON({ disabled, textEnabled, procedural }), "[]");
    // The two records left out stand between two written ones, which shows that the order a, b
    // survives and that no stray comma marks the gap.
    auto result = contentBlockerJSON(
        std::vector { blockerRule({ { "filter", "a" } }), disabled, procedural, blockerRule({ { "filter", "b" } }) });
    EXPECT_EQ(result.json,
        R"([{"trigger":{"url-filter": "a"},"action":{"type": "block"}},{"trigger":{"url-filter": "b"},"action":{"type": "block"}}])");
    EXPECT_EQ(result.ruleCount, 2u);
    // Two of the four records are missing from the JSON, yet nothing counts as skipped.
    EXPECT_EQ(result.skippedCount, 0u);
}

// One such record would make the engine refuse the whole list and leave pages unfiltered.
TEST(ContentBlockerRules, SkipsAndCountsRecordsTheEngineWouldRefuse)
{
    struct Case {
        const char* name;
        platform::Dictionary record;
    };
    // Two cases differ only in backslashes. "a\\.b" reaches the record with one, and \. is no JSON
    // escape; "a\\\\d" arrives with two, which is good JSON but decodes to the class \d. The last
    // case fails only once the page address is built: "*.a.example" behind the prefix (.+\\.)*
    // puts two stars in a row.
    const Case cases[] = {
        { "an unknown action", { { "filter", "x" }, { "action", 9 } } },
        { "a negative action", { { "filter", "x" }, { "action", -1 } } },
        { "an empty pattern", { { "filter", "" } } },
        { "no pattern", { { "casesensitive", true } } },
        { "an alternation", { { "filter", "a|b" } } },
        { "a counted repeat", { { "filter", "a{2}" } } },
        { "a single backslash is no JSON", { { "filter", "a\\.b" } } },
        { "a digit class", { { "filter", "a\\\\d" } } },
        { "characters outside ASCII", { { "filter", "é" } } },
        { "a hiding rule without a selector", { { "filter", ".*" }, { "action", 2 } } },
        { "a domain that breaks the page-address pattern",
            { { "filter", "x" }, { "domaintype", 2 }, { "domains", blockerTexts({ "*.a.example" }) } } },
    };
    for (auto& entry : cases) {
        // A good rule follows each bad one, so the test also shows that a refusal costs its own
        // record and not its neighbour.
        auto result
            = contentBlockerJSON(std::vector { blockerRule(entry.record), blockerRule({ { "filter", "kept" } }) });
        EXPECT_EQ(result.json, R"([{"trigger":{"url-filter": "kept"},"action":{"type": "block"}}])") << entry.name;
        EXPECT_EQ(result.skippedCount, 1u) << entry.name;
    }
}

// Whatever the reader makes of real lists, the generated JSON compiles as a whole.
TEST(ContentBlockerRules, TheRulesOfTheSampleListsCompile)
{
    for (auto* name : { "easylist-sample.txt", "easyprivacy-sample.txt" }) {
        auto text = readFixture(std::string("filters/") + name);
        auto list = ABPListReader::importList(text, { .defaultTitle = name, .readExpiry = true });
        // An assertion, because the list is dereferenced right below.
        ASSERT_TRUE(list) << name;
        for (auto& imported : list->lists) {
            auto generated = contentBlockerJSON(*imported.rules);
            // An empty list would compile as well, so the lower bound makes sure that the compile
            // check has real rules to work on.
            EXPECT_GT(generated.ruleCount, 1000u) << name;
            auto compiled = platform::ContentRuleList::compile("sample", generated.json);
            EXPECT_TRUE(compiled) << name << ": " << (compiled ? "" : compiled.error().message);
            // The false turns off exceptions: text that does not parse comes back as a discarded
            // value and fails the expectation instead of ending the test.
            EXPECT_FALSE(nlohmann::json::parse(generated.json, nullptr, false).is_discarded());
        }
    }
}

TEST(ContentBlockerRules, ReadsJSONStringLiterals)
{
    EXPECT_EQ(decodedJSONString(R"(a\\.b\/c\u00e9\n)"), "a\\.b/c\u00e9\n");
    EXPECT_EQ(decodedJSONString(R"(a\.b)"), std::nullopt);
    EXPECT_EQ(decodedJSONString("a\"b"), std::nullopt);
    EXPECT_EQ(decodedJSONString("a\x01"), std::nullopt);
    EXPECT_EQ(decodedJSONString(R"(\u12)"), std::nullopt);
    EXPECT_EQ(decodedJSONString(R"(\u00e)"), std::nullopt) << "a code point cut short at the end";
    std::string escaped;
    appendJSONEscaped(escaped, "q\"b\\\n");
    EXPECT_EQ(escaped, R"(q\"b\\\u000a)");
}

} // namespace vu::test
