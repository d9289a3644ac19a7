#pragma once

#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/Value.h"

#include <map>
#include <optional>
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
// hit decides. Expressions are compiled once and kept until the groups change.
class ExceptionMatcher {
public:
    ExceptionDecision decisionForURL(const platform::Array& exceptionGroups, std::string_view address);
    // Forgets the compiled expressions; the groups changed.
    void clear() { m_expressions.clear(); }

private:
    // The entry's expression, compiled on first use; nothing for one that does not compile.
    const std::optional<platform::RegularExpression>& expression(const std::string& pattern);

    std::map<std::string, std::optional<platform::RegularExpression>, std::less<>> m_expressions;
};

} // namespace vu
