// The actions of the download rules: confirmations, the new name, uploads, exports, moves and
// the deletion, run one step after the other for one download.

#include "models/downloads/DownloadManager.h"

#include "models/downloads/PageSaving.h"
#include "models/downloads/PhotoAlbum.h"
#include "commands/DropboxAuthorization.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "foundation/locale/LocalizedString.h"
#include "users/WebDAVAccount.h"
#include "foundation/text/FileTypes.h"
#include "platform/foundation/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AlertController.h"
#include "users/User.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vu {

namespace {

    // The placeholder of the export texts: the exports go to folders of other apps.
    constexpr std::string_view kExportTargetName = "App";

    // Reports of exports, moves and copies: short notifications named by the time they were posted.
    void postRuleNotification(const std::string& body)
    {
        // Whole seconds since the reference date, so 12.7 gives the name "12".
        auto seconds = std::floor(platform::currentClock().now().timeIntervalSinceReferenceDate());
        AlertController::postLocalNotification(
            std::nullopt, body, std::to_string(static_cast<long long>(seconds)), true);
    }

    // Without a window to ask in, what waits for a confirmation is not done: nothing uploads,
    // leaves or is deleted unasked.
    void dropUnconfirmedActions(RuleActionState& plan)
    {
        auto unconfirmed = [](const auto& item) { return item.needsConfirmation; };
        // The three counts are added up, so a single dropped action of any kind is enough to keep
        // the file from being deleted at the end.
        auto dropped = std::erase_if(plan.moves, unconfirmed) + std::erase_if(plan.exports, unconfirmed)
            + std::erase_if(plan.services, unconfirmed);
        if (dropped)
            plan.keepFile = true;
    }

    std::optional<std::size_t> positionIn(const DownloadFolder& folder, const Download& entry)
    {
        // Compares addresses, not names, so it finds this very entry even after a rename.
        // Positions shift when the list changes; look one up right before using it.
        auto found = std::ranges::find_if(folder.files(), [&](const auto& file) { return file.get() == &entry; });
        if (found == folder.files().end())
            return std::nullopt;
        return static_cast<std::size_t>(found - folder.files().begin());
    }

} // namespace

// Callbacks hold the weak anchor instead of the manager, which may be gone when a user answers or
// an upload ends. Null then means that the remaining actions are dropped.
DownloadManager* DownloadManager::manager(const WeakManager& weak)
{
    auto anchor = weak.lock();
    return anchor ? *anchor : nullptr;
}

// Finds one open question at a time, asking about moves first, then exports, then uploads. The
// index is a position in the list of that kind and holds as long as that list is not changed
// before the answer arrives.
std::optional<DownloadManager::RuleConfirmation> DownloadManager::nextRuleConfirmation(const RuleActionState& plan)
{
    auto firstUnconfirmed = [](const auto& list) -> std::optional<std::size_t> {
        auto found = std::ranges::find_if(list, [](const auto& item) { return item.needsConfirmation; });
        if (found == list.end())
            return std::nullopt;
        return static_cast<std::size_t>(found - list.begin());
    };
    if (auto index = firstUnconfirmed(plan.moves)) {
        return RuleConfirmation { RuleActionKind::move, *index,
            localizedFormat("DownloadMoveTo#", plan.moves[*index].folderName), localizedString("move") };
    }
    if (auto index = firstUnconfirmed(plan.exports)) {
        return RuleConfirmation { RuleActionKind::exportToFolder, *index,
            localizedFormat("DownloadExportTo#", kExportTargetName), localizedString("Export") };
    }
    if (auto index = firstUnconfirmed(plan.services)) {
        auto title = localizedString(plan.services[*index].key);
        return RuleConfirmation { RuleActionKind::upload, *index, localizedFormat("DownloadExportTo#", title), title };
    }
    return std::nullopt;
}

