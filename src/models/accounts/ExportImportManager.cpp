/*
 * Moves one kind of user data between its store and the outside. An export takes the bytes from
 * the store and hands them to one of four destinations. An import obtains bytes from a file or a
 * named source, asks the user how to apply them, then writes them to the store and puts the old
 * contents back if a replacement fails. File reading and the question finish later, so their
 * callbacks hold the user weakly and reach the manager through that user again, not through a
 * captured pointer.
 */
#include "models/accounts/ExportImportManager.h"

#include "foundation/locale/LocalizedString.h"
#include "models/accounts/UserDataKinds.h"
#include "models/accounts/UserDataStore.h"
#include "models/tabs/shell/ShellPane.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/WorkerTask.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AlertController.h"
#include "ui/shell/ResponderLookup.h"
#include "users/User.h"

#include <cstdio>

namespace vu {

namespace {

// Null covers both a missing presenter and one whose browser controller is not a ShellPane, so
// callers have a single case to test.
ShellPane* browserWindow(platform::ViewController* presenter)
{
    if (!presenter)
        return nullptr;
    return dynamic_cast<ShellPane*>(browserViewController(*presenter));
}

// The kind's file name, where the kind can travel under one: never for certificates, and for
// the tabs only inside a browser window.
std::optional<std::string> travellingFileName(const std::optional<UserDataKind>& kind, platform::ViewController* presenter)
{
    // An unknown kind is refused here as well, so a caller that gets a name back may dereference
    // the kind.
    if (!kind || !kind->fileName)
        return std::nullopt;
    if (kind->name == "tabs" && !browserWindow(presenter))
        return std::nullopt;
    return std::string(*kind->fileName);
}

} // namespace

// The completion is optional, and calling an empty std::function would throw.
void ExportImportManager::finish(const ImportCompletion& completion, ImportOutcome outcome)
{
    if (completion)
        completion(outcome);
}

// The failed outcome is passed to the alert as its handler, not reported at once, so the caller
// does not continue while the message is being put up.
void ExportImportManager::showImportFailure(std::string message, Presenter presenter, ImportCompletion completion)
{
    AlertController::showMessage(localizedString("Import"), std::move(message), presenter,
        [completion = std::move(completion)] { finish(completion, ImportOutcome::failed); });
}

ExportImportManager::ExportImportManager(User& user)
    : m_user(user)
{
}

ExportImportManager::~ExportImportManager()
{
    std::puts("deinit ExportImportManager");
}

// Nothing comes back when the kind cannot travel, when it has no store, or when the store gives no
// data; exportData() then stops without a message.
std::optional<platform::Data> ExportImportManager::exportedData(std::string_view kind, Presenter presenter)
{
    auto entry = userDataKind(kind);
    if (!travellingFileName(entry, presenter))
        return std::nullopt;
    auto store = userDataStore(m_user, *entry, browserWindow(presenter));
    return store ? store->exportData() : std::nullopt;
}

void ExportImportManager::exportData(
    std::string_view kind, std::optional<std::string_view> destination, Presenter presenter, platform::View* sender)
{
    auto fileName = travellingFileName(userDataKind(kind), presenter);
    if (!fileName || !destination)
        return;
    auto data = exportedData(kind, presenter);
    if (!data)
        return;
    // Case does not matter: "Dropbox" and "DROPBOX" take the same branch. A destination that
    // matches none of the four does nothing.
    auto target = platform::lowercased(*destination);
    if (target == "apps")
        exportToApps(std::move(*data), *fileName, presenter, sender);
    else if (target == "cloud")
        exportToFiles(std::move(*data), *fileName, presenter);
    else if (target == "dropbox")
        exportToDropbox(std::move(*data), *fileName, presenter);
    else if (target == "webdav")
        exportToWebDAV(std::move(*data), *fileName, presenter);
}

// The source's type picks the route: a string names a service to fetch from, a path is a file to
// read. No source at all counts as a failure.
void ExportImportManager::importData(std::string_view kind, std::optional<ImportSource> source,
    std::optional<std::string> name, Presenter presenter, platform::View* sender, ImportCompletion completion)
{
    auto fileName = travellingFileName(userDataKind(kind), presenter);
    if (auto* sourceName = source ? std::get_if<std::string>(&*source) : nullptr) {
        // The file name is needed only on this route, where it tells what to fetch. A local file
        // goes on without it, and applyImport() later turns away kinds that cannot be imported.
        if (!fileName)
            return finish(completion, ImportOutcome::failed);
        importFromSource(*sourceName, std::string(kind), *fileName, presenter, sender, std::move(completion));
        return;
    }
    auto* file = source ? std::get_if<std::filesystem::path>(&*source) : nullptr;
    if (!file)
        return finish(completion, ImportOutcome::failed);
    // Without a given name the file's own is used: "/tmp/a.html" passes on "a.html".
    readImportFile(*file,
        [kind = std::string(kind), name = name.value_or(file->filename().string()), presenter,
            completion = std::move(completion)](
            ExportImportManager& manager, std::optional<platform::Data> data) mutable {
            if (!data)
                return finish(completion, ImportOutcome::failed);
            manager.confirmImport(
                std::move(*data), std::nullopt, kind, std::move(name), presenter, std::move(completion));
        });
}

void ExportImportManager::readImportFile(std::filesystem::path file, ReadFileCompletion completion)
{
    // The bytes pass from the worker to the main loop here; the completion stays on the main loop.
    auto read = std::make_shared<std::optional<platform::Data>>();
    auto weak = m_user.weakUser();
    platform::WorkerTask::dispatch(
        [file = std::move(file), read, weak] {
            // The read is given a stop condition, so it can be abandoned once the user is gone or
            // the process is quitting.
            auto data = platform::readFile(file, platform::kMaximumReadFileSize,
                [&weak] { return weak.expired() || platform::isProcessQuitting(); });
            // After a failed or abandoned read the shared value stays empty, which importData()
            // reports as a failure.
            if (data)
                *read = std::move(*data);
        },
        [read, weak, completion = std::move(completion)] {
            // Both the handle and the user behind it must still exist. Otherwise the completion is
            // dropped, since there is no manager left to pass to it.
            if (auto user = weak.lock(); user && *user)
                completion((*user)->exportImportManager(), std::move(*read));
        },
        platform::WorkerPool::AtProcessEnd::letGo);
}

void ExportImportManager::confirmImport(std::optional<platform::Data> data, std::optional<std::string> errorText,
    std::string_view kind, std::optional<std::string> name, Presenter presenter, ImportCompletion completion)
{
    // An error text wins even when bytes came along; missing bytes without a text get the general
    // failure message.
    if (!data || errorText)
        return showImportFailure(errorText.value_or(localizedString("ImportFailed")), presenter, std::move(completion));
    auto entry = userDataKind(kind);
    // An unknown kind gets the Replace or Merge question too; applyImport() then ends it as
    // cancelled.
    auto question = entry ? entry->question : ImportQuestion::replaceOrMerge;
    std::vector<std::string> choices;
    std::string message;
    switch (question) {
    case ImportQuestion::confirm:
        choices = { localizedString("OK") };
        message = localizedString("ImportDataDescription");
        break;
    case ImportQuestion::confirmAddition:
        choices = { localizedString("OK") };
        message = localizedString("ImportDataDescriptionAdd");
        break;
    case ImportQuestion::replaceOrMerge:
        choices = { localizedString("Replace"), localizedString("Merge") };
        message = localizedString("ImportDataReplaceMergeDescription");
        break;
    }
    auto title = localizedString("Import") + " (" + localizedString(kindTitleKey(kind)) + ")";
    // Each of the question's buttons holds the answer: the bytes (a history page of a million links
    // is some hundred MB) are shared by them, never copied for each.
    auto bytes = std::make_shared<platform::Data>(std::move(*data));
    AlertController::choose(std::move(title), std::move(message), std::move(choices), true, presenter,
        [weak = m_user.weakUser(), kind = std::string(kind), bytes, name = name.value_or(""), presenter,
            completion = std::move(completion)](std::optional<int> choice) mutable {
            // A user who disappears while the question is open ends the import as cancelled.
            // Otherwise the answer moves the shared bytes out, so they serve one answer only.
            auto user = weak.lock();
            if (!user || !*user)
                return finish(completion, ImportOutcome::cancelled);
            (*user)->exportImportManager().applyImport(
                choice, std::move(kind), std::move(*bytes), std::move(name), presenter, std::move(completion));
        });
}

void ExportImportManager::applyImport(std::optional<int> choice, std::string kind, platform::Data data,
    std::string name, Presenter presenter, ImportCompletion completion)
{
    // No choice means the question was dismissed; the store has not been touched yet.
    if (!choice)
        return finish(completion, ImportOutcome::cancelled);
    // Position 1 exists only in the Replace and Merge question. Replace is 0, and so is the single
    // OK button, so both confirm questions reach the store with merge off.
    bool merge = *choice == 1;
    auto entry = userDataKind(kind);
    // An unknown kind, or tabs without a window, have nothing to import into.
    if (!entry || (entry->name == "tabs" && !browserWindow(presenter)))
        return finish(completion, ImportOutcome::cancelled);
    // The window is looked up again here, after the user's answer, and not carried over from the
    // start of the import.
    auto store = userDataStore(m_user, *entry, browserWindow(presenter));
    if (!store)
        return showImportFailure(localizedString("ImportNotAvailable"), presenter, std::move(completion));
    // A Replace that fails must not leave the store emptied: the copy goes back in.
    auto restore = merge ? UserDataStore::Restore() : store->backup();
    store->importData(std::move(data), name,
        merge, [restore = std::move(restore), presenter, completion = std::move(completion)](bool imported) mutable {
            if (imported)
                return finish(completion, ImportOutcome::imported);
            // Empty after a merge, for which no backup is taken, so a failed merge is not undone
            // here. After a failed replacement the old data is put back before the message is
            // shown.
            if (restore)
                restore();
            showImportFailure(localizedString("ImportFailed"), presenter, std::move(completion));
        });
}

// No error text means success. A failure needs the user's attention and opens an alert; a success
// only posts a notification.
void ExportImportManager::showExportResult(std::optional<std::string> errorText, Presenter presenter)
{
    if (errorText) {
        AlertController::showMessage(localizedString("Export"), std::move(*errorText), presenter);
        return;
    }
    AlertController::postLocalNotification(localizedString("Export"), localizedString("ExportSuccessful"),
        AlertController::notificationIdentifierPrefix(), true);
}

} // namespace vu
