// Editing the filter groups, their records, the lists' order and switches, and the exception
// groups; the exception decision of a page load.

#include "models/filters/FilterManager.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/web/ContentRuleListStore.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    // Positions come in as signed ints. A negative one is refused here, before callers cast it to
    // an unsigned subscript, where -1 would become a huge index. An empty array has no valid
    // position.
    bool isFilterPosition(const platform::Array& array, int index)
    {
        return index >= 0 && index < static_cast<int>(array.size());
    }

    // A position among the rules of a group that keeps them apart, by their count.
    bool isKeptRulePosition(std::size_t count, int index) { return index >= 0 && index < static_cast<int>(count); }

    // Moves the element at `from` into the gap before `to`, counted before the removal; false
    // for a position outside the array.
    bool moveIntoGap(platform::Array& array, int from, int to)
    {
        auto count = static_cast<int>(array.size());
        // `to` may equal the count, which is the gap after the last element; `from` may not, since
        // it must name an element.
        if (from < 0 || from >= count || to < 0 || to > count)
            return false;
        auto element = std::move(array[static_cast<std::size_t>(from)]);
        array.erase(array.begin() + from);
        // The erase has shifted everything after `from` down by one, so a later gap is one lower.
        // With A B C D, moving 0 to 3 leaves B C D and inserts at 2, giving B C A D; moving 3 to 1
        // inserts at 1, giving A D B C. A move into the gap on either side of the element changes
        // nothing but still returns true.
        array.insert(array.begin() + (from < to ? to - 1 : to), std::move(element));
        return true;
    }

    bool setEnabledFlags(platform::Array& records, int index, bool all, bool on)
    {
        // With `all` set the index is ignored, elements that are not dictionaries are skipped, and
        // the result is true even for an empty array, so callers that test it go on to save.
        if (all) {
            for (auto& element : records) {
                if (auto* record = element.dictionary())
                    record->insert_or_assign("enabled", on);
            }
            return true;
        }
        if (!isFilterPosition(records, index))
            return false;
        auto* record = records[static_cast<std::size_t>(index)].dictionary();
        if (!record)
            return false;
        record->insert_or_assign("enabled", on);
        return true;
    }

    platform::Dictionary newFilterGroup(std::string title, bool isException)
    {
        // The empty "filters" array matters: removeFilterGroup takes a group without that key as
        // one that keeps its rules apart. The "exception" key is added for exception groups and is
        // absent, not false, on the others.
        platform::Dictionary group { { "title", std::move(title) }, { "filters", platform::Array {} },
            { "enabled", true }, { "id", User::makeIdentifier() } };
        if (isException)
            group.emplace("exception", true);
        return group;
    }

    // The records of a group at a position, when it has an array of them.
    platform::Array* recordsOfGroup(platform::Array& groups, int group)
    {
        if (!isFilterPosition(groups, group))
            return nullptr;
        auto* record = groups[static_cast<std::size_t>(group)].dictionary();
        if (!record)
            return nullptr;
        auto found = record->find("filters");
        // The pointer leads into `groups`, so edits through it change the group in place, and it
        // must not be used after groups are added, erased or moved. Using find keeps a lookup from
        // creating the key.
        return found == record->end() ? nullptr : found->second.array();
    }

    const platform::Array* recordsOfGroup(const platform::Array& groups, int group)
    {
        // The cast selects the non-const overload, which writes nothing; without it this function
        // would call itself. The result becomes const again on return.
        return recordsOfGroup(const_cast<platform::Array&>(groups), group);
    }

    std::optional<platform::Dictionary> recordAt(const platform::Array* records, int index)
    {
        // A null `records` is accepted so that the result of recordsOfGroup can be passed straight
        // in. The caller gets a copy, so changing it has no effect on the group until it is handed
        // back to a replace method.
        if (!records || !isFilterPosition(*records, index))
            return std::nullopt;
        auto* record = (*records)[static_cast<std::size_t>(index)].dictionary();
        if (!record)
            return std::nullopt;
        return *record;
    }

    // Appends to a group's records, making the array when the group has none.
    std::optional<int> appendRecord(platform::Array& groups, int group, platform::Dictionary record)
    {
        if (!isFilterPosition(groups, group))
            return std::nullopt;
        auto* dictionary = groups[static_cast<std::size_t>(group)].dictionary();
        if (!dictionary)
            return std::nullopt;
        // The subscript creates the key when it is missing, and a value that is not an array is
        // replaced by an empty one. That is why this differs from recordsOfGroup, which gives null
        // in both cases.
        auto& filters = (*dictionary)["filters"];
        if (!filters.array())
            filters = platform::Array {};
        filters.array()->emplace_back(std::move(record));
        return static_cast<int>(filters.array()->size()) - 1;
    }

} // namespace

