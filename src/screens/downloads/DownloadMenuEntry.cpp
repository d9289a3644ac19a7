/*
 * Turns menu entries into popup rows, reports the results of imports and exports, and answers
 * which upload services the user can use. The reports share one convention: an absent error text
 * means success, so a failure has to carry a text.
 */
#include "screens/downloads/DownloadMenuEntry.h"

#include "commands/DropboxAuthorization.h"
#include "foundation/locale/LocalizedString.h"
#include "users/WebDAVAccount.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

std::vector<PopupItem> downloadMenuItems(const std::vector<DownloadMenuEntry>& entries)
{
    std::vector<PopupItem> items;
    items.reserve(entries.size());
    for (const auto& entry : entries) {
        if (entry.isSeparator()) {
            // A separator keeps its place as an empty row, so an index reported by the popup is
            // also an index into the entries.
            items.push_back({});
            continue;
        }
        items.push_back({ .title = localizedString(entry.title),
            .icon = std::vector { entry.icon },
            .labelColorItem = entry.labelColorItem });
    }
    return items;
}

std::vector<std::string> downloadMenuShape(const std::vector<DownloadMenuEntry>& entries)
{
    std::vector<std::string> shape;
    shape.reserve(entries.size());
    for (const auto& entry : entries)
        shape.push_back(entry.isSeparator() ? "-" : entry.id);
    return shape;
}

void reportExportResult(std::optional<std::string> errorText)
{
    AlertController::notify(
        localizedString("Export"), localizedString("ExportSuccessful"), std::move(errorText), nullptr);
}

void reportImportResult(bool success)
{
    AlertController::notify(localizedString("Import"), localizedString("ImportSuccessful"),
        success ? std::nullopt : std::optional(localizedString("ImportFailed")), nullptr);
}

void reportUploadResult(bool success, std::optional<std::string> errorText)
{
    // A failure without a text gets a general one; passing the empty optional on would report a
    // success.
    reportExportResult(success ? std::nullopt : std::optional(errorText.value_or(localizedString("Error"))));
}

std::string pathExtensionOf(const std::filesystem::path& file)
{
    auto extension = file.extension().string();
    // Only the last extension counts: "a.tar.gz" gives "gz", and a name like ".profile" gives "".
    return extension.empty() ? extension : extension.substr(1);
}

bool isDropboxAvailable(User* user)
{
    auto* dropbox = DropboxAuthorization::current();
    // The null checks come first, as the later calls dereference both pointers.
    return user && dropbox && dropbox->isAuthorized(*user) && user->settings().dropboxEnabled();
}

bool isWebDAVAvailable(User* user)
{
    return user && user->webdavAccount().isConfigured() && user->settings().webDavEnabled();
}

} // namespace vu
