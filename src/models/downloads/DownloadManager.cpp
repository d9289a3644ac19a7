/*
 * Runs the downloads of one user on top of the folder models: it finds the root folder, takes part
 * in the shared background session, decides whether a response is downloaded or shown, starts
 * transfers and reports their progress. Entries are reached through the root folder, which
 * rootFolder() opens on first need and replaces when the user's location changes. activate() joins
 * the session and picks up transfers that are still going, and deactivate() leaves it again.
 * Cookie collection and the session's task list answer through callbacks, which hold the manager
 * or the entry weakly, so an answer that comes too late does nothing.
 */
#include "models/downloads/DownloadManager.h"

#include "models/loading/PageCookies.h"
#include "models/downloads/BackgroundDownloadSession.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/net/SuggestedFileName.h"
#include "foundation/storage/LiveActivityManager.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/WildcardMatch.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLSession.h"
#include "platform/services/UserNotificationCenter.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <iterator>
#include <system_error>

namespace vu {

namespace {

    constexpr std::string_view kLegacyListFileName = "downloads.plist";

    // Compares whole path components, so "a/../b" is caught while a file name such as "a..b" is
    // not.
    bool hasParentComponent(const std::filesystem::path& path)
    {
        return std::ranges::any_of(path, [](const auto& component) { return component == ".."; });
    }

} // namespace

// m_anchor is the lifetime token of the manager: callbacks keep a weak pointer to it, which
// expires once the manager is destroyed. Without a user folder there is no path of a legacy list
// to hand on.
DownloadManager::DownloadManager(User& user, std::optional<std::filesystem::path> userFolder)
    : m_user(user)
    , m_anchor(std::make_shared<DownloadManager*>(this))
    , m_webDownloads(makeWebDownloadDelegate())
{
    importLegacyList(userFolder ? std::optional(*userFolder / kLegacyListFileName) : std::nullopt);
    migrateDownloadsFolder();
}

// A manager can end without deactivate() having run, and the session must not keep a listener that
// is gone.
DownloadManager::~DownloadManager() { BackgroundDownloadSession::forgetListener(*this); }

// Can return null: with no location known it hands back the folder opened last, if there was one.
// Callers have to check the result.
std::shared_ptr<DownloadFolder> DownloadManager::rootFolder()
{
    auto location = m_user.downloadsFolderURL();
    if (!location)
        return m_rootFolder;
    // Folder objects carry the normalized path, so the location is normalized too; a plain
    // comparison could miss a match and reopen the folder with a full scan on each call.
    if (m_rootFolder && m_rootFolder->folderURL() == DownloadFolder::normalizedFolderURL(*location))
        return m_rootFolder;
    // The folder of the old location keeps its entries in its own index.
    m_rootFolder = DownloadFolder::open(&m_user, *location, true);
    return m_rootFolder;
}

// Joining the session, cleaning up and reattaching happen only on the change from inactive to
// active. Badge and live activity are refreshed on each call, so calling it again is a way to
// bring them up to date.
void DownloadManager::activate()
{
    if (!m_isActive) {
        m_isActive = true;
        reclaimSharedFolders();
        migrateDownloadsFolder();
        auto& session = BackgroundDownloadSession::shared();
        session.addListener(*this);
        removeTemporaryDownloadFiles();
        reattachRunningTasks();
    }
    updateBadge();
    updateLiveActivity();
}

void DownloadManager::deactivate()
{
    if (m_isActive) {
        auto& activities = LiveActivityManager::shared();
        if (activities.activityId()) {
            activities.endActivity(activities.activityId());
            // The identifier is cleared along with ending the activity, so that a later check does
            // not end the same one again.
            activities.setActivityId(std::nullopt);
        }
        m_isActive = false;
        returnSharedFolders();
        removeTemporaryDownloadFiles();
        BackgroundDownloadSession::forgetListener(*this);
    }
    updateBadge();
    updateLiveActivity();
}

// Calls done once, after the last running entry of the root folder has reported its stop, or at
// once when nothing runs. Entries of subfolder objects are not looked at.
void DownloadManager::stopRunningDownloads(std::function<void()> done)
{
    // A copy of the entries, so that the loop below does not depend on the folder's list staying
    // unchanged while they stop.
    std::vector<std::shared_ptr<Download>> running;
    if (m_rootFolder)
        std::ranges::copy_if(m_rootFolder->files(), std::back_inserter(running), [](const auto& entry) { return entry->isRunning(); });
    // The counter holds the full number before the first stop() is called. An entry that reports
    // back immediately therefore cannot bring it to zero while others are still to be stopped.
    auto left = std::make_shared<std::size_t>(running.size());
    auto stopped = std::make_shared<std::function<void()>>(std::move(done));
    if (running.empty()) {
        (*stopped)();
        return;
    }
    for (auto& entry : running) {
        entry->stop([left, stopped] {
            if (--*left == 0)
                (*stopped)();
        });
    }
}

void DownloadManager::reattachRunningTasks()
{
    // Transfers that went on after a restart, before this user logged in.
    auto session = BackgroundDownloadSession::shared().urlSession();
    session->getAllTasks([weak = std::weak_ptr(m_anchor), user = &m_user](auto tasks) {
        // The raw user pointer is used only after this check: the manager refers to the same user,
        // so its anchor stands in for the user being there.
        if (weak.expired() || tasks.empty())
            return;
        BackgroundDownloadSession::shared().reattachTasks(tasks, { user });
    });
}

void DownloadManager::removeTemporaryDownloadFiles()
{
    // An entry that runs, or that has resume data for going on later, may still depend on a
    // temporary file, so a single one of them puts off the whole cleanup.
    if (auto root = rootFolder()) {
        bool needsFiles = std::ranges::any_of(
            root->files(), [](const auto& entry) { return entry->isRunning() || entry->resumeData(); });
        if (needsFiles)
            return;
    }
    // Only the session's own files, and only while it has no task that could still need one.
    auto session = BackgroundDownloadSession::shared().urlSession();
    // The session is held weakly, so a waiting request does not prolong its life; it is locked
    // only for the moment of the cleanup.
    session->getAllTasks([weakSession = std::weak_ptr(session)](auto tasks) {
        if (auto session = weakSession.lock(); session && tasks.empty())
            session->removeLeftoverDownloadFiles();
    });
}

// Answers from the index file on disk and opens no folder object, so it needs no manager for that
// user. A missing or unreadable index, or one that is not a list, counts as not owning the task.
bool DownloadManager::ownsTask(std::uint64_t taskIdentifier, User& user)
{
    auto folder = currentDownloadsFolderURL(user);
    if (!folder)
        return false;
    auto index = platform::readPropertyListFile(*folder / DownloadFolder::kIndexFileName);
    if (!index || !index->array())
        return false;
    return std::ranges::any_of(*index->array(), [&](const platform::Value& record) {
        const auto& identifier = record["identifier"];
        return record.dictionary() && identifier.isInteger()
            && identifier.integerValue() == static_cast<std::int64_t>(taskIdentifier);
    });
}

// The shared folder goes to the user named in the defaults, and so does the app group's; everybody
// else has a private one. The shared folder is asked about first and wins when both keys name the
// same user.
std::optional<std::filesystem::path> DownloadManager::currentDownloadsFolderURL(User& user)
{
    auto& defaults = platform::UserDefaults::standard();
    auto& storage = StorageManager::shared();
    if (defaults.stringForKey("downloadsUserID") == user.id())
        return storage.sharedDownloadsFolder();
    if (defaults.stringForKey("downloadsGroupsUserID") == user.id())
        return storage.appGroupDownloadsFolder();
    return storage.privateDownloadsFolder(user.id());
}

std::optional<std::string> DownloadManager::filePath(const Download& entry) const
{
    auto path = entry.filePath();
    if (!path)
        return std::nullopt;
    auto text = path->string();
    // Folders are marked by a trailing slash, added only when it is not there yet, so "a/b"
    // becomes "a/b/" and "a/b/" stays.
    if (entry.isFolder() && !text.ends_with('/'))
        text += '/';
    return text;
}

// Takes a path relative to the downloads, with or without a leading slash. No path, or "/" alone,
// means the root folder; nothing is returned for a path with a ".." component.
std::optional<std::filesystem::path> DownloadManager::folderURL(const std::optional<std::string>& relativePath)
{
    auto root = m_user.downloadsFolderURL();
    if (!root || !relativePath || *relativePath == "/") {
        auto folder = rootFolder();
        return folder ? std::optional(folder->folderURL()) : std::nullopt;
    }
    std::string_view rest = *relativePath;
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    std::filesystem::path relative(rest);
    // A path of the screens or a setting never leads out of the downloads.
    if (hasParentComponent(relative))
        return std::nullopt;
    return *root / relative;
}

// A path that folderURL() refuses falls back to the root folder, so a caller may get a different
// folder than it asked for, or null when there is no root. Subfolders are opened without a scan.
std::shared_ptr<DownloadFolder> DownloadManager::folderForPath(const std::optional<std::string>& relativePath)
{
    auto url = folderURL(relativePath);
    auto root = rootFolder();
    if (!url)
        return root;
    if (root && root->folderURL() == DownloadFolder::normalizedFolderURL(*url))
        return root;
    return DownloadFolder::open(&m_user, *url, false);
}

// Writes a pending index save now instead of waiting for its timer. It uses m_rootFolder directly,
// so flushing never opens a folder.
void DownloadManager::flushStore()
{
    if (m_rootFolder && m_rootFolder->hasPendingSave())
        m_rootFolder->markModified(false, true);
}

// MARK: - Decision, URL downloads, badge and live activity

namespace {

