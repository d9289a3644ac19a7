#pragma once

#include "models/filters/FilterRule.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

namespace vu {

// Edits of a group's rules that the editor made and that are not made on its rules yet: a group of
// a large list holds a million rules, whose file is read and copied off the main loop. Entered in
// order, they are made in that order on a copy of the rules (apply()); meanwhile the group's rules
// are answered as the rules before the edits with the edits made (ruleAt(), count()). Positions
// are those after the edits before.
class GroupRuleEdits {
public:
    struct SwitchRule {
        int index;
        bool on;
    };
    struct SwitchAll {
        bool on;
    };
    struct RemoveRule {
        int index;
    };
    struct ReplaceRule {
        int index;
        FilterRule rule;
    };
    struct AppendRule {
        FilterRule rule;
    };
    // Into the gap before `to`, counted before the removal.
    struct MoveRule {
        int from;
        int to;
    };
    using Edit = std::variant<SwitchRule, SwitchAll, RemoveRule, ReplaceRule, AppendRule, MoveRule>;

    bool isEmpty() const { return m_edits.empty(); }
    std::size_t size() const { return m_edits.size(); }
    void add(Edit edit) { m_edits.push_back(std::move(edit)); }
    // The first `count` edits, which are made now; the others stay.
    GroupRuleEdits takeFirst(std::size_t count);

    // Makes the edits on the rules, in order.
    void apply(FilterRules&) const;
    // How many rules the edits add (negative: remove).
    std::ptrdiff_t countChange() const;
    // The rule at the position once the edits are made, given the rules before them by position
    // (asked only for a rule the edits did not make); nothing outside the rules.
    std::optional<FilterRule> ruleAt(int index, std::size_t countBefore,
        const std::function<std::optional<FilterRule>(std::size_t)>& ruleBefore) const;

private:
    std::deque<Edit> m_edits;
};

} // namespace vu
