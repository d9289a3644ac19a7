#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPCookie.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {
class Download;
class Image;
class Timer;
class URLSessionDownloadTask;
}

namespace vu {

class DownloadFolder;
class User;

// The running transfer of an entry: a task of the background session, or a download that a
// web view runs.
using DownloadTransfer = std::variant<std::monostate, std::shared_ptr<platform::URLSessionDownloadTask>,
    std::shared_ptr<platform::Download>>;

// One entry of a downloads folder: a running, stopped, failed or finished download, a file that
// came by other means, or a subfolder. It knows its file only by its name in the folder's
// directory, holds its transfer while it runs, keeps resume data when it stops, follows the
// progress with a remaining-time estimate, and announces changes at most once a second
// ("downloadHasChanged" with the entry, "downloadProgressUpdate" with the user). Its record is
// the element of the folder's index file. Main loop only.
class Download : public std::enable_shared_from_this<Download> {
public:
    static constexpr std::string_view kChangedNotification = "downloadHasChanged";
    static constexpr std::string_view kProgressNotification = "downloadProgressUpdate";
    // The hidden prefix of a file's thumbnail beside it.
    static constexpr std::string_view kPreviewPrefix = ".--";
    // The progress before the first report, and while the expected size is unknown.
    static constexpr float kProgressNotStarted = -2;
    static constexpr float kProgressUnknown = -1;

    // What an entry is, from its fields; the first that applies.
    enum class State { folder, running, stopped, failed, finished, interrupted };

    struct FileAttributes {
        std::int64_t size { 0 };
        platform::Date modified;
        platform::Date created;
    };

    // A new download, a file that lies in the folder already, or a subfolder. It counts as
    // finished when it is a folder, has no address or one that is not http(s), or its file is
    // there already.
    static std::shared_ptr<Download> makeWithURL(DownloadFolder&, std::optional<platform::URL>,
        std::optional<std::string> userDefinedName, std::optional<std::string> mime, bool isFolder);
    // A download a web view runs, which no entry holds yet; the user's download manager follows
    // its progress.
    static std::shared_ptr<Download> makeWithWebDownload(DownloadFolder&, std::shared_ptr<platform::Download>,
        std::optional<std::string> userDefinedName, std::optional<std::string> mime,
        std::optional<std::string> serverSuggestedFilename);
    // An entry read from its record; a value of another type than the record wants counts as absent.
    static std::shared_ptr<Download> makeWithDictionary(DownloadFolder&, const platform::Dictionary&);

    // The error a download shows whose finished file could not be put in its folder, for a
    // failure of a move's errno `code` (a full disk, a folder that cannot be written).
    static std::string unsavedFileError(int code);

    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // The record of the index file.
    platform::Dictionary dictionary() const;

    State state() const;
    bool isRunning() const { return !std::holds_alternative<std::monostate>(m_downloadTask); }
    const DownloadTransfer& downloadTask() const { return m_downloadTask; }
    // Whether the entry's transfer is this object.
    bool holdsTransfer(const void* transfer) const;
    const std::optional<platform::Data>& resumeData() const { return m_resumeData; }
    const std::optional<std::string>& error() const { return m_error; }
    const std::optional<std::int64_t>& identifier() const { return m_identifier; }
    std::int64_t currentSize() const { return m_currentSize; }
    const std::optional<std::int64_t>& totalSize() const { return m_totalSize; }
    double downloadStartTime() const { return m_downloadStartTime; }
    bool hasWebDownloadObserver() const { return m_webDownloadObserver != nullptr; }
    // Between a stop and the resume data it waits for: the transfer's own end changes nothing.
    bool isStopping() const { return m_isStopping; }

