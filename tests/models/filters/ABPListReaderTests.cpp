// Lists in Adblock Plus syntax and hosts files read into filter records and list records.

#include "models/filters/ABPListReader.h"

#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bitset>

namespace vu::test {

namespace {

    // Names come out in the order of kFilterParamKeys, whatever order the rule gave its options
    // in. Expected strings have to follow that order as well.
    std::string readerTypes(const FilterRule& rule)
    {
        std::string names;
        for (std::size_t position = 0; position < kFilterParamKeys.size(); ++position) {
            if (rule.hasResourceType(position))
                names += (names.empty() ? "" : ",") + std::string(kFilterParamKeys[position]);
        }
        return names;
    }

    // What a rule without type options covers: all thirteen types.
    constexpr const char* kReaderAllTypes
        = "document,style-sheet,script,image,svg-document,font,popup,media,raw,websocket,other,fetch,ping";

    // Keeps two cases apart: "-" stands for no domain list at all, while a list that is present
    // but empty gives an empty string.
    std::string readerJoined(const std::optional<std::vector<std::string>>& texts)
    {
        return texts ? fmt::format("{}", fmt::join(*texts, "|")) : "-";
    }

    // No source and no expiry, so the records carry neither an address nor update fields unless a
    // test passes its own options.
    ABPListReader::Options readerOptions(std::string title = "T")
    {
        return { .sourceURL = std::nullopt,
            .defaultTitle = std::move(title),
            .defaultUpdateInterval = 0,
            .readExpiry = false,
            .enabled = true };
    }

} // namespace

TEST(ABPListReader, TranslatesRulesIntoStoredExpressions)
{
    struct Case {
        const char* line;
        const char* filter;
        std::int64_t action;
        const char* types;
        std::optional<std::int64_t> loadType;
        std::optional<std::int64_t> domainType;
        const char* domains;
    };
    // Four backslashes here are two in the stored filter, which keeps its escapes doubled. "||"
    // turns into the scheme with optional subdomains, "^" into "[/-?]", and a side without an
    // anchor gets ".*". For "||ads.a.example^" that gives the scheme part, the escaped host,
    // "[/-?]" and a closing ".*". A single "|" at either end becomes "^" or "$" instead.
    const Case cases[] = {
        { "||ads.a.example^", "https?://(.+\\\\.)?ads\\\\.a\\\\.example[/-?].*", 0, kReaderAllTypes, {}, {}, "-" },
        { "|a.example/ad.js|", "^a\\\\.example/ad\\\\.js$", 0, kReaderAllTypes, {}, {}, "-" },
        { "*/ads/*$script,third-party,domain=a.example|~b.a.example", ".*/ads/.*", 0, "script", 2, 2, "a.example" },
        { "@@||a.example^$document", "https?://(.+\\\\.)?a\\\\.example[/-?].*", 3, "document", {}, {}, "-" },
        { "ad$x$~image", ".*ad\\\\$x.*", 0,
            "document,style-sheet,script,svg-document,font,popup,media,raw,websocket,other,fetch,ping", {}, {}, "-" },
        { "$popup", ".*", 0, "popup", {}, {}, "-" },
        { "0.0.0.0 tracker.example # note", "https?://(.+\\\\.)?tracker\\\\.example[/-?].*", 0, kReaderAllTypes, {}, {},
            "-" },
        { "0.0.0.0\ttracker.example", "https?://(.+\\\\.)?tracker\\\\.example[/-?].*", 0, kReaderAllTypes, {}, {},
            "-" },
        { "a.example#$#abort-on-property-read x", ".*a\\\\.example#.*", 0, kReaderAllTypes, {}, {}, "-" },
        { "/banner/*.gif", ".*/banner/.*\\\\.gif.*", 0, kReaderAllTypes, {}, {}, "-" },
        { "ads$~third-party,domain=~x.example", ".*ads.*", 0, kReaderAllTypes, 1, 3, "x.example" },
        { "+a(b)[c]{d}?", ".*\\\\+a\\\\(b\\\\)\\\\[c\\\\]\\\\{d\\\\}\\\\?.*", 0, kReaderAllTypes, {}, {}, "-" },
        { "$xmlhttprequest,webrtc,object,subdocument", ".*", 0, "document,media,raw", {}, {}, "-" },
        { "$unknown-option", ".*", 0, kReaderAllTypes, {}, {}, "-" },
    };
    for (auto& entry : cases) {
        // Options start at the last "$": "ad$x$~image" keeps "ad$x" as its address and takes image
        // out of the full set. In "a.example#$#abort-on-property-read x" the rest after the "$" is
        // an unknown option, which is ignored just as "$unknown-option" is, so the line ends up as
        // a plain address rule.
        auto rule = ABPListReader::parseRule(entry.line);
        ASSERT_TRUE(rule) << entry.line;
        EXPECT_EQ(rule->filter, entry.filter) << entry.line;
        EXPECT_EQ(rule->action, entry.action) << entry.line;
        // An address rule has an empty selector, not a missing one.
        EXPECT_EQ(rule->cssSelector, "") << entry.line;
        EXPECT_EQ(readerTypes(*rule), entry.types) << entry.line;
        // The rule states a value for each type, on or off, even where it covers a single one such
        // as "script".
        EXPECT_EQ(rule->resourceTypesPresent, kAllResourceTypes) << entry.line;
        // "third-party" gives 2 and "~third-party" gives 1; without either the field stays unset.
        EXPECT_EQ(rule->loadType, entry.loadType) << entry.line;
        // 2 limits the rule to the named domains, 3 excludes them. Where a line has both kinds, as
        // in "a.example|~b.a.example", the included ones win and the exclusions are dropped.
        EXPECT_EQ(rule->domainType, entry.domainType) << entry.line;
        EXPECT_EQ(readerJoined(rule->domains), entry.domains) << entry.line;
        EXPECT_EQ(rule->enabled, true);
    }
    // Three results, not two: the option, its negation, and nothing said, which must stay distinct
    // from false.
    EXPECT_EQ(ABPListReader::parseRule("x$match-case")->caseSensitive, true);
    EXPECT_EQ(ABPListReader::parseRule("x$~match-case")->caseSensitive, false);
    EXPECT_EQ(ABPListReader::parseRule("x")->caseSensitive, std::nullopt);
}

TEST(ABPListReader, ReadsHidingRulesWithTheirDomains)
{
    struct Case {
        const char* line;
        const char* selector;
        std::optional<std::int64_t> domainType;
        const char* domains;
    };
    // An empty first name, as in ",a.example", drops the domain list, and the rule then holds
    // everywhere. Included domains displace excluded ones, as with address rules. A domain outside
    // ASCII is left out while its neighbours stay: "bücher.example,b.example" keeps the second.
    const Case cases[] = {
        { "##.ad", ".ad", {}, "-" },
        { ",a.example##.ad", ".ad", {}, "-" },
        { "a.example,~shop.a.example##.banner", ".banner", 2, "a.example" },
        { "~shop.a.example##.banner", ".banner", 3, "shop.a.example" },
        { "a.example##a[href$=\"x\"]", "a[href$=\"x\"]", 2, "a.example" },
        { "bücher.example,b.example##.x", ".x", 2, "b.example" },
    };
    for (auto& entry : cases) {
        auto rule = ABPListReader::parseRule(entry.line);
        ASSERT_TRUE(rule) << entry.line;
        // Hiding rules share action 2 and an address that matches everything; at this stage the
        // domains stay in a list of their own and are not worked into the filter.
        EXPECT_EQ(rule->action, 2) << entry.line;
        EXPECT_EQ(rule->filter, ".*") << entry.line;
        EXPECT_EQ(rule->cssSelector, entry.selector) << entry.line;
        EXPECT_EQ(rule->domainType, entry.domainType) << entry.line;
        EXPECT_EQ(readerJoined(rule->domains), entry.domains) << entry.line;
    }
}

TEST(ABPListReader, SkipsLinesItCannotTakeAndSaysWhy)
{
    struct Case {
        const char* line;
        ABPLineSkip reason;
    };
    const Case cases[] = {
        { "/banner/", ABPLineSkip::regularExpression },
        { "/ad[0-9]+/$script", ABPLineSkip::regularExpression },
        { "a\\.b", ABPLineSkip::backslash },
        { "a.example#@#.ad", ABPLineSkip::extendedSyntax },
        { "a.example#?#div:-abp-has(.ad)", ABPLineSkip::extendedSyntax },
        { "a.example#$#x$y", ABPLineSkip::extendedSyntax },
        { "||werbung.example/anzeige\xC3\xA4", ABPLineSkip::nonASCII },
        { "a\tb", ABPLineSkip::nonASCII },
        { "||a.example^$csp=script-src 'self'", ABPLineSkip::changedMeaning },
        { "||a.example/x.js$script,redirect=noopjs", ABPLineSkip::changedMeaning },
        { "||a.example^$redirect-rule=nooptext", ABPLineSkip::changedMeaning },
        { "||a.example^$removeparam=utm", ABPLineSkip::changedMeaning },
        { "||a.example^$badfilter", ABPLineSkip::changedMeaning },
        { "||a.example^$rewrite=abp-resource:blank-js", ABPLineSkip::changedMeaning },
        { "@@||a.example^$generichide", ABPLineSkip::changedMeaning },
        { "@@||a.example^$genericblock", ABPLineSkip::changedMeaning },
        { "@@||a.example^$elemhide", ABPLineSkip::changedMeaning },
        { "0.0.0.0", ABPLineSkip::emptyHost },
        { "0.0.0.0  \t", ABPLineSkip::emptyHost },
    };
    for (auto& entry : cases) {
        auto rule = ABPListReader::parseRule(entry.line);
        // A refused line gives its reason as the error of the result, and error() may be read only
        // once the result is known to hold no rule.
        ASSERT_FALSE(rule) << entry.line;
        EXPECT_EQ(rule.error(), entry.reason) << entry.line;
    }
    // Only exceptions lose their meaning with these options; a block is a block.
    EXPECT_TRUE(ABPListReader::parseRule("||a.example^$generichide"));
    // Outside ASCII in a selector is fine.
    EXPECT_TRUE(ABPListReader::parseRule("##.anzeige-\xC3\xA4"));
}

// A downloaded list's rejected line is printed, and must not drive the terminal: its escape
// sequences (a colour, a window title) come out as visible text.
TEST(ABPListReader, ARejectedLineIsPrintedWithItsControlCharactersEscaped)
{
    ::testing::internal::CaptureStdout();
    // The line has two escape sequences, a bell and, at the end, a letter outside ASCII, so
    // parsing fails and the line is printed.
    EXPECT_FALSE(ABPListReader::parseRule("||a.example/\x1b[31mred\x1b]0;owned\x07\xC3\xA4"));
    auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\x07'), std::string::npos) << printed;
    // Control characters appear as "\x" and two digits, while the letter at the end is printed
    // unchanged: escaping must not spoil readable text in other languages.
    EXPECT_NE(printed.find("\\x1b[31mred\\x1b]0;owned\\x07\xC3\xA4"), std::string::npos) << printed;
}

TEST(ABPListReader, RecognisesListsAndHostsFiles)
{
    struct Case {
        const char* name;
        const char* text;
        bool isList;
        std::size_t rules;
    };
    const Case cases[] = {
        { "an Adblock Plus list", "[Adblock Plus 2.0]\n||a.example^\n", true, 1 },
        { "its header in other case", "![ADBLOCK]\n||a.example^\n", true, 1 },
        { "a byte-order mark first", "\xEF\xBB\xBF[Adblock Plus 2.0]\n||a.example^\n", true, 1 },
        { "no header before the bracket", "<html>[x]\n||a.example^\n", false, 0 },
        { "a list without rules", "[Adblock Plus 2.0]\n! Title: Empty\n", false, 0 },
        { "a hosts file", "# hosts\n0.0.0.0 a.example\n0.0.0.0 b.example\n", true, 2 },
        { "its entry on the first line stays", "0.0.0.0 a.example\n", true, 1 },
        { "0.0.0.0 inside a page is no hosts file", "<p>Route 0.0.0.0 here</p>\n", false, 0 },
        { "a hosts file with a bracket anywhere", "# [x]\n0.0.0.0 a.example\n", false, 0 },
        { "text", "hello\nworld\n", false, 0 },
        { "CR LF line ends", "[Adblock Plus 2.0]\r\n||a.example^\r\n||b.example^\r\n", true, 2 },
        { "other line breaks", "[Adblock Plus 2.0]\xE2\x80\xA8||a.example^\xC2\x85||b.example^", true, 2 },
    };
    for (auto& entry : cases) {
        // The last two cases depend on the line splitting: a carriage return left on a line would
        // become part of the rule, and the Unicode line separator and next-line character have to
        // end a line too.
        auto list = ABPListReader::importList(entry.text, readerOptions());
        EXPECT_EQ(list.has_value(), entry.isList) << entry.name;
        if (list) {
            ASSERT_EQ(list->lists.size(), 1u) << entry.name;
            EXPECT_EQ(list->lists[0].rules->size(), entry.rules) << entry.name;
        }
    }
}

TEST(ABPListReader, TakesTitleExpiryAndInfoFromTheHeaderOnly)
{
    // "Diff-Expires" is there to be confused with "Expires", and the second title and expiry come
    // after a rule, where they must change nothing.
    auto text = "[Adblock Plus 2.0]\n! Title:  Sample List \n! Expires: 4 days (update frequency)\n! Diff-Expires: 317 "
                "minutes\n! Homepage: https://a.example/\n"
                "! plain comment\n||a.example^\n! Title: Late\n! Expires: 9 days\n";
    auto source = platform::URL::create("https://lists.example/sample.txt");
    struct Case {
        bool readExpiry;
        int interval;
    };
    // The list's own 4 days count only when reading the expiry is on; otherwise the default of 2
    // stays.
    for (auto [readExpiry, interval] : { Case { true, 4 }, Case { false, 2 } }) {
        auto list = ABPListReader::importList(text,
            { .sourceURL = source,
                .defaultTitle = "T",
                .defaultUpdateInterval = 2,
                .readExpiry = readExpiry,
                .enabled = false });
        ASSERT_TRUE(list);
        auto& record = list->lists.at(0).record;
        // The blanks around the title are gone, and the id two lines on is built from the trimmed
        // form.
        EXPECT_EQ(*platform::find(record, "title")->string(), "Sample List");
        EXPECT_EQ(platform::find(record, "id")->stringValue(), "_abp_Sample List_url_");
        EXPECT_EQ(platform::find(record, "updateInterval")->integerValue(), interval);
        EXPECT_EQ(platform::find(record, "url")->stringValue(), "https://lists.example/sample.txt");
        EXPECT_TRUE(platform::find(record, "lastUpdate")->isReal());
        EXPECT_FALSE(platform::find(record, "enabled")->boolValue());
        // Title, Expires, Diff-Expires and Homepage make four. The plain comment has no key and is
        // not kept, nor are the late lines.
        EXPECT_EQ(platform::find(record, "info")->array()->size(), 4u);
        EXPECT_EQ(platform::find(record, "info")->array()->at(1).stringValue(), "Expires: 4 days (update frequency)");
    }
    auto noNumber = ABPListReader::importList(
        "[Adblock]\n! Expires: soon\nx\n", { .defaultTitle = "T", .defaultUpdateInterval = 2, .readExpiry = true });
    // Reading the expiry is on here too, but without an address to update from there is nothing to
    // schedule.
    EXPECT_EQ(noNumber->lists[0].record.size(), 4u) << "no source: no url, update time or interval";
    auto withSource = ABPListReader::importList("[Adblock]\n! Expires: soon\nx\n",
        { .sourceURL = source, .defaultTitle = "T", .defaultUpdateInterval = 2, .readExpiry = true });
    // An expiry without a number gives 7, not the default of 2 that was passed in.
    EXPECT_EQ(platform::find(withSource->lists[0].record, "updateInterval")->integerValue(), 7);
}

TEST(ABPListReader, SortsRulesAndSplitsDomainHidingRules)
{
    // The input is out of order on purpose. The result has address rules first, then exceptions,
    // then general hiding rules, then those for single domains, so that an exception comes after
    // the blocks it lifts.
    auto list = ABPListReader::importList("[Adblock Plus 2.0]\n@@||ok.example^\n##.ad\n||a.example^\n"
                                          "a.example,b.example##.banner\n~c.example##.banner\n"
                                          "d.example##div:has-text(Sponsored)\n~e.example##div:has-text(x)\n",
        readerOptions());
    ASSERT_TRUE(list);
    auto& rules = *list->lists.at(0).rules;
    std::vector<std::string> filters;
    // Filter, selector and domains are joined by blanks, so an empty selector leaves two blanks
    // before the "-".
    for (auto& rule : rules)
        filters.push_back(*rule.filter + " " + rule.cssSelector.value_or("") + " " + readerJoined(rule.domains));
    // "a.example,b.example##.banner" becomes two rules, each with its domain worked into the
    // filter and no domain list left. The "has-text" rule is not split: it keeps ".*" and its
    // list.
    EXPECT_EQ(filters,
        (std::vector<std::string> { "https?://(.+\\\\.)?a\\\\.example[/-?].*  -",
            "https?://(.+\\\\.)?ok\\\\.example[/-?].*  -", ".* .ad -", ".*(\\\\.)?a\\\\.example/.* .banner -",
            ".*(\\\\.)?b\\\\.example/.* .banner -", ".* div:has-text(Sponsored) d.example" }));
    // The split rule still carries the type for included domains although its list is gone.
    EXPECT_EQ(rules[3].domainType, 2);
    // The two lines with nothing but excluded domains. Parsed alone such a line is a rule; only
    // the import of a whole list leaves it out and counts it.
    EXPECT_EQ(list->skipped.count(ABPLineSkip::exclusionsOnly), 2u);
}

// A hiding line is stored once per domain, each time with its selector: a hostile list of a few
// MiB of such lines would take tens of GiB. Lines past the bound are skipped and counted; the
// list's other rules stay.
TEST(ABPListReader, SkipsHidingLinesWhoseCopiesWouldTakeTooMuchMemory)
{
    // The prefix keeps the domains of different lines apart. The selector is a dot and a run of
    // "x", by which the count below tells these rules from the ".banner" one.
    auto hidingLine = [](std::size_t domains, std::size_t selectorLength, std::string_view prefix) {
        std::string line;
        for (std::size_t index = 0; index < domains; ++index)
            line += fmt::format("{}{}{}.example", index ? "," : "", prefix, index);
        return line + "##." + std::string(selectorLength, 'x');
    };
    struct Case {
        const char* name;
        std::string lines;
        std::size_t hidingRules;
        std::size_t skipped;
    };
    // 50,000 domains of a 100-letter selector: 5 MB of copies for one line of 0.7 MB.
    // 100 lines of 2,000 domains and 400 letters: each line below the bound, all of them 80 MB.
    std::string manyLines;
    for (int index = 0; index < 100; ++index)
        manyLines += hidingLine(2000, 400, fmt::format("l{}d", index)) + "\n";
    // A line of the last case takes about 2,000 times 401 bytes, or 0.8 MB. 83 such lines come to
    // some 66.6 MB and still fit; the 84th would make 67.4 MB and is skipped with the 16 after it.
    // The middle case needs about 1 MB for its single line and passes.
    const Case cases[] = {
        { "one line too large", hidingLine(50000, 100, "d") + "\n", 0, 1 },
        { "a line just below the bound", hidingLine(1000, 1000, "d") + "\n", 1000, 0 },
        { "many lines too large together", manyLines, 83 * 2000, 17 },
    };
    for (auto& entry : cases) {
        auto list = ABPListReader::importList("[Adblock Plus 2.0]\n||ads.example^\n##.banner\n" + entry.lines, readerOptions());
        ASSERT_TRUE(list) << entry.name;
        std::size_t hiding = 0;
        std::size_t other = 0;
        // The 166,000 hiding rules of the last case are too many for one list, so the rules have
        // to be counted over all parts.
        for (auto& part : list->lists) {
            for (auto& rule : *part.rules)
                (rule.cssSelector && rule.cssSelector->starts_with(".x") ? hiding : other) += 1;
        }
        EXPECT_EQ(hiding, entry.hidingRules) << entry.name;
        EXPECT_EQ(other, 2u) << entry.name << ": the list's other rules stay";
        // A skipped line counts once, however many domains it names: the line with 50,000 of them
        // adds 1.
        EXPECT_EQ(list->skipped.count(ABPLineSkip::oversizedHiding), entry.skipped) << entry.name;
        if (entry.skipped)
            EXPECT_NE(list->skipped.summary().find("hiding rules too large"), std::string::npos) << entry.name;
    }
}

TEST(ABPListReader, PacksRulesIntoListsOfBoundedSize)
{
    // Packing looks at the number of rules and not at their content, so copies of one parsed rule
    // will do.
    auto rules = [](std::size_t count) { return FilterRules(count, *ABPListReader::parseRule("x")); };
    auto titles = [](const std::vector<ImportedList>& lists) {
        std::vector<std::string> result;
        for (auto& list : lists)
            result.push_back(fmt::format("{}={}:{}", platform::find(list.record, "title")->stringValue(),
                platform::find(list.record, "id")->stringValue(), list.rules->size()));
        return result;
    };
    ABPListReader::PackOptions pack { .title = "T", .kind = "url", .limit = 3 };
    EXPECT_TRUE(ABPListReader::makeListRecords({}, pack).empty());
    // Exactly the limit still makes one list, without a number in its title or id.
    EXPECT_EQ(titles(ABPListReader::makeListRecords(rules(3), pack)), (std::vector<std::string> { "T=_abp_T_url_:3" }));
    // Seven rules at three a list give 3, 3 and 1. The part number goes into both title and id, so
    // that the ids stay distinct.
    EXPECT_EQ(titles(ABPListReader::makeListRecords(rules(7), pack)),
        (std::vector<std::string> {
            "T, 1/3=_abp_T, 1/3_url_1_:3", "T, 2/3=_abp_T, 2/3_url_2_:3", "T, 3/3=_abp_T, 3/3_url_3_:1" }));
    // A list that is already one kind out of a larger one gets the kind's label in its title, and
    // through the title in its id.
    pack.isPart = true;
    pack.kind = "css";
    EXPECT_EQ(titles(ABPListReader::makeListRecords(rules(2), pack)),
        (std::vector<std::string> { "T (CSS)=_abp_T (CSS)_css_:2" }));
    pack.kind = "cookie";
    EXPECT_EQ(titles(ABPListReader::makeListRecords(rules(1), pack)),
        (std::vector<std::string> { "T (Cookies)=_abp_T (Cookies)_cookie_:1" }));
}

// The engine takes 150,000 rules a list: larger lists are cut by kind, then into parts.
TEST(ABPListReader, CutsLargeListsByKindThenIntoParts)
{
    // Exceptions are written first, so finding them behind the address rules proves that the
    // import moved them.
    auto generated = [](std::size_t addresses, std::size_t hiding, std::size_t exceptions = 0) {
        std::string text = "[Adblock Plus 2.0]\n";
        // Only saves reallocations; 24 characters a line is a rough size, and the text grows if it
        // falls short.
        text.reserve(24 * (addresses + hiding + exceptions));
        for (std::size_t index = 0; index < exceptions; ++index)
            text += fmt::format("@@||e{}.example^\n", index);
        for (std::size_t index = 0; index < addresses; ++index)
            text += fmt::format("||a{}.example^\n", index);
        for (std::size_t index = 0; index < hiding; ++index)
            text += fmt::format("##.h{}\n", index);
        return text;
    };
    auto shape = [](const std::optional<ABPList>& list) {
        std::vector<std::string> result;
        for (auto& part : list->lists)
            result.push_back(
                fmt::format("{}:{}", platform::find(part.record, "title")->stringValue(), part.rules->size()));
        return result;
    };
    // The parts hold 149,500 rules, a little under the engine's limit. One rule more opens a
    // second part.
    EXPECT_EQ(shape(ABPListReader::importList(generated(149501, 0), readerOptions())),
        (std::vector<std::string> { "T, 1/2:149500", "T, 2/2:1" }));
    // 160,000 rules of two kinds are over the bound, so they are cut by kind, and each kind then
    // fits whole. The 140,000 of the next case fit together and stay one list without a label.
    EXPECT_EQ(shape(ABPListReader::importList(generated(100000, 60000), readerOptions())),
        (std::vector<std::string> { "T (Resources):100000", "T (CSS):60000" }));
    EXPECT_EQ(shape(ABPListReader::importList(generated(100000, 40000), readerOptions())),
        (std::vector<std::string> { "T:140000" }));
    // With a single kind there is nothing to separate, so the title gets part numbers but no
    // "(CSS)".
    EXPECT_EQ(shape(ABPListReader::importList(generated(0, 149501), readerOptions())),
        (std::vector<std::string> { "T, 1/2:149500", "T, 2/2:1" }));
    // Exceptions follow every address rule, across the cut: the last part ends with them.
    auto excepted = ABPListReader::importList(generated(149499, 0, 3), readerOptions());
    // 149,499 address rules leave room for one exception in the first part; the other two go to
    // the second.
    EXPECT_EQ(shape(excepted), (std::vector<std::string> { "T, 1/2:149500", "T, 2/2:2" }));
    auto& first = *excepted->lists.at(0).rules;
    auto& last = *excepted->lists.at(1).rules;
    EXPECT_EQ(first.front().filter, "https?://(.+\\\\.)?a0\\\\.example[/-?].*");
    // Action 3 marks the exception that filled the last place of the first part.
    EXPECT_EQ(first.back().action, 3);
    EXPECT_EQ(last.back().filter, "https?://(.+\\\\.)?e2\\\\.example[/-?].*");
}

// Every line of the samples is a rule, a comment, or skipped and counted.
TEST(ABPListReader, CountsTheSkippedLinesOfTheSamples)
{
    // The skipped counts stand in the order of the ABPLineSkip values, one place for each reason.
    // A new reason, or a change in their order, means changing these rows too.
    struct Case {
        const char* file;
        std::size_t rules;
        std::array<std::size_t, kABPLineSkipCount> skipped;
    };
    const Case cases[] = {
        { "easylist-sample.txt", 2383, { 11, 2, 22, 0, 13, 0, 0, 0 } },
        { "easyprivacy-sample.txt", 1873, { 6, 0, 0, 0, 11, 0, 0, 0 } },
    };
    for (auto& entry : cases) {
        auto list = ABPListReader::importList(readFixture(std::string("filters/") + entry.file), readerOptions());
        ASSERT_TRUE(list) << entry.file;
        std::size_t rules = 0;
        for (auto& part : list->lists)
            rules += part.rules->size();
        // Rules and reasons are compared exactly, so a parser change that moves even one line from
        // one group to another shows up here.
        EXPECT_EQ(rules, entry.rules) << entry.file;
        EXPECT_EQ(list->skipped.counts, entry.skipped) << entry.file << ": " << list->skipped.summary();
    }
}

TEST(ABPListReader, ConvertsGroupedAddressLists)
{
    auto entry = [](const char* url, bool display) {
        return platform::Dictionary { { "url", url }, { "display", display } };
    };
    // Only the entries under the address "*" are converted: those under "a.example" belong to one
    // site and are left out. "bad[" has an unclosed bracket and is dropped, so the first group
    // keeps two of its four entries. The groups without addresses yield nothing.
    platform::Array groups {
        platform::Dictionary { { "configuration", "Work" }, { "enabled", true },
            { "urls",
                platform::Array { platform::Dictionary { { "url", "*" },
                                      { "embeddedUrls",
                                          platform::Array { entry("*.a.example/ads/*[0-9]", false),
                                              entry("ok.example", true), entry("bad[", false) } } },
                    platform::Dictionary {
                        { "url", "a.example" }, { "embeddedUrls", platform::Array { entry("x", false) } } } } } },
        platform::Dictionary { { "configuration", "Empty" }, { "urls", platform::Array {} } },
        platform::Dictionary { { "configuration", 3 }, { "urls", platform::Array {} } },
    };
    auto converted = convertURLListGroups(groups);
    ASSERT_EQ(converted.size(), 1u);
    auto& group = *converted[0].dictionary();
    EXPECT_EQ(platform::find(group, "title")->stringValue(), "Work");
    EXPECT_TRUE(platform::find(group, "enabled")->boolValue());
    // The length of a UUID in its usual text form. The id is generated, so its value cannot be
    // compared.
    EXPECT_EQ(platform::find(group, "id")->stringValue().size(), 36u);
    auto& filters = *platform::find(group, "filters")->array();
    ASSERT_EQ(filters.size(), 2u);
    // A star followed by a bracket group comes out as ".+", and a leading star as ".*".
    EXPECT_EQ(platform::find(*filters[0].dictionary(), "filter")->stringValue(), ".*\\\\.a\\\\.example/ads/.+");
    EXPECT_EQ(platform::find(*filters[0].dictionary(), "action")->integerValue(), 0);
    EXPECT_EQ(platform::find(*filters[1].dictionary(), "filter")->stringValue(), "ok\\\\.example");
    // An entry with "display" on becomes an exception, action 3; one with it off becomes a block,
    // action 0.
    EXPECT_EQ(platform::find(*filters[1].dictionary(), "action")->integerValue(), 3);
    EXPECT_FALSE(platform::find(*filters[1].dictionary(), "websocket"));

    // A missing pattern and an empty bracket group both give no expression, which is different
    // from an expression that matches everything.
    EXPECT_EQ(regexFromWildcard(std::nullopt), std::nullopt);
    EXPECT_EQ(regexFromWildcard("a[]b"), std::nullopt);
    // Characters with a meaning in regular expressions are taken literally, with the same doubled
    // backslashes as in the stored filters.
    EXPECT_EQ(regexFromWildcard("(a+b)|c"), "\\\\(a\\\\+b\\\\)\\\\|c");
}

} // namespace vu::test
