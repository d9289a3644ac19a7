#pragma once

#include "models/filters/FilterRule.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// Why a line of a list makes no rule.
enum class ABPLineSkip {
    // "/…/": the engine's expressions cannot take the syntax.
    regularExpression,
    backslash,
    // "#@#", "#?#", "#$#": hiding exceptions, procedural and snippet rules of other blockers.
    extendedSyntax,
    // An address pattern with a character outside printable ASCII.
    nonASCII,
    // An option that makes the rule do something else than block or allow ("csp=", "redirect=",
    // "badfilter", ...; "generichide", "genericblock", "elemhide" on exceptions): read as a plain
    // rule it would block or allow far more than it means to.
    changedMeaning,
    // A hiding rule that names only domains where it does not apply.
    exclusionsOnly,
    // A hosts line without a host.
    emptyHost,
    // A hiding rule whose selector, copied for each of its domains, would take more memory than
    // a list may (kMaximumHidingCopyBytes for the line, kMaximumHidingCopyBytesPerList in all).
    oversizedHiding,
};
inline constexpr std::size_t kABPLineSkipCount = 8;
// A hiding rule is stored once per domain it names, each copy with the selector: a line of k
// domains costs k times its selector, the square of the line's length. Real lists stay far below.
inline constexpr std::size_t kMaximumHidingCopyBytes = 1 << 20;
inline constexpr std::size_t kMaximumHidingCopyBytesPerList = 64 << 20;

// How many lines of each kind a list import skipped.
struct ABPSkippedLines {
    std::array<std::size_t, kABPLineSkipCount> counts {};

    void add(ABPLineSkip reason) { ++counts[static_cast<std::size_t>(reason)]; }
    std::size_t count(ABPLineSkip reason) const { return counts[static_cast<std::size_t>(reason)]; }
    std::size_t total() const;
    // "3 regular-expression rules, 1 hosts line without a host"; empty when nothing was skipped.
    std::string summary() const;
};

// A subscribed list as an import makes it: the list record, without its rules, and the rules
// when the import brought them.
struct ImportedList {
    platform::Dictionary record;
    std::optional<FilterRules> rules;
};

struct ABPList {
    std::vector<ImportedList> lists;
    ABPSkippedLines skipped;
};

// The most rules one list record holds; the engine takes 150,000 per list.
inline constexpr std::size_t kMaximumRulesPerList = 149500;
inline constexpr int kDefaultListUpdateInterval = 7;

// Filter lists in Adblock Plus syntax ("[Adblock Plus 2.0]" and "! Title:" headers, address
// rules, "##" hiding rules, "@@" exceptions, "$" options) and hosts files ("0.0.0.0 host"), read
// into list records. A line that makes no usable rule is skipped and counted, never failing the
// list.
class ABPListReader {
public:
    struct Options {
        std::optional<platform::URL> sourceURL;
        std::string defaultTitle;
        int defaultUpdateInterval { 0 };
        // Takes the interval from the list's "Expires:" header (7 days without one).
        bool readExpiry { false };
        bool enabled { true };
    };

    // The list records of the text, cut into parts of at most kMaximumRulesPerList rules (by
    // kind first: resources, element hiding, cookies); nothing when the text is no list or
    // holds no usable rule.
    static std::optional<ABPList> importList(std::string_view text, const Options&);

    // One line as a filter record.
    static std::expected<FilterRule, ABPLineSkip> parseRule(std::string_view line);

    // Packs the records into list records of at most `limit` rules each.
    struct PackOptions {
        std::string title;
        std::optional<platform::URL> sourceURL;
        int updateInterval { kDefaultListUpdateInterval };
        // "url", "css" or "cookie".
        std::string_view kind;
        std::vector<std::string> info;
        // The list was cut by kind: titles get " (Resources)", " (CSS)" or " (Cookies)".
        bool isPart { false };
        bool enabled { true };
        std::size_t limit { kMaximumRulesPerList };
    };
    static std::vector<ImportedList> makeListRecords(FilterRules, const PackOptions&);

    // The lines of a text, split at every line break (CR LF gives an empty line between).
    static std::vector<std::string_view> lines(std::string_view text);
};

// Grouped address lists (an array of {"configuration": title, "urls": [{"url": "*",
// "embeddedUrls": [{"url": wildcard pattern, "display": Bool}]}]}) as filter groups: each
// pattern blocks, or with "display" lets through.
platform::Array convertURLListGroups(const platform::Array&);
// A wildcard address pattern as a stored expression: "[...]" sets become one character, "*" any
// run, "?" one character; nothing for an unbalanced bracket.
std::optional<std::string> regexFromWildcard(std::optional<std::string_view>);

} // namespace vu
