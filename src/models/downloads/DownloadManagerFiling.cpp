// Background transfers that end while no download manager listens (before any login, or for a
// user who logged out): filed into the index of the user who owns them.

#include "models/downloads/DownloadManager.h"

#include "models/downloads/DownloadFolder.h"
#include "foundation/storage/LogFile.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    bool isIndexOfRecords(const platform::Value& index)
    {
        return index.array() && std::ranges::all_of(*index.array(), [](const platform::Value& record) {
            return record.dictionary() != nullptr;
        });
    }

} // namespace

void DownloadManager::fileBackgroundTaskEvent(User& user, bool& taken, const platform::URLSessionTask& task,
    const std::optional<std::filesystem::path>& keptFile, const std::optional<std::string>& mime,
    const std::optional<std::string>& suggestedName, std::int64_t taskIdentifier,
    const std::optional<std::string>& error)
{
    if (taken)
        return;
    auto folder = currentDownloadsFolderURL(user);
    if (!folder)
        return;
    // A logged-in user's own list files it, when the task is the user's (with several users
    // logged in, the first one would take every file otherwise).
    if (user.isLoggedIn() && keptFile && ownsTask(static_cast<std::uint64_t>(taskIdentifier), user)) {
        auto& manager = user.downloadManager();
        if (auto root = manager.rootFolder()) {
            root->downloadTaskDidFinish(task, *keptFile, mime, suggestedName);
            manager.updateBadge();
            manager.updateLiveActivity();
        }
        taken = true;
        return;
    }

    auto indexFile = *folder / DownloadFolder::kIndexFileName;
    auto index = platform::readPropertyListFile(indexFile);
    if (!index || !isIndexOfRecords(*index))
        return;
    for (auto& element : *index->array()) {
        auto& record = *element.dictionary();
        const auto* identifier = platform::find(record, "identifier");
        if (!identifier || !identifier->isInteger() || identifier->integerValue() != taskIdentifier)
            continue;
        auto failure = error;
        if (keptFile) {
            const auto* recordName = platform::find(record, "name");
            std::string wanted = suggestedName       ? *suggestedName
                : recordName && recordName->string() ? *recordName->string()
                                                     : keptFile->filename().string();
            auto name = DownloadFolder::open(&user, *folder, false)->uniqueFileName(wanted, false);
            if (auto moved = platform::moveItemWithoutReplacing(*keptFile, *folder / name); moved)
                record["name"] = platform::Value(name);
            else
                failure = Download::unsavedFileError(moved.error().code);
        }
        if (failure)
            record["error"] = platform::Value(*failure);
        record.erase("resumeData");
        // A failure, also a file that could not be put in the folder, stays a failed download of
        // its address, which can be started again.
        record["finished"] = platform::Value(!failure);
        record["identifier"] = platform::Value(0);
        taken = true;
    }
    if (!taken)
        return;
    if (auto written = platform::writePropertyListFile(indexFile, *index); !written)
        LogFile::shared().append("Downloads: " + written.error().message);
    // A folder object that has the index loaded takes the filed record now.
    for (const auto& live : DownloadFolder::liveFolders(user)) {
        if (live->indexFile() == DownloadFolder::normalizedFolderURL(*folder) / DownloadFolder::kIndexFileName)
            live->load(false);
    }
    auto& manager = user.downloadManager();
    manager.updateBadge();
    manager.updateLiveActivity();
}

} // namespace vu
