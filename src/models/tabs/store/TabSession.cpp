/*
 * Keeps the windows' tab records in memory, by window key, then pane key, then a "tabs" list, and
 * writes them to one sessions file after a delay; named groups have lists and a save timer of
 * their own. Most list edits pass through editTabList, which takes the list out, runs the edit and
 * starts the matching timer. m_writerEdits records the edits made since the last hand-over, so
 * that the worker can repeat them on its own copy. startSaveTimer drops that record, so a change
 * that is not recorded again makes the next save hand over the sessions whole.
 */
#include "models/tabs/store/TabSession.h"

#include "foundation/collections/MoveElement.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "models/tabs/store/SessionTab.h"
#include "models/tabs/store/TabRecords.h"
#include "users/DictionaryReaders.h"

#include <cstdio>
#include <fmt/core.h>
#include <system_error>

namespace vu {

namespace {

    std::optional<std::filesystem::path> prepareSessionFolder(const std::optional<std::filesystem::path>& userFolder)
    {
        if (!userFolder)
            return std::nullopt;
        auto folder = *userFolder / TabSession::kFolderName;
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        // What saves killed in the middle left behind.
        platform::removeStaleTemporaryFiles(folder);
        return folder;
    }

    std::string sessionKey(TabSession::OptionalId windowSessionId)
    {
        return std::string(windowSessionId.value_or(TabSession::kUnknownSessionId));
    }

    std::string browserKey(TabSession::OptionalId browserId)
    {
        return std::string(browserId.value_or(TabSession::kMainBrowserId));
    }

    // A writing operation on a pane without id stores under the main pane, and says so.
    std::string writingBrowserKey(TabSession::OptionalId browserId)
    {
        if (!browserId) {
            fmt::print(stdout, "browserId == nil!!!!!!!!!!\n");
            std::fflush(stdout);
        }
        return browserKey(browserId);
    }

    bool isPrivateRecord(const platform::Dictionary& record) { return dictionaryBool("private", record); }

    // Takes the private records out of a list; their ids go to `closed`.
    bool removePrivateRecords(platform::Array& list, std::vector<std::string>& closed)
    {
        // std::erase_if asks the predicate once for each element, so each removed record adds one
        // id. A private record without an id adds an empty text.
        auto removed = std::erase_if(list, [&](const platform::Value& value) {
            auto* record = value.dictionary();
            if (!record || !isPrivateRecord(*record))
                return false;
            closed.emplace_back(tabId(*record));
            return true;
        });
        return removed > 0;
    }

    platform::Array* mutableTabList(platform::Dictionary& record)
    {
        // Unlike tabList this gives a list that can be changed in place. The isRecords check is
        // what lets the edits below dereference an element's dictionary() without a test of their
        // own.
        auto entry = record.find("tabs");
        if (entry == record.end() || !isRecords(entry->second))
            return nullptr;
        return entry->second.array();
    }

    using PlacedRecords = std::vector<std::pair<std::size_t, platform::Value>>;

