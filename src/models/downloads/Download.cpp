/*
 * Keeps one entry of a download folder, from its request through progress, stop and resume to the
 * file on disk, and converts it to and from an index record. The transfer sits in m_downloadTask
 * as a session task, a web view's download or nothing, and state() derives the shown state from it
 * and the stored fields. Resume data with an identifier continues on the background session,
 * without one through a web view, so these fields must change together. Changes are announced by
 * delayed timers on the main run loop.
 */
#include "models/downloads/Download.h"

#include "models/downloads/BackgroundDownloadSession.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/text/FileNames.h"
#include "foundation/text/FileTypes.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDownloadTask.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/web/Download.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "foundation/storage/FileHelpers.h"
#include "users/User.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <system_error>

namespace vu {

namespace {

    constexpr double kDownloadChangeNotificationDelay = 1.0;
    constexpr double kDownloadFinishNotificationDelay = 1.0;
    // A new sample is taken once the last one is more than 15 seconds old and five are kept, so a
    // full window reaches back at least 60 seconds. This smooths the estimate of the remaining
    // time.
    constexpr double kRemainingTimeSampleInterval = 15.0;
    constexpr std::size_t kRemainingTimeSampleCount = 5;

    // Wall-clock time, which can jump when the clock is set; code that subtracts two readings has
    // to cope with a difference of zero or less.
    double secondsNow() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // The result is a pointer and not a copy, so use it while the record is alive. Null means
    // there is no such text.
    const std::string* recordString(const platform::Dictionary& record, std::string_view key)
    {
        const auto* value = platform::find(record, key);
        return value ? value->string() : nullptr;
    }

    // A missing key and a value of another type both give nothing, so the caller picks the default
    // and a damaged index cannot break the loading.
    std::optional<std::int64_t> recordInteger(const platform::Dictionary& record, std::string_view key)
    {
        const auto* value = platform::find(record, key);
        if (!value || !value->isInteger())
            return std::nullopt;
        return value->integerValue();
    }

    std::optional<bool> recordBool(const platform::Dictionary& record, std::string_view key)
    {
        const auto* value = platform::find(record, key);
        if (!value || !value->isBoolean())
            return std::nullopt;
        return value->boolValue();
    }

