// The edits of a group that keeps its rules apart, made on a copy of its rules off the main loop.

#include "models/filters/FilterManager.h"

#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/WorkerTask.h"

#include <fmt/format.h>

#include <algorithm>

namespace vu {

namespace {

    const std::string& groupIdOf(const platform::Dictionary& group) { return *platform::find(group, "id")->string(); }

} // namespace

std::optional<FilterRule> FilterManager::ruleOfGroupAt(int group, int index) const
{
    auto* kept = keptRulesOfGroupAt(group);
    if (!kept)
        return std::nullopt;
    auto& identifier = groupIdOf(*groupAt(group));
    Rules before;
    auto ruleBefore = [&](std::size_t position) -> std::optional<FilterRule> {
        if (!before)
            before = groupRules(identifier);
        if (!before || position >= before->size())
            return std::nullopt;
        return (*before)[position];
    };
    auto pending = m_groupEdits.find(identifier);
    if (pending == m_groupEdits.end())
        return index < 0 ? std::nullopt : ruleBefore(static_cast<std::size_t>(index));
    // The rules the edits are made on are those that landed last (or the rule file's).
    auto countBefore = static_cast<std::ptrdiff_t>(kept->count) - pending->second.edits.countChange();
    return pending->second.edits.ruleAt(
        index, static_cast<std::size_t>(std::max<std::ptrdiff_t>(countBefore, 0)), ruleBefore);
}

void FilterManager::editGroupRules(int group, GroupRuleEdits::Edit edit)
{
    auto& identifier = groupIdOf(*groupAt(group));
    auto& kept = m_keptGroupRules.find(identifier)->second;
    if (std::holds_alternative<GroupRuleEdits::AppendRule>(edit))
        ++kept.count;
    else if (std::holds_alternative<GroupRuleEdits::RemoveRule>(edit))
        --kept.count;
    auto& pending = m_groupEdits[identifier];
    pending.edits.add(std::move(edit));
    if (!pending.task)
        startGroupEdits(identifier);
}

void FilterManager::startGroupEdits(const std::string& groupId)
{
    auto& pending = m_groupEdits.find(groupId)->second;
    // Rules in memory are taken as they are; else the rule file is read, which is current: a
    // write of it still on its way keeps its rules in memory until it is done.
    auto before = heldGroupRules(groupId);
    auto file = before ? std::nullopt : m_listRules.fileURL(groupId);
    pending.underWay = pending.edits.size();
    pending.result = std::make_shared<Rules>();
    pending.task = platform::WorkerTask::dispatch(
        [before = std::move(before), file = std::move(file), edits = pending.edits, result = pending.result,
            weak = weakManager()]() mutable {
            auto rules = std::move(before);
            // Nobody waits for edits of an engine that went or a process that quits.
            if (!rules && file)
                rules = ListRuleCache::readRules(
                    *file, [&weak] { return weak.expired() || platform::isProcessQuitting(); });
            if (!rules)
                return;
            auto edited = *rules;
            rules.reset();
            edits.apply(edited);
            *result = std::make_shared<const FilterRules>(std::move(edited));
        },
        [weak = weakManager(), groupId, result = pending.result] {
            if (auto* manager = lock(weak))
                manager->groupEditsDidLand(groupId, std::move(*result));
        },
        platform::WorkerPool::AtProcessEnd::letGo);
}

void FilterManager::groupEditsDidLand(const std::string& groupId, Rules rules)
{
    auto pending = m_groupEdits.find(groupId);
    if (pending == m_groupEdits.end())
        return;
    auto landed = pending->second.edits.takeFirst(pending->second.underWay);
    auto kept = m_keptGroupRules.find(groupId);
    auto group = std::ranges::find_if(m_customCollections, [&](const platform::Value& element) {
        auto* record = element.dictionary();
        return record && keptRulesOfGroup(*record) && groupIdOf(*record) == groupId;
    });
    if (!rules || kept == m_keptGroupRules.end() || group == m_customCollections.end()) {
        // The edits entered after these were counted on them: all of them are given up.
        if (kept != m_keptGroupRules.end()) {
            auto change = landed.countChange() + pending->second.edits.countChange();
            kept->second.count = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(kept->second.count) - change);
        }
        m_groupEdits.erase(pending);
        fmt::print(
            stderr, "FilterManager: the rule file of a filter group could not be read; its edits are not made\n");
        groupEditsDidEnd();
        return;
    }
    auto stillEntered = pending->second.edits.countChange();
    storeGroupRules(groupId, rules, true);
    kept->second.count = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(rules->size()) + stillEntered);
    if (pending->second.edits.isEmpty())
        m_groupEdits.erase(pending);
    else
        startGroupEdits(groupId);
    groupRecordsDidChange(static_cast<int>(group - m_customCollections.begin()));
    groupEditsDidEnd();
}

void FilterManager::settleGroupEdits() const
{
    auto& self = const_cast<FilterManager&>(*this);
    while (!self.m_groupEdits.empty()) {
        auto& [groupId, pending] = *self.m_groupEdits.begin();
        auto task = pending.task;
        // Made here while no worker has started them, else waited for: either way they land now.
        task->complete();
        auto still = self.m_groupEdits.begin();
        if (still != self.m_groupEdits.end() && still->second.task == task) {
            // Landed nowhere (its engine's weak reference failed): given up, never waited for again.
            self.dropGroupEdits(still->first);
        }
    }
}

void FilterManager::dropGroupEdits(std::optional<std::string_view> groupId)
{
    for (auto pending = m_groupEdits.begin(); pending != m_groupEdits.end();) {
        if (groupId && pending->first != *groupId) {
            ++pending;
            continue;
        }
        if (pending->second.task)
            pending->second.task->cancel();
        pending = m_groupEdits.erase(pending);
    }
    groupEditsDidEnd();
}

void FilterManager::whenGroupEditsLanded(std::function<void()> function)
{
    if (m_groupEdits.empty()) {
        function();
        return;
    }
    m_groupEditWaiters.push_back(std::move(function));
}

void FilterManager::groupEditsDidEnd()
{
    if (!m_groupEdits.empty())
        return;
    for (auto& waiting : std::exchange(m_groupEditWaiters, {}))
        waiting();
}

} // namespace vu