    // Puts each record at its position of a list as long as the one it was made for.
    TabSession::TabListEdit placingRecords(PlacedRecords records)
    {
        // The records are held by value, since the edit may run later on the worker. With {(1, r)}
        // and a list of three, position 1 is replaced and 0 and 2 stay; a position past the end is
        // skipped.
        return [records = std::move(records)](platform::Array& list) {
            for (const auto& [index, record] : records) {
                if (index < list.size())
                    list[index] = record;
            }
            return true;
        };
    }

} // namespace

// MARK: - Start

TabSession::TabSession(User* user, std::optional<std::filesystem::path> userFolder)
    : m_user(user)
    , m_files(prepareSessionFolder(userFolder))
    , m_anchor(std::make_shared<TabSession*>(this))
{
    if (sessionFolder())
        m_sessionsWriter.emplace(*sessionFolder() / kSessionsFileName);
    loadSessions();
    loadGroups();
}

TabSession::~TabSession() { m_anchor.reset(); }

std::optional<platform::Value> TabSession::readStoreFile(std::string_view name) const
{
    if (!sessionFolder())
        return std::nullopt;
    auto file = *sessionFolder() / name;
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    auto value = platform::readPropertyListFile(file);
    if (!value) {
        keepStoreFileAside(name);
        return std::nullopt;
    }
    return std::move(*value);
}

void TabSession::keepStoreFileAside(std::string_view name) const
{
    if (sessionFolder())
        keepUnreadableFileAside(*sessionFolder() / name, "Tabs");
}

void TabSession::loadSessions()
{
    m_sessions.clear();
    forgetRecordedChanges();
    if (auto stored = readStoreFile(kSessionsFileName)) {
        if (auto* windows = stored->dictionary()) {
            // Entries of the wrong type count as missing; the others stay.
            for (auto window = windows->begin(); window != windows->end();) {
                auto* panes = window->second.dictionary();
                if (!panes) {
                    window = windows->erase(window);
                    continue;
                }
                std::erase_if(*panes, [](const auto& pane) { return !pane.second.isDictionary(); });
                ++window;
            }
            m_sessions = std::move(*windows);
        } else {
            // The file parsed but its top level is no dictionary, so it is kept aside like an
            // unreadable one, before a later save can write over it.
            keepStoreFileAside(kSessionsFileName);
        }
    }
    if (m_sessions.empty())
        migrateLegacySession();
}

void TabSession::flushStore()
{
    if (m_groupsSaveTimer)
        saveGroups();
    if (!m_saveTimer) {
        if (m_sessionsWriter)
            m_sessionsWriter->flush();
        return;
    }
    m_saveTimer.reset();
    if (m_sessionsWriter) {
        // Lent to the writer rather than copied: the map of a thousand tabs is large. The writer
        // keeps no copy of it, so the next save hands it the sessions whole.
        platform::Value sessions(std::move(m_sessions));
        m_sessionsWriter->writeNow(sessions);
        // m_sessions is moved-from until this line, so nothing that reads the sessions may run
        // between the two moves.
        m_sessions = std::move(*sessions.dictionary());
        m_writerEdits.reset();
    }
    startTidyUpTimer();
}

// MARK: - Timers and writing

void TabSession::startSaveTimer()
{
    // Dropped before the early return: a change that comes through here and records no edit
    // afterwards makes the next hand-over a whole copy, also while a timer is already running.
    m_writerEdits.reset();
    if (m_saveTimer)
        return;
    // The delay counts from the first change and is not started over, so a stream of changes
    // cannot put the save off for good.
    m_saveTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kSaveDelay), [this] { writeSessionsFile(); });
}

void TabSession::scheduleGroupsSave()
{
    if (m_groupsSaveTimer)
        return;
    m_groupsSaveTimer
        = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kSaveDelay), [this] { saveGroups(); });
}

void TabSession::writeSessionsFile()
{
    // The timer is kept in a local while its own callback runs, and the member is left empty so
    // that a later change starts a new one.
    auto timer = std::move(m_saveTimer);
    // Encoding and syncing the file of thousands of tabs took milliseconds of the main loop
    // after every switch: the worker writes it, from a copy of its own that it is handed
    // whole, or from the records replaced since.
    if (m_sessionsWriter)
        handOverSessions();
    startTidyUpTimer();
}

void TabSession::handOverSessions()
{
    // The record of edits has three states: none means the writer needs the whole map, an empty
    // list means nothing was recorded since the last hand-over, and a filled list is repeated in
    // order. An empty list is left behind in each case, because the writer is up to date after
    // this call.
    auto edits = std::exchange(m_writerEdits, std::vector<PropertyListFileWriter::Edit> {});
    if (!edits) {
        m_sessionsWriter->write(platform::Value(m_sessions));
        return;
    }
    if (edits->empty())
        return;
    m_sessionsWriter->edit([edits = std::move(*edits)](platform::Value& sessions) {
        for (const auto& change : edits)
            change(sessions);
    });
}