// Exception groups: consulted per page load, never compiled; every change is written at once.

void FilterManager::writeExceptions()
{
    auto file = fileURL(kExceptionFiltersFileName);
    if (!file)
        return;
    if (auto data = PropertyList::data(m_exceptionCollections))
        (void)platform::writeFileAtomically(*file, *data);
}

// Edits to the exception groups end here. The matcher is cleared so that the next decision does
// not rest on the groups as they were before the edit. Nothing is compiled, because the groups are
// handed to the matcher when a page load is decided.
void FilterManager::exceptionsDidChange()
{
    m_exceptionMatcher.clear();
    scheduleICloudExport();
    writeExceptions();
}

void FilterManager::removeExceptionGroup(int index)
{
    // The whole array is written after an edit, so an edit is given up when loading fails;
    // otherwise the file could be replaced by groups that lack its contents.
    if (!ensureLoaded())
        return;
    if (!isFilterPosition(m_exceptionCollections, index))
        return;
    // Groups after this one move down by one, so positions a caller took before the removal no
    // longer fit.
    m_exceptionCollections.erase(m_exceptionCollections.begin() + index);
    exceptionsDidChange();
}

void FilterManager::replaceExceptionGroup(int index, platform::Dictionary group)
{
    if (!ensureLoaded())
        return;
    if (!isFilterPosition(m_exceptionCollections, index))
        return;
    // The record is stored as given: its "id" and "filters" are not checked, and nothing of the
    // old group is carried over.
    m_exceptionCollections[static_cast<std::size_t>(index)] = std::move(group);
    exceptionsDidChange();
}

void FilterManager::addExceptionGroup(std::string title)
{
    if (!ensureLoaded())
        return;
    m_exceptionCollections.emplace_back(newFilterGroup(std::move(title), true));
    exceptionsDidChange();
}

void FilterManager::moveExceptionGroup(int from, int to)
{
    if (!ensureLoaded())
        return;
    if (moveIntoGap(m_exceptionCollections, from, to))
        exceptionsDidChange();
}

void FilterManager::setExceptionGroupEnabled(int index, bool all, bool on)
{
    if (!ensureLoaded())
        return;
    if (setEnabledFlags(m_exceptionCollections, index, all, on))
        exceptionsDidChange();
}

int FilterManager::exceptionFilterCount(int group) const
{
    ensureLoaded();
    auto* records = recordsOfGroup(m_exceptionCollections, group);
    // Zero stands for an empty group as well as for a position without a group or a group without
    // records.
    return records ? static_cast<int>(records->size()) : 0;
}

// The index comes before the group here, while exceptionFilter and replaceExceptionFilter take the
// group first. Both are ints, so swapped arguments still compile.
void FilterManager::removeExceptionFilter(int index, int group)
{
    if (!ensureLoaded())
        return;
    auto* records = recordsOfGroup(m_exceptionCollections, group);
    if (!records || !isFilterPosition(*records, index))
        return;
    records->erase(records->begin() + index);
    exceptionsDidChange();
}

platform::Dictionary FilterManager::newExceptionFilter(std::optional<std::string> pattern)
{
    // The default applies when no pattern is given; an empty string counts as given and is kept.
    return { { "enabled", true }, { "filter", pattern.value_or(".*") }, { "casesensitive", false }, { "action", 0 } };
}

std::optional<int> FilterManager::addExceptionFilter(std::optional<std::string> pattern, int group)
{
    return addExceptionFilter(newExceptionFilter(std::move(pattern)), group);
}

std::optional<int> FilterManager::addExceptionFilter(platform::Dictionary record, int group)
{
    if (!ensureLoaded())
        return std::nullopt;
    // Without a group there would be nothing to add to, so one is made first and position 0
    // becomes valid. Another position still gives nullopt, but the new group stays. Making the
    // group saves once, and adding the record saves again.
    if (m_exceptionCollections.empty())
        addExceptionGroup(localizedString("MyExceptions"));
    return addExceptionFilterRecord(std::move(record), group);
}

std::optional<int> FilterManager::addExceptionFilterRecord(platform::Dictionary record, int group)
{
    if (!ensureLoaded())
        return std::nullopt;
    // Unlike addExceptionFilter, this makes no group: with no groups it returns nullopt and saves
    // nothing.
    auto position = appendRecord(m_exceptionCollections, group, std::move(record));
    if (position)
        exceptionsDidChange();
    return position;
}

