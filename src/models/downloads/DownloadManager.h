#pragma once

#include "models/downloads/DownloadRules.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPCookie.h"
#include "platform/services/LiveActivityCenter.h"
#include "users/UserOwnedStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class Download;
class DownloadDelegate;
class Image;
class Responder;
class URLResponse;
class URLSessionTask;
class ViewController;
class WebView;
}

namespace vu {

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
    // The app quits: every running download of the root folder stops as a person's stop does,
    // keeping what arrived (its resume data and its sizes, saved in the index), so that the next
    // start shows it stopped and ▶ goes on from there. `done` runs once every one has stopped.
    void stopRunningDownloads(std::function<void()> done);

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
    // the tab's web view (else of the user) once they are collected.
    void downloadURL(const std::optional<platform::URL>&, std::optional<std::string> fileName,
        std::optional<platform::URL> referrer, platform::WebView*);
    void startURLDownload(const std::optional<platform::URL>&, std::optional<std::string> fileName,
        std::optional<platform::URL> referrer, const std::vector<platform::HTTPCookie>&);
    // Resumes (or starts again) an entry with the cookies of the tab's web view, else of the user.
    void resumeDownload(Download&, platform::WebView* = nullptr);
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

    // Download rules: the user's rules are tested against a download that has just finished in
    // the root folder (or a file imported there). Labels and backup flags change at once; the
    // rest is planned and run by runRuleActions.
    void applyDownloadRules(Download&);
    // The evaluation alone: the plan of every matching rule, after the labels and backup flags
    // are set. Nothing for a user without download rules.
    std::optional<RuleActionState> evaluateDownloadRules(Download&);

    // The plan of the rules for one download, run step by step: every confirmation first (moves,
    // exports, uploads), then the new name, the uploads one at a time, the exports, the copies
    // into every folder but the last and the move into the last, and finally the deletion. An
    // alert or an upload holds the plan and runs it again when it is answered; the plan ends
    // when the manager is gone by then.
    enum class RuleActionKind { move, exportToFolder, upload };
    struct RuleConfirmation {
        RuleActionKind kind { RuleActionKind::move };
        std::size_t index { 0 };
        std::string message;
        std::string title;
    };
    void runRuleActions(std::shared_ptr<RuleActionState>, std::shared_ptr<Download>);
    // The first planned action that waits for its confirmation: moves, then exports, then uploads.
    static std::optional<RuleConfirmation> nextRuleConfirmation(const RuleActionState&);
    // A download's picture or video (else an image) into the photo album; reports the outcome
    // (on the presenter, else on the key window) and completes with it.
    void saveToPhotoAlbum(std::shared_ptr<Download>, std::shared_ptr<platform::Image>,
        platform::ViewController* presenter, std::function<void(bool)> completion);
    // The uploads of the rules; each reports its outcome and completes with it.
    void uploadDownloadToDropbox(Download&, std::function<void(bool)> completion);
    void uploadDownloadToWebDAV(Download&, std::function<void(bool)> completion);

    // Where the user's downloads live when several users share the device: the private folder
    // (mode 0), the shared folder (1) or the app group's (2), each shared folder owned by one user
    // at a time ("downloadsUserID", "downloadsGroupsUserID"). Files move between the folders as the
    // modes and the logins change; a record changes only once its files have moved.
    void migrateDownloadsFolder();
    // At logout: the shared folders the user owns go back to its private folder.
    void returnSharedFolders();
    // The user's data goes: its shared folders are emptied and given up (with `alsoPrivate`, its
    // private folder is emptied too, for every kind of user).
    void releaseSharedFolders(bool alsoPrivate);
    // At login: shared folders still owned by users without a login go back to them.
    void reclaimSharedFolders();
    // Offers the free shared folders to the logged-in users who want them, in login order.
    static void assignSharedFolders();
    // Before the downloads screen shows: files left in the shared folder that no logged-in user
    // holds come to this user's own location.
    void adoptUnownedDocuments();
    // Moves what belongs to the downloads from one directory into another: every name that does
    // not begin with "." (and is not "Inbox"), with its thumbnail, and its records of the index.
    // Nothing is replaced: a name taken at the target gets the next free name, and the two
    // indexes merge. True when everything moved (or there was nothing to move).
    static bool moveFolderContents(
        const std::optional<std::filesystem::path>& source, const std::optional<std::filesystem::path>& target);
    // Removes the same names (the index and the thumbnails with them); true when all went.
    static bool emptyFolder(const std::optional<std::filesystem::path>&);

