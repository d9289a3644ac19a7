#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPCookie.h"
#include "platform/services/LiveActivityCenter.h"
#include "users/UserOwnedStore.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
class Download;
class DownloadDelegate;
class URLResponse;
class URLSessionTask;
}

namespace vu {

class BrowserTabView;
class Download;
class DownloadFolder;
class User;

// The user's download controller: it owns the root folder of the user's downloads location
// (and builds a new one when the location changes), joins the background session while the
// user is logged in, decides which responses become downloads, starts downloads of addresses,
// follows the downloads of the web views, keeps the badge and the live activity, and files
// transfers that finished while nobody listened. Made on first use by User::downloadManager().
// Main loop only.
class DownloadManager final : public UserOwnedStore {
public:
    // One line of the folder menus: how deep, which folder, its title.
    struct FolderTreeEntry {
        int depth { 0 };
        std::filesystem::path folder;
        std::string title;
        bool operator==(const FolderTreeEntry&) const = default;
    };

    // The user and its folder (where an older version kept its download list).
    DownloadManager(User&, std::optional<std::filesystem::path> userFolder);
    ~DownloadManager() override;
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    User& user() const { return m_user; }
    bool isActive() const { return m_isActive; }

    // The folder of the user's downloads location, scanned when it is made; a new object when
    // the location changed. Nothing without a location (and none made before).
    std::shared_ptr<DownloadFolder> rootFolder();
    // The root folder as it is loaded now; none is made.
    const std::shared_ptr<DownloadFolder>& loadedRootFolder() const { return m_rootFolder; }

    // The user logs in: the shared folders are set right, the manager hears the background
    // session's events and finds its running tasks again, and stale transfer files go.
    void activate();
    void deactivate();
    // Removes the background session's leftover transfer files, only while nothing of the root
    // folder runs or can be resumed and the session reports no task.
    void removeTemporaryDownloadFiles();

    // Whether the index of the user's downloads folder lists the task.
    static bool ownsTask(std::uint64_t taskIdentifier, User&);
    // The folder of the user's downloads by the ownership records alone (usable before the
    // user's manager exists): the shared folder, the app group's, else the private one.
    static std::optional<std::filesystem::path> currentDownloadsFolderURL(User&);

    // The full path of an entry ("/" after a folder).
    std::optional<std::string> filePath(const Download&) const;
    // A folder by its path relative to the downloads root; nothing or "/" is the root.
    std::optional<std::filesystem::path> folderURL(const std::optional<std::string>& relativePath);
    std::shared_ptr<DownloadFolder> folderForPath(const std::optional<std::string>& relativePath);

    // The web views' downloads.
    void addWebDownload(const std::shared_ptr<platform::Download>&);
    void webDownloadProgressDidChange(platform::Download&);

    // Whether a link or a response becomes a download: the attachment flag, whether the web
    // view can show it, and the user's extension and MIME type lists.
    bool shouldDownloadResponse(const std::optional<platform::URL>&, std::optional<bool> canShowMIMEType,
        const platform::URLResponse*, bool initialDecision);
    // A new entry of the root folder, started on the background session with the cookies of
    // the tab (else of the user) once they are collected.
    void downloadURL(const std::optional<platform::URL>&, std::optional<std::string> fileName,
        std::optional<platform::URL> referrer, BrowserTabView*);
    void startURLDownload(const std::optional<platform::URL>&, std::optional<std::string> fileName,
        std::optional<platform::URL> referrer, const std::vector<platform::HTTPCookie>&);
    // Resumes (or starts again) an entry with the cookies of the tab, else of the user.
    void resumeDownload(Download&, BrowserTabView* = nullptr);
    // Sets the badge to the number of running downloads; 0 none runs, 1 no total is known,
    // else the received share of the known totals in percent plus 2.
    int updateBadge();
    void updateLiveActivity();
    std::vector<FolderTreeEntry> folderTree(int depth, std::optional<std::filesystem::path> folder);

    // A finished or failed background transfer that no listener took, offered to the user.
    static void fileBackgroundTaskEvent(User&, bool& taken, const platform::URLSessionTask&,
        const std::optional<std::filesystem::path>& keptFile, const std::optional<std::string>& mime,
        const std::optional<std::string>& suggestedName, std::int64_t taskIdentifier,
        const std::optional<std::string>& error);

    // Download rules, locations and the legacy list: these come with the rule engine, the
    // sharing modes and the legacy import; until then they leave everything as it is.
    void applyDownloadRules(Download&);
    void migrateDownloadsFolder();
    void reclaimSharedFolders();
    void returnSharedFolders();
    void releaseSharedFolders(bool alsoPrivate);
    void importLegacyList(const std::optional<std::filesystem::path>&);

    void flushStore() override;

private:
    class WebDownloadDelegate;
    friend class WebDownloadDelegate;

    std::shared_ptr<platform::DownloadDelegate> makeWebDownloadDelegate();
    std::shared_ptr<Download> webDownloadEntry(const platform::Download&) const;
    void webDownloadDidFinish(platform::Download&);
    void webDownloadDidFail(
        platform::Download&, const std::string& error, const std::optional<platform::Data>& resumeData);
    void reattachRunningTasks();

    User& m_user;
    std::shared_ptr<DownloadFolder> m_rootFolder;
    bool m_isActive { false };
    // Expires with the manager: delayed steps (cookie collection) and the delegate hold it weakly.
    std::shared_ptr<DownloadManager*> m_anchor;
    std::shared_ptr<platform::DownloadDelegate> m_webDownloads;
};

// What the live activity shows of the running downloads: one's name, else their number and
// "Downloads"; the expected bytes (received where unknown) and the received bytes.
platform::LiveActivityCenter::ContentState liveActivityContentState(std::span<const std::shared_ptr<Download>>);

} // namespace vu
