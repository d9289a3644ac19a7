/*
 * Keeps a session's named tab groups as an array of dictionaries, m_tabGroups, which loadGroups
 * fills from the groups file and saveGroups writes back. Groups are addressed by id: groupIndex
 * turns an id into a position, and adding or updating a group saves at once. A group made from a
 * pane's tabs is stored before the pane is switched to it. Changes are announced by a delayed
 * notification, whose user info GroupChange both writes and reads. The icon names offered depend
 * on the system version.
 */
#include "foundation/locale/LocalizedString.h"
#include "foundation/locale/SystemVersion.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "models/tabs/store/SessionTab.h"
#include "models/tabs/store/TabRecords.h"
#include "models/tabs/store/TabSession.h"
#include "users/User.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace vu {

namespace {

    constexpr std::string_view kWindowSessionIdKey = "windowSessionId";
    constexpr std::string_view kBrowserIdKey = "browserId";
    constexpr std::string_view kGroupIdKey = "groupId";

    // The shortest text that reads back as the same number, always with a decimal point: a
    // whole second is "725846400.0", as the ids of older stores read.
    std::string groupIdText(double seconds)
    {
        std::array<char, 64> buffer {};
        auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
            std::chars_format::fixed);
        std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
        // to_chars writes a whole number without a point: 725846400 becomes 725846400.0 here,
        // while 725846400.5 stays as it is.
        if (text.find('.') == std::string::npos)
            text += ".0";
        return text;
    }

    std::optional<std::string> optionalText(const platform::Dictionary& info, std::string_view key)
    {
        auto* value = platform::find(info, key);
        if (!value || !value->string())
            return std::nullopt;
        return *value->string();
    }

} // namespace

// MARK: - Group notice

platform::Dictionary TabSession::GroupChange::userInfo() const
{
    platform::Dictionary info { { std::string(kGroupIdKey), groupId } };
    // An absent id leaves its key out instead of storing an empty text, so that from() gives back
    // nullopt for it.
    if (windowSessionId)
        info.emplace(kWindowSessionIdKey, *windowSessionId);
    if (browserId)
        info.emplace(kBrowserIdKey, *browserId);
    return info;
}

std::optional<TabSession::GroupChange> TabSession::GroupChange::from(const platform::Notification& notification)
{
    auto groupId = optionalText(notification.userInfo, kGroupIdKey);
    if (notification.name != kTabGroupHasChangedNotification || !groupId)
        return std::nullopt;
    return GroupChange { optionalText(notification.userInfo, kWindowSessionIdKey),
        optionalText(notification.userInfo, kBrowserIdKey), std::move(*groupId) };
}

void TabSession::scheduleGroupChangeNotification(
    std::string_view groupId, OptionalId windowSessionId, OptionalId browserId)
{
    if (groupId.empty())
        return;
    GroupChange change { windowSessionId ? std::optional<std::string>(*windowSessionId) : std::nullopt,
        browserId ? std::optional<std::string>(*browserId) : std::nullopt, std::string(groupId) };
    // Assigning replaces a notice still waiting, so of several changes within the delay only the
    // last is posted.
    m_notifyChangesOfGroupTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kGroupChangeDelay), [this, change = std::move(change)] {
            // The handle leaves the member before observers run, so a change scheduled from within
            // an observer keeps its new timer.
            auto timer = std::move(m_notifyChangesOfGroupTimer);
            platform::NotificationCenter::defaultCenter().post(
                kTabGroupHasChangedNotification, {}, change.userInfo());
        });
}

// MARK: - Groups file

void TabSession::loadGroups()
{
    // Cleared first, so that a missing or unusable file leaves no groups from an earlier load.
    m_tabGroups.clear();
    auto stored = readStoreFile(kGroupsFileName);
    if (!stored)
        return;
    auto* groups = stored->array();
    if (!groups) {
        keepStoreFileAside(kGroupsFileName);
        return;
    }
    std::erase_if(*groups, [](const platform::Value& group) { return !group.isDictionary(); });
    m_tabGroups = std::move(*groups);
}