// Runs an edit on a pane's own list here and, where possible, queues the same change for the
// worker's copy. `replay` gives the edit to queue; it is separate because an edit such as that of
// saveTabs refers to live tabs and to locals of its caller.
void TabSession::editOwnTabs(OptionalId windowSessionId, OptionalId browserId, bool silent, const TabListEdit& edit,
    const std::function<std::optional<TabListEdit>()>& replay)
{
    auto windowKey = sessionKey(windowSessionId);
    auto browser = browserKey(browserId);
    auto* pane = record(windowKey, browser);
    // A list that is not there yet is made by the edit: the writer gets the sessions whole.
    bool hadList = pane && mutableTabList(*pane);
    // Taken out before the edit, because startSaveTimer inside editTabList drops what the member
    // holds. The local is put back with the new edit added, or let go, which makes the next save
    // whole.
    auto edits = std::exchange(m_writerEdits, std::nullopt);
    editTabList(windowSessionId, browserId, "", silent, edit);
    // `replay` is asked after the edit has run, since the records saveTabs answers with are
    // gathered by the edit itself.
    auto again = hadList && edits ? replay() : std::nullopt;
    if (again)
        editOnTheWriter(std::move(edits), std::move(windowKey), std::move(browser), std::move(*again));
}

void TabSession::editOnTheWriter(std::optional<std::vector<PropertyListFileWriter::Edit>> edits, std::string windowKey,
    std::string browserKey, TabListEdit again)
{
    if (!edits)
        return;
    // The closure owns its keys and looks the pane up again when it runs: a pointer found in
    // m_sessions would lead into this object's map, not the writer's copy. If the pane or its list
    // is not there, the edit does nothing.
    edits->push_back([windowKey = std::move(windowKey), browserKey = std::move(browserKey), again = std::move(again)](
                         platform::Value& sessions) {
        auto* window = sessions.dictionary() ? dictionaryEntry(*sessions.dictionary(), windowKey) : nullptr;
        auto* pane = window ? dictionaryEntry(*window, browserKey) : nullptr;
        if (auto* list = pane ? mutableTabList(*pane) : nullptr)
            again(*list);
    });
    m_writerEdits = std::move(edits);
}

void TabSession::startTidyUpTimer()
{
    if (m_tidyUpTimer)
        return;
    m_tidyUpTimer
        = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kTidyUpDelay), [this] { tidyUp(); });
}

void TabSession::postTabsWereClosed(const std::vector<std::string>& ids) const
{
    platform::Array texts(ids.begin(), ids.end());
    platform::NotificationCenter::defaultCenter().post(
        kTabsWereClosedNotification, {}, { { std::string(kTabIdsKey), std::move(texts) } });
}

// MARK: - Window sessions

const platform::Dictionary* TabSession::record(OptionalId windowSessionId, OptionalId browserId) const
{
    auto* window = dictionaryEntry(m_sessions, sessionKey(windowSessionId));
    return window ? dictionaryEntry(*window, browserKey(browserId)) : nullptr;
}

platform::Dictionary* TabSession::record(OptionalId windowSessionId, OptionalId browserId)
{
    auto* window = dictionaryEntry(m_sessions, sessionKey(windowSessionId));
    return window ? dictionaryEntry(*window, browserKey(browserId)) : nullptr;
}

std::string TabSession::shownGroup(OptionalId windowSessionId, OptionalId browserId) const
{
    auto* pane = record(windowSessionId, browserId);
    auto group = pane ? textEntry(*pane, "group") : std::string_view();
    // A pane whose group was deleted shows its own tabs, so none of them is lost to the group.
    if (group.empty() || !groupIndex(group))
        return {};
    return std::string(group);
}

void TabSession::removeSession(OptionalId windowSessionId, OptionalId browserId)
{
    // Here a missing window id does not fall back to the shared key, so the record of windows
    // without an id is left alone.
    if (!windowSessionId)
        return;
    if (browserId) {
        if (auto* window = dictionaryEntry(m_sessions, *windowSessionId))
            window->erase(std::string(*browserId));
    } else {
        m_sessions.erase(std::string(*windowSessionId));
    }
    forgetSavedOwnLists();
    startSaveTimer();
}

std::optional<std::vector<std::string>> TabSession::browserIds(OptionalId windowSessionId)
{
    std::vector<std::string> ids;
    if (auto* window = dictionaryEntry(m_sessions, sessionKey(windowSessionId))) {
        // A window has at most two panes; more come from somewhere else and are dropped.
        while (window->size() > 2) {
            window->erase(std::prev(window->end()));
            forgetRecordedChanges();
        }
        for (const auto& [id, pane] : *window)
            ids.push_back(id);
    } else if (auto* legacy = dictionaryEntry(m_sessions, kLegacySessionId)) {
        for (auto id : { kMainBrowserId, kTwinBrowserId }) {
            if (dictionaryEntry(*legacy, id))
                ids.emplace_back(id);
        }
    }
    if (ids.empty())
        return std::nullopt;
    return ids;
}

