/*
 * Turns the text of an Adblock-style list or of a hosts file into filter rules and packs them into
 * list records of limited size. importList checks what kind of text it has, cuts it into lines,
 * has parseRule translate each rule line and sorts the rules by action into RuleParts, from which
 * listRecordsOfParts makes the records. A line that can't be translated is counted by its reason
 * and left out. Apart from this, convertURLListGroups turns groups of wildcard addresses into
 * filter dictionaries with the help of regexFromWildcard.
 */
#include "models/filters/ABPListReader.h"

#include "models/filters/ProceduralFilters.h"
#include "foundation/text/TextReplacement.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TerminalText.h"
#include "platform/foundation/UnicodeText.h"
#include "users/User.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace vu {

namespace {

    // Stored forms: each backslash of the expression written twice.
    constexpr std::string_view kHostPrefix = "https?://(.+\\\\.)?";
    // The brackets hold a range, from "/" (0x2F) to "?" (0x3F): it matches the digits, ":" and "="
    // as well, but not "&".
    constexpr std::string_view kSeparatorEnd = "[/-?].*";
    constexpr std::string_view kHostsLinePrefix = "0.0.0.0";
    constexpr std::string_view kListIdPrefix = "_abp_";

    // Options that turn a rule into something other than a block or an exception.
    constexpr std::array<std::string_view, 6> kMeaningChangingOptions { "csp", "rewrite", "redirect", "redirect-rule",
        "removeparam", "badfilter" };
    // Exception options that switch off only some of a site's filtering, not all of it.
    constexpr std::array<std::string_view, 3> kPartialExceptionOptions { "generichide", "genericblock", "elemhide" };

    struct OptionKey {
        std::string_view option;
        std::string_view key;
    };
    // Translates a list's option names into resource type keys. Two options may share a key:
    // "xmlhttprequest" and "webrtc" both give "raw". Each key must be one that resourceTypeBit
    // knows, because parseRule uses its answer without a check.
    constexpr std::array<OptionKey, 14> kABPParamKeys { {
        { "script", "script" },
        { "stylesheet", "style-sheet" },
        { "image", "image" },
        { "object", "media" },
        { "xmlhttprequest", "raw" },
        { "subdocument", "document" },
        { "ping", "ping" },
        { "websocket", "websocket" },
        { "webrtc", "raw" },
        { "document", "document" },
        { "popup", "popup" },
        { "font", "font" },
        { "media", "media" },
        { "other", "other" },
    } };

    // Bytes above 0x7F fail whether char is signed or not: they are either negative, so below
    // 0x20, or above 0x7E. Tabs and other control characters fail too.
    bool isPrintableASCII(std::string_view text)
    {
        return std::ranges::all_of(text, [](char character) { return character >= 0x20 && character <= 0x7E; });
    }