void TabSession::saveGroups()
{
    // A write now makes the pending one needless.
    auto timer = std::move(m_groupsSaveTimer);
    if (sessionFolder()) {
        // The list is lent to the Value to spare a copy and taken back after the write; in
        // between, m_tabGroups must not be read. The groups stay in memory whatever the write
        // returns.
        platform::Value groups(std::move(m_tabGroups));
        (void)platform::writePropertyListFile(*sessionFolder() / kGroupsFileName, groups);
        m_tabGroups = std::move(*groups.array());
    }
    startTidyUpTimer();
}

// MARK: - Groups

std::optional<std::size_t> TabSession::groupIndex(std::string_view groupId) const
{
    for (std::size_t index = 0; index < m_tabGroups.size(); ++index) {
        auto* group = m_tabGroups[index].dictionary();
        if (group && textEntry(*group, "id") == groupId)
            return index;
    }
    return std::nullopt;
}

std::string TabSession::newGroupId() const
{
    // Two groups made within one clock reading would share an id: the later one takes the next
    // time a double can tell apart.
    auto seconds = platform::Date::now().timeIntervalSinceReferenceDate();
    auto id = groupIdText(seconds);
    // The text round-trips, so each step gives a different id and the loop ends. If 725846400.0 is
    // taken, the next double is about 0.00000012 s later and reads 725846400.0000001.
    while (groupIndex(id)) {
        seconds = std::nextafter(seconds, std::numeric_limits<double>::infinity());
        id = groupIdText(seconds);
    }
    return id;
}

// No index, or one outside the list, gives the localized default; a group without a text title
// gives nullopt, so callers can tell the two cases apart.
std::optional<std::string> TabSession::groupTitle(std::optional<int> index) const
{
    if (!index || *index < 0 || *index >= std::ssize(m_tabGroups))
        return localizedString("Tabs");
    auto* group = m_tabGroups[*index].dictionary();
    auto* title = group ? platform::find(*group, "title") : nullptr;
    if (!title || !title->string())
        return std::nullopt;
    return *title->string();
}

std::string TabSession::addGroup(std::string_view title)
{
    auto id = newGroupId();
    m_tabGroups.emplace_back(platform::Dictionary {
        { "id", id },
        { "title", std::string(title) },
        { "tabs", platform::Array {} },
    });
    saveGroups();
    return id;
}

std::string TabSession::addGroupFromTabs(OptionalId windowSessionId, OptionalId browserId, std::string_view title,
    std::optional<std::span<SessionTab* const>> tabs)
{
    // A pane that shows a named group keeps it; the new group then gets copies under new ids,
    // so that no two records share an id or a tab's files.
    bool fromNamedGroup = !shownGroup(windowSessionId, browserId).empty();
    // The stored list gets new ids here while the live tabs keep theirs, so that a group made from
    // a pane without a named group can take over the tabs' ids.
    renewTabIds(windowSessionId, browserId);
    auto id = newGroupId();
    platform::Dictionary group { { "id", id }, { "title", std::string(title) } };
    if (tabs && !tabs->empty()) {
        platform::Array records;
        records.reserve(tabs->size());
        for (auto* tab : *tabs) {
            // Saved before the record is read and the files are copied, so the group does not
            // start from an older state.
            saveTabState(*tab);
            auto record = tab->sessionDictionary();
            if (fromNamedGroup) {
                auto copy = User::makeIdentifier();
                // The files are copied while the record still holds the old id, which is what
                // leads to them.
                m_files.copy(tabId(record), copy);
                record.insert_or_assign("id", std::move(copy));
            }
            records.emplace_back(std::move(record));
        }
        // Without tabs the group has no "tabs" entry at all, whereas addGroup stores an empty
        // array; readers have to accept both.
        group.emplace("tabs", std::move(records));
    }
    // The group must be in the list before the pane names it, since lookups by id go through
    // m_tabGroups.
    m_tabGroups.emplace_back(std::move(group));
    saveGroups();
    setSessionGroup(windowSessionId, browserId, id);
    return id;
}