    // The result of the extension rules; none means that they settled nothing and the base
    // decision stands.
    enum class DownloadVerdict { none, download, show };

    // A state below 1 switches the rule off, 1 downloads, 2 downloads only if the base decision
    // already says so, and 3 shows.
    struct DecisionRule {
        std::int64_t state;
        std::string pattern;
    };

    // The usable entries of a decision list: an integer state and a text pattern.
    std::vector<DecisionRule> decisionRules(const std::vector<platform::Dictionary>& list)
    {
        // Malformed entries are dropped one by one, so a bad one does not disable the rest; the
        // order is kept because the first match wins.
        std::vector<DecisionRule> rules;
        for (const auto& entry : list) {
            const auto* state = platform::find(entry, "state");
            const auto* value = platform::find(entry, "value");
            if (state && state->isInteger() && value && value->string())
                rules.push_back({ state->integerValue(), *value->string() });
        }
        return rules;
    }

    // The first entry that is not off and whose pattern matches.
    const DecisionRule* firstMatch(const std::vector<DecisionRule>& rules, std::string_view text)
    {
        // The result points into the given list, which must outlive it. Rules that are off are
        // passed over, so a later rule with the same pattern can still match.
        auto found = std::ranges::find_if(
            rules, [&](const DecisionRule& rule) { return rule.state >= 1 && wildcardMatch(text, rule.pattern); });
        return found == rules.end() ? nullptr : &*found;
    }

} // namespace

// Decides in layers: the base decision, then the extension rules, then the MIME type rules, which
// have the last word. With an extension rule of state 3 and a type rule of state 1 the answer is
// to download. A user who may not download gets false before anything else.
bool DownloadManager::shouldDownloadResponse(const std::optional<platform::URL>& url,
    std::optional<bool> canShowMIMEType, const platform::URLResponse* response, bool initialDecision)
{
    if (!m_user.canDownload())
        return false;
    // Other schemes than http and https skip the rules and keep the caller's decision.
    if (!url || !url->scheme() || !platform::asciiLowercased(*url->scheme()).starts_with("http"))
        return initialDecision;
    // The base is true when the caller wants a download, the response is an attachment, or the
    // type is known not to be showable. An unknown showability does not count.
    bool base = initialDecision || (response && isAttachment(*response)) || (canShowMIMEType && !*canShowMIMEType);

    auto& settings = m_user.settings();
    auto verdict = DownloadVerdict::none;
    // The rules stay alive while the matching one is read.
    auto extensionRules = decisionRules(settings.downloadFileExtensions());
    if (const auto* rule = firstMatch(extensionRules, url->pathExtension())) {
        if (rule->state == 1 || (rule->state == 2 && base))
            verdict = DownloadVerdict::download;
        else if (rule->state == 3)
            verdict = DownloadVerdict::show;
    }
    bool fallback = verdict == DownloadVerdict::none ? base : verdict == DownloadVerdict::download;
    if (!response || !response->mimeType())
        return fallback;
    auto typeRules = decisionRules(settings.downloadMimeTypes());
    const auto* rule = firstMatch(typeRules, *response->mimeType());
    if (!rule)
        return fallback;
    switch (rule->state) {
    case 1:
        return true;
    case 3:
        return false;
    case 2:
        // State 2 does not turn a download down: with a false base and an extension rule of state
        // 1, the fallback is true and stays the answer.
        return base ? true : fallback;
    default:
        return fallback;
    }
}

void DownloadManager::downloadURL(const std::optional<platform::URL>& url, std::optional<std::string> fileName,
    std::optional<platform::URL> referrer, platform::WebView* webView)
{
    collectPageCookies(webView, &m_user,
        [weak = std::weak_ptr(m_anchor), url, fileName = std::move(fileName), referrer = std::move(referrer)](
            std::vector<platform::HTTPCookie> cookies) {
            // Collected after a logout: the manager is gone, and so is the download.
            if (auto manager = weak.lock())
                (*manager)->startURLDownload(url, fileName, referrer, cookies);
        });
}

void DownloadManager::startURLDownload(const std::optional<platform::URL>& url, std::optional<std::string> fileName,
    std::optional<platform::URL> referrer, const std::vector<platform::HTTPCookie>& cookies)
{
    if (!m_rootFolder)
        return;
    auto entry = Download::makeWithURL(*m_rootFolder, url, std::move(fileName), std::nullopt, false);
    // The entry is in the list and the index is written before the transfer starts.
    m_rootFolder->addDownload(entry, true);
    entry->start(referrer, cookies);
}

void DownloadManager::resumeDownload(Download& entry, platform::WebView* webView)
{
    collectPageCookies(webView, &m_user, [weak = entry.weak_from_this()](std::vector<platform::HTTPCookie> cookies) {
        if (auto alive = weak.lock())
            alive->resume(cookies);
    });
}

// Sets the badge to the number of running downloads and returns a progress code: 0 when nothing
// runs, 1 when no size is known, else 2 to 102 for 0 to 100 percent. With 30 of 120 bytes received
// the fraction is 0.25 and the result 27.
int DownloadManager::updateBadge()
{
    int running = 0;
    std::int64_t total = 0;
    std::int64_t received = 0;
    if (auto root = rootFolder()) {
        for (const auto& entry : root->files()) {
            if (!entry->isRunning())
                continue;
            ++running;
            // An entry of unknown size is left out of both sums, since its bytes would raise the
            // fraction without a total to set against them.
            if (entry->totalSize()) {
                total += *entry->totalSize();
                received += entry->currentSize();
            }
        }
    }
    platform::UserNotificationCenter::current().setBadgeCount(running);
    if (!running)
        return 0;
    if (total <= 0)
        return 1;
    // Clamped because more bytes may have arrived than the announced size, which would push the
    // code past 102.
    float fraction = std::clamp(static_cast<float>(received) / static_cast<float>(total), 0.0f, 1.0f);
    return static_cast<int>(fraction * 100) + 2;
}

void DownloadManager::updateLiveActivity()
{
    auto& activities = LiveActivityManager::shared();
    if (m_user.settings().boolForKey("downloadLiveActivity", false)) {
        if (auto root = rootFolder()) {
            std::vector<std::shared_ptr<Download>> running;
            std::ranges::copy_if(
                root->files(), std::back_inserter(running), [](const auto& entry) { return entry->isRunning(); });
            if (!running.empty()) {
                activities.update(liveActivityContentState(running));
                return;
            }
        }
    }
    // Reached when the setting is off, there is no root folder or nothing runs; an activity left
    // from before is ended here.
    if (activities.activityId()) {
        activities.endActivity(activities.activityId());
        activities.setActivityId(std::nullopt);
    }
}

// Lists a folder and its subfolders depth first, each parent ahead of its children, with the depth
// for indenting. Without a folder it starts at the root.
std::vector<DownloadManager::FolderTreeEntry> DownloadManager::folderTree(
    int depth, std::optional<std::filesystem::path> folder)
{
    if (!folder) {
        if (auto root = rootFolder())
            folder = root->folderURL();
    }
    if (!folder)
        return {};
    std::string title = depth > 0 ? folder->filename().string()
                                  : localizedString(m_user.type() == UserType::kiosk ? "FileStorage" : "Downloads");
    std::vector<FolderTreeEntry> tree { { depth, *folder, title } };
    std::error_code error;
    std::filesystem::directory_iterator iterator(*folder, error);
    // A directory that cannot be read still appears in the tree, just without children.
    if (error)
        return tree;
    for (const auto& item : iterator) {
        auto name = item.path().filename().string();
        std::error_code typeError;
        if (name.starts_with('.') || name == "Inbox" || !item.is_directory(typeError))
            continue;
        auto subtree = folderTree(depth + 1, item.path());
        tree.insert(tree.end(), subtree.begin(), subtree.end());
    }
    return tree;
}

platform::LiveActivityCenter::ContentState liveActivityContentState(
    std::span<const std::shared_ptr<Download>> downloads)
{
    platform::LiveActivityCenter::ContentState content;
    content.count = static_cast<std::int64_t>(downloads.size());
    content.name = downloads.size() == 1 ? downloads.front()->name()
                                         : std::to_string(downloads.size()) + " " + localizedString("Downloads");
    for (const auto& entry : downloads) {
        // An entry of unknown size counts what it has received as its total. One at 30 of 100 and
        // one with 20 received and no total give 50 of 120, so the current sum does not outgrow
        // the total on its account.
        content.totalSize += entry->totalSize().value_or(entry->currentSize());
        content.currentSize += entry->currentSize();
    }
    return content;
}

} // namespace vu