    template <std::size_t N> bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names)
    {
        return std::ranges::find(names, name) != names.end();
    }

    // Keeps empty pieces and returns at least one, so callers may use front() unchecked: "" gives
    // one empty piece, "a,,b" gives three. The pieces are views and must not outlive the text.
    std::vector<std::string_view> splitAt(std::string_view text, char separator)
    {
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        while (true) {
            auto end = text.find(separator, start);
            pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos)
                return pieces;
            start = end + 1;
        }
    }

    // The prefix must be given in lower case, since only the text is lowered before the
    // comparison.
    bool startsWithIgnoringASCIICase(std::string_view text, std::string_view prefix)
    {
        return text.size() >= prefix.size() && platform::asciiLowercased(text.substr(0, prefix.size())) == prefix;
    }

    bool hasLineStartingWith(std::string_view text, std::string_view prefix)
    {
        for (auto line : ABPListReader::lines(text)) {
            if (line.starts_with(prefix))
                return true;
        }
        return false;
    }

    // Sorts by the leading "~", which is not kept: "~example.com" goes into the excluded names as
    // "example.com".
    void addDomain(std::string_view domain, std::vector<std::string>& included, std::vector<std::string>& excluded)
    {
        if (domain.empty() || !isPrintableASCII(domain))
            return;
        if (domain.starts_with('~'))
            excluded.emplace_back(domain.substr(1));
        else
            included.emplace_back(domain);
    }

    // Appends the pattern with its characters that mean something in an expression escaped in
    // their stored form; "*" becomes any run and "^" a separator.
    void appendEscapedPattern(std::string& escaped, std::string_view pattern)
    {
        for (char character : pattern) {
            // A backslash has no case here because parseRule has refused patterns with one before
            // it calls this.
            switch (character) {
            case '*':
                escaped += ".*";
                break;
            case '^':
                escaped += "[/-?]";
                break;
            case '.':
            case '?':
            case '$':
            case '+':
            case '(':
            case ')':
            case '[':
            case ']':
            case '{':
            case '}':
            case '|':
                // Adds two backslash characters, the stored form of one, so "ads.js" is appended
                // as "ads\\.js".
                escaped += "\\\\";
                escaped += character;
                break;
            default:
                escaped += character;
            }
        }
    }

    // The whole text must be the number: "4" gives 4, while "4h", "+4", an empty text and a number
    // too large for int give nothing. A leading minus is accepted.
    std::optional<int> decimalNumber(std::string_view text)
    {
        int number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size() || text.empty())
            return std::nullopt;
        return number;
    }

    std::string_view kindSuffix(std::string_view kind)
    {
        if (kind == "url")
            return " (Resources)";
        if (kind == "css")
            return " (CSS)";
        return " (Cookies)";
    }

    // Rules gathered straight into the parts a list is cut into, at most `limit` rules each: the
    // rules of a large list never sit in one array beside the parts made of it, which took twice
    // the memory of its rules.
    class RuleParts {
    public:
        // A limit of 0 is raised to 1: add() finds a full part by equality, which a part holding
        // one rule would never meet with 0, and its clamp needs an upper bound no lower than 1.
        explicit RuleParts(std::size_t limit)
            : m_limit(std::max<std::size_t>(limit, 1))
        {
        }

        // About how many rules are to come: each part is made room for once.
        void expect(std::size_t count) { m_expected = count; }

        // Opens a new part when the last one is full, with room for the rules still expected but
        // no more than the limit. With a limit of 50 and 120 expected, the parts reserve 50, 50
        // and 20.
        void add(FilterRule rule)
        {
            if (m_parts.empty() || m_parts.back().size() == m_limit) {
                m_parts.emplace_back();
                m_parts.back().reserve(std::clamp<std::size_t>(m_expected, 1, m_limit));
            }
            m_parts.back().push_back(std::move(rule));
            ++m_size;
            // Stops at 0 instead of wrapping around when more rules come than expected; a part
            // opened after that reserves one place and grows by itself.
            m_expected -= std::min<std::size_t>(m_expected, 1);
        }

        // Moves the rules of `other` after these, each of its parts let go once moved.
        void append(RuleParts other)
        {
            // The last part is filled up before a new one is opened, so it gets room for the
            // newcomers that still fit.
            if (!m_parts.empty())
                m_parts.back().reserve(std::min(m_limit, m_parts.back().size() + other.size()));
            expect(other.size());
            for (auto& part : other.m_parts) {
                for (auto& rule : part)
                    add(std::move(rule));
                part = {};
            }
        }

        std::size_t size() const { return m_size; }
        bool isEmpty() const { return !m_size; }

        // A part made room for more rules than came gives the room back.
        std::vector<FilterRules> takeParts()
        {
            if (!m_parts.empty())
                m_parts.back().shrink_to_fit();
            m_size = 0;
            return std::exchange(m_parts, {});
        }

    private:
        std::size_t m_limit;
        std::size_t m_expected { 0 };
        std::size_t m_size { 0 };
        std::vector<FilterRules> m_parts;
    };

    // Makes one record for each part, so no parts give no records. For the title "Ads", the kind
    // "url" and two parts of a list that is itself a part, the first record is titled "Ads, 1/2
    // (Resources)" and has the id "_abp_Ads, 1/2 (Resources)_url_1_". A whole list in one part is
    // just "Ads" with the id "_abp_Ads_url_".
    std::vector<ImportedList> listRecordsOfParts(
        std::vector<FilterRules> parts, const ABPListReader::PackOptions& options)
    {
        std::vector<ImportedList> records;
        auto partCount = parts.size();
        // Read once, so that all parts of a list carry the same update time.
        auto now = platform::Date::now().timeIntervalSinceReferenceDate();
        for (std::size_t part = 1; part <= partCount; ++part) {
            auto title = options.title;
            if (partCount > 1)
                title += fmt::format(", {}/{}", part, partCount);
            if (options.isPart)
                title += kindSuffix(options.kind);
            // The id depends on nothing but title, kind and part, so importing a list again under
            // the same title and with the same cut gives the same ids.
            auto identifier = fmt::format("{}{}_{}_", kListIdPrefix, title, options.kind);
            if (partCount > 1)
                identifier += fmt::format("{}_", part);

            ImportedList list;
            list.record.emplace("title", title);
            if (!options.info.empty())
                list.record.emplace("info", platform::Array(options.info.begin(), options.info.end()));
            list.record.emplace("id", identifier);
            list.record.emplace("enabled", options.enabled);
            // A list without a source address has nowhere to be fetched from, so it gets no update
            // fields.
            if (options.sourceURL) {
                list.record.emplace("url", options.sourceURL->absoluteString());
                list.record.emplace("lastUpdate", now);
                list.record.emplace("updateInterval", options.updateInterval);
            }
            list.rules = std::move(parts[part - 1]);
            records.push_back(std::move(list));
        }
        return records;
    }

} // namespace