    // Joins whole seconds and nanoseconds: 10 s and 500000000 ns become 10.5 seconds since 1970.
    platform::Date fileTime(const struct statx_timestamp& stamp)
    {
        return platform::Date::fromTimeIntervalSince1970(static_cast<double>(stamp.tv_sec) + stamp.tv_nsec / 1e9);
    }

} // namespace

std::int64_t makeWebDownloadIdentifier()
{
    // Milliseconds since 2001: far above the small numbers of session tasks, and strictly
    // increasing within the process so that two downloads of one millisecond differ.
    static std::int64_t s_last = 0;
    auto now = static_cast<std::int64_t>(secondsNow() * 1000);
    // If the last number was 5000 and the clock still says 5000, the result is 5001; a clock set
    // back also just counts on by one.
    s_last = std::max(s_last + 1, now);
    return s_last;
}

// The folder is held weakly, so an entry does not keep it alive. The folder must already be owned
// by a shared_ptr here, otherwise the link is empty from the start.
Download::Download(DownloadFolder& folder)
    : m_parentFolder(folder.weak_from_this())
{
}

Download::~Download() = default;

std::shared_ptr<Download> Download::makeWithURL(DownloadFolder& folder, std::optional<platform::URL> url,
    std::optional<std::string> userDefinedName, std::optional<std::string> mime, bool isFolder)
{
    std::shared_ptr<Download> entry(new Download(folder));
    entry->m_url = std::move(url);
    entry->m_mime = std::move(mime);
    // The name is made after the address is stored, since makeFileName() falls back to its last
    // path component, and before userDefinedName is moved away.
    entry->m_name = entry->makeFileName(userDefinedName);
    entry->m_userDefinedName = std::move(userDefinedName);
    // Reads m_url without a check, so it may be called only after the test for a missing address
    // below. An address without a scheme counts as a web address, and the prefix test takes in
    // both http and https.
    auto isWebAddress = [&] {
        const auto& scheme = entry->m_url->scheme();
        return !scheme || platform::asciiLowercased(*scheme).starts_with("http");
    };
    // Folders and entries without a web address have nothing to transfer, so they count as
    // finished from the start.
    if (isFolder || !entry->m_url || !isWebAddress()) {
        entry->m_isDownloadFinished = true;
    } else {
        std::error_code error;
        // For a web address, a file of this name already in the folder means finished; otherwise
        // the entry waits for start(). The error_code overload keeps a failed lookup from
        // throwing, and it then reads as not there.
        entry->m_isDownloadFinished = std::filesystem::exists(folder.folderURL() / entry->m_name, error);
    }
    entry->m_isFolder = isFolder;
    return entry;
}

std::shared_ptr<Download> Download::makeWithWebDownload(DownloadFolder& folder,
    std::shared_ptr<platform::Download> download, std::optional<std::string> userDefinedName,
    std::optional<std::string> mime, std::optional<std::string> serverSuggestedFilename)
{
    std::shared_ptr<Download> entry(new Download(folder));
    const auto& requestURL = download->originalRequest().url();
    // A request without an address leaves m_url empty, so that makeFileName() and resume() see no
    // address instead of an empty one.
    if (!requestURL.absoluteString().empty())
        entry->m_url = requestURL;
    entry->m_mime = std::move(mime);
    entry->m_serverSuggestedFilename = std::move(serverSuggestedFilename);
    entry->m_name = entry->makeFileName(userDefinedName);
    entry->m_userDefinedName = std::move(userDefinedName);
    // Comes after the folder link is set in the constructor, because the progress observer is
    // installed for the folder's user.
    entry->setWebDownload(std::move(download));
    return entry;
}

std::shared_ptr<Download> Download::makeWithDictionary(DownloadFolder& folder, const platform::Dictionary& record)
{
    std::shared_ptr<Download> entry(new Download(folder));
    if (const auto* text = recordString(record, "url"))
        entry->m_url = platform::URL::create(*text);
    // The index lies among the person's files: a name from it must stay inside the folder.
    // A hidden name is never a download's (they are given none), but may be one of the folder's
    // own files, the index among them: deleting the entry would take that file away.
    const auto* name = recordString(record, "name");
    entry->m_name = !name ? "Unnamed" : name->starts_with('.') ? fileSystemName(*name) : singleComponentName(*name);
    if (const auto* text = recordString(record, "userDefinedName"))
        entry->m_userDefinedName = *text;
    // The data is taken over as stored; together with the identifier read below it decides which
    // way resume() goes.
    if (const auto* value = platform::find(record, "resumeData"); value && value->data())
        entry->m_resumeData = *value->data();
    entry->m_isFolder = recordBool(record, "isFolder").value_or(false);
    if (const auto* text = recordString(record, "error"))
        entry->m_error = *text;
    entry->m_label = recordInteger(record, "label").value_or(0);
    if (const auto* text = recordString(record, "mime"))
        entry->m_mime = *text;
    if (const auto* text = recordString(record, "serverSuggestedFilename"))
        entry->m_serverSuggestedFilename = *text;
    // A record without the flag is taken as finished, so it is not shown as an interrupted
    // transfer.
    entry->m_isDownloadFinished = recordBool(record, "finished").value_or(true);
    // Restores the number without a task. The entry is not running until attachTask() brings the
    // session task that carries this number.
    entry->m_identifier = recordInteger(record, "identifier");
    entry->m_currentSize = recordInteger(record, "currentSize").value_or(0);
    entry->m_totalSize = recordInteger(record, "totalSize").value_or(0);
    return entry;
}

// The counterpart of makeWithDictionary(): optional fields are left out when unset, and the keys
// must stay the same in both. An unknown total is left out too and reads back as 0.
platform::Dictionary Download::dictionary() const
{
    platform::Dictionary record;
    if (m_url)
        record["url"] = platform::Value(m_url->absoluteString());
    record["name"] = platform::Value(m_name);
    if (m_userDefinedName)
        record["userDefinedName"] = platform::Value(*m_userDefinedName);
    if (m_resumeData)
        record["resumeData"] = platform::Value(*m_resumeData);
    record["isFolder"] = platform::Value(m_isFolder);
    if (m_error)
        record["error"] = platform::Value(*m_error);
    record["label"] = platform::Value(static_cast<long long>(m_label));
    if (m_mime)
        record["mime"] = platform::Value(*m_mime);
    if (m_serverSuggestedFilename)
        record["serverSuggestedFilename"] = platform::Value(*m_serverSuggestedFilename);
    record["finished"] = platform::Value(m_isDownloadFinished);
    // The number of the live session task goes before the stored one, so the record names the task
    // that can be found again after a restart. A web view's download has no such number and uses
    // m_identifier.
    if (const auto* task = std::get_if<std::shared_ptr<platform::URLSessionDownloadTask>>(&m_downloadTask))
        record["identifier"] = platform::Value(static_cast<long long>((*task)->taskIdentifier()));
    else if (m_identifier)
        record["identifier"] = platform::Value(static_cast<long long>(*m_identifier));
    record["currentSize"] = platform::Value(static_cast<long long>(m_currentSize));
    if (m_totalSize)
        record["totalSize"] = platform::Value(static_cast<long long>(*m_totalSize));
    return record;
}

// The order of the tests decides. A running transfer wins over old resume data, and resume data
// wins over an error, so a transfer that failed but can go on reads as stopped. What is left at
// the end is unfinished, without task, error or resume data, such as a restored record whose task
// is gone.
Download::State Download::state() const
{
    if (m_isFolder)
        return State::folder;
    if (isRunning())
        return State::running;
    if (m_resumeData)
        return State::stopped;
    if (!m_isDownloadFinished && m_error)
        return State::failed;
    if (m_isDownloadFinished)
        return State::finished;
    return State::interrupted;
}

// Compares the address of the object, so either kind of transfer can be passed, and an entry
// without a transfer matches nothing.
bool Download::holdsTransfer(const void* transfer) const
{
    if (const auto* task = std::get_if<std::shared_ptr<platform::URLSessionDownloadTask>>(&m_downloadTask))
        return task->get() == transfer;
    if (const auto* download = std::get_if<std::shared_ptr<platform::Download>>(&m_downloadTask))
        return download->get() == transfer;
    return false;
}

User* Download::user() const
{
    auto folder = parentFolder();
    return folder ? folder->user() : nullptr;
}

// Gives nothing once the folder object is gone; a path is no promise that the file exists.
std::optional<std::filesystem::path> Download::filePath() const
{
    auto folder = parentFolder();
    if (!folder)
        return std::nullopt;
    return folder->folderURL() / m_name;
}

void Download::saveFolderNow() const
{
    if (auto folder = parentFolder())
        folder->markModified(true, true);
}

std::string Download::makeFileName(const std::optional<std::string>& proposedName) const
{
    // A proposed name goes first, then the last part of the address, then a fixed word. If
    // sanitizing leaves nothing of it, the entry is called index.html.
    std::string base = proposedName ? *proposedName : m_url ? m_url->lastPathComponent() : "Unnamed";
    auto name = sanitizedFileName(base);
    if (name.empty())
        return "index.html";
    return fileSystemName(name);
}

// Reads the disk once and keeps the answer until m_fileAttributes is reset, so code that changes
// the file or its name has to reset it. A failed lookup is kept as well, as size 0 with the
// current time for both dates.
const Download::FileAttributes& Download::fileAttributes()
{
    if (m_fileAttributes)
        return *m_fileAttributes;
    auto now = platform::Date::now();
    FileAttributes attributes { 0, now, now };
    struct statx status { };
    auto path = filePath();
    if (path && ::statx(AT_FDCWD, path->c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &status) == 0) {
        // The kernel marks in stx_mask which fields it filled in. A file system without creation
        // times leaves that bit unset, and the creation date stays at the current time.
        if (status.stx_mask & STATX_SIZE)
            attributes.size = static_cast<std::int64_t>(status.stx_size);
        if (status.stx_mask & STATX_MTIME)
            attributes.modified = fileTime(status.stx_mtime);
        if (status.stx_mask & STATX_BTIME)
            attributes.created = fileTime(status.stx_btime);
    }
    m_fileAttributes = attributes;
    return *m_fileAttributes;
}

// Counts the records in the subfolder's own index, not the files on disk. Anything but a folder
// counts as 1, and a folder whose index is missing or unreadable as 0.
int Download::folderItemCount() const
{
    auto folder = parentFolder();
    if (!m_isFolder || !folder || !folder->user())
        return 1;
    auto index = platform::readPropertyListFile(folder->folderURL() / m_name / DownloadFolder::kIndexFileName);
    if (!index || !index->array())
        return 0;
    return static_cast<int>(index->array()->size());
}

void Download::rename(const std::string& newName)
{
    auto folder = parentFolder();
    auto name = singleComponentName(newName);
    if (folder && name != m_name) {
        // Never over another file: the caller chose a free name, and a race leaves both.
        (void)platform::moveItemWithoutReplacing(folder->folderURL() / m_name, folder->folderURL() / name);
        (void)platform::moveItemWithoutReplacing(folder->folderURL() / (std::string(kPreviewPrefix) + m_name),
            folder->folderURL() / (std::string(kPreviewPrefix) + name));
    }
    m_name = std::move(name);
    m_fileAttributes.reset();
}

// Gives the entry a session task that is already there, for example after a restart. The
// identifier follows the task so that later records name the right one.
void Download::attachTask(std::shared_ptr<platform::URLSessionDownloadTask> task)
{
    m_identifier = static_cast<std::int64_t>(task->taskIdentifier());
    m_downloadTask = std::move(task);
    m_isDownloadFinished = false;
    m_isStopping = false;
}

// Turns an errno value into text for the person: with ENOSPC, the system's words for a full disk
// follow the localized message in brackets.
std::string Download::unsavedFileError(int code)
{
    return fmt::format(
        "{} ({})", localizedString("FileCouldNotBeSaved"), std::error_code(code, std::generic_category()).message());
}

// Ends a transfer in each of its outcomes: a file at location, an error, or resume data with or
// without an error. The fields are settled first, then the index is saved and the notice planned.
void Download::finish(std::optional<std::string> error, std::optional<platform::Data> resumeData,
    const std::optional<std::filesystem::path>& location, std::optional<std::string> serverSuggestedFilename,
    std::optional<std::string> mime)
{
    auto folder = parentFolder();
    // Resume data of a web view's download is told apart by having no identifier.
    bool wasWebDownload = std::holds_alternative<std::shared_ptr<platform::Download>>(m_downloadTask);
    // Without new resume data the old is dropped, so that state() does not go on reading the entry
    // as stopped.
    m_resumeData
        = resumeData ? std::optional(BackgroundDownloadSession::storableResumeData(*resumeData)) : std::nullopt;
    m_error = std::move(error);
    if (mime)
        m_mime = mime;
    m_fileAttributes.reset();
    if (serverSuggestedFilename)
        m_serverSuggestedFilename = serverSuggestedFilename;

    std::optional<platform::Error> moveFailure;
    if (location && folder) {
        // The person's own name goes before the server's, and the server's before the current one.
        std::string wanted = m_userDefinedName ? *m_userDefinedName
            : serverSuggestedFilename          ? *serverSuggestedFilename
                                               : m_name;
        // A name without any dot gets an extension from the MIME type, so "report" sent as a PDF
        // can become "report.pdf". A name such as "v1.2" has a dot and stays as it is.
        if (mime && wanted.find('.') == std::string::npos) {
            if (auto extension = fileKindForMIMEType(*mime))
                wanted += "." + *extension;
        }
        // A finished file never replaces one that is there: a name taken meanwhile is passed by.
        for (int attempt = 0; attempt < 8; ++attempt) {
            // The free name is asked for again in each round, because another file may take it
            // before the move. Only that clash (EEXIST) is worth another try; other errors end the
            // loop at once, and after eight clashes the failure stands.
            m_name = folder->uniqueFileName(wanted, true, this);
            auto moved = platform::moveItemWithoutReplacing(*location, folder->folderURL() / m_name);
            if (moved) {
                moveFailure.reset();
                break;
            }
            moveFailure = moved.error();
            if (moved.error().code != EEXIST)
                break;
        }
    }
    // A file that could not be put in the folder (a full or read-only disk) is no finished
    // download: the entry fails, saying why, and can be downloaded again.
    if (moveFailure)
        m_error = unsavedFileError(moveFailure->code);
    else if (folder)
        folder->applyBackupFlag(folder->folderURL() / m_name);
    // Moved file: finished. Failed move: m_error was set above, so not finished. No file but an
    // error or resume data: not finished either. The move result must therefore be known before
    // this line.
    m_isDownloadFinished = (location.has_value() && !moveFailure) || (!m_error && !m_resumeData);
    // A failed transfer keeps the bytes that came and the size it expected, which its row shows;
    // the engine of the web views never gives resume data, so every failure would read "0/0 B".
    if (!m_resumeData && !m_error) {
        m_currentSize = 0;
        m_totalSize = 0;
    }
    // The number survives only with resume data of a session task, which is how resume() later
    // tells the two kinds apart.
    if (!m_resumeData || wasWebDownload)
        m_identifier.reset();
    m_remainingTimeData.reset();
    m_downloadTask = std::monostate {};
    m_isStopping = false;
    m_remainingTime.reset();
    saveFolderNow();
    // This timer starts the usual change timer, so the notice comes about two seconds after the
    // end, or earlier when a change notice was already planned. The weak pointer lets the entry go
    // away in the meantime.
    m_finishNotificationTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kDownloadFinishNotificationDelay), [weak = weak_from_this()] {
            if (auto entry = weak.lock()) {
                // Moving the timer to a local empties the field yet keeps the timer alive until
                // its own closure has returned.
                auto timer = std::move(entry->m_finishNotificationTimer);
                entry->scheduleChangeNotification();
            }
        });
}

