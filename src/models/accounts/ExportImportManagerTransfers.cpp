// Where exports go and imports come from: the share sheet, the desktop's file chooser, Dropbox,
// the user's WebDAV server and another user of this device.
#include "models/accounts/ExportImportManager.h"

#include "models/accounts/UserDataKinds.h"
#include "models/accounts/UserDataStore.h"
#include "models/accounts/UserTemporaryFolder.h"
#include "ui/shell/ShareContent.h"
#include "ui/menus/PopupMenuController.h"
#include "commands/DropboxAuthorization.h"
#include "models/downloads/DocumentPicker.h"
#include "foundation/locale/LocalizedString.h"
#include "users/WebDAVAccount.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/AlertController.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <system_error>

namespace vu {

namespace {

// Runs the user's manager, unless the user went away meanwhile.
template<typename Function> void withManager(const std::weak_ptr<User*>& weak, Function&& function)
{
    // Two checks are needed because the weak pointer refers to a shared slot that holds a User*:
    // lock() fails once the slot is gone, and the pointer inside can be null while the slot still
    // lives. In both cases the function is dropped, and an import completion that it would have
    // passed on is not called.
    if (auto user = weak.lock(); user && *user)
        function((*user)->exportImportManager());
}

// An upload's end as the export result: a failure the uploader reported itself has no text.
void reportUpload(bool success, std::optional<std::string> errorText, ExportImportManager::Presenter presenter)
{
    // A failure without text must stop here. showExportResult takes a missing text as success, so
    // passing it on would announce an export that did not happen.
    if (success)
        ExportImportManager::showExportResult(std::nullopt, presenter);
    else if (errorText)
        ExportImportManager::showExportResult(std::move(errorText), presenter);
}

} // namespace

void ExportImportManager::exportToApps(platform::Data data, const std::string& fileName, Presenter presenter,
    platform::View* sender)
{
    // The presenter is dereferenced below, so an export without one ends here without a message.
    if (!presenter)
        return;
    SharePresenting::present({ SharedFile { fileName.empty() ? "file" : fileName, std::move(data) } }, sender, *presenter,
        &m_user, nullptr);
}

void ExportImportManager::exportToFiles(platform::Data data, const std::string& fileName, Presenter presenter)
{
    // The file lies in the user's own temporary folder while the chooser is open; a file that
    // could not be written ends the export there, so no older file is ever offered.
    auto folder = userTemporaryFolder(m_user);
    if (!folder)
        return showExportResult(localizedString("FileCouldNotBeSaved"), presenter);
    // The fallback name matters for more than looks: with an empty name the path would be the
    // folder itself, and the remove below would then aim at the folder.
    auto file = *folder / (fileName.empty() ? "file" : fileName);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing. Its result is not looked at,
    // since the write that follows decides whether the export goes on.
    std::filesystem::remove(file, ignored);
    if (auto written = platform::writeFileAtomically(file, data); !written)
        return showExportResult(written.error().message, presenter);
    // The closure owns a copy of the path, because the local one is gone by the time the chooser
    // closes. It ignores the answer's flag, so the temporary file is deleted whatever the outcome,
    // and it needs neither the manager nor the user to do so.
    DocumentPicker::shared()->exportFiles({ file }, true, presenter, [file](bool) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    });
}

void ExportImportManager::exportToDropbox(platform::Data data, const std::string& fileName, Presenter presenter)
{
    auto* dropbox = DropboxAuthorization::current();
    if (!dropbox)
        return showExportResult(std::string(DropboxAuthorization::kNotSignedInErrorText), presenter);
    // The uploader gets the bytes by move. Its answer needs no manager, because the result is
    // shown by a static method, so the closure holds just the presenter.
    dropbox->exportData(m_user, std::move(data), fileName,
        [presenter](bool success, std::optional<std::string> errorText) {
            reportUpload(success, std::move(errorText), presenter);
        });
}

