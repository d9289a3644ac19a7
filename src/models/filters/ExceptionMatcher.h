#pragma once

#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vu {

// What the exception groups say of a page about to load.
enum class ExceptionDecision : int {
    none = 0,
    // An entry of action 0 ("BlockPage").
    blockPage = 1,
    // An entry of another action ("IgnoreAppFilters"): the page loads without content filters.
    ignoreFilters = 2,
};

// Answers the exception decision: the enabled entries of the enabled exception groups, in order,
// each a regular expression searched anywhere in the address (case-sensitive; the stored double
// backslashes read as one), or, when it is no valid expression, a wildcard pattern. The first
// hit decides. Expressions are compiled once and kept until the groups change. An expression
// whose search reached the time bound is marked too slow, said once on the console, and from then
// on counts as no match without being run: every navigation would pay the bound again. The mark
// is kept by pattern, so an entry edited to another pattern is tried afresh; the engine keeps the
// marks of its patterns in a file of this device (kSlowPatternsFileName), which neither the export
// nor iCloud carries, so that the first navigation after a start does not pay the bound again.
class ExceptionMatcher {
public:
    static constexpr std::string_view kSlowPatternsFileName = "exception_filters_slow.plist";

    ExceptionDecision decisionForURL(const platform::Array& exceptionGroups, std::string_view address);
    // Forgets the compiled expressions; the groups changed. The marks of slow patterns stay.
    void clear() { m_expressions.clear(); }
    // Whether an entry's "filter" (as stored, its double backslashes read as one) was too slow.
    bool isTooSlow(std::string_view storedPattern) const;
    // How many expression searches ran: what the navigations' decisions cost.
    std::size_t searchCount() const { return m_searchCount; }
    // How many patterns were ever marked: grows whenever a search reaches the bound.
    std::size_t markCount() const { return m_markCount; }

    // The marks of an earlier run, as slowPatternsFile() kept them: patterns as the matcher runs
    // them. A missing or malformed file gives none.
    static std::set<std::string, std::less<>> readSlowPatterns(const std::filesystem::path&);
    void addSlowPatterns(const std::set<std::string, std::less<>>&);
    // The file's value: the marks of the patterns that the groups still have, as an array of texts.
    platform::Value slowPatternsFile(const platform::Array& exceptionGroups) const;

private:
    // The entry's expression, compiled on first use; nothing for one that does not compile.
    const std::optional<platform::RegularExpression>& expression(const std::string& pattern);

    std::map<std::string, std::optional<platform::RegularExpression>, std::less<>> m_expressions;
    std::set<std::string, std::less<>> m_tooSlow;
    std::size_t m_searchCount { 0 };
    std::size_t m_markCount { 0 };
};

} // namespace vu