// Takes over what the response says before the file is there, so only the name changes and nothing
// is moved on disk. Unlike finish(), a missing MIME type or server name clears the old one.
void Download::applyResponse(const std::optional<std::string>& proposedName, std::optional<std::string> mime,
    std::optional<std::string> serverSuggestedFilename)
{
    m_mime = std::move(mime);
    m_serverSuggestedFilename = std::move(serverSuggestedFilename);
    m_name = makeFileName(proposedName);
    m_fileAttributes.reset();
}

void Download::updateProgress(std::int64_t received, std::int64_t expected)
{
    m_currentSize = received;
    // A negative total means the server gave no length: the total is cleared and the progress
    // takes its special unknown value. A total of 0 gives progress 0 instead of a division by
    // zero.
    if (expected < 0) {
        m_totalSize.reset();
        m_progress = kProgressUnknown;
    } else {
        m_totalSize = expected;
        m_progress = expected ? static_cast<float>(received) / static_cast<float>(expected) : 0.0f;
    }
    double now = secondsNow();
    if (!m_remainingTimeData)
        m_remainingTimeData = std::vector<Sample> { { now, received } };
    if (m_remainingTimeData->back().time + kRemainingTimeSampleInterval < now)
        m_remainingTimeData->push_back({ now, received });
    // Dropping the oldest sample moves the window on, so the rate follows the recent speed and not
    // the average of the whole transfer.
    if (m_remainingTimeData->size() > kRemainingTimeSampleCount)
        m_remainingTimeData->erase(m_remainingTimeData->begin());
    const auto& oldest = m_remainingTimeData->front();
    double elapsed = now - oldest.time;
    // With 0 bytes at the oldest sample and 1000 bytes ten seconds later, the rate is 100 bytes a
    // second; of a total of 5000, 4000 are missing, which gives 40 seconds. On the first call the
    // oldest sample is the current one, so there is no rate yet.
    double rate = elapsed > 0 ? static_cast<double>(received - oldest.size) / elapsed : 0;
    // No estimate without a rate or a total: the division would give infinity or nonsense.
    if (rate > 0 && m_totalSize)
        m_remainingTime = static_cast<double>(*m_totalSize - received) / rate;
    else
        m_remainingTime.reset();
    m_fileAttributes.reset();
    scheduleChangeNotification();
}