std::size_t ABPSkippedLines::total() const
{
    std::size_t sum = 0;
    for (auto count : counts)
        sum += count;
    return sum;
}

std::string ABPSkippedLines::summary() const
{
    // Indexed by the same number as counts, so the names must stand in the order of the skip
    // reasons. A missing name at the end would compile and leave an empty text.
    static constexpr std::array<std::string_view, kABPLineSkipCount> kNames { "regular-expression rules",
        "rules with a backslash", "rules of another blocker's syntax", "rules with characters outside ASCII",
        "rules whose options change what they do", "hiding rules that only exclude domains",
        "hosts lines without a host", "hiding rules too large to store for each of their domains" };
    std::string text;
    for (std::size_t kind = 0; kind < kABPLineSkipCount; ++kind) {
        if (!counts[kind])
            continue;
        if (!text.empty())
            text += ", ";
        fmt::format_to(std::back_inserter(text), "{} {}", counts[kind], kNames[kind]);
    }
    return text;
}

// Breaks at LF, VT, FF and CR, and at the UTF-8 forms of U+0085, U+2028 and U+2029. CR LF counts
// as two breaks, so "a\r\nb" gives "a", an empty line and "b"; importList passes over empty lines.
// The result holds at least one line, and its views must not outlive the text.
std::vector<std::string_view> ABPListReader::lines(std::string_view text)
{
    std::vector<std::string_view> result;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        // Made unsigned because a signed char would be negative here and never equal 0xC2 or 0xE2.
        auto byte = static_cast<unsigned char>(text[index]);
        std::size_t breakLength = 0;
        if (byte >= 0x0A && byte <= 0x0D)
            breakLength = 1;
        else if (byte == 0xC2 && index + 1 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x85)
            breakLength = 2;
        else if (byte == 0xE2 && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80
            && (static_cast<unsigned char>(text[index + 2]) == 0xA8
                || static_cast<unsigned char>(text[index + 2]) == 0xA9))
            breakLength = 3;
        if (!breakLength) {
            ++index;
            continue;
        }
        result.push_back(text.substr(start, index - start));
        index += breakLength;
        start = index;
    }
    result.push_back(text.substr(start));
    return result;
}