// Returns a copy of the pane's record. With adoptLegacy, a missing or empty record is answered
// from the legacy session instead, and that takes the legacy pane away: a first such call gets the
// main pane, a second the twin, a third nothing.
platform::Dictionary TabSession::session(OptionalId windowSessionId, OptionalId browserId, bool adoptLegacy)
{
    auto* pane = record(windowSessionId, browserId);
    if (pane && (!pane->empty() || !adoptLegacy))
        return *pane;
    if (!adoptLegacy)
        return {};
    auto* legacy = dictionaryEntry(m_sessions, kLegacySessionId);
    if (!legacy)
        return {};
    // The first pane that restores takes the main pane's tabs, the second the twin's. The pane
    // stores them under its own ids with its next save.
    platform::Dictionary adopted;
    forgetRecordedChanges();
    for (auto id : { kMainBrowserId, kTwinBrowserId }) {
        if (auto* converted = dictionaryEntry(*legacy, id)) {
            adopted = std::move(*converted);
            legacy->erase(std::string(id));
            break;
        }
    }
    if (!dictionaryEntry(*legacy, kMainBrowserId) && !dictionaryEntry(*legacy, kTwinBrowserId))
        m_sessions.erase(std::string(kLegacySessionId));
    return adopted;
}

void TabSession::setSessionGroup(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId)
{
    auto browser = writingBrowserKey(browserId);
    // Makes the window and the pane when needed and sets just the group. The pane's own "tabs"
    // stay stored and are shown again once the group is emptied or deleted.
    auto& window = makeDictionaryEntry(m_sessions, sessionKey(windowSessionId));
    makeDictionaryEntry(window, browser).insert_or_assign("group", std::string(groupId));
    startSaveTimer();
}

std::optional<platform::Array> TabSession::tabs(
    OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool ownTabsOnly, bool withStates)
{
    // A missing group, or one without a list, gives nothing, while a pane without tabs of its own
    // gives an empty array further down.
    if (!groupId.empty()) {
        auto index = groupIndex(groupId);
        if (!index)
            return std::nullopt;
        auto* list = tabList(*m_tabGroups[*index].dictionary());
        if (!list)
            return std::nullopt;
        return withStates ? addSavedStates(*list) : *list;
    }
    auto pane = session(windowSessionId, browserId, true);
    auto group = textEntry(pane, "group");
    // The call goes one level deep, because a named group takes the branch above. `group` is a
    // view into the local `pane`, which outlives the call.
    if (!ownTabsOnly && !group.empty() && groupIndex(group))
        return tabs(windowSessionId, browserId, group, false, withStates);
    platform::Array list;
    // Moved out of the local copy that session() returned, so the stored list is untouched.
    if (auto* own = mutableTabList(pane))
        list = std::move(*own);
    if (withStates)
        return addSavedStates(std::move(list)).value_or(platform::Array {});
    return list;
}

void TabSession::addTab(OptionalId windowSessionId, OptionalId browserId, SessionTab& tab, bool silent)
{
    auto group = shownGroup(windowSessionId, browserId);
    // Appending shifts no position, so editTabList is called directly and the notes of the last
    // whole save are kept.
    editTabList(windowSessionId, browserId, group, silent, [record = tab.sessionDictionary()](platform::Array& list) {
        list.emplace_back(record);
        return true;
    });
    if (!silent)
        scheduleGroupChangeNotification(group, windowSessionId, browserId);
    scheduleSharedTabsExport();
    saveTabState(tab);
}