// Gathers changes: the first one starts a timer of one second and later ones join it. Observers
// thus hear about a fast transfer about once a second, with the values at the time the timer
// fires.
void Download::scheduleChangeNotification()
{
    if (m_progressNotificationTimer)
        return;
    m_progressNotificationTimer = platform::RunLoop::main().scheduleTimer(
        platform::RunLoop::Duration(kDownloadChangeNotificationDelay), [weak = weak_from_this()] {
            if (auto entry = weak.lock())
                entry->postChangeNotifications();
        });
}

void Download::postChangeNotifications()
{
    // The field is emptied before anything is posted, so that a change made by an observer can
    // plan the next notice instead of being swallowed.
    auto timer = std::move(m_progressNotificationTimer);
    auto& center = platform::NotificationCenter::defaultCenter();
    if (auto* owner = user()) {
        // The badge is brought up to date first, and the progress it returns goes out with the
        // user's notification. An entry without a user still posts its own change below.
        auto progress = owner->downloadManager().updateBadge();
        center.post(kProgressNotification, owner, { { "progress", platform::Value(progress) } });
    }
    center.post(kChangedNotification, this);
}

// The identifier is a made-up one, since a web view's download has no task number. It stays until
// the transfer is stopped or finished.
void Download::setWebDownload(std::shared_ptr<platform::Download> download)
{
    m_downloadTask = std::move(download);
    m_identifier = makeWebDownloadIdentifier();
    m_isDownloadFinished = false;
    addWebDownloadObserver();
}

