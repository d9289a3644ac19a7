#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Bitmap;
class Download;
class Timer;
class URLSessionTask;
}

namespace vu {

class Download;
class User;

// The model of one downloads directory: its ordered entries, kept in the hidden index file
// "._files_." of the same directory, reconciled with what lies on disk, and every change of
// the directory (add, insert, delete, move, copy, new subfolder, import, free names, sorting).
// There is one live object per directory: open() hands out the one that exists, so that two
// objects never write one index over each other. A change schedules the index save 0.6 s
// later, and the save "downloadsFolderHasChanged" 0.3 s after that when it asked for it; a
// folder that goes away writes what is pending. Main loop only.
class DownloadFolder : public std::enable_shared_from_this<DownloadFolder> {
public:
    static constexpr std::string_view kIndexFileName = "._files_.";
    static constexpr std::string_view kChangedNotification = "downloadsFolderHasChanged";
    static constexpr std::string_view kPreviewChangedNotification = "downloadPreviewHasChanged";
    static constexpr double kSaveDelay = 0.6;
    static constexpr double kChangedNoticeDelay = 0.3;

    // The live object of the directory, else a new one that loads the index (and with `scan`
    // reconciles it with the directory).
    static std::shared_ptr<DownloadFolder> open(User*, const std::filesystem::path& folderURL, bool scan);
    // The form of a directory's path that folder objects are known by.
    static std::filesystem::path normalizedFolderURL(const std::filesystem::path&);
    // The live object of a directory, else nothing.
    static std::shared_ptr<DownloadFolder> liveFolder(const std::filesystem::path& folderURL);
    // The live objects of the user's directories.
    static std::vector<std::shared_ptr<DownloadFolder>> liveFolders(const User&);

    ~DownloadFolder();
    DownloadFolder(const DownloadFolder&) = delete;
    DownloadFolder& operator=(const DownloadFolder&) = delete;

    const std::vector<std::shared_ptr<Download>>& files() const { return m_files; }
    const std::filesystem::path& folderURL() const { return m_folderURL; }
    std::filesystem::path indexFile() const { return m_folderURL / kIndexFileName; }
    User* user() const;
    double modified() const { return m_modified; }
    bool hasPendingSave() const { return m_saveTimer != nullptr; }

    // Reads the index; entries that have an identifier keep their live objects.
    void load(bool scan);
    // Schedules the index save (a pending one keeps its notify flag); `saveNow` writes at once.
    void markModified(bool notify, bool saveNow);
    // Reconciles the list with the directory; true when anything changed.
    bool scanDirectory();

    // Key 0 name, 1 creation date, 2 modification date, 3 size, else extension; mode 0
    // ascending, 1 descending, 2 and 3 the same with folders first.
    void sortDownloads(int key, int mode);
    void insertDownload(std::shared_ptr<Download>, std::size_t position);
    void deleteDownload(std::size_t position);
    void addDownload(std::shared_ptr<Download>, bool saveNow);
    // Brings an outside file in under a free name (copied or moved) and adds its entry.
    void addFile(const std::filesystem::path& source, bool copy);
    void createSubfolder(std::string_view name);
    // The name made one safe file name, or its first free numbered form ("x.2.pdf"). An entry
    // that asks for its own file's name does not stand in its own way.
    std::string uniqueFileName(std::string_view name, bool checkEntries, const Download* asking = nullptr) const;
    // A file or folder of the name exists, or (with `checkEntries`) an entry of the name waits
    // for its file: not finished and not running.
    bool isNameTaken(std::string_view name, bool checkEntries) const;
    void moveDownloadInList(std::size_t from, std::size_t to);
    // With the file and its thumbnail, under a free name in the target. A running entry is
    // stopped first and goes on in the target.
    void moveDownload(std::size_t position, DownloadFolder& target);
    void copyDownload(std::size_t position, DownloadFolder& target);

    // The first entry whose transfer is this object.
    std::shared_ptr<Download> entryForTransfer(const void* transfer) const;
    // A web view's download or a session task of an entry has written its file.
    void webDownloadDidFinish(const platform::Download&);
    void downloadTaskDidFinish(const platform::URLSessionTask&, const std::filesystem::path& location,
        std::optional<std::string> mime, std::optional<std::string> serverSuggestedFilename);
    void postFolderChangedSoon();

    // Thumbnails: a small JPEG of a picture, a PDF's first page or a video's frame, kept hidden
    // beside its file (".--" and the file's name), made once in the background for a file the scan
    // finds without one. A job that writes one posts kPreviewChangedNotification with the file's
    // path as its object.
    static constexpr double kThumbnailSide = 72;
    static constexpr double kThumbnailScale = 2;
    static constexpr double kPDFThumbnailCanvas = 216;
    static constexpr double kThumbnailQuality = 0.5;
    // Pictures whose header declares more pixels are never decoded.
    static constexpr std::uint64_t kMaximumThumbnailSourcePixels = 50'000'000;
    // The size a picture of that size is drawn at: at most 72 points a side, its shape kept, at
    // least 1 point a side; nothing when it fits as it is.
    static std::optional<platform::Size> thumbnailSize(platform::Size);
    void makePDFThumbnail(const std::filesystem::path& file, const std::filesystem::path& thumbnail);
    void makeImageThumbnail(const std::filesystem::path& file, const std::filesystem::path& thumbnail);
    void makeVideoThumbnail(const std::filesystem::path& file, const std::filesystem::path& thumbnail);
    // Scales, encodes and writes the picture, then announces it on the main loop. Runs off it.
    static void saveThumbnail(
        const platform::Bitmap&, const std::filesystem::path& thumbnail, const std::filesystem::path& file);

    // Whether new files go into backups: the user's "downloadsIncludedInBackup".
    bool includesInBackup() const;
    void applyBackupFlag(const std::filesystem::path&) const;

private:
    DownloadFolder(User*, std::filesystem::path folderURL);

    void saveIndex(bool notify);
    // Starts the thumbnail of a picture, PDF or video that has none.
    void makeThumbnailIfNeeded(const std::string& name);
    using PreviewMaker = std::function<platform::Expected<std::shared_ptr<platform::Bitmap>>()>;
    void startThumbnailJob(PreviewMaker, const std::filesystem::path& file, const std::filesystem::path& thumbnail);
    void finishTransfer(Download&, const char* bodyKey);
    std::shared_ptr<Download> detach(std::size_t position);

    std::vector<std::shared_ptr<Download>> m_files;
    std::unique_ptr<platform::Timer> m_saveTimer;
    bool m_saveTimerNotifies { false };
    double m_modified { 0 };
    std::filesystem::path m_folderURL;
    std::weak_ptr<User*> m_user;
};

} // namespace vu