void FilterManager::moveExceptionFilter(int group, int from, int to)
{
    if (!ensureLoaded())
        return;
    auto* records = recordsOfGroup(m_exceptionCollections, group);
    // A record moves within its own group; `from` and `to` follow the gap counting of moveIntoGap.
    if (records && moveIntoGap(*records, from, to))
        exceptionsDidChange();
}

void FilterManager::setExceptionFilterEnabled(int group, int index, bool all, bool on)
{
    if (!ensureLoaded())
        return;
    auto* records = recordsOfGroup(m_exceptionCollections, group);
    if (records && setEnabledFlags(*records, index, all, on))
        exceptionsDidChange();
}

std::optional<platform::Dictionary> FilterManager::exceptionFilter(int group, int index) const
{
    ensureLoaded();
    return recordAt(recordsOfGroup(m_exceptionCollections, group), index);
}

void FilterManager::replaceExceptionFilter(int group, int index, platform::Dictionary record)
{
    if (!ensureLoaded())
        return;
    auto* records = recordsOfGroup(m_exceptionCollections, group);
    if (!records || !isFilterPosition(*records, index))
        return;
    (*records)[static_cast<std::size_t>(index)] = std::move(record);
    exceptionsDidChange();
}

ExceptionDecision FilterManager::exceptionDecisionForURL(std::string_view address)
{
    // The exception groups come with the files' contents, before the groups' records.
    if (!ensureContentsLoaded())
        return ExceptionDecision::none;
    auto decision = m_exceptionMatcher.decisionForURL(m_exceptionCollections, address);
    // The count is compared after the decision, so a page load that leaves it as last written
    // queues no file write. With 2 marks written and 3 now counted, the file is written again.
    if (m_exceptionMatcher.markCount() != m_writtenSlowMarks)
        writeSlowExceptionPatterns();
    return decision;
}

void FilterManager::exceptionDecisionForURL(std::string_view address, std::function<void(ExceptionDecision)> completion)
{
    // The address is copied because the view may not outlive this call. The manager is held
    // weakly, so waiting does not keep it alive; if it is gone by then, the completion is still
    // called, with none.
    whenContentsRead([weak = weakManager(), address = std::string(address), completion = std::move(completion)] {
        auto* manager = lock(weak);
        completion(manager ? manager->exceptionDecisionForURL(address) : ExceptionDecision::none);
    });
}

void FilterManager::writeSlowExceptionPatterns()
{
    // The count is noted before the file is looked up and regardless of the write's result, so the
    // same count is not tried again on the next page load.
    m_writtenSlowMarks = m_exceptionMatcher.markCount();
    auto file = fileURL(ExceptionMatcher::kSlowPatternsFileName);
    if (!file)
        return;
    // The patterns are worked out here, before dispatch, so the queued write carries its own copy
    // and does not reach into the manager.
    m_deviceFileWrites.dispatch([file = *file, patterns = m_exceptionMatcher.slowPatternsFile(m_exceptionCollections)] {
        (void)platform::writePropertyListFile(file, patterns);
    });
}

// Filter groups and lists: each change is saved, stamped and, for a group's records, compiled.

void FilterManager::removeFilterGroup(int index, FilterCollectionKind kind)
{
    if (!ensureLoaded())
        return;
    auto& collections = kind == FilterCollectionKind::groups ? m_customCollections : m_listCollections;
    if (!isFilterPosition(collections, index))
        return;
    // The record is moved out before the erase because `record` and `identifier` point into it and
    // are needed afterwards; `removed` keeps them valid until the method returns.
    auto removed = std::move(collections[static_cast<std::size_t>(index)]);
    collections.erase(collections.begin() + index);
    auto* record = removed.dictionary();
    auto* identifier = record ? platform::find(*record, "id") : nullptr;
    if (identifier && identifier->string()) {
        // A missing "filters" key marks a group whose rules are kept apart, and those have to be
        // dropped separately. A group with the key, even an empty array, has its records inside
        // the removed dictionary.
        if (kind == FilterCollectionKind::groups && !platform::find(*record, "filters"))
            forgetGroupRules(*identifier->string());
        setListFilters(*identifier->string(), std::nullopt);
        removeRuleList(*identifier->string());
    }
    markFiltersChanged();
}

void FilterManager::moveFilterGroup(int from, int to)
{
    if (ensureLoaded() && moveIntoGap(m_customCollections, from, to))
        markFiltersChanged();
}