// Splits off the options, refuses what can't be translated, reads the options and then builds
// either a hiding rule or an address rule. For "||ads.example.com^$script" the pattern is
// "||ads.example.com^", the filter becomes "https?://(.+\\.)?ads\\.example\\.com[/-?].*" and
// script is the one resource type left on. Comments and empty lines must be sorted out by the
// caller.
std::expected<FilterRule, ABPLineSkip> ABPListReader::parseRule(std::string_view line)
{
    FilterRule rule;
    rule.enabled = true;
    std::uint16_t positiveTypes = 0;
    std::uint16_t negatedTypes = 0;
    std::vector<std::string> included;
    std::vector<std::string> excluded;

    std::string_view pattern = line;
    std::vector<std::string_view> options;
    // The last "$" starts the options, so an earlier one stays part of the address. Hiding rules
    // are left whole because a selector may hold a "$" itself, as in "##a[href$='.zip']".
    if (auto dollar = line.rfind('$'); dollar != std::string_view::npos && line.find("##") == std::string_view::npos) {
        pattern = line.substr(0, dollar);
        options = splitAt(line.substr(dollar + 1), ',');
    }
    bool isException = pattern.starts_with("@@");
    if (isException)
        pattern.remove_prefix(2);
    // Slashes at both ends mark a regular expression in this syntax. The "@@" is gone by now, so
    // exceptions written that way are caught as well.
    if (pattern.starts_with('/') && pattern.ends_with('/'))
        return std::unexpected(ABPLineSkip::regularExpression);
    if (pattern.find('\\') != std::string_view::npos)
        return std::unexpected(ABPLineSkip::backslash);
    // None of these markers contains "##", so without this test such a line would be taken for an
    // address pattern and become a blocking rule or an exception.
    for (auto marker : { "#@#", "#?#", "#$#" }) {
        if (pattern.find(marker) != std::string_view::npos)
            return std::unexpected(ABPLineSkip::extendedSyntax);
    }

    // An option that no branch below knows is passed over and the rule is kept. Types with and
    // without "~" are gathered apart, so their order in the line doesn't matter.
    for (auto option : options) {
        bool isNegated = option.starts_with('~');
        if (isNegated)
            option.remove_prefix(1);
        std::string_view name = option;
        std::string_view values;
        if (auto equals = option.find('='); equals != std::string_view::npos) {
            name = option.substr(0, equals);
            values = option.substr(equals + 1);
        }
        // The whole rule is refused, not just the option: "@@||a.com^$generichide" without its
        // option would become an exception for every address of a.com. The "~" has been removed
        // already, so negated forms are refused too.
        if (isOneOf(name, kMeaningChangingOptions) || (isException && isOneOf(name, kPartialExceptionOptions)))
            return std::unexpected(ABPLineSkip::changedMeaning);
        if (name == "match-case")
            rule.caseSensitive = !isNegated;
        else if (name == "third-party")
            rule.loadType = isNegated ? 1 : 2;
        else if (name == "domain") {
            for (auto value : splitAt(values, '|'))
                addDomain(value, included, excluded);
        } else if (auto entry = std::ranges::find(kABPParamKeys, name, &OptionKey::option);
                   entry != kABPParamKeys.end()) {
            auto bit = *resourceTypeBit(entry->key);
            (isNegated ? negatedTypes : positiveTypes) |= bit;
        }
    }

    // Text before "##" lists the sites: "a.com,b.com##.ad" hides on two of them. An empty first
    // piece is the form "##.ad", which names no site and so holds for all.
    if (auto hiding = pattern.find("##"); hiding != std::string_view::npos) {
        auto domains = splitAt(pattern.substr(0, hiding), ',');
        if (!domains.front().empty()) {
            for (auto domain : domains)
                addDomain(domain, included, excluded);
        }
        rule.action = static_cast<std::int32_t>(FilterAction::hidePageElement);
        rule.filter = ".*";
        rule.cssSelector = std::string(pattern.substr(hiding + 2));
    } else {
        // Without an anchor a pattern may match anywhere in the address, hence a run of any
        // characters at both ends. The marks found below replace one end or both.
        std::string_view body = pattern;
        std::string_view prefix = ".*";
        std::string_view end = ".*";
        if (body.starts_with(kHostsLinePrefix)) {
            body.remove_prefix(kHostsLinePrefix.size());
            while (!body.empty() && (body.front() == ' ' || body.front() == '\t'))
                body.remove_prefix(1);
            while (!body.empty() && (body.back() == ' ' || body.back() == '\t'))
                body.remove_suffix(1);
            auto cut = body.find(' ');
            if (cut == std::string_view::npos)
                cut = body.find('\t');
            body = body.substr(0, cut);
            // "0.0.0.0" alone would block every address that begins with a digit.
            if (body.empty())
                return std::unexpected(ABPLineSkip::emptyHost);
            prefix = kHostPrefix;
            end = kSeparatorEnd;
        } else if (body.starts_with("||")) {
            body.remove_prefix(2);
            prefix = kHostPrefix;
        } else if (body.starts_with('|')) {
            body.remove_prefix(1);
            prefix = "^";
        }
        // The final mark is removed before escaping, since appendEscapedPattern would make a
        // literal bar of "|". A final "^" is replaced by the separator with a run after it, so
        // that the rest of the address may follow.
        if (body.ends_with('|')) {
            body.remove_suffix(1);
            end = "$";
        } else if (body.ends_with('^')) {
            body.remove_suffix(1);
            end = kSeparatorEnd;
        }
        // Escaping adds printable characters only: the body alone decides.
        if (!isPrintableASCII(body)) {
            // The line comes from a downloaded list: its escape sequences must not reach the terminal.
            fmt::print("FilterManager ABP Importer: Error parsing rule '{}', characters outside ASCII range\n",
                platform::terminalSafe(line));
            return std::unexpected(ABPLineSkip::nonASCII);
        }
        std::string filter;
        // An estimate rather than a bound: an escaped character takes three bytes and "^" takes
        // five, so the string may still grow.
        filter.reserve(prefix.size() + 2 * body.size() + end.size());
        filter += prefix;
        appendEscapedPattern(filter, body);
        filter += end;
        // Joins the runs that a pattern's own "*" makes with the default ends: "*ads*" is first
        // ".*.*ads.*.*" and then ".*ads.*".
        replaceAll(filter, ".*.*", ".*");
        replaceAll(filter, ".*.+", ".+");
        replaceAll(filter, ".+.*", ".+");
        rule.filter = std::move(filter);
        rule.action = static_cast<std::int32_t>(isException ? FilterAction::ignorePrevious : FilterAction::block);
        rule.cssSelector = std::string();
    }

    // A rule holds one list of domains: type 2 for sites it applies to, type 3 for sites it leaves
    // out. When a line names both kinds, the included ones are kept.
    if (!included.empty()) {
        rule.domainType = 2;
        rule.domains = std::move(included);
    } else if (!excluded.empty()) {
        rule.domainType = 3;
        rule.domains = std::move(excluded);
    }
    // Named types switch all others off, no named type leaves all on, and a negated type is off in
    // either case. So "$script,image" leaves two types on and "$~image" all but image. The bits
    // must follow the order of kFilterParamKeys.
    for (std::size_t position = 0; position < kFilterParamKeys.size(); ++position) {
        auto bit = 1u << position;
        bool on = positiveTypes ? (positiveTypes & bit) : true;
        if (negatedTypes & bit)
            on = false;
        rule.setResourceType(position, on);
    }
    return rule;
}