void Download::addWebDownloadObserver()
{
    const auto* download = std::get_if<std::shared_ptr<platform::Download>>(&m_downloadTask);
    auto* owner = user();
    // Calling this again is harmless to an observer already in place, and without a user there is
    // no manager to tell, so nothing is installed.
    if (!download || m_webDownloadObserver || !owner)
        return;
    // Progress goes to the user's download manager, not straight to this entry, and the closure
    // holds the user weakly so that it does not outlast them.
    m_webDownloadObserver = (*download)->observeProgress([weakUser = owner->weakUser()](platform::Download& changed) {
        if (auto user = weakUser.lock(); user && *user)
            (*user)->downloadManager().webDownloadProgressDidChange(changed);
    });
}

void Download::removeWebDownloadObserver() { m_webDownloadObserver.reset(); }

// Cancels the transfer and waits for its resume data. The entry keeps the transfer, marked as
// stopping, until stopDidDeliver() runs. With nothing to cancel the completion still runs, but if
// the entry is destroyed before then, it does not.
void Download::stop(std::function<void()> completion)
{
    m_fileAttributes.reset();
    auto deliver = [weak = weak_from_this(), completion = std::move(completion)](
                       std::optional<platform::Data> data) mutable {
        // Always on a later turn, also when the transfer answered at once.
        platform::RunLoop::main().post([weak, data = std::move(data), completion = std::move(completion)]() mutable {
            if (auto entry = weak.lock())
                entry->stopDidDeliver(std::move(data), std::move(completion));
        });
    };
    if (auto* web = std::get_if<std::shared_ptr<platform::Download>>(&m_downloadTask)) {
        // A local copy keeps the transfer alive through the cancel call, whatever happens to
        // m_downloadTask meanwhile.
        auto download = *web;
        removeWebDownloadObserver();
        // Cleared so that the resume data on its way counts as a web view's and resume() gives it
        // back to one. The session branch below keeps its number for the same reason.
        m_identifier.reset();
        m_isStopping = true;
        download->cancel(std::move(deliver));
        return;
    }
    if (auto* session = std::get_if<std::shared_ptr<platform::URLSessionDownloadTask>>(&m_downloadTask)) {
        auto task = *session;
        m_isStopping = true;
        task->cancelByProducingResumeData(std::move(deliver));
        return;
    }
    deliver(std::nullopt);
}