void FilterManager::moveFilterList(const std::vector<std::string>& urls)
{
    if (!ensureLoaded())
        return;
    platform::Array reordered;
    for (auto& url : urls) {
        for (auto& list : m_listCollections) {
            auto* record = list.dictionary();
            auto* address = record ? platform::find(*record, "url") : nullptr;
            // The list is copied, not moved, so that m_listCollections is still whole if the new
            // order is refused below. A list without a string url is never picked.
            if (address && address->string() && *address->string() == url)
                reordered.push_back(list);
        }
    }
    // A url that names no list adds nothing, so a short result means the order does not cover the
    // lists: for lists A, B and C, the urls C and A give 2 against 3, and the order stays as it
    // was.
    if (reordered.size() != m_listCollections.size())
        return;
    m_listCollections = std::move(reordered);
    markFiltersChanged();
}

void FilterManager::setCollectionEnabled(int index, bool all, bool on, FilterCollectionKind kind)
{
    if (!ensureLoaded())
        return;
    setEnabledFlags(kind == FilterCollectionKind::groups ? m_customCollections : m_listCollections, index, all, on);
    markFiltersChanged();
}

void FilterManager::replaceFilterGroup(int index, platform::Dictionary group)
{
    if (!ensureLoaded() || !isFilterPosition(m_customCollections, index))
        return;
    auto& current = m_customCollections[static_cast<std::size_t>(index)];
    // The editor of a group gives back its record as it got it, without the rules the group keeps
    // apart, or without the records a list of the groups showed it before they were read: they
    // stay with it. A record with records of its own, or of another group, replaces them.
    if (auto* record = current.dictionary()) {
        auto* identifier = platform::find(*record, "id");
        auto* newIdentifier = platform::find(group, "id");
        // An empty "filters" array in the new record counts as records of its own, so it clears
        // the group. If the current group has id X and 3 records, a new record with id X and no
        // "filters" key takes over those 3.
        bool isSameGroup = !platform::find(group, "filters") && identifier && newIdentifier && *newIdentifier == *identifier;
        if (keptRulesOfGroup(*record) && !isSameGroup)
            forgetGroupRules(identifier->stringValue());
        else if (auto* records = platform::find(*record, "filters"); records && isSameGroup)
            group.insert_or_assign("filters", std::move(*records));
    }
    // This comes last because `record`, `identifier` and `records` point into `current`, and the
    // assignment ends their validity.
    current = std::move(group);
    markFiltersChanged();
}

void FilterManager::replaceFilterList(int index, platform::Dictionary list)
{
    if (!ensureLoaded() || !isFilterPosition(m_listCollections, index))
        return;
    // Nothing is carried over from the old list, unlike in replaceFilterGroup.
    m_listCollections[static_cast<std::size_t>(index)] = std::move(list);
    markFiltersChanged();
}

void FilterManager::addFilterGroup(std::string title)
{
    if (!ensureLoaded())
        return;
    m_customCollections.emplace_back(newFilterGroup(std::move(title), false));
    markFiltersChanged();
}

// This does not load anything, so callers run ensureLoaded first. It gives null for a group
// without a "filters" array, which is why the editing methods deal with kept-apart rules before
// asking for records.
platform::Array* FilterManager::groupRecords(int group) { return recordsOfGroup(m_customCollections, group); }

void FilterManager::groupRecordsDidChange(int group)
{
    // The position and the dictionary are not checked here. Call this after groupRecords or
    // appendRecord has succeeded for the same group, which proves both.
    compileCollection(*m_customCollections[static_cast<std::size_t>(group)].dictionary());
    markFiltersChanged();
}

// A group that keeps its rules apart is edited by GroupRuleEdits: the edit is checked against the
// group's count and entered here, and made on a copy of its rules off the main loop. When its rule
// file does not read, the edit is given up: it would lose the rules it could not read.

void FilterManager::removeCustomFilter(int index, int group)
{
    if (!ensureLoaded())
        return;
    if (auto* kept = keptRulesOfGroupAt(group)) {
        // A position outside the count is dropped silently, and the method returns either way,
        // since such a group has no records to fall back on.
        if (isKeptRulePosition(kept->count, index))
            editGroupRules(group, GroupRuleEdits::RemoveRule { index });
        return;
    }
    auto* records = groupRecords(group);
    if (!records || !isFilterPosition(*records, index))
        return;
    records->erase(records->begin() + index);
    groupRecordsDidChange(group);
}

std::optional<platform::Dictionary> FilterManager::customFilter(int index, int group) const
{
    ensureLoaded();
    if (keptRulesOfGroupAt(group)) {
        // The record is built from the rule for the caller; a position without a rule gives
        // nullopt, as recordAt does for the other groups.
        auto rule = ruleOfGroupAt(group, index);
        return rule ? std::optional(rule->record()) : std::nullopt;
    }
    return recordAt(recordsOfGroup(m_customCollections, group), index);
}

