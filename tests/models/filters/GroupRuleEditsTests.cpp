// The edits of a group's rules entered before they are made: the rules they answer meanwhile are
// those the edits make.

#include "models/filters/GroupRuleEdits.h"

#include <gtest/gtest.h>

#include <random>

namespace vu::test {

namespace {

    // The filter text is the rule's label in these tests. The rule starts enabled, so an edit that
    // switches it off shows in a comparison.
    FilterRule ruleNamed(std::string name)
    {
        FilterRule rule;
        rule.filter = std::move(name);
        rule.enabled = true;
        return rule;
    }

    // Each text carries its position, so a rule that lands in the wrong place shows: a count of 3
    // with "r" gives r0, r1 and r2.
    FilterRules rulesNamed(int count, std::string_view prefix)
    {
        FilterRules rules;
        for (int index = 0; index < count; ++index)
            rules.push_back(ruleNamed(std::string(prefix) + std::to_string(index)));
        return rules;
    }

    // The rules the edits answer one position at a time, as the editor's rows ask for them; the rules
    // before are asked for only where no edit made the rule.
    FilterRules answeredRules(const GroupRuleEdits& edits, const FilterRules& before, int extra = 2)
    {
        // The edits know only by how many rules they change the count: three rules and one removal
        // leave two positions to ask for.
        auto count = static_cast<int>(before.size() + edits.countChange());
        FilterRules answered;
        // Starts one before the first rule and runs `extra` positions past the last, so that
        // positions outside the list are asked for too and must answer nothing.
        for (int index = -1; index < count + extra; ++index) {
            // The callback's position counts in the rules before the edits, not in the edited
            // list. One out of range fails the test, and the empty answer keeps it from reading
            // past the end.
            auto rule = edits.ruleAt(index, before.size(), [&](std::size_t position) -> std::optional<FilterRule> {
                EXPECT_LT(position, before.size());
                return position < before.size() ? std::optional(before[position]) : std::nullopt;
            });
            EXPECT_EQ(rule.has_value(), index >= 0 && index < count) << index;
            if (rule)
                answered.push_back(*rule);
        }
        return answered;
    }

} // namespace

TEST(GroupRuleEdits, AnswerEachRuleAsTheEditsMakeIt)
{
    using Edits = GroupRuleEdits;
    // `filters` and `enabled` describe the expected rules position by position.
    struct Case {
        const char* name;
        std::vector<Edits::Edit> edits;
        std::vector<std::string> filters;
        std::vector<bool> enabled;
    };
    auto added = ruleNamed("added");
    // Every case starts from r0, r1, r2, and each edit's position counts in the list as the edits
    // before it left it: the appended rule is at 3, is switched off there, then moves from 3 to 0.
    // A move's target may equal the count, so 0 to 3 puts r0 after r2. A replacement brings its
    // own enabled state, which undoes the earlier switch.
    const Case cases[] = {
        { "a switch", { Edits::SwitchRule { 1, false } }, { "r0", "r1", "r2" }, { true, false, true } },
        { "all off, one on again", { Edits::SwitchAll { false }, Edits::SwitchRule { 2, true } }, { "r0", "r1", "r2" },
            { false, false, true } },
        { "removed", { Edits::RemoveRule { 0 } }, { "r1", "r2" }, { true, true } },
        { "appended, switched, moved first",
            { Edits::AppendRule { added }, Edits::SwitchRule { 3, false }, Edits::MoveRule { 3, 0 } },
            { "added", "r0", "r1", "r2" }, { false, true, true, true } },
        { "moved to the end", { Edits::MoveRule { 0, 3 } }, { "r1", "r2", "r0" }, { true, true, true } },
        { "moved back", { Edits::MoveRule { 2, 0 } }, { "r2", "r0", "r1" }, { true, true, true } },
        { "switched, then replaced", { Edits::SwitchRule { 1, false }, Edits::ReplaceRule { 1, added } },
            { "r0", "added", "r2" }, { true, true, true } },
        { "replaced, then removed before it", { Edits::ReplaceRule { 2, added }, Edits::RemoveRule { 0 } },
            { "r1", "added" }, { true, true } },
    };
    auto before = rulesNamed(3, "r");
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        GroupRuleEdits edits;
        for (auto& edit : test.edits)
            edits.add(edit);
        // Edits are applied to a copy, because the answers below are still worked out from the
        // untouched rules.
        auto made = before;
        edits.apply(made);
        std::vector<std::string> filters;
        std::vector<bool> enabled;
        for (auto& rule : made) {
            filters.push_back(rule.filter.value_or(""));
            enabled.push_back(rule.isEnabled());
        }
        EXPECT_EQ(filters, test.filters);
        EXPECT_EQ(enabled, test.enabled);
        EXPECT_EQ(answeredRules(edits, before), made);
    }
}

// Any sequence of edits the editor can make: what they answer before they are made is what they
// make, rule for rule, and the first of them taken to be made leave the others answering the same.
TEST(GroupRuleEdits, AnswerWhatTheyMakeForAnySequence)
{
    // A fixed seed repeats the same sequences on each run, so a failing sequence number can be run
    // again.
    std::mt19937 random(123);
    auto before = rulesNamed(6, "r");
    for (int sequence = 0; sequence < 300; ++sequence) {
        GroupRuleEdits edits;
        // Follows the length of the list as the edits change it, so that each position drawn is
        // valid when its edit is added.
        auto count = static_cast<int>(before.size());
        auto length = 1 + static_cast<int>(random() % 8);
        for (int step = 0; step < length; ++step) {
            auto position
                = [&](int bound) { return bound > 0 ? static_cast<int>(random() % static_cast<unsigned>(bound)) : 0; };
            switch (random() % 6) {
            case 0:
                // An emptied list has no position to name, so the step adds nothing. That takes
                // six removals first, so at least six edits are then held, more than the four at
                // most taken below.
                if (count)
                    edits.add(GroupRuleEdits::SwitchRule { position(count), random() % 2 == 0 });
                break;
            case 1:
                edits.add(GroupRuleEdits::SwitchAll { random() % 2 == 0 });
                break;
            case 2:
                if (count) {
                    edits.add(GroupRuleEdits::RemoveRule { position(count) });
                    --count;
                }
                break;
            case 3:
                if (count)
                    edits.add(GroupRuleEdits::ReplaceRule { position(count), ruleNamed("new" + std::to_string(step)) });
                break;
            case 4:
                edits.add(GroupRuleEdits::AppendRule { ruleNamed("add" + std::to_string(step)) });
                ++count;
                break;
            case 5:
                // The target is drawn from one more value than the source, as the end of the list
                // is a valid target. Braces evaluate left to right, which keeps the order of the
                // draws fixed.
                if (count)
                    edits.add(GroupRuleEdits::MoveRule { position(count), position(count + 1) });
                break;
            }
        }
        SCOPED_TRACE(sequence);
        auto made = before;
        edits.apply(made);
        // Checks the result against a count kept apart from the edits' own.
        ASSERT_EQ(static_cast<int>(made.size()), count);
        EXPECT_EQ(answeredRules(edits, before), made);

        // The edits taken leave `edits`, which keeps the later ones. A sequence of 5 gives up 2,
        // and one of 1 gives up none.
        auto first = edits.takeFirst(static_cast<std::size_t>(length) / 2);
        auto partly = before;
        first.apply(partly);
        auto rest = partly;
        edits.apply(rest);
        EXPECT_EQ(rest, made);
        // The remaining edits now count from the partly edited rules, so those are passed as the
        // rules before.
        EXPECT_EQ(answeredRules(edits, partly), made);
    }
}

} // namespace vu::test
