/*
 * Shares the addresses and titles of open tabs with the user's other devices through iCloud Drive,
 * and holds what those devices share in m_sharedTabs. Export runs on a timer: sharedTabsData
 * collects the tabs and exportSharedTabs hands them to iCloudManager, with at most one retry.
 * Import goes from filesToImport, which picks the names, to importSharedTabs, which checks a
 * document and stores its tabs under a label, the file name without prefix and extension. Changes
 * to m_sharedTabs are announced by a delayed notification.
 */
#include "users/icloud/iCloudManager.h"
#include "foundation/text/FileNames.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "models/tabs/store/OpenBrowserPanes.h"
#include "models/tabs/store/TabRecords.h"
#include "models/tabs/store/TabSession.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <unordered_set>

namespace vu {

namespace {

    // The prefix iCloudManager gives the files of users other than the administrator.
    constexpr std::string_view kUserFilePrefixStart = "_$_";

    double now() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // A shared-tabs document: an array of dictionaries whose every value is a text.
    std::optional<platform::Array> sharedTabsIn(const platform::Data& data)
    {
        auto value = platform::parsePropertyList(data);
        if (!value || !value->array())
            return std::nullopt;
        // One entry that is not a dictionary of texts rejects the whole document. An empty array
        // passes and later makes importSharedTabs drop the label.
        for (const auto& entry : *value->array()) {
            auto* tab = entry.dictionary();
            if (!tab || !std::ranges::all_of(*tab, [](const auto& field) { return field.second.isString(); }))
                return std::nullopt;
        }
        return std::move(*value->array());
    }

} // namespace

bool TabSession::syncsTabs() const
{
    if (!m_user)
        return false;
    auto& settings = m_user->settings();
    return settings.iCloudEnabled() && settings.boolForKey("iCloudSyncTabs");
}

iCloudSyncModeType TabSession::iCloudSyncMode() const
{
    return syncsTabs() ? iCloudSyncModeType::on : iCloudSyncModeType::off;
}

// The own document is always newer than its copy in iCloud Drive.
double TabSession::lastModification() const { return now(); }

std::string TabSession::userFilePrefix() const
{
    auto* writer = m_user ? m_user->icloudManager() : nullptr;
    return writer ? writer->userFilePrefix() : std::string();
}

// With the device name Desk and the model X, an administrator gets "Desk (X)" plus the extension,
// and another user named Guest gets "Desk, Guest (X)". A device name that begins with _$_ gets one
// more underscore in front.
std::string TabSession::sharedTabsFileName() const
{
    if (!m_user)
        return std::string(kSharedTabsExtension);
    auto deviceName = m_user->settings().stringForKey("deviceName").value_or("");
    auto label = sanitizedFileName(deviceName.empty() ? platform::Device::name() : deviceName);
    // Only documents of other users begin like a user's prefix.
    if (label.starts_with(kUserFilePrefixStart))
        label.insert(0, "_");
    if (m_user->type() != UserType::admin)
        label += ", " + sanitizedFileName(m_user->name());
    label += " (" + platform::Device::model() + ")";
    return label + std::string(kSharedTabsExtension);
}

// Windows the user is not logged in to, panes that are not open and private tabs are left out. A
// pane naming a group that no longer exists counts as showing its own tabs.
std::optional<platform::Data> TabSession::sharedTabsData() const
{
    // Without open panes the result is an empty array, not nullopt; devices that import it remove
    // this one's tabs.
    std::vector<std::string> openIds;
    if (auto* panes = OpenBrowserPanes::current())
        openIds = panes->browserIds();
    platform::Array shared;
    std::unordered_set<std::string> addresses;
    for (const auto& [windowId, window] : m_sessions) {
        auto* panes = window.dictionary();
        if (!panes || !m_user || !m_user->isLoggedInForSession(windowId))
            continue;
        for (const auto& [browserId, pane] : *panes) {
            auto* record = pane.dictionary();
            if (!record || std::ranges::find(openIds, browserId) == openIds.end())
                continue;
            // Only a pane that shows its own tabs shares them.
            if (auto group = textEntry(*record, "group"); !group.empty() && groupIndex(group))
                continue;
            auto* list = tabList(*record);
            if (!list)
                continue;
            for (const auto& value : *list) {
                auto& tab = *value.dictionary();
                if (dictionaryBool("private", tab))
                    continue;
                auto url = std::string(textEntry(tab, "url"));
                // The first tab with an address supplies the title; later ones with the same
                // address are skipped, across windows and panes alike.
                if (!addresses.insert(url).second)
                    continue;
                shared.emplace_back(platform::Dictionary {
                    { "url", std::move(url) },
                    { "title", std::string(textEntry(tab, "title")) },
                });
            }
        }
    }
    auto data = platform::serializePropertyList(platform::Value(std::move(shared)));
    if (!data)
        return std::nullopt;
    return std::move(*data);
}

// MARK: - Export

void TabSession::scheduleSharedTabsExport()
{
    if (!syncsTabs())
        return;
    auto fileName = userFilePrefix() + sharedTabsFileName();
    // Replacing the timer restarts the delay, so a burst of changes leads to one export after the
    // last of them.
    m_syncExportTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kExportDelay),
        [this, fileName = std::move(fileName)] { exportSharedTabs(fileName, false); });
}