// Rules that fit into one list are handed on as they are, without moving them one by one. No rules
// give no parts and therefore no records.
std::vector<ImportedList> ABPListReader::makeListRecords(FilterRules rules, const PackOptions& options)
{
    if (rules.size() <= std::max<std::size_t>(options.limit, 1)) {
        std::vector<FilterRules> whole;
        if (!rules.empty())
            whole.push_back(std::move(rules));
        return listRecordsOfParts(std::move(whole), options);
    }
    RuleParts parts(options.limit);
    parts.expect(rules.size());
    for (auto& rule : rules)
        parts.add(std::move(rule));
    return listRecordsOfParts(parts.takeParts(), options);
}

// Gives nothing when the text is neither kind of list, or when no rule is left after parsing; in
// that case the counts of skipped lines are lost as well. On success the result holds one or more
// lists and those counts.
std::optional<ABPList> ABPListReader::importList(std::string_view text, const Options& options)
{
    // A UTF-8 byte order mark would hide the header from the tests below, which look at the very
    // first character.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    bool isHostsFile = false;
    if (auto closing = text.find(']'); closing == std::string_view::npos) {
        if (!hasLineStartingWith(text, kHostsLinePrefix))
            return std::nullopt;
        isHostsFile = true;
    } else {
        auto header = text.substr(0, closing);
        if (!startsWithIgnoringASCIICase(header, "[adblock") && !startsWithIgnoringASCIICase(header, "![adblock"))
            return std::nullopt;
    }

    auto title = options.defaultTitle;
    int interval = options.readExpiry ? kDefaultListUpdateInterval : options.defaultUpdateInterval;
    std::vector<std::string> info;
    // Comment lines count as header until the first rule has been parsed; a later comment can no
    // longer change the title, the interval or the info. Skipped lines don't end the header.
    bool isHeader = true;
    ABPList result;
    RuleParts resources(kMaximumRulesPerList);
    RuleParts hiding(kMaximumRulesPerList);
    RuleParts cookies(kMaximumRulesPerList);
    RuleParts exceptions(kMaximumRulesPerList);

    auto lines = ABPListReader::lines(text);
    // Large lists grow their arrays once: a rough count of each kind from the lines' looks.
    std::size_t hidingLines = 0;
    std::size_t exceptionLines = 0;
    for (auto line : lines) {
        if (line.find("##") != std::string_view::npos)
            ++hidingLines;
        else if (line.starts_with("@@"))
            ++exceptionLines;
    }
    resources.expect(lines.size() - std::min(lines.size(), hidingLines + exceptionLines));
    hiding.expect(hidingLines);
    exceptions.expect(exceptionLines);
    // Sum over the whole list of the selector bytes that hiding rules take when they are copied
    // for each domain.
    std::size_t hidingCopyBytes = 0;
    // The first line of a list is its "[Adblock …]" header; a hosts file's may be an entry.
    bool dropsFirstLine = !isHostsFile || (!lines.empty() && lines.front().starts_with('#'));
    for (std::size_t index = dropsFirstLine ? 1 : 0; index < lines.size(); ++index) {
        auto line = lines[index];
        if (line.empty() || (isHostsFile && line.starts_with('#')))
            continue;
        if (line.starts_with('!')) {
            if (!isHeader)
                continue;
            auto start = line.find_first_not_of("! ");
            auto header = start == std::string_view::npos ? std::string_view() : line.substr(start);
            // Only the header named "Expires": lists also carry "Diff-Expires: 317 minutes".
            if (auto found = line.find("Title:"); found != std::string_view::npos)
                title = platform::trimmingWhitespace(line.substr(found + 6));
            else if (options.readExpiry && header.starts_with("Expires:")) {
                // "Expires: 4 days" gives "4 days" here and 4 from its first word. When that word
                // is no number, the default interval is used.
                auto value = platform::trimmingWhitespace(header.substr(8));
                interval = decimalNumber(splitAt(value, ' ').front()).value_or(kDefaultListUpdateInterval);
            }
            if (line.find(": ") != std::string_view::npos)
                info.emplace_back(header);
            continue;
        }
        auto rule = parseRule(line);
        if (!rule) {
            result.skipped.add(rule.error());
            continue;
        }
        isHeader = false;
        switch (static_cast<FilterAction>(*rule->action)) {
        case FilterAction::ignorePrevious:
            exceptions.add(std::move(*rule));
            break;
        case FilterAction::hidePageElement:
            // These rules are stored once. A rule that only excludes domains is refused here when
            // it is procedural and in the last branch when it is not, since neither form can say
            // "everywhere but there".
            if (!rule->domains || rule->domains->empty() || isProceduralSelector(*rule->cssSelector)) {
                // Procedural rules keep their domains: the page script applies them by host.
                if (rule->domainType == 3 && rule->domains && !rule->domains->empty())
                    result.skipped.add(ABPLineSkip::exclusionsOnly);
                else
                    hiding.add(std::move(*rule));
            } else if (rule->domainType == 2) {
                // Counted before anything is copied: 200 domains with a selector of 50 bytes cost
                // 10000. An empty selector counts as one byte, so that the number of domains still
                // weighs. A refused rule adds nothing to the sum.
                auto copyBytes = rule->domains->size() * std::max<std::size_t>(rule->cssSelector->size(), 1);
                if (copyBytes > kMaximumHidingCopyBytes || hidingCopyBytes + copyBytes > kMaximumHidingCopyBytesPerList) {
                    result.skipped.add(ABPLineSkip::oversizedHiding);
                    break;
                }
                hidingCopyBytes += copyBytes;
                // Taken out of the rule first; otherwise each copy made below would carry the full
                // list of domains.
                auto domains = std::move(*rule->domains);
                rule->domains.reset();
                for (auto& domain : domains) {
                    auto copy = *rule;
                    auto escaped = domain;
                    replaceAll(escaped, ".", "\\\\.");
                    // The site goes into the address filter instead: "example.com" gives
                    // ".*(\\.)?example\\.com/.*". The slash makes the name end where the host
                    // ends.
                    copy.filter = ".*(\\\\.)?" + escaped + "/.*";
                    hiding.add(std::move(copy));
                }
            } else
                result.skipped.add(ABPLineSkip::exclusionsOnly);
            break;
        case FilterAction::blockCookies:
            cookies.add(std::move(*rule));
            break;
        default:
            resources.add(std::move(*rule));
        }
    }

    // The exceptions follow the blocking rules, because ignorePrevious acts on the rules that
    // stand before it.
    resources.append(std::move(exceptions));
    if (resources.isEmpty() && hiding.isEmpty() && cookies.isEmpty())
        return std::nullopt;

    PackOptions pack { .title = title,
        .sourceURL = options.sourceURL,
        .updateInterval = interval,
        .kind = "url",
        .info = info,
        .isPart = false,
        .enabled = options.enabled };
    auto append = [&](std::vector<ImportedList> lists) { std::ranges::move(lists, std::back_inserter(result.lists)); };
    // When all rules fit into one list they stay together under the kind "url", in the order
    // blocking, exceptions, hiding, cookies. A sum equal to the maximum still fits.
    if (resources.size() + hiding.size() + cookies.size() <= kMaximumRulesPerList) {
        resources.append(std::move(hiding));
        resources.append(std::move(cookies));
        append(listRecordsOfParts(resources.takeParts(), pack));
        return result;
    }
    // The kinds get a suffix in their titles only when at least two of them have rules. With
    // hiding rules alone, the list keeps its plain title and still has the kind "css". A kind
    // without rules adds no record.
    pack.isPart = (!resources.isEmpty() + !hiding.isEmpty() + !cookies.isEmpty()) > 1;
    append(listRecordsOfParts(resources.takeParts(), pack));
    pack.kind = "css";
    append(listRecordsOfParts(hiding.takeParts(), pack));
    pack.kind = "cookie";
    append(listRecordsOfParts(cookies.takeParts(), pack));
    return result;
}