// Gives the records of a pane new ids and copies their files to match. Copying rather than moving
// leaves the files under the old ids for live tabs that still use them.
void TabSession::renewTabIds(OptionalId windowSessionId, OptionalId browserId)
{
    editTabs(windowSessionId, browserId, {}, false, [this](platform::Array& list) {
        for (auto& value : list) {
            auto& record = *value.dictionary();
            auto renewed = User::makeIdentifier();
            m_files.copy(tabId(record), renewed);
            record.insert_or_assign("id", std::move(renewed));
        }
        return true;
    });
}

// Replaces the whole dictionary, so an entry the caller leaves out, such as "title" or "tabs", is
// lost. An unknown id is ignored and adds no group.
void TabSession::updateGroup(const platform::Dictionary& group)
{
    auto id = textEntry(group, "id");
    if (id.empty())
        return;
    auto index = groupIndex(id);
    if (!index)
        return;
    m_tabGroups[*index] = group;
    saveGroups();
}

// An empty groupId means the group the pane shows. The second call gets a non-empty id, so the
// recursion is one level deep. A pane without a group, an unknown id and a group without a title
// all give nullopt.
std::optional<std::string> TabSession::currentGroupTitle(
    OptionalId windowSessionId, OptionalId browserId, std::string_view groupId)
{
    if (groupId.empty()) {
        auto* pane = record(windowSessionId, browserId);
        auto shown = pane ? textEntry(*pane, "group") : std::string_view();
        if (shown.empty())
            return std::nullopt;
        return currentGroupTitle(windowSessionId, browserId, shown);
    }
    auto index = groupIndex(groupId);
    if (!index)
        return std::nullopt;
    return groupTitle(static_cast<int>(*index));
}

// MARK: - Group icons

std::vector<std::string> TabSession::groupIcons(const OperatingSystemVersion& system)
{
    // Version 16.4 sets is16 but not is17: the list starts with square.dotted and has info.square,
    // but leaves out slider.horizontal.2.square.
    bool is16 = system >= OperatingSystemVersion { 16, 0, 0 };
    bool is17 = system >= OperatingSystemVersion { 17, 0, 0 };
    std::vector<std::string> icons { is16 ? "square.dotted" : "circle.dotted" };
    auto add = [&icons](std::initializer_list<const char*> names) { icons.insert(icons.end(), names.begin(), names.end()); };
    add({ "1.square", "bookmark.square", "play.square", "mic.square", "heart.square", "flag.square",
        "location.square", "bell.square", "tag.square", "bolt.square", "square.grid.3x3.square", "wifi.square",
        "pin.square", "mappin.square", "eye.square", "square.text.square", "trash.square", "dot.square" });
    if (is16)
        add({ "info.square", "speaker.square", "lightswitch.on.square", "button.programmable.square" });
    if (is17)
        add({ "slider.horizontal.2.square" });
    add({ "questionmark.square", "timer.square", "lock.square", "star.square", "circle.square", "command.square",
        "cursorarrow.square", "exclamationmark.square", "number.square", "curlybraces.square", "checkmark.square",
        "xmark.square", "chevron.left.square", "chevron.right.square", "chevron.up.square", "chevron.down.square",
        "square.dashed", "questionmark.square.dashed", "plus.square.dashed" });
    add({ "square.on.square", "plus.square.on.square", "square.on.square.dashed", "hand.raised.square.on.square" });
    if (is16)
        add({ "star.square.on.square", "square.on.square.intersection.dashed", "slider.horizontal.2.square.on.square" });
    for (char letter = 'a'; letter <= 'z'; ++letter)
        icons.push_back(std::string(1, letter) + ".square");
    return icons;
}

const std::vector<std::string>& TabSession::groupIcons()
{
    // Built once, on first use, because the system version does not change while the program runs.
    static const auto icons = groupIcons(systemVersion());
    return icons;
}

} // namespace vu