// Works as a loop through callbacks: a step that has to wait starts its work and returns, and its
// callback calls this method again from the top. The shared plan carries the progress, so each
// step must be taken off the plan before it starts, or it would run again. The order is
// confirmations, rename, uploads, exports, moves, deletion.
void DownloadManager::runRuleActions(std::shared_ptr<RuleActionState> plan, std::shared_ptr<Download> entry)
{
    WeakManager weak = m_anchor;
    bool canAsk = AlertController::canPresent(nullptr);
    if (auto confirmation = nextRuleConfirmation(*plan)) {
        // The answer goes to answerRuleConfirmation, which settles this one item and comes back
        // here for the next question.
        if (canAsk) {
            AlertController::confirm(confirmation->title, confirmation->message, nullptr,
                [kind = confirmation->kind, index = confirmation->index, plan, weak, entry](
                    bool isConfirmed) { answerRuleConfirmation(isConfirmed, kind, index, plan, weak, entry); });
            return;
        }
        dropUnconfirmedActions(*plan);
    }
    // Cleared before asking, so the pass after the answer goes on to the uploads. Without a window
    // to ask in, the file keeps its name and the other actions still run.
    if (plan->rename) {
        plan->rename = false;
        if (canAsk) {
            AlertController::askForText(localizedString("Rename"), localizedString("NewFileName"), entry->name(), false,
                true, nullptr, [weak, entry, plan](bool isConfirmed, std::optional<std::string> text) {
                    finishRuleRename(isConfirmed, std::move(text), weak, entry, plan);
                });
            return;
        }
    }
    // One upload runs per pass. With album and dropbox listed, the first pass starts album and
    // returns, the second starts dropbox, and the third finds the list empty and goes on to the
    // exports.
    while (!plan->services.empty()) {
        // A copy, because the erase on the next line destroys the element the key came from.
        auto key = plan->services.front().key;
        plan->services.erase(plan->services.begin());
        auto finished = [plan, weak, entry](bool success) { finishRuleUpload(success, plan, weak, entry); };
        if (key == "album") {
            saveToPhotoAlbum(entry, nullptr, nullptr, std::move(finished));
            return;
        }
        if (key == "dropbox") {
            uploadDownloadToDropbox(*entry, std::move(finished));
            return;
        }
        if (key == "webdav") {
            uploadDownloadToWebDAV(*entry, std::move(finished));
            return;
        }
        // A service that is not handled here counts as not done: the file is kept and the loop
        // takes the next one.
        plan->keepFile = true;
    }
    // Exports come before moves, because the last move takes the entry out of the root folder.
    runExports(*plan, *entry);
    runMoves(*plan, entry);
    // Deletion needs the rule's wish and no objection: a failed upload or export, or a dropped
    // action, has set keepFile by now.
    if (!plan->deleteWhenFinished || plan->keepFile)
        return;
    if (auto root = rootFolder()) {
        // The entry may have left the root folder while uploads or questions were pending; then
        // nothing is deleted.
        if (auto position = positionIn(*root, *entry))
            root->deleteDownload(*position);
    }
}

// Runs without waiting, on the calling thread. Each target is tried even when an earlier one
// failed, and one failure is enough to keep the file.
void DownloadManager::runExports(RuleActionState& plan, const Download& entry)
{
    auto file = entry.filePath();
    for (const auto& target : plan.exports) {
        // The copy never replaces a file of the same name there: that export fails and the file stays.
        std::error_code error;
        if (file && std::filesystem::copy_file(*file, target.folderURL / file->filename(), error))
            postRuleNotification(localizedFormat("ExportedTo#", kExportTargetName));
        else
            plan.keepFile = true;
    }
    // Emptied so that another pass over the same plan cannot export twice.
    plan.exports.clear();
}

// Copies the entry to each target but the last and moves it to the last. With targets A, B and C
// it is copied to A and B and then moved to C, so the source is still there for every copy.
void DownloadManager::runMoves(RuleActionState& plan, const std::shared_ptr<Download>& entry)
{
    // Must return before the deletion is switched off below, or rules without moves could never
    // delete.
    if (plan.moves.empty())
        return;
    // A file that a rule moves or copies is never deleted by the rules.
    plan.deleteWhenFinished = false;
    auto root = rootFolder();
    if (!root) {
        plan.keepFile = true;
        return;
    }
    for (std::size_t index = 0; index < plan.moves.size(); ++index) {
        const auto& name = plan.moves[index].folderName;
        const auto& files = root->files();
        // Matches folders by name among the root's entries, so a file that happens to have the
        // same name is not taken for the target.
        auto folderEntry
            = std::ranges::find_if(files, [&](const auto& file) { return file->isFolder() && file->name() == name; });
        if (folderEntry == files.end())
            continue;
        auto folder = DownloadFolder::open(&m_user, root->folderURL() / (*folderEntry)->name(), false);
        // Looked up anew for each target, since a copy made in the previous turn can change the
        // list.
        auto position = positionIn(*root, *entry);
        if (!position)
            continue;
        if (index + 1 == plan.moves.size()) {
            root->moveDownload(*position, *folder);
            postRuleNotification(localizedFormat("MovedTo#", name));
        } else {
            root->copyDownload(*position, *folder);
            postRuleNotification(localizedFormat("CopiedTo#", name));
        }
    }
}