void FilterManager::setCustomFilterEnabled(int group, int index, bool all, bool on)
{
    if (!ensureLoaded())
        return;
    if (auto* kept = keptRulesOfGroupAt(group)) {
        // `all` is tested first because the index means nothing then and may be out of range.
        if (all)
            editGroupRules(group, GroupRuleEdits::SwitchAll { on });
        else if (isKeptRulePosition(kept->count, index))
            editGroupRules(group, GroupRuleEdits::SwitchRule { index, on });
        return;
    }
    auto* records = groupRecords(group);
    if (records && setEnabledFlags(*records, index, all, on))
        groupRecordsDidChange(group);
}

void FilterManager::replaceCustomFilter(platform::Dictionary record, int index, int group)
{
    if (!ensureLoaded())
        return;
    // Done before the branch, so the rule and the record are both made from the same cleaned form.
    record = removeEmptyDomains(std::move(record));
    if (auto* kept = keptRulesOfGroupAt(group)) {
        // The position is checked before anything else, so that a wrong one cannot turn the group
        // over to keeping records.
        if (!isKeptRulePosition(kept->count, index))
            return;
        if (auto rule = FilterRule::fromExactRecord(record)) {
            editGroupRules(group, GroupRuleEdits::ReplaceRule { index, std::move(*rule) });
            return;
        }
        // A record its rule would not keep whole: the group keeps its records from now on.
        if (!keepRecordsOfGroupAt(group))
            return;
    }
    // Looked up after keepRecordsOfGroupAt, because the group had no records to point to before
    // it. `record` is still whole here, as fromExactRecord did not take it over.
    auto* records = groupRecords(group);
    if (!records || !isFilterPosition(*records, index))
        return;
    (*records)[static_cast<std::size_t>(index)] = std::move(record);
    groupRecordsDidChange(group);
}

std::optional<int> FilterManager::addCustomFilter(std::optional<std::string> pattern, int group)
{
    platform::Dictionary record { { "enabled", true }, { "filter", pattern.value_or("filter-rule") },
        { "casesensitive", false }, { "action", 0 }, { "cssselector", "" }, { "loadtype", 0 },
        { "domains", platform::Array {} }, { "domaintype", 0 } };
    // The first nine keys, positions 0 to 8, start as true and the rest as false, so the order of
    // kFilterParamKeys decides the defaults. emplace leaves a key already set above as it is.
    for (std::size_t position = 0; position < kFilterParamKeys.size(); ++position)
        record.emplace(std::string(kFilterParamKeys[position]), position < 9);
    return addCustomFilterRecord(std::move(record), group);
}

std::optional<int> FilterManager::addCustomFilterRecord(platform::Dictionary record, int group)
{
    if (!ensureLoaded())
        return std::nullopt;
    if (m_customCollections.empty())
        addFilterGroup(localizedString("MyFilters"));
    record = removeEmptyDomains(std::move(record));
    if (auto* kept = keptRulesOfGroupAt(group)) {
        if (auto rule = FilterRule::fromExactRecord(record)) {
            // Read before the edit is entered, which may change the count. The rule goes after the
            // last one, so with 5 rules its position is 5. It is returned without waiting for the
            // edit to be made.
            auto position = static_cast<int>(kept->count);
            editGroupRules(group, GroupRuleEdits::AppendRule { std::move(*rule) });
            return position;
        }
        // When the group cannot be turned over to records, the new one is not added and the caller
        // gets nullopt instead of a position.
        if (!keepRecordsOfGroupAt(group))
            return std::nullopt;
    }
    auto position = appendRecord(m_customCollections, group, std::move(record));
    if (position)
        groupRecordsDidChange(group);
    return position;
}

void FilterManager::moveCustomFilter(int group, int from, int to)
{
    if (!ensureLoaded())
        return;
    if (auto* kept = keptRulesOfGroupAt(group)) {
        auto count = static_cast<int>(kept->count);
        // The same bounds as in moveIntoGap: with 4 rules `from` goes up to 3 and `to` up to 4.
        // Both are passed on unadjusted, so `to` is still counted before the removal.
        if (from >= 0 && from < count && to >= 0 && to <= count)
            editGroupRules(group, GroupRuleEdits::MoveRule { from, to });
        return;
    }
    auto* records = groupRecords(group);
    if (records && moveIntoGap(*records, from, to))
        groupRecordsDidChange(group);
}

} // namespace vu