    const std::optional<std::string>& userDefinedName() const { return m_userDefinedName; }
    void setUserDefinedName(std::optional<std::string> name) { m_userDefinedName = std::move(name); }
    std::shared_ptr<DownloadFolder> parentFolder() const { return m_parentFolder.lock(); }
    void setParentFolder(const std::shared_ptr<DownloadFolder>& folder) { m_parentFolder = folder; }
    bool isFolder() const { return m_isFolder; }
    void setIsFolder(bool isFolder) { m_isFolder = isFolder; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::optional<platform::URL>& url() const { return m_url; }
    void setURL(std::optional<platform::URL> url) { m_url = std::move(url); }
    std::int64_t label() const { return m_label; }
    void setLabel(std::int64_t label) { m_label = label; }
    const std::optional<std::string>& mime() const { return m_mime; }
    void setMime(std::optional<std::string> mime) { m_mime = std::move(mime); }
    const std::optional<std::string>& serverSuggestedFilename() const { return m_serverSuggestedFilename; }
    bool isDownloadFinished() const { return m_isDownloadFinished; }
    float progress() const { return m_progress; }
    const std::optional<double>& remainingTime() const { return m_remainingTime; }

    // The path of the entry's file or subfolder; nothing without a folder.
    std::optional<std::filesystem::path> filePath() const;
    // The proposed name, else the address's last path component, else "Unnamed", made one safe
    // file name ("index.html" when nothing of it is left).
    std::string makeFileName(const std::optional<std::string>& proposedName) const;
    // Size and dates of the file, read once and kept until the file or the transfer changes.
    const FileAttributes& fileAttributes();
    // For a subfolder the number of records of its own index; 1 for anything else.
    int folderItemCount() const;

    // Renames the file and its thumbnail; the caller picks a free name and saves the folder.
    void rename(const std::string& newName);
    // A task of the background session that belongs to this entry (found again after a start).
    void attachTask(std::shared_ptr<platform::URLSessionDownloadTask>);
    // Ends the transfer: with the completed file, a failure, or resume data.
    void finish(std::optional<std::string> error, std::optional<platform::Data> resumeData,
        const std::optional<std::filesystem::path>& location, std::optional<std::string> serverSuggestedFilename,
        std::optional<std::string> mime);
    // The web view's choice of a destination: the name the file is written under.
    void applyResponse(const std::optional<std::string>& proposedName, std::optional<std::string> mime,
        std::optional<std::string> serverSuggestedFilename);
    // A negative expected size means unknown.
    void updateProgress(std::int64_t received, std::int64_t expected);
    // Stops the transfer, keeping resume data where it gives some; the completion and the save
    // follow on a later turn of the main loop, also when nothing ran.
    void stop(std::function<void()> completion = {});
    // Starts the download of the address on the background session.
    void start(const std::optional<platform::URL>& referrer, const std::vector<platform::HTTPCookie>& cookies);
    // Goes on from resume data (the web view's or the session's), else starts again from the
    // address; nothing without either.
    void resume(const std::vector<platform::HTTPCookie>& cookies);

    // The name of the entry's symbol, by the kind of its file.
    std::string iconName() const;
    std::shared_ptr<platform::Image> icon() const;
    // The thumbnail beside the file; nothing when there is none or it is no image.
    std::shared_ptr<platform::Image> previewImage() const;

    // At most one pair of notifications a second: the first change arms a 1.0 s timer.
    void scheduleChangeNotification();
    void postChangeNotifications();
    bool hasPendingChangeNotification() const { return m_progressNotificationTimer != nullptr; }

    // The web view's download: stop following its progress.
    void removeWebDownloadObserver();
    // The web view's download: follow its progress through the user's download manager.
    void addWebDownloadObserver();
    void setWebDownload(std::shared_ptr<platform::Download>);

private:
    explicit Download(DownloadFolder&);

    User* user() const;
    void saveFolderNow() const;
    void resumeFromWebData(const platform::Data&, const std::vector<platform::HTTPCookie>&);
    // A running task of the background session that goes on from its resume data.
    void continueOnSession(const platform::Data&, const std::vector<platform::HTTPCookie>&);
    void stopDidDeliver(std::optional<platform::Data>, std::function<void()> completion);

    DownloadTransfer m_downloadTask;
    std::optional<platform::Data> m_resumeData;
    std::optional<std::string> m_error;
    std::optional<std::int64_t> m_identifier;
    std::int64_t m_currentSize { 0 };
    std::optional<std::int64_t> m_totalSize;
    double m_downloadStartTime { 0 };
    struct Sample {
        double time;
        std::int64_t size;
    };
    std::optional<std::vector<Sample>> m_remainingTimeData;
    std::unique_ptr<platform::ObserverToken> m_webDownloadObserver;
    std::optional<std::string> m_userDefinedName;
    std::optional<FileAttributes> m_fileAttributes;
    std::weak_ptr<DownloadFolder> m_parentFolder;
    bool m_isFolder { false };
    std::string m_name;
    std::optional<platform::URL> m_url;
    std::int64_t m_label { 0 };
    std::optional<std::string> m_mime;
    std::optional<std::string> m_serverSuggestedFilename;
    bool m_isDownloadFinished { false };
    float m_progress { kProgressNotStarted };
    std::optional<double> m_remainingTime;
    std::unique_ptr<platform::Timer> m_progressNotificationTimer;
    std::unique_ptr<platform::Timer> m_finishNotificationTimer;
    bool m_isStopping { false };
};

// A number that ties a web view's download to its entry: from the current time, unique among
// the entries of one process.
std::int64_t makeWebDownloadIdentifier();

} // namespace vu