void Download::stopDidDeliver(std::optional<platform::Data> data, std::function<void()> completion)
{
    m_resumeData = data ? std::optional(BackgroundDownloadSession::storableResumeData(*data)) : std::nullopt;
    m_downloadTask = std::monostate {};
    m_isStopping = false;
    // Without resume data there is nothing to go on from, so the number of the ended task must not
    // stay in the index.
    if (!m_resumeData)
        m_identifier.reset();
    // Runs after the fields are settled and before the save, so changes the completion makes to
    // the entry are saved with it.
    if (completion)
        completion();
    scheduleChangeNotification();
    saveFolderNow();
}

// Starts from the first byte. The index is saved with the new task number so that the task can be
// matched to this entry after a restart.
void Download::start(const std::optional<platform::URL>& referrer, const std::vector<platform::HTTPCookie>& cookies)
{
    if (!m_url)
        return;
    m_downloadStartTime = secondsNow();
    auto task = BackgroundDownloadSession::shared().makeDownloadTask(*m_url, referrer, cookies);
    m_identifier = static_cast<std::int64_t>(task->taskIdentifier());
    m_downloadTask = std::move(task);
    m_isDownloadFinished = false;
    m_fileAttributes.reset();
    saveFolderNow();
}

void Download::resume(const std::vector<platform::HTTPCookie>& cookies)
{
    // Two ways on: from the resume data when there is some, otherwise again from the address, this
    // time without a referrer. With neither, no transfer starts.
    if (m_resumeData) {
        m_downloadStartTime = secondsNow();
        // Moving the data out leaves the optional set but its content used up, so it is reset
        // below; until then state() could still see it.
        auto data = std::move(*m_resumeData);
        if (!m_identifier) {
            resumeFromWebData(data, cookies);
        } else
            continueOnSession(data, cookies);
        m_error.reset();
        m_resumeData.reset();
    } else if (m_url) {
        m_downloadStartTime = secondsNow();
        auto task = BackgroundDownloadSession::shared().makeDownloadTask(*m_url, std::nullopt, cookies);
        m_error.reset();
        m_identifier = static_cast<std::int64_t>(task->taskIdentifier());
        m_downloadTask = std::move(task);
    }
    m_fileAttributes.reset();
    saveFolderNow();
}