void ExportImportManager::exportToWebDAV(platform::Data data, const std::string& fileName, Presenter presenter)
{
    // The presenter goes to the account as well as into the closure. When the account has already
    // reported a failure itself, the answer comes without text and reportUpload shows no second
    // alert.
    m_user.webdavAccount().uploadExport(std::move(data), fileName, presenter,
        [presenter](bool success, std::optional<std::string> errorText) {
            reportUpload(success, std::move(errorText), presenter);
        });
}

void ExportImportManager::importFromSource(const std::string& source, std::string kind, std::string fileName,
    Presenter presenter, platform::View* sender, ImportCompletion completion)
{
    // Lowercasing first makes "Dropbox" and "dropbox" the same source. "cloud" leads to the file
    // chooser, and "user" needs no file name because the kind decides what is copied. A name that
    // matches nothing ends as failed, with no alert from here.
    auto name = platform::lowercased(source);
    if (name == "dropbox")
        importFromDropbox(std::move(kind), fileName, presenter, std::move(completion));
    else if (name == "webdav")
        importFromWebDAV(std::move(kind), fileName, presenter, std::move(completion));
    else if (name == "cloud")
        importFromFiles(std::move(kind), fileName, presenter, std::move(completion));
    else if (name == "user")
        importFromOtherUser(std::move(kind), presenter, sender, std::move(completion));
    else
        finish(completion, ImportOutcome::failed);
}

void ExportImportManager::importFromDropbox(
    std::string kind, const std::string& fileName, Presenter presenter, ImportCompletion completion)
{
    // Built before the sign-in check so that a missing sign-in and a finished download end in the
    // same confirmImport call, which shows the alert or asks the question and then tells the
    // completion. The inner lambda may capture by reference because withManager runs it before
    // returning.
    auto answer = [weak = m_user.weakUser(), kind, presenter, completion](
                      std::optional<platform::Data> data, std::optional<std::string> errorText) {
        withManager(weak, [&](ExportImportManager& manager) {
            manager.confirmImport(std::move(data), std::move(errorText), kind, std::nullopt, presenter, completion);
        });
    };
    auto* dropbox = DropboxAuthorization::current();
    if (!dropbox)
        return answer(std::nullopt, std::string(DropboxAuthorization::kNotSignedInErrorText));
    dropbox->importData(m_user, fileName, std::move(answer));
}

void ExportImportManager::importFromWebDAV(
    std::string kind, const std::string& fileName, Presenter presenter, ImportCompletion completion)
{
    auto& account = m_user.webdavAccount();
    // The address is formed before any request. Without one the import ends in an alert with the
    // bare text "error", and the completion learns of the failure after that alert's OK.
    auto url = account.fileURL(fileName);
    if (!url)
        return showImportFailure("error", presenter, std::move(completion));
    account.checkServer(*url,
        [weak = m_user.weakUser(), kind = std::move(kind), presenter, completion = std::move(completion)](
            std::optional<platform::Data> data, std::optional<platform::Error> error) {
            // Turns the data and platform error into the data and error text that confirmImport
            // expects. The lambda captures by reference, including members of the enclosing
            // closure, so it has to be called before that closure returns.
            WebDAVAccount::completeWithError(std::move(data), error,
                [&](std::optional<platform::Data> data, std::optional<std::string> errorText) {
                    withManager(weak, [&](ExportImportManager& manager) {
                        manager.confirmImport(
                            std::move(data), std::move(errorText), kind, std::nullopt, presenter, completion);
                    });
                });
        });
}

void ExportImportManager::importFromFiles(
    std::string kind, const std::string& fileName, Presenter presenter, ImportCompletion completion)
{
    // The suffix alone picks the type the chooser offers: "bookmarks.html" asks for HTML, while
    // "history.plist" or an empty name asks for a property list.
    std::string_view type = fileName.ends_with("html") ? platform::kTypeHTML : platform::kTypePropertyList;
    DocumentPicker::shared()->pickDocuments({ std::string(type) }, true,
        [weak = m_user.weakUser(), kind = std::move(kind), presenter, completion = std::move(completion)](
            std::optional<std::vector<std::filesystem::path>> files) {
            // A closed chooser and an empty selection both count as a cancel. This comes before
            // the check for the user, so the completion hears of it even when the user went away.
            if (!files || files->empty())
                return finish(completion, ImportOutcome::cancelled);
            // Only the first of several picked files counts. Its question comes once it is read.
            auto file = files->front();
            // The user is checked here and again by readImportFile, since he can go away during
            // the read. The inner lambda must use the manager it is handed, not the outer one. The
            // name comes from the picked file, not from the name asked for, and an unreadable file
            // arrives as no data, which confirmImport answers with an alert.
            withManager(weak, [&](ExportImportManager& manager) {
                manager.readImportFile(file,
                    [kind, name = file.filename().string(), presenter, completion](
                        ExportImportManager& manager, std::optional<platform::Data> data) {
                        manager.confirmImport(std::move(data), std::nullopt, kind, name, presenter, completion);
                    });
            });
        });
}