// Applies the answer to the plan and starts the next pass. A confirmed item loses its flag and a
// declined one leaves the list, so the next search does not find it again and the questions come
// to an end.
void DownloadManager::answerRuleConfirmation(bool isConfirmed, RuleActionKind kind, std::size_t index,
    std::shared_ptr<RuleActionState> plan, WeakManager weak, std::shared_ptr<Download> entry)
{
    auto answer = [&](auto& list) {
        // The index dates from when the question was asked; one that no longer fits the list
        // changes nothing.
        if (index >= list.size())
            return;
        if (isConfirmed)
            list[index].needsConfirmation = false;
        else
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    };
    switch (kind) {
    case RuleActionKind::move:
        answer(plan->moves);
        break;
    case RuleActionKind::exportToFolder:
        answer(plan->exports);
        break;
    case RuleActionKind::upload:
        answer(plan->services);
        break;
    }
    // A declined upload or export keeps the file; a declined move leaves the other actions be.
    if (!isConfirmed && kind != RuleActionKind::move)
        plan->deleteWhenFinished = false;
    // With the manager gone, the plan ends here and nothing further is uploaded, moved or deleted.
    if (auto* self = manager(weak))
        self->runRuleActions(std::move(plan), std::move(entry));
}

// Cancelling, or leaving the name as it is, skips only the rename; the other actions follow in any
// case.
void DownloadManager::finishRuleRename(bool isConfirmed, std::optional<std::string> text, WeakManager weak,
    std::shared_ptr<Download> entry, std::shared_ptr<RuleActionState> plan)
{
    auto* self = manager(weak);
    if (!self)
        return;
    if (isConfirmed && text && *text != entry->name()) {
        if (auto root = self->rootFolder()) {
            // The typed name goes through uniqueFileName, so the entry may end up with a different
            // one than the user entered. The folder is marked modified afterwards, because its
            // record of the entry has changed.
            entry->rename(root->uniqueFileName(*text, true, entry.get()));
            root->markModified(true, false);
        }
    }
    self->runRuleActions(std::move(plan), std::move(entry));
}

void DownloadManager::finishRuleUpload(
    bool success, std::shared_ptr<RuleActionState> plan, WeakManager weak, std::shared_ptr<Download> entry)
{
    // The failure blocks the deletion only. The remaining services, exports and moves still run.
    if (!success)
        plan->keepFile = true;
    if (auto* self = manager(weak))
        self->runRuleActions(std::move(plan), std::move(entry));
}

// Without an authorization or a file nothing is sent, and the failure is reported at once. The
// completion is called in that case too, because the rule actions wait for it to go on.
void DownloadManager::uploadDownloadToDropbox(Download& entry, std::function<void(bool)> completion)
{
    auto* dropbox = DropboxAuthorization::current();
    auto file = entry.filePath();
    if (!dropbox || !file) {
        reportRuleUploadResult(false, std::string(DropboxAuthorization::kNotSignedInErrorText), std::move(completion));
        return;
    }
    dropbox->uploadFile(m_user, *file,
        [completion = std::move(completion)](bool success, std::optional<std::string> errorText) mutable {
            // The callback is mutable so that the captured completion can be moved out; in a const
            // one it would be copied.
            reportRuleUploadResult(success, errorText, std::move(completion));
        });
}