// The engine answers through a closure, so the entry has no transfer when this returns. By then
// resume() has dropped m_resumeData, which is why the closure carries its own copy for the
// fallback.
void Download::resumeFromWebData(const platform::Data& data, const std::vector<platform::HTTPCookie>& cookies)
{
    // With the user's website data, so that the engine sends the user's cookies again.
    platform::WebViewConfiguration configuration;
    if (auto* owner = user(); owner && LoadingStores::shared().hasWebStorage(*owner)) {
        if (auto store = LoadingStores::shared().webStorage(*owner).dataStore())
            configuration.setWebsiteDataStore(std::move(store));
    }
    auto webView = platform::WebView::create({}, std::move(configuration));
    // The closure also holds the web view, which nothing else here owns, so it lives until the
    // engine has answered. The fallback saves again because the save in resume() may have come
    // before the new task number existed.
    webView->resumeDownload(data, [weak = weak_from_this(), webView, data, cookies](std::shared_ptr<platform::Download> download) {
        auto entry = weak.lock();
        if (!entry)
            return;
        // An engine that cannot resume hands its downloads' bytes over as the sessions' resume
        // data: the background session goes on from them.
        if (!download) {
            entry->continueOnSession(data, cookies);
            entry->scheduleChangeNotification();
            entry->saveFolderNow();
            return;
        }
        entry->m_downloadTask = download;
        // A new number replaces the missing one while the transfer runs; stop() and finish() clear
        // it again.
        entry->m_identifier = makeWebDownloadIdentifier();
        if (auto* owner = entry->user())
            owner->downloadManager().addWebDownload(download);
    });
}