void ExportImportManager::importFromOtherUser(
    std::string kind, Presenter presenter, platform::View* sender, ImportCompletion completion)
{
    // The two lists run in parallel, so a chosen row indexes both. Identifiers are kept instead of
    // User pointers because a user can be removed while the menu is open.
    std::vector<std::string> identifiers;
    std::vector<std::string> names;
    for (auto* user : UserManager::shared().copyTargetUsers(m_user)) {
        identifiers.push_back(user->id());
        names.push_back(user->name());
    }
    auto chosen = [weak = m_user.weakUser(), identifiers, kind = std::move(kind), presenter,
                      completion = std::move(completion)](std::optional<int> index) {
        // With two users, rows 0 and 1 are valid; no row, -1 or 2 ends as a cancel. The check must
        // come before identifiers[*index] is read.
        if (!index || *index < 0 || *index >= static_cast<int>(identifiers.size()))
            return finish(completion, ImportOutcome::cancelled);
        auto* other = UserManager::shared().user(identifiers[*index]);
        if (!other)
            return finish(completion, ImportOutcome::cancelled);
        // The other user has to authenticate before his data is read. He is looked up again by
        // identifier afterwards, because the pointer found before the prompt may no longer be
        // valid.
        other->authenticate(presenter, "",
            [weak, otherID = identifiers[*index], kind, presenter, completion](AuthenticationResult result) {
                auto* other = UserManager::shared().user(otherID);
                if (result != AuthenticationResult::authenticated || !other)
                    return finish(completion, ImportOutcome::cancelled);
                withManager(weak, [&](ExportImportManager& manager) {
                    manager.copyDataFromUser(*other, kind, presenter, completion);
                });
            });
    };
    // The menu needs a view to hang on and a presenter; lacking either, the choice is made in an
    // alert. Both ways end in the same closure, so the checks on the row and the authentication
    // hold for both.
    if (sender && presenter) {
        std::vector<PopupItem> items;
        for (auto& name : names) {
            PopupItem item;
            item.title = name;
            items.push_back(std::move(item));
        }
        PopupMenuController::present(std::move(items), localizedString("ImportFrom"), std::nullopt, std::nullopt,
            sender->sharedView(), std::nullopt, *presenter, -1,
            [chosen](int row, std::optional<int>) { chosen(row); });
        return;
    }
    AlertController::choose(localizedString("Import"), localizedString("ImportFromUserMessage"), std::move(names), true,
        presenter, std::move(chosen));
}

void ExportImportManager::copyDataFromUser(User& other, std::string kind, Presenter presenter, ImportCompletion completion)
{
    // The other user's bytes as his own export makes them; tabs and certificates never travel.
    std::optional<platform::Data> data;
    // An unknown kind, a kind without a file name, tabs or a missing store leave the data empty.
    // Nothing is reported here: confirmImport gets no bytes and shows its alert.
    auto entry = userDataKind(kind);
    if (entry && entry->fileName && entry->name != "tabs") {
        if (auto store = userDataStore(other, *entry, nullptr))
            data = store->exportData();
    }
    std::optional<std::string> name;
    if (entry && entry->fileName)
        name = std::string(*entry->fileName);
    // This runs on the importing user's manager, so the question and the import concern his store,
    // while the other user's store is just read.
    confirmImport(std::move(data), std::nullopt, kind, std::move(name), presenter, std::move(completion));
}

} // namespace vu