// The completion must not be empty here: two of the paths call it directly, without the check that
// reportRuleUploadResult makes.
void DownloadManager::uploadDownloadToWebDAV(Download& entry, std::function<void(bool)> completion)
{
    auto file = entry.filePath();
    if (!file) {
        completion(false);
        return;
    }
    m_user.webdavAccount().uploadFiles(platform::URL::fileURLWithPath(file->string()),
        [completion = std::move(completion)](bool success, std::optional<std::string> errorText) mutable {
            // A failure without a reason is an unusable server address, which the account has
            // reported already.
            if (!success && !errorText) {
                completion(false);
                return;
            }
            reportRuleUploadResult(success, errorText, std::move(completion));
        });
}

// Saves the entry's file or, if there is none, the given image; when both exist the file wins. The
// work is packed into one function that runs on a worker, and the result is reported on the main
// loop. An empty completion is allowed.
void DownloadManager::saveToPhotoAlbum(std::shared_ptr<Download> entry, std::shared_ptr<platform::Image> image,
    platform::ViewController* presenter, std::function<void(bool)> completion)
{
    auto file = entry ? entry->filePath() : std::nullopt;
    std::function<PhotoAlbum::Result()> save;
    if (file) {
        bool isVideo = isVideoFileExtension(platform::URL::fileURLWithPath(file->string()).pathExtension());
        save = [file = *file, isVideo] { return PhotoAlbum::addFile(file, isVideo); };
    } else if (image) {
        // Encoding happens here, before the dispatch, so the worker needs only the finished data
        // and not the image. An encoding error travels along in data and is reported like a failed
        // save.
        auto data = encodeImage(*image, "jpg");
        save = [data = std::move(data)]() -> PhotoAlbum::Result {
            if (!data)
                return std::unexpected(
                    PhotoAlbum::Failure { PhotoAlbum::Failure::Reason::failed, data.error().message });
            return PhotoAlbum::addImageData(*data, "jpg");
        };
    } else {
        // With neither file nor image there is nothing to save, so the caller hears of the failure
        // without an alert.
        if (completion)
            completion(false);
        return;
    }
    std::weak_ptr<platform::Responder> weakPresenter;
    // Held weakly, so that a long save does not keep a closed view controller alive.
    if (presenter)
        weakPresenter = presenter->weak_from_this();
    // Copying a video can take a while: the files are written off the main loop, which then reports.
    platform::WorkerPool::shared().dispatch([save = std::move(save), weakPresenter, hasPresenter = presenter != nullptr,
                                                completion = std::move(completion)] {
        auto saved = save();
        // Alerts and the completion belong on the main loop, where the rule actions then continue.
        platform::RunLoop::main().post([saved = std::move(saved), weakPresenter, hasPresenter, completion] {
            auto shownOn = std::dynamic_pointer_cast<platform::ViewController>(weakPresenter.lock());
            // A presenter that went away meanwhile leaves the report to the key window.
            platform::ViewController* reportOn = hasPresenter ? shownOn.get() : nullptr;
            // Stays empty after a successful save; the alert below gets the success text and this
            // one together.
            std::optional<std::string> failure;
            if (!saved) {
                switch (saved.error().reason) {
                // Missing access has its own message and returns early, otherwise a second alert
                // would follow.
                case PhotoAlbum::Failure::Reason::noAlbum:
                    AlertController::notify(
                        localizedString("Album"), {}, localizedString("NoAlbumAccessPermission"), reportOn);
                    if (completion)
                        completion(false);
                    return;
                case PhotoAlbum::Failure::Reason::notAPicture:
                    failure = localizedString("AlbumRefusesFile");
                    break;
                case PhotoAlbum::Failure::Reason::failed:
                    failure = saved.error().message;
                    break;
                }
            }
            AlertController::notify(
                localizedString("Album"), localizedString("SavedSuccessfulInAlbum"), failure, reportOn);
            // The rule actions read false as a failed upload and keep the file.
            if (completion)
                completion(saved.has_value());
        });
    }, platform::WorkerPool::AtProcessEnd::run);
}

// Shared ending of the Dropbox and WebDAV uploads: the alert is issued first, then the completion
// runs, which may already start the next action of the plan.
void reportRuleUploadResult(
    bool success, const std::optional<std::string>& errorText, std::function<void(bool)> completion)
{
    AlertController::notify(localizedString("Export"), localizedString("ExportSuccessful"), errorText, nullptr);
    if (completion)
        completion(success);
}

} // namespace vu