std::optional<std::string> regexFromWildcard(std::optional<std::string_view> wildcard)
{
    if (!wildcard)
        return std::nullopt;
    std::string text(*wildcard);
    while (true) {
        auto open = text.find('[');
        auto close = text.find(']');
        // Ends the loop when no pair is left, and also at "[]" or at a "]" before its "["; the
        // brackets that remain then make the test below refuse the text.
        if (open == std::string::npos || close == std::string::npos || close <= open + 1)
            break;
        text.replace(open, close - open + 1, "?");
    }
    if (text.find_first_of("[]") != std::string::npos)
        return std::nullopt;
    // Must come first: the dots that "*" and "?" turn into below have a meaning and must not be
    // escaped.
    replaceAll(text, ".", "\\\\.");
    replaceAll(text, "*", ".*");
    replaceAll(text, "?", ".");
    replaceAll(text, "(", "\\\\(");
    replaceAll(text, ")", "\\\\)");
    replaceAll(text, "+", "\\\\+");
    replaceAll(text, "|", "\\\\|");
    replaceAll(text, "\\\\.*.*", ".*");
    replaceAll(text, ".*.*", ".*");
    // "*?" has become ".*." and means at least one character. The double runs must be joined
    // before this, or "**" would end as ".+*".
    replaceAll(text, ".*.", ".+");
    return text;
}