void TabSession::exportSharedTabs(std::string fileName, bool isRetry)
{
    // Empties the member, so that a timer found there when the write completes belongs to a newer
    // export. The local keeps this one until the function returns.
    auto timer = std::move(m_syncExportTimer);
    auto data = sharedTabsData();
    if (!data || !m_user)
        return;
    m_user->icloudManager()->writeFile(fileName, *data, now(),
        [anchor = std::weak_ptr(m_anchor), fileName, isRetry](std::optional<double> written) {
            auto store = anchor.lock();
            if (written || isRetry || !store)
                return;
            // iCloudManager drops a write within 15 s of the copy there, which is then older than
            // the tabs: the export comes again once that time has passed, unless a newer one waits.
            auto& session = **store;
            if (session.m_syncExportTimer || !session.syncsTabs())
                return;
            // A plain reference will do, because the timer belongs to the session. Passing true
            // ends the chain after this second attempt.
            session.m_syncExportTimer = platform::RunLoop::main().scheduleTimer(
                platform::RunLoop::Duration(iCloudManager::kAllowedTimeDifference + 1.0),
                [&session, fileName] { session.exportSharedTabs(fileName, true); });
        });
}

// MARK: - Import

std::optional<std::vector<std::string>> TabSession::filesToImport(const std::vector<std::string>& fileNames)
{
    auto prefix = userFilePrefix();
    auto own = prefix + sharedTabsFileName();
    std::vector<std::string> result;
    for (const auto& name : fileNames) {
        // An empty prefix would match the names of the other users as well, so that case turns the
        // test round and refuses names that begin like a user's prefix.
        bool isUsers = prefix.empty() ? !name.starts_with(kUserFilePrefixStart) : name.starts_with(prefix);
        if (isUsers && name.ends_with(kSharedTabsExtension) && name != own)
            result.push_back(name);
    }
    // Only labels held now are candidates, so a document imported before the posted call runs is
    // not dropped for being absent from this listing.
    std::vector<std::string> labels;
    for (const auto& [label, tabs] : m_sharedTabs)
        labels.push_back(label);
    platform::RunLoop::main().post([anchor = std::weak_ptr(m_anchor), labels = std::move(labels), result] {
        if (auto store = anchor.lock())
            (*store)->dropVanishedSharedTabs(labels, result);
    });
    // The clean-up above is posted even when no file is left, which is how the last label
    // disappears.
    if (result.empty())
        return std::nullopt;
    return result;
}

void TabSession::dropVanishedSharedTabs(const std::vector<std::string>& labels, const std::vector<std::string>& names)
{
    auto prefix = userFilePrefix();
    for (const auto& label : labels) {
        // Rebuilds the file name from the label, the reverse of what importSharedTabs cuts off.
        auto name = prefix + label + std::string(kSharedTabsExtension);
        if (std::ranges::find(names, name) != names.end())
            continue;
        if (m_sharedTabs.erase(label) > 0)
            startSharedTabsChangeTimer();
    }
}

void TabSession::importSharedTabs(std::string_view fileName, const platform::Data& data, double)
{
    auto prefix = userFilePrefix();
    // A user reads the documents of its own devices only, never this one's own.
    if (!fileName.ends_with(kSharedTabsExtension) || !fileName.starts_with(prefix)
        || (prefix.empty() && fileName.starts_with(kUserFilePrefixStart)) || fileName == prefix + sharedTabsFileName())
        return;
    auto tabs = sharedTabsIn(data);
    if (!tabs)
        return;
    auto label = fileName.substr(prefix.size());
    label.remove_suffix(kSharedTabsExtension.size());
    // An empty document means that device shares no tabs now; passing false leaves its file in
    // place.
    if (tabs->empty())
        removeSharedTabs(label, false);
    else
        setSharedTabs(std::move(*tabs), label);
}

void TabSession::setSharedTabs(platform::Array tabs, std::string_view label)
{
    auto stored = m_sharedTabs.find(label);
    if (stored != m_sharedTabs.end() && stored->second == tabs)
        return;
    m_sharedTabs.insert_or_assign(std::string(label), std::move(tabs));
    startSharedTabsChangeTimer();
}

void TabSession::removeSharedTabs(std::string_view label, bool deleteFile)
{
    // The label is read again after the erase, so it must not be a view of the erased entry's own
    // key.
    bool held = false;
    if (auto stored = m_sharedTabs.find(label); stored != m_sharedTabs.end()) {
        m_sharedTabs.erase(stored);
        held = true;
    }
    if (deleteFile && m_user) {
        // A label names another device's document; this device's own document comes by its name.
        std::string name(label);
        if (!name.ends_with(kSharedTabsExtension))
            name += kSharedTabsExtension;
        if (TabFiles::isFileName(name))
            m_user->icloudManager()->deleteFile(userFilePrefix() + name, {});
    }
    if (held)
        startSharedTabsChangeTimer();
}

void TabSession::startSharedTabsChangeTimer()
{
    // A running timer is kept, not restarted as in the export, so steady changes cannot put the
    // notice off for ever.
    if (m_sharedTabsChangedTimer)
        return;
    m_sharedTabsChangedTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kSharedTabsChangeDelay), [this] {
            // Empties the member first, so that a change made by an observer can start the next
            // timer.
            auto timer = std::move(m_sharedTabsChangedTimer);
            platform::NotificationCenter::defaultCenter().post(kSharedTabsHaveChangedNotification);
        });
}

} // namespace vu