// Leaves the entry with a session number, so data from a later stop goes on in the session too,
// even if the transfer began in a web view.
void Download::continueOnSession(const platform::Data& data, const std::vector<platform::HTTPCookie>& cookies)
{
    auto task = BackgroundDownloadSession::shared().makeDownloadTask(data, cookies);
    m_identifier = static_cast<std::int64_t>(task->taskIdentifier());
    m_downloadTask = std::move(task);
}

// Works from the extension of the current name, not from m_mime, and the first match wins, so the
// order matters.
std::string Download::iconName() const
{
    if (m_isFolder)
        return "folder";
    // Takes the part after the last dot: "a.tar.gz" gives "gz". A name without a dot gives an
    // empty extension.
    auto dot = m_name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : platform::asciiLowercased(m_name.substr(dot + 1));
    auto mime = mimeTypeForExtension(extension);
    auto contains = [&](std::string_view part) { return mime.find(part) != std::string::npos; };
    if (contains("audio"))
        return "music.quarternote.3";
    if (isVideoFileExtension(extension))
        return "film";
    // Must come before the test for xml, since application/xhtml+xml contains both words.
    if (contains("html") || extension == "webarchive")
        return "doc.append";
    if (contains("pdf"))
        return "doc.richtext";
    // Also catches types such as image/svg+xml before the image test, so they get the plain
    // document symbol.
    if (contains("xml"))
        return "doc";
    if (contains("image"))
        return "photo";
    if (isTextualFileExtension(extension))
        return "doc.text";
    if (extension == "pkpass")
        return "wallet.pass";
    if (contains("zip"))
        return "doc.zipper";
    if (isCertificateFileExtension(extension))
        return "lock.doc";
    if (isArchiveFileExtension(extension))
        return "shippingbox";
    return "doc";
}

// Tries the system's symbol first and then an image of the same name among the app's own, so a
// symbol the system lacks can be supplied there.
std::shared_ptr<platform::Image> Download::icon() const
{
    auto name = iconName();
    if (auto image = platform::Image::systemImage(name))
        return image;
    return platform::Image::named(name);
}

// Reads and decodes the file on each call and keeps nothing. No folder, no preview file or
// unreadable image data all give null.
std::shared_ptr<platform::Image> Download::previewImage() const
{
    auto folder = parentFolder();
    if (!folder)
        return nullptr;
    auto data = platform::readFile(folder->folderURL() / (std::string(kPreviewPrefix) + m_name));
    if (!data)
        return nullptr;
    auto image = platform::Image::fromData(std::move(*data));
    return image ? *image : nullptr;
}

} // namespace vu