// Goes through each group's entries and makes one filter for each embedded address that can be
// translated. A group of the wrong shape, or one that yields no filter, is left out of the result,
// so the result may be shorter than the input.
platform::Array convertURLListGroups(const platform::Array& groups)
{
    platform::Array converted;
    for (auto& element : groups) {
        auto* group = element.dictionary();
        auto* title = group ? platform::find(*group, "configuration") : nullptr;
        auto* urls = group ? platform::find(*group, "urls") : nullptr;
        if (!title || !title->string() || !urls || !urls->array())
            continue;
        // One entry that is no dictionary rules out the whole group; the loop below relies on this
        // when it uses dictionary() unchecked.
        if (!std::ranges::all_of(*urls->array(), [](auto& entry) { return entry.isDictionary(); }))
            continue;
        platform::Array blocking;
        platform::Array allowing;
        for (auto& entry : *urls->array()) {
            auto* url = platform::find(*entry.dictionary(), "url");
            auto* embedded = platform::find(*entry.dictionary(), "embeddedUrls");
            // Only entries for the address "*" are read; those bound to a particular address are
            // passed over.
            if (!url || !url->string() || *url->string() != "*" || !embedded || !embedded->array())
                continue;
            if (!std::ranges::all_of(*embedded->array(), [](auto& item) { return item.isDictionary(); }))
                continue;
            for (auto& item : *embedded->array()) {
                auto* pattern = platform::find(*item.dictionary(), "url");
                auto expression = regexFromWildcard(
                    pattern && pattern->string() ? std::optional<std::string_view>(*pattern->string()) : std::nullopt);
                if (!expression)
                    continue;
                auto* display = platform::find(*item.dictionary(), "display");
                // A missing "display", or one that is no boolean, counts as false and makes the
                // filter a blocking one.
                bool allows = display && display->isBoolean() && display->boolValue();
                // Action 3 is the allowing filter and 0 the blocking one. The filter has no
                // domains and no load type of its own, so it holds for all sites.
                platform::Dictionary record { { "enabled", true }, { "casesensitive", false }, { "cssselector", "" },
                    { "loadtype", 0 }, { "domains", platform::Array {} }, { "domaintype", 0 },
                    { "filter", *expression }, { "action", allows ? 3 : 0 } };
                // Switches on the first nine resource types; keys beyond them are left out of the
                // record.
                for (std::size_t position = 0; position < 9; ++position)
                    record.emplace(std::string(kFilterParamKeys[position]), true);
                (allows ? allowing : blocking).emplace_back(std::move(record));
            }
        }
        if (blocking.empty() && allowing.empty())
            continue;
        // Allowing filters go behind the blocking ones, in the same order as the exceptions of an
        // imported list, whatever their order in the group was.
        std::ranges::move(allowing, std::back_inserter(blocking));
        auto* enabled = platform::find(*group, "enabled");
        converted.emplace_back(platform::Dictionary { { "title", *title->string() }, { "id", User::makeIdentifier() },
            { "filters", std::move(blocking) },
            { "enabled", enabled && enabled->isBoolean() && enabled->boolValue() } });
    }
    return converted;
}

} // namespace vu