// Stores the pane's whole list while making as few records anew as it can. For each position it
// tries the note from the last save (isStillSaved), then a comparison with the stored record
// (hasSessionDictionary), and last a new record. With stored tabs A, B, C and a change in B alone,
// A and C keep their records and B gets a new one. Notes are kept for a pane's own list; for a
// named group the first check is skipped.
void TabSession::saveTabs(OptionalId windowSessionId, OptionalId browserId, std::span<SessionTab* const> tabs)
{
    auto group = shownGroup(windowSessionId, browserId);
    // What the last whole save of the pane's own list stored; a named group is every pane's, and
    // its records are compared.
    std::optional<std::vector<SavedOwnTab>> saved;
    auto savedKey = std::pair(sessionKey(windowSessionId), browserKey(browserId));
    if (group.empty()) {
        saved.emplace();
        if (auto found = m_savedOwnLists.find(savedKey); found != m_savedOwnLists.end())
            saved = std::move(found->second);
    }
    std::vector<SavedOwnTab> nowSaved;
    auto remember = [&](SessionTab& tab, std::pair<const std::string, WrittenTab>& written) {
        if (!saved)
            return;
        // A tab without a revision gets an empty note rather than none, so that the notes stay
        // aligned with the positions. An empty note matches no tab in isStillSaved.
        auto revision = tab.recordRevision();
        nowSaved.push_back(revision ? SavedOwnTab { &tab, *revision, &written } : SavedOwnTab {});
    };
    // The records made anew, by position, when the list kept its length: the writer's copy
    // takes those and keeps the others.
    std::optional<PlacedRecords> fresh;
    auto save = [&](platform::Array& list) {
        // Placing by position fits the writer's copy when both lists are equally long. With three
        // stored records and four tabs, `fresh` stays unset and the next save is whole.
        if (list.size() == tabs.size())
            fresh.emplace();
        platform::Array records;
        records.reserve(tabs.size());
        nowSaved.reserve(saved ? tabs.size() : 0);
        for (std::size_t index = 0; index < tabs.size(); ++index) {
            auto& tab = *tabs[index];
            // A stored record that is the tab's stays; only the others are made anew.
            auto* stored = index < list.size() ? list[index].dictionary() : nullptr;
            auto* before = saved && index < saved->size() ? &(*saved)[index] : nullptr;
            if (stored && before && isStillSaved(*before, tab, *stored)) {
                saveChangedTabFiles(tab, *stored, before->written->second);
                nowSaved.push_back(*before);
                records.push_back(std::move(list[index]));
                continue;
            }
            // Reached when there is no note or it no longer holds. The record may still say the
            // same, and then it is kept and noted again.
            if (stored && tab.hasSessionDictionary(*stored)) {
                remember(tab, saveChangedTabFiles(tab, *stored));
                records.push_back(std::move(list[index]));
                continue;
            }
            auto record = tab.sessionDictionary();
            remember(tab, saveChangedTabFiles(tab, record));
            if (fresh)
                fresh->emplace_back(index, record);
            records.emplace_back(std::move(record));
        }
        list = std::move(records);
        return true;
    };
    if (!group.empty()) {
        editTabList(windowSessionId, browserId, group, true, save);
    } else {
        editOwnTabs(windowSessionId, browserId, true, save, [&]() -> std::optional<TabListEdit> {
            if (!fresh)
                return std::nullopt;
            return placingRecords(std::move(*fresh));
        });
        m_savedOwnLists.insert_or_assign(std::move(savedKey), std::move(nowSaved));
    }
    scheduleSharedTabsExport();
}

bool TabSession::isStillSaved(const SavedOwnTab& saved, const SessionTab& tab, const platform::Dictionary& stored)
{
    // The tab is compared first: an empty note has no `written` to follow, and this return keeps
    // the code below from reading it.
    if (saved.tab != &tab || tab.recordRevision() != saved.recordRevision)
        return false;
    // Moves, closes and the active and pinned flags change the stored records without the tab.
    return tabId(stored) == saved.written->first && tab.hasSessionFlags(stored);
}

