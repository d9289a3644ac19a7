/*
 * Keeps edits as a queue and answers for the rules in two ways. apply() replays the queue forwards
 * on real rules, while ruleAt() walks it backwards to trace one position to the edit that made its
 * rule or to the rule before all edits. Both read an index as a position after the earlier edits,
 * so the queue's order must be kept. takeFirst() splits off the oldest edits; those left stay
 * valid only for rules on which the taken ones were made.
 */
#include "models/filters/GroupRuleEdits.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vu {

namespace {

    template <typename... Handlers> struct EditVisitor : Handlers... {
        using Handlers::operator()...;
    };

    // Looks at the kind of edit alone, so a removal counts as -1 whatever its index.
    std::ptrdiff_t countChangeOf(const GroupRuleEdits::Edit& edit)
    {
        if (std::holds_alternative<GroupRuleEdits::AppendRule>(edit))
            return 1;
        if (std::holds_alternative<GroupRuleEdits::RemoveRule>(edit))
            return -1;
        return 0;
    }

    // The size is cast to int to keep the comparison signed.
    bool isRuleIndex(const FilterRules& rules, int index)
    {
        return index >= 0 && index < static_cast<int>(rules.size());
    }

    // Where a move puts the rule it takes: the gap before `to`, counted before the removal.
    int movedRuleIndex(const GroupRuleEdits::MoveRule& move) { return move.from < move.to ? move.to - 1 : move.to; }

} // namespace

GroupRuleEdits GroupRuleEdits::takeFirst(std::size_t count)
{
    // A count beyond the queue takes all of it. The moved-from edits still occupy the queue until
    // they are erased.
    GroupRuleEdits taken;
    auto end = m_edits.begin() + static_cast<std::ptrdiff_t>(std::min(count, m_edits.size()));
    taken.m_edits.assign(std::make_move_iterator(m_edits.begin()), std::make_move_iterator(end));
    m_edits.erase(m_edits.begin(), end);
    return taken;
}

void GroupRuleEdits::apply(FilterRules& rules) const
{
    for (auto& edit : m_edits) {
        std::visit(EditVisitor {
                       [&](const SwitchRule& change) {
                           if (isRuleIndex(rules, change.index))
                               rules[static_cast<std::size_t>(change.index)].enabled = change.on;
                       },
                       [&](const SwitchAll& change) {
                           for (auto& rule : rules)
                               rule.enabled = change.on;
                       },
                       [&](const RemoveRule& change) {
                           if (isRuleIndex(rules, change.index))
                               rules.erase(rules.begin() + change.index);
                       },
                       [&](const ReplaceRule& change) {
                           if (isRuleIndex(rules, change.index))
                               rules[static_cast<std::size_t>(change.index)] = change.rule;
                       },
                       [&](const AppendRule& change) { rules.push_back(change.rule); },
                       [&](const MoveRule& change) {
                           // `to` may equal the count, the gap after the last rule, while `from`
                           // must name a rule.
                           auto count = static_cast<int>(rules.size());
                           if (change.from < 0 || change.from >= count || change.to < 0 || change.to > count)
                               return;
                           // The rule is taken out before the erase shifts its neighbours. With
                           // from 1 and to 4, A B C D E becomes A C D B E: the rule goes in at 3,
                           // as the gap moved down by one.
                           auto rule = std::move(rules[static_cast<std::size_t>(change.from)]);
                           rules.erase(rules.begin() + change.from);
                           rules.insert(rules.begin() + movedRuleIndex(change), std::move(rule));
                       },
                   },
            edit);
    }
}

std::ptrdiff_t GroupRuleEdits::countChange() const
{
    std::ptrdiff_t change = 0;
    for (auto& edit : m_edits)
        change += countChangeOf(edit);
    return change;
}

std::optional<FilterRule> GroupRuleEdits::ruleAt(
    int index, std::size_t countBefore, const std::function<std::optional<FilterRule>(std::size_t)>& ruleBefore) const
{
    // How many rules there were before each edit: an appended rule went to the end of them.
    std::vector<std::ptrdiff_t> counts;
    counts.reserve(m_edits.size());
    auto count = static_cast<std::ptrdiff_t>(countBefore);
    for (auto& edit : m_edits) {
        counts.push_back(count);
        count += countChangeOf(edit);
    }
    if (index < 0 || index >= count)
        return std::nullopt;
    // Back through the edits, from the position after them to the one before them; the newest
    // switch of the rule is its state.
    std::ptrdiff_t position = index;
    // A switch is only noted, since an older edit may still have made the rule. A switch older
    // than a replacement or an append is never reached, so the made rule's own state stands.
    std::optional<bool> switched;
    std::optional<FilterRule> made;
    for (auto edit = m_edits.size(); edit-- > 0 && !made;) {
        std::visit(EditVisitor {
                       [&](const SwitchRule& change) {
                           if (change.index == position && !switched)
                               switched = change.on;
                       },
                       [&](const SwitchAll& change) {
                           if (!switched)
                               switched = change.on;
                       },
                       [&](const RemoveRule& change) {
                           // Rules at or after the removed index moved down by one, so going back
                           // they move up again.
                           if (position >= change.index)
                               ++position;
                       },
                       [&](const ReplaceRule& change) {
                           if (change.index == position)
                               made = change.rule;
                       },
                       [&](const AppendRule& change) {
                           // With 3 rules before, a removal and then an append, the counts are 3
                           // and 2: position 2 is the appended rule.
                           if (position == counts[edit])
                               made = change.rule;
                       },
                       [&](const MoveRule& change) {
                           // Undoes the move. With from 1 and to 4 the rule landed at 3, so 3 goes
                           // back to 1, while 1 and 2, which had closed up, go back to 2 and 3.
                           auto moved = movedRuleIndex(change);
                           if (position == moved)
                               position = change.from;
                           else if (change.from < moved && position >= change.from && position < moved)
                               ++position;
                           else if (moved < change.from && position > moved && position <= change.from)
                               --position;
                       },
                   },
            m_edits[edit]);
    }
    // If no edit made the rule, the position now counts in the rules before the edits.
    auto rule = made ? std::move(made) : ruleBefore(static_cast<std::size_t>(position));
    if (rule && switched)
        rule->enabled = *switched;
    return rule;
}

} // namespace vu