    // Files that come by other roads: the Wi-Fi transfer server, the browser window, another app.
    struct ImportResult {
        bool success { false };
        std::optional<std::string> errorText;
        std::optional<std::filesystem::path> destination;
    };
    // Stores the bytes (else copies or moves the file of `source`) under a free name in the folder
    // (the root folder without one) and adds its entry; a web address as `source` stays the
    // entry's address. With `applyRules` the rules run for a file of the root folder. A file that
    // could not be written adds no entry and reports the failure.
    ImportResult importFile(const std::optional<platform::URL>& source, const std::optional<platform::Data>& data,
        const std::string& name, std::shared_ptr<DownloadFolder> folder, bool copy, bool applyRules);
    // Asks what to do with a file another app handed over: save it in the downloads (it is moved
    // there), or (for a file a tab can show) display it in the presenter's browser window, or both.
    // The completion gets false when the person cancelled; after a display only, it comes 3 s
    // later, so that the tab has read the file before the caller may remove it.
    void offerOpenedFile(const std::filesystem::path& file, const std::optional<std::string>& displayName,
        platform::ViewController& presenter, std::function<void(bool)> completion);

    // The Wi-Fi transfer server's downloads page: the files below a folder (the root folder's
    // without one), depth first in listing order, each with its size text.
    std::vector<std::pair<std::filesystem::path, std::string>> allFiles(
        const std::optional<std::filesystem::path>& folder = std::nullopt);
    // The table of every file with its link and size, for the server's page.
    std::string downloadsTableHTML();
    // The file a link of that table asks for ("/Download-File-" and the file's URL): only a
    // regular file inside the downloads root, after every link and ".." is resolved.
    std::optional<std::filesystem::path> fileForTransferPath(std::string_view requestPath);

    // The download list of older versions ("downloads.plist", a keyed archive in the user's
    // folder), taken over into the root folder once and then deleted.
    void importLegacyList(const std::optional<std::filesystem::path>&);

    void flushStore() override;

private:
    class WebDownloadDelegate;
    friend class WebDownloadDelegate;
    using WeakManager = std::weak_ptr<DownloadManager*>;

    static DownloadManager* manager(const WeakManager&);
    static void answerRuleConfirmation(bool isConfirmed, RuleActionKind, std::size_t index,
        std::shared_ptr<RuleActionState>, WeakManager, std::shared_ptr<Download>);
    static void finishRuleRename(bool isConfirmed, std::optional<std::string> text, WeakManager,
        std::shared_ptr<Download>, std::shared_ptr<RuleActionState>);
    static void finishRuleUpload(
        bool success, std::shared_ptr<RuleActionState>, WeakManager, std::shared_ptr<Download>);
    void runExports(RuleActionState&, const Download&);
    void runMoves(RuleActionState&, const std::shared_ptr<Download>&);
    static void handleOpenedFileChoice(std::optional<int> choice, const std::filesystem::path& file,
        const std::string& name, std::weak_ptr<platform::Responder> window, WeakManager,
        std::function<void(bool)> completion);
    void importLegacyFolder(const platform::Dictionary&, DownloadFolder&);
    static bool importLegacyFile(const platform::Dictionary&, const std::string& name, DownloadFolder&);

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

// The report of an upload that a download rule started: a short notification on success, the
// error otherwise; then the completion gets the outcome.
void reportRuleUploadResult(
    bool success, const std::optional<std::string>& errorText, std::function<void(bool)> completion);

} // namespace vu