// For callers that know which positions changed, so that the other tabs need not be asked for
// records. replaceRecordsInStep handles the plain case of a pane's own list; when it returns false
// it has stored nothing, and the work starts over here.
void TabSession::saveTabs(OptionalId windowSessionId, OptionalId browserId, std::span<SessionTab* const> tabs,
    std::span<const std::size_t> changed)
{
    auto group = shownGroup(windowSessionId, browserId);
    if (group.empty() && replaceRecordsInStep(windowSessionId, browserId, tabs, changed)) {
        scheduleSharedTabsExport();
        return;
    }
    auto isChanged = [changed](std::size_t index) { return std::ranges::find(changed, index) != changed.end(); };
    auto freshRecord = [this](SessionTab& tab) {
        auto record = tab.sessionDictionary();
        saveChangedTabFiles(tab, record);
        return platform::Value(std::move(record));
    };
    editTabList(windowSessionId, browserId, group, true, [&](platform::Array& list) {
        // The equal length is tested first, so an index inside the list is also inside `tabs`.
        // Positions that are not in `changed` are kept without being compared.
        bool inStep = list.size() == tabs.size() && std::ranges::all_of(changed, [&](std::size_t index) {
            auto* stored = index < list.size() ? list[index].dictionary() : nullptr;
            return stored && tabId(*stored) == tabs[index]->id();
        });
        if (inStep) {
            for (auto index : changed)
                list[index] = freshRecord(*tabs[index]);
            return true;
        }
        // A tab opened beside the active one, or one closed, puts the stored list out of step
        // with the pane's: the records of the unchanged tabs are found again by their ids, so
        // only the tabs that are new to the store are asked for theirs.
        std::unordered_map<std::string_view, std::size_t> storedById;
        storedById.reserve(list.size());
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (auto* stored = list[index].dictionary())
                storedById.try_emplace(tabId(*stored), index);
        }
        // A stored record is moved out when a tab takes it, so it is given out once; a second tab
        // with the same id gets a fresh one.
        std::vector<bool> taken(list.size(), false);
        platform::Array records;
        records.reserve(tabs.size());
        // With a, b, c stored and a, x, b, c open, and `changed` holding 1, the records of a, b
        // and c are found by id and moved, and x gets a fresh one. Had b been closed instead, no
        // tab would ask for its record and it would go with the old list.
        for (std::size_t index = 0; index < tabs.size(); ++index) {
            auto found = isChanged(index) ? storedById.end() : storedById.find(tabs[index]->id());
            if (found == storedById.end() || taken[found->second]) {
                records.push_back(freshRecord(*tabs[index]));
                continue;
            }
            taken[found->second] = true;
            records.push_back(std::move(list[found->second]));
        }
        list = std::move(records);
        return true;
    });
    scheduleSharedTabsExport();
}

// Replaces the changed records directly in the stored list, without editTabList, so that the
// worker can be given just those. Of a thousand tabs with one changed, one record is made and one
// copied.
bool TabSession::replaceRecordsInStep(OptionalId windowSessionId, OptionalId browserId,
    std::span<SessionTab* const> tabs, std::span<const std::size_t> changed)
{
    auto windowKey = sessionKey(windowSessionId);
    auto browser = writingBrowserKey(browserId);
    auto* window = dictionaryEntry(m_sessions, windowKey);
    auto* pane = window ? dictionaryEntry(*window, browser) : nullptr;
    auto* list = pane ? mutableTabList(*pane) : nullptr;
    if (!list || list->size() != tabs.size())
        return false;
    bool inStep = std::ranges::all_of(changed, [&](std::size_t index) {
        auto* stored = index < list->size() ? (*list)[index].dictionary() : nullptr;
        return stored && tabId(*stored) == tabs[index]->id();
    });
    if (!inStep)
        return false;
    PlacedRecords records;
    for (auto index : changed) {
        auto record = tabs[index]->sessionDictionary();
        saveChangedTabFiles(*tabs[index], record);
        // A tab that reports a change its record does not show (a restored page that loaded
        // again) leaves the sessions as they are stored.
        if (auto* stored = (*list)[index].dictionary(); stored && *stored == record)
            continue;
        (*list)[index] = std::move(record);
        records.emplace_back(index, (*list)[index]);
    }
    // The list is in step, so this counts as done, and no save is started.
    if (records.empty())
        return true;
    // Taken out before startSaveTimer, which would drop them, and handed back with this edit
    // added.
    auto edits = std::exchange(m_writerEdits, std::nullopt);
    startSaveTimer();
    editOnTheWriter(std::move(edits), std::move(windowKey), std::move(browser), placingRecords(std::move(records)));
    return true;
}

void TabSession::closePrivateTabs()
{
    std::vector<std::string> closed;
    bool sessionsChanged = false;
    for (auto& [windowId, window] : m_sessions) {
        auto* panes = window.dictionary();
        if (!panes)
            continue;
        for (auto& [browserId, pane] : *panes) {
            auto* record = pane.dictionary();
            auto* list = record ? mutableTabList(*record) : nullptr;
            if (list && removePrivateRecords(*list, closed))
                sessionsChanged = true;
        }
    }
    // Private tabs put into a named group close with the others.
    bool groupsChanged = false;
    for (auto& group : m_tabGroups) {
        auto* record = group.dictionary();
        auto* list = record ? mutableTabList(*record) : nullptr;
        if (list && removePrivateRecords(*list, closed))
            groupsChanged = true;
    }
    // Removing records shifts the positions by which the notes of the last whole save are matched,
    // so the notes are forgotten before the save is scheduled.
    if (sessionsChanged) {
        forgetSavedOwnLists();
        startSaveTimer();
    }
    // Private tabs leave the groups' file at once.
    if (groupsChanged)
        saveGroups();
    postTabsWereClosed(closed);
}

// Empties the sessions of all windows. The lists of named groups stay, and their tabs are not
// gathered for the notification.
void TabSession::closeAllTabs()
{
    std::vector<std::string> closed;
    for (const auto& [windowId, window] : m_sessions) {
        auto* panes = window.dictionary();
        if (!panes)
            continue;
        for (const auto& [browserId, pane] : *panes) {
            auto* record = pane.dictionary();
            auto* list = record ? tabList(*record) : nullptr;
            if (!list)
                continue;
            // Copied as text, because tabId gives a view into records that the clear below
            // destroys. tabList has checked that each element is a dictionary.
            for (const auto& tab : *list)
                closed.emplace_back(tabId(*tab.dictionary()));
        }
    }
    m_sessions.clear();
    forgetSavedOwnLists();
    m_closedAllTabs = true;
    // A reset or the end of a guest session must reach the disk even when no pane saves again.
    startSaveTimer();
    postTabsWereClosed(closed);
}

// MARK: - Tab-list edits

void TabSession::editTabs(
    OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent, const TabListEdit& edit)
{
    // An edit may change a record in place, or put another in under a tab's id.
    forgetSavedOwnLists();
    editTabList(windowSessionId, browserId, groupId, silent, edit);
}

// Runs one edit on a pane's own list, or on a named group's when groupId is not empty, and
// schedules the matching save if the edit returns true. An edit that returns false must leave the
// list as it was, because the list is then put back without a save. While the edit runs the stored
// list is moved-from, so it must work on its argument alone.
void TabSession::editTabList(
    OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent, const TabListEdit& edit)
{
    // The list is taken out of its record for the edit and put back, never copied.
    auto apply = [&edit](platform::Dictionary* record) -> std::optional<platform::Array> {
        platform::Array* stored = record ? mutableTabList(*record) : nullptr;
        platform::Array list;
        if (stored)
            list = std::move(*stored);
        if (edit(list))
            return list;
        if (stored)
            *stored = std::move(list);
        return std::nullopt;
    };

    if (groupId.empty()) {
        auto key = sessionKey(windowSessionId);
        auto browser = writingBrowserKey(browserId);
        auto* window = dictionaryEntry(m_sessions, key);
        // Looked up without making anything, so an edit that returns false leaves no empty window
        // or pane behind.
        auto changed = apply(window ? dictionaryEntry(*window, browser) : nullptr);
        if (!changed)
            return;
        auto& pane = makeDictionaryEntry(makeDictionaryEntry(m_sessions, key), browser);
        pane.insert_or_assign("tabs", std::move(*changed));
        startSaveTimer();
        return;
    }

    auto index = groupIndex(groupId);
    // An edit for a group that is not there is dropped; it does not fall back to the pane's own
    // tabs.
    if (!index)
        return;
    auto& group = *m_tabGroups[*index].dictionary();
    auto changed = apply(&group);
    if (!changed)
        return;
    group.insert_or_assign("tabs", std::move(*changed));
    scheduleGroupsSave();
    if (!silent)
        scheduleGroupChangeNotification(groupId, windowSessionId, browserId);
}

void TabSession::appendTab(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent,
    platform::Dictionary record)
{
    // The record is moved in, which works because the edit runs once; it could not be repeated on
    // the worker.
    editTabs(windowSessionId, browserId, groupId, silent, [&record](platform::Array& list) {
        list.emplace_back(std::move(record));
        return true;
    });
}

// With `index` the tab there is closed, pinned or not; otherwise all unpinned tabs but the one at
// `keep` go. Of five tabs with 0 pinned and `keep` 3, tabs 0 and 3 stay.
void TabSession::removeTabs(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent,
    std::optional<int> index, std::optional<int> keep)
{
    editTabList(windowSessionId, browserId, groupId, silent, [index, keep](platform::Array& list) {
        auto isInside = [&list](int position) { return position >= 0 && position < std::ssize(list); };
        if (index) {
            if (!isInside(*index))
                return false;
            list.erase(list.begin() + *index);
            return true;
        }
        // Closing every other tab leaves pinned tabs open, so their records stay too.
        auto size = list.size();
        // Counted outside the predicate and captured by reference, so that it follows the original
        // positions whatever has been removed so far, even if the algorithm copies the predicate.
        int position = 0;
        std::erase_if(list, [&](const platform::Value& value) {
            bool isKept = keep && position == *keep;
            ++position;
            auto* record = value.dictionary();
            return !isKept && !(record && dictionaryBool("pinned", *record));
        });
        return list.size() != size;
    });
}

// For edits that give the same result when run a second time on the worker's copy. Such an edit
// must hold its values itself and depend on nothing but the list, as those of moveTab,
// setActiveTab and setTabPinned do with the numbers they capture.
void TabSession::editTabsAgainOnTheWriter(
    OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent, const TabListEdit& edit)
{
    if (!groupId.empty()) {
        editTabList(windowSessionId, browserId, groupId, silent, edit);
        return;
    }
    editOwnTabs(windowSessionId, browserId, silent, edit, [&edit] { return std::optional(edit); });
}

void TabSession::moveTab(
    OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent, int from, int to)
{
    editTabsAgainOnTheWriter(windowSessionId, browserId, groupId, silent, [from, to](platform::Array& list) {
        moveElement(list, from, to);
        return true;
    });
}

void TabSession::setActiveTab(
    OptionalId windowSessionId, OptionalId browserId, std::string_view groupId, bool silent, int index)
{
    editTabsAgainOnTheWriter(windowSessionId, browserId, groupId, silent, [index](platform::Array& list) {
        // With three tabs and index 1, record 1 gets the flag and 0 and 2 lose theirs; an index
        // outside the list leaves no tab active. An inactive tab has no "active" entry rather than
        // a false one.
        for (int position = 0; position < std::ssize(list); ++position) {
            auto& record = *list[position].dictionary();
            if (position == index) {
                record.insert_or_assign("active", true);
                continue;
            }
            // Looked up by a view: thousands of records are not given a key text each.
            if (auto flag = record.find(std::string_view("active")); flag != record.end())
                record.erase(flag);
        }
        return true;
    });
}

void TabSession::setTabPinned(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId,
    bool silent, int index, bool pinned)
{
    editTabsAgainOnTheWriter(windowSessionId, browserId, groupId, silent, [index, pinned](platform::Array& list) {
        if (index < 0 || index >= std::ssize(list))
            return false;
        auto& record = *list[index].dictionary();
        // Unpinning erases the entry instead of storing false, so the record looks again as it did
        // before it was pinned.
        if (pinned)
            record.insert_or_assign("pinned", true);
        else
            record.erase("pinned");
        return true;
    });
}

void TabSession::removeTabWithId(OptionalId windowSessionId, OptionalId browserId, std::string_view groupId,
    bool silent, std::string_view id)
{
    // `id` is a view that may not outlive this call, so the edit is not queued for the worker; for
    // a pane's own list the next save is whole.
    editTabList(windowSessionId, browserId, groupId, silent, [id](platform::Array& list) {
        // The first match is removed and a second record with the same id would stay. An id that
        // is not found starts no save.
        auto found = std::ranges::find_if(
            list, [id](const platform::Value& record) { return tabId(*record.dictionary()) == id; });
        if (found == list.end())
            return false;
        list.erase(found);
        return true;
    });
}

} // namespace vu
